// The Oracle-dialect translation, statement by statement: what SQLite
// receives for each Oracle construct, and the errors for SQL that cannot be
// read. The rows these statements give are checked in dialect_rows_test.cpp
// and schema_statements_test.cpp on a real database.
#include "platform/db/dialect/emitter.h"
#include "platform/db/dialect/rewrite.h"
#include "platform/db/dialect/translator.h"
#include "platform/db/error.h"
#include "platform/db/postgres/emitter.h"
#include "platform/db/sqlite/emitter.h"

#include <gtest/gtest.h>

#include <map>

using db::dialect::Plan;
using db::dialect::Routine;
using db::dialect::RoutineLookup;
using db::dialect::Translate;

namespace {

// A small routine catalog of the kinds the host's database holds.
RoutineLookup Catalog(std::map<std::string, Routine>* extra = nullptr)
{
    // The lambda keeps the pointer, not a copy, and reads the map on every call. A test can
    // therefore change a routine after building the lookup and see the change, but its map must
    // outlive the lookup. Entries in the map are tried first, so they can also replace a built-in
    // routine.
    return [extra](const std::string& o, const std::string& p, const std::string& n) -> std::optional<Routine> {
        // Keys are compared exactly and are in upper case, so the parts must arrive upper-cased:
        // Get_Empresa in a statement has to reach this point as GET_EMPRESA. A routine outside a
        // package has an empty middle part, which leaves two dots in a row.
        std::string key = o + "." + p + "." + n;
        if (extra) {
            auto it = extra->find(key);
            if (it != extra->end()) return it->second;
        }
        // A function's body is an expression, which is put in parentheses where the call stood.
        // This one is a whole SELECT, so it becomes a scalar sub-query there.
        if (key == "ORBEX.PKG_ORBEX.GET_EMPRESA")
            return Routine{o, p, n, Routine::Kind::Function, {}, "SELECT MAX(CODIGO_EMPRESA) FROM TEMP.SESSAO"};
        // A procedure's body is a list of statements separated by semicolons, and each gives a
        // step of its own. Argument names are listed without the colon that marks them in the
        // body.
        if (key == "ORBEX.PKG_ORBEX.SET_EMPRESA")
            return Routine{
                o,          p,
                n,          Routine::Kind::Procedure,
                {"CODIGO"}, "DELETE FROM TEMP.SESSAO; INSERT INTO TEMP.SESSAO (CODIGO_EMPRESA) VALUES (:CODIGO)"};
        // The body uses its argument twice. A call with :1 must write (?1) in both places and
        // still report one parameter.
        if (key == "ORBEX.PKG_ERRO.MENSAGEM_ERRO")
            return Routine{o,       p,
                           n,       Routine::Kind::Function,
                           {"MSG"}, "NVL((SELECT M.TEXTO FROM ORBEX.M M WHERE :MSG LIKE M.P), :MSG)"};
        // The body NULL does nothing, so expanding this procedure leaves no statement to run.
        if (key == "ORBEX..SET_NLS_PARAMETERS") return Routine{o, p, n, Routine::Kind::Procedure, {}, "NULL"};
        // The argument is passed on inside an expression to another procedure and used again
        // afterwards, so substitution has to work through two levels of calls.
        if (key == "ORBEX.PKG_A.OUTER_PROC")
            return Routine{
                o, p, n, Routine::Kind::Procedure, {"X"}, "ORBEX.PKG_ORBEX.SET_EMPRESA(:X + 1); DELETE T WHERE A = :X"};
        // An empty result means that no such routine exists. For a name that can only be a call,
        // the translator turns this into the "must be declared" error.
        return std::nullopt;
    };
}

// One statement and its expected translation. The params are in placeholder order, so the first
// entry is the name bound to ?1, and a name used several times is listed once.
struct Case {
    const char* name;
    const char* oracle;
    const char* sqlite;
    std::vector<std::string> params;
};

class TranslateCase : public ::testing::TestWithParam<Case> {};

// Compares the whole text, blanks included, so a change in the emitter's spacing fails here too.
// The step count is asserted first because the next checks index step 0.
TEST_P(TranslateCase, GivesTheSqliteText)
{
    const Case& c = GetParam();
    Plan plan = Translate(c.oracle, db::sqlite::Dialect(), Catalog());
    ASSERT_EQ(plan.steps.size(), 1u) << c.oracle;
    EXPECT_EQ(plan.steps[0].sql, c.sqlite);
    EXPECT_EQ(plan.steps[0].paramNames, c.params);
}

// Parameter names ignore case and are numbered at first use: :b is ?1, :Cc is ?2, and :B is ?1
// again. A strict ROWNUM bound drops by one, so "< 3" gives LIMIT 2. When an outer join moves the
// optional table A behind B, the star is written out as A.*, B.* to keep the column order of the
// FROM list. An operand known to be a date selects ORBEX_DATE_MINUS, while 1 - 2 gives ORBEX_SUB.
// The (+) conditions go to ON and the others stay in WHERE.
const Case kCases[] = {
    {"NamedParametersBecomeNumbered",
     "select a from t where b = :b and c = :Cc and d = :B",
     "SELECT A FROM T WHERE B = ?1 AND C = ?2 AND D = ?1",
     {"B", "CC"}},
    {"NumberNamedParameter", "select 1 x from dual where :1 = 'a'", "SELECT 1 X FROM DUAL WHERE ?1 = 'a'", {"1"}},
    {"ParametersInsideLiteralsAndCommentsAreNot",
     "select ':x' a /* :y */ from t -- :z\n where q = :w",
     "SELECT ':x' A FROM T WHERE Q = ?1",
     {"W"}},
    {"QuotedIdentifiersKeepTheirCase",
     "SELECT SYSDATE \"Data\" FROM DUAL",
     "SELECT ORBEX_SYSDATE() \"Data\" FROM DUAL",
     {}},
    {"UnquotedNamesUpperCase",
     "select razao_social nome from orbex_fis.empresa",
     "SELECT RAZAO_SOCIAL NOME FROM ORBEX_FIS.EMPRESA",
     {}},
    {"EmptyLiteralIsNull", "update t set a = '' where b <> ''", "UPDATE T SET A = NULL WHERE B <> NULL", {}},
    {"DeleteWithoutFrom",
     "delete orbex.orbex_session where name like '*BDE*%'",
     "DELETE FROM ORBEX.ORBEX_SESSION WHERE NAME LIKE '*BDE*%'",
     {}},
    {"SequenceWithSchema",
     "SELECT ORBEX_FIN.SQ_X.NEXTVAL SEQUENCIAL FROM DUAL",
     "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_X') SEQUENCIAL FROM DUAL",
     {}},
    {"SequenceWithoutAliasIsHeadedNextval",
     "select sq_x.nextval from dual",
     "SELECT ORBEX_NEXTVAL('SQ_X') AS \"NEXTVAL\" FROM DUAL",
     {}},
    {"RowidIsHeadedRowid",
     "select f.rowid, rowid from t f",
     "SELECT F.ROWID AS \"ROWID\", ROWID AS \"ROWID\" FROM T F",
     {}},
    {"UserAndSysdate",
     "select user, sysdate d from dual",
     "SELECT ORBEX_USER() AS \"USER\", ORBEX_SYSDATE() D FROM DUAL",
     {}},
    {"NvlIsCoalesce", "select nvl(a, 0) from t", "SELECT COALESCE(A, 0) AS \"NVL(A,0)\" FROM T", {}},
    {"DecodeComparesNullSafely",
     "select decode(a, '1', 'Sim', '0', 'Não') d from t",
     "SELECT CASE WHEN (A) IS ('1') THEN 'Sim' WHEN (A) IS ('0') THEN 'Não' END D FROM T",
     {}},
    {"DecodeWithDefaultAndNumericSearchComparesNumbers",
     "select decode(:e, 0, 1, 2) d from dual",
     "SELECT CASE WHEN (ORBEX_TO_NUMBER(?1)) IS (0) THEN 1 ELSE 2 END D FROM DUAL",
     {"E"}},
    {"ConcatenationToleratesNull", "select a || null || b x from t", "SELECT ORBEX_CONCAT(A, NULL, B) X FROM T", {}},
    {"ConcatenationOperandsKeepArithmetic",
     "select 'n' || (a + 1) * 2 || f(b, c) x from t",
     "SELECT ORBEX_CONCAT('n', ORBEX_MUL((ORBEX_ADD(A, 1)), 2), F(B, C)) X FROM T",
     {}},
    {"ArithmeticIsExact", "select 5 / 2 x from dual", "SELECT ORBEX_DIV(5, 2) X FROM DUAL", {}},
    {"OuterJoinBecomesLeftJoin",
     "SELECT E.A, F.B FROM X E, Y F WHERE E.K = F.K(+) AND E.Z = 1",
     "SELECT E.A, F.B FROM X E LEFT JOIN Y F ON (E.K = F.K) WHERE E.Z = 1",
     {}},
    {"OuterJoinMarkerWithoutBlankBeforeAnd",
     "SELECT E.A FROM X E, Y F, Z ET WHERE E.K = F.K(+)AND ET.ID(+)= E.ID",
     "SELECT E.A FROM X E LEFT JOIN Y F ON (E.K = F.K) LEFT JOIN Z ET ON (ET.ID= E.ID)",
     {}},
    {"OuterJoinOptionalTableListedFirst",
     "SELECT EM.CGC FROM ORBEX_FIN.CLIENTE EM, ORBEX_FIN.CHEQUE_PRE CP WHERE EM.CODIGO_CLIENTE(+) = "
     "CP.CODIGO_CLIENTE_EMITENTE",
     "SELECT EM.CGC FROM ORBEX_FIN.CHEQUE_PRE CP LEFT JOIN ORBEX_FIN.CLIENTE EM ON (EM.CODIGO_CLIENTE = "
     "CP.CODIGO_CLIENTE_EMITENTE)",
     {}},
    {"OuterJoinKeepsTheColumnOrderOfStar",
     "SELECT * FROM A, B WHERE A.X(+) = B.X",
     "SELECT A.*, B.* FROM B LEFT JOIN A ON (A.X = B.X)",
     {}},
    {"OuterJoinChainsInDependencyOrder",
     "SELECT 1 X FROM C, B, A WHERE A.K = B.K(+) AND B.J = C.J(+)",
     "SELECT 1 X FROM A LEFT JOIN B ON (A.K = B.K) LEFT JOIN C ON (B.J = C.J)",
     {}},
    {"OuterJoinConstantConditionGoesToOn",
     "SELECT 1 X FROM A, B WHERE A.K = B.K(+) AND B.S(+) = 'A'",
     "SELECT 1 X FROM A LEFT JOIN B ON (A.K = B.K) AND (B.S = 'A')",
     {}},
    {"OuterJoinLeavesBetweenAlone",
     "SELECT 1 X FROM A, B WHERE A.D BETWEEN 1 AND 2 AND A.K = B.K(+)",
     "SELECT 1 X FROM A LEFT JOIN B ON (A.K = B.K) WHERE A.D BETWEEN 1 AND 2",
     {}},
    {"RownumInSelectList", "select rownum + 1 n from t", "SELECT ORBEX_ADD(ROW_NUMBER() OVER (), 1) N FROM T", {}},
    {"RownumLimit", "select a from t where rownum <= 10 and a > 1", "SELECT A FROM T WHERE A > 1 LIMIT 10", {}},
    {"RownumLessThan", "select a from t where rownum < 3", "SELECT A FROM T LIMIT 2", {}},
    {"RownumEqualsOne", "select a from t where b = 1 and rownum = 1", "SELECT A FROM T WHERE B = 1 LIMIT 1", {}},
    {"RownumLimitByParameter", "select a from t where rownum <= :n", "SELECT A FROM T LIMIT ?1", {"N"}},
    {"ToCharAndToDate",
     "select to_char(v, 'FM00000000000V00') a, to_date(:d, 'DD-MM-YYYY') b from t",
     "SELECT ORBEX_TO_CHAR(V, 'FM00000000000V00') A, ORBEX_TO_DATE(?1, 'DD-MM-YYYY') B FROM T",
     {"D"}},
    {"DateArithmetic",
     "select sysdate - 1 a, trunc(sysdate) + 1/24 b, sysdate - d c, 1 - 2 e from t",
     "SELECT ORBEX_DATE_MINUS(ORBEX_SYSDATE(), 1) A, ORBEX_DATE_PLUS(ORBEX_TRUNC(ORBEX_SYSDATE()), ORBEX_DIV(1, 24)) "
     "B, "
     "ORBEX_DATE_MINUS(ORBEX_SYSDATE(), D) C, ORBEX_SUB(1, 2) E FROM T",
     {}},
    {"TrimFromSyntax", "select trim(leading '0' from a) x from t", "SELECT ORBEX_LTRIM(A, '0') X FROM T", {}},
    {"WindowFunctionsPassThrough",
     "select count(1) over() + 2 t, sum(v) over() s from x",
     "SELECT ORBEX_ADD(COUNT(1) OVER(), 2) T, SUM(V) OVER() S FROM X",
     {}},
    {"PackageFunctionWithoutArguments",
     "select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual",
     "SELECT (SELECT MAX(CODIGO_EMPRESA) AS \"MAX(CODIGO_EMPRESA)\" FROM TEMP.SESSAO) EMPRESA FROM DUAL",
     {}},
    {"PackageFunctionWithArguments",
     "select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual",
     "SELECT (COALESCE((SELECT ORBEX_SCALAR(\"ORBEX$SCALAR\") FROM (SELECT M.TEXTO AS \"ORBEX$SCALAR\" FROM "
     "ORBEX.M M WHERE (?1) LIKE M.P)), (?1))) MENSAGEM FROM DUAL",
     {"1"}},
    {"PackageFunctionHeading",
     "select orbex.pkg_orbex.get_empresa from dual",
     "SELECT (SELECT MAX(CODIGO_EMPRESA) AS \"MAX(CODIGO_EMPRESA)\" FROM TEMP.SESSAO) AS "
     "\"ORBEX.PKG_ORBEX.GET_EMPRESA\" FROM DUAL",
     {}},
    {"UpdateOfDual", "UPDATE DUAL SET DUMMY = DUMMY", "UPDATE DUAL SET DUMMY = DUMMY", {}},
    {"UpdateWithAliasAndQualifiedColumns",
     "update orbex_fin.x t set t.a = 1, t.b = :b where t.c = 2",
     "UPDATE ORBEX_FIN.X AS T SET A = 1, B = ?1 WHERE T.C = 2",
     {"B"}},
    {"InsertTargetIsNotARoutine",
     "insert into orbex_fin.x (a, b) values (:a, '')",
     "INSERT INTO ORBEX_FIN.X (A, B) VALUES (?1, NULL)",
     {"A"}},
    {"MinusIsExcept", "select a from t minus select a from u", "SELECT A FROM T EXCEPT SELECT A FROM U", {}},
    {"ForUpdateIsDropped", "select a from t where b = 1 for update nowait", "SELECT A FROM T WHERE B = 1", {}},
    {"SelectWithoutBlankBeforeStar", "SELECT* FROM (SELECT A FROM T)", "SELECT* FROM (SELECT A FROM T)", {}},
};

// The row's name becomes the last part of the test's name in place of an index. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialect, TranslateCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Expands a procedure call inside a block and keeps the order of the statements: the call gives
// two steps from the procedure's body, and the block's own DELETE follows as the third.
TEST(Translate, AnonymousBlockGivesOneStepPerStatement)
{
    Plan plan =
        Translate("BEGIN  ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa);  DELETE ORBEX_FIS.X;END;", db::sqlite::Dialect(), Catalog());
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].sql, "DELETE FROM TEMP.SESSAO");
    // The outer parentheses belong to VALUES and the inner ones are put around the substituted
    // argument, which keeps an argument such as a + b together inside a larger expression.
    EXPECT_EQ(plan.steps[1].sql, "INSERT INTO TEMP.SESSAO (CODIGO_EMPRESA) VALUES ((?1))");
    // Parameters are numbered per step. The DELETE before this one uses none, so the block's
    // parameter is ?1 here.
    EXPECT_EQ(plan.steps[1].paramNames, std::vector<std::string>{"EMPRESA"});
    EXPECT_EQ(plan.steps[2].sql, "DELETE FROM ORBEX_FIS.X");
    for (const auto& s : plan.steps) EXPECT_FALSE(s.returnsRows);
}

