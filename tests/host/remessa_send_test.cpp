// A remittance killed (kill -9) at each moment of its send: a file at the
// target always belongs to a batch recorded as sent, and the next send to the
// same folder finds what the killed run left, says so, and completes it (the
// batch was committed as sent) or undoes it (it was not). The moments are the
// host's own stopping points (ORBEX_HOST_STOP_AT): the batch recorded but not
// committed, the file written but not committed, committed but not in place,
// in place but the working folder not yet removed. And a send reads the
// batch's checks once.
#include "host_process.h"

#include "platform/db/trace.h"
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

const char* const kSentAt = "2024-05-10 14:07:09";

class RemessaSend : public ::testing::Test {
protected:
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }
    std::vector<std::string> args(long long batch, const std::string& file, const char* sentAt = kSentAt) const
    {
        return {"remessa", db_.path(), "--batch", std::to_string(batch), "--out", file, "--sent-at", sentAt};
    }
    std::string situacao(long long batch) const
    {
        return db_.scalar("SELECT SITUACAO || '|' || COALESCE(ARQUIVO, '-') FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                          "WHERE ID_CUSTODIA_CHEQUE = " +
                          std::to_string(batch));
    }
    // Everything in the folder, working folders included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(files_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Starts a send that stops itself at `moment`, and kills it there.
    void killAt(const std::vector<std::string>& a, const std::string& moment)
    {
        const Running run = StartHost(a, {"ORBEX_HOST_STOP_AT=" + moment});
        ASSERT_TRUE(WaitUntilStopped(run)) << moment << ": " << WaitHost(run).err;
        ASSERT_EQ(::kill(run.pid, SIGKILL), 0);
        const Result r = WaitHost(run);
        EXPECT_EQ(r.status, 128 + SIGKILL);
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
};

// A complete remittance of batch 815 (three checks) sent at `time` ("hhmmss").
void ExpectWholeFile(const std::string& path, const std::string& time)
{
    const std::string text = ReadAll(path);
    ASSERT_EQ(text.size(), 5u * 252u) << path;
    EXPECT_EQ(text.substr(0, 9), "020240510") << text.substr(0, 40);
    EXPECT_NE(text.substr(0, 252).find(time), std::string::npos) << text.substr(0, 252);
    EXPECT_EQ(text[4 * 252], '9');
}

