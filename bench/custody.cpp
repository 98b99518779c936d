// The check-custody files at scale, against floors measured in the same run:
//   remittance   a 100,000-check batch: the host's item query opened through the
//                engine and the file written by GeraArquivoRemessa
//                vs the same statement (as the engine translates it) stepped with
//                raw sqlite3 and the same bytes formatted by hand into stdio
//   return       a 100,000-line return file imported by ImportaArquivoRetorno into
//                the host's cached return items, applied, inside one transaction
//                vs the same per-line statements (key look-up, already-imported
//                count, sequence, insert) prepared once on raw sqlite3, the file
//                read with stdio, inside one transaction
// Both sides run on the same database files with the same connection settings
// (foreign keys on), the statements as the engine translates them and the
// engine's SQL functions, and make the same checks (the item exists, belongs to
// a sent batch of the account, was not imported before nor earlier in the
// file); every round is rolled back. Each figure is the median of the rounds'
// processor time (user + system), the wall clock beside it; the two sides take
// turns at going first. Goal: ratio <= 1.2 for both.
//
// Beside each figure: the peak resident memory of the process while that side
// ran (the peak is reset before each side's run; the highest of the rounds),
// and the resident memory it started from.
// Usage: bench_custody [CHECKS [ROUNDS]]  (scripts/bench runs it at each size).
#include "bench/custody_floor.h"
#include "bench/measure.h"
#include "contracts/CustodyLayout.h"
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "host/custody_queries.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/emitter.h"
#include "platform/db/sqlite/functions.h"
#include "platform/db/dialect/translator.h"
#include "platform/db/sqlite/create.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <sqlite3.h>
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

namespace {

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

// A raw connection set up as the engine sets up its own: in-memory main, each
// schema file attached under its name, the same journal settings and SQL functions.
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
    db::sqlite::PrepareSession(c);
    return c;
}

// The statement as the engine sends it to SQLite (one step), with its parameter
// names: translated as the engine translates it, with the declared column types
// of the connection.
db::dialect::Step Translated(sqlite3* c, const std::string& oracleSql)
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
    return plan.steps[0];
}

sqlite3_stmt* Prepare(sqlite3* c, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v3(c, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr), c, sql.c_str());
    return st;
}

// The item query's rows on raw sqlite3, for WriteRemessa.
struct SqliteRows {
    sqlite3* c;
    sqlite3_stmt* st;
    bool next()
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        Check(rc, c, "floor remittance");
        return false;
    }
    const char* text(int i) const { return reinterpret_cast<const char*>(sqlite3_column_text(st, i)); }
    bool isNull(int i) const { return sqlite3_column_type(st, i) == SQLITE_NULL; }
};

void FloorRemessa(sqlite3* c, const db::dialect::Step& step, long long lote, const std::string& dataEnvio,
                  const std::string& out)
{
    sqlite3_stmt* st = Prepare(c, step.sql);
    for (size_t i = 0; i < step.paramNames.size(); ++i)
        sqlite3_bind_double(st, static_cast<int>(i + 1), static_cast<double>(lote));
    FILE* f = std::fopen(out.c_str(), "wb");
    SqliteRows rows{c, st};
    WriteRemessa(rows, dataEnvio, f);
    std::fclose(f);
    sqlite3_finalize(st);
}

// ---------------------------------------------------------------------------
// The floor of the return import: the same statements per line, prepared once.

struct RetornoSteps {
    explicit RetornoSteps(sqlite3* c)
        : porChave(Translated(c, kItemPorChave)), jaImportado(Translated(c, kJaImportado)),
          sequencia(Translated(c, kSequencia)), insere(Translated(c, Join(kInsereRetornoItem))),
          enviados(Translated(c, kItensEnviados))
    {}
    db::dialect::Step porChave, jaImportado, sequencia, insere, enviados;
};

