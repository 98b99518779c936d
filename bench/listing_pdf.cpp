// A 10,000-row listing printed to PDF by the report engine, against a floor:
// the same texts, fonts and positions drawn directly with QPainter on a
// QPdfWriter. Prints pages per second of each and the ratio (goal: at most 2).
//
// The listing has the shape of the generated listings: a page header with the
// logo and the title, a silver headings band with seven bold captions, a
// detail band of seven data texts (numbers right-aligned) and a footer with
// the maker text, the printing time and the page number.
#include "platform/db/dataset.h"
#include "platform/report/report.h"
#include "tests/platform/report/memory_dataset.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Prints one 10,000-row listing through the report engine and again with plain QPainter calls,
// then compares the times. An in-memory dataset feeds the report, and its values are turned into
// strings ahead of the timing for the hand-drawn version. Both sides take their columns from one
// table, but the band heights and positions are written out twice and have to be kept in step. The
// exit code is 0 only when both PDFs have the same number of pages.
constexpr int kRows = 10000;

// The width is in pixels at 96 per inch, and right selects right alignment for the caption as well
// as the data.
struct Col {
    const char* field;
    const char* caption;
    int width;
    bool right;
};
// The order here is the printing order and also the order of the values in each row that Fill
// builds, so a column moved here must be moved there too.
const Col kCols[] = {
    {"CODIGO", "Código", 60, true},      {"DESCRICAO", "Descrição", 260, false}, {"SIGLA", "Sigla", 60, false},
    {"CONTA", "Conta", 120, false},      {"VALOR", "Valor", 90, true},           {"DATA", "Data", 80, false},
    {"SITUACAO", "Situação", 60, false},
};

void Fill(testdata::MemoryDataset& ds)
{
    for (const Col& c : kCols) {
        db::FieldType t = db::FieldType::String;
        // The field is a C string, so it is wrapped in std::string to compare the text and not the
        // pointers. Columns not named here stay strings.
        if (std::string(c.field) == "CODIGO") t = db::FieldType::Integer;
        if (std::string(c.field) == "VALOR") t = db::FieldType::Float;
        if (std::string(c.field) == "DATA") t = db::FieldType::DateTime;
        ds.columns.push_back({c.field, t, 60});
    }
    for (int i = 1; i <= kRows; ++i) {
        ds.rows.push_back({db::Value(i), db::Value("Espécie de documento número " + std::to_string(i)),
                           db::Value("E" + std::to_string(i % 97)), db::Value("1.1.02." + std::to_string(i % 1000)),
                           db::Value(i * 10.25), db::Value::dateTime(45000 + i % 365), db::Value(i % 3 ? "A" : "I")});
    }
}

// The listing, laid out as the generated listings are (pixels at 96 per inch).
struct Listing {
    report::Report r{report::Units::Pixels};
    explicit Listing(db::Dataset* ds)
    {
        using namespace report;
        // The report works on the caller's dataset, which therefore has to outlive this object;
        // main declares it first.
        r.dataSet = ds;
        r.printIfEmpty = false;
        Band& header = r.addBand(BandType::PageHeader);
        // The heights 49, 18, 14 and 34 set in this constructor appear again as numbers in
        // DrawDirectly. Changing one side alone would give different pages and spoil the
        // comparison.
        header.height = 49;
        Image& logo = header.add<Image>();
        logo.left = 2;
        logo.top = 2;
        logo.width = 146;
        logo.height = 41;
        logo.picture = QImage(146, 41, QImage::Format_RGB32);
        logo.picture.fill(QColor(30, 60, 120));
        Label& title = header.add<Label>();
        title.caption = "Espécies";
        title.font = Font::make("Tahoma", 14);
        title.autoSize = false;
        title.wordWrap = true;
        title.stretch = true;
        title.alignment = Alignment::Right;
        // 718 pixels is about the 190 mm left on an A4 page between two 10 mm margins (190 * 96 /
        // 25.4 = 718.1). Starting at 565 with a width of 153 puts the right edge there.
        title.left = 718 - 153;
        title.top = 20;
        title.width = 153;
        Band& headings = r.addBand(BandType::ColumnHeader);
        headings.height = 18;
        headings.color = QColor(192, 192, 192);
        Band& detail = r.addBand(BandType::Detail);
        detail.height = 14;
        for (const Col& c : kCols) {
            Label& l = headings.add<Label>();
            l.autoSize = false;
            l.caption = c.caption;
            l.width = c.width;
            l.font.bold = true;
            l.alignment = c.right ? Alignment::Right : Alignment::Left;
            l.transparent = true;
            DBText& t = detail.add<DBText>();
            t.autoSize = false;
            t.fieldName = c.field;
            // The data text takes its left, width and alignment from the caption label, so it
            // lines up under it. The label's width and alignment must be set before this point.
            t.left = l.left;
            t.width = l.width;
            t.alignment = l.alignment;
            t.font = Font::make("Arial", 9);
        }
        Band& footer = r.addBand(BandType::PageFooter);
        footer.height = 34;
        footer.topLine = true;
        Label& maker = footer.add<Label>();
        maker.caption = "ORBEX - Sistemas Corporativos";
        maker.left = -2;
        maker.top = 4;
        Label& em = footer.add<Label>();
        em.caption = "Emissão:";
        em.left = 435;
        em.top = 4;
        SysData& when = footer.add<SysData>();
        when.left = 496;
        when.top = 4;
        when.width = 120;
        Label& pg = footer.add<Label>();
        pg.caption = "Página:";
        pg.left = 624;
        pg.top = 4;
        SysData& page = footer.add<SysData>();
        page.data = SysDataKind::PageNumber;
        page.left = 676;
        page.top = 4;
        page.width = 42;
        // With a fixed width the number can be right-aligned in its box, whose edge is 676 + 42 =
        // 718, the same as the title's.
        page.autoSize = false;
        page.alignment = Alignment::Right;
    }
};

