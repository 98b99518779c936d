// The Oracle constructs give Oracle's rows on the embedded backend: outer
// joins, ROWNUM, column names, '' as NULL, case-sensitive LIKE, sequences,
// roles, and clear errors for what cannot run.
#include "platform/db/dialect/rewrite.h"
#include "platform/db/error.h"
#include "platform/db/password_hash.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// Sends Oracle-style SQL through a session and checks the rows, column names or error text that
// come back. The tests share one database with the small tables TA and TB, and each test gets a
// new session from SetUp, so session state such as a sequence's current value does not carry over,
// whereas table and catalogue changes do. Tests that write to the shared database therefore remove
// or reset what they changed before they end. Most queries pass through the rows helper, while
// setup that bypasses the session goes through the database object.
class DialectRows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        // Keys 2 and 12 of TA have no partner in TB, key 1 has two and key 3 has one. The join,
        // DECODE and LIKE tests below depend on exactly these rows.
        db_->exec("CREATE TABLE ORBEX_GER.TA (K NUMBER(9,0) PRIMARY KEY, NOME VARCHAR2(20));"
                  "CREATE TABLE ORBEX_GER.TB (K NUMBER(9,0), VALOR NUMBER(15,2), S VARCHAR2(1));"
                  "INSERT INTO ORBEX_GER.TA VALUES (1, 'Um'), (2, 'dois'), (3, 'Três'), (12, 'Doze');"
                  "INSERT INTO ORBEX_GER.TB VALUES (1, 10.5, 'X'), (1, 20, 'Y'), (3, 7, 'Y');");
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override { session = db_->openSession(); }

    // Column names are wanted only by some tests, so columns may stay null; params binds the named
    // placeholders of the statement.
    std::vector<Row> rows(const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& params = {},
                          std::vector<std::string>* columns = nullptr)
    {
        return QueryRows(*session, sql, params, columns);
    }

    static TempDatabase* db_;
    // Destroyed with the fixture object after each test, so it is gone before TearDownTestSuite
    // deletes the database it came from.
    std::unique_ptr<db::Session> session;
};

TempDatabase* DialectRows::db_ = nullptr;

// Key 1 comes twice, once for each partner, and keys 2 and 12 come once with a null VALOR, shown
// as "<null>".
TEST_F(DialectRows, OuterJoinKeepsRowsWithoutPartner)
{
    EXPECT_EQ(rows("SELECT A.K, B.VALOR FROM ORBEX_GER.TA A, ORBEX_GER.TB B WHERE A.K = B.K(+) ORDER BY A.K, B.VALOR"),
              (std::vector<Row>{{"1", "10.5"}, {"1", "20"}, {"2", "<null>"}, {"3", "7"}, {"12", "<null>"}}));
}

// In the first query the 'X' partner of key 1 drops out of the join and leaves 20 alone. In the
// second, keys 2 and 12 get a null S, which is not equal to 'Y', so the filter removes them and 1
// and 3 remain.
TEST_F(DialectRows, OuterJoinWithOptionalTableFirstAndAConstantCondition)
{
    // B.S(+) = 'Y' belongs to the join: a row of A whose partners are all 'X' keeps A with nulls.
    EXPECT_EQ(rows("SELECT A.K, B.VALOR FROM ORBEX_GER.TB B, ORBEX_GER.TA A "
                   "WHERE B.K(+) = A.K AND B.S(+) = 'Y' ORDER BY 1"),
              (std::vector<Row>{{"1", "20"}, {"2", "<null>"}, {"3", "7"}, {"12", "<null>"}}));
    // The same condition without (+) filters, as in Oracle.
    EXPECT_EQ(rows("SELECT A.K FROM ORBEX_GER.TB B, ORBEX_GER.TA A WHERE B.K(+) = A.K AND B.S = 'Y' ORDER BY 1"),
              (std::vector<Row>{{"1"}, {"3"}}));
}

