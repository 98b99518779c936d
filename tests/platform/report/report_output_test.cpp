// The outputs: what the page looks like when rasterised (band colours, lines,
// stretched pictures), the printer, and the preview window.
#include "platform/ui/dialogs.h"
#include "tests/platform/report/memory_dataset.h"
#include "tests/platform/report/report_fixture.h"

#include <QAction>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

using namespace report;
using reporttest::kMmTolerance;
using reporttest::PxToMm;

namespace {

class ReportOutput : public reporttest::PdfTest {
protected:
    // The page rasterised at 96 dots per inch: one dot per layout pixel.
    QImage raster(const std::string& pdf, int page = 1)
    {
        const std::string prefix = path("raster");
        pdftext::RunCommand("pdftoppm -r 96 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                            " -singlefile '" + pdf + "' '" + prefix + "'");
        QImage img(QString::fromStdString(prefix + ".png"));
        EXPECT_FALSE(img.isNull());
        return img;
    }
};

// Margin of 10 mm in pixels at 96 dpi.
constexpr double kMarginPx = 10 * 96 / 25.4;

// Compares each channel by itself. The slack absorbs the blending at edges that do not fall on
// whole dots, so thin lines are checked with a larger one than flat areas.
bool Near(QColor c, QColor want, int tol = 24)
{
    return std::abs(c.red() - want.red()) <= tol && std::abs(c.green() - want.green()) <= tol &&
           std::abs(c.blue() - want.blue()) <= tol;
}

TEST_F(ReportOutput, BandColourTopLineLinesAndStretchedPicture)
{
    Report r(Units::Pixels);
    Band& header = r.addBand(BandType::PageHeader);
    header.height = 60;
    Image& img = header.add<Image>();
    img.left = 2;
    img.top = 2;
    img.width = 146;
    img.height = 41;
    img.picture = QImage(100, 50, QImage::Format_RGB32);
    img.picture.fill(QColor(255, 0, 0));
    Line& line = header.add<Line>();
    line.left = 0;
    line.top = 50;
    line.width = 718;
    // Two points are about 2.7 dots at this resolution, so the sample at y 51 falls inside the
    // stroke and the one at 56 is clear of it.
    line.penWidth = 2; // points: about 2.7 pixels
    Band& headings = r.addBand(BandType::ColumnHeader);
    headings.height = 20;
    headings.color = QColor(192, 192, 192);
    Band& footer = r.addBand(BandType::PageFooter);
    footer.height = 34;
    footer.topLine = true;

    const std::string file = path("look.pdf");
    ASSERT_EQ(r.exportToPdf(file), 1);
    const QImage page = raster(file);
    // 210 mm at 96 dots per inch is 793.7, rounded up to 794. The height of 1123 used further down
    // comes from 297 mm in the same way.
    ASSERT_EQ(page.width(), 794);
    const int x0 = static_cast<int>(kMarginPx);
    const int y0 = static_cast<int>(kMarginPx);
    // The picture fills its whole box.
    EXPECT_TRUE(Near(page.pixelColor(x0 + 2 + 5, y0 + 2 + 5), Qt::red));
    // The box spans 2 to 148 across and 2 to 43 down. This point, 142 by 38, lies near its far
    // corner, so a picture that kept its own 2 to 1 shape would leave it white. The next point, at
    // 154, is just outside.
    EXPECT_TRUE(Near(page.pixelColor(x0 + 2 + 140, y0 + 2 + 36), Qt::red));
    EXPECT_TRUE(Near(page.pixelColor(x0 + 2 + 152, y0 + 2 + 20), Qt::white));
    // The line under it, across the band.
    EXPECT_TRUE(Near(page.pixelColor(x0 + 300, y0 + 51), Qt::black, 90));
    EXPECT_TRUE(Near(page.pixelColor(x0 + 300, y0 + 56), Qt::white));
    // The headings band is silver across the printable width, and only there.
    EXPECT_TRUE(Near(page.pixelColor(x0 + 5, y0 + 60 + 10), QColor(192, 192, 192), 8));
    EXPECT_TRUE(Near(page.pixelColor(x0 + 710, y0 + 60 + 10), QColor(192, 192, 192), 8));
    // The printable width is 718 pixels: 710 is still coloured and 730 is already in the margin.
    EXPECT_TRUE(Near(page.pixelColor(x0 + 730, y0 + 60 + 10), Qt::white));
    EXPECT_TRUE(Near(page.pixelColor(x0 + 300, y0 + 60 + 25), Qt::white));
    // The footer's top line at the bottom margin minus the footer height.
    const int footerTop = static_cast<int>(std::lround(1123 - kMarginPx - 34));
    bool dark = false;
    for (int dy = -1; dy <= 1; ++dy) dark = dark || Near(page.pixelColor(400, footerTop + dy), Qt::black, 120);
    EXPECT_TRUE(dark);

    // The picture is stretched to 146 x 41 pixels: 100 x 50 dots give these densities.
    const auto images = pdftext::Images(file);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 100);
    // The 100 dots across 146 pixels make 65.8 per inch, and the 50 down 41 pixels make 117.1. The
    // two differ because each direction is stretched separately, while the file keeps the picture
    // at its own size.
    EXPECT_NEAR(images[0].xppi, 100 / (146 / 96.0), 1.5);
    EXPECT_NEAR(images[0].yppi, 50 / (41 / 96.0), 1.5);
}

TEST_F(ReportOutput, PrinterGetsTheSamePages)
{
    const std::string file = path("printer.pdf");
    // Sends the printer's output to a PDF file so that it can be read back. The setup stays
    // installed for later print jobs and refers to the local file name, so it must be put back
    // before this test ends.
    const PrinterSetup previous = SetPrinterSetup([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(file));
    });
    Report r(Units::Pixels);
    r.orientation = Orientation::Landscape;
    Band& d = r.addBand(BandType::Detail);
    d.height = 14;
    Label& l = d.add<Label>();
    l.caption = "Impresso";
    l.left = 900;
    l.top = 0;
    const int pages = r.print();
    // Restored before the assertions, since a failing ASSERT leaves the function at once and would
    // keep the hook in place. That is why the page count is stored first.
    SetPrinterSetup(previous);
    ASSERT_EQ(pages, 1);
    const auto doc = pdftext::Read(file);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NEAR(doc.pages[0].width, 297, 0.5);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages[0].find("Impresso", w));
    EXPECT_NEAR(w.left, 10 + PxToMm(900), kMmTolerance);
    EXPECT_NEAR(w.top, 10, kMmTolerance);
}

