// What the server benchmarks measure with, beside bench/measure.h: a libpq
// connection started as the engine starts its own, the statements as the
// engine translates them prepared on it, a statement sent inside a
// transaction as the engine must send it, and the processor time of a
// connection's server process.
//
// Inside a transaction the engine keeps Oracle's statement-level undo (a
// failed statement undoes only itself) with a savepoint around each
// statement; a floor that left it out would do less than the system must. It
// sends the savepoint, the statement and the savepoint's release in one round
// trip (a pipeline), the least a client can do for it.
//
// The processor time of a side is that of this process plus that of the
// server process of its connection (from /proc; the server runs on this
// machine under scripts/pg-server): on a loaded machine it is steadier than
// the wall clock, which is printed beside it.
#pragma once

#include "bench/measure.h"
#include "platform/db/database.h"
#include "platform/db/dialect/translator.h"
#include "platform/db/postgres/emitter.h"
#include "platform/db/postgres/session.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench::pg {

inline void Check(const PGresult* r, PGconn* c, const char* what)
{
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_SYNC) {
        std::fprintf(stderr, "%s: %s %s\n", what, PQresultErrorMessage(r), PQerrorMessage(c));
        std::exit(1);
    }
}

inline void Exec(PGconn* c, const std::string& sql)
{
    PGresult* r = PQexec(c, sql.c_str());
    Check(r, c, sql.c_str());
    PQclear(r);
}

// The statement as the engine sends it to the server (one step), with its parameter names.
inline db::dialect::Step Translated(const std::string& oracleSql)
{
    auto plan = db::dialect::Translate(oracleSql, db::postgres::Dialect(),
                                       [](const std::string&, const std::string&, const std::string&) {
                                           return std::optional<db::dialect::Routine>();
                                       });
    if (plan.steps.size() != 1) {
        std::fprintf(stderr, "unexpected plan of %zu steps\n", plan.steps.size());
        std::exit(1);
    }
    return plan.steps[0];
}

// A raw connection started as the engine starts its own (the session's user and search path).
inline PGconn* RawOpen(const std::string& uri)
{
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
    PQsetClientEncoding(c, "UTF8");
    Exec(c, "SELECT orbex_rt.orbex_session_start('ORBEX')");
    return c;
}

inline void Prepare(PGconn* c, const char* name, const db::dialect::Step& step)
{
    PGresult* r = PQprepare(c, name, step.sql.c_str(), static_cast<int>(step.paramNames.size()), nullptr);
    Check(r, c, step.sql.c_str());
    PQclear(r);
}

// A prepared statement inside a transaction, as the engine must send it:
// under a savepoint released after it, in one round trip. Returns the
// statement's result (the caller clears it).
inline PGresult* UnderSavepoint(PGconn* c, const char* name, int n, const char* const* values)
{
    PQenterPipelineMode(c);
    PQsendQueryParams(c, "SAVEPOINT orbex_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryPrepared(c, name, n, values, nullptr, nullptr, 0);
    PQsendQueryParams(c, "RELEASE SAVEPOINT orbex_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(c);
    PGresult* out = nullptr;
    for (int i = 0; i < 3; ++i) {
        PGresult* r = PQgetResult(c);
        Check(r, c, name);
        if (i == 1)
            out = r;
        else
            PQclear(r);
        PQgetResult(c); // the end of that statement's results
    }
    PGresult* sync = PQgetResult(c);
    Check(sync, c, "sync");
    PQclear(sync);
    PQexitPipelineMode(c);
    return out;
}

// Processor time of a process of this machine (a connection's server process), in seconds.
inline double ProcessCpuSeconds(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')'); // after the command name
    if (!p) return 0;
    unsigned long utime = 0, stime = 0;
    // Fields 3..15: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The server process of the engine's session of `database`.
inline int BackendPid(db::Database& database)
{
    auto* s = dynamic_cast<db::postgres::PgSession*>(database.handle());
    return s ? PQbackendPID(s->connection()) : 0;
}

// One side of a comparison over the rounds: its times (this process), its
// processor time with its server process's, and its highest peak of resident memory.
struct Side {
    int serverPid = 0;
    bench::Samples times;
    std::vector<double> both;
    double peakMb = 0;
    void run(const std::function<void()>& f)
    {
        bench::ResetPeak();
        const double s0 = ProcessCpuSeconds(serverPid);
        const bench::Times t = bench::Measure(f);
        times.add(t);
        both.push_back(t.cpu + ProcessCpuSeconds(serverPid) - s0);
        peakMb = std::max(peakMb, bench::PeakMb());
    }
    double medianBoth() const { return bench::Median(both); }
};

} // namespace bench::pg
