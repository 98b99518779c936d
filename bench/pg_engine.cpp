// The database engine on the server backend against libpq on the same server,
// in one run (what bench_db_engine measures on the embedded database):
//   point look-ups by key   Query with a parameter, open/read/close
//                            vs PQexecPrepared of the same statement
//   inserts                 Query.execSQL with parameters inside a transaction
//                            vs PQexecPrepared of the same insert
//   cached updates          append+post into the cache, then apply in one
//                            transaction vs the prepared insert
//   read-only dataset       1,000,000 rows read to the end into a dataset vs
//                            the same statement's rows read from its PGresult;
//                            bytes per row beyond the text, peak memory; and
//                            the same walked forward-only
// The floor sends the statements as the engine translates them, prepared
// once, on a connection started as the engine's; inside a transaction each
// under its savepoint in one round trip (see bench/pg_measure.h). Figures:
// medians of the rounds, the sides taking turns at going first; the ratio is
// the one of the processor time of this process and its server process, the
// wall clock and this process's alone beside it, and the peak resident memory
// of this process.
//
// The server is the one of ORBEX_TEST_DB (run it under scripts/pg-server) or
// the URI given as the first argument; the benchmark makes its own database
// there and drops it at the end.
//   bench_pg_engine [URI [LOOKUPS [INSERTS [ROUNDS [BIG ROWS]]]]]
#include "bench/pg_measure.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/postgres/create.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace bench::pg;

