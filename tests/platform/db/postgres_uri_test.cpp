// What the host shows of a database it was given: a server URI's password
// never appears, whether in the user part or as a query parameter; a folder
// path is shown as given.
#include "platform/db/postgres/create.h"

#include <gtest/gtest.h>

namespace {

struct UriCase {
    const char* name;
    const char* given;
    const char* shown;
};

const UriCase kCases[] = {
    {"Folder", "/var/orbex/db", "/var/orbex/db"},
    {"UriWithoutPassword", "postgresql://orbex@/orbex?host=/tmp/s", "postgresql://orbex@/orbex?host=/tmp/s"},
    {"PasswordInTheUserPart", "postgresql://orbex:s3cr3t@db.local:5432/orbex",
     "postgresql://orbex:***@db.local:5432/orbex"},
    {"PasswordAsAParameter", "postgresql:///orbex?user=orbex&password=s3cr3t&host=/tmp/s",
     "postgresql:///orbex?user=orbex&password=***&host=/tmp/s"},
    {"PasswordAsTheLastParameter", "postgresql:///orbex?password=s3cr3t", "postgresql:///orbex?password=***"},
};

class DisplayedUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(DisplayedUri, NeverShowsThePassword) { EXPECT_EQ(db::postgres::DisplayUri(GetParam().given), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Cases, DisplayedUri, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UriCase>& i) { return std::string(i.param.name); });

} // namespace
