// The dry run of a return import (orbex-host retorno --dry-run): it tells
// what the import would do and gives the import's verdict, and leaves the
// database exactly as it was (the embedded database's files byte for byte;
// on a server its rows and its sequences). Cancelling an import half-way
// (Ctrl-C) leaves nothing of it.
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// What a dry run must not change: every file of the embedded database, or on
// a server the custody rows and the sequences' states.
std::map<std::string, std::string> Snapshot(const orbex::test::TempDatabase& db, bool withSequences = true)
{
    std::map<std::string, std::string> s;
    if (!orbex::test::OnServer()) {
        for (const fs::directory_entry& e : fs::directory_iterator(db.path())) {
            const std::string name = e.path().filename().string();
            // The sequences' marks: numbers drawn are never given back.
            if (!withSequences && name.rfind("ORBEX_SEQUENCE_MARK.db", 0) == 0) continue;
            s[name] = ReadAll(e.path().string());
        }
        return s;
    }
    for (const char* table : {"CUSTODIA_CHEQUE_RETORNO", "CUSTODIA_CHEQUE_RETORNO_ITEM", "CUSTODIA_CHEQUE",
                              "CUSTODIA_CHEQUE_ITEM"}) {
        std::string rows;
        for (const orbex::test::Row& r :
             orbex::test::QueryRows(db, std::string("SELECT * FROM ORBEX_FIN.") + table + " ORDER BY 1"))
            for (const std::string& c : r) rows += c + "|";
        s[table] = rows;
    }
    if (withSequences)
        for (const char* seq : {"sq_custodia_retorno_item", "sq_custodia_cheque_retorno"})
            s[seq] = db.scalar(std::string("SELECT last_value || ',' || is_called FROM orbex_fin.") + seq);
    return s;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l + "\n");
    return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l;
}

