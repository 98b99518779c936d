// The accounting inconsistency window: its query and grid, the captions
// computed at creation, and the printed A4 report (read back from the PDF the
// printer was pointed at).
#include "platform/report/report.h"
#include "tests/errors/errors_fixture.h"

#include <QLocale>
#include <QPrinter>

#include <regex>
#include <set>

using namespace errtest;

namespace {

// Opens the accounting inconsistency window over rows put straight into its work table, then
// checks what it shows and what it prints. Printing runs the button's own handler with the printer
// redirected to a PDF, which is read back as words with their positions, so the layout is verified
// by coordinates. Rows and the current company must be set before create(), because the query is
// already open and the captions already computed when the window comes back.
constexpr double kMm = 1.0;
// Paper measures are in millimetres. Expected positions are written as an offset within the
// margins plus kLeft or kTop, and kMm is the deviation allowed either way.
constexpr double kLeft = 6.35, kTop = 6.35;
constexpr double kPaperH = 296.863;

std::string LongDescription()
{
    std::string s;
    // The running number makes every word different, so a lost, repeated or misplaced word can be
    // noticed. Nine words of 8 characters with their blanks make 80, and each later word adds 10,
    // so the loop ends after palavra61 with exactly 600 characters.
    for (int i = 1; s.size() < 600; ++i) s += (s.empty() ? "" : " ") + std::string("palavra") + std::to_string(i);
    return s;
}

class Inconsistencia : public ErrorsTest {
protected:
    using Form = TF_ProcessarContabilizacaoInconsistencia;

    ui::Owned<Form> create() { return ui::Owned<Form>(orbexfin::Application()->createForm<Form>()); }

    // B_ImprimeClick with the printer sent to a PDF file, read back.
    pdftext::Document print(Form& f, const std::string& name = "relatorio.pdf")
    {
        const std::string file = pdfPath(name);
        // The callback holds the local file name by reference, so it must not stay installed after
        // this call. SetPrinterSetup hands back the earlier callback, which is put in again once
        // the click has printed.
        const auto previous = report::SetPrinterSetup([&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(file));
        });
        f.B_ImprimeClick(f.B_Imprime);
        report::SetPrinterSetup(previous);
        // Kept for checks that need the file itself, such as the list of fonts, after the pages
        // have been read.
        lastPdf_ = file;
        return pdftext::Read(file);
    }
    std::string lastPdf_;
};

