// What the server backend reads that the system has no value for, and how it
// names missing objects: as the embedded backend and Oracle do.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orbex::test::Row;
using orbex::test::TempDatabase;

class PostgresValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!orbex::test::OnServer()) GTEST_SKIP() << "the server backend's own reading (ORBEX_TEST_DB unset)";
    }
};

// A timestamp no date of the system holds comes as its text, as a text in a
// date column does on the embedded database, never as another date.
TEST_F(PostgresValues, TimestampsNoDateHoldsComeAsTheirText)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec("CREATE TABLE ORBEX.DATAS_TESTE (ID NUMERIC(3,0), QUANDO TIMESTAMP(0))");
    db.exec("INSERT INTO ORBEX.DATAS_TESTE VALUES (1, '2024-02-10 13:14:15'), (2, 'infinity'), (3, '-infinity'), "
            "(4, '0044-03-15 00:00:00 BC'), (5, '10000-01-01 00:00:00'), (6, '0001-01-01 00:00:00')");
    auto session = db.openSession();
    EXPECT_EQ(orbex::test::QueryRows(*session, "SELECT ID, QUANDO FROM ORBEX.DATAS_TESTE ORDER BY ID"),
              (std::vector<Row>{{"1", "2024-02-10 13:14:15"},
                                {"2", "infinity"},
                                {"3", "-infinity"},
                                {"4", "0044-03-15 00:00:00 BC"},
                                {"5", "10000-01-01 00:00:00"},
                                {"6", "0001-01-01 00:00:00"}}));
}

// The server folds unquoted names to lower case; its words about a missing
// object name it as the statement did, upper case.
TEST_F(PostgresValues, AMissingObjectIsNamedUpperCase)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto session = db.openSession();
    const struct {
        const char* sql;
        const char* named;
    } cases[] = {
        {"SELECT * FROM ORBEX_FIN.NAO_EXISTE", "\"ORBEX_FIN.NAO_EXISTE\""},
        {"select * from orbex_fin.nao_existe", "\"ORBEX_FIN.NAO_EXISTE\""},
        {"SELECT NAO_EXISTE FROM ORBEX_FIN.BANCO", "\"NAO_EXISTE\""},
    };
    for (const auto& c : cases) {
        try {
            orbex::test::QueryRows(*session, c.sql);
            ADD_FAILURE() << c.sql << ": no error";
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.sql << ": " << e.what();
        }
    }
}

} // namespace