// The floor: the same page, drawn by hand from texts prepared beforehand.
int DrawDirectly(const std::string& path, const std::vector<std::vector<QString>>& cells)
{
    QPdfWriter w(QString::fromStdString(path));
    // Resolution and page layout are settled before the painter starts on the writer. The page
    // margins are zero, so the 10 mm margins are added by hand through left and top.
    w.setResolution(1200);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p(&w);
    // One layout pixel is 1200 / 96 = 12.5 device units; positions given in pixels are multiplied
    // by s.
    const double s = 1200.0 / 96.0;
    const double left = 10 * 1200 / 25.4, top = 10 * 1200 / 25.4;
    QFont data("Arial", 9), bold("Arial", 10), normal("Arial", 10), title("Tahoma", 14);
    bold.setBold(true);
    // The loop goes over pointers so that the fonts themselves change, and it has to come before
    // the metrics, which are built from the fonts as they stand.
    for (QFont* f : {&data, &bold, &normal, &title}) {
        f->setHintingPreference(QFont::PreferNoHinting);
        f->setKerning(false);
    }
    // Passing the writer makes the metrics measure at its 1200 units per inch; screen metrics
    // would put right-aligned text in the wrong place.
    const QFontMetricsF fmData(data, &w), fmBold(bold, &w), fmNormal(normal, &w), fmTitle(title, &w);
    QImage logo(146, 41, QImage::Format_RGB32);
    logo.fill(QColor(30, 60, 120));
    // The printable height less header, headings and footer: 1046.9 - 101 = 945.9 pixels. At 14 a
    // row that is 67 whole rows, and rounding up gives 150 pages for 10,000 rows.
    const double rowsPx = (297 - 20) * 96 / 25.4 - 49 - 18 - 34;
    const int perPage = static_cast<int>(rowsPx / 14);
    const int pages = (static_cast<int>(cells.size()) + perPage - 1) / perPage;
    // A fixed stamp of the usual length saves this side from reading and formatting the clock.
    const QString stamp = QStringLiteral("01/01/2025 10:00:00");
    size_t row = 0;
    for (int pg = 1; pg <= pages; ++pg) {
        // The writer already starts on a page, so a new one is asked for only from the second on.
        if (pg > 1) w.newPage();
        p.drawImage(QRectF(left + 2 * s, top + 2 * s, 146 * s, 41 * s), logo);
        p.setFont(title);
        const QString t = QStringLiteral("Espécies");
        // drawText at a point takes the baseline, so the ascent is added to the top. Right
        // alignment is done by subtracting the text's width from the right edge.
        p.drawText(QPointF(left + 718 * s - fmTitle.horizontalAdvance(t), top + 20 * s + fmTitle.ascent()), t);
        double y = top + 49 * s;
        p.fillRect(QRectF(left, y, 718 * s, 18 * s), QColor(192, 192, 192));
        p.setFont(bold);
        double x = left + 4 * s;
        for (const Col& c : kCols) {
            const QString cap = QString::fromUtf8(c.caption);
            const double xx = c.right ? x + c.width * s - fmBold.horizontalAdvance(cap) : x;
            p.drawText(QPointF(xx, y + fmBold.ascent()), cap);
            // Columns start 4 pixels in with gaps of 10, so the first covers 4 to 64 and the
            // second begins at 74. The data rows repeat this step to stay under their captions.
            x += (c.width + 10) * s;
        }
        y += 18 * s;
        p.setFont(data);
        // row runs on from page to page while k restarts, so the last page simply ends early, with
        // 17 rows here.
        for (int k = 0; k < perPage && row < cells.size(); ++k, ++row) {
            x = left + 4 * s;
            int ci = 0;
            for (const Col& c : kCols) {
                const QString& v = cells[row][static_cast<size_t>(ci++)];
                const double xx = c.right ? x + c.width * s - fmData.horizontalAdvance(v) : x;
                p.drawText(QPointF(xx, y + fmData.ascent()), v);
                x += (c.width + 10) * s;
            }
            y += 14 * s;
        }
        const double fy = (297 - 10) * 1200 / 25.4 - 34 * s;
        // The pen is one layout pixel wide and centred on its path, so the line is moved down by
        // half of that to put its upper edge at the footer's top. Flat caps keep it from running
        // past the ends.
        p.setPen(QPen(Qt::black, s, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(left, fy + s / 2), QPointF(left + 718 * s, fy + s / 2));
        p.setFont(normal);
        const double base = fy + 4 * s + fmNormal.ascent();
        p.drawText(QPointF(left - 2 * s, base), QStringLiteral("ORBEX - Sistemas Corporativos"));
        p.drawText(QPointF(left + 435 * s, base), QStringLiteral("Emissão:"));
        p.drawText(QPointF(left + 496 * s, base), stamp);
        p.drawText(QPointF(left + 624 * s, base), QStringLiteral("Página:"));
        const QString n = QString::number(pg);
        p.drawText(QPointF(left + 718 * s - fmNormal.horizontalAdvance(n), base), n);
    }
    // Ending the painter finishes the PDF, so that work is counted in the time measured around
    // this function.
    p.end();
    return pages;
}

double Seconds(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing need a QGuiApplication; with no widgets in use, a full QApplication
    // is not required.
    QGuiApplication app(argc, argv);
    // The directory and both PDFs are removed when this object is destroyed.
    QTemporaryDir dir;
    testdata::MemoryDataset ds;
    Fill(ds);
    ds.open();

    // The floor's texts, as the listing prints them.
    std::vector<std::vector<QString>> cells;
    cells.reserve(kRows);
    for (ds.first(); !ds.eof(); ds.next()) {
        std::vector<QString> row;
        for (const Col& c : kCols) row.push_back(QString::fromStdString(ds.fieldByName(c.field).asString()));
        cells.push_back(std::move(row));
    }

    Listing listing(&ds);
    const std::string a = dir.filePath("engine.pdf").toStdString();
    const std::string b = dir.filePath("floor.pdf").toStdString();
    int pagesEngine = 0, pagesFloor = 0;
    double best = 1e9, bestFloor = 1e9;
    // The two sides alternate, so a slow spell on the machine is less likely to hit only one of
    // them, and the fastest of three runs is kept. Each round writes over the same two files.
    for (int round = 0; round < 3; ++round) {
        best = std::min(best, Seconds([&] { pagesEngine = listing.r.exportToPdf(a); }));
        bestFloor = std::min(bestFloor, Seconds([&] { pagesFloor = DrawDirectly(b, cells); }));
    }
    std::printf("listing_pdf: %d rows, %d pages\n", kRows, pagesEngine);
    std::printf("  report engine : %8.3f s  %8.1f pages/s\n", best, pagesEngine / best);
    std::printf("  floor (QPainter on QPdfWriter, %d pages): %8.3f s  %8.1f pages/s\n", pagesFloor, bestFloor,
                pagesFloor / bestFloor);
    std::printf("  ratio engine/floor: %.2f (goal <= 2)\n", best / bestFloor);
    // Different page counts would mean the two sides did not do the same work, so the ratio would
    // not be a fair one.
    return pagesEngine == pagesFloor ? 0 : 1;
}