TEST_F(Inconsistencia, QueryGridAndCaptionsAtCreation)
{
    addInconsistencia(1, "15-02-2024", 7, "NF", "000123", "Conta sem centro de custo");
    addInconsistencia(1, "14-02-2024", 8, "DP", "000124", "Histórico inexistente");
    addInconsistencia(1, "14-02-2024", 9, "CH", "000125", "Lote fechado");
    // The trace has to start before create() to catch the statements run while the window is being
    // built.
    libtest::TraceFile trace;
    auto f = create();
    // The six lines of the query, as written.
    EXPECT_EQ(f->Q_Inconsistencia->sql().lines(),
              (std::vector<std::string>{"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                                        "  from orbex_fis.inconsistencia_contabilizacao i", "order by i.data,",
                                        "         i.especie", " "}));
    EXPECT_TRUE(f->Q_Inconsistencia->active());
    EXPECT_EQ(f->Q_Inconsistencia->recordCount(), 3);
    f->Q_Inconsistencia->first();
    // The rows went in as NF, DP, CH. DP and CH share the earlier date, so the species decides and
    // CH comes first, although it was added last.
    EXPECT_EQ(f->Q_Inconsistencia->fieldByName("ESPECIE").asString(), "CH"); // by date, then species
    // Window and grid.
    EXPECT_EQ(f->caption(), "Inconsistências Contábeis");
    EXPECT_EQ(f->clientWidth(), 885);
    EXPECT_EQ(f->clientHeight(), 560);
    EXPECT_EQ(f->borderIcons(), ui::biSystemMenu | ui::biMinimize | ui::biMaximize);
    EXPECT_EQ(f->B_Imprime->caption(), "&Imprime");
    EXPECT_EQ(f->B_Imprime->hint(), "Imprimir o relatório");
    // A width of -1 marks the column whose width is not compared.
    const std::tuple<const char*, const char*, int> cols[] = {{"Empresa", "CODIGO_EMPRESA", 76},
                                                              {"Data", "DATA", 74},
                                                              {"Chave", "CHAVE", 69},
                                                              {"Espécie", "ESPECIE", 126},
                                                              {"Documento", "DOCUMENTO", 146},
                                                              {"Descrição", "DESCRICAO", -1}};
    // Stops the test here if the count differs, so the loop never asks for a column that does not
    // exist.
    ASSERT_EQ(f->cxGrid1DBTableView1->columnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& [caption, field, width] = cols[i];
        ui::CxGridDBColumn* c = f->cxGrid1DBTableView1->column(i);
        EXPECT_EQ(c->caption(), caption);
        EXPECT_EQ(c->fieldName(), field);
        if (width > 0) { EXPECT_EQ(c->width(), width); }
        EXPECT_EQ(c->headerAlignment(), ui::Alignment::Center);
    }
    EXPECT_TRUE(f->cxGrid1DBTableView1->footer());
    EXPECT_EQ(f->cxGrid1DBTableView1CODIGO_EMPRESA->footerText(), "Total:3");
    // Captions: the company in upper case (a-z only), the server's day twice.
    EXPECT_EQ(f->sEmpresaContabil, "INDúSTRIA ALFA LTDA");
    const std::string today = orbex::FormatDateTime("dd/mm/yyyy", orbex::Now());
    EXPECT_EQ(f->sPeriodoContabil, today + " a " + today);
    int serverDates = 0;
    // The comparison adds 0 or 1, so this counts statements that mention SYSDATE, not occurrences
    // within one statement.
    for (const auto& s : trace.statements()) serverDates += s.find("SYSDATE") != std::string::npos;
    EXPECT_EQ(serverDates, 2);
}

TEST_F(Inconsistencia, CompanyZeroReadsTodas)
{
    // Has to precede create(): the company caption is computed there and printing only shows it.
    DataModule_Library->SetEmpresa(0);
    addInconsistencia(0, "15-02-2024", 7, "NF", "000123", "x");
    auto f = create();
    EXPECT_EQ(f->sEmpresaContabil, "<Todas>");
    auto doc = print(*f);
    ASSERT_EQ(doc.pages.size(), 1u);
    pdftext::Word w;
    ASSERT_TRUE(doc.pages[0].find("<Todas>", w));
    EXPECT_NEAR(w.left, kLeft + 15.610, kMm);
    EXPECT_NEAR(w.top, kTop + 20.638, kMm);
}

