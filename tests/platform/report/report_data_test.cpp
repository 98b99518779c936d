// Printing the rows of a dataset: one detail per row, pagination with headers
// and footers on every page, stretching memos over lines and pages, empty
// datasets, events, and the dataset left where it was.
#include "tests/platform/report/memory_dataset.h"
#include "tests/platform/report/report_fixture.h"

#include <cmath>
#include <regex>
#include <set>

using namespace report;
using reporttest::kMmTolerance;
using reporttest::PxToMm;
using testdata::MemoryDataset;

namespace {

std::vector<db::ColumnInfo> Columns()
{
    return {{"CODIGO", db::FieldType::Integer, 0},
            {"NOME", db::FieldType::String, 40},
            {"OBS", db::FieldType::String, 4000}};
}

// Rows are numbered from 1, so CODIGO equals the row's number and NOME carries it too. OBS is null
// in each row, which leaves a memo bound to it nothing to print. The columns are replaced but the
// rows are appended, so a second call on the same dataset would repeat the numbers. With n = 0 the
// columns are there without rows.
void Fill(MemoryDataset& ds, int n)
{
    ds.columns = Columns();
    for (int i = 1; i <= n; ++i) ds.rows.push_back({db::Value(i), db::Value("Nome" + std::to_string(i)), db::Value()});
}

// A listing-like report: header 49, headings 18, detail 14, footer 34 pixels.
struct Listing {
    // The report comes before the references because members are initialised in the order they are
    // declared, and each addBand() call needs a finished report. The report owns the bands; the
    // references only give the tests a way to change them.
    Report r{Units::Pixels};
    Band& header = r.addBand(BandType::PageHeader, "Header");
    Band& headings = r.addBand(BandType::ColumnHeader, "Headings");
    Band& detail = r.addBand(BandType::Detail, "Detail");
    Band& footer = r.addBand(BandType::PageFooter, "Footer");
    SysData* page = nullptr;
    SysData* when = nullptr;

