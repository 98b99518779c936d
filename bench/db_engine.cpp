// The database engine against raw SQLite on the same files, in one run:
//   point look-ups by key   Query with a parameter, open/read/close
//                            vs a prepared sqlite3 statement, bind/step/reset
//   inserts                 Query.execSQL with parameters vs a prepared insert
//                            (both inside one transaction, so the disk is not the figure)
//   cached updates          append+post into the cache, then apply in one
//                            transaction vs the prepared insert
//   lazy open               opening a 1,000,000-row query and reading 50 rows
//                            vs the same on a 1,000-row query
//   memory                  a 1,000,000-row read-only dataset read to the end:
//                            bytes per row beyond its text (budget 150), by the
//                            dataset's own count and by resident memory; and
//                            the same walked forward-only (flat memory)
// Usage: bench_db_engine [LOOKUPS [INSERTS [ROUNDS [PART]]]]; PART (lookup,
// insert or cached) runs that comparison alone, for a profiler.
// The raw side runs the statements as the engine translates them, on a
// connection set up as the engine's (foreign keys on, the engine's SQL
// functions). Each figure is the median of several rounds' processor time
// (user + system), the wall clock beside it, the two sides taking turns at
// going first; goals: look-up and insert <= 1.1, cached updates <= 1.2, lazy
// open about 1. Beside each figure, the peak resident memory of the process
// during that part.
#include "bench/measure.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/emitter.h"
#include "platform/db/sqlite/functions.h"
#include "platform/db/dialect/translator.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

namespace {

double Seconds(const std::function<void()>& f) { return bench::Measure(f).cpu; }

double Best(int rounds, const std::function<void()>& f)
{
    double best = 1e99;
    for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(f));
    return best;
}

void Check(int rc, sqlite3* c, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(c));
        std::exit(1);
    }
}

void Exec(sqlite3* c, const std::string& sql)
{
    Check(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), c, sql.c_str());
}

// A raw connection laid out as the engine lays out its own: in-memory main,
// each schema file attached under its name.
sqlite3* RawOpen(const std::string& dir)
{
    sqlite3* c = nullptr;
    Check(sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr), c,
          "open");
    for (const auto& name : db::sqlite::SchemaNames()) {
        Exec(c, "ATTACH DATABASE '" + dir + "/" + name + ".db' AS \"" + name + "\"");
        // The engine's journal: a rollback journal (it commits several files at once).
        Exec(c, "PRAGMA \"" + name + "\".journal_mode=DELETE");
        Exec(c, "PRAGMA \"" + name + "\".synchronous=NORMAL");
    }
    Exec(c, "PRAGMA foreign_keys=ON"); // as every engine connection
    db::sqlite::RegisterFunctions(c, "ORBEX");
    return c;
}

// The statement as the engine sends it to SQLite, translated as the engine
// translates it (with the connection's declared column types).
std::string Translated(sqlite3* c, const std::string& oracleSql)
{
    auto plan = db::dialect::Translate(
        oracleSql, db::sqlite::Dialect(),
        [](const std::string&, const std::string&, const std::string&) {
            return std::optional<db::dialect::Routine>();
        },
        db::dialect::sqlite::MakeColumnLookup(c));
    if (plan.steps.size() != 1) {
        std::fprintf(stderr, "unexpected plan of %zu steps\n", plan.steps.size());
        std::exit(1);
    }
    return plan.steps[0].sql;
}

double ResidentMb(const char* which) { return bench::ResidentMb(which); }
void ResetPeak() { bench::ResetPeak(); }

// Both sides of a comparison over the rounds, taking turns at going first.
struct Figure {
    bench::Samples engine, floor;
    double peakMb = 0;
    void run(int rounds, const std::function<void()>& e, const std::function<void()>& f)
    {
        ResetPeak();
        for (int r = 0; r < rounds; ++r) {
            if (r % 2) engine.add(bench::Measure(e));
            floor.add(bench::Measure(f));
            if (r % 2 == 0) engine.add(bench::Measure(e));
        }
        peakMb = ResidentMb("VmHWM");
    }
};

void Report(const char* what, const Figure& f, int ops)
{
    const double e = f.engine.medianCpu(), r = f.floor.medianCpu();
    std::printf("%-34s engine %9.3f us/op   raw sqlite3 %9.3f us/op   ratio %.2f   (wall ratio %.2f)   "
                "peak RSS %7.1f MB\n",
                what, e * 1e6 / ops, r * 1e6 / ops, e / r, f.engine.medianWall() / f.floor.medianWall(), f.peakMb);
}

} // namespace

