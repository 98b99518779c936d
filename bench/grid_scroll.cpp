// A data grid over a 100,000-row query: opening it and going to the last row
// (Ctrl+End), against a floor that reads the same rows straight from the
// dataset. Prints the rows the dataset fetched, the rows and cells the view
// asked for, the times and the ratio to the floor.
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QElapsedTimer>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times a data grid as it opens on a 100,000-row query and jumps to the last row, set against
// reading the same values straight from the dataset. A throwaway database is built first, then the
// plain read runs on its own query and stops the program if the row count is wrong. The grid part
// uses a second query with identical text, pumps events until the form is visible, and sends the
// view a Ctrl+End key press. The exit code tells whether the dataset and the view both reached the
// last row.
constexpr int kRows = 100000;

// Opening creates the file when it is missing, so an empty script is enough to leave an empty
// database behind. The connection is closed again before returning, which leaves the file free for
// the engine.
void exec(const std::string& file, const std::string& sql)
{
    sqlite3* c = nullptr;
    if (sqlite3_open(file.c_str(), &c) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
    char* err = nullptr;
    int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, and the throw waits until the
    // connection is closed. On success err stays null, which sqlite3_free accepts.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(c);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

std::string makeDatabase()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // buffer rather than the string's const data.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    std::string dir = buf.data();
    for (const auto& schema : db::sqlite::SchemaNames()) exec(dir + "/" + schema + ".db", "");
    // One script makes the tables and the rows. The recursion stops once i reaches kRows, giving
    // IDs 1 to kRows without gaps; row 3, for example, is 'Item 3', FLAG '1', PRICE 4.5.
    exec(dir + "/ORBEX.db",
         "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
         "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
         "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);"
         "CREATE TABLE BENCH_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), FLAG VARCHAR2(1), PRICE NUMBER(12,2));"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kRows) +
             ") INSERT INTO BENCH_ITEM SELECT i, 'Item ' || i, CASE WHEN i % 2 = 1 THEN '1' ELSE '0' END, i * 1.5 FROM "
             "n;");
    return dir;
}

// A new query object for each part keeps rows fetched by the plain read out of the grid's figures.
std::unique_ptr<db::Query> makeQuery()
{
    auto q = std::make_unique<db::Query>("Q_Bench");
    q->databaseName = "Data_Base";
    q->sql().setText("SELECT ID, NAME, FLAG, PRICE FROM ORBEX.BENCH_ITEM ORDER BY ID");
    return q;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin in the QApplication constructor, so the variable must be set
    // before it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::string dir = makeDatabase();
    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();

    // Floor: open the query and read every value of every row straight from the dataset.
    double floorMs = 0;
    {
        auto q = makeQuery();
        auto t0 = std::chrono::steady_clock::now();
        q->open();
        long long sink = 0;
        int rows = 0;
        for (q->first(); !q->eof(); q->next()) {
            // Converting each value to text forces a real read of it, and the summed sizes give
            // the check below something to test.
            for (int f = 0; f < q->fieldCount(); ++f) sink += static_cast<long long>(q->field(f).asString().size());
            ++rows;
        }
        floorMs = msSince(t0);
        if (rows != kRows || sink == 0) {
            std::fprintf(stderr, "floor read %d rows\n", rows);
            return 1;
        }
    }

    // The grid: open, show, Ctrl+End.
    ui::Application app("Bench");
    auto q = makeQuery();
    ui::Form* form = app.createForm<ui::Form>();
    form->setClientSize(800, 600);
    // The data source receives a bare pointer while q keeps ownership, so the query has to outlive
    // the form.
    auto* ds = new ui::DataSource(form, "DS_Bench", q.get());
    auto* grid = new ui::DBGrid(form, form, "DBGrid1");
    grid->setAlign(ui::Align::Client);
    grid->setDataSource(ds);

    auto t0 = std::chrono::steady_clock::now();
    q->open();
    form->show();
    // The timer starts out invalid, so the first pass always enters the body, starts it and
    // handles events. After that the loop ends when the form is visible or two seconds have gone
    // by.
    for (QElapsedTimer w; !w.isValid() || (!form->widget()->isVisible() && w.elapsed() < 2000);) {
        if (!w.isValid()) w.start();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    // repaint() draws at once, where update() would only queue a paint, so the cost of drawing
    // falls inside the measured time.
    grid->view()->viewport()->repaint();
    double openMs = msSince(t0);
    // These counts are saved before the key press because the same getters are read again after
    // it.
    int fetchedAtOpen = q->fetchedCount();
    int rowsShownAtOpen = grid->rowsRequested();
    long long cellsAtOpen = grid->cellRequests();

    grid->setFocus();
    QApplication::processEvents();
    auto t1 = std::chrono::steady_clock::now();
    // sendEvent delivers synchronously and does not take ownership, so an event on the stack will
    // do. Focus was set before t1 and is not part of the time.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid->view(), &press);
    QApplication::processEvents();
    grid->view()->viewport()->repaint();
    double endMs = msSince(t1);
    double gridMs = openMs + endMs;

    // recNo() is compared as a 1-based number and the view's row as a 0-based one: 100000 and
    // 99999 for the last row.
    bool atEnd = q->recNo() == kRows && grid->view()->currentIndex().row() == kRows - 1;
    std::printf("grid_scroll: %d rows, grid 800x600\n", kRows);
    std::printf("  open+show:      %8.1f ms, rows fetched %d, rows asked by the view %d, cells asked %lld\n", openMs,
                fetchedAtOpen, rowsShownAtOpen, cellsAtOpen);
    std::printf(
        "  Ctrl+End:       %8.1f ms, rows fetched %d, rows asked by the view %d, cells asked %lld, at last row: %s\n",
        endMs, q->fetchedCount(), grid->rowsRequested(), grid->cellRequests(), atEnd ? "yes" : "NO");
    std::printf("  grid total:     %8.1f ms\n", gridMs);
    std::printf("  floor (read every row from the dataset): %8.1f ms\n", floorMs);
    std::printf("  ratio grid/floor: %.2f\n", floorMs > 0 ? gridMs / floorMs : 0.0);

    // The form goes first because its data source points at the query, then the query before its
    // database, and the files last.
    form->free();
    q.reset();
    database.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return atEnd ? 0 : 1;
}
