// The page and its elements: paper, orientation, margins, units, placement of
// new elements, alignment, cutting, fonts.
#include "tests/platform/report/report_fixture.h"

#include <QFontInfo>

using namespace report;
using reporttest::kMmTolerance;
using reporttest::PxToMm;

namespace {

class ReportLayout : public reporttest::PdfTest {};

TEST_F(ReportLayout, PortraitA4PixelPositionsLandWithinAMillimetre)
{
    Report r(Units::Pixels);
    Band& header = r.addBand(BandType::PageHeader);
    header.height = 49;
    Label& l = header.add<Label>("L");
    l.caption = "Cabecalho";
    l.left = 100;
    l.top = 20;
    Band& footer = r.addBand(BandType::PageFooter);
    footer.height = 34;
    Label& f = footer.add<Label>();
    f.caption = "Rodape";
    f.left = 435;
    f.top = 4;

    auto doc = renderPdf(r);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    EXPECT_NEAR(p.width, 210, 0.5);
    EXPECT_NEAR(p.height, 297, 0.5);
    pdftext::Word w;
    ASSERT_TRUE(p.find("Cabecalho", w));
    // Positions count from the margin, not from the paper's edge: 10 mm plus 100 pixels (26.5 mm)
    // is about 36.5 mm.
    EXPECT_NEAR(w.left, 10 + PxToMm(100), kMmTolerance);
    EXPECT_NEAR(w.top, 10 + PxToMm(20), kMmTolerance);
    ASSERT_TRUE(p.find("Rodape", w));
    EXPECT_NEAR(w.left, 10 + PxToMm(435), kMmTolerance);
    // The footer sits on the bottom margin: 297 - 10 - 34 px, then 4 px down.
    EXPECT_NEAR(w.top, 297 - 10 - PxToMm(34) + PxToMm(4), kMmTolerance);
}

TEST_F(ReportLayout, LandscapeSwapsThePageAndWidensTheBand)
{
    Report r(Units::Pixels);
    // 190 mm between the margins is 718.1 pixels. In landscape 277 mm is 1046.9 and the answer is
    // 1046, so a pixel layout drops the fraction and does not round.
    EXPECT_EQ(r.printableWidth(), 718);
    r.orientation = Orientation::Landscape;
    EXPECT_EQ(r.printableWidth(), 1046);
    Band& d = r.addBand(BandType::Detail);
    d.height = 14;
    EXPECT_EQ(d.width(), 1046);
    Label& l = d.add<Label>();
    l.caption = "Direita";
    // 1000 pixels is about 264.6 mm, which is past the right edge of a portrait page. The word
    // lands where expected only if the paper itself was turned.
    l.left = 1000;

    auto doc = renderPdf(r);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NEAR(doc.pages[0].width, 297, 0.5);
    EXPECT_NEAR(doc.pages[0].height, 210, 0.5);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages[0].find("Direita", w));
    EXPECT_NEAR(w.left, 10 + PxToMm(1000), kMmTolerance);
}

TEST_F(ReportLayout, MillimetreLayoutWithItsOwnPaperAndMargins)
{
    Report r(Units::Millimetres);
    r.setPaperSize(210.079, 296.863);
    // The fourth value is the bottom margin, as the footer position checked below shows. The
    // larger 19.05 mm makes a mix-up with the top margin visible.
    r.margins = {6.35, 6.35, 6.35, 19.05};
    // A millimetre layout keeps the fraction, unlike a pixel layout, hence the very small
    // tolerance.
    EXPECT_NEAR(r.printableWidth(), 210.079 - 12.7, 1e-9);
    Band& h = r.addBand(BandType::PageHeader);
    h.height = 38.1;
    Label& t = h.add<Label>();
    t.caption = "Titulo";
    t.font = Font::make("Arial", 14, true);
    // With a fixed box the width counts: the text ends at 6.35 + 99.748 + 97.102 = 203.2 mm,
    // whatever the length of the caption.
    t.autoSize = false;
    t.alignment = Alignment::Right;
    t.left = 99.748;
    t.top = 11.377;
    t.width = 97.102;
    Band& f = r.addBand(BandType::PageFooter);
    f.height = 5.027;
    Label& pg = f.add<Label>();
    pg.caption = "Pag.:";
    pg.left = 178.859;
    pg.top = 0.529;

    auto doc = renderPdf(r);
    ASSERT_EQ(doc.pages.size(), 1u);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages[0].find("Titulo", w));
    EXPECT_NEAR(w.right, 6.35 + 99.748 + 97.102, kMmTolerance);
    EXPECT_NEAR(w.top, 6.35 + 11.377, kMmTolerance);
    ASSERT_TRUE(doc.pages[0].find("Pag.:", w));
    EXPECT_NEAR(w.left, 6.35 + 178.859, kMmTolerance);
    // From the bottom up: 296.863 less the margin of 19.05 and the footer's 5.027, then 0.529
    // down, gives about 273.3 mm.
    EXPECT_NEAR(w.top, 296.863 - 19.05 - 5.027 + 0.529, kMmTolerance);
}