TEST_F(RemessaSend, EachMomentLeavesNothingOrWhatTheNextSendFinishes)
{
    struct Case {
        const char* moment;
        bool committed;      // the batch was committed as sent before the kill
        bool inPlace;        // the file was at the target before the kill
        bool workLeft;       // a working folder holding the file was left
        int nextStatus;      // the next plain send of the batch
        const char* said;    // what that send says on standard error
    };
    const Case cases[] = {
        {"recorded", false, false, false, 0, ""},
        {"written", false, false, true, 0, "was undone"},
        {"committed", true, false, true, 0, "was completed"},
        {"placed", true, true, false, 3, "already sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        for (const std::string& n : names()) fs::remove_all(out(n));
        db_.exec("UPDATE ORBEX_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'P', ARQUIVO = NULL, DATA_ENVIO = NULL "
                 "WHERE ID_CUSTODIA_CHEQUE = 815");

        killAt(args(815, out("A.TXT")), c.moment);
        // Right after the kill: a file at the target only for a batch committed as sent.
        EXPECT_EQ(situacao(815), c.committed ? "E|A.TXT" : "P|-");
        EXPECT_EQ(fs::exists(out("A.TXT")), c.inPlace);
        if (c.inPlace) ExpectWholeFile(out("A.TXT"), "140709");
        const std::vector<std::string> left = names();
        const auto work = std::find_if(left.begin(), left.end(),
                                       [](const std::string& n) { return n.rfind(".orbex-remessa-815-", 0) == 0; });
        if (c.workLeft) {
            ASSERT_NE(work, left.end());
            EXPECT_EQ(*work, ".orbex-remessa-815-20240510140709");
            ExpectWholeFile(out(*work + "/A.TXT"), "140709");
        }

        // The next send to the folder finishes it and says so.
        const Result next = RunHost(args(815, out("A.TXT")));
        EXPECT_EQ(next.status, c.nextStatus) << next.err;
        EXPECT_NE(next.err.find(c.said), std::string::npos) << next.err;
        EXPECT_EQ(situacao(815), "E|A.TXT");
        EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
        ExpectWholeFile(out("A.TXT"), "140709");
    }
}

// A resend killed before its commit: the batch keeps its first send, and so
// does the file in place; the next send undoes the interrupted one.
TEST_F(RemessaSend, AnInterruptedResendIsUndoneAndTheFirstFileStays)
{
    ASSERT_EQ(RunHost(args(815, out("A.TXT"))).status, 0);
    std::vector<std::string> resend = args(815, out("A.TXT"), "2024-05-11 09:30:00");
    resend.push_back("--resend");
    killAt(resend, "written");
    ExpectWholeFile(out("A.TXT"), "140709");
    EXPECT_EQ(names().size(), 2u);

    const Result next = RunHost(args(815, out("A.TXT")));
    EXPECT_EQ(next.status, 3);
    EXPECT_NE(next.err.find("was undone"), std::string::npos) << next.err;
    EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
    ExpectWholeFile(out("A.TXT"), "140709");
    EXPECT_EQ(situacao(815), "E|A.TXT");
}

// A send cut short for one batch is finished by the send of another batch
// to the same folder, and both files end in place.
TEST_F(RemessaSend, ASendOfAnotherBatchFinishesTheInterruptedOne)
{
    killAt(args(815, out("A.TXT")), "committed");
    const Result r = RunHost(args(818, out("B.TXT")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("custody batch 815 was completed"), std::string::npos) << r.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    ExpectWholeFile(out("A.TXT"), "140709");
    EXPECT_EQ(situacao(815), "E|A.TXT");
    EXPECT_EQ(situacao(818), "E|B.TXT");
}

// The checks of the batch are read by one statement, once: the plug-in writes
// them and the host's count comes from the same rows. The batch is large
// enough that reading forward lets go of its first rows, so that a second
// pass would have to run the statement again.
TEST_F(RemessaSend, TheChecksAreReadOnce)
{
    const std::string cols = "SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, NOME_EMITENTE, "
                             "CODIGO_BANCO, CODIGO_AGENCIA, NUMERO_CONTA, NUMERO_CHEQUE, CODIGO_BARRA, VALOR, DATA, "
                             "VENCIMENTO, SITUACAO";
    db_.exec("INSERT INTO ORBEX_FIN.CHEQUE_PRE (" + cols +
             ") WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 200) "
             "SELECT 1000 + N.I, C.CODIGO_EMPRESA, C.CODIGO_CLIENTE_EMITENTE, C.NOME_EMITENTE, C.CODIGO_BANCO, "
             "C.CODIGO_AGENCIA, C.NUMERO_CONTA, C.NUMERO_CHEQUE + N.I, C.CODIGO_BARRA, C.VALOR, C.DATA, "
             "C.VENCIMENTO, C.SITUACAO FROM ORBEX_FIN.CHEQUE_PRE C, N WHERE C.SEQUENCIAL_CHEQUE_PRE = 3");
    db_.exec("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
             "SEQUENCIAL_CHEQUE_PRE) SELECT SEQUENCIAL_CHEQUE_PRE, 815, SEQUENCIAL_CHEQUE_PRE "
             "FROM ORBEX_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE > 1000");
    const std::string trace = out("trace.jsonl");
    const Result r = RunHost(args(815, out("A.TXT")), {}, {"ORBEX_SQL_TRACE=" + trace});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(203 checks, total "), std::string::npos) << r.out;
    int reads = 0;
    for (const db::TraceRecord& rec : db::ReadTrace(trace))
        if (rec.sql.find("QTDE_REGISTROS") != std::string::npos) ++reads;
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(ReadAll(out("A.TXT")).size(), 205u * 252u);
}

} // namespace
} // namespace hosttest
