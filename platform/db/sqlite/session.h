// The embedded backend's connection. A database is a folder holding one file
// per schema ("<NAME>.db", names from SchemaNames()), each attached under its
// name to the main database, an empty file "main.db" in the same folder that
// the session creates when missing.
//
// Transactions: the schema files keep a rollback journal (never WAL) and the
// main database is a file, so a commit that changes several schema files is
// atomic: SQLite writes a super-journal beside main.db naming each file's
// journal, and a process killed before the super-journal is gone leaves every
// file to be rolled back when it is next opened; after that, every file is
// committed. Foreign keys are enforced on every connection.
//
// Locks: a reader blocks a writer's commit on that file while it holds a
// statement open. A session that waits for a lock first makes the other
// sessions of this process on the same database read their open cursors into
// memory (see below), then waits up to kBusyTimeoutMs for other processes.
// SQLite does not wait where waiting could deadlock: a connection that has
// read a file in its transaction and now wants to write it, while another
// holds that file's write lock, fails at once (SQLITE_BUSY). Such a failure
// is waited out and the statement run again where that is safe
// (retryBusy()): outside a transaction (the failed statement left nothing),
// and in a transaction that has changed nothing yet, which starts over
// holding the write locks from its start (BEGIN IMMEDIATE). Anywhere else it
// is reported as the lock error it is (ORA-00054).
//
// Session-private tables (temporary.h): the connection makes its own copies
// when it opens, and its statements' OWNER.NAME of such a table means the copy.
//
// Statements arrive in Oracle dialect; each is translated once into a plan
// (cached per text) whose steps run in order on this connection. Prepared
// statements (statement.h) are kept per translated text and reused.
//
// Cursors: a query step's statement stays live while the caller reads its
// rows. Before a commit, a rollback, or a statement that changes data, every
// live cursor reads its remaining rows into memory and gives its statement
// back, so an open dataset keeps the rows it would have read (Oracle's
// read consistency for the rows not yet fetched).
//
// Created by db::Session::open(); tools and tests may reach the raw SQLite
// connection through it. The rest of the system sees only db::Session.
#pragma once

#include "platform/db/dialect/translator.h"
#include "platform/db/error.h"
#include "platform/db/session.h"
#include "platform/db/sqlite/handles.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace db::sqlite {

class SqliteCursor;
class SqlitePrepared;
struct StmtEntry;
struct StmtPool;

// How long a statement waits for another connection's lock before it fails.
inline constexpr int kBusyTimeoutMs = 10000;
inline constexpr int kBusyRetryMs = 5;
// Translated plans kept per session; the cache starts afresh when full.
inline constexpr size_t kMaxCachedPlans = 2000;
// Idle prepared statements kept per translated text.
inline constexpr size_t kMaxIdleStatementsPerText = 4;

class SqliteSession : public Session {
public:
    // Opens the database in `folder` (which must exist) for `userName`.
    SqliteSession(const std::string& folder, const std::string& userName);
    ~SqliteSession() override;

    void startTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    std::string userName() const override { return user_; }
    std::string backendName() const override { return "sqlite"; }

    const std::string& folder() const { return folder_; }
    // The raw connection, for tools that need SQLite itself (schema creation, tests).
    sqlite3* connection() const { return conn_.get(); }

    // Reads the remaining rows of every live cursor into memory.
    void detachCursors();
    // Forgets the cached plans and prepared statements (after a schema change).
    void clearStatementCache();

    // Statistics, for tests and benchmarks.
    int liveCursorCount() const { return static_cast<int>(live_.size()); }

    struct PlanEntry;

protected:
    std::unique_ptr<Cursor> doExecute(const std::string& sql, const std::vector<BoundParam>& params) override;
    int64_t doRun(const std::string& sql, const std::vector<BoundParam>& params) override;
    std::unique_ptr<Cursor> doExecuteRange(const std::string& sql, ParamRange params) override;
    int64_t doRunRange(const std::string& sql, ParamRange params) override;
    // A one-step statement keeps its prepared statement; anything else runs as doRun().
    std::unique_ptr<PreparedStatement> doPrepare(const std::string& sql) override;
    // The same for a one-step statement that neither changes the schema nor
    // needs a savepoint; null for anything else.
    std::unique_ptr<PreparedStatement> doKeep(const std::string& sql) override;

private:
    friend class SqliteCursor;
    friend class SqlitePrepared;
    void attachSchemas(const std::string& dir);
    // The statement of a one-step text that returns no rows, or null.
    std::unique_ptr<PreparedStatement> prepareOneStep(const std::string& sql, bool keeping);
    void orphanPrepared(); // the session ends: its prepared statements lose it
    static std::vector<SqliteSession*>& OpenSessions();
    static int busyHandler(void* self, int attempt);
    const PlanEntry& plan(const std::string& sql);
    // After `e` failed a statement: true when it is a busy lock that may be
    // waited out, the connection made ready to run the statement again (a
    // moment's wait outside a transaction; a transaction that has changed
    // nothing rolled back and begun again with the write locks). `since` is
    // the statement's first try; `restartable`: the statement is the first
    // thing of its text (nothing before it would be lost with the transaction).
    bool retryBusy(const Error& e, std::chrono::steady_clock::time_point since, bool restartable);
    std::unique_ptr<StmtEntry> acquire(const std::shared_ptr<StmtPool>& pool);
    void release(std::unique_ptr<StmtEntry> e);
    // Runs `plan` to its end; with `wantCursor`, the last row-returning step becomes the cursor.
    std::unique_ptr<Cursor> runPlan(const PlanEntry& plan, ParamRange params, bool wantCursor, int64_t& changes);

    ConnectionHandle conn_;
    std::string folder_, user_;
    dialect::RoutineLookup lookup_;
    dialect::RoutineLookup recordingLookup_; // lookup_ noting that the plan depends on routines
    dialect::ColumnLookup columnLookup_;     // declared column types, for implicit conversions
    std::set<std::pair<std::string, std::string>> temporary_; // this connection's private tables (temporary.h)
    dialect::TableLookup tableLookup_;                       // sends their OWNER.NAME to the copies
    bool lookupUsed_ = false;
    std::unique_ptr<PlanEntry> uncachedPlan_; // a plan not kept (it carries a password)
    std::unordered_map<std::string, std::unique_ptr<PlanEntry>> plans_;
    std::unordered_map<std::string, std::shared_ptr<StmtPool>> pools_;
    std::vector<SqliteCursor*> live_;      // cursors holding a statement
    std::vector<SqlitePrepared*> prepared_; // prepared statements holding one
    uint64_t generation_ = 0;               // counts the times the plans were forgotten
    int64_t changesAtBegin_ = 0;            // sqlite3_total_changes64() when the transaction began
    int retryDepth_ = 0;                    // > 0: inside a statement that retries as a whole
    // The plans looked up last (fast path: a batch alternates among a few
    // statements); each points into plans_, emptied with it.
    struct RecentPlan {
        const std::string* sql = nullptr;
        const PlanEntry* plan = nullptr;
    };
    static constexpr size_t kRecentPlans = 8;
    RecentPlan recent_[kRecentPlans];
    size_t recentNext_ = 0;
    void remember(const std::string* sql, const PlanEntry* plan);
};

} // namespace db::sqlite
