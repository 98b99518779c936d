// The statement trace follows ORBEX_SQL_TRACE as it stands at each statement,
// however the environment changed in between.
#include "platform/db/session.h"
#include "platform/db/trace.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using orbex::test::TempDatabase;
using orbex::test::TempDir;

TEST(TraceEnvironment, EachStatementGoesWhereTheVariableSaysAtThatMoment)
{
    TempDatabase db(TempDatabase::Content::Schema);
    TempDir dir;
    const std::string a = dir.path() + "/a.jsonl", b = dir.path() + "/b.jsonl";
    auto session = db.openSession();
    // A file that does not exist yet counts as zero records, which the first steps need for both
    // files.
    auto lines = [](const std::string& f) {
        return std::filesystem::exists(f) ? static_cast<int>(db::ReadTrace(f).size()) : 0;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int a, b; // records in each file after a statement
    };
    // The order matters: each step starts from the environment the one before left, and the
    // expected counts are running totals. Adding and removing other variables can move
    // ORBEX_SQL_TRACE within the environment, so a position remembered from an earlier statement
    // may no longer hold it.
    const std::vector<Step> steps = {
        {"unset", [] { unsetenv("ORBEX_SQL_TRACE"); }, 0, 0},
        {"set to a", [&] { setenv("ORBEX_SQL_TRACE", a.c_str(), 1); }, 1, 0},
        {"another variable added after it", [] { setenv("ORBEX_TRACE_TEST_LATER", "1", 1); }, 2, 0},
        {"set to b in its place", [&] { setenv("ORBEX_SQL_TRACE", b.c_str(), 1); }, 2, 1},
        {"removed", [] { unsetenv("ORBEX_SQL_TRACE"); }, 2, 1},
        {"still absent, a variable added", [] { setenv("ORBEX_TRACE_TEST_EARLIER", "1", 1); }, 2, 1},
        {"set to a again", [&] { setenv("ORBEX_SQL_TRACE", a.c_str(), 1); }, 3, 1},
        {"a variable before it removed", [] { unsetenv("ORBEX_TRACE_TEST_EARLIER"); }, 4, 1},
        {"the variable after it removed", [] { unsetenv("ORBEX_TRACE_TEST_LATER"); }, 5, 1},
        {"removed, the last variable removed and it set to b",
         [&] {
             // After the untraced statement one variable leaves and another arrives, so the
             // environment has as many entries as that statement saw. The change must still be
             // noticed: b goes from 1 to 2.
             unsetenv("ORBEX_SQL_TRACE");
             setenv("ORBEX_TRACE_TEST_LAST", "1", 1);
             session->run("SELECT 1 FROM DUAL", {}); // not traced
             unsetenv("ORBEX_TRACE_TEST_LAST");
             setenv("ORBEX_SQL_TRACE", b.c_str(), 1);
         },
         5, 2},
        {"set to an empty text", [] { setenv("ORBEX_SQL_TRACE", "", 1); }, 5, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        session->run("SELECT 1 FROM DUAL", {});
        EXPECT_EQ(lines(a), s.a);
        EXPECT_EQ(lines(b), s.b);
    }
    // The environment belongs to the whole process, so the variable must not outlive this test.
    // The steps have already removed the others.
    unsetenv("ORBEX_SQL_TRACE");
}

} // namespace
