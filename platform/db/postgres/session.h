// The server backend's connection: one libpq connection to a PostgreSQL
// database that holds the host's schema (db/postgres). A session is opened
// from a connection URI (postgresql://...) given as the database path.
//
// On connecting, ORBEX_RT.ORBEX_SESSION_START names the session's Oracle user,
// sets the search path (the user's schema, then the host's schemas and the
// runtime functions, as unqualified names resolve in Oracle) and creates the
// connection's own tables; see db/postgres/runtime.sql.
//
// Statements arrive in Oracle dialect and are translated by the shared
// rewriter with the PostgreSQL emitter, once per text: the plans are kept per
// session (the translation depends on the text, the package routines, which
// a session reads once, and the column types below; the plans are forgotten
// with those). A statement is one round trip (a pipeline of its steps with
// the savepoint or transaction around them). Each step runs as a statement
// prepared on the server (kept per text and parameter types, prepared in the
// same round trip the first time); a kept statement whose rows changed shape
// is prepared again. Package routines are looked up in ORBEX.DB_ROUTINE, whose
// bodies call the PL/pgSQL functions of one schema per package.
//
// Transactions: outside a transaction a one-step statement commits on its
// own, a statement of several steps (a block) runs in a transaction of its
// own. Inside a transaction each statement runs under a savepoint (set
// before it and released after it in the same round trip), so a statement
// that fails is undone alone and the transaction goes on, as in Oracle.
//
// The declared types of columns, read from the catalog once per table and
// kept (forgotten when the session itself changes the schema), let the
// rewriter convert as Oracle does where a column meets a constant of the other
// kind (see dialect/translator.h).
//
// Cursors: a query of one step reads its rows as they are asked for. Its
// rows come in libpq's single-row mode on the statement's own round trip
// (nothing more is sent for them), and the cursor reads the next one from the
// connection as the dataset asks; a forward-only walk keeps one row in memory.
// While a cursor streams, the connection is busy with its rows: before any
// other use of the connection (another statement, a transaction's start,
// commit or rollback, a catalog look-up) the streaming cursor reads the rest
// of its rows into memory and gives the connection back, as the embedded
// backend's cursors do before a change. Only one query's rows are ever on the
// way; nothing is held on the server between statements (no open transaction
// for a cursor, whose locks and snapshot would stand in other sessions' way
// while a grid sits open). A cursor closed before its last row drops the
// rest: what has arrived is read, and a query the server is still sending is
// cancelled (inside a transaction its savepoint is rolled back, which a query
// leaves as it was). A query of several steps (a block) reads its rows when it runs.
#pragma once

#include "platform/db/dialect/translator.h"
#include "platform/db/postgres/statement.h"
#include "platform/db/session.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

struct pg_conn;

namespace db::postgres {

// Translated plans kept per session; the cache starts afresh when full.
inline constexpr size_t kMaxCachedPlans = 2000;
// Statements kept prepared on the server per session; all are forgotten when full.
inline constexpr size_t kMaxPreparedStatements = 2000;

// True when `path` is a PostgreSQL connection URI.
bool IsConnectionUri(const std::string& path);

class PgSession : public Session {
public:
    PgSession(const std::string& uri, const std::string& userName);
    ~PgSession() override;

    void startTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }

    std::string userName() const override { return user_; }
    std::string backendName() const override { return "postgres"; }

    // The raw connection, for tools and tests that need libpq itself (a
    // streaming cursor's rows are read into memory first).
    pg_conn* connection();

    // For the streaming cursor: its next row (a result of one row), or null
    // after its last row. Throws the query's failure (the statement undone).
    ResultHandle nextRow(PgCursor& cursor);
    // The streaming cursor is closed before its last row: the rest is dropped.
    void dropStream(PgCursor& cursor) noexcept;
    // The cursor whose rows the connection is busy with, if any.
    const PgCursor* streamingCursor() const { return streaming_; }

protected:
    std::unique_ptr<Cursor> doExecute(const std::string& sql, const std::vector<BoundParam>& params) override;
    int64_t doRun(const std::string& sql, const std::vector<BoundParam>& params) override;

private:
    void exec(const char* sql);
    // The connection for something else: a streaming cursor's rows go to memory.
    void settle()
    {
        if (streaming_) streaming_->detach();
    }
    // The stream is over (its last row read, or `failure`): the results sent
    // after its step up to the pipeline's end are read; a failure undoes the
    // statement and is thrown.
    void endStream(std::optional<Error> failure);
    std::optional<dialect::Routine> routine(const std::string& owner, const std::string& package,
                                            const std::string& name);
    std::optional<std::string> columnType(const std::string& schema, const std::string& table,
                                          const std::string& column);
    // `stream`: a query's rows are read as they are asked for (see above);
    // otherwise they come with the statement.
    std::unique_ptr<Cursor> runPlan(const dialect::Plan& plan, const std::vector<BoundParam>& params, bool wantCursor,
                                    bool stream);
    std::unique_ptr<Cursor> runPlanOnce(const dialect::Plan& plan, const std::vector<BoundParam>& params,
                                        bool wantCursor, bool stream);
    struct StalePrepared {}; // a kept statement was forgotten: run the statement again
    // Runs a statement, translated once per text: the plan is kept (up to
    // kMaxCachedPlans, then the cache starts afresh), except a statement with a password.
    std::unique_ptr<Cursor> runText(const std::string& sql, const std::vector<BoundParam>& params, bool stream);

    pg_conn* conn_ = nullptr;
    PgCursor* streaming_ = nullptr;
    int streamTail_ = 0;                 // results after the streamed step, before the pipeline's sync
    const char* streamUndo_ = nullptr;   // what undoes the streamed statement after a failure
    std::string streamSql_;              // the streamed step (for its failure's wording)
    std::string user_;
    bool inTransaction_ = false;
    bool routinesRead_ = false;
    std::map<std::tuple<std::string, std::string, std::string>, dialect::Routine> routines_;
    dialect::RoutineLookup lookup_;
    std::unordered_map<std::string, dialect::Plan> plans_;
    // Statements prepared on the server, by step text and parameter types: their names.
    std::unordered_map<std::string, std::string> prepared_;
    int preparedCount_ = 0;
    // Per "schema.table" as written: the table's columns and their Oracle
    // type names (empty for a table the server does not know).
    std::map<std::string, std::map<std::string, std::string>> columnTypes_;
    dialect::ColumnLookup columns_;
};

} // namespace db::postgres
