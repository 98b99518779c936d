// The lookup dialogs over a 1,000,000-row supplier table: Open to its first
// rows painted, and a search to its first rows painted.
//
// Each operation's database work (the handler that sends the statements,
// with the grid reading the page it shows) stands beside a floor: the
// statements the dialog sent, recorded by the statement trace in a first
// round and replayed through the engine's session, reading as many rows as
// the dialog read. The window's own cost (showing the dialog, laying out and
// painting a page) is printed apart: it has no database counterpart. Costs
// are processor time with the wall clock beside, medians of several rounds,
// the side that runs first alternating. Also prints the rows read (the
// dialog must not read the table into memory) and the peak memory.
//   bench_lookup [ROUNDS]   (default 5)
#include "bench/measure.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaSQL.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;

void exec(const std::string& file, const std::string& sql)
{
    sqlite3* c = nullptr;
    if (sqlite3_open(file.c_str(), &c) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
    char* err = nullptr;
    int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(c);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

std::string makeDatabase()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    std::string dir = buf.data();
    for (const auto& schema : db::sqlite::SchemaNames()) exec(dir + "/" + schema + ".db", "");
    exec(dir + "/ORBEX.db",
         "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
         "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
         "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);");
    exec(dir + "/ORBEX_MAT.db",
         "CREATE TABLE FORNECEDOR (CODIGO_FORNECEDOR NUMBER(9,0) NOT NULL PRIMARY KEY, RAZAO_SOCIAL VARCHAR2(60) "
         "NOT NULL, NOME_FANTASIA VARCHAR2(40), CGC VARCHAR2(14), SITUACAO VARCHAR2(1) DEFAULT 'A');"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kRows) +
             ") INSERT INTO FORNECEDOR SELECT i, 'Fornecedor ' || i || ' Ltda', 'F' || i, NULL, "
             "CASE WHEN i % 10 = 0 THEN 'I' ELSE 'A' END FROM n;");
    return dir;
}

// Runs `steps` one by one from the dialog's modal loop (each once it is waiting).
class Driver {
public:
    Driver(ui::Form* f, std::vector<std::function<void()>> steps) : f_(f), steps_(std::move(steps))
    {
        t_.setInterval(0);
        QObject::connect(&t_, &QTimer::timeout, [this] {
            if (!f_->modal() || f_->modalResult() != ui::ModalResult::None || i_ >= steps_.size()) return;
            steps_[i_++]();
        });
        t_.start();
    }

private:
    ui::Form* f_;
    std::vector<std::function<void()>> steps_;
    size_t i_ = 0;
    QTimer t_;
};

// Lays out and paints the grid now: the rows it shows are read.
void paint(ui::DataGrid* grid)
{
    QApplication::processEvents();
    grid->view()->viewport()->repaint();
}

// What one round measured of a dialog.
struct Round {
    bench::Cost openWork, openWindow, searchWork, searchWindow, openGrid, searchGrid;
    int openRows = 0, searchRows = 0;
    std::string openSql, searchSql; // the grid's statement after each
    std::vector<db::TraceRecord> openSent, searchSent;
};

// A dialog's two operations over the rounds.
struct Dialog {
    bench::Operation open, search;
    bench::Sent openSent, searchSent;
    bool rowsSteady = true;

