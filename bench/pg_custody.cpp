// The check-custody files on the server backend, against floors measured in
// the same run (bench_custody's comparison on a PostgreSQL database):
//   remittance   a batch of CHECKS checks: the host's item query opened through
//                the engine and the file written by GeraArquivoRemessa
//                vs the same statement (as the engine translates it) run with
//                libpq and the same bytes formatted by hand into stdio
//   return       a return file of CHECKS lines imported by ImportaArquivoRetorno
//                into the host's cached return items, applied, inside one
//                transaction
//                vs the same per-line statements (key look-up, already-imported
//                count, sequence, insert) prepared once with libpq, each under
//                its savepoint in one round trip as the engine must send it in
//                a transaction (bench/pg_measure.h), the file read with stdio
// Both sides make the same checks (the item exists, belongs to a sent batch of
// the account, was not imported before nor earlier in the file); every round
// is rolled back. Figures: medians of the rounds, the sides taking turns at
// going first; the ratio is the one of the processor time of this process and
// its connection's server process, the wall clock beside it; beside each
// figure the peak resident memory of this process while that side ran.
//
// The server is the one of ORBEX_TEST_DB (scripts/pg-server) or the URI given
// as the third argument; the benchmark makes its own database there and drops
// it at the end.
//   bench_pg_custody [CHECKS [ROUNDS [URI]]]   (scripts/bench runs it at each size)
#include "bench/custody_floor.h"
#include "bench/pg_measure.h"
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/postgres/create.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench::custody;
using namespace bench::pg;

namespace {

// The item query's rows in a PGresult, for WriteRemessa.
struct PgRows {
    const PGresult* r;
    int row = -1;
    bool next() { return ++row < PQntuples(r); }
    const char* text(int i) const { return PQgetisnull(r, row, i) ? nullptr : PQgetvalue(r, row, i); }
    bool isNull(int i) const { return PQgetisnull(r, row, i) != 0; }
};

void FloorRemessa(PGconn* c, long long lote, const std::string& dataEnvio, const std::string& out)
{
    const std::string id = std::to_string(lote);
    const db::dialect::Step& step = Translated(Join(kItensRemessa));
    std::vector<const char*> values(step.paramNames.size(), id.c_str());
    PGresult* r = PQexecPrepared(c, "remessa", static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    Check(r, c, "floor remittance");
    FILE* f = std::fopen(out.c_str(), "wb");
    PgRows rows{r};
    WriteRemessa(rows, dataEnvio, f);
    std::fclose(f);
    PQclear(r);
}

// The floor of the return import: the same statements per line, prepared once.
long long FloorRetorno(PGconn* c, const std::string& file, const std::string& idRetorno, const std::string& conta)
{
    // The sent items of the account, sorted, and a bit for each: imported by this file.
    std::vector<long long> sent;
    {
        const db::dialect::Step enviados = Translated(kItensEnviados);
        std::vector<const char*> v(enviados.paramNames.size(), conta.c_str());
        PGresult* r = UnderSavepoint(c, "enviados", static_cast<int>(v.size()), v.data());
        const int n = PQntuples(r);
        sent.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) sent.push_back(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
        PQclear(r);
        std::sort(sent.begin(), sent.end());
    }
    const db::dialect::Step insere = Translated(Join(kInsereRetornoItem));
    std::vector<bool> imported(sent.size());
    FILE* f = std::fopen(file.c_str(), "rb");
    char line[8192];
    long long n = 0;
    std::fgets(line, sizeof line, f); // header (checked by the system; the floor trusts it)
    while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        // 1-47 empty or all "9": skipped
        bool skip = true;
        for (size_t i = 0; i < 47 && i < len; ++i)
            if (line[i] != '9' && line[i] != ' ') {
                skip = false;
                break;
            }
        if (skip) continue;
        // key at 132-144 without leading zeros
        std::string key = len > 131 ? std::string(line + 131, std::min<size_t>(13, len - 131)) : std::string();
        while (!key.empty() && key.back() == ' ') key.pop_back();
        key.erase(0, key.find_first_not_of('0') == std::string::npos ? key.size() : key.find_first_not_of('0'));
        const char* k[] = {key.c_str()};
        PGresult* r = UnderSavepoint(c, "por_chave", 1, k);
        if (PQntuples(r) != 1) {
            std::fprintf(stderr, "floor: item %s not found\n", key.c_str());
            std::exit(1);
        }
        const long long item = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        PQclear(r);
        auto at = std::lower_bound(sent.begin(), sent.end(), item);
        if (at == sent.end() || *at != item) {
            std::fprintf(stderr, "floor: item %lld not sent\n", item);
            std::exit(1);
        }
        r = UnderSavepoint(c, "ja_importado", 1, k);
        if (std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) != 0 || imported[static_cast<size_t>(at - sent.begin())]) {
            std::fprintf(stderr, "floor: already imported\n");
            std::exit(1);
        }
        PQclear(r);
        r = UnderSavepoint(c, "sequencia", 0, nullptr);
        const std::string id = PQgetvalue(r, 0, 0);
        PQclear(r);
        std::vector<const char*> v;
        for (const std::string& p : insere.paramNames)
            v.push_back(p == "ID_CUSTODIA_RETORNO_ITEM"     ? id.c_str()
                        : p == "ID_CUSTODIA_CHEQUE_RETORNO" ? idRetorno.c_str()
                                                            : key.c_str());
        PQclear(UnderSavepoint(c, "insere", static_cast<int>(v.size()), v.data()));
        imported[static_cast<size_t>(at - sent.begin())] = true;
        ++n;
    }
    std::fclose(f);
    return n;
}