TEST_F(ReportOutput, PreviewIsMaximisedFittedCaptionedAndSavesPdf)
{
    testdata::MemoryDataset ds({{"N", db::FieldType::Integer, 0}}, {});
    // Without other bands the body is 1046.9 pixels high and holds 74 rows of 14, so 200 rows make
    // the 3 pages expected below.
    for (int i = 0; i < 200; ++i) ds.rows.push_back({db::Value(i)});
    Report r(Units::Pixels);
    r.dataSet = &ds;
    r.previewCaption = "Visualização";
    Band& d = r.addBand(BandType::Detail);
    d.height = 14;
    d.add<DBText>().fieldName = "N";

    ui::ScriptedDialogs dialogs;
    const std::string saved = path("saved");
    dialogs.files.push_back(saved); // the extension comes from the format
    // From here to the end of the test, file questions are answered from the script, so no real
    // dialog waits for a user. The script is declared before the scope because it has to outlive
    // it.
    ui::DialogsScope scope(&dialogs);

    bool seen = false;
    const PreviewObserver previous = SetPreviewObserver([&](Report& rep, QPrintPreviewDialog& dlg) {
        seen = true;
        EXPECT_EQ(&rep, &r);
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Visualização");
        EXPECT_TRUE(dlg.windowState() & Qt::WindowMaximized);
        auto* w = dlg.findChild<QPrintPreviewWidget*>();
        // An EXPECT with a check for null, not an ASSERT: a fatal failure would return from this
        // callback before reject(), and nobody would close the window.
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_EQ(w->zoomMode(), QPrintPreviewWidget::FitInView);
            EXPECT_EQ(w->pageCount(), 3);
        }
        auto* save = dlg.findChild<QAction*>("savePdfAction");
        EXPECT_NE(save, nullptr);
        if (save) save->trigger();
        dlg.reject();
    });
    r.preview();
    SetPreviewObserver(previous);
    EXPECT_TRUE(seen);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].what, "save");
    // The scripted answer had no extension, so the file read next exists only if the format's
    // ".pdf" was added to it.
    EXPECT_NE(dialogs.shown[0].detail.find("*.pdf"), std::string::npos);
    const auto doc = pdftext::Read(saved + ".pdf");
    EXPECT_EQ(doc.pages.size(), 3u);
}

TEST_F(ReportOutput, FailureWhileDrawingThePreviewClosesItAndIsRaisedAfterwards)
{
    testdata::MemoryDataset ds({{"N", db::FieldType::Integer, 0}}, {{db::Value(1)}});
    Report r(Units::Pixels);
    r.dataSet = &ds;
    Band& d = r.addBand(BandType::Detail);
    d.add<DBText>().fieldName = "FALTA";
    // No observer is installed here to dismiss the window, so preview() returns only if it closes
    // itself after the failure. The error has to be held until then, because Qt does not support
    // exceptions passing through its event loop.
    EXPECT_THROW(r.preview(), report::Error);
}

TEST_F(ReportOutput, PreviewHandlerReplacesTheWindow)
{
    Report r(Units::Pixels);
    int calls = 0;
    // The handler stands in for the whole window and is given the report itself, not a copy. It
    // refers to locals of this test, so the previous one is put back right after the call.
    const PreviewHandler previous = SetPreviewHandler([&](Report& rep) {
        ++calls;
        EXPECT_EQ(&rep, &r);
    });
    r.preview();
    SetPreviewHandler(previous);
    EXPECT_EQ(calls, 1);
}

} // namespace