// TB is the optional side but is written first, so its columns must still lead. A rewrite that
// simply put TA on the left of a LEFT JOIN would give K and NOME first.
TEST_F(DialectRows, OuterJoinStarKeepsTheWrittenColumnOrder)
{
    std::vector<std::string> cols;
    rows("SELECT * FROM ORBEX_GER.TB B, ORBEX_GER.TA A WHERE B.K(+) = A.K", {}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"K", "VALOR", "S", "K", "NOME"}));
}

TEST_F(DialectRows, RownumNumbersAndLimits)
{
    // The numbers follow the order of the inner query: key 12 comes first in the descending sort
    // and gets 1.
    EXPECT_EQ(rows("SELECT ROWNUM N, K FROM (SELECT K FROM ORBEX_GER.TA ORDER BY K DESC)"),
              (std::vector<Row>{{"1", "12"}, {"2", "3"}, {"3", "2"}, {"4", "1"}}));
    EXPECT_EQ(rows("SELECT K FROM (SELECT K FROM ORBEX_GER.TA ORDER BY K) WHERE ROWNUM <= 2"),
              (std::vector<Row>{{"1"}, {"2"}}));
    // ROWNUM counts only rows that pass the other condition, so K = 1 does not use up number 1.
    // With N = 2 a single row is left.
    EXPECT_EQ(rows("SELECT K FROM ORBEX_GER.TA WHERE K > 1 AND ROWNUM < :N ORDER BY K", {{"N", 2}}),
              (std::vector<Row>{{"2"}}));
}

TEST_F(DialectRows, ColumnNamesComeBackAsOracleGivesThem)
{
    std::vector<std::string> cols;
    // A quoted alias keeps its case and a plain one goes to upper case. An expression without an
    // alias is named by its own text in upper case without blanks, except that the literal 'x'
    // stays as written, and a.k loses its qualifier.
    rows("select k \"Chave\", nome apelido, count(1) over() , nvl(nome, 'x'), a.k from orbex_ger.ta a", {}, &cols);
    EXPECT_EQ(cols, (std::vector<std::string>{"Chave", "APELIDO", "COUNT(1)OVER()", "NVL(NOME,'x')", "K"}));
}

// The empty text reaches the column once as a literal and once as a bound value, since either way
// in could miss the conversion to NULL.
TEST_F(DialectRows, EmptyTextIsNull)
{
    Execute(*session, "INSERT INTO ORBEX_GER.TB (K, VALOR, S) VALUES (99, 1, '')");
    EXPECT_EQ(rows("SELECT COUNT(1) FROM ORBEX_GER.TB WHERE K = 99 AND S IS NULL"), (std::vector<Row>{{"1"}}));
    Execute(*session, "INSERT INTO ORBEX_GER.TB (K, VALOR, S) VALUES (:K, 1, :S)", {{"K", 98}, {"S", ""}});
    EXPECT_EQ(rows("SELECT COUNT(1) FROM ORBEX_GER.TB WHERE K = 98 AND S IS NULL"), (std::vector<Row>{{"1"}}));
    // Other tests list the whole of TB, so the two extra rows must go; the count of 0 confirms it.
    Execute(*session, "DELETE ORBEX_GER.TB WHERE K IN (98, 99)");
    EXPECT_EQ(rows("SELECT COUNT(1) FROM ORBEX_GER.TB WHERE K IN (98, 99)"), (std::vector<Row>{{"0"}}));
}