    // `round(record, r)` runs Open and a search once (recording the trace when asked).
    void run(int rounds, db::Session& session, bench::TraceRecorder& trace,
             const std::function<void(bool record, bench::TraceRecorder&, Round&)>& round)
    {
        open.name = "Open to first rows";
        search.name = "search to first rows";
        Round first;
        round(true, trace, first); // also warms the caches
        openSent = bench::WithGridRows(first.openSent, first.openSql, first.openRows);
        searchSent = bench::WithGridRows(first.searchSent, first.searchSql, first.searchRows);
        open.rows = first.openRows;
        search.rows = first.searchRows;
        open.statements = first.openSent.size();
        search.statements = first.searchSent.size();
        open.twice = bench::SentTwice(first.openSent);
        search.twice = bench::SentTwice(first.searchSent);
        for (int i = 0; i < rounds; ++i) {
            auto floors = [&] {
                open.floor.add(bench::MeasureMs([&] { bench::Replay(session, openSent); }));
                search.floor.add(bench::MeasureMs([&] { bench::Replay(session, searchSent); }));
            };
            const bool floorFirst = i % 2 == 1;
            if (floorFirst) floors();
            Round r;
            round(false, trace, r);
            if (!floorFirst) floors();
            open.work.add(r.openWork);
            open.window.add(r.openWindow);
            search.work.add(r.searchWork);
            search.window.add(r.searchWindow);
            open.gridOpen.add(r.openGrid);
            search.gridOpen.add(r.searchGrid);
            rowsSteady = rowsSteady && r.openRows == first.openRows && r.searchRows == first.searchRows;
        }
    }
    void print(const char* title) const
    {
        std::printf("%s\n", title);
        open.print();
        search.print();
        if (!rowsSteady) std::printf("  (rows read changed between rounds)\n");
    }
    bool readAPage() const { return open.rows < 1000 && search.rows < 1000; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    unsetenv("ORBEX_SQL_TRACE");
    QApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("building a %d-row supplier table...\n", kRows);
    const std::string dir = makeDatabase();
    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();
    db::Session& session = database.session();
    bench::TraceRecorder trace(dir + ".trace");
    const long peakBefore = bench::PeakRssKb();

    ui::Application app("Bench");
    auto* basic = app.createForm<TF_PesquisaGlobal>();
    auto* param = app.createForm<TF_PesquisaGlobal5>();

    // The basic lookup as the species editor opens it for suppliers: its
    // database work at Open is the show handler (the query opened with the
    // search pattern, the grid reading its page).
    const std::vector<std::string> supplier = {"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                                               "  FROM ORBEX_MAT.Fornecedor",
                                               " WHERE codigo_fornecedor like :wordsearch ", " AND situacao = 'A' "};
    const ui::NotifyEvent basicShow = basic->onShow;
    bench::Cost showWork;
    basic->onShow = [&](ui::Component* s) {
        bench::Stopwatch w;
        basicShow(s);
        showWork += w.elapsed();
    };
    Dialog fb;
    auto basicOpens = std::make_unique<bench::OpenSpans>(*basic->Query);
    fb.run(rounds, session, trace, [&](bool record, bench::TraceRecorder& tr, Round& r) {
        basic->Query->sql().assign(supplier);
        basic->ResultField = 1;
        basic->WordSearch = true;
        showWork = {};
        basicOpens->take();
        bench::Stopwatch total;
        Driver d(basic, {[&] {
                     paint(basic->DBGrid1);
                     const bench::Cost all = total.elapsed();
                     r.openWork = showWork;
                     r.openWindow = all - showWork;
                     r.openGrid = basicOpens->take();
                     if (record) r.openSent = tr.stop();
                     r.openRows = basic->Query->fetchedCount();
                     r.openSql = basic->Query->sql().text();
                     basic->Word_Search->setText("7777");
                     if (record) tr.start();
                     r.searchWork = bench::MeasureMs([&] { basic->B_Pesquisa->click(); });
                     r.searchGrid = basicOpens->take();
                     r.searchWindow = bench::MeasureMs([&] { paint(basic->DBGrid1); });
                     if (record) r.searchSent = tr.stop();
                     r.searchRows = basic->Query->fetchedCount();
                     r.searchSql = basic->Query->sql().text();
                     basic->B_Cancela->click();
                 }});
        if (record) tr.start();
        total.restart();
        basic->Open();
    });
    fb.print("TF_PesquisaGlobal (supplier lookup, :wordsearch on the code)");

    // The parameterised lookup: the marked text and its search rewrite. Its
    // database work at Open is everything before the dialog shows (the
    // query opened, the grid reading its page) and the show handler.
    const std::string sql = "SELECT CODIGO_FORNECEDOR, RAZAO_SOCIAL, SITUACAO FROM ORBEX_MAT.FORNECEDOR";
    const ui::NotifyEvent paramShow = param->onShow;
    bench::Stopwatch beforeShow;
    bench::Cost paramWork;
    param->onShow = [&](ui::Component* s) {
        paramWork += beforeShow.elapsed();
        bench::Stopwatch w;
        paramShow(s);
        paramWork += w.elapsed();
    };
    Dialog fp;
    auto paramOpens = std::make_unique<bench::OpenSpans>(*param->Query);
    fp.run(rounds, session, trace, [&](bool record, bench::TraceRecorder& tr, Round& r) {
        paramWork = {};
        paramOpens->take();
        bench::Stopwatch total;
        Driver d(param, {[&] {
                     paint(param->DBGrid1);
                     const bench::Cost all = total.elapsed();
                     r.openWork = paramWork;
                     r.openWindow = all - paramWork;
                     r.openGrid = paramOpens->take();
                     if (record) r.openSent = tr.stop();
                     r.openRows = param->Query->fetchedCount();
                     r.openSql = param->Query->sql().text();
                     param->Word_Search->setText("fornecedor 9999");
                     if (record) tr.start();
                     r.searchWork = bench::MeasureMs([&] { param->B_Localiza->click(); });
                     r.searchGrid = paramOpens->take();
                     r.searchWindow = bench::MeasureMs([&] { paint(param->DBGrid1); });
                     if (record) r.searchSent = tr.stop();
                     r.searchRows = param->Query->fetchedCount();
                     r.searchSql = param->Query->sql().text();
                     param->B_Cancela->click();
                 }});
        if (record) tr.start();
        total.restart();
        beforeShow.restart();
        param->Open(sql, 1, 2, 3, pgWordSearch);
    });
    fp.print("TF_PesquisaGlobal5 (marked text, search Upper(\"RAZAO_SOCIAL\") LIKE '%FORNECEDOR 9999%')");

    const bool ok = fb.readAPage() && fp.readAPage();
    std::printf("medians of %d rounds; ratio = database work / floor, processor time\n", rounds);
    std::printf("peak memory: %ld kB (%ld kB before the dialogs; the table file is %ld kB)\n", bench::PeakRssKb(),
                peakBefore, static_cast<long>(std::filesystem::file_size(dir + "/ORBEX_MAT.db") / 1024));
    std::printf("rows read stay a page: %s\n", ok ? "yes" : "NO");

    basicOpens.reset();
    paramOpens.reset();
    basic->free();
    param->free();
    database.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