TEST(ReportPlacement, NewElementsGoTenPixelsRightOfTheRightmost)
{
    Report r(Units::Pixels);
    Band& b = r.addBand(BandType::ColumnHeader);
    Label& a = b.add<Label>();
    EXPECT_EQ(a.left, Band::kFirstLeftPx);
    // The position of a new element is worked out once, when it is added, so the width has to be
    // set before the next add(). Elements already placed do not move when a neighbour changes.
    a.width = 100;
    Label& c = b.add<Label>();
    EXPECT_EQ(c.left, a.left + 100 + 10);
    c.width = 50;
    // The rightmost counts, not the last added.
    a.left = 300;
    Label& d = b.add<Label>();
    // The first label now ends at 300 + 100 = 400, further right than the second, so the third
    // goes to 410.
    EXPECT_EQ(d.left, 410);
    // A freed element no longer counts: the next goes where it would have gone.
    b.remove(&d);
    b.remove(&a);
    Label& e = b.add<Label>();
    EXPECT_EQ(e.left, c.right() + 10);
    EXPECT_EQ(b.elements().size(), 2u);
}

TEST(ReportPlacement, GapIsTenPixelsAlsoInAMillimetreLayout)
{
    Report r(Units::Millimetres);
    Band& b = r.addBand(BandType::Detail);
    Label& a = b.add<Label>();
    a.width = 20;
    Label& c = b.add<Label>();
    // The distance stays 10 pixels and is converted to the layout's unit: 10 * 25.4 / 96 is about
    // 2.65 mm, not 10 mm.
    EXPECT_NEAR(c.left - a.right(), 10 * 25.4 / 96, 1e-9);
}

