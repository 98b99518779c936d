// The server backend against libpq on the same server, in one run:
//   point look-ups by key   Session::execute with a parameter, every row read
//                            vs PQexecPrepared of the same statement
//   inserts                 Session::run with parameters vs PQexecPrepared,
//                            both inside one transaction
// Wall-clock time (the server's work is part of both figures), best of five
// rounds. The server is the one of ORBEX_TEST_DB (run it under
// scripts/pg-server) or the URI given as the first argument; the benchmark
// makes its own database there and drops it at the end.
#include "platform/db/postgres/create.h"
#include "platform/db/session.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double Seconds(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Best(int rounds, const std::function<void()>& f)
{
    double best = 1e99;
    for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(f));
    return best;
}

void Check(PGresult* r, PGconn* c, const char* what)
{
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("ORBEX_TEST_DB");
    std::string server = argc > 1 ? argv[1] : env ? env : "";
    if (server.empty()) {
        std::fprintf(stderr, "usage: scripts/pg-server build/bin/bench_pg_engine  (or give a server URI)\n");
        return 2;
    }
    const std::string name = "orbex_bench_" + std::to_string(::getpid());
    db::postgres::ExecOn(server, "CREATE DATABASE " + name);
    const std::string uri = db::postgres::WithDatabase(server, name);
    int rc = 0;
    try {
        db::postgres::CreateSchema(uri, db::postgres::SchemaScripts(false));
        const int rows = 2000, lookups = 2000;
        auto session = db::Session::open({"PATH=" + uri, "USER NAME=ORBEX"});
        PGconn* raw = PQconnectdb(uri.c_str());
        if (PQstatus(raw) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(raw));

        const std::string insertSql =
            "INSERT INTO ORBEX_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, CIDADE) VALUES (:ID, :NOME, :CIDADE)";
        const std::string lookupSql = "SELECT RAZAO_SOCIAL, CIDADE FROM ORBEX_FIN.CLIENTE WHERE CODIGO_CLIENTE = :ID";
        Check(PQprepare(raw, "ins", "INSERT INTO orbex_fin.cliente (codigo_cliente, razao_social, cidade) "
                                    "VALUES ($1, $2, $3)", 3, nullptr), raw, "prepare");
        Check(PQprepare(raw, "get", "SELECT razao_social, cidade FROM orbex_fin.cliente WHERE codigo_cliente = $1",
                        1, nullptr), raw, "prepare");
        int base = 0;
        auto engineInsert = [&]() {
            session->startTransaction();
            for (int i = 0; i < rows; ++i) {
                ++base;
                session->run(insertSql, {{"ID", db::Value(static_cast<long long>(base)), db::FieldType::Integer},
                                         {"NOME", db::Value("Cliente " + std::to_string(base)), db::FieldType::String},
                                         {"CIDADE", db::Value("Campinas"), db::FieldType::String}});
            }
            session->commit();
        };
        auto rawInsert = [&]() {
            Check(PQexec(raw, "BEGIN"), raw, "begin");
            for (int i = 0; i < rows; ++i) {
                ++base;
                std::string id = std::to_string(base), nome = "Cliente " + id;
                const char* v[] = {id.c_str(), nome.c_str(), "Campinas"};
                PGresult* r = PQexecPrepared(raw, "ins", 3, v, nullptr, nullptr, 0);
                Check(r, raw, "insert");
                PQclear(r);
            }
            Check(PQexec(raw, "COMMIT"), raw, "commit");
        };
        double engineIns = Best(5, engineInsert);
        double rawIns = Best(5, rawInsert);
        size_t sink = 0;
        auto engineLookup = [&]() {
            for (int i = 0; i < lookups; ++i) {
                auto c = session->execute(lookupSql, {{"ID", db::Value(static_cast<long long>(1 + i % base)),
                                                       db::FieldType::Integer}});
                std::vector<db::Value> row;
                while (c->fetch(row)) sink += row.size();
            }
        };
        auto rawLookup = [&]() {
            for (int i = 0; i < lookups; ++i) {
                std::string id = std::to_string(1 + i % base);
                const char* v[] = {id.c_str()};
                PGresult* r = PQexecPrepared(raw, "get", 1, v, nullptr, nullptr, 0);
                Check(r, raw, "lookup");
                for (int k = 0; k < PQntuples(r); ++k) sink += std::string(PQgetvalue(r, k, 0)).size();
                PQclear(r);
            }
        };
        double engineGet = Best(5, engineLookup);
        double rawGet = Best(5, rawLookup);
        std::printf("server backend vs libpq (best of 5, wall clock)\n");
        std::printf("  look-up by key x%d   engine %.1f us   libpq %.1f us   ratio %.2f\n", lookups,
                    engineGet / lookups * 1e6, rawGet / lookups * 1e6, engineGet / rawGet);
        std::printf("  insert in a tx  x%d   engine %.1f us   libpq %.1f us   ratio %.2f\n", rows,
                    engineIns / rows * 1e6, rawIns / rows * 1e6, engineIns / rawIns);
        if (sink == 0) std::printf("(no rows read)\n");
        PQfinish(raw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pg_engine: %s\n", e.what());
        rc = 1;
    }
    db::postgres::ExecOn(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    return rc;
}