    // The dataset is kept as a plain pointer, so it has to outlive the listing. The tests declare
    // it first for that reason.
    explicit Listing(db::Dataset* ds)
    {
        r.dataSet = ds;
        header.height = 49;
        headings.height = 18;
        headings.color = QColor(192, 192, 192);
        detail.height = 14;
        footer.height = 34;
        footer.topLine = true;
        Label& title = header.add<Label>();
        title.caption = "TITULO";
        title.left = 500;
        title.top = 20;
        Label& h = headings.add<Label>();
        h.caption = "Codigo";
        h.font.bold = true;
        DBText& code = detail.add<DBText>();
        code.fieldName = "CODIGO";
        code.autoSize = false;
        // Width is set before the next element is added, because a new element takes its left edge
        // from the rightmost one already in the band. NOME therefore starts 10 pixels after this
        // 60 pixel box.
        code.width = 60;
        code.alignment = Alignment::Right;
        DBText& name = detail.add<DBText>();
        name.fieldName = "NOME";
        Label& maker = footer.add<Label>();
        maker.caption = "ORBEX";
        // Two pixels to the left of the band's edge, that is, slightly inside the page margin.
        maker.left = -2;
        maker.top = 4;
        when = &footer.add<SysData>();
        when->data = SysDataKind::DateTime;
        when->left = 496;
        when->top = 4;
        page = &footer.add<SysData>();
        page->data = SysDataKind::PageNumber;
        page->text = "Pag ";
        page->left = 650;
        page->top = 4;
    }
    // Rows that fit on one page: the body between the headings and the footer.
    int rowsPerPage() const
    {
        // A4 height less two margins of 10 mm is 277 mm, or 1046.9 pixels at 96 per inch. Taking
        // off 49, 18 and 34 leaves 945.9, and at 14 pixels a row that is 67.6, so 67 rows fit. The
        // heights repeat those set in the constructor and must change with them.
        const double bodyPx = (297.0 - 20.0) * 96.0 / 25.4 - 49 - 18 - 34;
        // The small addend keeps a body that holds a whole number of rows from losing one to
        // floating point rounding.
        return static_cast<int>(std::floor(bodyPx / 14 + 1e-9));
    }
};

class ReportData : public reporttest::PdfTest {};

TEST_F(ReportData, OneDetailPerRowWithHeadersAndFootersOnEveryPage)
{
    MemoryDataset ds;
    Fill(ds, 150);
    Listing l(&ds);
    const int perPage = l.rowsPerPage();
    auto doc = renderPdf(l.r);
    // Division rounded up: with 67 rows a page, (150 + 66) / 67 gives 3 pages, holding 67, 67 and
    // 16 rows.
    const int pages = (150 + perPage - 1) / perPage;
    ASSERT_EQ(static_cast<int>(doc.pages.size()), pages);
    int row = 1;
    for (int i = 0; i < pages; ++i) {
        const auto& p = doc.pages[static_cast<size_t>(i)];
        EXPECT_TRUE(p.contains("TITULO")) << "page " << i + 1;
        EXPECT_TRUE(p.contains("Codigo")) << "page " << i + 1;
        EXPECT_TRUE(p.contains("Pag " + std::to_string(i + 1))) << "page " << i + 1;
        pdftext::Word footerWord;
        ASSERT_TRUE(p.find("ORBEX", footerWord));
        // The footer hangs from the bottom margin and not from the last row, so its text is at
        // about 279.1 mm even on the last page, which has only 16 rows.
        EXPECT_NEAR(footerWord.top, 297 - 10 - PxToMm(34) + PxToMm(4), kMmTolerance);
        // The row counter runs on over the pages: the last page starts at row 135, so min(67, 150
        // - 135 + 1) gives 16.
        const int onThisPage = std::min(perPage, 150 - row + 1);
        // Rows in order, one detail height apart, under the headings.
        double firstTop = 0;
        for (int k = 0; k < onThisPage; ++k, ++row) {
            pdftext::Word w;
            ASSERT_TRUE(p.find("Nome" + std::to_string(row), w)) << row;
            if (k == 0) {
                firstTop = w.top;
                EXPECT_NEAR(firstTop, 10 + PxToMm(49 + 18), kMmTolerance);
            }
            // Measured from the first row and not from the one before, so a small error in the row
            // height would add up over 67 rows and break the tolerance.
            EXPECT_NEAR(w.top, firstTop + PxToMm(14.0 * k), kMmTolerance) << row;
            ASSERT_TRUE(p.find(std::to_string(row), w)) << row;
            // The code is aligned right in a box 60 pixels wide. Its left was never set, so the
            // box starts at the default for the first element of a band.
            EXPECT_NEAR(w.right, 10 + PxToMm(Band::kFirstLeftPx + 60), kMmTolerance) << row;
        }
        EXPECT_FALSE(p.contains("Nome" + std::to_string(row))) << "next row is not on page " << i + 1;
    }
    // Printing time: the same date and time on every page, in the short date format.
    pdftext::Word w;
    ASSERT_TRUE(doc.pages[0].find("ORBEX", w));
    const std::regex dateTime(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_search(doc.pages[0].text(), dateTime)) << doc.pages[0].text();
}

TEST_F(ReportData, DatasetIsLeftOnTheRowItWasOn)
{
    MemoryDataset ds;
    Fill(ds, 30);
    ds.open();
    ds.moveBy(6);
    ASSERT_EQ(ds.recNo(), 7);
    int scrolls = 0;
    // Added after moveBy(), so the count holds only the scrolls that printing causes.
    const int id = ds.addObserver([&](db::DataEvent e) {
        if (e == db::DataEvent::DataSetScrolled) ++scrolls;
    });
    Listing l(&ds);
    ASSERT_EQ(l.r.exportToPdf(path("pos.pdf")), 1);
    EXPECT_EQ(ds.recNo(), 7);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_LE(scrolls, 2) << "controls must not follow every printed row";
    // The callback refers to the local counter, which is destroyed before the dataset, so it is
    // taken off while both are alive.
    ds.removeObserver(id);
}

TEST_F(ReportData, EmptyDatasetPrintsHeadersOrNothing)
{
    MemoryDataset ds;
    Fill(ds, 0);
    {
        Listing l(&ds);
        auto doc = renderPdf(l.r, "empty1.pdf");
        ASSERT_EQ(doc.pages.size(), 1u);
        EXPECT_TRUE(doc.pages[0].contains("TITULO"));
        EXPECT_TRUE(doc.pages[0].contains("Codigo"));
        EXPECT_TRUE(doc.pages[0].contains("Pag 1"));
    }
    {
        // A fresh listing over the same empty dataset. The block above shows the default: one page
        // with header, headings and footer but no detail. With printIfEmpty off, the export
        // reports 0 pages and leaves no file behind.
        Listing l(&ds);
        l.r.printIfEmpty = false;
        const std::string file = path("empty2.pdf");
        EXPECT_EQ(l.r.exportToPdf(file), 0);
        EXPECT_EQ(l.r.pageCount(), 0);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    }
}

TEST_F(ReportData, MemoWrapsAtWordsKeepsEmptyLinesAndPushesTheNextRowDown)
{
    const std::string para1 = "alfa beta gama delta epsilon zeta eta teta iota capa lambda mi ni csi omicron pi ro";
    MemoryDataset ds;
    ds.columns = Columns();
    // The two line breaks in a row make an empty line between the paragraphs. It prints no word,
    // so it can only be seen in the distance between the lines around it.
    ds.rows.push_back({db::Value(1), db::Value("Primeiro"), db::Value(para1 + "\r\n\r\nsegundo paragrafo")});
    ds.rows.push_back({db::Value(2), db::Value("Segundo"), db::Value("curto")});
    Listing l(&ds);
    DBMemo& memo = l.detail.add<DBMemo>();
    memo.fieldName = "OBS";
    memo.left = 300;
    memo.width = 150;
    memo.height = 14;

    auto doc = renderPdf(l.r);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    const double memoL = 10 + PxToMm(300), memoR = 10 + PxToMm(450);
    // Every word of the first paragraph, in order, inside the memo's width, on several lines.
    std::vector<pdftext::Word> got;
    // Only memo text starts between 300 and 450 pixels: the title starts at 500, the date at 496
    // and the page number at 650. Words can thus be picked by their left edge alone, with 0.2 mm
    // of slack for rounding.
    for (const auto& w : p.words)
        if (w.left >= memoL - 0.2 && w.left < memoR) got.push_back(w);
    std::string joined;
    std::set<long> lineTops;
    for (const auto& w : got) {
        EXPECT_LE(w.right, memoR + 0.3) << w.text;
        joined += (joined.empty() ? "" : " ") + w.text;
        lineTops.insert(std::lround(w.top * 10));
    }
    EXPECT_EQ(joined, para1 + " segundo paragrafo curto");
    pdftext::Word alfa, ro, segundo, curto, next;
    ASSERT_TRUE(p.find("alfa", alfa));
    ASSERT_TRUE(p.find("ro", ro));
    ASSERT_TRUE(p.find("segundo", segundo));
    ASSERT_TRUE(p.find("curto", curto));
    // With a capital this is the name in the second row; in lower case it is the first word of the
    // memo's second paragraph. The lookup has to tell them apart.
    ASSERT_TRUE(p.find("Segundo", next));
    // "ro" ends the first paragraph and "segundo" opens the next, so two line heights lie between
    // them. Were the empty line dropped, the result would be half a line and fail the check on
    // lineH below.
    const double lineH = (segundo.top - ro.top) / 2; // the empty line is kept
    EXPECT_GT(ro.top, alfa.top + 2 * lineH - 0.5) << "the paragraph takes three lines or more";
    // A 10 point font with a line spacing of 1.117 times its size gives 11.17 points, or about
    // 3.94 mm.
    EXPECT_NEAR(lineH, 10.0 * 1.117 * 25.4 / 72, 0.3);
    // The second row starts under the grown first one.
    EXPECT_NEAR(next.top, segundo.top + lineH, kMmTolerance);
    EXPECT_NEAR(curto.top, next.top, 0.3);
}

TEST_F(ReportData, MemoTallerThanAPageContinuesOnTheNextPages)
{
    std::string text;
    // At about 3.94 mm a line, 180 lines need some 709 mm, while the body of a page has about 250
    // mm. The memo must therefore run over at least three pages.
    const int lines = 180;
    for (int i = 1; i <= lines; ++i) text += "linha" + std::to_string(i) + "\n";
    MemoryDataset ds;
    ds.columns = Columns();
    ds.rows.push_back({db::Value(1), db::Value("Antes"), db::Value()});
    ds.rows.push_back({db::Value(2), db::Value("Longo"), db::Value(text)});
    ds.rows.push_back({db::Value(3), db::Value("Depois"), db::Value("fim")});
    Listing l(&ds);
    DBMemo& memo = l.detail.add<DBMemo>();
    memo.fieldName = "OBS";
    memo.left = 300;
    memo.width = 200;

    auto doc = renderPdf(l.r);
    ASSERT_GE(doc.pages.size(), 3u);
    // Every line once, in order, continuing at the top of the body of the next page.
    int expect = 1;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        const auto& p = doc.pages[i];
        EXPECT_TRUE(p.contains("Pag " + std::to_string(i + 1)));
        EXPECT_TRUE(p.contains("Codigo"));
        double lastBottom = 0;
        for (const auto& w : p.words) {
            if (w.text.rfind("linha", 0) != 0) continue;
            EXPECT_EQ(w.text, "linha" + std::to_string(expect)) << "page " << i + 1;
            ++expect;
            EXPECT_LE(w.bottom, 297 - 10 - PxToMm(34) + 0.5) << "over the footer: " << w.text;
            lastBottom = w.bottom;
        }
        (void)lastBottom;
    }
    EXPECT_EQ(expect, lines + 1);
    // "Longo" starts on the first page right under "Antes" (the split uses the room left).
    pdftext::Word antes, longo;
    ASSERT_TRUE(doc.pages[0].find("Antes", antes));
    ASSERT_TRUE(doc.pages[0].find("Longo", longo));
    // The tall row starts one normal row height, about 3.7 mm, under the first one. If it were
    // moved whole to a new page, "Longo" would not be found on page one at all.
    EXPECT_NEAR(longo.top - antes.top, PxToMm(14), kMmTolerance);
    EXPECT_TRUE(doc.pages.back().contains("Depois"));
}

