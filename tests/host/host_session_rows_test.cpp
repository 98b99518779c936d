// Several real hosts on one database folder: the session rows each host
// leaves for its plug-in belong to its own connection, so no host reads or
// deletes another's, however their runs interleave.
#include "host_process.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace hosttest {
namespace {

std::vector<std::string> Check(const orbex::test::TempDatabase& database, int language, const std::string& user)
{
    return {"check", database.path(), "--language", std::to_string(language), "--user", user};
}

// What `check` prints when the plug-in read exactly what its host left.
std::string OwnParameters(int language)
{
    return "Plug-in parameter: LANGUAGE=" + std::to_string(language) +
           "\nPlug-in parameter: DEFAULT COMPANY=1\nSession rows left: 0\n";
}

TEST(HostSessionRows, TwoHostsOnOneFolderEachGetTheirOwnLanguage)
{
    orbex::test::TempDatabase database;
    // Host A writes its rows and stops before its plug-in reads them...
    const Running a = StartHost(Check(database, 2, "ANA"), {"ORBEX_HOST_STOP_BEFORE_DBSYNC=1"});
    if (!WaitUntilStopped(a)) {
        const Result ended{-1, ReadAll(a.outPath), ReadAll(a.errPath)};
        FAIL() << "host A did not stop: " << ended.out << ended.err;
    }
    // ...host B runs its whole cycle meanwhile (it clears leftover rows first)...
    const Result b = RunHost(Check(database, 3, "BRUNO"));
    // ...then A goes on.
    kill(a.pid, SIGCONT);
    const Result resultA = WaitHost(a);

    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_NE(b.out.find(OwnParameters(3)), std::string::npos) << b.out;
    EXPECT_EQ(resultA.status, 0) << resultA.err;
    EXPECT_NE(resultA.out.find(OwnParameters(2)), std::string::npos) << resultA.out;
    EXPECT_EQ(resultA.err, "");
}

TEST(HostSessionRows, HostsStartedTogetherEachGetTheirOwnLanguage)
{
    orbex::test::TempDatabase database;
    std::vector<Running> hosts;
    for (int language = 1; language <= 6; ++language)
        hosts.push_back(StartHost(Check(database, language, "USUARIO" + std::to_string(language))));
    for (int language = 1; language <= 6; ++language) {
        const Result r = WaitHost(hosts[static_cast<size_t>(language - 1)]);
        EXPECT_EQ(r.status, 0) << "language " << language << ": " << r.err;
        EXPECT_NE(r.out.find(OwnParameters(language)), std::string::npos) << r.out;
    }
}

} // namespace
} // namespace hosttest
