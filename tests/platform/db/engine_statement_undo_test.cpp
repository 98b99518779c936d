// A failed statement undoes only itself, as in Oracle, on both backends: in a
// long transaction (many statements, some failing, the rows and counts of
// the others read back in it), and outside a transaction for a statement of
// several steps. After a failure the connection goes on: the next statement,
// a commit or a rollback work as they would have. And a session translates
// (on the server also prepares) a text once but runs it with each call's
// values and their types, also past the plans it keeps, and follows a table
// made anew with other columns.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const char* const kTable = "CREATE TABLE ORBEX_GER.TU (K NUMBER(9,0) PRIMARY KEY, Q NUMBER(9,0) NOT NULL)";
const char* const kInsert = "INSERT INTO ORBEX_GER.TU (K, Q) VALUES (:K, :Q)";

std::string Thrown(db::Session& s, const std::string& sql, const std::vector<std::pair<std::string, db::Value>>& p)
{
    try {
        Execute(s, sql, p);
    } catch (const db::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(StatementUndo, EachFailedStatementOfALongTransactionUndoesOnlyItself)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    Execute(*s, kTable);
    s->startTransaction();
    long long expectedSum = 0;
    for (int k = 1; k <= 150; ++k) {
        EXPECT_EQ(Execute(*s, kInsert, {{"K", k}, {"Q", k}}), 1);
        expectedSum += k;
        if (k % 10 == 0) { // the same key again: refused, the row before it stays
            EXPECT_THAT(Thrown(*s, kInsert, {{"K", k}, {"Q", 0}}), StartsWith("ORA-00001"));
        }
        if (k % 25 == 0) { // an update that fails at row K after changing others: none of it stays
            EXPECT_THAT(Thrown(*s, "UPDATE ORBEX_GER.TU SET Q = CASE WHEN K = :K THEN NULL ELSE Q + 1000 END",
                               {{"K", k}}),
                        StartsWith("ORA-01407"));
            // Read back inside the transaction: the rows and the sum of all before it.
            EXPECT_THAT(QueryRows(*s, "SELECT COUNT(*), SUM(Q) FROM ORBEX_GER.TU"),
                        ElementsAre(Row{std::to_string(k), std::to_string(expectedSum)}));
        }
    }
    // A statement that succeeds reports the rows it changed, also after failures.
    EXPECT_EQ(Execute(*s, "UPDATE ORBEX_GER.TU SET Q = Q + 1 WHERE K <= :K", {{"K", 40}}), 40);
    expectedSum += 40;
    ASSERT_TRUE(s->inTransaction());
    s->commit();
    auto other = db.openSession();
    EXPECT_THAT(QueryRows(*other, "SELECT COUNT(*), SUM(Q) FROM ORBEX_GER.TU"),
                ElementsAre(Row{"150", std::to_string(expectedSum)}));
}

TEST(StatementUndo, AFailedStatementInATransactionLeavesTheRollbackAndTheNextTransactionWorking)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    Execute(*s, kTable);
    s->startTransaction();
    Execute(*s, kInsert, {{"K", 1}, {"Q", 1}});
    EXPECT_THAT(Thrown(*s, kInsert, {{"K", 2}, {"Q", db::Value()}}), StartsWith("ORA-01400"));
    s->rollback();
    EXPECT_THAT(QueryRows(*s, "SELECT COUNT(*) FROM ORBEX_GER.TU"), ElementsAre(Row{"0"}));
    s->startTransaction();
    Execute(*s, kInsert, {{"K", 3}, {"Q", 3}});
    EXPECT_THAT(QueryRows(*s, "SELECT K, Q FROM ORBEX_GER.TU"), ElementsAre(Row{"3", "3"}));
    s->commit();
    auto other = db.openSession();
    EXPECT_THAT(QueryRows(*other, "SELECT K FROM ORBEX_GER.TU"), ElementsAre(Row{"3"}));
}