// A block whose only call expands to nothing still gives one step, so whoever runs the plan has a
// statement to execute and need not handle an empty plan.
TEST(Translate, ProcedureWithoutStatementsGivesANoOpStep)
{
    Plan plan = Translate("BEGIN ORBEX.SET_NLS_PARAMETERS; END;", db::sqlite::Dialect(), Catalog());
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_FALSE(plan.steps[0].returnsRows);
    EXPECT_TRUE(plan.steps[0].paramNames.empty());
}

// Follows an argument through two calls. :v * 2 replaces :X, and :X + 1 then replaces :CODIGO, so
// with v = 3 the row inserted holds 7 and the last DELETE looks for A = 6. Without the parentheses
// around each substituted argument, precedence could change these results.
TEST(Translate, ProcedureCallingAProcedureExpandsBoth)
{
    Plan plan = Translate("BEGIN ORBEX.PKG_A.OUTER_PROC(:v * 2); END;", db::sqlite::Dialect(), Catalog());
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[1].sql,
              "INSERT INTO TEMP.SESSAO (CODIGO_EMPRESA) VALUES ((ORBEX_ADD((ORBEX_MUL(?1, 2)), 1)))");
    // The body says DELETE T without FROM, so this also shows that routine bodies go through the
    // same rewriting as the statement that calls them.
    EXPECT_EQ(plan.steps[2].sql, "DELETE FROM T WHERE A = (ORBEX_MUL(?1, 2))");
}

