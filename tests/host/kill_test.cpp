// orbex-host killed (kill -9) at random moments of a remittance and of an
// import: right after the kill the database holds all of the run or none of
// it, a file at the target always belongs to a batch recorded as sent, and
// the next run finds what the killed one left, finishes or undoes it, and
// leaves no debris (no working folder or file, no rollback journal).
//
// The moments are drawn over the length of an uninterrupted run, from a seed
// printed with each failure (ORBEX_KILL_SEED repeats a draw); ORBEX_KILL_ROUNDS
// sets how many kills each test makes (a few here; scripts/crash-probe makes
// many).
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Rounds()
{
    const char* r = std::getenv("ORBEX_KILL_ROUNDS");
    const int n = r ? std::atoi(r) : 0;
    return n > 0 ? n : 4;
}

unsigned Seed()
{
    const char* s = std::getenv("ORBEX_KILL_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : std::random_device{}();
}

class Kills : public ::testing::Test {
protected:
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(files_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Rollback journals left in the embedded database's folder.
    std::vector<std::string> journals() const
    {
        std::vector<std::string> v;
        if (orbex::test::OnServer()) return v;
        for (const auto& e : fs::directory_iterator(db_.path())) {
            const std::string n = e.path().filename().string();
            if (n.find("-journal") != std::string::npos || n.find("-mj") != std::string::npos) v.push_back(n);
        }
        return v;
    }
    // How long an uninterrupted run of `args` takes; the run is then undone by `undo`.
    std::chrono::microseconds length(const std::vector<std::string>& args) const
    {
        const Clock::time_point start = Clock::now();
        const Result r = RunHost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }
    // Starts `args` and kills it after `after`; true when the kill came before its end.
    static bool killAfter(const std::vector<std::string>& args, std::chrono::microseconds after)
    {
        const Running run = StartHost(args);
        std::this_thread::sleep_for(after);
        ::kill(run.pid, SIGKILL);
        const Result r = WaitHost(run);
        return r.status == 128 + SIGKILL;
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
    const unsigned seed_ = Seed();
};

std::vector<std::string> RemessaArgs(const std::string& db, const std::string& file)
{
    return {"remessa", db, "--batch", "815", "--out", file, "--sent-at", "2024-05-10 14:07:09"};
}

TEST_F(Kills, AKilledRemittanceLeavesNoFileForAPendingBatchAndTheNextSendFinishesIt)
{
    SCOPED_TRACE("ORBEX_KILL_SEED=" + std::to_string(seed_));
    const std::string file = out("A.TXT");
    const std::string batch = "SELECT SITUACAO || '|' || COALESCE(ARQUIVO, '-') FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                              "WHERE ID_CUSTODIA_CHEQUE = 815";
    const auto reset = [&] {
        db_.exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'P', ARQUIVO = NULL, DATA_ENVIO = NULL, "
                 "USUARIO_ENVIO = NULL WHERE ID_CUSTODIA_CHEQUE = 815");
        for (const std::string& name : names()) fs::remove_all(out(name));
    };
    const std::chrono::microseconds whole = length(RemessaArgs(db_.path(), file));
    std::mt19937 draw(seed_);
    std::uniform_int_distribution<long long> moment(0, whole.count() * 5 / 4);
    int cut = 0;
    for (int round = 0; round < Rounds(); ++round) {
        reset();
        const std::chrono::microseconds after(moment(draw));
        SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us");
        if (killAfter(RemessaArgs(db_.path(), file), after)) ++cut;
        // Right after the kill: a file at the target only for a batch recorded as sent.
        const std::string state = db_.scalar(batch);
        EXPECT_TRUE(state == "P|-" || state == "E|A.TXT") << state;
        if (fs::exists(file)) {
            EXPECT_EQ(state, "E|A.TXT") << "a complete file for a pending batch";
            EXPECT_EQ(ReadAll(file).size(), 5u * 252u);
        }
        // The next send finishes it, or finds it sent.
        const Result next = RunHost(RemessaArgs(db_.path(), file));
        EXPECT_TRUE(next.status == 0 || (next.status == 3 && next.err.find("already sent") != std::string::npos))
            << next.status << " " << next.err;
        EXPECT_EQ(db_.scalar(batch), "E|A.TXT");
        EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"}) << "no debris";
        EXPECT_EQ(ReadAll(file).size(), 5u * 252u);
        EXPECT_EQ(journals(), std::vector<std::string>{});
        if (HasFailure()) return;
    }
    RecordProperty("cut", cut);
}

TEST_F(Kills, AKilledImportStoresAllOrNothingAndTheNextImportStoresIt)
{
    SCOPED_TRACE("ORBEX_KILL_SEED=" + std::to_string(seed_));
    ASSERT_EQ(RunHost(RemessaArgs(db_.path(), out("CUST815.TXT"))).status, 0);
    ASSERT_EQ(RunHost({"bank-return", out("CUST815.TXT"), "--out", out("CUST815.RET")}).status, 0);
    fs::remove(out("CUST815.TXT"));
    const std::string counts = "SELECT (SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO) || '|' || "
                               "(SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM)";
    const std::string before = db_.scalar(counts);
    const std::vector<std::string> args = {"retorno", db_.path(), "--account", "1", "--file", out("CUST815.RET")};
    const auto undo = [&] {
        db_.exec("DELETE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_RETORNO = "
                 "(SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO)");
        db_.exec("DELETE FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO WHERE ID_CUSTODIA_CHEQUE_RETORNO = "
                 "(SELECT MAX(ID_CUSTODIA_CHEQUE_RETORNO) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO)");
    };
    const std::chrono::microseconds whole = length(args);
    const std::string after = db_.scalar(counts);
    ASSERT_NE(after, before);
    undo();
    ASSERT_EQ(db_.scalar(counts), before);
    std::mt19937 draw(seed_);
    std::uniform_int_distribution<long long> moment(0, whole.count() * 5 / 4);
    for (int round = 0; round < Rounds(); ++round) {
        const std::chrono::microseconds at(moment(draw));
        SCOPED_TRACE("killed after " + std::to_string(at.count()) + " us");
        killAfter(args, at);
        const std::string state = db_.scalar(counts);
        EXPECT_TRUE(state == before || state == after) << state << " (none: " << before << ", all: " << after << ")";
        if (state == before) {
            const Result next = RunHost(args);
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(db_.scalar(counts), after);
        }
        EXPECT_EQ(names(), std::vector<std::string>{"CUST815.RET"}) << "no debris";
        EXPECT_EQ(journals(), std::vector<std::string>{});
        if (HasFailure()) return;
        undo();
    }
}

} // namespace
} // namespace hosttest
