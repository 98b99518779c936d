// The browse form over a 1,000,000-row table: showing its first rows
// (rights, open, first page painted), re-ordering by a title click and
// applying a filter (the dialog's check with "1 = 0", then the filtered
// statement).
//
// Each operation's database work (the handler that sends the statements,
// with the grid reading the page it shows) stands beside a floor: the
// statements the form sent, recorded by the statement trace in a first
// round and replayed through the engine's session, reading as many rows as
// the form read. The window's own cost (showing the form, laying out and
// painting a page) is printed apart: it has no database counterpart. Costs
// are processor time with the wall clock beside, medians of several rounds,
// the side that runs first alternating. Prints the ratios (goal <= 1.2),
// any statement sent twice, and the peak memory.
//   bench_browse [ROUNDS]   (default 5)
#include "bench/measure.h"
#include "framework/C_EntryGrid2.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <QApplication>
#include <QTableView>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
const char* const kSql = "SELECT ID, NAME, FLAG, PRICE\nFROM ORBEX.BENCH_ITEM";

void Exec(sqlite3* c, const std::string& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

std::string MakeDatabase()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-bench-browse-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    const std::string dir = buf.data();
    for (const auto& schema : db::sqlite::SchemaNames()) {
        sqlite3* c = nullptr;
        sqlite3_open((dir + "/" + schema + ".db").c_str(), &c);
        sqlite3_close(c);
    }
    sqlite3* c = nullptr;
    sqlite3_open((dir + "/ORBEX.db").c_str(), &c);
    Exec(c, "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
            "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
            "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);"
            "INSERT INTO DB_ROUTINE VALUES ('ORBEX','PKG_ORBEX','GET_NO_INSERT','FUNCTION',NULL,'0');"
            "INSERT INTO DB_ROUTINE VALUES ('ORBEX','PKG_ORBEX','GET_NO_UPDATE','FUNCTION',NULL,'0');"
            "INSERT INTO DB_ROUTINE VALUES ('ORBEX','PKG_ORBEX','GET_NO_DELETE','FUNCTION',NULL,'0');"
            "CREATE TABLE DUAL (DUMMY VARCHAR2(1)); INSERT INTO DUAL VALUES ('X');"
            "CREATE TABLE BENCH_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), FLAG VARCHAR2(1), "
            "PRICE NUMBER(12,2));"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kRows) +
                ") INSERT INTO BENCH_ITEM SELECT i, 'Item ' || ((i * 7919) % 1000003), "
                "CASE WHEN i % 2 = 1 THEN '1' ELSE '0' END, i * 1.5 FROM n;");
    sqlite3_close(c);
    return dir;
}

class TF_Bench : public TF_EntryGrid2 {
public:
    TF_Bench(ui::Component* owner, db::Query* q) : TF_EntryGrid2(owner, "F_Bench"), q_(q)
    {
        DS = new ui::DataSource(this, "DS_Bench", q);
        DBGrid1 = new ui::DBGrid(this, this, "DBGrid1");
        DBGrid1->setAlign(ui::Align::Client);
        DBGrid1->setDataSource(DS);
        DBGrid1->onTitleClick = [this](ui::Column& c) { OnCliqueTitulo(c); };
        setClientSize(800, 600);
    }
    void FormCreate(ui::Component* Sender) override
    {
        TF_EntryGrid2::FormCreate(Sender);
        MainTable = q_;
    }
    ui::DataSource* DS;
    ui::DBGrid* DBGrid1;

private:
    db::Query* q_;
};

// Lays out and paints the grid now: the rows it shows are read.
void Paint(TF_Bench& f)
{
    QApplication::processEvents();
    f.DBGrid1->view()->viewport()->repaint();
}

// What one round measured of an operation.
struct Step {
    bench::Cost work, window, grid;
    int rows = 0;
    std::string gridSql;
    std::vector<db::TraceRecord> sent;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    unsetenv("ORBEX_SQL_TRACE");
    QApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("building a %d-row table...\n", kRows);
    const std::string dir = MakeDatabase();
    const long peakBefore = bench::PeakRssKb();
    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();
    db::Session& session = database.session();
    bench::TraceRecorder trace(dir + ".trace");