// SQLite has no date type of its own, so the plan has to say which result columns are dates,
// judging by their expressions. Positions count from 0: SYSDATE is 0 and TO_DATE is 2, while the
// number between them is left out.
TEST(Translate, SelectReturnsRowsAndMarksDateColumns)
{
    Plan plan = Translate("SELECT SYSDATE \"Data\", 1 n, TO_DATE('01/02/2024','DD-MM-YYYY') d FROM DUAL",
                          db::sqlite::Dialect(), Catalog());
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_TRUE(plan.steps[0].returnsRows);
    EXPECT_EQ(plan.steps[0].dateTimeColumns, (std::vector<int>{0, 2}));
}

// Runs on both backends, since each writes its own statement text and the password must stay out
// of both.
TEST(Translate, SetRoleBindsThePasswordOutsideTheStatementText)
{
    for (const db::dialect::Emitter* emitter : {&db::sqlite::Dialect(), &db::postgres::Dialect()}) {
        const db::dialect::Emitter& backend = *emitter;
        Plan plan = Translate("SET ROLE ORBEX_USER IDENTIFIED BY Segredo1", backend, Catalog());
        ASSERT_EQ(plan.steps.size(), 1u);
        const db::dialect::Step& step = plan.steps[0];
        // What reaches the database (and the server's statement log) is the
        // call with a placeholder; the password travels as its bound value.
        EXPECT_EQ(step.sql.find("Segredo1"), std::string::npos) << step.sql;
        // Unquoted words are upper-cased during translation, so the password is looked for in that
        // form as well.
        EXPECT_EQ(step.sql.find("SEGREDO1"), std::string::npos) << step.sql;
        EXPECT_NE(step.sql.find("ORBEX_SET_ROLE('ORBEX_USER', "), std::string::npos) << step.sql;
        using S = std::vector<std::pair<std::string, std::string>>;
        // The password keeps the case it was typed in, although it is an unquoted word. It is
        // stored under the same generated name that paramNames lists, which ties the value to its
        // placeholder.
        EXPECT_EQ(step.secrets, (S{{"ORBEX$ROLE_PASSWORD_1", "Segredo1"}}));
        EXPECT_EQ(step.paramNames, std::vector<std::string>{"ORBEX$ROLE_PASSWORD_1"});
        // The second password differs from the first in case alone. The statement text must be
        // identical, yet the secret must be the new one, so a plan reused from the first call
        // would fail here if it brought its password along.
        Plan other = Translate("SET ROLE ORBEX_USER IDENTIFIED BY segredo1", backend, Catalog());
        EXPECT_EQ(other.steps[0].sql, step.sql);
        EXPECT_EQ(other.steps[0].secrets, (S{{"ORBEX$ROLE_PASSWORD_1", "segredo1"}}));
    }
}

