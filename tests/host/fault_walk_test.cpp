// The custody commands under injected faults, through the real orbex-host:
// its Nth statement, its Nth commit and its Nth write to a file are made to
// fail (ORBEX_FAULT), from the first until a run reaches none. A run that
// fails leaves the database as it was, no file at the target and no working
// file, and says why with Oracle's code (or the file's error); a run that
// gets past every point is whole.
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// More points than a custody command has: a walk that goes past it never ends.
constexpr int kLimite = 400;

struct Kind {
    const char* point; // as ORBEX_FAULT names it
    const char* said;  // what a run failed there says on standard error
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.point; }

const Kind kKinds[] = {
    {"statement", "ORA-01115"},
    {"commit", "ORA-01114"},
    {"write", "Cannot write file"},
};

class FaultWalk : public ::testing::TestWithParam<Kind> {
protected:
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }
    // Everything in the files' folder, working folders and files included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(files_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string scalar(const std::string& sql) const { return db_.scalar(sql); }
    // A run with the fault armed at point `n`; `fired` tells whether it was reached.
    Result run(const std::vector<std::string>& args, int n, bool& fired) const
    {
        Result r = RunHost(args, {}, {std::string("ORBEX_FAULT=") + GetParam().point + ":" + std::to_string(n)});
        fired = r.err.find(std::string("orbex: injected fault at ") + GetParam().point + " " + std::to_string(n)) !=
                std::string::npos;
        return r;
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
};

std::vector<std::string> RemessaArgs(const std::string& db, const std::string& file)
{
    return {"remessa", db, "--batch", "815", "--out", file, "--sent-at", "2024-05-10 14:07:09"};
}

TEST_P(FaultWalk, ARemittanceIsSentWholeOrNotAtAll)
{
    const std::string file = out("A.TXT");
    int n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE(std::string(GetParam().point) + " " + std::to_string(n));
        bool fired = false;
        const Result r = run(RemessaArgs(db_.path(), file), n, fired);
        const std::string batch = scalar("SELECT SITUACAO || '|' || COALESCE(ARQUIVO, '-') FROM "
                                         "ORBEX_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = 815");
        if (r.status == 0) {
            // Whole: recorded as sent, the file in place, nothing else left.
            EXPECT_EQ(batch, "E|A.TXT") << r.err;
            EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
            EXPECT_EQ(ReadAll(file).size(), 5u * 252u);
            if (!fired) break;
        } else {
            EXPECT_TRUE(fired) << r.status << " " << r.err;
            EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
            EXPECT_EQ(batch, "P|-") << r.err;
            EXPECT_EQ(names(), std::vector<std::string>{}) << "no file at the target, no working file";
        }
        if (HasFailure()) return;
        // As before the run, for the next one.
        db_.exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'P', ARQUIVO = NULL, DATA_ENVIO = NULL, "
                 "USUARIO_ENVIO = NULL WHERE ID_CUSTODIA_CHEQUE = 815");
        for (const std::string& name : names()) fs::remove_all(out(name));
    }
    EXPECT_GT(n, 1) << "a remittance reaches at least one " << GetParam().point;
}

TEST_P(FaultWalk, AReturnIsImportedWholeOrNotAtAll)
{
    ASSERT_EQ(RunHost(RemessaArgs(db_.path(), out("CUST815.TXT"))).status, 0);
    const Result bank = RunHost({"bank-return", out("CUST815.TXT"), "--out", out("CUST815.RET")});
    ASSERT_EQ(bank.status, 0) << bank.err;
    fs::remove(out("CUST815.TXT"));
    const std::string state = "SELECT (SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO) || '|' || "
                              "(SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM)";
    const std::string before = scalar(state);
    const std::vector<std::string> args = {"retorno", db_.path(), "--account", "1", "--file", out("CUST815.RET")};
    int n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE(std::string(GetParam().point) + " " + std::to_string(n));
        bool fired = false;
        const Result r = run(args, n, fired);
        EXPECT_EQ(names(), std::vector<std::string>{"CUST815.RET"}) << "no working file";
        if (r.status == 0) {
            EXPECT_NE(r.out.find("(3 items stored)"), std::string::npos) << r.out << r.err;
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM I, "
                             "ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO R WHERE I.ID_CUSTODIA_CHEQUE_RETORNO = "
                             "R.ID_CUSTODIA_CHEQUE_RETORNO AND R.ID_CUSTODIA_CHEQUE_RETORNO = "
                             "(SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO)"),
                      "3");
            if (!fired) break;
        } else {
            EXPECT_TRUE(fired) << r.status << " " << r.err;
            EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
            EXPECT_EQ(scalar(state), before) << "none of the import";
        }
        if (HasFailure()) return;
        if (r.status == 0) {
            db_.exec("DELETE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_RETORNO = "
                     "(SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO)");
            db_.exec("DELETE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO WHERE ID_CUSTODIA_CHEQUE_RETORNO = "
                     "(SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO)");
        }
    }
    // An import writes no file: its walk of writes ends at once.
    if (std::string(GetParam().point) != "write") { EXPECT_GT(n, 1); }
}

INSTANTIATE_TEST_SUITE_P(EachPoint, FaultWalk, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.point); });

} // namespace
} // namespace hosttest
