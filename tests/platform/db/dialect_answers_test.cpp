// Oracle's answers and Oracle's errors on the embedded backend, one row per
// case: a statement and either the rows Oracle gives or the ORA code it fails
// with. Every case runs on a real embedded database through the engine.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <string>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// One row of a table below. Its SQL runs through DialectAnswers, and `error` picks the branch: an
// empty string means `rows` is compared, anything else means the statement has to throw. A row
// fills one of the two and leaves the other empty, so a failing case is written with `{}` for its
// rows.
struct Answer {
    // Becomes the last part of the test's name, so it has to be unique within its table and made
    // of letters and digits only; GoogleTest rejects a duplicate or a name with blanks or
    // punctuation.
    const char* name;
    const char* sql;
    // Values are compared as text, in column order, with a null written as "<null>". The order of
    // the rows counts too, so a statement giving several rows needs an ORDER BY, or a tree walk
    // whose order is settled.
    std::vector<Row> rows; // expected rows, when `error` is empty
    // Must not be a null pointer, because the test reads its first character. It may hold more
    // than the code, since it is searched for inside the message.
    const char* error;     // the ORA code the statement fails with, or ""
};

// GoogleTest finds this through the argument's namespace and prints the case name when a test
// fails; without it the parameter would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << a.name; }

// Every case reads these tables (and changes nothing).
const char* const kFixture =
    "CREATE TABLE ORBEX_GER.TN (K NUMBER(9,0) PRIMARY KEY, NOME VARCHAR2(20), VALOR NUMBER(15,2), "
    "  COD VARCHAR2(10), SIGLA CHAR(3), PAI NUMBER(9,0));"
    "INSERT INTO ORBEX_GER.TN VALUES (1, 'Ana', 10.1, '10', 'AB ', NULL), (2, NULL, NULL, '9', 'B  ', 1),"
    "  (3, 'Caio', 0.2, '010', NULL, 1), (4, 'Bia', 0.1, '100', 'C  ', 2), (5, 'Duda', 0.7, NULL, 'AB ', 4);"
    "CREATE TABLE ORBEX_GER.TM (K NUMBER(9,0), Q NUMBER(9,0));"
    "INSERT INTO ORBEX_GER.TM VALUES (1, 10), (2, 20), (2, 21), (3, 0);"
    "CREATE TABLE ORBEX_GER.TX (C VARCHAR2(5));"
    "INSERT INTO ORBEX_GER.TX VALUES ('1'), ('A');"
    "CREATE TABLE ORBEX_GER.TD (D DATE);"
    "INSERT INTO ORBEX_GER.TD VALUES ('2024-02-28 00:00:00');";