// A MERGE runs as several steps (the update, then the insert). Outside a
// transaction it is a transaction of its own: failing at the insert leaves
// nothing of the update, and the statements after it commit on their own.
TEST(StatementUndo, AStatementOfSeveralStepsOutsideATransactionFailsWhole)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    Execute(*s, kTable);
    Execute(*s, "CREATE TABLE ORBEX_GER.TS (K NUMBER(9,0), Q NUMBER(9,0))");
    Execute(*s, "INSERT INTO ORBEX_GER.TS (K, Q) VALUES (1, 100)");
    Execute(*s, "INSERT INTO ORBEX_GER.TS (K, Q) VALUES (2, 200)");
    Execute(*s, kInsert, {{"K", 1}, {"Q", 10}});
    const std::string merge = "MERGE INTO ORBEX_GER.TU G USING ORBEX_GER.TS S ON (G.K = S.K) "
                              "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K) VALUES (S.K)";
    EXPECT_THAT(Thrown(*s, merge, {}), HasSubstr("ORA-01400"));
    EXPECT_FALSE(s->inTransaction());
    Execute(*s, kInsert, {{"K", 5}, {"Q", 50}});
    auto other = db.openSession();
    EXPECT_THAT(QueryRows(*other, "SELECT K, Q FROM ORBEX_GER.TU ORDER BY K"),
                ElementsAre(Row{"1", "10"}, Row{"5", "50"}));
}

TEST(StatementPlans, EachTextRunsWithItsOwnValuesAlsoPastTheKeptPlans)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    Execute(*s, kTable);
    for (int k = 1; k <= 3; ++k) Execute(*s, kInsert, {{"K", k}, {"Q", 10 * k}});
    auto text = [](int i) { return "SELECT Q, " + std::to_string(i) + " N FROM ORBEX_GER.TU WHERE K = :K"; };
    // More texts than a session keeps plans for (2000 on both backends), each run twice with other values.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 2100; i += round ? 7 : 1) {
            const int k = 1 + (i + round) % 3;
            ASSERT_THAT(QueryRows(*s, text(i), {{"K", k}}), ElementsAre(Row{std::to_string(10 * k), std::to_string(i)}))
                << text(i);
        }
}

TEST(StatementPlans, ATextRunWithValuesOfOtherTypesTakesEachAsItIs)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    const std::string sql = "SELECT :X || 'A' R FROM DUAL";
    EXPECT_THAT(QueryRows(*s, sql, {{"X", 5}}), ElementsAre(Row{"5A"}));
    EXPECT_THAT(QueryRows(*s, sql, {{"X", "B"}}), ElementsAre(Row{"BA"}));
    EXPECT_THAT(QueryRows(*s, sql, {{"X", 7}}), ElementsAre(Row{"7A"}));
}

// Each backend keeps each text translated (the server also prepared); a table
// made anew changes the shape of its rows, and the kept text follows it.
TEST(StatementPlans, AKeptTextFollowsATableMadeAnewWithOtherColumns)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto s = db.openSession();
    const std::string all = "SELECT * FROM ORBEX_GER.TN";
    Execute(*s, "CREATE TABLE ORBEX_GER.TN (A NUMBER(9,0))");
    Execute(*s, "INSERT INTO ORBEX_GER.TN (A) VALUES (1)");
    std::vector<std::string> columns;
    EXPECT_THAT(QueryRows(*s, all, {}, &columns), ElementsAre(Row{"1"}));
    EXPECT_THAT(columns, ElementsAre("A"));
    Execute(*s, "DROP TABLE ORBEX_GER.TN");
    Execute(*s, "CREATE TABLE ORBEX_GER.TN (A NUMBER(9,0), B VARCHAR2(10))");
    Execute(*s, "INSERT INTO ORBEX_GER.TN (A, B) VALUES (2, 'DOIS')");
    columns.clear();
    EXPECT_THAT(QueryRows(*s, all, {}, &columns), ElementsAre(Row{"2", "DOIS"}));
    EXPECT_THAT(columns, ElementsAre("A", "B"));
    // Inside a transaction: the work before it stays.
    s->startTransaction();
    Execute(*s, "INSERT INTO ORBEX_GER.TN (A, B) VALUES (3, 'TRES')");
    Execute(*s, "ALTER TABLE ORBEX_GER.TN ADD C NUMBER(9,0)");
    columns.clear();
    EXPECT_THAT(QueryRows(*s, all + " ORDER BY A", {}, &columns),
                ElementsAre(Row{"2", "DOIS", "<null>"}, Row{"3", "TRES", "<null>"}));
    EXPECT_THAT(QueryRows(*s, all + " ORDER BY A"),
                ElementsAre(Row{"2", "DOIS", "<null>"}, Row{"3", "TRES", "<null>"}));
    Execute(*s, "ALTER TABLE ORBEX_GER.TN DROP COLUMN C");
    EXPECT_THAT(QueryRows(*s, all + " ORDER BY A"), ElementsAre(Row{"2", "DOIS"}, Row{"3", "TRES"}));
    s->commit();
    EXPECT_THAT(QueryRows(*s, all + " ORDER BY A"), ElementsAre(Row{"2", "DOIS"}, Row{"3", "TRES"}));
}

} // namespace
