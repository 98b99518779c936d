// The server backend's connection ended by the server (pg_terminate_backend)
// in the middle of a remittance and of an import, through the real
// orbex-host stopped at its own moments (ORBEX_HOST_STOP_AT): the run fails
// with Oracle's code for a lost connection, nothing of it is written (the
// batch still pending, no file at the target, no working folder; no return
// record, no item), and the next run, a new login, completes it. The
// embedded backend has no connection to lose: these tests skip there.
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

class ServerGone : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!orbex::test::OnServer()) GTEST_SKIP() << "the server backend's connections";
    }
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(files_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Runs `args` until it stops itself at `moment`, ends every other
    // connection to the database there, and lets it go on.
    Result cutAt(const std::vector<std::string>& args, const std::string& moment)
    {
        const Running run = StartHost(args, {"ORBEX_HOST_STOP_AT=" + moment});
        if (!WaitUntilStopped(run)) {
            ADD_FAILURE() << moment << ": the run did not stop there";
            return WaitHost(run);
        }
        EXPECT_NE(db_.scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                             "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                  "0")
            << "the run's connection was ended";
        ::kill(run.pid, SIGCONT);
        return WaitHost(run);
    }
    std::vector<std::string> remessa(const std::string& file) const
    {
        return {"remessa", db_.path(), "--batch", "815", "--out", file, "--sent-at", "2024-05-10 14:07:09"};
    }
    std::string batch() const
    {
        return db_.scalar("SELECT SITUACAO || '|' || COALESCE(ARQUIVO, '-') FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                          "WHERE ID_CUSTODIA_CHEQUE = 815");
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
};

bool SaysLostConnection(const std::string& err)
{
    return err.find("ORA-03113") != std::string::npos || err.find("ORA-03114") != std::string::npos;
}

TEST_F(ServerGone, ARemittanceWhoseConnectionEndsWritesNothingAndTheNextSendCompletesIt)
{
    for (const char* moment : {"recorded", "written"}) {
        SCOPED_TRACE(moment);
        const Result r = cutAt(remessa(out("A.TXT")), moment);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(SaysLostConnection(r.err)) << r.err;
        EXPECT_EQ(batch(), "P|-");
        EXPECT_EQ(names(), std::vector<std::string>{}) << "no file at the target, no working folder";
    }
    const Result next = RunHost(remessa(out("A.TXT")));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(batch(), "E|A.TXT");
    EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
}

TEST_F(ServerGone, AnImportWhoseConnectionEndsStoresNothingAndTheNextImportStoresIt)
{
    ASSERT_EQ(RunHost(remessa(out("CUST815.TXT"))).status, 0);
    ASSERT_EQ(RunHost({"bank-return", out("CUST815.TXT"), "--out", out("CUST815.RET")}).status, 0);
    const std::string state = "SELECT (SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO) || '|' || "
                              "(SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM)";
    const std::string before = db_.scalar(state);
    const std::vector<std::string> args = {"retorno", db_.path(), "--account", "1", "--file", out("CUST815.RET")};

    const Result r = cutAt(args, "imported");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(SaysLostConnection(r.err)) << r.err;
    EXPECT_EQ(db_.scalar(state), before) << "none of the import";

    const Result next = RunHost(args);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("(3 items stored)"), std::string::npos) << next.out;
}

} // namespace
} // namespace hosttest