TEST_F(ReportLayout, AlignmentAndCuttingInsideTheBox)
{
    Report r(Units::Pixels);
    Band& d = r.addBand(BandType::Detail);
    d.height = 60;
    struct Case {
        const char* text;
        Alignment align;
        bool autoSize;
        double top;
    };
    // The three boxes are the same, 100 to 300 pixels across, and differ only in alignment. Tops
    // 15 pixels apart keep each word on a line of its own.
    const Case cases[] = {
        {"Esquerda", Alignment::Left, false, 0},
        {"Direita", Alignment::Right, false, 15},
        {"Centro", Alignment::Center, false, 30},
    };
    for (const Case& c : cases) {
        Label& l = d.add<Label>();
        l.caption = c.text;
        l.alignment = c.align;
        l.autoSize = c.autoSize;
        l.left = 100;
        l.top = c.top;
        l.width = 200;
    }
    Label& cut = d.add<Label>();
    cut.caption = "AAAA BBBB CCCC DDDD EEEE FFFF GGGG";
    cut.autoSize = false;
    cut.left = 400;
    cut.top = 45;
    cut.width = 60;
    // It shares a line with the cut label but starts at 100 pixels, so the two are told apart by
    // their left edge in the loop below.
    Label& whole = d.add<Label>();
    whole.caption = "Inteiro sem corte nenhum";
    whole.left = 100;
    whole.top = 45;
    whole.width = 10; // sized automatically: printed whole

    auto doc = renderPdf(r);
    const auto& p = doc.pages.at(0);
    const double boxL = 10 + PxToMm(100), boxR = 10 + PxToMm(300);
    pdftext::Word w;
    ASSERT_TRUE(p.find("Esquerda", w));
    EXPECT_NEAR(w.left, boxL, kMmTolerance);
    ASSERT_TRUE(p.find("Direita", w));
    EXPECT_NEAR(w.right, boxR, kMmTolerance);
    ASSERT_TRUE(p.find("Centro", w));
    EXPECT_NEAR((w.left + w.right) / 2, (boxL + boxR) / 2, kMmTolerance);
    ASSERT_TRUE(p.find("Inteiro sem corte nenhum", w));
    EXPECT_FALSE(p.contains("GGGG"));
    ASSERT_TRUE(p.find("AAAA", w));
    // What shows is cut at the box's edge: the characters that fit, and at most
    // one more that the edge cuts through.
    for (const auto& word : p.words) {
        // Picks the words on the line of the cut label that start at its box or to the right of
        // it. The half millimetre up and down allows for rounding in the positions read back.
        if (word.top > w.top - 0.5 && word.top < w.top + 0.5 && word.left >= 10 + PxToMm(400) - 0.1) {
            EXPECT_LT(word.left, 10 + PxToMm(460)) << word.text;
            // The extra 3 mm leaves room for the one letter that the edge cuts through, as a
            // reader of the PDF reports its full width.
            EXPECT_LE(word.right, 10 + PxToMm(460) + 3.0) << word.text;
        }
    }
    // Nothing is asked of "BBBB", because the edge at 60 pixels may fall inside it. "CCCC" would
    // start beyond the edge and must be gone.
    EXPECT_FALSE(p.contains("CCCC"));
}

TEST_F(ReportLayout, ArialAndTahomaResolveToInstalledMetricCompatibleFonts)
{
    // The substitutes must be in place before a font is resolved. The test also needs Liberation
    // Sans and DejaVu Sans on the machine, since QFontInfo reports the font really used and not
    // the one asked for.
    InstallFontSubstitutes();
    const std::pair<const char*, const char*> families[] = {{"Arial", "Liberation Sans"}, {"Tahoma", "DejaVu Sans"}};
    for (const auto& [family, installed] : families) {
        const QFontInfo info(ToQFont(Font::make(family, 10)));
        EXPECT_EQ(info.family().toStdString(), installed) << family;
    }
    Report r(Units::Pixels);
    Band& d = r.addBand(BandType::Detail);
    Label& a = d.add<Label>();
    a.caption = "Arial";
    Label& t = d.add<Label>();
    t.caption = "Tahoma";
    t.font = Font::make("Tahoma", 14, true);
    const std::string file = path("fonts.pdf");
    ASSERT_EQ(r.exportToPdf(file), 1);
    const auto fonts = pdftext::Fonts(file);
    ASSERT_EQ(fonts.size(), 2u);
    // The order of the fonts in the file is not fixed, so either entry may match. Only the
    // beginning is compared, because a style such as bold can be added to the name.
    EXPECT_EQ(fonts[0].rfind("LiberationSans", 0) == 0 || fonts[1].rfind("LiberationSans", 0) == 0, true);
    EXPECT_EQ(fonts[0].rfind("DejaVuSans", 0) == 0 || fonts[1].rfind("DejaVuSans", 0) == 0, true);
}

TEST(ReportFonts, ElementFontFillsItsGapsFromTheReport)
{
    Font own;
    // Only bold is set. Family and size stay empty and must come from the report's font, while the
    // element's own bold has to survive the merge.
    own.bold = true;
    const Font r = ResolveFont(own, Font::make("Arial", 10));
    EXPECT_EQ(r.family, "Arial");
    EXPECT_EQ(r.size, 10);
    EXPECT_TRUE(*r.bold);
    const QFont q = ToQFont(r);
    EXPECT_TRUE(q.bold());
    EXPECT_DOUBLE_EQ(q.pointSizeF(), 10);
}

} // namespace