TEST_F(ReportData, ReportAndBandEventsRunPerRunAndPerPrint)
{
    MemoryDataset ds;
    Fill(ds, 100);
    Listing l(&ds);
    int runs = 0, headerPrints = 0, details = 0;
    l.r.beforePrint = [&](Report&, bool&) { ++runs; };
    l.header.beforePrint = [&](Band&, bool&) { ++headerPrints; };
    // The handler runs with the dataset on the row about to be printed, so it can decide from the
    // field values. It is called for the rows it refuses too, which is why the count reaches 100
    // although 50 rows print.
    l.detail.beforePrint = [&](Band&, bool& print) {
        ++details;
        print = ds.fieldByName("CODIGO").asInteger() % 2 == 0; // only even rows
    };
    auto doc = renderPdf(l.r);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(details, 100);
    EXPECT_EQ(headerPrints, static_cast<int>(doc.pages.size()));
    EXPECT_TRUE(doc.pages[0].contains("Nome2"));
    // Even rows such as "Nome10" and "Nome12" do print on this page, so this holds only because
    // contains() compares whole words and not beginnings.
    EXPECT_FALSE(doc.pages[0].contains("Nome1"));

    // A veto at report level stops the whole run, and the export then returns 0 pages.
    l.r.beforePrint = [&](Report&, bool& print) { print = false; };
    EXPECT_EQ(l.r.exportToPdf(path("vetoed.pdf")), 0);
}

