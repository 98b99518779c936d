// The server backend's cursors read their rows as they are asked for: a
// query's rows stay on the connection until read, another statement on the
// same session first takes the rest into memory, a cursor closed early drops
// the rest, and a query failing after some rows reports it where it is read.
#include "platform/db/error.h"
#include "platform/db/postgres/session.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orbex::test::TempDatabase;

class PostgresStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!orbex::test::OnServer()) GTEST_SKIP() << "the server backend's own cursors (ORBEX_TEST_DB unset)";
        db_ = std::make_unique<TempDatabase>(TempDatabase::Content::Schema);
        db_->exec("CREATE TABLE ORBEX.FILA_TESTE (ID NUMERIC(9,0), NOME VARCHAR(20))");
        session_ = db_->openSession();
        pg_ = dynamic_cast<db::postgres::PgSession*>(session_.get());
        ASSERT_NE(pg_, nullptr);
    }

    // The rows 1..n of a series, as a query the session streams.
    std::unique_ptr<db::Cursor> serie(int n, const std::string& expr = "X")
    {
        return session_->execute("SELECT " + expr + " AS V FROM GENERATE_SERIES(1, " + std::to_string(n) + ") X",
                                 std::vector<db::BoundParam>{});
    }

    static long long proximo(db::Cursor& c)
    {
        std::vector<db::Value> row;
        if (!c.fetch(row)) return -1;
        return row.at(0).asInteger();
    }

    long long conta(const std::string& where)
    {
        auto c = session_->execute("SELECT COUNT(*) FROM ORBEX.FILA_TESTE WHERE " + where,
                                   std::vector<db::BoundParam>{});
        return proximo(*c);
    }

    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<db::Session> session_;
    db::postgres::PgSession* pg_ = nullptr;
};

// Opening a big query reads one row; the connection stays with its rows.
TEST_F(PostgresStream, OpeningABigQueryLeavesItsRowsOnTheConnection)
{
    auto c = serie(200000);
    EXPECT_EQ(pg_->streamingCursor(), c.get());
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(proximo(*c), i);
    EXPECT_EQ(pg_->streamingCursor(), c.get());
    auto* pc = static_cast<db::postgres::PgCursor*>(c.get());
    EXPECT_EQ(pc->rowsAhead(), 0u);
}

// Another statement on the same session, in the middle of the rows, inside a
// transaction or not: it runs, and the cursor goes on with the rows it had
// not read, in order, from memory; the transaction is committed as it was.
TEST_F(PostgresStream, AnotherStatementTakesTheRestIntoMemoryAndBothGoOn)
{
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
        session_->run("DELETE FROM ORBEX.FILA_TESTE", std::vector<db::BoundParam>{});
        if (inTransaction) session_->startTransaction();
        auto c = serie(5000);
        for (int i = 1; i <= 10; ++i) ASSERT_EQ(proximo(*c), i);
        EXPECT_EQ(session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (1, 'UM')", std::vector<db::BoundParam>{}), 1);
        auto* pc = static_cast<db::postgres::PgCursor*>(c.get());
        EXPECT_EQ(pg_->streamingCursor(), nullptr);
        EXPECT_FALSE(pc->streaming());
        EXPECT_EQ(pc->rowsAhead(), 4990u);
        // A second query while the first holds its rows in memory streams in turn.
        auto d = serie(3000);
        EXPECT_EQ(pg_->streamingCursor(), d.get());
        EXPECT_EQ(proximo(*d), 1);
        if (inTransaction) {
            session_->commit(); // the commit takes the second one's rest into memory too
            EXPECT_EQ(pg_->streamingCursor(), nullptr);
        }
        for (int i = 11; i <= 5000; ++i) ASSERT_EQ(proximo(*c), i);
        EXPECT_EQ(proximo(*c), -1);
        for (int i = 2; i <= 3000; ++i) ASSERT_EQ(proximo(*d), i);
        EXPECT_EQ(proximo(*d), -1);
        EXPECT_EQ(conta("ID = 1"), 1);
    }
}

// A cursor closed before its last row: the rest is dropped (the query still
// sending is stopped); the session goes on, a transaction keeps what it did
// before and after.
TEST_F(PostgresStream, ACursorClosedEarlyDropsTheRestAndTheSessionGoesOn)
{
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
        session_->run("DELETE FROM ORBEX.FILA_TESTE", std::vector<db::BoundParam>{});
        if (inTransaction) session_->startTransaction();
        session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (1, 'ANTES')", std::vector<db::BoundParam>{});
        {
            auto c = serie(2000000);
            for (int i = 1; i <= 5; ++i) ASSERT_EQ(proximo(*c), i);
        }
        EXPECT_EQ(pg_->streamingCursor(), nullptr);
        session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (2, 'DEPOIS')", std::vector<db::BoundParam>{});
        if (inTransaction) session_->commit();
        EXPECT_EQ(conta("ID IN (1, 2)"), 2);
        // A small query read to its first row only, closed: nothing is left behind.
        {
            auto c = serie(3);
            EXPECT_EQ(proximo(*c), 1);
        }
        auto c = serie(4);
        for (int i = 1; i <= 4; ++i) ASSERT_EQ(proximo(*c), i);
        EXPECT_EQ(proximo(*c), -1);
    }
}

// A query that fails after some of its rows: the rows before the failure are
// read, then the failure is thrown where the next row is read, whether the
// rows were streaming or had been taken into memory by another statement. In
// a transaction only the query is undone.
TEST_F(PostgresStream, AFailureAfterSomeRowsIsReportedWhereTheyEnd)
{
    for (bool detached : {false, true})
        for (bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(detached ? "taken into memory" : "streaming") +
                         (inTransaction ? ", in a transaction" : ""));
            session_->run("DELETE FROM ORBEX.FILA_TESTE", std::vector<db::BoundParam>{});
            if (inTransaction) session_->startTransaction();
            session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (1, 'ANTES')", std::vector<db::BoundParam>{});
            auto c = serie(100000, "100 / (3000 - X)");
            ASSERT_NE(proximo(*c), -1);
            if (detached)
                session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (2, 'DURANTE')", std::vector<db::BoundParam>{});
            int read = 1;
            std::string failure;
            try {
                while (proximo(*c) != -1) ++read;
            } catch (const db::Error& e) {
                failure = e.what();
            }
            EXPECT_EQ(read, 2999);
            EXPECT_NE(failure.find("ORA-01476"), std::string::npos) << failure;
            session_->run("INSERT INTO ORBEX.FILA_TESTE VALUES (3, 'DEPOIS')", std::vector<db::BoundParam>{});
            if (inTransaction) session_->commit();
            EXPECT_EQ(conta("ID IN (1, 2, 3)"), detached ? 3 : 2);
        }
}

// Rows the session runs without a reader (run()) all come with the statement.
TEST_F(PostgresStream, AStatementWithoutAReaderLeavesNoRowsOnTheConnection)
{
    EXPECT_EQ(session_->run("SELECT X FROM GENERATE_SERIES(1, 1000) X", std::vector<db::BoundParam>{}), 0);
    EXPECT_EQ(pg_->streamingCursor(), nullptr);
}

} // namespace