TEST_F(DialectRows, LikeIsCaseSensitiveAndComparesNumbersAsText)
{
    // Only 'Doze' starts with a capital D; 'dois' joins it once UPPER is applied in the next
    // query.
    EXPECT_EQ(rows("SELECT K FROM ORBEX_GER.TA WHERE NOME LIKE 'D%' ORDER BY K"), (std::vector<Row>{{"12"}}));
    EXPECT_EQ(rows("SELECT K FROM ORBEX_GER.TA WHERE UPPER(NOME) LIKE 'D%' ORDER BY K"),
              (std::vector<Row>{{"2"}, {"12"}}));
    EXPECT_EQ(rows("SELECT K FROM ORBEX_GER.TA WHERE K LIKE :W ORDER BY K", {{"W", "1%"}}),
              (std::vector<Row>{{"1"}, {"12"}}));
    // UPPER has to turn ê into Ê as well. A conversion limited to ASCII letters would find no row.
    EXPECT_EQ(rows("SELECT K FROM ORBEX_GER.TA WHERE UPPER(NOME) LIKE '%TRÊS%'"), (std::vector<Row>{{"3"}}));
}

TEST_F(DialectRows, DecodeAndNvlOnRows)
{
    // Key 1 has two rows, so VALOR settles their order: 10.5 with 'X' comes before 20 with 'Y'.
    EXPECT_EQ(rows("SELECT K, DECODE(S, 'X', 'xis', 'Y', 'ipsilon', 'outro') D, NVL(S, '-') FROM ORBEX_GER.TB ORDER BY "
                   "K, VALOR"),
              (std::vector<Row>{{"1", "xis", "X"}, {"1", "ipsilon", "Y"}, {"3", "ipsilon", "Y"}}));
}

// Two sessions of different users draw from one sequence. The test compares the numbers with each
// other and not with a fixed start, so it holds wherever the sequence stands.
TEST_F(DialectRows, SequencesAreData)
{
    auto s2 = db_->openSession("MARIA");
    std::string first = rows("SELECT ORBEX_FIN.SQ_CHEQUE_PRE.NEXTVAL FROM DUAL")[0][0];
    std::string second = QueryRows(*s2, "SELECT orbex_fin.sq_cheque_pre.nextval N FROM DUAL")[0][0];
    EXPECT_EQ(std::stoll(second), std::stoll(first) + 1);
    // CURRVAL belongs to the session: it still gives this session's own number although the other
    // session has moved the sequence on.
    EXPECT_EQ(rows("SELECT ORBEX_FIN.SQ_CHEQUE_PRE.CURRVAL FROM DUAL")[0][0], first);
    // The last number the sequence gave, where each backend keeps it.
    EXPECT_EQ(db_->scalar(orbex::test::OnServer()
                              ? "SELECT last_value FROM orbex_fin.sq_cheque_pre"
                              : "SELECT LAST_NUMBER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_CHEQUE_PRE'"),
              second);
    // This session has drawn no number from SQ_CLIENTE, so there is no current value to give.
    EXPECT_THROW(rows("SELECT ORBEX_FIN.SQ_CLIENTE.CURRVAL FROM DUAL"), db::Error);
    try {
        rows("SELECT ORBEX_FIN.SQ_NAO_EXISTE.NEXTVAL SEQUENCIAL FROM DUAL");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-02289"), std::string::npos) << e.what();
    }
}