TEST_F(Inconsistencia, PrintedReportHasTheDesignedPage)
{
    addInconsistencia(1, "15-02-2024", 7, "NF", "000123", "Conta sem centro de custo");
    // Company and key have several digits here and one digit in the first row, which lets the
    // right-aligned columns be told from left-aligned ones.
    addInconsistencia(12, "16-02-2024", 4321, "DUPLICATA", "000124", "Histórico inexistente");
    auto f = create();
    auto doc = print(*f);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    EXPECT_NEAR(p.width, 210.079, 0.5);
    EXPECT_NEAR(p.height, kPaperH, 0.5);
    pdftext::Word w;
    // Header
    ASSERT_TRUE(p.find("Relação Inconsistências Contabilização", w));
    // The title is right-aligned, so its right edge is checked, as left offset plus width of its
    // field.
    EXPECT_NEAR(w.right, kLeft + 99.748 + 97.102, kMm);
    EXPECT_NEAR(w.top, kTop + 11.377, kMm);
    // Points become millimetres by 25.4 / 72. At 14 pt the expected height is about 5.52 mm; a 12
    // pt title would give about 4.73 and miss the tolerance of 0.4.
    EXPECT_NEAR(w.bottom - w.top, 14 * 1.117 * 25.4 / 72, 0.4); // 14 pt
    struct At {
        const char* text;
        double left, top;
    };
    const std::string today = orbex::FormatDateTime("dd/mm/yyyy", orbex::Now());
    const At at[] = {{"Empresa:", 0.794, 20.638},   {"INDúSTRIA ALFA LTDA", 15.610, 20.638},
                     {"Período:", 2.117, 25.4},     {"Empresa", 0.794, 33.338},
                     {"Data", 13.229, 33.338},      {"Chave", 40.217, 33.338},
                     {"Espécie", 49.477, 33.338},   {"Documento", 86.519, 33.338},
                     {"Descrição", 107.950, 33.338}};
    for (const At& a : at) {
        ASSERT_TRUE(p.find(a.text, w)) << a.text;
        EXPECT_NEAR(w.left, kLeft + a.left, kMm) << a.text;
        EXPECT_NEAR(w.top, kTop + a.top, kMm) << a.text;
    }
    ASSERT_TRUE(p.find(today + " a " + today, w));
    EXPECT_NEAR(w.left, kLeft + 15.610, kMm);
    EXPECT_NEAR(w.top, kTop + 25.4, kMm);
    // Detail: the first row right under the header, 8 pt; the second 3.704 mm lower.
    const double row1 = kTop + 38.1;
    ASSERT_TRUE(p.find("15/02/2024", w));
    EXPECT_NEAR(w.left, kLeft + 13.229, kMm);
    EXPECT_NEAR(w.top, row1, kMm);
    EXPECT_NEAR(w.bottom - w.top, 8 * 1.117 * 25.4 / 72, 0.3);
    ASSERT_TRUE(p.find("12", w));
    // The expected edge is margin plus field offset plus field width, 6.35 + 0.529 + 11.113 =
    // 17.992 mm, whatever the number of digits.
    EXPECT_NEAR(w.right, kLeft + 0.529 + 11.113, kMm); // right-aligned
    EXPECT_NEAR(w.top, row1 + 3.704, kMm);
    ASSERT_TRUE(p.find("4321", w));
    EXPECT_NEAR(w.right, kLeft + 30.956 + 17.463, kMm);
    ASSERT_TRUE(p.find("DUPLICATA", w));
    EXPECT_NEAR(w.left, kLeft + 49.213, kMm);
    ASSERT_TRUE(p.find("000123", w));
    EXPECT_NEAR(w.left, kLeft + 86.519, kMm);
    ASSERT_TRUE(p.find("Conta sem centro de custo", w));
    EXPECT_NEAR(w.left, kLeft + 107.950, kMm);
    EXPECT_NEAR(w.top, row1, kMm);
    // Footer, on the bottom margin.
    const double foot = kPaperH - 19.05 - 5.027 + 0.529;
    // The footer is measured up from the paper's lower edge: 296.863 - 19.05 - 5.027 + 0.529 gives
    // 273.315 mm. The three texts share that line, so the loop compares with foot and leaves their
    // top at 0.
    const At footer[] = {{"Orbex - Sistemas Corporativos - RB", 0, 0}, {"Emissão:", 138.377, 0}, {"Pag.:", 178.859, 0}};
    for (const At& a : footer) {
        ASSERT_TRUE(p.find(a.text, w)) << a.text;
        EXPECT_NEAR(w.left, kLeft + a.left, kMm) << a.text;
        EXPECT_NEAR(w.top, foot, kMm) << a.text;
    }
    const std::string printed = orbex::FormatDateTime("dd/mm/yyyy", orbex::Now());
    bool dateFound = false;
    // The same date also stands in the period line of the header, so finding the text is not
    // enough. Only a match at the footer's height and the date field's offset counts.
    for (const auto& word : p.all(printed))
        dateFound = dateFound || (std::abs(word.left - (kLeft + 153.723)) < kMm && std::abs(word.top - foot) < kMm);
    EXPECT_TRUE(dateFound);
    bool pageFound = false;
    // The first row's company prints as 1 too. The page number is the match on the footer line, at
    // or right of its field's left edge.
    for (const auto& word : p.all("1"))
        pageFound = pageFound || (std::abs(word.top - foot) < kMm && word.left > kLeft + 194.998 - 0.5);
    EXPECT_TRUE(pageFound);
    // Every text is Arial (Liberation Sans), black.
    for (const auto& font : pdftext::Fonts(lastPdf_)) EXPECT_EQ(font.rfind("LiberationSans", 0), 0u) << font;
}

