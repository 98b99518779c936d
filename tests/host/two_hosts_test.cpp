// Two hosts on one database at once: two processes import return files that
// answer the same checks. The checks are stored once; the import that comes
// second is refused and leaves nothing behind (on the embedded backend it
// waits for the first one's lock and then finds the checks answered; on a
// server it waits on the unique key of the answered check, then fails).
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

TEST(TwoHosts, ReturnFilesSharingChecksAreImportedOnce)
{
    orbex::test::TempDatabase db;
    orbex::test::TempDir files;
    const std::string remittance = files.path() + "/CUST815.TXT", a = files.path() + "/A.RET",
                      b = files.path() + "/B.RET";
    ASSERT_EQ(RunHost({"remessa", db.path(), "--batch", "815", "--out", remittance, "--sent-at", "2024-05-10 14:07:09"})
                  .status,
              0);
    const Result bank = RunHost({"bank-return", remittance, "--out", a, "--without-keys", "0"});
    ASSERT_EQ(bank.status, 0) << bank.err;
    fs::copy_file(a, b);
    const std::string returnsBefore = db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO");
    const std::string itemsBefore = db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");

    const Running first = StartHost({"retorno", db.path(), "--account", "1", "--file", a});
    const Running second = StartHost({"retorno", db.path(), "--account", "1", "--file", b});
    const Result ra = WaitHost(first), rb = WaitHost(second);

    // One import went in, the other was refused.
    ASSERT_EQ((ra.status == 0) + (rb.status == 0), 1) << ra.err << rb.err;
    const Result& refused = ra.status == 0 ? rb : ra;
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err, "");
    ::testing::Test::RecordProperty("refused", refused.err);
    // The three checks of the batch are answered once, by one new return.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_ITEM IN "
                        "(3, 4, 5)"),
              "3");
    EXPECT_EQ(std::stoll(db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")),
              std::stoll(itemsBefore) + 3);
    EXPECT_EQ(std::stoll(db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO")),
              std::stoll(returnsBefore) + 1);
}

// True once another backend of the server waits on a lock (the second
// import waiting for the first); false when `pid` ended instead.
bool WaitsForALock(const orbex::test::TempDatabase& db, pid_t pid)
{
    for (int i = 0; i < 3000; ++i) {
        if (::kill(pid, 0) != 0) return false;
        if (db.scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock'") != "0")
            return true;
        ::usleep(10 * 1000);
    }
    return false;
}

// The second of two imports of one file that meet (the first stopped before
// its commit, the second waiting for it) gets the plug-in's refusal, as the
// second of two imports one after the other does: exit 1, no Oracle error.
TEST(TwoHosts, AnImportMeetingAnotherOfTheSameFileIsRefusedAsIfItCameSecond)
{
    // The embedded database lets one writer in at a time, and a process
    // waiting for it cannot be seen from outside.
    if (!orbex::test::OnServer()) GTEST_SKIP() << "the wait is observed on a server";
    orbex::test::TempDatabase db;
    orbex::test::TempDir files;
    const std::string remittance = files.path() + "/CUST815.TXT", a = files.path() + "/A.RET",
                      b = files.path() + "/B.RET";
    ASSERT_EQ(RunHost({"remessa", db.path(), "--batch", "815", "--out", remittance, "--sent-at", "2024-05-10 14:07:09"})
                  .status,
              0);
    ASSERT_EQ(RunHost({"bank-return", remittance, "--out", a, "--without-keys", "0"}).status, 0);
    fs::copy_file(a, b);
    const std::string itemsBefore = db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM");

    const Running first =
        StartHost({"retorno", db.path(), "--account", "1", "--file", a}, {"ORBEX_HOST_STOP_AT=imported"});
    ASSERT_TRUE(WaitUntilStopped(first)) << WaitHost(first).err;
    const Running second = StartHost({"retorno", db.path(), "--account", "1", "--file", b});
    const bool met = WaitsForALock(db, second.pid);
    ::kill(first.pid, SIGCONT);
    const Result ra = WaitHost(first), rb = WaitHost(second);
    ASSERT_TRUE(met) << rb.err;
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 1) << rb.err;
    EXPECT_NE(rb.err.find("Existem registros que já foram importados anteriormente"), std::string::npos) << rb.err;
    EXPECT_EQ(rb.err.find("ORA-"), std::string::npos) << rb.err;
    EXPECT_EQ(std::stoll(db.scalar("SELECT COUNT(*) FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")),
              std::stoll(itemsBefore) + 3);

    // One after the other: the same answer.
    const Result third = RunHost({"retorno", db.path(), "--account", "1", "--file", b});
    EXPECT_EQ(third.status, 1) << third.err;
    EXPECT_NE(third.err.find("Existem registros que já foram importados anteriormente"), std::string::npos);
}

} // namespace
} // namespace hosttest