TEST_F(DialectRows, SetRoleChecksTheSaltedPasswordHashInsideTheDatabase)
{
    // Two roles with the same password: each stored value has its own salt
    // and names how it was made.
    const std::string stored = db::HashPassword("Segredo-1", 2000);
    const std::string other = db::HashPassword("Segredo-1", 2000);
    EXPECT_NE(stored, other);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$2000$", 0), 0u) << stored;
    EXPECT_EQ(db::PasswordHashIterations(stored), 2000);
    EXPECT_EQ(db::HashPassword("x").rfind("pbkdf2-sha256$" + std::to_string(db::kPasswordHashIterations) + "$", 0),
              0u);
    EXPECT_GE(db::kPasswordHashIterations, 100000);
    db_->exec("UPDATE ORBEX.DB_ROLE SET PASSWORD_HASH = '" + stored + "' WHERE ROLE_NAME = 'ORBEX_USER'");
    db_->exec("INSERT INTO ORBEX.DB_ROLE (ROLE_NAME, PASSWORD_HASH) VALUES ('ORBEX_OUTRO', '" + other + "')");

    // The process id keeps test processes running at the same time from writing to one trace file.
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("orbex-role-trace-" + std::to_string(getpid()) + ".jsonl"))
            .string();
    std::filesystem::remove(trace);
    // Set after the hashes are stored and unset before the later SET ROLE checks, so the trace
    // holds just the statements of the cases.
    setenv("ORBEX_SQL_TRACE", trace.c_str(), 1);
    struct Case {
        std::string statement;
        const char* error; // nullptr: the role is enabled
        std::string secret; // never in the error nor in the trace
    } cases[] = {
        {"SET ROLE ORBEX_USER IDENTIFIED BY \"Segredo-1\"", nullptr, "Segredo-1"},
        {"SET ROLE ORBEX_OUTRO IDENTIFIED BY \"Segredo-1\"", nullptr, "Segredo-1"},
        {"SET ROLE ORBEX_USER IDENTIFIED BY errada", "ORA-01979", "errada"},
        {"SET ROLE ORBEX_USER IDENTIFIED BY \"segredo-1\"", "ORA-01979", "segredo-1"},
        {"SET ROLE ORBEX_USER", "ORA-01979", ""},
        // Whoever reads the stored value cannot enable the role with it.
        {"SET ROLE ORBEX_USER IDENTIFIED BY \"" + stored + "\"", "ORA-01979", stored},
        {"SET ROLE ORBEX_OUTRO IDENTIFIED BY \"" + stored + "\"", "ORA-01979", stored},
        {"SET ROLE NAO_EXISTE IDENTIFIED BY \"Segredo-1\"", "ORA-01919", "Segredo-1"},
        {"SET ROLE NAO_EXISTE", "ORA-01919", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Stays empty when the statement succeeds. An expected failure that does not happen is
        // then caught below, because no ORA code can be found in an empty message.
        std::string message;
        try {
            Execute(*session, c.statement);
        } catch (const db::Error& e) {
            message = e.what();
        }
        if (!c.error) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        // Searching for an empty string succeeds at position 0, so a case without a secret would
        // fail this check if it were not skipped.
        if (!c.secret.empty()) {
            EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
        }
    }
    unsetenv("ORBEX_SQL_TRACE");
    std::ifstream in(trace);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(trace);
    // One line per statement, including those that fail: nine cases give nine line breaks.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), static_cast<long>(std::size(cases)));
    EXPECT_NE(all.find("IDENTIFIED BY ********"), std::string::npos) << all;
    // Leaving out the first letter covers both "Segredo-1" and "segredo-1" with one search.
    EXPECT_EQ(all.find("egredo-1"), std::string::npos) << all;
    EXPECT_EQ(all.find("errada"), std::string::npos) << all;
    // The prefix "pbkdf2-sha256$2000$" takes 19 characters, so starting at 25 searches for the
    // part that is particular to this stored value and would also find it if its beginning were
    // masked.
    EXPECT_EQ(all.find(stored.substr(25)), std::string::npos) << all;

    // A stored value of the earlier form (the unsalted SHA-256 digest of
    // "orbex") is never accepted, neither the password nor the digest itself.
    const std::string oldDigest = "cc741e2ccfcddeddf2e41c63d406b0806d51a1201a23bf17d8d05ffcadcc0379";
    db_->exec("UPDATE ORBEX.DB_ROLE SET PASSWORD_HASH = '" + oldDigest + "' WHERE ROLE_NAME = 'ORBEX_USER'");
    for (const std::string& given : {std::string("orbex"), oldDigest}) {
        try {
            Execute(*session, "SET ROLE ORBEX_USER IDENTIFIED BY \"" + given + "\"");
            ADD_FAILURE() << "enabled with " << given;
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
        }
    }
    // The database outlives this test, so the added role is removed and ORBEX_USER is left without
    // a stored hash.
    db_->exec("DELETE FROM ORBEX.DB_ROLE WHERE ROLE_NAME = 'ORBEX_OUTRO'");
    db_->exec("UPDATE ORBEX.DB_ROLE SET PASSWORD_HASH = NULL WHERE ROLE_NAME = 'ORBEX_USER'");
}

