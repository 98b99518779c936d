// Oracle's answers and Oracle's errors on the embedded backend, one row per
// case: a statement and either the rows Oracle gives or the ORA code it fails
// with. Every case runs on a real embedded database through the engine.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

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
    "INSERT INTO ORBEX_GER.TM VALUES (1, 10), (2, 20), (2, 21), (3, 0);";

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

} // namespace