// Holds one database for a whole instantiation. GoogleTest treats each INSTANTIATE_TEST_SUITE_P
// below as a suite of its own, so set-up and tear-down run once per table, not once per case and
// not once for the program. Within a table the cases share the data, and a case that changed a row
// could alter the answer of a later one.
class DialectAnswers : public ::testing::TestWithParam<Answer> {
protected:
    static void SetUpTestSuite()
    {
        // The schema content has to be there first: the fixture creates its tables inside
        // ORBEX_GER, and the sequences used further down are not created by the fixture.
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        // The data is picked for its edges, so changing a row moves expected answers in several
        // tables. COD holds '10' and '010', equal as numbers but not as text. TM has K = 2 twice,
        // which makes a scalar sub-query fail, and a Q of 0 to divide by. TX mixes '1' with 'A',
        // which is no number. Row 2 of TN has a null NOME and VALOR for the ordering and null
        // cases.
        db_->exec(kFixture);
    }
    static void TearDownTestSuite()
    {
        delete db_;
        // The next instantiation assigns a new database here, so no dangling pointer is left
        // between the two.
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* DialectAnswers::db_ = nullptr;

TEST_P(DialectAnswers, AsOracle)
{
    const Answer& a = GetParam();
    // A new session for each case on the shared database, closed when the case ends, so that no
    // case leans on what an earlier one did in its session.
    auto session = db_->openSession();
    if (*a.error) {
        // Only db::Error is accepted as the expected failure. Another exception type leaves the
        // test body, and GoogleTest reports it as a failure.
        try {
            auto got = QueryRows(*session, a.sql);
            // Reached only when the statement succeeded. Without this line a missing error would
            // pass unnoticed, because the catch block with the check would never run.
            ADD_FAILURE() << "expected " << a.error << ", got " << got.size() << " rows";
        } catch (const db::Error& e) {
            std::string m = e.what();
            // A search and not an equality, so the text around the code is free to vary; the whole
            // message is printed when the code is missing.
            EXPECT_NE(m.find(a.error), std::string::npos) << m;
        }
        // Keeps a failing case from running its statement a second time below, outside the try
        // block.
        return;
    }
    EXPECT_EQ(QueryRows(*session, a.sql), a.rows);
}

using R = std::vector<Row>;

// Nulls come last in ascending order and first in descending order.
const Answer kNulls[] = {
    {"AscendingPutsNullsLast", "SELECT NOME FROM ORBEX_GER.TN ORDER BY NOME",
     R{{"Ana"}, {"Bia"}, {"Caio"}, {"Duda"}, {"<null>"}}, ""},
    {"DescendingPutsNullsFirst", "SELECT NOME FROM ORBEX_GER.TN ORDER BY NOME DESC",
     R{{"<null>"}, {"Duda"}, {"Caio"}, {"Bia"}, {"Ana"}}, ""},
    {"ExplicitNullsFirstIsKept", "SELECT NOME FROM ORBEX_GER.TN ORDER BY NOME ASC NULLS FIRST",
     R{{"<null>"}, {"Ana"}, {"Bia"}, {"Caio"}, {"Duda"}}, ""},
    {"ExplicitNullsLastIsKept", "SELECT NOME FROM ORBEX_GER.TN ORDER BY NOME DESC NULLS LAST",
     R{{"Duda"}, {"Caio"}, {"Bia"}, {"Ana"}, {"<null>"}}, ""},
    {"ByPosition", "SELECT K, VALOR FROM ORBEX_GER.TN ORDER BY 2, 1",
     R{{"4", "0.1"}, {"3", "0.2"}, {"5", "0.7"}, {"1", "10.1"}, {"2", "<null>"}}, ""},
    {"ByPositionDescending", "SELECT K, VALOR FROM ORBEX_GER.TN WHERE K < 4 ORDER BY 2 DESC",
     R{{"2", "<null>"}, {"1", "10.1"}, {"3", "0.2"}}, ""},
    {"ByAlias", "SELECT NOME APELIDO FROM ORBEX_GER.TN WHERE K < 4 ORDER BY APELIDO", R{{"Ana"}, {"Caio"}, {"<null>"}},
     ""},
    {"ByQuotedAliasWithTheTitleClickMarker",
     "SELECT * FROM (SELECT K, NOME \"Nome\" FROM ORBEX_GER.TN WHERE K < 4) X\n/* Clausula ORDER BY */\n"
     "ORDER BY \"Nome\" DESC /* ORDER DESC */",
     R{{"2", "<null>"}, {"3", "Caio"}, {"1", "Ana"}}, ""},
    {"AscendingTitleClickMarker",
     "SELECT * FROM (SELECT K, NOME \"Nome\" FROM ORBEX_GER.TN WHERE K < 4) X\n/* Clausula WHERE */\n"
     "/* Clausula ORDER BY */\nORDER BY \"Nome\" ASC /* ORDER ASC */",
     R{{"1", "Ana"}, {"3", "Caio"}, {"2", "<null>"}}, ""},
    {"SetOperation", "SELECT NOME FROM ORBEX_GER.TN WHERE K <= 2 UNION SELECT 'Zeca' FROM DUAL ORDER BY 1",
     R{{"Ana"}, {"Zeca"}, {"<null>"}}, ""},
    {"SetOperationDescending",
     "SELECT NOME FROM ORBEX_GER.TN WHERE K <= 2 UNION ALL SELECT 'Zeca' FROM DUAL ORDER BY 1 DESC",
     R{{"<null>"}, {"Zeca"}, {"Ana"}}, ""},
    {"SeveralKeys", "SELECT K FROM ORBEX_GER.TN ORDER BY COD DESC, SIGLA", R{{"5"}, {"2"}, {"4"}, {"1"}, {"3"}}, ""},
    {"InsideAnAnalyticFunction", "SELECT K, ROW_NUMBER() OVER (ORDER BY VALOR) N FROM ORBEX_GER.TN ORDER BY K",
     R{{"1", "4"}, {"2", "5"}, {"3", "2"}, {"4", "1"}, {"5", "3"}}, ""},
    {"InASubQuery", "SELECT NOME FROM (SELECT NOME FROM ORBEX_GER.TN ORDER BY NOME DESC) WHERE ROWNUM = 1",
     R{{"<null>"}}, ""},
};
INSTANTIATE_TEST_SUITE_P(Nulls, DialectAnswers, ::testing::ValuesIn(kNulls),
                         [](const auto& info) { return std::string(info.param.name); });

// A scalar sub-query gives one row at most; a division by zero fails.
const Answer kChecks[] = {
    {"ScalarSubQueryWithOneRow", "SELECT (SELECT NOME FROM ORBEX_GER.TN WHERE K = 1) FROM DUAL", R{{"Ana"}}, ""},
    {"ScalarSubQueryWithoutRowsIsNull", "SELECT (SELECT NOME FROM ORBEX_GER.TN WHERE K = 99) N FROM DUAL",
     R{{"<null>"}}, ""},
    {"ScalarSubQueryWithTwoRowsFails",
     "SELECT (SELECT NOME FROM ORBEX_GER.TN WHERE K > 3) N FROM DUAL",
     {},
     "ORA-01427"},
    {"CorrelatedScalarSubQueryPerRow",
     "SELECT K, (SELECT Q FROM ORBEX_GER.TM M WHERE M.K = T.K) Q FROM ORBEX_GER.TN T WHERE K IN (1, 3, 4) ORDER BY K",
     R{{"1", "10"}, {"3", "0"}, {"4", "<null>"}}, ""},
    {"CorrelatedScalarSubQueryFailsOnTheRowWithTwo",
     "SELECT K, (SELECT Q FROM ORBEX_GER.TM M WHERE M.K = T.K) Q FROM ORBEX_GER.TN T ORDER BY K",
     {},
     "ORA-01427"},
    {"ScalarSubQueryInAConditionFails",
     "SELECT K FROM ORBEX_GER.TN WHERE K = (SELECT K FROM ORBEX_GER.TM WHERE Q > 15)",
     {},
     "ORA-01427"},
    {"ScalarSubQueryAsAnArgumentFails",
     "SELECT NVL((SELECT Q FROM ORBEX_GER.TM WHERE K = 2), 0) FROM DUAL",
     {},
     "ORA-01427"},
    {"ScalarSubQueryWithGroupByFails",
     "SELECT (SELECT COUNT(*) FROM ORBEX_GER.TM GROUP BY K) FROM DUAL",
     {},
     "ORA-01427"},
    {"ScalarSubQueryWithGroupByAndOneGroup",
     "SELECT (SELECT COUNT(*) FROM ORBEX_GER.TM WHERE K = 2 GROUP BY K) N FROM DUAL", R{{"2"}}, ""},
    {"ScalarSubQueryOfAUnionFails",
     "SELECT (SELECT 1 FROM DUAL UNION SELECT 2 FROM DUAL) N FROM DUAL",
     {},
     "ORA-01427"},
    {"AggregateSubQueryIsOneRow", "SELECT (SELECT MAX(Q) FROM ORBEX_GER.TM) N FROM DUAL", R{{"21"}}, ""},
    {"InSubQueryTakesManyRows", "SELECT K FROM ORBEX_GER.TN WHERE K IN (SELECT K FROM ORBEX_GER.TM) ORDER BY K",
     R{{"1"}, {"2"}, {"3"}}, ""},
    {"ExistsSubQueryTakesManyRows",
     "SELECT K FROM ORBEX_GER.TN T WHERE EXISTS (SELECT 1 FROM ORBEX_GER.TM M WHERE M.K = T.K) AND K = 2", R{{"2"}},
     ""},
    {"FromSubQueryTakesManyRows", "SELECT COUNT(*) FROM (SELECT K FROM ORBEX_GER.TM)", R{{"4"}}, ""},
    {"FirstRowByRownumIsOneRow",
     "SELECT (SELECT Q FROM (SELECT Q FROM ORBEX_GER.TM ORDER BY Q DESC) WHERE ROWNUM = 1) N FROM DUAL", R{{"21"}}, ""},
    {"DivisionByZeroFails", "SELECT 1 / 0 FROM DUAL", {}, "ORA-01476"},
    {"DivisionByAZeroColumnFails", "SELECT K / Q FROM ORBEX_GER.TM ORDER BY K", {}, "ORA-01476"},
    {"DivisionByAZeroExpressionFails", "SELECT 10 / (K - 3) FROM ORBEX_GER.TM WHERE K = 3", {}, "ORA-01476"},
    {"DivisionByNullIsNull", "SELECT 1 / VALOR FROM ORBEX_GER.TN WHERE K = 2", R{{"<null>"}}, ""},
    {"DivisionKeepsDecimals", "SELECT Q / 4, -Q / -K FROM ORBEX_GER.TM WHERE K = 1", R{{"2.5", "10"}}, ""},
    {"DivisionInAConditionFails", "SELECT K FROM ORBEX_GER.TM WHERE 10 / Q > 1", {}, "ORA-01476"},
};
// The limit counts rows, not distinct values: Q > 15 matches 20 and 21, both with K = 2, and the
// comparison still fails. CorrelatedScalarSubQueryPerRow leaves out K = 2 and succeeds, with null
// for K = 4, which has no row in TM; its neighbour reads the whole of TN and fails on K = 2. IN,
// EXISTS and FROM take several rows, so the check must not reach them. A single row with Q = 0
// fails the whole statement, whereas dividing by null gives null.
INSTANTIATE_TEST_SUITE_P(Checks, DialectAnswers, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Implicit conversion: text column against a number compares numbers; a
// NUMBER column against text that is not a number fails.
const Answer kConversions[] = {
    {"TextColumnEqualsANumber", "SELECT K FROM ORBEX_GER.TN WHERE COD = 10 ORDER BY K", R{{"1"}, {"3"}}, ""},
    {"TextColumnComparedAsNumbers", "SELECT K FROM ORBEX_GER.TN WHERE COD > 9 ORDER BY K", R{{"1"}, {"3"}, {"4"}}, ""},
    {"NumberOnTheLeft", "SELECT K FROM ORBEX_GER.TN T WHERE 9 < T.COD ORDER BY K", R{{"1"}, {"3"}, {"4"}}, ""},
    {"TextColumnWithANonNumberFails", "SELECT K FROM ORBEX_GER.TM M, ORBEX_GER.TX X WHERE X.C = 1", {}, "ORA-01722"},
    {"TextColumnAgainstTextStaysText", "SELECT K FROM ORBEX_GER.TN WHERE COD = '10'", R{{"1"}}, ""},
    {"NumberColumnEqualsNumericText", "SELECT NOME FROM ORBEX_GER.TN WHERE K = '01'", R{{"Ana"}}, ""},
    {"NumberColumnAgainstNonNumericTextFails", "SELECT NOME FROM ORBEX_GER.TN WHERE K = 'X1'", {}, "ORA-01722"},
    {"NumberColumnWithAliasAgainstNonNumericTextFails",
     "SELECT T.NOME FROM ORBEX_GER.TN T WHERE T.VALOR > 'abc' AND T.K = 1",
     {},
     "ORA-01722"},
    {"InsideBracketsAndOr", "SELECT K FROM ORBEX_GER.TN WHERE (K = 'Z' OR NOME = 'Ana')", {}, "ORA-01722"},
    {"TextColumnInAJoinCondition",
     "SELECT T.K FROM ORBEX_GER.TN T JOIN ORBEX_GER.TM M ON M.K = T.K AND T.COD = 10 ORDER BY 1", R{{"1"}, {"3"}}, ""},
    {"TextColumnWithANonNumberInAJoinFails",
     "SELECT COUNT(*) FROM ORBEX_GER.TM M LEFT JOIN ORBEX_GER.TX X ON X.C = 1",
     {},
     "ORA-01722"},
    {"NumberColumnInAJoinConditionAgainstBadText",
     "SELECT COUNT(*) FROM ORBEX_GER.TM M INNER JOIN ORBEX_GER.TN T ON T.K = M.K AND M.Q = 'x'",
     {},
     "ORA-01722"},
    {"CharColumnInAJoinConditionIsBlankPadded",
     "SELECT COUNT(*) FROM ORBEX_GER.TN A INNER JOIN ORBEX_GER.TN B ON B.K = A.K AND A.SIGLA = 'AB'", R{{"2"}}, ""},
    {"TextColumnOfASubQueryInFrom", "SELECT X.K FROM (SELECT K, COD FROM ORBEX_GER.TN) X WHERE X.COD = 10 ORDER BY 1",
     R{{"1"}, {"3"}}, ""},
    {"RenamedTextColumnOfASubQueryWithoutAlias",
     "SELECT K FROM (SELECT T.K, T.COD C FROM ORBEX_GER.TN T) WHERE C > 9 ORDER BY K", R{{"1"}, {"3"}, {"4"}}, ""},
    {"NonNumberInASubQueryColumnFails",
     "SELECT COUNT(*) FROM (SELECT C FROM ORBEX_GER.TX) S WHERE S.C = 1",
     {},
     "ORA-01722"},
    {"NumberColumnOfASubQueryAgainstBadText",
     "SELECT COUNT(*) FROM (SELECT K FROM ORBEX_GER.TM) M WHERE M.K = 'x'",
     {},
     "ORA-01722"},
    {"InAnUpdateSubQuery", "SELECT COUNT(*) FROM ORBEX_GER.TN WHERE K IN (SELECT K FROM ORBEX_GER.TM WHERE Q = '20')",
     R{{"1"}}, ""},
};
// The column type decides how the two sides meet. COD = 10 compares numbers and finds '10' and
// '010' (K 1 and 3), while COD = '10' compares text and finds K 1 alone. COD > 9 gives 10, 10 and
// 100, so K 1, 3 and 4; as text none of them would be above '9'. In InsideBracketsAndOr the bad
// text 'Z' fails the statement even though NOME = 'Ana' matches a row. The sub-query cases need
// the column type to be followed through an alias or a renamed column.
INSTANTIATE_TEST_SUITE_P(Conversions, DialectAnswers, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// Amounts are decimals: rounding, sums and formats on the decimal value.
const Answer kDecimals[] = {
    {"RoundHalfOfTheLastDigitUp", "SELECT ROUND(1.005, 2), ROUND(2.675, 2), ROUND(-1.005, 2) FROM DUAL",
     R{{"1.01", "2.68", "-1.01"}}, ""},
    {"TruncKeepsTheDecimalDigits", "SELECT TRUNC(0.29, 2), TRUNC(4.35 * 100) FROM DUAL", R{{"0.29", "435"}}, ""},
    {"RoundOfAComputedAmount", "SELECT ROUND(VALOR * 3, 1) FROM ORBEX_GER.TN WHERE K = 1", R{{"30.3"}}, ""},
    {"SumHasNoBinaryResidue", "SELECT SUM(VALOR) FROM ORBEX_GER.TN WHERE K > 2", R{{"1"}}, ""},
    {"SumOfTenDimes", "SELECT SUM(V) FROM (SELECT 0.1 V FROM ORBEX_GER.TN UNION ALL SELECT 0.1 FROM ORBEX_GER.TN)",
     R{{"1"}}, ""},
    {"SumComparedWithALiteral", "SELECT COUNT(*) FROM DUAL WHERE (SELECT SUM(VALOR) FROM ORBEX_GER.TN WHERE K > 2) = 1",
     R{{"1"}}, ""},
    {"SumOfIntegersStaysExact", "SELECT SUM(Q) FROM ORBEX_GER.TM", R{{"51"}}, ""},
    {"SumOfNothingIsNull", "SELECT SUM(Q) FROM ORBEX_GER.TM WHERE K > 9", R{{"<null>"}}, ""},
    {"SumOverAWindow",
     "SELECT K, SUM(VALOR) OVER (ORDER BY K ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) "
     "FROM ORBEX_GER.TN WHERE K > 2 ORDER BY K",
     R{{"3", "0.2"}, {"4", "0.3"}, {"5", "0.8"}}, ""},
    {"SumOfTextThatIsNotANumberFails", "SELECT SUM(C) FROM ORBEX_GER.TX", {}, "ORA-01722"},
    {"ToCharOfAComputedAmount",
     "SELECT TO_CHAR(1.005 * 1, 'FM990D00'), TO_CHAR(SUM(VALOR), 'FM0D00') "
     "FROM ORBEX_GER.TN WHERE K > 2",
     R{{"1.01", "1.00"}}, ""},
};
INSTANTIATE_TEST_SUITE_P(Decimals, DialectAnswers, ::testing::ValuesIn(kDecimals),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain arithmetic on NUMBERs: decimals are exact, integers stay integers,
// text is read as a number, dates move by days, nulls propagate.
const Answer kArithmetic[] = {
    {"PointOnePlusPointTwoIsPointThreeInAWhere", "SELECT COUNT(*) FROM DUAL WHERE 0.1 + 0.2 = 0.3", R{{"1"}}, ""},
    {"DecimalsInTheSelectList", "SELECT 0.1 + 0.2, 1.1 * 3, 0.3 - 0.1, 0.69 / 3 FROM DUAL",
     R{{"0.3", "3.3", "0.2", "0.23"}}, ""},
    {"OraclePrecedence", "SELECT 2 + 3 * 4 - 10 / 4, (2 + 3) * 4, 7 - 2 - 1, 8 / 2 / 2, 2 * 3 + 4 * 5 FROM DUAL",
     R{{"11.5", "20", "4", "2", "26"}}, ""},
    {"IntegersStayExact", "SELECT 9007199254740993 * 1 - 9007199254740992, 3000000000 * 3, 7 / 2, 6 / 3 FROM DUAL",
     R{{"1", "9000000000", "3.5", "2"}}, ""},
    {"ComputedAmountsCompareExactly",
     "SELECT K FROM ORBEX_GER.TN WHERE VALOR * 3 = 0.6 OR VALOR + 0.2 = 0.3 ORDER BY K", R{{"3"}, {"4"}}, ""},
    {"ComputedAmountAgainstAComputedAmount",
     "SELECT COUNT(*) FROM ORBEX_GER.TN A, ORBEX_GER.TN B WHERE A.K = 4 AND B.K = 3 AND A.VALOR + B.VALOR = 0.3",
     R{{"1"}}, ""},
    {"SumOfProducts", "SELECT SUM(VALOR * 3), SUM(VALOR) * 3 FROM ORBEX_GER.TN WHERE K > 2", R{{"3", "3"}}, ""},
    {"TextOperandsAreNumbers", "SELECT COD + 1, '2.5' * 2, COD / '4' FROM ORBEX_GER.TN WHERE K = 3",
     R{{"11", "5", "2.5"}}, ""},
    {"TextThatIsNotANumberFails", "SELECT C * 2 FROM ORBEX_GER.TX", {}, "ORA-01722"},
    {"TextThatIsNotANumberFailsInASum", "SELECT 1 + C FROM ORBEX_GER.TX", {}, "ORA-01722"},
    {"NullPropagates", "SELECT VALOR + 1, 1 - VALOR, VALOR * 0, NULL / 2 FROM ORBEX_GER.TN WHERE K = 2",
     R{{"<null>", "<null>", "<null>", "<null>"}}, ""},
    {"UnaryMinus", "SELECT -VALOR * 2, - -1, 3 - -2, -(K + 1) FROM ORBEX_GER.TN WHERE K = 1",
     R{{"-20.2", "1", "5", "-2"}}, ""},
    {"DateColumnPlusDaysIsADate",
     "SELECT TO_CHAR(D + 1, 'DD/MM/YYYY'), TO_CHAR(D + 2 - 1, 'DD/MM/YYYY') FROM ORBEX_GER.TD",
     R{{"29/02/2024", "29/02/2024"}}, ""},
    {"DateFunctionPlusDaysTwice", "SELECT TO_CHAR(TO_DATE('28/02/2023', 'DD/MM/YYYY') + 1 + 1, 'DD/MM/YYYY') FROM DUAL",
     R{{"02/03/2023"}}, ""},
    {"DateMinusDateIsDays", "SELECT D - TO_DATE('01/02/2024', 'DD/MM/YYYY'), D + 1 - D FROM ORBEX_GER.TD",
     R{{"27", "1"}}, ""},
    {"DateFractionOfADay", "SELECT TO_CHAR(D + 1 / 24, 'HH24:MI') FROM ORBEX_GER.TD", R{{"01:00"}}, ""},
    {"ConcatenationOfAComputedAmount", "SELECT 'n' || (0.1 + 0.2) || '/' || 2 * 3 FROM DUAL", R{{"n.3/6"}}, ""},
    {"ArithmeticInsideFunctionsAndCase",
     "SELECT ROUND(VALOR * 1.1, 2), CASE WHEN VALOR + 0.2 = 0.3 THEN K * 10 ELSE 0 END FROM ORBEX_GER.TN WHERE K = 4",
     R{{"0.11", "40"}}, ""},
    {"ArithmeticInGroupByAndOrderBy", "SELECT K + 0 G, COUNT(*) FROM ORBEX_GER.TM GROUP BY K + 0 ORDER BY K + 0 DESC",
     R{{"3", "1"}, {"2", "2"}, {"1", "1"}}, ""},
    {"IntegerOverflowBecomesADecimal", "SELECT COUNT(*) FROM DUAL WHERE 9223372036854775807 + 1 > 9223372036854775807",
     R{{"1"}}, ""},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, DialectAnswers, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.name); });

// Blank-padded comparison: CHAR columns against text literals and two
// literals; VARCHAR2 columns compare as they are. CAST to CHAR(n) pads.
const Answer kBlankPadded[] = {
    {"CharColumnAgainstAShorterLiteral", "SELECT K FROM ORBEX_GER.TN WHERE SIGLA = 'AB' ORDER BY K", R{{"1"}, {"5"}},
     ""},
    {"CharColumnAgainstALongerLiteral", "SELECT K FROM ORBEX_GER.TN T WHERE T.SIGLA = 'B    '", R{{"2"}}, ""},
    {"LiteralOnTheLeft", "SELECT K FROM ORBEX_GER.TN WHERE 'C' = SIGLA", R{{"4"}}, ""},
    {"CharColumnOrdering", "SELECT COUNT(*) FROM ORBEX_GER.TN WHERE SIGLA > 'AB' AND SIGLA <> 'C'", R{{"1"}}, ""},
    {"VarcharColumnComparesAsItIs", "SELECT COUNT(*) FROM ORBEX_GER.TN WHERE COD = '10 '", R{{"0"}}, ""},
    {"TwoLiterals", "SELECT COUNT(*) FROM DUAL WHERE 'a ' = 'a' AND 'a' = 'a  ' AND NOT 'a' < 'a '", R{{"1"}}, ""},
    {"CastToCharPads", "SELECT '[' || CAST('ab' AS CHAR(4)) || ']', CAST(12 AS CHAR(3)) FROM DUAL",
     R{{"[ab  ]", "12 "}}, ""},
    {"CastOfAColumnToChar", "SELECT CAST(NOME AS CHAR(5)) FROM ORBEX_GER.TN WHERE K IN (1, 2) ORDER BY K",
     R{{"Ana  "}, {"<null>"}}, ""},
    {"CastToATooShortCharFails", "SELECT CAST('abcde' AS CHAR(3)) FROM DUAL", {}, "ORA-25137"},
};
// Padding levels the lengths before comparing, so SIGLA 'B  ' equals the longer literal 'B    ' as
// well as a shorter one. In CharColumnOrdering the two 'AB ' rows equal 'AB' and are not above it,
// the null drops out, 'C  ' is excluded as equal to 'C', and only 'B  ' is counted.
// CastOfAColumnToChar checks that a null stays null and does not turn into five blanks.
INSTANTIATE_TEST_SUITE_P(BlankPadded, DialectAnswers, ::testing::ValuesIn(kBlankPadded),
                         [](const auto& info) { return std::string(info.param.name); });

// Hierarchical queries (1 -> 2, 3; 2 -> 4; 4 -> 5): depth first, LEVEL, WHERE after the tree.
const Answer kHierarchies[] = {
    {"DepthFirstWithSiblingOrder",
     "SELECT K, LEVEL FROM ORBEX_GER.TN START WITH PAI IS NULL CONNECT BY PRIOR K = PAI ORDER SIBLINGS BY NOME",
     R{{"1", "1"}, {"3", "2"}, {"2", "2"}, {"4", "3"}, {"5", "4"}}, ""},
    {"SiblingOrderDescending",
     "SELECT T.K, LEVEL N FROM ORBEX_GER.TN T START WITH T.K = 1 CONNECT BY PRIOR T.K = T.PAI "
     "ORDER SIBLINGS BY T.K DESC",
     R{{"1", "1"}, {"3", "2"}, {"2", "2"}, {"4", "3"}, {"5", "4"}}, ""},
    {"ParentOnTheRight", "SELECT K FROM ORBEX_GER.TN START WITH K = 2 CONNECT BY PAI = PRIOR K", R{{"2"}, {"4"}, {"5"}},
     ""},
    {"WhereFiltersTheBuiltTree",
     "SELECT K FROM ORBEX_GER.TN WHERE K <> 2 START WITH K = 1 CONNECT BY PRIOR K = PAI ORDER SIBLINGS BY K",
     R{{"1"}, {"4"}, {"5"}, {"3"}}, ""},
    {"LevelInWhereAndOrderBy",
     "SELECT K FROM ORBEX_GER.TN WHERE LEVEL = 2 START WITH PAI IS NULL CONNECT BY PRIOR K = PAI ORDER BY K DESC",
     R{{"3"}, {"2"}}, ""},
    {"ConnectByLimitedByLevel",
     "SELECT K, LEVEL FROM ORBEX_GER.TN START WITH K = 1 CONNECT BY PRIOR K = PAI AND LEVEL <= 2 "
     "ORDER SIBLINGS BY K",
     R{{"1", "1"}, {"2", "2"}, {"3", "2"}}, ""},
    {"WithoutStartWithEveryRowIsARoot", "SELECT COUNT(*), MAX(LEVEL) FROM ORBEX_GER.TN CONNECT BY PRIOR K = PAI",
     R{{"12", "4"}}, ""},
    {"LevelGeneratesRows", "SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 4", R{{"1"}, {"2"}, {"3"}, {"4"}}, ""},
    {"GeneratedRowsInASubQuery", "SELECT SUM(N) FROM (SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 10)", R{{"55"}}, ""},
    {"ALoopFails", "SELECT K FROM ORBEX_GER.TM START WITH K = 1 CONNECT BY PRIOR K = K", {}, "ORA-01436"},
};
// Siblings under 1 are 2 (null name) and 3 ('Caio'), so ordering by NOME visits 3 first and then 2
// with its branch: 1, 3, 2, 4, 5. WhereFiltersTheBuiltTree drops row 2 but keeps 4 and 5 below it,
// which a filter applied before the walk would cut off. With every row as a root the branches of 1
// to 5 hold 5, 3, 1, 2 and 1 rows, 12 together, and the deepest path has 4 levels. In ALoopFails a
// row is its own child.
INSTANTIATE_TEST_SUITE_P(Hierarchies, DialectAnswers, ::testing::ValuesIn(kHierarchies),
                         [](const auto& info) { return std::string(info.param.name); });

// What the embedded database cannot run fails naming the Oracle construct.
const Answer kUnsupported[] = {
    {"ConnectByNocycle",
     "SELECT K FROM ORBEX_GER.TN START WITH PAI IS NULL CONNECT BY NOCYCLE PRIOR K = PAI",
     {},
     "ORA-00900: CONNECT BY NOCYCLE"},
    {"ConnectByRoot",
     "SELECT K, CONNECT_BY_ROOT K FROM ORBEX_GER.TN START WITH PAI IS NULL CONNECT BY PRIOR K = PAI",
     {},
     "ORA-00900: CONNECT_BY_ROOT"},
    {"SysConnectByPath",
     "SELECT SYS_CONNECT_BY_PATH(NOME, '/') FROM ORBEX_GER.TN START WITH PAI IS NULL CONNECT BY PRIOR K = PAI",
     {},
     "ORA-00900: SYS_CONNECT_BY_PATH"},
    {"ConnectByOverAJoin",
     "SELECT T.K FROM ORBEX_GER.TN T, ORBEX_GER.TM M WHERE M.K = T.K START WITH T.PAI IS NULL "
     "CONNECT BY PRIOR T.K = T.PAI",
     {},
     "ORA-00900: CONNECT BY over a join"},
    {"MergeDeleteWhere",
     "MERGE INTO ORBEX_GER.TM M USING ORBEX_GER.TN T ON (M.K = T.K) WHEN MATCHED THEN UPDATE SET Q = 1 "
     "DELETE WHERE Q > 5",
     {},
     "DELETE WHERE"},
};
// These expect more than a code: the message has to name the construct, so that whoever wrote the
// statement can see what to change. The last row looks for the construct's name alone, without a
// code. That statement is a MERGE on a shared table, so the refusal has to come before a row is
// touched.
INSTANTIATE_TEST_SUITE_P(Unsupported, DialectAnswers, ::testing::ValuesIn(kUnsupported),
                         [](const auto& info) { return std::string(info.param.name); });

// Sequences are read once per row; DUAL under SYS; TO_CHAR with NLS characters.
const Answer kSequencesAndFormats[] = {
    {"NextvalTwiceInOneRowIsOneValue",
     "SELECT ORBEX_FIN.SQ_CHEQUE_PRE.NEXTVAL - ORBEX_FIN.SQ_CHEQUE_PRE.NEXTVAL D FROM DUAL", R{{"0"}}, ""},
    {"CurrvalInTheRowOfNextvalIsThatValue",
     "SELECT ORBEX_FIN.SQ_CLIENTE.CURRVAL - ORBEX_FIN.SQ_CLIENTE.NEXTVAL D FROM DUAL", R{{"0"}}, ""},
    {"NextvalAdvancesOncePerRow",
     "SELECT MAX(N) - MIN(N), COUNT(DISTINCT N), COUNT(*) FROM (SELECT ORBEX_FIN.SQ_AGENCIA.NEXTVAL N, "
     "ORBEX_FIN.SQ_AGENCIA.NEXTVAL M FROM ORBEX_GER.TN)",
     R{{"4", "5", "5"}}, ""},
    {"TwoSequencesAdvanceEachOnce",
     "SELECT COUNT(*) FROM (SELECT ORBEX_FIS.SQ_EMPRESA.NEXTVAL A, ORBEX_MAT.SQ_FORNECEDOR.NEXTVAL B, "
     "ORBEX_FIS.SQ_EMPRESA.CURRVAL C, ORBEX_MAT.SQ_FORNECEDOR.NEXTVAL D FROM DUAL) WHERE A = C AND B = D",
     R{{"1"}}, ""},
    {"SysDual", "SELECT DUMMY, 1 + 1 FROM SYS.DUAL", R{{"X", "2"}}, ""},
    {"SysDualInLowerCase", "select count(*) from sys.dual", R{{"1"}}, ""},
    {"ToCharWithNlsCharacters",
     "SELECT TO_CHAR(1234567.891, 'FM9G999G999D00', 'NLS_NUMERIC_CHARACTERS = '',.''') FROM DUAL", R{{"1.234.567,89"}},
     ""},
    {"ToCharWithNlsCharactersOfAColumn",
     "SELECT TO_CHAR(VALOR, 'FM999G990D00', 'nls_numeric_characters='',.''') FROM ORBEX_GER.TN WHERE K = 1",
     R{{"10,10"}}, ""},
    {"ToCharLiteralSeparatorsIgnoreNls",
     "SELECT TO_CHAR(1234.5, 'FM9,999.00', 'NLS_NUMERIC_CHARACTERS='',.''') FROM DUAL", R{{"1,234.50"}}, ""},
    {"ToCharWithDefaultCharacters", "SELECT TO_CHAR(1234.5, 'FM9G999D00') FROM DUAL", R{{"1,234.50"}}, ""},
    {"ToCharWithABadNlsSetting", "SELECT TO_CHAR(1, '9D9', 'NLS_NUMERIC_CHARACTERS=x') FROM DUAL", {}, "ORA-12702"},
};
// Sequence cases compare differences or equalities and no fixed number, so it does not matter how
// far a sequence has already advanced. Five rows of TN give five distinct values with a spread of
// 4, although NEXTVAL is written twice per row. CURRVAL standing to the left of NEXTVAL still
// gives the new value. In the NLS setting the first character is the decimal sign and the second
// the group sign, so ',.' turns 1234567.891 into 1.234.567,89; it acts on D and G, not on a
// literal comma or point in the format.
INSTANTIATE_TEST_SUITE_P(SequencesAndFormats, DialectAnswers, ::testing::ValuesIn(kSequencesAndFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A key bound as text that is not a number fails, as a bad key read from a file must.
TEST(DialectConversions, NumberColumnAgainstABoundNonNumberFails)
{
    // A database of its own, not the shared one of the cases above, since this test also runs a
    // DELETE.
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec(kFixture);
    auto s = db.openSession();
    const char* sql = "SELECT NOME FROM ORBEX_GER.TN WHERE K = :K";
    // Text that reads as a number is converted and finds its row, and the next line binds a real
    // integer; both have to work before the bad key means anything.
    EXPECT_EQ(QueryRows(*s, sql, {{"K", "3"}}), (std::vector<Row>{{"Caio"}}));
    EXPECT_EQ(QueryRows(*s, sql, {{"K", 4}}), (std::vector<Row>{{"Bia"}}));
    try {
        // Starts with a digit on purpose: a lenient conversion would read 3 and return Caio in
        // place of an error.
        QueryRows(*s, sql, {{"K", "3X"}});
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << e.what();
    }
    // The same rule for a statement that changes data: silently matching no row would look like a
    // successful delete. Any db::Error will do here, whatever its code.
    EXPECT_THROW(Execute(*s, "DELETE FROM ORBEX_GER.TN WHERE K = :K", {{"K", "abc"}}), db::Error);
}

// A bind variable compares with a CHAR column as it is (not blank-padded).
TEST(DialectConversions, BindVariableAgainstACharColumnIsNotPadded)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec(kFixture);
    auto s = db.openSession();
    const char* sql = "SELECT COUNT(*) FROM ORBEX_GER.TN WHERE SIGLA = :S";
    // Stored values are three characters long, so the two-character bind finds nothing, while the
    // literal 'AB' in the blank-padded cases finds rows 1 and 5. With its blank, the bind below
    // finds those same two.
    EXPECT_EQ(QueryRows(*s, sql, {{"S", "AB"}}), (std::vector<Row>{{"0"}}));
    EXPECT_EQ(QueryRows(*s, sql, {{"S", "AB "}}), (std::vector<Row>{{"2"}}));
}

// INSERT ... SELECT takes one value per row; several references of one row share it.
TEST(DialectSequences, InsertSelectTakesOneValuePerRow)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec(kFixture);
    auto s = db.openSession();
    Execute(*s, "CREATE TABLE ORBEX_GER.TS (A NUMBER(9,0), B NUMBER(9,0), C NUMBER(9,0))");
    // Execute returns the number of rows inserted, one for each of the five in TN.
    EXPECT_EQ(Execute(*s, "INSERT INTO ORBEX_GER.TS (A, B, C) SELECT ORBEX_FIN.SQ_CLIENTE.NEXTVAL, "
                          "ORBEX_FIN.SQ_CLIENTE.NEXTVAL, ORBEX_FIN.SQ_CLIENTE.CURRVAL FROM ORBEX_GER.TN"),
              5);
    // The WHERE keeps a row only if its three references agree, so a count of 5 proves that they
    // share a value; five distinct values with a spread of 4 prove that nothing was skipped
    // between rows.
    EXPECT_EQ(
        QueryRows(*s, "SELECT COUNT(DISTINCT A), COUNT(*), MAX(A) - MIN(A) FROM ORBEX_GER.TS WHERE A = B AND B = C"),
        (std::vector<Row>{{"5", "5", "4"}}));
    // C is left out and stays null, which is how the next query tells this row from the five
    // before it.
    Execute(*s, "INSERT INTO ORBEX_GER.TS (A, B) VALUES (ORBEX_FIN.SQ_CLIENTE.NEXTVAL, ORBEX_FIN.SQ_CLIENTE.NEXTVAL)");
    // CURRVAL is read in a later statement of the same session and still has to be the value that
    // the INSERT took. This must run before the UPDATE, which fills C.
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(*) FROM ORBEX_GER.TS WHERE C IS NULL AND A = B AND "
                            "A = ORBEX_FIN.SQ_CLIENTE.CURRVAL"),
              (std::vector<Row>{{"1"}}));
    // Six rows by now: each takes a new value, and both columns of a row get the same one, so the
    // query below expects 6 distinct values and 6 matching pairs.
    Execute(*s, "UPDATE ORBEX_GER.TS SET A = ORBEX_FIN.SQ_CLIENTE.NEXTVAL, C = ORBEX_FIN.SQ_CLIENTE.NEXTVAL");
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(DISTINCT A), SUM(CASE WHEN A = C THEN 1 ELSE 0 END) FROM ORBEX_GER.TS"),
              (std::vector<Row>{{"6", "6"}}));
}

} // namespace
