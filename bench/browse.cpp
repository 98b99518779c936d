// The browse form over a 1,000,000-row table: showing its first rows
// (rights, open, first page painted), re-ordering by a title click and
// applying a filter (the dialog's check with "1 = 0", then the filtered
// statement), each against a floor measured in the same run: SQLite running
// the same statements directly and stepping as many rows as the form
// fetched. Prints the times, the ratios (goal <= 1.2) and the peak memory.
#include "framework/C_EntryGrid2.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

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

// The database's own cost: the statements run by SQLite directly, stepping `rows` rows of the last one.
double Floor(const std::string& dir, const std::vector<std::string>& statements, int rows)
{
    sqlite3* c = nullptr;
    sqlite3_open_v2((dir + "/ORBEX.db").c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    const auto t0 = Clock::now();
    long long sink = 0;
    for (size_t s = 0; s < statements.size(); ++s) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c, statements[s].c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(c));
        const int want = s + 1 == statements.size() ? rows : 1;
        for (int r = 0; r < want && sqlite3_step(st) == SQLITE_ROW; ++r)
            for (int f = 0; f < sqlite3_column_count(st); ++f) sink += sqlite3_column_bytes(st, f);
        sqlite3_finalize(st);
    }
    const double ms = MsSince(t0);
    sqlite3_close(c);
    if (sink < 0) std::printf("?");
    return ms;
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

void Paint(TF_Bench& f)
{
    QApplication::processEvents();
    f.DBGrid1->view()->viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const std::string dir = MakeDatabase();
    const long peakBefore = PeakKb();
    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();

    ui::Application app("Bench");
    db::Query q("Q_Bench");
    q.databaseName = "Data_Base";
    q.sql().setText("SELECT ID, NAME, FLAG, PRICE\nFROM ORBEX.BENCH_ITEM");
    TF_Bench* f = app.createForm<TF_Bench>(&q);

    // 1. Show: rights, open, first page.
    auto t0 = Clock::now();
    f->show();
    Paint(*f);
    const double showMs = MsSince(t0);
    const int showRows = q.fetchedCount();
    const double showFloor =
        Floor(dir, {"SELECT 0, 0, 0 FROM DUAL", "SELECT ID, NAME, FLAG, PRICE FROM BENCH_ITEM"}, showRows);

    // 2. Title click on NAME (an unindexed column: the whole table is sorted).
    t0 = Clock::now();
    f->OnCliqueTitulo(*f->DBGrid1->columnByFieldName("NAME"));
    Paint(*f);
    const double clickMs = MsSince(t0);
    const int clickRows = q.fetchedCount();
    const double clickFloor =
        Floor(dir, {"SELECT * FROM (SELECT ID, NAME, FLAG, PRICE FROM BENCH_ITEM) X ORDER BY \"NAME\" ASC"}, clickRows);

    // 3. A filter with the title-click order kept by the filter's sort key.
    f->ULTIMO_CRITERIO_Filtro = "FLAG = '1'";
    t0 = Clock::now();
    f->AplicaFiltro("PRICE > 750000");
    Paint(*f);
    const double filterMs = MsSince(t0);
    const int filterRows = q.fetchedCount();
    const std::string base = "SELECT * FROM ( SELECT ID, NAME, FLAG, PRICE FROM BENCH_ITEM) X where (FLAG = '1') AND "
                             "(PRICE > 750000)";
    const double filterFloor =
        Floor(dir, {base + " and 1 = 0 ORDER BY \"NAME\"", base + " ORDER BY \"NAME\""}, filterRows);
    const bool ordered = TextoSQL(q).find("order by NAME") != std::string::npos;

    std::printf("browse: %d rows, browse form 800x600 with a data grid\n", kRows);
    std::printf("  show (rights, open, first page): %8.1f ms, floor %8.1f ms, ratio %.2f (%d rows fetched)\n", showMs,
                showFloor, showMs / showFloor, showRows);
    std::printf("  title click (ORDER BY NAME):     %8.1f ms, floor %8.1f ms, ratio %.2f (%d rows fetched)\n", clickMs,
                clickFloor, clickMs / clickFloor, clickRows);
    std::printf("  filter (check + re-run):         %8.1f ms, floor %8.1f ms, ratio %.2f (%d rows fetched)%s\n",
                filterMs, filterFloor, filterMs / filterFloor, filterRows, ordered ? "" : " ORDER LOST");
    std::printf("  peak memory: %ld KB (%ld KB before the form)\n", PeakKb(), peakBefore);

    f->free();
    q.close();
    database.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ordered ? 0 : 1;
}