TEST_F(Inconsistencia, LongDescriptionIsCutInTheGridButPrintedWhole)
{
    const std::string longText = LongDescription();
    addInconsistencia(1, "15-02-2024", 7, "NF", "000123", longText);
    addInconsistencia(1, "16-02-2024", 8, "NF", "000124", "seguinte");
    auto f = create();
    f->Q_Inconsistencia->first();
    // The text is plain ASCII, so the byte cut made here and the query's cut by characters end at
    // the same place.
    EXPECT_EQ(f->Q_Inconsistencia->fieldByName("DESCRICAO").asString(), longText.substr(0, 250));
    EXPECT_EQ(f->Q_Inconsistencia->fieldByName("DESCRICAO_ERRO").asString(), longText);
    auto doc = print(*f);
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& p = doc.pages[0];
    // All of it, in order, inside the memo's column, over several lines.
    std::string printed;
    std::set<long> lines;
    const double colL = kLeft + 107.950, colR = colL + 85.461;
    for (const auto& w : p.words) {
        // Keeps only the words of the long description and skips headers, footer and other
        // columns. Joined again with single blanks, they must equal the source text, which proves
        // that nothing was lost or reordered.
        if (w.text.rfind("palavra", 0) != 0) continue;
        printed += (printed.empty() ? "" : " ") + w.text;
        EXPECT_GE(w.left, colL - 0.3);
        EXPECT_LE(w.right, colR + 0.3) << w.text;
        // A line is recognised by its top in quarter millimetres. Lines of 8 pt text lie about
        // 3.15 mm apart, some 12 steps, so two of them cannot share an entry.
        lines.insert(std::lround(w.top * 4));
    }
    EXPECT_EQ(printed, longText);
    EXPECT_GE(lines.size(), 5u);
    // The next row starts under the last line of the description.
    pdftext::Word last, next;
    // The text after the last blank is palavra61, which occurs once and marks the last printed
    // line. The following row must start one line height below it, about 3.15 mm, so the row has
    // to grow with its description.
    ASSERT_TRUE(p.find(longText.substr(longText.rfind(' ') + 1), last));
    ASSERT_TRUE(p.find("seguinte", next));
    EXPECT_NEAR(next.top, last.top + 8 * 1.117 * 25.4 / 72, 0.5);
}

TEST_F(Inconsistencia, PeriodIsTheCreationDayEvenWhenPrintedLater)
{
    addInconsistencia(1, "15-02-2024", 7, "NF", "000123", "x");
    auto f = create();
    // Copied before the clock is moved by 172800 seconds, which is 2 times 86400. A period
    // computed again at printing would show a later day and no longer match the copy.
    const std::string period = f->sPeriodoContabil;
    // The server's clock moves on two days before printing.
    hostExec("update ORBEX.DB_CLOCK set OFFSET_SECONDS = 172800");
    auto doc = print(*f);
    EXPECT_TRUE(doc.pages.at(0).contains(period));
    EXPECT_EQ(f->pplbPeriodo->caption, period);
}

TEST_F(Inconsistencia, FooterCountUsesTheThousandsSeparator)
{
    // Joining the company table with itself eleven times multiplies its rows: two companies give 2
    // to the power of 11, which is 2048. A third company in the demo data would change the total
    // expected below.
    hostExec("insert into ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DOCUMENTO) "
             "select 1, 'D' from ORBEX_FIS.EMPRESA e1, ORBEX_FIS.EMPRESA e2, ORBEX_FIS.EMPRESA e3, "
             "ORBEX_FIS.EMPRESA e4, ORBEX_FIS.EMPRESA e5, ORBEX_FIS.EMPRESA e6, ORBEX_FIS.EMPRESA e7, "
             "ORBEX_FIS.EMPRESA e8, ORBEX_FIS.EMPRESA e9, ORBEX_FIS.EMPRESA e10, ORBEX_FIS.EMPRESA e11");
    auto f = create();
    f->Q_Inconsistencia->recordCount();
    f->cxGrid1DBTableView1->updateSummaries();
    // The expected number is formatted with the default locale, so the test follows whatever
    // separator that locale uses instead of fixing one.
    EXPECT_EQ(f->cxGrid1DBTableView1CODIGO_EMPRESA->footerText(), "Total:" + QLocale().toString(2048).toStdString());
}

} // namespace
