// Values stored into NUMBER columns as Oracle stores them: rounded to the
// column's scale (half away from zero) before the precision is checked, text
// read as a number. One row per case: a statement that stores, then the row
// it left or the ORA code it fails with. Every case runs on a real embedded
// database through the engine.
#include "platform/db/dialect/oracle_functions.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/statement.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <random>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

struct Store {
    const char* name;
    const char* sql;  // the statement that stores
    const char* read; // the query that reads what it left
    std::vector<Row> rows;
    const char* error; // the ORA code the statement fails with, or ""
};

std::ostream& operator<<(std::ostream& os, const Store& s) { return os << s.name; }

// Each case starts from this table holding one row (K = 1).
const char* const kTable = "CREATE TABLE ORBEX_GER.TV (K NUMBER(9,0), A NUMBER(15,2), B NUMBER(9), C NUMBER(9,3), "
                           "N NUMBER, T VARCHAR2(10), I INTEGER)";
const char* const kRow = "INSERT INTO ORBEX_GER.TV (K, A, B, C, N, T, I) VALUES (1, 0, 0, 0, 0, 'x', 0)";

class DialectStore : public ::testing::TestWithParam<Store> {
protected:
    static void SetUpTestSuite() { db_ = new TempDatabase(TempDatabase::Content::Schema); }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* DialectStore::db_ = nullptr;

TEST_P(DialectStore, AsOracle)
{
    const Store& c = GetParam();
    auto session = db_->openSession();
    Execute(*session, "DROP TABLE IF EXISTS ORBEX_GER.TV");
    Execute(*session, kTable);
    Execute(*session, kRow);
    if (*c.error) {
        try {
            Execute(*session, c.sql);
            ADD_FAILURE() << "expected " << c.error;
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(QueryRows(*session, "SELECT COUNT(*) FROM ORBEX_GER.TV"), (std::vector<Row>{{"1"}}));
        return;
    }
    Execute(*session, c.sql);
    EXPECT_EQ(QueryRows(*session, c.read), c.rows);
}

using R = std::vector<Row>;

const Store kStores[] = {
    {"InsertRoundsHalfAwayFromZero", "INSERT INTO ORBEX_GER.TV (K, A, B, C, I) VALUES (2, 1.005, 2.5, 1.0005, 0.5)",
     "SELECT A, B, C, I FROM ORBEX_GER.TV WHERE K = 2", R{{"1.01", "3", "1.001", "1"}}, ""},
    {"NegativeValuesRoundAwayFromZero", "INSERT INTO ORBEX_GER.TV (K, A, B, C) VALUES (2, -1.005, -2.5, -0.0005)",
     "SELECT A, B, C FROM ORBEX_GER.TV WHERE K = 2", R{{"-1.01", "-3", "-0.001"}}, ""},
    {"ColumnsInAnotherOrder", "INSERT INTO ORBEX_GER.TV (B, T, A, K) VALUES (1.4, '2.555', 2.555, 2)",
     "SELECT A, B, T FROM ORBEX_GER.TV WHERE K = 2", R{{"2.56", "1", "2.555"}}, ""},
    {"ComputedValuesRound", "INSERT INTO ORBEX_GER.TV (K, A, B) VALUES (2, 10 / 3, 7 / 2)",
     "SELECT A, B FROM ORBEX_GER.TV WHERE K = 2", R{{"3.33", "4"}}, ""},
    {"UnscaledNumberKeepsItsDecimals", "INSERT INTO ORBEX_GER.TV (K, N) VALUES (2, 1.23456)",
     "SELECT N FROM ORBEX_GER.TV WHERE K = 2", R{{"1.23456"}}, ""},
    {"InsertSelectRounds", "INSERT INTO ORBEX_GER.TV (K, A, B) SELECT K + 1, 2.675, K + 0.5 FROM ORBEX_GER.TV",
     "SELECT A, B FROM ORBEX_GER.TV WHERE K = 2", R{{"2.68", "2"}}, ""},
    {"InsertSelectOfAUnionRoundsEveryBranch",
     "INSERT INTO ORBEX_GER.TV (K, A) SELECT 2, 0.125 X FROM DUAL UNION ALL SELECT 3, -0.125 FROM DUAL",
     "SELECT K, A FROM ORBEX_GER.TV WHERE K > 1 ORDER BY K", R{{"2", "0.13"}, {"3", "-0.13"}}, ""},
    {"UpdateRounds", "UPDATE ORBEX_GER.TV SET A = 2.675, B = B + 0.5, T = 'y' WHERE K = 1",
     "SELECT A, B, T FROM ORBEX_GER.TV", R{{"2.68", "1", "y"}}, ""},
    {"UpdateThroughAnAliasRounds", "UPDATE ORBEX_GER.TV V SET V.A = 0.125, V.C = 1 / 3 WHERE V.K = 1",
     "SELECT A, C FROM ORBEX_GER.TV", R{{"0.13", "0.333"}}, ""},
    {"NumericTextIsStoredAsANumber", "UPDATE ORBEX_GER.TV SET A = '12.345', B = ' 7 '",
     "SELECT A + 0, B + 0 FROM ORBEX_GER.TV", R{{"12.35", "7"}}, ""},
    {"TextThatIsNotANumberFailsOnInsert", "INSERT INTO ORBEX_GER.TV (K, A) VALUES (2, 'abc')", "", {}, "ORA-01722"},
    {"TextThatIsNotANumberFailsOnUpdate", "UPDATE ORBEX_GER.TV SET B = '1x'", "", {}, "ORA-01722"},
    {"TextThatIsNotANumberFailsOnInsertSelect",
     "INSERT INTO ORBEX_GER.TV (K, C) SELECT 2, T FROM ORBEX_GER.TV",
     "",
     {},
     "ORA-01722"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, DialectStore, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

// A bound value is rounded too; the precision is checked on the rounded value.
TEST(DialectStoreChecks, BoundValuesRoundAndPrecisionSeesTheRoundedValue)
{
    TempDatabase db(TempDatabase::Content::Demo);
    auto s = db.openSession();
    const char* update = "UPDATE ORBEX_FIN.CHEQUE_PRE SET VALOR = :V WHERE SEQUENCIAL_CHEQUE_PRE = 1";
    const char* read = "SELECT VALOR FROM ORBEX_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE = 1";
    ASSERT_EQ(Execute(*s, update, {{"V", 1.005}}), 1);
    EXPECT_EQ(QueryRows(*s, read), (std::vector<Row>{{"1.01"}}));
    Execute(*s, update, {{"V", "-2.345"}});
    EXPECT_EQ(QueryRows(*s, read), (std::vector<Row>{{"-2.35"}}));
    Execute(*s, update, {{"V", 9999999999999.99}});
    EXPECT_EQ(QueryRows(*s, read), (std::vector<Row>{{"9999999999999.99"}}));
    // The precision is checked on the value as stored: 9999999999999.95 fits, a
    // value that comes to 10000000000000.00 does not.
    Execute(*s, "UPDATE ORBEX_FIN.CHEQUE_PRE SET VALOR = 99999999999999.5 / 10 WHERE SEQUENCIAL_CHEQUE_PRE = 1");
    EXPECT_EQ(QueryRows(*s, read), (std::vector<Row>{{"9999999999999.95"}}));
    try {
        Execute(*s, "UPDATE ORBEX_FIN.CHEQUE_PRE SET VALOR = 10000000000000 - 0.001 WHERE SEQUENCIAL_CHEQUE_PRE = 1");
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01438"), std::string::npos) << e.what();
    }
    try {
        Execute(*s, update, {{"V", "12,5"}});
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << e.what();
    }
    EXPECT_EQ(QueryRows(*s, read), (std::vector<Row>{{"9999999999999.95"}}));
}


// A parameter stored into a NUMBER column is rounded as the engine rounds a
// literal there: the same storage class and value whatever kind of value is
// bound, through a plain run and through a statement kept prepared (the
// cached updates' path), and the same error for text that is not a number.
struct BoundStore {
    const char* name;
    const char* column; // of TV
    db::Value bound;
    const char* literal; // the same value written in the statement
    const char* stored;  // typeof and quote of what it leaves, or the ORA code it fails with
};

std::ostream& operator<<(std::ostream& os, const BoundStore& s) { return os << s.name; }

class DialectStoreBound : public ::testing::TestWithParam<BoundStore> {
protected:
    static void SetUpTestSuite() { db_ = new TempDatabase(TempDatabase::Content::Schema); }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* DialectStoreBound::db_ = nullptr;

const char* const kBoundTable = "CREATE TABLE ORBEX_GER.TB (K NUMBER(9,0), A NUMBER(15,2), B NUMBER(9), "
                                "C NUMBER(9,3), N NUMBER, H NUMBER(9,-2), I INTEGER, T VARCHAR2(10))";

TEST_P(DialectStoreBound, AsALiteral)
{
    const BoundStore& c = GetParam();
    auto session = db_->openSession();
    Execute(*session, "DROP TABLE IF EXISTS ORBEX_GER.TB");
    Execute(*session, kBoundTable);
    const std::string col = c.column;
    auto stored = [&](int k) {
        return db_->scalar("SELECT typeof(" + col + ") || ' ' || quote(" + col + ") FROM ORBEX_GER.TB WHERE K = " +
                           std::to_string(k));
    };
    auto outcome = [&](const std::function<void()>& f, int k) -> std::string {
        try {
            f();
        } catch (const db::Error& e) {
            std::string m = e.what();
            return m.substr(0, m.find(':'));
        }
        return stored(k);
    };
    const std::string insert = "INSERT INTO ORBEX_GER.TB (K, " + col + ") VALUES (";
    // The literal, the parameter run plainly, the parameter through a prepared statement.
    std::string literal = outcome([&] { Execute(*session, insert + "1, " + c.literal + ")"); }, 1);
    std::string plain = outcome([&] { Execute(*session, insert + "2, :V)", {{"V", c.bound}}); }, 2);
    auto prepared = session->prepare(insert + ":K, :V)");
    std::string kept = outcome(
        [&] {
            prepared->run({{"K", db::Value(3)}, {"V", c.bound}});
        },
        3);
    EXPECT_EQ(literal, c.stored);
    EXPECT_EQ(plain, c.stored);
    EXPECT_EQ(kept, c.stored);
    // And through an update of the row the literal left.
    if (literal.rfind("ORA-", 0) != 0) {
        std::string updated = outcome(
            [&] {
                Execute(*session, "UPDATE ORBEX_GER.TB SET " + col + " = :V WHERE K = 1", {{"V", c.bound}});
            },
            1);
        EXPECT_EQ(updated, c.stored);
    }
}

const BoundStore kBoundStores[] = {
    {"FloatRoundsHalfAwayFromZero", "A", db::Value(1.005), "1.005", "real 1.01"},
    {"NegativeFloat", "A", db::Value(-0.125), "-0.125", "real -0.13"},
    {"FloatWithoutFraction", "A", db::Value(42.0), "42", "integer 42"},
    {"IntegerKeepsItsValue", "C", db::Value(123456), "123456", "integer 123456"},
    {"FloatToScaleZero", "B", db::Value(2.5), "2.5", "integer 3"},
    {"FloatIntoInteger", "I", db::Value(-0.5), "-0.5", "integer -1"},
    {"NumericText", "C", db::Value("1.0005"), "'1.0005'", "real 1.001"},
    {"TextWithBlanks", "B", db::Value(" 7 "), "' 7 '", "integer 7"},
    {"EmptyTextIsNull", "A", db::Value(""), "''", "null NULL"},
    {"Null", "A", db::Value(), "NULL", "null NULL"},
    {"UnscaledNumberAsItIs", "N", db::Value(1.23456), "1.23456", "real 1.23456"},
    {"NegativeScaleRoundsAnInteger", "H", db::Value(1250), "1250", "integer 1300"},
    {"NegativeScaleRoundsAFloat", "H", db::Value(-149.9), "-149.9", "integer -100"},
    {"TextThatIsNotANumber", "A", db::Value("12,5"), "'12,5'", "ORA-01722"},
    {"DateIntoANumber", "A", db::Value::dateTime(45000.5), "TO_DATE('2023-03-15 12:00:00', 'YYYY-MM-DD HH24:MI:SS')",
     "ORA-01722"},
};
INSTANTIATE_TEST_SUITE_P(Parameters, DialectStoreBound, ::testing::ValuesIn(kBoundStores),
                         [](const auto& info) { return std::string(info.param.name); });

// A parameter written twice is one placeholder: the value stored into the
// NUMBER column is rounded, the text column gets the value as bound.
TEST(DialectStoreChecks, AParameterUsedTwiceIsRoundedOnlyWhereANumberStoresIt)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    Execute(*s, kBoundTable);
    Execute(*s, "INSERT INTO ORBEX_GER.TB (K, A, T) VALUES (1, :V, :V)", {{"V", 2.675}});
    EXPECT_EQ(db.scalar("SELECT quote(A) || ' ' || quote(T) FROM ORBEX_GER.TB"), "2.68 '2.675'");
}


// The quick way of keeping a value that needs no rounding gives what Oracle's
// ROUND gives, bit for bit, over amounts and over values just beside them.
TEST(DialectStoreChecks, StoredRoundingMatchesRoundEverywhere)
{
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long long> digits(-99999999999LL, 99999999999LL);
    for (int scale = -2; scale <= 9; ++scale) {
        for (int i = 0; i < 20000; ++i) {
            const long long n = digits(rng);
            const double exp10 = std::pow(10.0, (i % 12) - 2);
            for (double v : {n / exp10, std::nextafter(n / exp10, 1e300), std::nextafter(n / exp10, -1e300),
                             static_cast<double>(n) * 0.5, n / 1000.0 + 0.0005}) {
                const double want = db::dialect::oracle::RoundDecimal(v, scale, false);
                const double got = db::sqlite::RoundStoredNumber(v, scale);
                ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                    << std::setprecision(17) << v << " at scale " << scale << ": " << got << " instead of " << want;
            }
        }
    }
}

} // namespace
