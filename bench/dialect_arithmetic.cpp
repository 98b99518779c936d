// What exact NUMBER arithmetic costs: the engine runs Oracle text whose
// + - * / become the engine's decimal functions and whose stored NUMBER(p,s)
// values are rounded to their scale; the floor is raw SQLite running the same
// statements with its own binary operators, on the same files, in one run.
//   query    SELECT MAX(QTY * PRICE + 0.1) over 200,000 rows (two operations a row)
//   update   UPDATE ... SET PRICE = PRICE + 0.01 over the rows (one operation and
//            one rounding to scale 2 a row), inside a transaction
// Each figure is the best of several rounds of processor time; printed per
// row, with the difference per row beside the ratio.
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

double CpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Best(int rounds, const std::function<void()>& f)
{
    double best = 1e99;
    for (int i = 0; i < rounds; ++i) {
        double t0 = CpuNow();
        f();
        best = std::min(best, CpuNow() - t0);
    }
    return best;
}

void Exec(sqlite3* c, const std::string& sql)
{
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(c));
        std::exit(1);
    }
}

double RawScalar(sqlite3* c, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(c));
        std::exit(1);
    }
    double v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

void Report(const char* what, double engine, double floor, int rows)
{
    std::printf("%-34s engine %8.3f us/row   raw sqlite3 %8.3f us/row   ratio %.2f   cost %.3f us/row\n", what,
                engine * 1e6 / rows, floor * 1e6 / rows, engine / floor, (engine - floor) * 1e6 / rows);
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string dir =
        (std::filesystem::temp_directory_path() / ("orbex-bench-arith-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);

    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    for (const auto& name : db::sqlite::SchemaNames()) {
        Exec(raw, "ATTACH DATABASE '" + dir + "/" + name + ".db' AS \"" + name + "\"");
        Exec(raw, "PRAGMA \"" + name + "\".journal_mode=DELETE");
    }
    Exec(raw, "CREATE TABLE ORBEX.DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL)");
    Exec(raw,
         "CREATE TABLE ORBEX.DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
         "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB)");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_AMOUNT (ID NUMBER(9) PRIMARY KEY, QTY NUMBER(9), PRICE NUMBER(12,2))");
    Exec(raw, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows) +
                  ") INSERT INTO ORBEX.BENCH_AMOUNT SELECT x, x % 7 + 1, (x % 1000) * 0.37 FROM c");

    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();

    const std::string sum = "SELECT MAX(QTY * PRICE + 0.1) FROM ORBEX.BENCH_AMOUNT";
    double sink = 0;
    db::Query q;
    q.databaseName = "Data_Base";
    q.sql().add(sum);
    auto engineQuery = [&] {
        q.open();
        sink += q.field(0).asFloat();
        q.close();
    };
    auto rawQuery = [&] { sink += RawScalar(raw, sum); };
    engineQuery();
    rawQuery();
    double eq = Best(rounds, engineQuery), rq = Best(rounds, rawQuery);

    const std::string update = "UPDATE ORBEX.BENCH_AMOUNT SET PRICE = PRICE + 0.01";
    db::Query u;
    u.databaseName = "Data_Base";
    u.sql().add(update);
    auto engineUpdate = [&] {
        database.startTransaction();
        u.execSQL();
        database.rollback();
    };
    auto rawUpdate = [&] {
        Exec(raw, "BEGIN");
        Exec(raw, update);
        Exec(raw, "ROLLBACK");
    };
    engineUpdate();
    rawUpdate();
    double eu = Best(rounds, engineUpdate), ru = Best(rounds, rawUpdate);

    std::printf("dialect arithmetic benchmark (%d rows; processor time, best of %d rounds; checksum %.0f)\n", rows,
                rounds, sink);
    Report("MAX(QTY * PRICE + 0.1)", eq, rq, rows);
    Report("SET PRICE = PRICE + 0.01", eu, ru, rows);
    sqlite3_close(raw);
    database.close();
    std::filesystem::remove_all(dir);
    return 0;
}