int main(int argc, char** argv)
{
    // Short rounds, many of them: the best round is the one the machine left alone.
    const int lookups = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int inserts = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    // A fourth argument runs one part only (lookup, insert, cached), for a profiler.
    const std::string only = argc > 4 ? argv[4] : "";
    auto runs = [&only](const char* part) { return only.empty() || only == part; };
    std::string dir =
        (std::filesystem::temp_directory_path() / ("orbex-bench-db-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);

    // Data.
    sqlite3* raw = RawOpen(dir);
    // The two catalogs every engine connection reads (empty: no routines, nothing to prepare).
    Exec(raw, "CREATE TABLE ORBEX.DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL)");
    Exec(raw,
         "CREATE TABLE ORBEX.DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
         "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB)");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), PRICE NUMBER(12,2))");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_INS_RAW (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_INS_ENG (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_BIG (ID NUMBER(9), NAME VARCHAR2(40))");
    Exec(raw, "CREATE TABLE ORBEX.BENCH_SMALL (ID NUMBER(9), NAME VARCHAR2(40))");
    Exec(raw, "BEGIN");
    Exec(raw, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
              "INSERT INTO ORBEX.BENCH_ITEM SELECT x, 'Item ' || x, x * 1.25 FROM c");
    if (only.empty()) { // for the lazy open and the memory figures
        Exec(raw, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) "
                  "INSERT INTO ORBEX.BENCH_BIG SELECT x, 'Row ' || x FROM c");
        Exec(raw, "INSERT INTO ORBEX.BENCH_SMALL SELECT ID, NAME FROM ORBEX.BENCH_BIG WHERE ID <= 1000");
    }
    Exec(raw, "COMMIT");

    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();

    std::mt19937 rng(42);
    std::vector<int> keys(static_cast<size_t>(lookups));
    for (auto& k : keys) k = static_cast<int>(rng() % 100000) + 1;

    // Point look-ups.
    long long sink = 0;
    sqlite3_stmt* sel = nullptr;
    const char* const lookupSql = "SELECT ID, NAME, PRICE FROM ORBEX.BENCH_ITEM WHERE ID = :ID";
    Check(sqlite3_prepare_v2(raw, Translated(raw, lookupSql).c_str(), -1, &sel, nullptr), raw, "prepare");
    auto rawLookups = [&] {
        for (int k : keys) {
            sqlite3_bind_int64(sel, 1, k);
            if (sqlite3_step(sel) == SQLITE_ROW) {
                sink += sqlite3_column_int64(sel, 0);
                std::string name(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)),
                                 static_cast<size_t>(sqlite3_column_bytes(sel, 1)));
                sink += static_cast<long long>(name.size());
                sink += static_cast<long long>(sqlite3_column_double(sel, 2));
            }
            sqlite3_reset(sel);
        }
    };
    db::Query q;
    q.databaseName = "Data_Base";
    q.sql().add(lookupSql);
    db::Param& key = q.paramByName("ID");
    auto engineLookups = [&] {
        for (int k : keys) {
            key.setAsInteger(k);
            q.open();
            if (!q.isEmpty()) {
                sink += q.field(0).asInteger();
                sink += static_cast<long long>(q.field(1).asString().size());
                sink += static_cast<long long>(q.field(2).asFloat());
            }
            q.close();
        }
    };
    if (runs("lookup")) {
        rawLookups();
        engineLookups();
    }
    Figure lookup;
    if (runs("lookup")) lookup.run(rounds, engineLookups, rawLookups);
    sqlite3_finalize(sel);

    // Inserts.
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(
              raw, Translated(raw, "INSERT INTO ORBEX.BENCH_INS_RAW (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)").c_str(),
              -1, &ins, nullptr),
          raw, "prepare");
    auto rawInserts = [&] {
        Exec(raw, "BEGIN");
        for (int i = 0; i < inserts; ++i) {
            std::string name = "Name " + std::to_string(i);
            sqlite3_bind_int64(ins, 1, i);
            sqlite3_bind_text(ins, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 3, i * 0.5);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        Exec(raw, "COMMIT");
    };
    db::Query qi;
    qi.databaseName = "Data_Base";
    qi.sql().add("INSERT INTO ORBEX.BENCH_INS_ENG (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)");
    db::Param& pId = qi.paramByName("ID");
    db::Param& pName = qi.paramByName("NAME");
    db::Param& pPrice = qi.paramByName("PRICE");
    auto engineInserts = [&] {
        database.startTransaction();
        for (int i = 0; i < inserts; ++i) {
            pId.setAsInteger(i);
            pName.setAsString("Name " + std::to_string(i));
            pPrice.setAsFloat(i * 0.5);
            qi.execSQL();
        }
        database.commit();
    };
    Figure ins1;
    if (runs("insert")) ins1.run(rounds, engineInserts, rawInserts);

    // Cached updates: rows appended to a query, posted into its cache, then
    // applied through the update object in one transaction.
    Exec(raw, "CREATE TABLE ORBEX.BENCH_CACHED (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))");
    db::UpdateSQL upd;
    upd.insertSQL.setText("INSERT INTO ORBEX.BENCH_CACHED (ID, NAME, PRICE)\nVALUES (:ID, :NAME, :PRICE)");
    auto engineCached = [&] {
        db::Query c;
        c.databaseName = "Data_Base";
        c.sql().add("SELECT ID, NAME, PRICE FROM ORBEX.BENCH_CACHED WHERE 1 = 0");
        c.setCachedUpdates(true);
        c.setUpdateObject(&upd);
        c.open();
        db::Field& id = c.field(0);
        db::Field& name = c.field(1);
        db::Field& price = c.field(2);
        for (int i = 0; i < inserts; ++i) {
            c.append();
            id.setAsInteger(i);
            name.setAsString("Name " + std::to_string(i));
            price.setAsFloat(i * 0.5);
            c.post();
        }
        database.startTransaction();
        c.applyUpdates();
        database.commit();
        c.commitUpdates();
    };
    Figure cached;
    if (runs("cached")) cached.run(rounds, engineCached, rawInserts);

    sqlite3_finalize(ins);

    if (!only.empty()) {
        std::printf("db_engine benchmark, %s only (processor time, median of %d rounds)\n", only.c_str(), rounds);
        if (runs("lookup")) Report("point look-up by key", lookup, lookups);
        if (runs("insert")) Report("insert with parameters", ins1, inserts);
        if (runs("cached")) Report("append+post+apply (cached updates)", cached, inserts);
        std::fprintf(stderr, "(checksum %lld)\n", sink);
        database.close();
        sqlite3_close(raw);
        std::filesystem::remove_all(dir);
        return 0;
    }

    // Lazy open: 1,000,000 rows vs 1,000 rows, first 50 rows read.
    auto openRead = [&](const char* table) {
        return [&sink, table] {
            for (int rep = 0; rep < 200; ++rep) {
                db::Query l;
                l.databaseName = "Data_Base";
                l.sql().add(std::string("SELECT ID, NAME FROM ORBEX.") + table);
                l.open();
                for (int i = 0; i < 50 && !l.eof(); ++i) {
                    sink += l.field(0).asInteger();
                    l.next();
                }
                l.close();
            }
        };
    };
    auto big = openRead("BENCH_BIG");
    auto small = openRead("BENCH_SMALL");
    ResetPeak();
    double tBig = Best(rounds, big), tSmall = Best(rounds, small);
    const double lazyPeakMb = ResidentMb("VmHWM");

    // The whole million read into a read-only dataset: its bytes per row beyond
    // the text, counted by the dataset and seen in resident memory.
    double textBytes = 0;
    {
        sqlite3_stmt* t = nullptr;
        Check(sqlite3_prepare_v2(raw, "SELECT SUM(LENGTH(NAME)) FROM ORBEX.BENCH_BIG", -1, &t, nullptr), raw, "sum");
        if (sqlite3_step(t) == SQLITE_ROW) textBytes = sqlite3_column_double(t, 0);
        sqlite3_finalize(t);
    }
    const double bigRows = 1000000;
    double countedPerRow = 0, residentPerRow = 0, allPeakMb = 0;
    double tAll = 0;
    {
        db::Query l;
        l.databaseName = "Data_Base";
        l.sql().add("SELECT ID, NAME FROM ORBEX.BENCH_BIG");
        const double before = ResidentMb("VmRSS");
        ResetPeak();
        tAll = Seconds([&] {
            l.open();
            sink += l.recordCount();
        });
        allPeakMb = ResidentMb("VmHWM");
        countedPerRow = (static_cast<double>(l.rowMemory()) - textBytes) / bigRows;
        residentPerRow = ((ResidentMb("VmRSS") - before) * 1024 * 1024 - textBytes) / bigRows;
    }
    // And walked forward-only.
    double tForward = 0, forwardPeakMb = 0, forwardStartMb = 0;
    {
        db::Query l;
        l.databaseName = "Data_Base";
        l.sql().add("SELECT ID, NAME FROM ORBEX.BENCH_BIG");
        l.setUniDirectional(true);
        forwardStartMb = ResidentMb("VmRSS");
        ResetPeak();
        tForward = Seconds([&] {
            for (l.open(); !l.eof(); l.next()) sink += l.field(0).asInteger();
        });
        forwardPeakMb = ResidentMb("VmHWM");
    }

    std::printf("db_engine benchmark (%d look-ups, %d inserts; processor time, median of %d rounds)\n", lookups,
                inserts, rounds);
    Report("point look-up by key", lookup, lookups);
    Report("insert with parameters", ins1, inserts);
    Report("append+post+apply (cached updates)", cached, inserts);
    std::printf("%-34s 1,000,000 rows %8.1f us   1,000 rows %8.1f us   ratio %.2f   peak RSS %7.1f MB\n",
                "open + first 50 rows", tBig * 1e6 / 200, tSmall * 1e6 / 200, tBig / tSmall, lazyPeakMb);
    std::printf("%-34s %.3f s   %.1f bytes/row beyond text counted, %.1f resident (budget 150)   peak RSS %7.1f MB\n",
                "read-only dataset, 1,000,000 rows", tAll, countedPerRow, residentPerRow, allPeakMb);
    std::printf("%-34s %.3f s   peak RSS %7.1f MB (from %.1f MB)\n", "forward-only walk, 1,000,000 rows", tForward,
                forwardPeakMb, forwardStartMb);
    std::fprintf(stderr, "(checksum %lld)\n", sink);

    database.close();
    sqlite3_close(raw);
    std::filesystem::remove_all(dir);
    return 0;
}