// The bank's answer to batch `batch` of `db`, `withoutKeys` of its lines
// without item keys, written in `dir`.
std::string Answer(const orbex::test::TempDatabase& db, const std::string& dir, long long batch, int withoutKeys = 0)
{
    const std::string remessa = dir + "/CUST" + std::to_string(batch) + ".TXT";
    const std::string retorno = dir + "/CUST" + std::to_string(batch) + ".RET";
    const Result r = RunHost({"remessa", db.path(), "--batch", std::to_string(batch), "--out", remessa, "--sent-at",
                              "2024-05-10 14:07:09"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Result b =
        RunHost({"bank-return", remessa, "--out", retorno, "--without-keys", std::to_string(withoutKeys)});
    EXPECT_EQ(b.status, 0) << b.err;
    return retorno;
}

Result Retorno(const orbex::test::TempDatabase& db, long long conta, const std::string& file, bool dryRun)
{
    std::vector<std::string> args = {"retorno", db.path(), "--account", std::to_string(conta), "--file", file};
    if (dryRun) args.push_back("--dry-run");
    return RunHost(args);
}

struct Case {
    const char* name;
    long long batch;
    long long conta;
    int withoutKeys;
    std::function<void(std::vector<std::string>&)> alter; // of the return file's lines
    int status;                                           // the import's verdict
    std::vector<std::string> said;                        // in the dry run's report
};

TEST(RetornoPreview, TellsWhatTheImportWouldDoGivesItsVerdictAndStoresNothing)
{
    const std::vector<Case> cases = {
        {"all keys", 815, 1, 0, nullptr, 0,
         {"Lines read: 5\n", "Checks matched: 3 (3 by item key, 0 by magnetic code)\n",
          "Batch 815: 3 checks, 12930.50\n", "Verdict: would import 3 items, total 12930.50, into a new return"}},
        // Check 2 is in batch 816 (item 2) and in batch 815 (item 5): by its code the highest item wins.
        {"two by code", 815, 1, 2, nullptr, 0,
         {"Checks matched: 3 (1 by item key, 2 by magnetic code)\n", "Batch 815: 3 checks, 12930.50\n"}},
        {"unknown key", 815, 1, 0,
         [](std::vector<std::string>& l) { l[2].replace(131, 13, "0000000999999"); }, 1,
         {"Checks matched: 1 (1 by item key, 0 by magnetic code)\n",
          "Verdict: refused at line 3: Item da custódia não encontrado: 999999. Linha: 3\n"}},
        {"other agency", 818, 1, 0, nullptr, 1,
         {"Verdict: refused at line 1: O Arquivo que está sendo importado pertence a outra Agência."}},
        {"cut short", 815, 1, 0, [](std::vector<std::string>& l) { l.pop_back(); }, 1,
         {"Lines read: 4\n", "Verdict: refused at line 4: O Arquivo que está sendo importado não satisfaz o layout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orbex::test::TempDatabase db;
        orbex::test::TempDir files;
        const std::string file = Answer(db, files.path(), c.batch, c.withoutKeys);
        if (c.alter) {
            std::vector<std::string> lines = Lines(file);
            c.alter(lines);
            WriteLines(file, lines);
        }

        const auto before = Snapshot(db);
        const Result dry = Retorno(db, c.conta, file, true);
        EXPECT_EQ(dry.status, c.status) << dry.out << dry.err;
        for (const std::string& s : c.said) EXPECT_NE(dry.out.find(s), std::string::npos) << s << "\n" << dry.out;
        EXPECT_EQ(dry.err, "");
        EXPECT_TRUE(Snapshot(db) == before) << "the dry run changed the database";

        // The import itself: the same verdict, with the refusal's line.
        const Result real = Retorno(db, c.conta, file, false);
        EXPECT_EQ(real.status, c.status) << real.out << real.err;
        if (c.status != 0) {
            const std::string verdict = "Verdict: refused at line ";
            const size_t at = dry.out.find(": ", dry.out.find(verdict) + verdict.size());
            ASSERT_NE(at, std::string::npos) << dry.out;
            const std::string refusal = dry.out.substr(at + 2, dry.out.find('\n', at) - at - 2);
            EXPECT_NE(real.err.find(refusal), std::string::npos) << refusal << "\n" << real.err;
        } else {
            EXPECT_NE(real.out.find("(3 items stored)"), std::string::npos) << real.out;
        }
    }
}

TEST(RetornoCancel, CancellingABigImportHalfWayLeavesNothingOfIt)
{
    orbex::test::TempDatabase db;
    orbex::test::TempDir files;
    // Batch 815 grows by 9000 checks, copies of its check 3: 9003 checks.
    db.exec("INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, "
            "NOME_EMITENTE, CODIGO_BANCO, CODIGO_AGENCIA, NUMERO_CONTA, NUMERO_CHEQUE, CODIGO_BARRA, VALOR, DATA, "
            "VENCIMENTO, SITUACAO) WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 9000) "
            "SELECT 10000 + N.I, C.CODIGO_EMPRESA, C.CODIGO_CLIENTE_EMITENTE, C.NOME_EMITENTE, C.CODIGO_BANCO, "
            "C.CODIGO_AGENCIA, C.NUMERO_CONTA, 10000 + N.I, C.CODIGO_BARRA, 10.25, C.DATA, C.VENCIMENTO, C.SITUACAO "
            "FROM N, ORBEX_FIN.CHEQUE_PRE C WHERE C.SEQUENCIAL_CHEQUE_PRE = 3");
    db.exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
            "SEQUENCIAL_CHEQUE_PRE) WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 9000) "
            "SELECT 10000 + I, 815, 10000 + I FROM N");
    const std::string file = Answer(db, files.path(), 815);
    ASSERT_EQ(Lines(file).size(), 9005u);

    // The host stops itself before it binds the plug-in; Ctrl-C then, and the
    // import stops at its first progress report, 4096 lines in.
    const auto before = Snapshot(db, false);
    const Running running =
        StartHost({"retorno", db.path(), "--account", "1", "--file", file}, {"ORBEX_HOST_STOP_BEFORE_DBSYNC=1"});
    ASSERT_TRUE(WaitUntilStopped(running));
    kill(running.pid, SIGINT);
    kill(running.pid, SIGCONT);
    const Result cancelled = WaitHost(running);
    EXPECT_EQ(cancelled.status, 130) << cancelled.out << cancelled.err;
    EXPECT_EQ(cancelled.err, "orbex-host: retorno cancelled at line 4096 of 9005: nothing was stored\n");
    EXPECT_EQ(cancelled.out, "");
    // The sequences of a server keep the values drawn, as Oracle's would.
    EXPECT_TRUE(Snapshot(db, false) == before) << "the cancelled import left something";

    // Not cancelled, the same import stores every check.
    const Result done = Retorno(db, 1, file, false);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("(9003 items stored)"), std::string::npos) << done.out;
}

} // namespace
} // namespace hosttest
