// Sequences keep their statement prepared on the connection between calls;
// whoever closes the connection, the engine or raw SQLite, closes it cleanly.
// Their numbers are never given back (a rollback, a kill).
#include "platform/db/error.h"
#include "platform/db/sqlite/session.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using orbex::test::TempDatabase;

// A raw connection on the database's schema files, with the engine's SQL functions.
sqlite3* RawOpen(const std::string& folder)
{
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &c), SQLITE_OK);
    for (const std::string& name : db::sqlite::SchemaNames()) {
        const std::string sql = "ATTACH DATABASE '" + folder + "/" + name + ".db' AS \"" + name + "\"";
        EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    }
    db::sqlite::RegisterFunctions(c, "ORBEX");
    return c;
}

long long Scalar(sqlite3* c, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    long long v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// Sets `*flag` when the connection is really freed (the destructor of a
// function registered on it runs then, not while it lingers as a zombie).
void WatchFree(sqlite3* c, bool* flag)
{
    auto noop = [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); };
    ASSERT_EQ(sqlite3_create_function_v2(c, "TEST_WATCH", 0, SQLITE_UTF8, flag, noop, nullptr, nullptr,
                                         [](void* p) { *static_cast<bool*>(p) = true; }),
              SQLITE_OK);
}

TEST(Sequences, RawConnectionClosesAfterNextvalWithEitherClose)
{
    TempDatabase db(TempDatabase::Content::Schema);
    for (bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "sqlite3_close_v2" : "sqlite3_close");
        sqlite3* c = RawOpen(db.path());
        bool freed = false;
        WatchFree(c, &freed);
        const long long a = Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')");
        const long long b = Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')");
        EXPECT_EQ(b, a + 1);
        EXPECT_EQ(Scalar(c, "SELECT ORBEX_CURRVAL('ORBEX_FIN.SQ_CLIENTE')"), b);
        EXPECT_EQ(v2 ? sqlite3_close_v2(c) : sqlite3_close(c), SQLITE_OK);
        EXPECT_TRUE(freed) << "the connection was left open as a zombie";
    }
}

TEST(Sequences, ConnectionStillBusyWithItsOwnStatementRefusesTheCloseAndClosesLater)
{
    TempDatabase db(TempDatabase::Content::Schema);
    sqlite3* c = RawOpen(db.path());
    EXPECT_GT(Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')"), 0);
    sqlite3_stmt* open = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, "SELECT 1", -1, &open, nullptr), SQLITE_OK);
    // The caller's own statement keeps the connection open, as always...
    EXPECT_EQ(sqlite3_close(c), SQLITE_BUSY);
    // ...and the sequences still work on it, each call on its own statement.
    const long long n = Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')");
    EXPECT_EQ(Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')"), n + 1);
    sqlite3_finalize(open);
    EXPECT_EQ(sqlite3_close(c), SQLITE_OK);
}

TEST(Sequences, NextvalWithinAnAdvanceOfAnotherSequence)
{
    // A trigger on the sequence table advances a second sequence while the
    // first one's statement is running: the inner call takes a statement of its own.
    TempDatabase db(TempDatabase::Content::Schema);
    sqlite3* c = RawOpen(db.path());
    ASSERT_EQ(sqlite3_exec(c,
                           "CREATE TEMP TRIGGER CHAIN AFTER UPDATE ON ORBEX.DB_SEQUENCE "
                           "WHEN NEW.SEQUENCE_NAME = 'SQ_CLIENTE' BEGIN "
                           "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_AGENCIA'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(c);
    const long long agencia = Scalar(c, "SELECT LAST_NUMBER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_AGENCIA'");
    const long long a = Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')");
    EXPECT_EQ(Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')"), a + 1);
    EXPECT_EQ(Scalar(c, "SELECT LAST_NUMBER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_AGENCIA'"), agencia + 2);
    EXPECT_EQ(sqlite3_close(c), SQLITE_OK);
}

TEST(Sequences, UnknownSequenceFailsAndTheNextCallWorks)
{
    TempDatabase db(TempDatabase::Content::Schema);
    sqlite3* c = RawOpen(db.path());
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_NOTHING')", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ERROR);
    EXPECT_NE(std::string(sqlite3_errmsg(c)).find("ORA-02289"), std::string::npos) << sqlite3_errmsg(c);
    sqlite3_finalize(st);
    const long long a = Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')");
    EXPECT_EQ(Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')"), a + 1);
    EXPECT_EQ(sqlite3_close(c), SQLITE_OK);
}

TEST(Sequences, EngineSessionsShareTheSequenceAndCloseCleanly)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto next = [](db::Session& s) {
        auto cur = s.execute("SELECT ORBEX_FIN.SQ_CLIENTE.NEXTVAL N FROM DUAL", {});
        std::vector<db::Value> row;
        EXPECT_TRUE(cur->fetch(row));
        return row.at(0).asInteger();
    };
    auto one = db.openSession();
    auto two = db.openSession();
    const int64_t a = next(*one);
    EXPECT_EQ(next(*two), a + 1);
    EXPECT_EQ(next(*one), a + 2);
    one.reset();
    EXPECT_EQ(next(*two), a + 3);
    two.reset();
    // Nothing of the closed sessions holds the files: a raw connection takes them whole.
    sqlite3* c = RawOpen(db.path());
    EXPECT_EQ(sqlite3_exec(c, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    EXPECT_EQ(Scalar(c, "SELECT ORBEX_NEXTVAL('ORBEX_FIN.SQ_CLIENTE')"), a + 4);
    EXPECT_EQ(sqlite3_close(c), SQLITE_OK);
}

} // namespace

// A sequence never gives a number back, as Oracle's do: numbers drawn by an
// operation that rolls back, or whose process is killed before its commit,
// are not drawn again, by the same session or another one.
TEST(Sequences, NumbersOfARolledBackOrKilledOperationAreNotDrawnAgain)
{
    TempDatabase db(TempDatabase::Content::Schema);
    auto next = [](db::Session& s) {
        auto cur = s.execute("SELECT ORBEX_FIN.SQ_CLIENTE.NEXTVAL N FROM DUAL", {});
        std::vector<db::Value> row;
        EXPECT_TRUE(cur->fetch(row));
        return row.at(0).asInteger();
    };
    auto one = db.openSession();
    one->startTransaction();
    next(*one);
    const int64_t a = next(*one);
    one->rollback();
    EXPECT_EQ(next(*one), a + 1) << "after a rollback, in the same session";

    one->startTransaction();
    const int64_t b = next(*one);
    EXPECT_EQ(b, a + 2);
    one->rollback();
    auto two = db.openSession();
    EXPECT_EQ(next(*two), b + 1) << "after a rollback, in another session";
    one.reset();
    two.reset();

    // A process killed in the middle of its operation.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto s = db.openSession();
        s->startTransaction();
        next(*s);
        const int64_t last = next(*s);
        (void)!::write(pipe[1], &last, sizeof last);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ::close(pipe[1]);
    int64_t killed = 0;
    ASSERT_EQ(::read(pipe[0], &killed, sizeof killed), static_cast<ssize_t>(sizeof killed));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(killed, b + 3);
    auto three = db.openSession();
    EXPECT_EQ(next(*three), killed + 1) << "after a kill";
}