// The quote before the password is never closed, so reading the statement fails right at the
// password. The error must describe the problem without repeating the text it stopped at.
TEST(Translate, ErrorsOfASetRoleNeverQuoteThePassword)
{
    try {
        Translate("SET ROLE ORBEX_USER IDENTIFIED BY 'Segredo1", db::sqlite::Dialect(), Catalog());
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).find("Segredo1"), std::string::npos) << e.what();
    }
}

// Translates the same text with the same lookup while the catalog changes underneath. Reusing the
// first plan without checking the routine's body would give (1) again instead of (2).
TEST(Translate, CachedPlanFollowsAChangedRoutine)
{
    std::map<std::string, Routine> extra;
    extra["ORBEX.PKG_T.F"] = Routine{"ORBEX", "PKG_T", "F", Routine::Kind::Function, {}, "1"};
    RoutineLookup lookup = Catalog(&extra);
    const char* sql = "select orbex.pkg_t.f x from dual";
    EXPECT_EQ(Translate(sql, db::sqlite::Dialect(), lookup).steps[0].sql, "SELECT (1) X FROM DUAL");
    extra["ORBEX.PKG_T.F"].body = "2";
    EXPECT_EQ(Translate(sql, db::sqlite::Dialect(), lookup).steps[0].sql, "SELECT (2) X FROM DUAL");
    // With the catalog emptied, the call has to fail rather than be answered from an earlier plan.
    // The argument list matters: without it, a name in three parts could also be read as
    // schema.table.column.
    extra.clear();
    EXPECT_THROW(Translate("select orbex.pkg_t.f(1) x from dual", db::sqlite::Dialect(), lookup), db::Error);
}