long long FloorRetorno(sqlite3* c, const RetornoSteps& steps, const std::string& file, double idRetorno,
                       double conta)
{
    const auto& porChave = steps.porChave;
    const auto& jaImportado = steps.jaImportado;
    const auto& sequencia = steps.sequencia;
    const auto& insere = steps.insere;
    const auto& enviados = steps.enviados;
    sqlite3_stmt* s1 = Prepare(c, porChave.sql);
    sqlite3_stmt* s2 = Prepare(c, jaImportado.sql);
    sqlite3_stmt* s3 = Prepare(c, sequencia.sql);
    sqlite3_stmt* s4 = Prepare(c, insere.sql);
    // The sent items of the account, sorted, and a bit for each: imported by this file.
    std::vector<long long> sent;
    {
        sqlite3_stmt* s5 = Prepare(c, enviados.sql);
        for (size_t i = 0; i < enviados.paramNames.size(); ++i)
            sqlite3_bind_int64(s5, static_cast<int>(i + 1), static_cast<long long>(conta));
        int rc;
        while ((rc = sqlite3_step(s5)) == SQLITE_ROW) sent.push_back(sqlite3_column_int64(s5, 0));
        Check(rc, c, "sent items");
        sqlite3_finalize(s5);
        std::sort(sent.begin(), sent.end());
    }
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
        for (size_t i = 0; i < porChave.paramNames.size(); ++i)
            sqlite3_bind_text(s1, static_cast<int>(i + 1), key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(s1) != SQLITE_ROW) {
            std::fprintf(stderr, "floor: item %s not found\n", key.c_str());
            std::exit(1);
        }
        const long long item = sqlite3_column_int64(s1, 0);
        sqlite3_reset(s1);
        auto at = std::lower_bound(sent.begin(), sent.end(), item);
        if (at == sent.end() || *at != item) {
            std::fprintf(stderr, "floor: item %lld not sent\n", item);
            std::exit(1);
        }
        for (size_t i = 0; i < jaImportado.paramNames.size(); ++i)
            sqlite3_bind_text(s2, static_cast<int>(i + 1), key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        Check(sqlite3_step(s2), c, "count");
        if (sqlite3_column_int64(s2, 0) != 0 || imported[static_cast<size_t>(at - sent.begin())]) {
            std::fprintf(stderr, "floor: already imported\n");
            std::exit(1);
        }
        sqlite3_reset(s2);
        Check(sqlite3_step(s3), c, "nextval");
        const double id = sqlite3_column_double(s3, 0);
        sqlite3_reset(s3);
        for (size_t i = 0; i < insere.paramNames.size(); ++i) {
            const std::string& p = insere.paramNames[i];
            const int at = static_cast<int>(i + 1);
            if (p == "ID_CUSTODIA_RETORNO_ITEM")
                sqlite3_bind_double(s4, at, id);
            else if (p == "ID_CUSTODIA_CHEQUE_RETORNO")
                sqlite3_bind_double(s4, at, idRetorno);
            else
                sqlite3_bind_text(s4, at, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        }
        Check(sqlite3_step(s4), c, "insert");
        sqlite3_reset(s4);
        imported[static_cast<size_t>(at - sent.begin())] = true;
        ++n;
    }
    std::fclose(f);
    for (auto* s : {s1, s2, s3, s4}) sqlite3_finalize(s);
    return n;
}

// One side of a comparison over the rounds: its times and its highest peak.
struct Side {
    bench::Samples times;
    double peakMb = 0;
    template <class F> void run(F&& f)
    {
        bench::ResetPeak();
        times.add(bench::Measure(f));
        peakMb = std::max(peakMb, bench::PeakMb());
    }
};

void Report(const char* what, const Side& system, const Side& floor, int count, double startMb)
{
    const double s = system.times.medianCpu(), f = floor.times.medianCpu();
    const double sw = system.times.medianWall(), fw = floor.times.medianWall();
    std::printf("%-36s system %8.1f ms   floor %8.1f ms   ratio %.2f   (wall %8.1f / %8.1f ms, ratio %.2f)\n", what,
                s * 1e3, f * 1e3, s / f, sw * 1e3, fw * 1e3, sw / fw);
    std::printf("%-36s system %8.2f us/line floor %6.2f us/line   peak RSS system %7.1f MB, floor %7.1f MB "
                "(from %.1f MB)\n",
                "", s * 1e6 / count, f * 1e6 / count, system.peakMb, floor.peakMb, startMb);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    const fs::path work = fs::temp_directory_path() / ("orbex_bench_custody_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "db");
    const std::string dir = (work / "db").string();
    db::sqlite::CreateDatabase(dir, {db::sqlite::FindScriptsDir() + "/schema.sql"});

    // A batch of `count` checks, issuers alternating between a company, a person and none.
    const long long lote = 815;
    sqlite3* raw = RawOpen(dir);
    Exec(raw, "BEGIN");
    Exec(raw, "INSERT INTO ORBEX_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')");
    Exec(raw, "INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')");
    Exec(raw, "INSERT INTO ORBEX_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA) VALUES (1, 237, 12)");
    Exec(raw, "INSERT INTO ORBEX_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
              "NUMERO_CONTA, DIGITO, NOME, CODIGO_EMPRESA_CUSTODIA, CODIGO_FILIAL_CUSTODIA) "
              "VALUES (1, 1, 1, 98765, '4', 'CONTA', 4321, 7)");
    Exec(raw, "INSERT INTO ORBEX_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, TIPO_PESSOA, CGC) VALUES "
              "(10, 'ALFA', 'J', '12345678000190'), (11, 'JOSE', 'F', '12345678901')");
    Exec(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, SEQUENCIAL_CONTA_CORRENTE, "
              "DATA, SITUACAO, DATA_ENVIO) VALUES (815, 1, 1, '2024-03-01 00:00:00', 'E', '2024-03-05 14:07:09')");
    Exec(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, "
              "CODIGO_EMPRESA, NOME_ARQUIVO) VALUES (31, 1, 1, '" +
                  (work / "RETORNO.RET").string() + "')");
    {
        sqlite3_stmt* cp = Prepare(raw, "INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, "
                                        "CODIGO_CLIENTE_EMITENTE, CODIGO_BARRA, VALOR, DATA, VENCIMENTO) "
                                        "VALUES (?1, 1, ?2, ?3, ?4, '2024-02-10 00:00:00', '2024-04-15 00:00:00')");
        sqlite3_stmt* ci = Prepare(raw, "INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, "
                                        "ID_CUSTODIA_CHEQUE, SEQUENCIAL_CHEQUE_PRE) VALUES (?1, 815, ?2)");
        for (int i = 1; i <= count; ++i) {
            char cb[64];
            std::snprintf(cb, sizeof cb, "2371234501%1d%06d56%010d7", i % 10, i % 1000000, i);
            sqlite3_bind_int(cp, 1, i);
            if (i % 3 == 2)
                sqlite3_bind_null(cp, 2);
            else
                sqlite3_bind_int(cp, 2, i % 3 == 0 ? 10 : 11);
            sqlite3_bind_text(cp, 3, cb, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(cp, 4, (i % 100000) / 100.0 + 1);
            Check(sqlite3_step(cp), raw, "cheque");
            sqlite3_reset(cp);
            sqlite3_bind_int(ci, 1, 100000 + i);
            sqlite3_bind_int(ci, 2, i);
            Check(sqlite3_step(ci), raw, "item");
            sqlite3_reset(ci);
        }
        sqlite3_finalize(cp);
        sqlite3_finalize(ci);
    }
    Exec(raw, "COMMIT");

    db::Database data;
    data.setDatabaseName("Data_Base");
    data.params().assign({"PATH=" + dir, "USER NAME=ORBEX"});
    data.open();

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

    const std::string outSystem = (work / "SYSTEM.TXT").string(), outFloor = (work / "FLOOR.TXT").string();
    const auto step = Translated(raw, Join(kItensRemessa));
    Side system, floor;
    double startMb = bench::ResidentMb("VmRSS");
    auto runSystem = [&] {
        itens.close();
        itens.open();
        GeraArquivoRemessa(&lotes, &itens, outSystem);
    };
    auto runFloor = [&] { FloorRemessa(raw, step, lote, "2024-03-05 14:07:09", outFloor); };
    for (int r = 0; r < rounds; ++r) {
        // Fresh names each round: replacing a file in place makes the file system flush.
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
    std::printf("remittance of %d checks: %zu bytes, floor's file %s\n", count, bytes,
                same ? "identical" : "DIFFERENT");
    Report("remittance (query + file)", system, floor, count, startMb);
    itens.close();
    lotes.close(); // no statement of the engine stays open while the floor writes

    // ---- return ---------------------------------------------------------------
    WriteRetorno((work / "RETORNO.RET").string(), count);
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

    const RetornoSteps retornoSteps(raw);
    Side systemRet, floorRet;
    long long storedSystem = 0, storedFloor = 0;
    startMb = bench::ResidentMb("VmRSS");
    const std::string retorno = (work / "RETORNO.RET").string();
    auto runSystemRet = [&] {
        retornos.open();
        retornoItens.open();
        data.startTransaction();
        systemRet.run([&] { ImportaArquivoRetorno(&retornos, &retornoItens); });
        {
            db::Query n;
            n.databaseName = "Data_Base";
            n.sql().add("SELECT COUNT(*) N FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");
            n.open();
            storedSystem = n.field(0).asInteger();
        }
        data.rollback();
        retornoItens.close();
        retornos.close();
    };
    auto runFloorRet = [&] {
        Exec(raw, "BEGIN");
        floorRet.run([&] { storedFloor = FloorRetorno(raw, retornoSteps, retorno, 31, 1); });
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
    std::printf("return of %d lines: %lld items stored by the system, %lld by the floor\n", count, storedSystem,
                storedFloor);
    Report("return import (statements + apply)", systemRet, floorRet, count, startMb);

    sqlite3_close_v2(raw);
    data.close();
    fs::remove_all(work);
    return 0;
}
