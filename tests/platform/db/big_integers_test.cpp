// Integers past the 15 digits a double holds, up to NUMBER's 38: a dataset
// field reads every digit of them, whether computed or stored in a NUMBER
// column, on the embedded backend and on the server.
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orbex::test::Execute;
using orbex::test::OnServer;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// N takes the full 38 digits with no decimals; K only identifies the rows, so that tests can pick
// them and check their order.
const char* const kTable = "CREATE TABLE ORBEX_GER.TBIG (K NUMBER(9,0) PRIMARY KEY, N NUMBER(38,0));";

struct FieldCase {
    const char* field;
    const char* text; // AsString
};

// The values sit around two limits: 2^53, past which a double skips integers, and 2^63 - 1 =
// 9223372036854775807, the largest signed 64-bit integer. C lies between the two, E is 38 nines,
// and the others are past 64 bits.
TEST(BigIntegers, FieldsOfComputedValuesGiveEveryDigit)
{
    TempDatabase data(TempDatabase::Content::Schema);
    auto database = data.openDatabase();
    db::Query q;
    q.databaseName = "Data_Base";
    // D and F start from operands that fit 64 bits and overflow only in the result. F writes -2^63
    // as a subtraction, and its absolute value is 2^63, one more than the type holds.
    q.sql().assign({"SELECT 12345678901234567890 AS A, -98765432109876543210 AS B, 12345678901234567 AS C,",
                    "  9223372036854775807 + 1 AS D, 99999999999999999999999999999999999999 AS E,",
                    "  ABS(-9223372036854775807 - 1) AS F FROM DUAL"});
    q.open();
    const FieldCase cases[] = {{"A", "12345678901234567890"},
                               {"B", "-98765432109876543210"},
                               {"C", "12345678901234567"},
                               {"D", "9223372036854775808"},
                               {"E", "99999999999999999999999999999999999999"},
                               {"F", "9223372036854775808"}};
    for (const FieldCase& c : cases) EXPECT_EQ(q.fieldByName(c.field).asString(), c.text) << c.field;
}

// Values of a NUMBER column up to 18 digits (64-bit integers) keep their
// digits on both backends.
TEST(BigIntegers, NumberColumnFieldsGiveEveryDigit)
{
    TempDatabase data(TempDatabase::Content::Schema);
    data.exec(kTable);
    auto session = data.openSession();
    // As a double this would come back as 12345678901234568, so a detour through floating point
    // shows in the last digit.
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (1, 12345678901234567)");
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (2, -923372036854775807)");
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (3, 5)");
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (4, 1234567890123456)");
    auto database = data.openDatabase();
    db::Query q;
    q.databaseName = "Data_Base";
    // Numeric order puts 5 before 1234567890123456; as text it would come last. The rows were also
    // inserted in another order.
    q.sql().assign({"SELECT K, N FROM ORBEX_GER.TBIG ORDER BY N"});
    q.open();
    std::vector<std::string> got;
    for (; !q.eof(); q.next()) got.push_back(q.fieldByName("N").asString());
    EXPECT_EQ(got, (std::vector<std::string>{"-923372036854775807", "5", "1234567890123456", "12345678901234567"}));
}

// Past 64 bits: stored, read back, summed, negated, compared and ordered
// with smaller values.
TEST(BigIntegers, NumberColumnPast64Bits)
{
    if (!OnServer())
        GTEST_SKIP() << "the embedded database turns a NUMBER value past 64 bits into a double as it stores it";
    TempDatabase data(TempDatabase::Content::Schema);
    data.exec(kTable);
    auto session = data.openSession();
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (1, 12345678901234567890)");
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (2, 5)");
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (3, -98765432109876543210)");
    // 2^63 does not fit a signed 64-bit integer, so it is bound as text and has to reach the
    // column with its digits intact.
    Execute(*session, "INSERT INTO ORBEX_GER.TBIG (K, N) VALUES (4, :N)", {{"N", std::string("9223372036854775808")}});
    using R = std::vector<Row>;
    EXPECT_EQ(QueryRows(*session, "SELECT K, N FROM ORBEX_GER.TBIG ORDER BY N"),
              (R{{"3", "-98765432109876543210"}, {"2", "5"}, {"4", "9223372036854775808"}, {"1", "12345678901234567890"}}));
    // Leaving out row 3, the negative one, makes 5 the minimum. The sum is 12345678901234567890 +
    // 5 + 9223372036854775808 = 21569050938089343703.
    EXPECT_EQ(QueryRows(*session, "SELECT SUM(N), -MAX(N), TO_CHAR(MIN(N)) FROM ORBEX_GER.TBIG WHERE K <> 3"),
              (R{{"21569050938089343703", "-12345678901234567890", "5"}}));
    // Row 4 is larger than the limit by exactly 1. Compared as doubles, both would round to 2^63
    // and the row would be lost.
    EXPECT_EQ(QueryRows(*session, "SELECT K FROM ORBEX_GER.TBIG WHERE N > 9223372036854775807 ORDER BY K"),
              (R{{"1"}, {"4"}}));
    auto database = data.openDatabase();
    db::Query q;
    q.databaseName = "Data_Base";
    q.sql().assign({"SELECT N FROM ORBEX_GER.TBIG WHERE K = 1"});
    q.open();
    // Reads the value through a dataset field as well, a different path from the session's
    // QueryRows above.
    EXPECT_EQ(q.fieldByName("N").asString(), "12345678901234567890");
}

} // namespace
