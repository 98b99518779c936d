// Faults of the host's custody commands, through the real orbex-host: a batch
// is sent once (also when two runs race or the database is locked), a file
// size limit is an error and leaves no debris, messages cannot drive the
// terminal, a FIFO is refused before the database is locked, the bank leaves
// no working file, and the trace masks the role password on its tokens.
#include "host_process.h"

#include "platform/db/trace.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// orbex-host started in the background, with a file-size limit when asked.
struct Running {
    pid_t pid = -1;
    std::string base;
    Result wait()
    {
        Result r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadAll(base + ".out");
        r.err = ReadAll(base + ".err");
        fs::remove(base + ".out");
        fs::remove(base + ".err");
        return r;
    }
};

Running Start(const std::vector<std::string>& args, const std::string& tag, rlim_t fileSizeLimit = 0)
{
    Running run;
    run.base = (fs::temp_directory_path() / ("orbex_faults_" + std::to_string(::getpid()) + "_" + tag)).string();
    run.pid = ::fork();
    if (run.pid == 0) {
        const int out = ::open((run.base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((run.base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fileSizeLimit) {
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        const std::string program = HostPath();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return run;
}

class CustodyFaults : public ::testing::Test {
protected:
    std::string out(const std::string& name) const { return files_.path() + "/" + name; }
    std::vector<std::string> remessaArgs(long long batch, const std::string& file) const
    {
        return {"remessa", db_.path(), "--batch",   std::to_string(batch),
                "--out",   file,       "--sent-at", "2024-05-10 14:07:09"};
    }
    std::string scalar(const std::string& sql) const { return db_.scalar(sql); }
    std::string situacao(long long batch) const
    {
        return scalar("SELECT SITUACAO || '|' || IFNULL(ARQUIVO, '-') FROM ORBEX_FIN.CUSTODIA_CHEQUE "
                      "WHERE ID_CUSTODIA_CHEQUE = " +
                      std::to_string(batch));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(files_.path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    orbex::test::TempDatabase db_;
    orbex::test::TempDir files_;
};

TEST_F(CustodyFaults, ABatchIsSentOnceUnlessResent)
{
    ASSERT_EQ(RunHost(remessaArgs(815, out("A.TXT"))).status, 0);
    const Result again = RunHost(remessaArgs(815, out("B.TXT")));
    EXPECT_EQ(again.status, 3);
    EXPECT_NE(again.err.find("already sent"), std::string::npos) << again.err;
    EXPECT_EQ(names(), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(situacao(815), "E|A.TXT");

    std::vector<std::string> resend = remessaArgs(815, out("B.TXT"));
    resend.push_back("--resend");
    const Result r = RunHost(resend);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(situacao(815), "E|B.TXT");
}

TEST_F(CustodyFaults, TwoRunsOfOnePendingBatchSendItOnce)
{
    Running a = Start(remessaArgs(818, out("A.TXT")), "a");
    Running b = Start(remessaArgs(818, out("B.TXT")), "b");
    const Result ra = a.wait(), rb = b.wait();
    EXPECT_EQ((ra.status == 0) + (rb.status == 0), 1) << ra.err << rb.err;
    ASSERT_EQ(names().size(), 1u);
    EXPECT_EQ(situacao(818), "E|" + names()[0]);
}

// Another program holds the write lock: the batch cannot be recorded as sent,
// so no file is written and the batch stays pending.
TEST_F(CustodyFaults, ALockedDatabaseWritesNoFile)
{
    if (orbex::test::OnServer()) {
        // On a server: another connection holds the batches' table locked in
        // a transaction it keeps open; the host gives up after the server's
        // lock timeout.
        orbex::test::ServerLockTimeout timeout(500);
        Result r;
        {
            orbex::test::ServerTransaction other(db_, "LOCK TABLE ORBEX_FIN.CUSTODIA_CHEQUE IN EXCLUSIVE MODE");
            r = RunHost(remessaArgs(815, out("A.TXT")), {}, {timeout.env()});
        }
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("ORA-00054"), std::string::npos) << r.err;
        EXPECT_TRUE(names().empty());
        EXPECT_EQ(situacao(815), "P|-");
        return;
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((db_.path() + "/ORBEX_FIN.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Result r = RunHost(remessaArgs(815, out("A.TXT")));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(situacao(815), "P|-");
}

// A file-size limit fails the write with an error; the batch stays pending
// and neither the file nor its working file is left.
TEST_F(CustodyFaults, AFileSizeLimitIsACleanError)
{
    const Result r = Start(remessaArgs(815, out("A.TXT")), "fsize", 600).wait();
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(situacao(815), "P|-");
}

TEST_F(CustodyFaults, ControlCharactersInMessagesAreEscaped)
{
    // Account 1: agency 1234, account 12345. A line without an item key whose
    // magnetic code has ESC and BEL in it: the refusal names the code.
    std::string header(250, ' '), line(250, ' ');
    header.replace(47, 4, "1234");
    header.replace(55, 10, "0000012345");
    header.replace(77, 5, "COMPE");
    line.replace(0, 10, "0012370123");
    line.replace(20, 10, "77\x1b[2J\a99 ");
    std::ofstream(out("R.RET"), std::ios::binary) << header << "\r\n" << line << "\r\n";
    const Result r = RunHost({"retorno", db_.path(), "--account", "1", "--file", out("R.RET")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\a'), std::string::npos);
    EXPECT_NE(r.err.find("77\\x1B[2J\\x0799"), std::string::npos) << r.err;
}

TEST_F(CustodyFaults, AFifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(out("R.RET").c_str(), 0600), 0);
    const std::string before = scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO");
    const Result r = RunHost({"retorno", db_.path(), "--account", "1", "--file", out("R.RET")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO"), before);
}

TEST_F(CustodyFaults, BankReturnRemovesItsWorkingFileOnFailure)
{
    ASSERT_EQ(RunHost(remessaArgs(815, out("A.TXT"))).status, 0);
    fs::create_directories(out("R.RET/inside"));
    const Result r = RunHost({"bank-return", out("A.TXT"), "--out", out("R.RET")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "R.RET"}));
}

TEST(StatementTrace, ThePasswordIsMaskedOnTokensAndTheFileIsTheOwners)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"set role r identified /**/ by secret", "set role r identified /**/ by ********"},
        {"set role r identified -- c\n by secret", "set role r identified -- c\n by ********"},
        {"set role r identified\nby\nsecret;", "set role r identified\nby\n********;"},
        {"SET ROLE R IDENTIFIED BY \"se cret\"", "SET ROLE R IDENTIFIED BY ********"},
        {"SET ROLE R IDENTIFIED BY 'secret'", "SET ROLE R IDENTIFIED BY ********"},
        {"SET ROLE R IDENTIFIED BY /* x */ se-cret, S", "SET ROLE R IDENTIFIED BY /* x */ ********, S"},
        {"SELECT 'identified by' FROM DUAL", "SELECT 'identified by' FROM DUAL"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::MaskSecrets(c.in), c.out) << c.in;

    orbex::test::TempDir dir;
    const std::string file = dir.path() + "/trace.jsonl";
    ::setenv("ORBEX_SQL_TRACE", file.c_str(), 1);
    db::TraceStatement("set role r identified /**/ by secret", {});
    ::unsetenv("ORBEX_SQL_TRACE");
    EXPECT_EQ(ReadAll(file).find("secret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
} // namespace hosttest
