// Oracle's answers and Oracle's errors on the embedded backend, one row per
// case: a statement and either the rows Oracle gives or the ORA code it fails
// with. Every case runs on a real embedded database through the engine.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

struct Answer {
    const char* name;
    const char* sql;
    std::vector<Row> rows; // expected rows, when `error` is empty
    const char* error;     // the ORA code the statement fails with, or ""
};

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
    "INSERT INTO ORBEX_GER.TX VALUES ('1'), ('A');";

class DialectAnswers : public ::testing::TestWithParam<Answer> {
protected:
    static void SetUpTestSuite()
    {
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        db_->exec(kFixture);
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* DialectAnswers::db_ = nullptr;

TEST_P(DialectAnswers, AsOracle)
{
    const Answer& a = GetParam();
    // Not yet given by the server backend: Oracle's implicit conversions
    // between a text column and a number, and TO_CHAR's NLS argument.
    static const std::set<std::string> notOnServer = {
        "NumberOnTheLeft",         "TextColumnComparedAsNumbers",      "TextColumnEqualsANumber",
        "TextColumnWithANonNumberFails", "SumOfTextThatIsNotANumberFails", "ToCharWithABadNlsSetting",
        "ToCharWithNlsCharacters", "ToCharWithNlsCharactersOfAColumn"};
    if (orbex::test::OnServer() && notOnServer.count(a.name)) GTEST_SKIP() << "not yet on the server backend";
    auto session = db_->openSession();
    if (*a.error) {
        try {
            auto got = QueryRows(*session, a.sql);
            ADD_FAILURE() << "expected " << a.error << ", got " << got.size() << " rows";
        } catch (const db::Error& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(a.error), std::string::npos) << m;
        }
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
    {"InAnUpdateSubQuery", "SELECT COUNT(*) FROM ORBEX_GER.TN WHERE K IN (SELECT K FROM ORBEX_GER.TM WHERE Q = '20')",
     R{{"1"}}, ""},
};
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

// What the embedded database cannot run fails naming the Oracle construct.
const Answer kUnsupported[] = {
    {"ConnectBy",
     "SELECT K, LEVEL FROM ORBEX_GER.TN START WITH PAI IS NULL CONNECT BY PRIOR K = PAI",
     {},
     "CONNECT BY"},
    {"Merge",
     "MERGE INTO ORBEX_GER.TM M USING ORBEX_GER.TN T ON (M.K = T.K) WHEN MATCHED THEN UPDATE SET Q = 1",
     {},
     "MERGE INTO"},
};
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
INSTANTIATE_TEST_SUITE_P(SequencesAndFormats, DialectAnswers, ::testing::ValuesIn(kSequencesAndFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A key bound as text that is not a number fails, as a bad key read from a file must.
TEST(DialectConversions, NumberColumnAgainstABoundNonNumberFails)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec(kFixture);
    auto s = db.openSession();
    const char* sql = "SELECT NOME FROM ORBEX_GER.TN WHERE K = :K";
    EXPECT_EQ(QueryRows(*s, sql, {{"K", "3"}}), (std::vector<Row>{{"Caio"}}));
    EXPECT_EQ(QueryRows(*s, sql, {{"K", 4}}), (std::vector<Row>{{"Bia"}}));
    try {
        QueryRows(*s, sql, {{"K", "3X"}});
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Execute(*s, "DELETE FROM ORBEX_GER.TN WHERE K = :K", {{"K", "abc"}}), db::Error);
}

// INSERT ... SELECT takes one value per row; several references of one row share it.
TEST(DialectSequences, InsertSelectTakesOneValuePerRow)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec(kFixture);
    auto s = db.openSession();
    Execute(*s, "CREATE TABLE ORBEX_GER.TS (A NUMBER(9,0), B NUMBER(9,0), C NUMBER(9,0))");
    EXPECT_EQ(Execute(*s, "INSERT INTO ORBEX_GER.TS (A, B, C) SELECT ORBEX_FIN.SQ_CLIENTE.NEXTVAL, "
                          "ORBEX_FIN.SQ_CLIENTE.NEXTVAL, ORBEX_FIN.SQ_CLIENTE.CURRVAL FROM ORBEX_GER.TN"),
              5);
    EXPECT_EQ(
        QueryRows(*s, "SELECT COUNT(DISTINCT A), COUNT(*), MAX(A) - MIN(A) FROM ORBEX_GER.TS WHERE A = B AND B = C"),
        (std::vector<Row>{{"5", "5", "4"}}));
    Execute(*s, "INSERT INTO ORBEX_GER.TS (A, B) VALUES (ORBEX_FIN.SQ_CLIENTE.NEXTVAL, ORBEX_FIN.SQ_CLIENTE.NEXTVAL)");
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(*) FROM ORBEX_GER.TS WHERE C IS NULL AND A = B AND "
                            "A = ORBEX_FIN.SQ_CLIENTE.CURRVAL"),
              (std::vector<Row>{{"1"}}));
    Execute(*s, "UPDATE ORBEX_GER.TS SET A = ORBEX_FIN.SQ_CLIENTE.NEXTVAL, C = ORBEX_FIN.SQ_CLIENTE.NEXTVAL");
    EXPECT_EQ(QueryRows(*s, "SELECT COUNT(DISTINCT A), SUM(CASE WHEN A = C THEN 1 ELSE 0 END) FROM ORBEX_GER.TS"),
              (std::vector<Row>{{"6", "6"}}));
}

} // namespace
