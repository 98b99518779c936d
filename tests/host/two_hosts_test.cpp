// Two hosts on one database at once: two processes import return files that
// answer the same checks. The checks are stored once; the import that comes
// second is refused and leaves nothing behind (on the embedded backend it
// waits for the first one's lock and then finds the checks answered; on a
// server it waits on the unique key of the answered check, then fails).
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace hosttest
