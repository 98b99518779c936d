// Oracle's answers for the SQL a host sends beyond the system's own
// statements: runs of signs, GREATEST/LEAST with nulls, casts, dates rounded
// and truncated by every format model, blank-padded CHAR comparisons, the
// built-ins NEXT_DAY & co. and the regular expressions, and integers past 15
// digits. One row per case: a statement and either the rows Oracle gives or
// the ORA code it fails with, on a real database through the engine (the
// embedded backend, and the server backend when ORBEX_TEST_DB names one).
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <string>

using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// One case for the single test body below, which compares rows or looks for an error depending on
// whether `error` is empty.
struct Answer {
    // Becomes part of the gtest name, so it must be unique within its group and hold only letters,
    // digits and underscores.
    const char* name;
    const char* sql;
    // Cells are compared as text and a null reads as "<null>". R{} means that no row comes back,
    // which differs from R{{"<null>"}}, one row holding a null.
    std::vector<Row> rows; // expected rows, when `error` is empty
    // Must not be a null pointer: the test reads its first character to choose the branch.
    const char* error;     // the ORA code the statement fails with, or ""
};

// gtest prints a parameter through this operator; without it a failure would show the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << a.name; }

// Every case reads these tables (and changes nothing).
const char* const kFixture =
    "CREATE TABLE ORBEX_GER.TA (K NUMBER(9,0) PRIMARY KEY, NOME VARCHAR2(20), VALOR NUMBER(15,2), "
    "  SIGLA CHAR(3), D DATE);"
    "INSERT INTO ORBEX_GER.TA VALUES (1, 'Ana', 10.5, 'AB ', '2024-05-16 14:35:40'),"
    "  (2, 'Bia', NULL, 'C  ', '2024-02-29 00:00:00'), (3, 'Caio', 2, NULL, NULL),"
    "  (4, 'Duda', 7.25, 'AB ', '2023-12-31 23:59:59');";