// DUAL has to stay at one row: an update reports 1 row, and an insert is refused. USER gives ORBEX
// for a session opened without a user name.
TEST_F(DialectRows, DualAndUser)
{
    EXPECT_EQ(Execute(*session, "UPDATE DUAL SET DUMMY = DUMMY"), 1);
    EXPECT_EQ(rows("SELECT USER, DUMMY FROM DUAL"), (std::vector<Row>{{"ORBEX", "X"}}));
    EXPECT_THROW(Execute(*session, "INSERT INTO DUAL (DUMMY) VALUES ('Y')"), db::Error);
}

TEST_F(DialectRows, UnknownObjectsAndBadSqlGiveClearErrors)
{
    // Each pair holds a statement and a part of the message it must fail with. For an unknown
    // routine that part is its full name, so the message has to say which call could not be
    // resolved.
    const std::pair<const char*, const char*> bad[] = {
        {"SELECT * FROM ORBEX_FIN.NAO_EXISTE", "no such table"},
        {"SELECT NAO_EXISTE FROM DUAL", "no such column"},
        {"SELECT \"Nao_Existe\" FROM DUAL", "no such column"},
        {"SELECT 'abc FROM DUAL", "unterminated string literal"},
        {"SELECT ORBEX.PKG_NADA.F(1) FROM DUAL", "ORBEX.PKG_NADA.F"},
        {"BEGIN ORBEX.PKG_NADA.P; END;", "ORBEX.PKG_NADA.P"},
        {"SELEC 1 FROM DUAL", "syntax error"},
    };
    for (const auto& [sql, part] : bad) {
        SCOPED_TRACE(sql);
        try {
            rows(sql);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            // The server words a missing table or column its own way.
            const std::string p = part;
            // Only these two wordings change on the server; the others, such as "syntax error",
            // are expected unchanged on either backend.
            const bool missing = p == "no such table" || p == "no such column";
            EXPECT_NE(std::string(e.what()).find(orbex::test::OnServer() && missing ? "does not exist" : p),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(DialectRows, BrokenRoutineInTheCatalogNamesItself)
{
    // The catalogue takes a body as plain text, so a broken one is noticed only when it is called.
    // The first has an unclosed parenthesis; the second is well formed but names a table that does
    // not exist.
    db_->exec(
        "INSERT INTO ORBEX.DB_ROUTINE (OWNER, PACKAGE_NAME, ROUTINE_NAME, ROUTINE_KIND, PARAMETER_NAMES, BODY) VALUES "
        "('ORBEX', 'PKG_TESTE', 'QUEBRADA', 'FUNCTION', NULL, 'SELECT (1 FROM DUAL'),"
        "('ORBEX', 'PKG_TESTE', 'TABELA_ERRADA', 'PROCEDURE', 'A', 'DELETE FROM ORBEX.NAO_EXISTE WHERE X = :A')");
    // Opened after the insert, so this session cannot have read the catalogue before the two
    // routines were there.
    auto s = db_->openSession();
    try {
        QueryRows(*s, "SELECT ORBEX.PKG_TESTE.QUEBRADA FROM DUAL");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Routine ORBEX.PKG_TESTE.QUEBRADA"), std::string::npos) << e.what();
    }
    try {
        Execute(*s, "BEGIN ORBEX.PKG_TESTE.TABELA_ERRADA(1); END;");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find(orbex::test::OnServer() ? "does not exist" : "no such table"),
                  std::string::npos)
            << e.what();
    }
    db_->exec("DELETE FROM ORBEX.DB_ROUTINE WHERE PACKAGE_NAME = 'PKG_TESTE'");
}

} // namespace