namespace {

// Both sides of a comparison over the rounds, taking turns at going first.
struct Figure {
    Side engine, floor;
    Figure(int enginePid, int floorPid)
    {
        engine.serverPid = enginePid;
        floor.serverPid = floorPid;
    }
    void run(int rounds, const std::function<void()>& e, const std::function<void()>& f)
    {
        for (int r = 0; r < rounds; ++r) {
            if (r % 2) engine.run(e);
            floor.run(f);
            if (r % 2 == 0) engine.run(e);
        }
    }
    void report(const char* what, int ops) const
    {
        const double eb = engine.medianBoth(), fb = floor.medianBoth();
        const double ew = engine.times.medianWall(), fw = floor.times.medianWall();
        const double ec = engine.times.medianCpu(), fc = floor.times.medianCpu();
        std::printf("%-34s engine %8.1f us/op  libpq %8.1f us/op  ratio %.2f   (wall %.1f / %.1f us/op, ratio "
                    "%.2f; client cpu ratio %.2f)   peak RSS %.1f MB\n",
                    what, eb * 1e6 / ops, fb * 1e6 / ops, fb > 0 ? eb / fb : 0.0, ew * 1e6 / ops, fw * 1e6 / ops,
                    ew / fw, fc > 0 ? ec / fc : 0.0, std::max(engine.peakMb, floor.peakMb));
    }
};

} // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("ORBEX_TEST_DB");
    const std::string server = argc > 1 && *argv[1] ? argv[1] : env ? env : "";
    if (server.empty()) {
        std::fprintf(stderr, "usage: scripts/pg-server build/bin/bench_pg_engine  (or give a server URI)\n");
        return 2;
    }
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int inserts = argc > 3 ? std::atoi(argv[3]) : 5000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
    const int bigRows = argc > 5 ? std::atoi(argv[5]) : 1000000;
    const std::string name = "orbex_bench_" + std::to_string(::getpid());
    db::postgres::ExecOn(server, "CREATE DATABASE " + name);
    const std::string uri = db::postgres::WithDatabase(server, name);
    int rc = 0;
    try {
        db::postgres::CreateSchema(uri, db::postgres::SchemaScripts(false));
        db::Database database;
        database.setDatabaseName("Data_Base");
        database.params().assign({"PATH=" + uri, "USER NAME=ORBEX"});
        database.open();
        db::Session& session = *database.handle();
        // The tables, made by the engine (Oracle's types as it maps them).
        for (const char* ddl :
             {"CREATE TABLE ORBEX.BENCH_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), PRICE NUMBER(12,2))",
              "CREATE TABLE ORBEX.BENCH_INS_RAW (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))",
              "CREATE TABLE ORBEX.BENCH_INS_ENG (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))",
              "CREATE TABLE ORBEX.BENCH_CACHED (ID NUMBER(9), NAME VARCHAR2(40), PRICE NUMBER(12,2))",
              "CREATE TABLE ORBEX.BENCH_BIG (ID NUMBER(9), NAME VARCHAR2(40))"})
            session.run(ddl, {});
        PGconn* raw = RawOpen(uri);
        Exec(raw, "INSERT INTO orbex.bench_item SELECT x, 'Item ' || x, x * 1.25 FROM generate_series(1, 100000) x");
        Exec(raw, "INSERT INTO orbex.bench_big SELECT x, 'Row ' || x FROM generate_series(1, " +
                      std::to_string(bigRows) + ") x");
        Exec(raw, "ANALYZE");
        const int enginePid = BackendPid(database), floorPid = PQbackendPID(raw);

        std::mt19937 rng(42);
        std::vector<int> keys(static_cast<size_t>(lookups));
        for (auto& k : keys) k = static_cast<int>(rng() % 100000) + 1;
        long long sink = 0;

        // Point look-ups.
        const char* const lookupSql = "SELECT ID, NAME, PRICE FROM ORBEX.BENCH_ITEM WHERE ID = :ID";
        Prepare(raw, "get", Translated(lookupSql));
        auto rawLookups = [&] {
            for (int k : keys) {
                const std::string id = std::to_string(k);
                const char* v[] = {id.c_str()};
                PGresult* r = PQexecPrepared(raw, "get", 1, v, nullptr, nullptr, 0);
                Check(r, raw, "lookup");
                if (PQntuples(r) > 0) {
                    sink += std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
                    std::string text(PQgetvalue(r, 0, 1), static_cast<size_t>(PQgetlength(r, 0, 1)));
                    sink += static_cast<long long>(text.size());
                    sink += static_cast<long long>(std::strtod(PQgetvalue(r, 0, 2), nullptr));
                }
                PQclear(r);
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
        Figure lookup(enginePid, floorPid);
        lookup.run(rounds, engineLookups, rawLookups);

        // Inserts in a transaction.
        Prepare(raw, "ins", Translated("INSERT INTO ORBEX.BENCH_INS_RAW (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)"));
        auto rawInserts = [&] {
            Exec(raw, "BEGIN");
            for (int i = 0; i < inserts; ++i) {
                const std::string id = std::to_string(i), name = "Name " + id;
                char price[32];
                std::snprintf(price, sizeof price, "%.17g", i * 0.5);
                const char* v[] = {id.c_str(), name.c_str(), price};
                PQclear(UnderSavepoint(raw, "ins", 3, v));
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
        Figure ins(enginePid, floorPid);
        ins.run(rounds, engineInserts, rawInserts);

        // Cached updates: appended and posted into the cache, applied in one transaction.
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
            db::Field& nm = c.field(1);
            db::Field& price = c.field(2);
            for (int i = 0; i < inserts; ++i) {
                c.append();
                id.setAsInteger(i);
                nm.setAsString("Name " + std::to_string(i));
                price.setAsFloat(i * 0.5);
                c.post();
            }
            database.startTransaction();
            c.applyUpdates();
            database.commit();
            c.commitUpdates();
        };
        Figure cached(enginePid, floorPid);
        cached.run(rounds, engineCached, rawInserts);

        // The big table read to the end: into a read-only dataset vs from the PGresult.
        double textBytes = 0;
        {
            PGresult* r = PQexec(raw, "SELECT SUM(LENGTH(name)) FROM orbex.bench_big");
            Check(r, raw, "sum");
            textBytes = std::strtod(PQgetvalue(r, 0, 0), nullptr);
            PQclear(r);
        }
        const char* const bigSql = "SELECT ID, NAME FROM ORBEX.BENCH_BIG";
        Prepare(raw, "big", Translated(bigSql));
        Side bigEngine, bigFloor, walkEngine;
        bigEngine.serverPid = walkEngine.serverPid = enginePid;
        bigFloor.serverPid = floorPid;
        double countedPerRow = 0, residentPerRow = 0;
        const double startMb = bench::ResidentMb("VmRSS");
        const int bigRounds = rounds < 3 ? rounds : 3;
        for (int r = 0; r < bigRounds; ++r) {
            auto engineAll = [&] {
                db::Query l;
                l.databaseName = "Data_Base";
                l.sql().add(bigSql);
                const double before = bench::ResidentMb("VmRSS");
                bigEngine.run([&] {
                    l.open();
                    sink += l.recordCount();
                });
                countedPerRow = (static_cast<double>(l.rowMemory()) - textBytes) / bigRows;
                residentPerRow = ((bench::ResidentMb("VmRSS") - before) * 1024 * 1024 - textBytes) / bigRows;
            };
            auto floorAll = [&] {
                bigFloor.run([&] {
                    PGresult* res = PQexecPrepared(raw, "big", 0, nullptr, nullptr, nullptr, 0);
                    Check(res, raw, "big");
                    const int n = PQntuples(res);
                    for (int i = 0; i < n; ++i) {
                        sink += std::strtoll(PQgetvalue(res, i, 0), nullptr, 10);
                        sink += PQgetlength(res, i, 1);
                    }
                    PQclear(res);
                });
            };
            if (r % 2) {
                floorAll();
                engineAll();
            } else {
                engineAll();
                floorAll();
            }
            db::Query l;
            l.databaseName = "Data_Base";
            l.sql().add(bigSql);
            l.setUniDirectional(true);
            walkEngine.run([&] {
                for (l.open(); !l.eof(); l.next()) sink += l.field(0).asInteger();
            });
        }

        std::printf("server backend vs libpq (%d look-ups, %d inserts; median of %d rounds; ratio of the processor "
                    "time of this process and its server process)\n",
                    lookups, inserts, rounds);
        lookup.report("point look-up by key", lookups);
        ins.report("insert with parameters (in a tx)", inserts);
        cached.report("append+post+apply (cached updates)", inserts);
        const double eb = bigEngine.medianBoth(), fb = bigFloor.medianBoth();
        std::printf("%-34s engine %.3f s  libpq %.3f s  ratio %.2f   (wall %.3f / %.3f s, ratio %.2f)   "
                    "peak RSS engine %.1f MB, libpq %.1f MB (from %.1f MB)\n",
                    ("read-only dataset, " + std::to_string(bigRows) + " rows").c_str(), eb, fb, fb > 0 ? eb / fb : 0.0,
                    bigEngine.times.medianWall(), bigFloor.times.medianWall(),
                    bigEngine.times.medianWall() / bigFloor.times.medianWall(), bigEngine.peakMb, bigFloor.peakMb, startMb);
        std::printf("%-34s %.1f bytes/row beyond text counted, %.1f resident (budget 150)\n", "", countedPerRow,
                    residentPerRow);
        std::printf("%-34s %.3f s (wall %.3f s)   peak RSS %.1f MB (from %.1f MB)\n",
                    ("forward-only walk, " + std::to_string(bigRows) + " rows").c_str(),
                    walkEngine.medianBoth(), walkEngine.times.medianWall(), walkEngine.peakMb, startMb);
        std::fprintf(stderr, "(checksum %lld)\n", sink);
        PQfinish(raw);
        database.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pg_engine: %s\n", e.what());
        rc = 1;
    }
    db::postgres::ExecOn(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    return rc;
}