// The cases of a group share one database, which is possible because they only read. gtest treats
// each INSTANTIATE_TEST_SUITE_P group as a suite of its own, so the database is built and dropped
// once for each group, not once for each case.
class OracleAnswers : public ::testing::TestWithParam<Answer> {
protected:
    static void SetUpTestSuite()
    {
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        // The gaps in these rows carry many of the cases: K 2 has no VALOR, K 3 has neither SIGLA
        // nor D, and K 1 and 4 share the SIGLA 'AB '.
        db_->exec(kFixture);
    }
    static void TearDownTestSuite()
    {
        delete db_;
        // The pointer is static and is set again by the next group, so it must not keep the
        // address of a deleted database in between.
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* OracleAnswers::db_ = nullptr;

TEST_P(OracleAnswers, AsOracle)
{
    const Answer& a = GetParam();
    auto session = db_->openSession();
    if (*a.error) {
        try {
            // QueryRows runs inside the try so that an error counts whether it comes when the
            // statement starts or only when a row is read.
            auto got = QueryRows(*session, a.sql);
            ADD_FAILURE() << "expected " << a.error << ", got " << got.size() << " rows";
        } catch (const db::Error& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(a.error), std::string::npos) << m;
        }
        // Without this return the failing statement would run a second time outside the try.
        return;
    }
    // Row order counts in this comparison, so a statement that expects several rows needs an ORDER
    // BY.
    EXPECT_EQ(QueryRows(*session, a.sql), a.rows);
}

using R = std::vector<Row>;

// Replaces gtest's running numbers with the case's own name, as in
// Signs/OracleAnswers.AsOracle/DivideByTwoMinuses, so adding a case does not rename the others.
std::string CaseName(const ::testing::TestParamInfo<Answer>& info) { return info.param.name; }

// Any run of signs stands before an operand, after every binary operator.
const Answer kSigns[] = {
    {"DivideByTwoMinuses", "SELECT 6 / - - 3 FROM DUAL", R{{"2"}}, ""},
    {"DivideByPlusMinus", "SELECT 6 / + - 3 FROM DUAL", R{{"-2"}}, ""},
    {"DivideByMinusPlus", "SELECT 6 / - + 3 FROM DUAL", R{{"-2"}}, ""},
    {"DivideByThreeMinuses", "SELECT 6 / - - - 3 FROM DUAL", R{{"-2"}}, ""},
    {"MultiplyByTwoMinuses", "SELECT 6 * - - 3 FROM DUAL", R{{"18"}}, ""},
    {"SubtractTwoMinuses", "SELECT 6 - - - 3 FROM DUAL", R{{"3"}}, ""},
    {"ColumnsWithSigns", "SELECT K / + - K, VALOR / - + 2 FROM ORBEX_GER.TA WHERE K = 3", R{{"-1", "-1"}}, ""},
    {"DivideByZeroWithSignsFails", "SELECT 6 / - - 0 FROM DUAL", {}, "ORA-01476"},
    {"ConcatenateAfterSigns", "SELECT 'a' || - - 3 FROM DUAL", R{{"a3"}}, ""},
    {"ConcatenateSignsBefore", "SELECT - - 3 || 'a', 'b' || - + 2 || 'c' FROM DUAL", R{{"3a", "b-2c"}}, ""},
    {"SignsAloneBeforeAnOperand", "SELECT - - - 3, + - + 3 FROM DUAL", R{{"-3", "-3"}}, ""},
};
// The blanks between the signs matter, since two minuses side by side start an SQL comment; a
// translation that joined them would lose the rest of the line. An odd number of minuses negates
// the operand: 6 / - - - 3 is 6 / -3, or -2. In 6 - - - 3 the first minus subtracts and the other
// two cancel, which leaves 3. Signs bind tighter than ||, so 'b' || - + 2 || 'c' gives b-2c.
INSTANTIATE_TEST_SUITE_P(Signs, OracleAnswers, ::testing::ValuesIn(kSigns), CaseName);

// GREATEST and LEAST are null when any argument is null.
const Answer kGreatest[] = {
    {"GreatestOfNumbers", "SELECT GREATEST(1, 3, 2), LEAST(3, 1, 2) FROM DUAL", R{{"3", "1"}}, ""},
    {"GreatestWithANullIsNull", "SELECT GREATEST(1, NULL, 3) FROM DUAL", R{{"<null>"}}, ""},
    {"LeastWithANullIsNull", "SELECT LEAST(1, NULL, 3) FROM DUAL", R{{"<null>"}}, ""},
    {"GreatestWithANullColumn", "SELECT GREATEST(K, VALOR), LEAST(VALOR, K) FROM ORBEX_GER.TA WHERE K = 2",
     R{{"<null>", "<null>"}}, ""},
    {"GreatestOfTexts", "SELECT GREATEST('Ana', 'Bia'), LEAST('Ana', 'Bia') FROM DUAL", R{{"Bia", "Ana"}}, ""},
    {"GreatestOfTextsWithAnEmptyOne", "SELECT GREATEST('Ana', '') FROM DUAL", R{{"<null>"}}, ""},
};
// One null decides the result whatever its position: for K 2, VALOR is null and both functions
// return null although K is 2. Oracle treats the empty text as null, so GREATEST('Ana', '') is
// null too and not Ana.
INSTANTIATE_TEST_SUITE_P(GreatestLeast, OracleAnswers, ::testing::ValuesIn(kGreatest), CaseName);

// CAST to an integer or to NUMBER(p, s) rounds half away from zero; CAST to
// VARCHAR2(n) fails with ORA-25137 when the value is longer.
const Answer kCasts[] = {
    {"CastToIntegerRounds", "SELECT CAST(3.6 AS INTEGER), CAST(3.5 AS INTEGER), CAST(3.4 AS INTEGER) FROM DUAL",
     R{{"4", "4", "3"}}, ""},
    {"CastNegativeToIntegerRoundsAway", "SELECT CAST(-3.5 AS INTEGER), CAST(-3.4 AS INT) FROM DUAL",
     R{{"-4", "-3"}}, ""},
    {"CastTextToIntegerRounds", "SELECT CAST('2.5' AS INTEGER) FROM DUAL", R{{"3"}}, ""},
    {"CastColumnToNumberWithScale", "SELECT CAST(VALOR AS NUMBER(5,1)), CAST(VALOR AS NUMBER(5)) FROM ORBEX_GER.TA WHERE K = 4",
     R{{"7.3", "7"}}, ""},
    {"CastToNumber", "SELECT CAST('2.50' AS NUMBER), CAST(VALOR AS NUMBER) FROM ORBEX_GER.TA WHERE K = 4",
     R{{"2.5", "7.25"}}, ""},
    {"CastNonNumberToNumberFails", "SELECT CAST('x' AS NUMBER) FROM DUAL", {}, "ORA-01722"},
    {"CastNullToIntegerIsNull", "SELECT CAST(NULL AS INTEGER) FROM DUAL", R{{"<null>"}}, ""},
    {"CastNonNumberToIntegerFails", "SELECT CAST('x' AS INTEGER) FROM DUAL", {}, "ORA-01722"},
    {"CastToVarchar2", "SELECT CAST(123 AS VARCHAR2(10)), CAST('abc' AS NVARCHAR2(5)) FROM DUAL",
     R{{"123", "abc"}}, ""},
    {"CastToVarchar2OfAColumn", "SELECT CAST(NOME AS VARCHAR2(4)) FROM ORBEX_GER.TA WHERE K = 4", R{{"Duda"}}, ""},
    {"CastToAShortVarchar2Fails", "SELECT CAST('abcdef' AS VARCHAR2(3)) FROM DUAL", {}, "ORA-25137"},
    {"RoundBinaryDouble", "SELECT ROUND(CAST(2.567 AS BINARY_DOUBLE), 2) FROM DUAL", R{{"2.57"}}, ""},
    {"NothingIsEvaluatedWithoutARow", "SELECT 1 / 0 FROM DUAL WHERE 1 = 0", R{}, ""},
    {"NothingIsEvaluatedWithoutARowOfATable", "SELECT K / 0 FROM ORBEX_GER.TA WHERE K = 99", R{}, ""},
    {"ADivisionByZeroOnARowStillFails", "SELECT 1 / 0 FROM DUAL WHERE 1 = 1", {}, "ORA-01476"},
};
// VALOR is 7.25 for K 4, so NUMBER(5,1) gives 7.3 by rounding the half away from zero, and
// NUMBER(5), with no decimals, gives 7. In the same way -3.5 becomes -4 while -3.4 becomes -3.
// 'Duda' fills VARCHAR2(4) exactly and passes; six characters in VARCHAR2(3) do not. The last
// three cases belong together: 1 / 0 raises ORA-01476 only when the WHERE clause lets a row
// through, so a constant expression must not be computed ahead of the rows.
INSTANTIATE_TEST_SUITE_P(Casts, OracleAnswers, ::testing::ValuesIn(kCasts), CaseName);

// TRUNC and ROUND of a date by each format model. The week starts on Sunday
// (the Brazilian territory); 2024-05-16 is a Thursday.
#define TD(d) "TO_DATE('" d "', 'YYYY-MM-DD HH24:MI:SS')"
// Writes the time as well as the date, so a result that kept its hours or landed a second off
// fails the comparison, whatever the session's own date format is.
#define SHOW(x) "TO_CHAR(" x ", 'YYYY-MM-DD HH24:MI:SS')"
// Pastes its arguments into one SQL literal by joining adjacent strings, so each has to be a
// string literal and not a variable. With "TRUNC", a date and "Q" it yields SELECT
// TO_CHAR(TRUNC(TO_DATE(...), 'Q'), ...) FROM DUAL. It covers one date and one successful answer;
// cases that read a column or expect an error are written out in full at the end of the table.
#define DATE_CASE(name, fn, date, fmt, want) \
    {name, "SELECT " SHOW(fn "(" TD(date) ", '" fmt "')") " FROM DUAL", R{{want}}, ""}
// Centuries start in year 1, so 2024 truncates to 2001 and 2051 rounds up to 2101. Years round up
// from July 1, quarters from the 16th of their second month: May 16 goes to July 1, but May 15 at
// 23:00 goes back to April 1. An ISO year starts on the Monday of its first week, so it can begin
// in the calendar year before: 2021-01-02 lies in week 53 of ISO year 2020, which started on
// 2019-12-30.
const Answer kDates[] = {
    DATE_CASE("TruncCentury", "TRUNC", "2024-05-16 14:35:40", "CC", "2001-01-01 00:00:00"),
    DATE_CASE("TruncSignedCentury", "TRUNC", "1999-05-16 14:35:40", "SCC", "1901-01-01 00:00:00"),
    DATE_CASE("RoundCenturyDown", "ROUND", "2024-05-16 14:35:40", "CC", "2001-01-01 00:00:00"),
    DATE_CASE("RoundCenturyUp", "ROUND", "2051-03-01 00:00:00", "CC", "2101-01-01 00:00:00"),
    DATE_CASE("TruncYear", "TRUNC", "2024-05-16 14:35:40", "YYYY", "2024-01-01 00:00:00"),
    DATE_CASE("TruncYearSpelled", "TRUNC", "2024-05-16 14:35:40", "YEAR", "2024-01-01 00:00:00"),
    DATE_CASE("TruncSyyyy", "TRUNC", "2024-05-16 14:35:40", "SYYYY", "2024-01-01 00:00:00"),
    DATE_CASE("TruncYyy", "TRUNC", "2024-05-16 14:35:40", "YYY", "2024-01-01 00:00:00"),
    DATE_CASE("RoundYearDownOnJune30", "ROUND", "2024-06-30 23:59:59", "YEAR", "2024-01-01 00:00:00"),
    DATE_CASE("RoundYearUpOnJuly1", "ROUND", "2024-07-01 00:00:00", "YYYY", "2025-01-01 00:00:00"),
    DATE_CASE("TruncIsoYear", "TRUNC", "2024-05-16 14:35:40", "IYYY", "2024-01-01 00:00:00"),
    DATE_CASE("TruncIsoYearOfAWeek53", "TRUNC", "2021-01-02 10:00:00", "IYYY", "2019-12-30 00:00:00"),
    DATE_CASE("TruncIsoYearShort", "TRUNC", "2021-01-02 10:00:00", "IY", "2019-12-30 00:00:00"),
    DATE_CASE("TruncIsoYearI", "TRUNC", "2026-01-01 10:00:00", "I", "2025-12-29 00:00:00"),
    DATE_CASE("RoundIsoYearUp", "ROUND", "2024-07-01 00:00:00", "IYYY", "2024-12-30 00:00:00"),
    DATE_CASE("RoundIsoYearDown", "ROUND", "2024-05-16 00:00:00", "IYYY", "2024-01-01 00:00:00"),
    DATE_CASE("TruncQuarter", "TRUNC", "2024-05-16 14:35:40", "Q", "2024-04-01 00:00:00"),
    DATE_CASE("RoundQuarterUpOnThe16thOfItsSecondMonth", "ROUND", "2024-05-16 00:00:00", "Q", "2024-07-01 00:00:00"),
    DATE_CASE("RoundQuarterDownOnThe15th", "ROUND", "2024-05-15 23:00:00", "Q", "2024-04-01 00:00:00"),
    DATE_CASE("RoundQuarterIntoTheNextYear", "ROUND", "2024-11-20 00:00:00", "Q", "2025-01-01 00:00:00"),
    DATE_CASE("TruncMonth", "TRUNC", "2024-05-16 14:35:40", "MM", "2024-05-01 00:00:00"),
    DATE_CASE("TruncMonthRoman", "TRUNC", "2024-05-16 14:35:40", "RM", "2024-05-01 00:00:00"),
    DATE_CASE("RoundMonthUpOnThe16th", "ROUND", "2024-05-16 00:00:00", "MONTH", "2024-06-01 00:00:00"),
    DATE_CASE("RoundMonthDownOnThe15th", "ROUND", "2024-05-15 10:00:00", "MON", "2024-05-01 00:00:00"),
    DATE_CASE("TruncWeekOfTheYear", "TRUNC", "2024-05-16 14:35:40", "WW", "2024-05-13 00:00:00"),
    DATE_CASE("RoundWeekOfTheYearDown", "ROUND", "2024-05-16 00:00:00", "WW", "2024-05-13 00:00:00"),
    DATE_CASE("RoundWeekOfTheYearUp", "ROUND", "2024-05-17 00:00:00", "WW", "2024-05-20 00:00:00"),
    DATE_CASE("TruncIsoWeek", "TRUNC", "2024-05-16 14:35:40", "IW", "2024-05-13 00:00:00"),
    DATE_CASE("TruncIsoWeekOfASunday", "TRUNC", "2024-05-19 14:35:40", "IW", "2024-05-13 00:00:00"),
    DATE_CASE("RoundIsoWeekDown", "ROUND", "2024-05-16 00:00:00", "IW", "2024-05-13 00:00:00"),
    DATE_CASE("RoundIsoWeekUpAfterThursdayNoon", "ROUND", "2024-05-16 14:35:40", "IW", "2024-05-20 00:00:00"),
    DATE_CASE("TruncWeekOfTheMonth", "TRUNC", "2024-05-16 14:35:40", "W", "2024-05-15 00:00:00"),
    DATE_CASE("RoundWeekOfTheMonthDown", "ROUND", "2024-05-16 00:00:00", "W", "2024-05-15 00:00:00"),
    DATE_CASE("RoundWeekOfTheMonthUp", "ROUND", "2024-05-19 00:00:00", "W", "2024-05-22 00:00:00"),
    DATE_CASE("TruncDayOfTheWeekIsSunday", "TRUNC", "2024-05-16 14:35:40", "DAY", "2024-05-12 00:00:00"),
    DATE_CASE("TruncDy", "TRUNC", "2024-05-12 14:35:40", "DY", "2024-05-12 00:00:00"),
    DATE_CASE("TruncD", "TRUNC", "2024-05-18 23:59:59", "D", "2024-05-12 00:00:00"),
    DATE_CASE("RoundDayOfTheWeekDownOnWednesday", "ROUND", "2024-05-15 00:00:00", "DAY", "2024-05-12 00:00:00"),
    DATE_CASE("RoundDayOfTheWeekUpOnThursday", "ROUND", "2024-05-16 00:00:00", "D", "2024-05-19 00:00:00"),
    DATE_CASE("TruncDay", "TRUNC", "2024-05-16 14:35:40", "DD", "2024-05-16 00:00:00"),
    DATE_CASE("TruncDdd", "TRUNC", "2024-05-16 14:35:40", "DDD", "2024-05-16 00:00:00"),
    DATE_CASE("RoundJulianDayUpAtNoon", "ROUND", "2024-05-16 12:00:00", "J", "2024-05-17 00:00:00"),
    DATE_CASE("RoundDayDown", "ROUND", "2024-05-16 11:59:59", "DD", "2024-05-16 00:00:00"),
    DATE_CASE("TruncHour", "TRUNC", "2024-05-16 14:35:40", "HH", "2024-05-16 14:00:00"),
    DATE_CASE("TruncHour12", "TRUNC", "2024-05-16 14:35:40", "HH12", "2024-05-16 14:00:00"),
    DATE_CASE("RoundHour24", "ROUND", "2024-05-16 14:35:40", "HH24", "2024-05-16 15:00:00"),
    DATE_CASE("TruncMinute", "TRUNC", "2024-05-16 14:35:40", "MI", "2024-05-16 14:35:00"),
    DATE_CASE("RoundMinute", "ROUND", "2024-05-16 14:35:40", "MI", "2024-05-16 14:36:00"),
    DATE_CASE("RoundMinuteOverTheDay", "ROUND", "2024-12-31 23:59:30", "MI", "2025-01-01 00:00:00"),
    DATE_CASE("FormatInLowerCase", "TRUNC", "2024-05-16 14:35:40", "q", "2024-04-01 00:00:00"),
    {"TruncWithoutFormatIsTheDay", "SELECT " SHOW("TRUNC(D)") ", " SHOW("ROUND(D)") " FROM ORBEX_GER.TA WHERE K = 1",
     R{{"2024-05-16 00:00:00", "2024-05-17 00:00:00"}}, ""},
    {"RoundOfAColumnByQuarter", "SELECT " SHOW("ROUND(D, 'Q')") " FROM ORBEX_GER.TA WHERE K = 4",
     R{{"2024-01-01 00:00:00"}}, ""},
    {"NullDateOrFormatIsNull", "SELECT TRUNC(D, 'Q'), ROUND(D, 'IW') FROM ORBEX_GER.TA WHERE K = 3",
     R{{"<null>", "<null>"}}, ""},
    {"UnknownFormatFails", "SELECT TRUNC(D, 'XQ') FROM ORBEX_GER.TA WHERE K = 1", {}, "ORA-01898"},
};
// The week models differ in their first day. WW counts from January 1, a Monday in 2024, and gives
// May 13; IW starts on Monday; W counts from the 1st of the month and gives May 15; DAY, DY and D
// start on Sunday and give May 12. Rounding turns up after three and a half days: with IW,
// Thursday May 16 at midnight goes back to the 13th, and at 14:35:40 forward to the 20th. With D
// the same midnight is already four days after Sunday, so it goes to the 19th.
INSTANTIATE_TEST_SUITE_P(Dates, OracleAnswers, ::testing::ValuesIn(kDates), CaseName);

// CHAR values compare blank-padded: trailing blanks do not count.
const Answer kChars[] = {
    {"CastToCharEqualsTheLiteral", "SELECT COUNT(*) FROM DUAL WHERE CAST('a' AS CHAR(3)) = 'a'", R{{"1"}}, ""},
    {"CastToCharEqualsAPaddedLiteral", "SELECT COUNT(*) FROM DUAL WHERE 'a  ' = CAST('a' AS CHAR(5))", R{{"1"}}, ""},
    {"CastToCharIsLongerThanItsText", "SELECT LENGTH(CAST('a' AS CHAR(3))) FROM DUAL", R{{"3"}}, ""},
    {"CastToCharDiffers", "SELECT COUNT(*) FROM DUAL WHERE CAST('a' AS CHAR(3)) = 'b'", R{{"0"}}, ""},
    {"TwoCastsToCharOfDifferentLengths",
     "SELECT COUNT(*) FROM DUAL WHERE CAST('ab' AS CHAR(3)) = CAST('ab' AS CHAR(6))", R{{"1"}}, ""},
    {"CastToCharInACase", "SELECT CASE WHEN CAST(NOME AS CHAR(10)) = 'Ana' THEN 1 ELSE 0 END FROM ORBEX_GER.TA WHERE K = 1",
     R{{"1"}}, ""},
    {"CharColumnEqualsTheLiteral", "SELECT K FROM ORBEX_GER.TA WHERE SIGLA = 'AB' ORDER BY K", R{{"1"}, {"4"}}, ""},
    {"CharColumnLessThanTheLiteral", "SELECT K FROM ORBEX_GER.TA WHERE SIGLA < 'AC' ORDER BY K", R{{"1"}, {"4"}}, ""},
};
// The padding stays in the value, as the LENGTH of 3 shows; only the comparison ignores it. That
// has to hold with the CHAR on either side, between CHARs of different lengths, inside a CASE and
// for a column. SIGLA is stored as 'AB ' for K 1 and 4, so it equals 'AB' and also sorts before
// 'AC'; K 3 drops out of both queries because its SIGLA is null.
INSTANTIATE_TEST_SUITE_P(Chars, OracleAnswers, ::testing::ValuesIn(kChars), CaseName);

// Built-ins: their answers, their nulls and their errors.
const Answer kBuiltins[] = {
    {"NextDayByName", "SELECT " SHOW("NEXT_DAY(" TD("2024-05-16 14:35:40") ", 'SEGUNDA')") " FROM DUAL",
     R{{"2024-05-20 14:35:40"}}, ""},
    {"NextDayOfTheSameWeekDayIsAWeekLater",
     "SELECT " SHOW("NEXT_DAY(" TD("2024-05-16 00:00:00") ", 'QUINTA-FEIRA')") " FROM DUAL",
     R{{"2024-05-23 00:00:00"}}, ""},
    {"NextDayByAbbreviation", "SELECT " SHOW("NEXT_DAY(" TD("2024-05-16 00:00:00") ", 'dom')") " FROM DUAL",
     R{{"2024-05-19 00:00:00"}}, ""},
    {"NextDayOfNullIsNull", "SELECT NEXT_DAY(D, 'SEGUNDA'), NEXT_DAY(SYSDATE, NULL) FROM ORBEX_GER.TA WHERE K = 3",
     R{{"<null>", "<null>"}}, ""},
    {"NextDayOfAnUnknownDayFails", "SELECT NEXT_DAY(SYSDATE, 'MONDAY') FROM DUAL", {}, "ORA-01846"},
    {"LnnvlOfFalseAndNull", "SELECT K FROM ORBEX_GER.TA WHERE LNNVL(VALOR > 5) ORDER BY K", R{{"2"}, {"3"}}, ""},
    {"LnnvlOfTrue", "SELECT COUNT(*) FROM DUAL WHERE LNNVL(1 = 1)", R{{"0"}}, ""},
    {"Bitand", "SELECT BITAND(12, 10), BITAND(5, 0), BITAND(-1, 7) FROM DUAL", R{{"8", "0", "7"}}, ""},
    {"BitandOfNullIsNull", "SELECT BITAND(VALOR, 1) FROM ORBEX_GER.TA WHERE K = 2", R{{"<null>"}}, ""},
    {"NanvlOfANumber", "SELECT NANVL(2.5, 0), NANVL(NULL, 1) FROM DUAL", R{{"2.5", "<null>"}}, ""},
    {"Remainder", "SELECT REMAINDER(11, 4), REMAINDER(10, 3), REMAINDER(-11, 4), REMAINDER(9, 4) FROM DUAL",
     R{{"-1", "1", "1", "1"}}, ""},
    {"RemainderOfNullIsNull", "SELECT REMAINDER(VALOR, 2) FROM ORBEX_GER.TA WHERE K = 2", R{{"<null>"}}, ""},
    {"RemainderByZeroFails", "SELECT REMAINDER(11, 0) FROM DUAL", {}, "ORA-01476"},
    {"LengthbCountsBytes", "SELECT LENGTHB('ação'), LENGTH('ação'), LENGTHB(NULL) FROM DUAL",
     R{{"6", "4", "<null>"}}, ""},
    {"SubstrbCutsBytes", "SELECT SUBSTRB('ação', 1, 3), SUBSTRB('abcdef', -3, 2), SUBSTRB('abc', 5) FROM DUAL",
     R{{"aç", "de", "<null>"}}, ""},
    {"ListaggInOrder",
     "SELECT LISTAGG(NOME, ', ') WITHIN GROUP (ORDER BY NOME DESC) FROM ORBEX_GER.TA",
     R{{"Duda, Caio, Bia, Ana"}}, ""},
    {"ListaggPerGroupSkipsNulls",
     "SELECT SIGLA, LISTAGG(VALOR, ';') WITHIN GROUP (ORDER BY K) FROM ORBEX_GER.TA GROUP BY SIGLA ORDER BY SIGLA",
     R{{"AB ", "10.5;7.25"}, {"C  ", "<null>"}, {"<null>", "2"}}, ""},
    {"ListaggWithoutDelimiter", "SELECT LISTAGG(K) WITHIN GROUP (ORDER BY K DESC) FROM ORBEX_GER.TA", R{{"4321"}},
     ""},
    {"MedianOfAnOddCount", "SELECT MEDIAN(VALOR) FROM ORBEX_GER.TA", R{{"7.25"}}, ""},
    {"MedianOfAnEvenCount", "SELECT MEDIAN(K) FROM ORBEX_GER.TA", R{{"2.5"}}, ""},
    {"MedianPerGroup", "SELECT SIGLA, MEDIAN(VALOR) FROM ORBEX_GER.TA GROUP BY SIGLA ORDER BY SIGLA",
     R{{"AB ", "8.875"}, {"C  ", "<null>"}, {"<null>", "2"}}, ""},
};
// REMAINDER subtracts the nearest multiple, not the one below: 11 / 4 is 2.75, which rounds to 3,
// and 11 - 12 is -1. LNNVL is true for false and for null, so VALOR > 5 yields K 3 (VALOR 2) and K
// 2 (null). NEXT_DAY keeps the time, moves a full week when the day already matches, and takes
// Portuguese day names, which is why MONDAY fails. The letters ç and ã take two bytes each: 'ação'
// has 4 characters and 6 bytes. MEDIAN averages the two middle values: 10.5 and 7.25 give 8.875.
INSTANTIATE_TEST_SUITE_P(Builtins, OracleAnswers, ::testing::ValuesIn(kBuiltins), CaseName);

// Regular expressions: Oracle's POSIX syntax and its match parameters.
const Answer kRegexps[] = {
    {"RegexpLike", "SELECT K FROM ORBEX_GER.TA WHERE REGEXP_LIKE(NOME, '^[A-C]') ORDER BY K", R{{"1"}, {"2"}, {"3"}},
     ""},
    {"RegexpLikeIgnoringCase", "SELECT K FROM ORBEX_GER.TA WHERE REGEXP_LIKE(NOME, '^d', 'i')", R{{"4"}}, ""},
    {"RegexpLikeIsCaseSensitive", "SELECT COUNT(*) FROM ORBEX_GER.TA WHERE REGEXP_LIKE(NOME, '^d')", R{{"0"}}, ""},
    {"RegexpLikeLastParameterWins", "SELECT COUNT(*) FROM ORBEX_GER.TA WHERE REGEXP_LIKE(NOME, '^d', 'ic')",
     R{{"0"}}, ""},
    {"RegexpLikeOfNullIsNotTrue", "SELECT COUNT(*) FROM ORBEX_GER.TA WHERE REGEXP_LIKE(SIGLA, NULL)", R{{"0"}}, ""},
    {"RegexpSubstr", "SELECT REGEXP_SUBSTR('ab12cd345', '[0-9]+'), REGEXP_SUBSTR('ab12cd345', '[0-9]+', 1, 2) FROM DUAL",
     R{{"12", "345"}}, ""},
    {"RegexpSubstrFromAPosition", "SELECT REGEXP_SUBSTR('ab12cd345', '[0-9]+', 5) FROM DUAL", R{{"345"}}, ""},
    {"RegexpSubstrWithoutMatchIsNull", "SELECT REGEXP_SUBSTR('abc', '[0-9]') FROM DUAL", R{{"<null>"}}, ""},
    {"RegexpSubstrOfASubexpression", "SELECT REGEXP_SUBSTR('ana-123', '([a-z]+)-([0-9]+)', 1, 1, NULL, 2) FROM DUAL",
     R{{"123"}}, ""},
    {"RegexpSubstrPosixClass", "SELECT REGEXP_SUBSTR('x  ação1', '[[:alpha:]]+', 2) FROM DUAL", R{{"ação"}}, ""},
    {"RegexpInstr", "SELECT REGEXP_INSTR('ab12cd345', '[0-9]+'), REGEXP_INSTR('ab12cd345', '[0-9]+', 1, 2, 1) FROM DUAL",
     R{{"3", "10"}}, ""},
    {"RegexpInstrWithoutMatchIsZero", "SELECT REGEXP_INSTR('abc', 'z') FROM DUAL", R{{"0"}}, ""},
    {"RegexpInstrCountsCharacters", "SELECT REGEXP_INSTR('ação', 'o') FROM DUAL", R{{"4"}}, ""},
    {"RegexpReplace", "SELECT REGEXP_REPLACE('a1b22c333', '[0-9]+', '#') FROM DUAL", R{{"a#b#c#"}}, ""},
    {"RegexpReplaceWithBackReferences", "SELECT REGEXP_REPLACE('2024-05-16', '([0-9]+)-([0-9]+)-([0-9]+)', '\\3/\\2/\\1') FROM DUAL",
     R{{"16/05/2024"}}, ""},
    {"RegexpReplaceOneOccurrence", "SELECT REGEXP_REPLACE('a1b2c3', '[0-9]', 'X', 1, 2) FROM DUAL", R{{"a1bXc3"}}, ""},
    {"RegexpReplaceRemovingAll", "SELECT REGEXP_REPLACE('123', '[0-9]') FROM DUAL", R{{"<null>"}}, ""},
    {"RegexpReplaceOfNullPatternKeepsTheText", "SELECT REGEXP_REPLACE('abc', NULL, 'x') FROM DUAL", R{{"abc"}}, ""},
    {"RegexpCount", "SELECT REGEXP_COUNT('banana', 'an'), REGEXP_COUNT('banana', 'A', 1, 'i') FROM DUAL",
     R{{"2", "3"}}, ""},
    {"RegexpCountFromAPosition", "SELECT REGEXP_COUNT('banana', 'a', 3) FROM DUAL", R{{"2"}}, ""},
    {"RegexpDotMatchesNewlineWithN",
     "SELECT REGEXP_COUNT('a' || CHR(10) || 'b', 'a.b'), REGEXP_COUNT('a' || CHR(10) || 'b', 'a.b', 1, 'n') FROM DUAL",
     R{{"0", "1"}}, ""},
    {"RegexpMultilineWithM",
     "SELECT REGEXP_COUNT('ab' || CHR(10) || 'ac', '^a'), REGEXP_COUNT('ab' || CHR(10) || 'ac', '^a', 1, 'm') FROM DUAL",
     R{{"1", "2"}}, ""},
    {"RegexpExtendedWithX", "SELECT REGEXP_SUBSTR('abc123', '[a-z] + [0-9]', 1, 1, 'x') FROM DUAL", R{{"abc1"}}, ""},
    {"RegexpBadMatchParameterFails", "SELECT REGEXP_COUNT('abc', 'a', 1, 'z') FROM DUAL", {}, "ORA-01760"},
    {"RegexpBadPatternFails", "SELECT REGEXP_SUBSTR('abc', '(a') FROM DUAL", {}, "ORA-12725"},
};
// Positions count characters from 1, so the o of 'ação' is at 4, not at its byte position 6. In
// 'ab12cd345' the second number fills 7 to 9, and REGEXP_INSTR with a final 1 returns the position
// after it, 10. When match parameters conflict the last wins: 'ic' is case-sensitive. With 'x'
// blanks in the pattern are ignored, so '[a-z] + [0-9]' finds abc1. A replacement that leaves
// nothing is null, while a null pattern leaves the text unchanged. The doubled backslashes are C++
// escapes; the SQL receives \3/\2/\1.
INSTANTIATE_TEST_SUITE_P(Regexps, OracleAnswers, ::testing::ValuesIn(kRegexps), CaseName);

// Integers keep their digits past 15 and past 2^63, up to NUMBER's 38.
const Answer kBigNumbers[] = {
    {"TwentyDigitLiteral", "SELECT TO_CHAR(12345678901234567890) FROM DUAL", R{{"12345678901234567890"}}, ""},
    {"EighteenDigitLiteral", "SELECT TO_CHAR(123456789012345678) FROM DUAL", R{{"123456789012345678"}}, ""},
    {"NegativeTwentyDigitLiteral", "SELECT TO_CHAR(0 - 12345678901234567890) FROM DUAL", R{{"-12345678901234567890"}}, ""},
    {"DivisionOfBigIntegers", "SELECT TO_CHAR(200000000000000000000 / 8) FROM DUAL", R{{"25000000000000000000"}}, ""},
    {"ThirtyEightDigitLiteral", "SELECT TO_CHAR(12345678901234567890123456789012345678) FROM DUAL",
     R{{"12345678901234567890123456789012345678"}}, ""},
    {"SumPast2To63", "SELECT TO_CHAR(9223372036854775807 + 1) FROM DUAL", R{{"9223372036854775808"}}, ""},
    {"ProductPast2To63", "SELECT TO_CHAR(12345678901 * 12345678901) FROM DUAL", R{{"152415787526596567801"}}, ""},
    {"DifferenceOfBigIntegers", "SELECT TO_CHAR(100000000000000000000 - 1) FROM DUAL", R{{"99999999999999999999"}},
     ""},
    {"BigIntegersReadAsThemselves", "SELECT 12345678901234567890, 9223372036854775807 + 1, 12345678901234567 FROM DUAL",
     R{{"12345678901234567890", "9223372036854775808", "12345678901234567"}}, ""},
    {"MinusBeforeABigLiteral", "SELECT -12345678901234567890, TO_CHAR(- -12345678901234567890), -9223372036854775808 FROM DUAL",
     R{{"-12345678901234567890", "12345678901234567890", "-9223372036854775808"}}, ""},
    {"MinusBeforeABigSum", "SELECT TO_CHAR(-(9223372036854775807 + 10)), -ABS(-12345678901234567890) FROM DUAL",
     R{{"-9223372036854775817", "-12345678901234567890"}}, ""},
    {"AbsOfBigIntegers", "SELECT ABS(-12345678901234567890), ABS(-9223372036854775807 - 1), ABS(-7) FROM DUAL",
     R{{"12345678901234567890", "9223372036854775808", "7"}}, ""},
    {"ModOfBigIntegers", "SELECT MOD(12345678901234567890, 1000), MOD(-12345678901234567890, 7), "
     "MOD(12345678901234567890, 0) FROM DUAL",
     R{{"890", "-1", "12345678901234567890"}}, ""},
    {"RoundOfBigIntegers",
     "SELECT ROUND(12345678901234567890, -2), ROUND(-12345678901234567850, -2), ROUND(12345678901234567890), "
     "ROUND(12345678901234567890, 2) FROM DUAL",
     R{{"12345678901234567900", "-12345678901234567900", "12345678901234567890", "12345678901234567890"}}, ""},
    {"TruncOfBigIntegers", "SELECT TRUNC(12345678901234567890, -2), TRUNC(-12345678901234567890, -3) FROM DUAL",
     R{{"12345678901234567800", "-12345678901234567000"}}, ""},
    {"BigIntegersMixedWithDecimals",
     "SELECT TO_CHAR(12345678901234567890 + 0.5), TO_CHAR((12345678901234567890 + 0.25) * 2), "
     "TO_CHAR(0.75 - 12345678901234567890) FROM DUAL",
     R{{"12345678901234567890.5", "24691357802469135780.5", "-12345678901234567889.25"}}, ""},
    {"SeventeenDigitsKeepTheirLast", "SELECT 12345678901234567 * 1, ROUND(12345678901234567, -1) FROM DUAL",
     R{{"12345678901234567", "12345678901234570"}}, ""},
};
// A double holds integers exactly only up to 2^53, about 16 digits, and 64-bit integers end at
// 9223372036854775807, so these results need exact arithmetic beyond both. The literal
// 9223372036854775808 is already past that end before its minus applies. MOD takes the sign of the
// dividend, and a zero divisor returns the dividend instead of failing. Rounding to hundreds takes
// -...850 away from zero to -...900, while TRUNC only cuts digits. Fractions must survive too:
// 0.75 - 12345678901234567890 ends in 889.25.
INSTANTIATE_TEST_SUITE_P(BigNumbers, OracleAnswers, ::testing::ValuesIn(kBigNumbers), CaseName);

// A query that selects no row computes nothing of its select list: a call
// that fails on its constant arguments fails only once a row is read.
const Answer kNoRowNoError[] = {
    {"ToNumberOfNoRow", "SELECT TO_NUMBER('x') FROM ORBEX_GER.TA WHERE 1 = 0", R{}, ""},
    {"SqrtOfNoRow", "SELECT SQRT(-1) FROM DUAL WHERE 1 = 0", R{}, ""},
    {"ToDateOfNoRow", "SELECT TO_DATE('x', 'DD/MM/YYYY') FROM ORBEX_GER.TA WHERE K > 10", R{}, ""},
    {"TextPlusNumberOfNoRow", "SELECT 'x' + 1 FROM ORBEX_GER.TA WHERE K > 10", R{}, ""},
    {"ParenthesizedCallOfNoRow", "SELECT (SQRT(-1)), 1 + (TO_NUMBER('y')) FROM DUAL WHERE 1 = 0", R{}, ""},
    {"CallInACaseOfNoRow", "SELECT CASE WHEN K > 0 THEN TO_NUMBER('x') END FROM ORBEX_GER.TA WHERE K > 10", R{}, ""},
    {"CastOfNoRow", "SELECT CAST('x' AS NUMBER(5,2)) FROM ORBEX_GER.TA WHERE K > 10", R{}, ""},
    {"NestedCallsOfNoRow", "SELECT TO_CHAR(SQRT(-4) + 1), K FROM ORBEX_GER.TA WHERE NOME = 'Zeca'", R{}, ""},
    {"ToNumberOfARowFails", "SELECT TO_NUMBER('x') FROM ORBEX_GER.TA WHERE K = 1", {}, "ORA-01722"},
    {"SqrtOfARowFails", "SELECT SQRT(-1) FROM DUAL WHERE 1 = 1", {}, "ORA-01428"},
    {"ToDateOfARowFails", "SELECT TO_DATE('x', 'DD/MM/YYYY') FROM ORBEX_GER.TA WHERE K = 2", {}, "ORA-01858"},
    {"ConstantCallsOfEveryRow",
     "SELECT K, SQRT(4), TO_NUMBER('12') + 1, TO_CHAR(TO_DATE('05/06/2024', 'DD/MM/YYYY'), 'YYYY') "
     "FROM ORBEX_GER.TA WHERE K <= 2 ORDER BY K",
     R{{"1", "2", "13", "2024"}, {"2", "2", "13", "2024"}}, ""},
};
// Arguments such as 'x' or -1 are constant, so an engine could compute the call before reading any
// row; these cases forbid the error that would cause. The rows are excluded both by a constant
// condition, 1 = 0, and by one that needs the table, such as K > 10 when K ends at 4. The rule
// also holds inside parentheses, CASE, CAST and nested calls. The three failing cases show that
// the error still comes once a row is read, and the last that constant calls give their value on
// every row: SQRT(4) is 2 for K 1 and 2.
INSTANTIATE_TEST_SUITE_P(NoRowNoError, OracleAnswers, ::testing::ValuesIn(kNoRowNoError), CaseName);

} // namespace