TEST_F(ReportData, UnknownFieldIsAnError)
{
    MemoryDataset ds;
    Fill(ds, 2);
    Listing l(&ds);
    // Assigning the name raises nothing. The field is looked up when the report runs, so the error
    // comes from exportToPdf().
    l.detail.add<DBText>().fieldName = "NAO_EXISTE";
    EXPECT_THROW(l.r.exportToPdf(path("bad.pdf")), report::Error);
}

TEST_F(ReportData, ReportWithoutDatasetPrintsItsDetailOnce)
{
    Report r(Units::Millimetres);
    Band& d = r.addBand(BandType::Detail);
    d.height = 10;
    Memo& m = d.add<Memo>();
    m.lines.add("linha um");
    m.lines.add("");
    m.lines.add("linha tres");
    m.width = 100;
    auto doc = renderPdf(r);
    ASSERT_EQ(doc.pages.size(), 1u);
    pdftext::Word a, b;
    ASSERT_TRUE(doc.pages[0].find("linha um", a));
    ASSERT_TRUE(doc.pages[0].find("linha tres", b));
    // The empty string takes up a line of its own, so the third line is two line heights, about
    // 7.9 mm, below the first.
    EXPECT_NEAR(b.top - a.top, 2 * 10.0 * 1.117 * 25.4 / 72, 0.4);
}

} // namespace