// One statement that must be refused. The last field is a part of the expected message, so the
// rest of the wording can change freely.
struct BadCase {
    const char* name;
    const char* sql;
    const char* messagePart;
};

class TranslateError : public ::testing::TestWithParam<BadCase> {};

// Only db::Error is caught. An exception of another type leaves the test body and is reported by
// GoogleTest as a failure, as is a translation that succeeds.
TEST_P(TranslateError, IsAClearDbError)
{
    const BadCase& c = GetParam();
    try {
        Translate(c.sql, db::sqlite::Dialect(), Catalog());
        FAIL() << "no error for " << c.sql;
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
}

// Some rows are valid SQL without a counterpart here. In OuterJoinBothWays each table is optional
// to the other, so no order of LEFT JOINs can express it. ROWNUM > 2 has no LIMIT form, and in
// Oracle it never holds, because the first candidate row is always number 1. DECODE needs at least
// a value, a search and a result, so decode(a, 1) is one argument short.
const BadCase kBad[] = {
    {"UnterminatedString", "select 'abc from dual", "unterminated string literal"},
    {"UnterminatedQuotedName", "select \"abc from dual", "unterminated quoted identifier"},
    {"UnterminatedComment", "select 1 /* x from dual", "unterminated comment"},
    {"UnclosedBracket", "select (1 from dual", "'(' not closed"},
    {"StrayClosingBracket", "select 1) from dual", "')' without '('"},
    {"CaseWithoutEnd", "select case when a then b from t", "CASE without END"},
    {"BlockWithoutEnd", "BEGIN ORBEX.SET_NLS_PARAMETERS;", "BEGIN without END"},
    {"UnknownPackageFunction", "select orbex.pkg_x.y(1) from dual", "'ORBEX.PKG_X.Y' must be declared"},
    {"UnknownProcedure", "BEGIN ORBEX.PKG_X.Y; END;", "'ORBEX.PKG_X.Y' must be declared"},
    {"WrongArgumentCount", "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(1, 2); END;", "wrong number or types of arguments"},
    {"FunctionCalledAsProcedure", "BEGIN ORBEX.PKG_ORBEX.GET_EMPRESA; END;", "is not a procedure"},
    {"ProcedureInAnExpression", "select ORBEX.PKG_ORBEX.SET_EMPRESA(1) from dual", "is a procedure"},
    {"TwoStatements", "select 1 from dual; select 2 from dual", "one statement at a time"},
    {"EmptyStatement", "  -- nothing\n", "empty"},
    {"OuterJoinUnderOr", "select 1 from a, b where a.k = b.k(+) or a.z = 1", "ORA-01719"},
    {"OuterJoinUnqualified", "select 1 from a, b where a.k = k(+)", "must name its table"},
    {"OuterJoinBothWays", "select 1 from a, b where a.k(+) = b.k and b.j(+) = a.j", "ORA-01416"},
    {"RownumOtherwise", "select 1 from t where rownum > 2", "ROWNUM in WHERE"},
    {"DecodeTooShort", "select decode(a, 1) from t", "invalid number of arguments"},
    {"StrayCharacter", "select ` from t", "unexpected character"},
    {"DeclareSection", "DECLARE x NUMBER; BEGIN NULL; END;", "DECLARE"},
    {"MissingSemicolonInBlock", "BEGIN ORBEX.SET_NLS_PARAMETERS END;", "missing ';'"},
};

INSTANTIATE_TEST_SUITE_P(Dialect, TranslateError, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Covers errors that come from a routine's body and not from the statement calling it. Each
// routine below is broken in a different way, and each call is itself well formed.
TEST(Translate, BrokenRoutineBodyNamesTheRoutine)
{
    std::map<std::string, Routine> extra;
    // The opening parenthesis is never closed. The message must name the routine, since the
    // caller's own text shows nothing wrong.
    extra["ORBEX.PKG_B.F"] = Routine{"ORBEX", "PKG_B", "F", Routine::Kind::Function, {}, "(SELECT 1 FROM DUAL"};
    // The declared argument is A but the body asks for :B. This must not pass through as a new
    // parameter of the calling statement.
    extra["ORBEX.PKG_B.G"] = Routine{"ORBEX", "PKG_B", "G", Routine::Kind::Function, {"A"}, ":B + 1"};
    // The function calls itself. Calls are replaced by the body of the routine, so without a depth
    // limit the expansion would never end.
    extra["ORBEX.PKG_B.R"] = Routine{"ORBEX", "PKG_B", "R", Routine::Kind::Function, {}, "ORBEX.PKG_B.R + 1"};
    RoutineLookup lookup = Catalog(&extra);
    try {
        Translate("select orbex.pkg_b.f x from dual", db::sqlite::Dialect(), lookup);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Routine ORBEX.PKG_B.F"), std::string::npos) << e.what();
    }
    try {
        Translate("select orbex.pkg_b.g(1) x from dual", db::sqlite::Dialect(), lookup);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("unknown argument :B"), std::string::npos) << e.what();
    }
    try {
        Translate("select orbex.pkg_b.r x from dual", db::sqlite::Dialect(), lookup);
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
}

// The arithmetic and stored values of the rewrites are an emitter's choice:
// a backend whose numbers are decimals keeps the plain operators (with
// Oracle's precedence made explicit) and stores values as they are.
class DecimalEmitter final : public db::dialect::Emitter {
public:
    std::string noOpStatement() const override { return "SELECT 1"; }
    const char* name() const override { return "decimal"; }

protected:
    std::string placeholder(int number) const override { return "$" + std::to_string(number); }
    // Treats two NULLs as equal, which DECODE requires and a plain = does not do. The SQLite text
    // uses IS for the same purpose.
    std::string nullSafeEquals() const override { return "IS NOT DISTINCT FROM"; }
    std::string divisionOperator() const override { return "/"; }
    std::string joinComma() const override { return ","; }
    // OFFSET 0 skips no rows, so the result is unchanged, but PostgreSQL does not merge a
    // sub-query that has it into the outer query. SQLite accepts OFFSET only after LIMIT, hence
    // its longer form with LIMIT -1, which means no limit.
    std::string subqueryFence() const override { return "OFFSET 0"; }
    // Writes the name exactly as it is given, so the expected texts below show the names the
    // shared code passes, such as DIVISOR and NEXTVAL. No arguments give NAME(), and two give
    // NAME(A, B).
    std::string function(const std::string& name, const std::vector<std::string>& args) const override
    {
        std::string out = name + "(";
        for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
        return out + ")";
    }
};

// A sub-query that takes a sequence's next value stays apart from the query
// around it (the sequence is read once per row): the rewritten tree says so,
// and each backend writes its own words for it.
TEST(Translate, ASubQueryKeptApartIsWrittenInEachBackendsOwnWords)
{
    const std::string sql = "select x.n from (select sq_x.nextval n from dual) x";
    struct Case {
        // Emitter is abstract, so it is held by reference. The emitter must outlive the row, which
        // is why the decimal one is a named object and not a temporary.
        const db::dialect::Emitter& emitter;
        const char* expected;
    };
    const DecimalEmitter decimal;
    const Case cases[] = {
        {db::sqlite::Dialect(), "SELECT X.N FROM (SELECT ORBEX_NEXTVAL('SQ_X') N FROM DUAL LIMIT -1 OFFSET 0) X"},
        {db::postgres::Dialect(), "SELECT X.N FROM (SELECT nextval('sq_x') N FROM DUAL OFFSET 0) X"},
        {decimal, "SELECT X.N FROM (SELECT NEXTVAL('SQ_X') N FROM DUAL OFFSET 0) X"},
    };
    for (const Case& c : cases) {
        // Rewriting takes no backend, and the choice of words comes with emit. The same input is
        // rewritten for each row, so the expected texts can differ only through the emitter. The
        // empty lookup is enough because no routine is called.
        auto steps = db::dialect::RewriteStatement(sql, {});
        ASSERT_EQ(steps.size(), 1u);
        std::vector<std::string> names;
        EXPECT_EQ(c.emitter.emit(steps[0].nodes, names), c.expected) << c.emitter.name();
    }
}

TEST(Translate, ADecimalBackendGetsThePlainOperators)
{
    // Tests precedence with mixed operators: multiplication and division bind first, then plus and
    // minus from left to right, which gives (2 + 3a) - (b / c). The unary minus stays with A,
    // inside the product.
    auto steps = db::dialect::RewriteStatement("select 2 + 3 * a - b / c x, -a * 2 y from t", {});
    ASSERT_EQ(steps.size(), 1u);
    std::vector<std::string> names;
    EXPECT_EQ(DecimalEmitter().emit(steps[0].nodes, names),
              "SELECT ((2 + (3 * A)) - (B / DIVISOR(C))) X, (-A * 2) Y FROM T");
    // The callback gives a column's declared type, here with two decimals for N. This emitter
    // ignores the scale and writes the bare division, whereas SQLite needs it in the check that
    // follows.
    auto stored = db::dialect::RewriteStatement(
        "update t set n = n / 3 where k = 1", {},
        [](const std::string&, const std::string&, const std::string& c) -> std::optional<std::string> {
            return c == "N" ? "NUMBER(9,2)" : "NUMBER(9,0)";
        });
    EXPECT_EQ(DecimalEmitter().emit(stored[0].nodes, names), "UPDATE T SET N = (N / 3) WHERE K = 1");
    // The same update on SQLite: the scale 2 of NUMBER(9,2) becomes the second argument of
    // ORBEX_STORE_NUMBER, so N = 10 is stored as 3.33. K is only compared, not stored, and stays
    // as it is.
    EXPECT_EQ(Translate("update t set n = n / 3 where k = 1", db::sqlite::Dialect(), {},
                        [](const std::string&, const std::string&, const std::string& c) -> std::optional<std::string> {
                            return c == "N" ? "NUMBER(9,2)" : "NUMBER(9,0)";
                        })
                  .steps[0]
                  .sql,
              "UPDATE T SET N = ORBEX_STORE_NUMBER(ORBEX_DIV(N, 3), 2) WHERE K = 1");
}


// A parameter stored into a NUMBER column is bound as the plain placeholder,
// its scale noted for the session to round it with; a parameter also used
// elsewhere in the statement keeps the SQL function (its placeholder is shared).
TEST(Translate, StoredParametersAreRoundedByTheSession)
{
    // Covers three kinds of column: a number with a scale, a text column that must not be rounded,
    // and NUMBER(9), which has no scale written and counts as scale 0.
    auto columns = [](const std::string&, const std::string&, const std::string& c) -> std::optional<std::string> {
        if (c == "A") return "NUMBER(15,2)";
        if (c == "T") return "VARCHAR2(10)";
        return "NUMBER(9)";
    };
    auto step = Translate("insert into t (k, a, t) values (:k, :a, :t)", db::sqlite::Dialect(), {}, columns).steps[0];
    EXPECT_EQ(step.sql, "INSERT INTO T (K, A, T) VALUES (?1, ?2, ?3)");
    // There is one entry per parameter, in placeholder order: K is rounded to 0 decimals and A to
    // 2, while the text column T takes its value unchanged.
    EXPECT_EQ(step.storeScales, (std::vector<int>{0, 2, db::dialect::Emitter::kStoredAsIs}));
    // :a now fills both a number and a text column. Rounding the bound value would also alter the
    // text: for 1.239, A must hold 1.24 while T keeps 1.239. The SQL function therefore rounds for
    // A alone.
    step = Translate("insert into t (k, a, t) values (:k, :a, :a)", db::sqlite::Dialect(), {}, columns).steps[0];
    EXPECT_EQ(step.sql, "INSERT INTO T (K, A, T) VALUES (?1, ORBEX_STORE_NUMBER(?2, 2), ?2)");
    EXPECT_EQ(step.storeScales, (std::vector<int>{0, db::dialect::Emitter::kStoredAsIs}));
    // What A stores is the sum and not the parameter, so the rounding stays in the statement,
    // around the addition. :k is assigned directly and can be rounded before binding.
    step = Translate("update t set a = :a + 1, k = :k where t = :t", db::sqlite::Dialect(), {}, columns).steps[0];
    EXPECT_EQ(step.sql, "UPDATE T SET A = ORBEX_STORE_NUMBER(ORBEX_ADD(?1, 1), 2), K = ?2 WHERE T = ?3");
    EXPECT_EQ(step.storeScales, (std::vector<int>{db::dialect::Emitter::kStoredAsIs, 0, db::dialect::Emitter::kStoredAsIs}));
    // No parameter goes into a NUMBER column, since :k is only compared. The list is then empty
    // instead of being filled with kStoredAsIs, so code that reads it must not expect one entry
    // per parameter.
    step = Translate("update t set t = :t where k = :k", db::sqlite::Dialect(), {}, columns).steps[0];
    EXPECT_TRUE(step.storeScales.empty());
}

} // namespace

// Checks that a statement counts as a schema change by its first whole word alone, after leading
// blanks and in any case. Keywords later on, inside a literal or a comment, must not count, and
// neither must a keyword cut short or a text with no words at all.
TEST(ChangesSchema, ReadsTheStatementsFirstWordInAnyCase)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"CREATE TABLE T (A NUMBER)", true},
        {"  \n\tcreate index I on T (A)", true},
        {"Alter table T add B number", true},
        {"drop table T", true},
        {"RENAME T TO U", true},
        {"SELECT 'CREATE' FROM DUAL", false},
        {"INSERT INTO T (A) VALUES (1)", false},
        {"", false},
        {"   ", false},
        {"DRO", false},
        {"CREAT", false},
        {"UPDATE T SET A = 1 -- drop", false},
    };
    for (const auto& [sql, changes] : cases) EXPECT_EQ(db::dialect::ChangesSchema(sql), changes) << sql;
}