    ui::Application app("Bench");
    db::Query q("Q_Bench");
    q.databaseName = "Data_Base";

    // One round: a new form shown, a title click on NAME (an unindexed
    // column: the whole table is sorted), a filter that keeps the order.
    bool ordered = true;
    bench::OpenSpans opens(q);
    auto round = [&](bool record, Step& show, Step& click, Step& filter) {
        q.close();
        q.sql().setText(kSql);
        TF_Bench* f = app.createForm<TF_Bench>(&q);
        // The show handler is the database work of showing (rights, open, first page).
        const ui::NotifyEvent onShow = f->onShow;
        bench::Cost showWork;
        f->onShow = [&](ui::Component* s) {
            bench::Stopwatch w;
            onShow(s);
            showWork += w.elapsed();
        };
        auto finish = [&](Step& s) {
            if (record) s.sent = trace.stop();
            s.grid = opens.take();
            s.rows = q.fetchedCount();
            s.gridSql = q.sql().text();
        };

        opens.take();
        if (record) trace.start();
        const bench::Cost all = bench::MeasureMs([&] {
            f->show();
            Paint(*f);
        });
        show.work = showWork;
        show.window = all - showWork;
        finish(show);

        if (record) trace.start();
        click.work = bench::MeasureMs([&] { f->OnCliqueTitulo(*f->DBGrid1->columnByFieldName("NAME")); });
        click.window = bench::MeasureMs([&] { Paint(*f); });
        finish(click);

        f->ULTIMO_CRITERIO_Filtro = "FLAG = '1'";
        if (record) trace.start();
        filter.work = bench::MeasureMs([&] { f->AplicaFiltro("PRICE > 750000"); });
        filter.window = bench::MeasureMs([&] { Paint(*f); });
        finish(filter);
        ordered = ordered && TextoSQL(q).find("order by NAME") != std::string::npos;
        f->free();
    };

    bench::Operation ops[3];
    ops[0].name = "show";
    ops[1].name = "title click";
    ops[2].name = "filter";
    bench::Sent sent[3];
    int rowsAt[3] = {};
    {
        Step s[3];
        round(true, s[0], s[1], s[2]); // also warms the caches
        for (int i = 0; i < 3; ++i) {
            sent[i] = bench::WithGridRows(s[i].sent, s[i].gridSql, s[i].rows);
            rowsAt[i] = s[i].rows;
            ops[i].rows = s[i].rows;
            ops[i].statements = s[i].sent.size();
            ops[i].twice = bench::SentTwice(s[i].sent);
        }
    }
    bool rowsSteady = true;
    for (int r = 0; r < rounds; ++r) {
        auto floors = [&] {
            for (int i = 0; i < 3; ++i) ops[i].floor.add(bench::MeasureMs([&] { bench::Replay(session, sent[i]); }));
        };
        const bool floorFirst = r % 2 == 1;
        if (floorFirst) floors();
        Step s[3];
        round(false, s[0], s[1], s[2]);
        if (!floorFirst) floors();
        for (int i = 0; i < 3; ++i) {
            ops[i].work.add(s[i].work);
            ops[i].window.add(s[i].window);
            ops[i].gridOpen.add(s[i].grid);
            rowsSteady = rowsSteady && s[i].rows == rowsAt[i];
        }
    }

    std::printf("browse: %d rows, browse form 800x600 with a data grid\n", kRows);
    for (const bench::Operation& op : ops) op.print();
    for (int i = 0; i < 3; ++i) {
        std::printf("  statements of %s:\n", ops[i].name.c_str());
        for (size_t k = 0; k < sent[i].statements.size(); ++k)
            std::printf("    [%d row(s)] %s\n", sent[i].rows[k], bench::Shown(sent[i].statements[k].sql).c_str());
    }
    if (!rowsSteady) std::printf("  (rows read changed between rounds)\n");
    if (!ordered) std::printf("  ORDER LOST by the filter\n");
    std::printf("medians of %d rounds; ratio = database work / floor, processor time\n", rounds);
    std::printf("peak memory: %ld kB (%ld kB before the form)\n", bench::PeakRssKb(), peakBefore);

    q.close();
    database.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ordered ? 0 : 1;
}