void Report(const char* what, const Side& system, const Side& floor, int count, double startMb)
{
    const double s = system.medianBoth(), f = floor.medianBoth();
    const double sw = system.times.medianWall(), fw = floor.times.medianWall();
    const double sc = system.times.medianCpu(), fc = floor.times.medianCpu();
    std::printf("%-36s system %8.1f ms   floor %8.1f ms   ratio %.2f   (wall %8.1f / %8.1f ms, ratio %.2f; "
                "client cpu ratio %.2f)\n",
                what, s * 1e3, f * 1e3, s / f, sw * 1e3, fw * 1e3, sw / fw, sc / fc);
    std::printf("%-36s system %8.2f us/line floor %6.2f us/line   peak RSS system %7.1f MB, floor %7.1f MB "
                "(from %.1f MB)\n",
                "", s * 1e6 / count, f * 1e6 / count, system.peakMb, floor.peakMb, startMb);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* env = std::getenv("ORBEX_TEST_DB");
    const std::string server = argc > 3 ? argv[3] : env ? env : "";
    if (server.empty()) {
        std::fprintf(stderr, "usage: scripts/pg-server build/bin/bench_pg_custody [CHECKS [ROUNDS]]  "
                             "(or give a server URI third)\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("orbex_bench_pg_custody_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string name = "orbex_bench_custody_" + std::to_string(::getpid());
    db::postgres::ExecOn(server, "CREATE DATABASE " + name);
    const std::string uri = db::postgres::WithDatabase(server, name);
    int rc = 0;
    try {
        db::postgres::CreateSchema(uri, db::postgres::SchemaScripts(false));

        // A batch of `count` checks, issuers alternating between a company, a person and none.
        const long long lote = 815;
        PGconn* raw = RawOpen(uri);
        Exec(raw, "BEGIN");
        Exec(raw, "INSERT INTO ORBEX_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')");
        Exec(raw, "INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')");
        Exec(raw, "INSERT INTO ORBEX_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA) VALUES (1, 237, 12)");
        Exec(raw, "INSERT INTO ORBEX_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
                  "NUMERO_CONTA, DIGITO, NOME, CODIGO_EMPRESA_CUSTODIA, CODIGO_FILIAL_CUSTODIA) "
                  "VALUES (1, 1, 1, 98765, '4', 'CONTA', 4321, 7)");
        Exec(raw, "INSERT INTO ORBEX_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, TIPO_PESSOA, CGC) VALUES "
                  "(10, 'ALFA', 'J', '12345678000190'), (11, 'JOSE', 'F', '12345678901')");
        Exec(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, "
                  "SEQUENCIAL_CONTA_CORRENTE, DATA, SITUACAO, DATA_ENVIO) VALUES (815, 1, 1, '2024-03-01 00:00:00', "
                  "'E', '2024-03-05 14:07:09')");
        const std::string retorno = (work / "RETORNO.RET").string();
        Exec(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, "
                  "SEQUENCIAL_CONTA_CORRENTE, CODIGO_EMPRESA, NOME_ARQUIVO) VALUES (31, 1, 1, '" +
                      retorno + "')");
        // The same checks as bench_custody's (bar code, issuer, value), made on the server.
        const std::string n = std::to_string(count);
        Exec(raw, "INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, "
                  "CODIGO_BARRA, VALOR, DATA, VENCIMENTO) SELECT i, 1, CASE WHEN i % 3 = 2 THEN NULL WHEN i % 3 = 0 "
                  "THEN 10 ELSE 11 END, '2371234501' || (i % 10) || LPAD((i % 1000000)::text, 6, '0') || '56' || "
                  "LPAD(i::text, 10, '0') || '7', (i % 100000) / 100.0 + 1, '2024-02-10 00:00:00', "
                  "'2024-04-15 00:00:00' FROM generate_series(1, " +
                      n + ") i");
        Exec(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                  "SEQUENCIAL_CHEQUE_PRE) SELECT 100000 + i, 815, i FROM generate_series(1, " +
                      n + ") i");
        Exec(raw, "COMMIT");
        Exec(raw, "ANALYZE");

        db::Database data;
        data.setDatabaseName("Data_Base");
        data.params().assign({"PATH=" + uri, "USER NAME=ORBEX"});
        data.open();
        const int systemPid = BackendPid(data), floorPid = PQbackendPID(raw);

        // ---- remittance ---------------------------------------------------------
        db::Query lotes("Q_MainTable");
        lotes.databaseName = "Data_Base";
        lotes.sql().add(
            "SELECT ID_CUSTODIA_CHEQUE, DATA_ENVIO FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = 815");
        lotes.open();
        db::Query itens("Q_RemessaChequesCustodia");
        itens.databaseName = "Data_Base";
        itens.sql().assign(kItensRemessa);
        itens.paramByName("ID_CUSTODIA_CHEQUE").setAsFloat(static_cast<double>(lote));
        Prepare(raw, "remessa", Translated(Join(kItensRemessa)));

        const std::string outSystem = (work / "SYSTEM.TXT").string(), outFloor = (work / "FLOOR.TXT").string();
        Side system, floor;
        system.serverPid = systemPid;
        floor.serverPid = floorPid;
        double startMb = bench::ResidentMb("VmRSS");
        auto runSystem = [&] {
            itens.close();
            itens.open();
            GeraArquivoRemessa(&lotes, &itens, outSystem);
        };
        auto runFloor = [&] { FloorRemessa(raw, lote, "2024-03-05 14:07:09", outFloor); };
        for (int r = 0; r < rounds; ++r) {
            fs::remove(outSystem);
            fs::remove(outFloor);
            if (r % 2 == 0) {
                system.run(runSystem);
                floor.run(runFloor);
            } else {
                floor.run(runFloor);
                system.run(runSystem);
            }
        }
        size_t bytes = 0;
        const bool same = bench::SameFiles(outSystem, outFloor, &bytes);
        std::printf("remittance of %d checks on the server: %zu bytes, floor's file %s\n", count, bytes,
                    same ? "identical" : "DIFFERENT");
        Report("remittance (query + file)", system, floor, count, startMb);
        itens.close();
        lotes.close();

        // ---- return ---------------------------------------------------------------
        WriteRetorno(retorno, count);
        db::Query retornos("MainTable");
        retornos.databaseName = "Data_Base";
        retornos.sql().add("SELECT C.*, A.CODIGO_AGENCIA, CC.NUMERO_CONTA FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO C, "
                           "ORBEX_FIN.CONTA_CORRENTE CC, ORBEX_FIN.AGENCIA A WHERE C.SEQUENCIAL_CONTA_CORRENTE = "
                           "CC.SEQUENCIAL_CONTA_CORRENTE AND CC.SEQUENCIAL_AGENCIA = A.SEQUENCIAL_AGENCIA");
        db::UpdateSQL update;
        update.insertSQL.assign(kInsereRetornoItem);
        db::Query retornoItens("Q_RetornoCustodia");
        retornoItens.databaseName = "Data_Base";
        retornoItens.sql().add("SELECT ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM "
                               "FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_RETORNO = 31");
        retornoItens.setCachedUpdates(true);
        retornoItens.setUpdateObject(&update);

        Prepare(raw, "enviados", Translated(kItensEnviados));
        Prepare(raw, "por_chave", Translated(kItemPorChave));
        Prepare(raw, "ja_importado", Translated(kJaImportado));
        Prepare(raw, "sequencia", Translated(kSequencia));
        Prepare(raw, "insere", Translated(Join(kInsereRetornoItem)));
        Side systemRet, floorRet;
        systemRet.serverPid = systemPid;
        floorRet.serverPid = floorPid;
        long long storedSystem = 0, storedFloor = 0;
        startMb = bench::ResidentMb("VmRSS");
        auto runSystemRet = [&] {
            retornos.open();
            retornoItens.open();
            data.startTransaction();
            systemRet.run([&] { ImportaArquivoRetorno(&retornos, &retornoItens); });
            {
                db::Query q;
                q.databaseName = "Data_Base";
                q.sql().add("SELECT COUNT(*) N FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");
                q.open();
                storedSystem = q.field(0).asInteger();
            }
            data.rollback();
            retornoItens.close();
            retornos.close();
        };
        auto runFloorRet = [&] {
            Exec(raw, "BEGIN");
            floorRet.run([&] { storedFloor = FloorRetorno(raw, retorno, "31", "1"); });
            Exec(raw, "ROLLBACK");
        };
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                runSystemRet();
                runFloorRet();
            } else {
                runFloorRet();
                runSystemRet();
            }
        }
        std::printf("return of %d lines on the server: %lld items stored by the system, %lld by the floor\n", count,
                    storedSystem, storedFloor);
        Report("return import (statements + apply)", systemRet, floorRet, count, startMb);
        PQfinish(raw);
        data.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pg_custody: %s\n", e.what());
        rc = 1;
    }
    db::postgres::ExecOn(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    fs::remove_all(work);
    return rc;
}
