// The embedded backend's connection (see session.h): opening and attaching
// the schema files, transactions, and the plan and statement caches through
// which every statement runs.
#include "platform/db/sqlite/session.h"

#include "platform/db/sqlite/functions.h"

#include "platform/base/strutils.h"
#include "platform/db/sqlite/emitter.h"
#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/db/sqlite/statement.h"
#include "platform/db/sqlite/temporary.h"
#include "platform/db/injected_fault.h"
#include "platform/db/trace.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

namespace db::sqlite {

// ---------------------------------------------------------------------------
// Caches.
//
//   plans_  Oracle text -> PlanEntry: the translated steps, each pointing to the
//           pool of prepared statements of its translated text.
//   pools_  translated text -> StmtPool: prepared statements not in use. A
//           statement in use belongs to its cursor (or to doExecute) and goes
//           back to its pool when released; a pool dropped from the cache
//           finalizes what comes back.

struct SqliteSession::PlanEntry {
    struct StepRef {
        std::shared_ptr<StmtPool> pool;
        std::vector<std::string> names;
        std::vector<int> scales; // values rounded before they are bound (dialect::Step::storeScales)
        std::vector<std::pair<std::string, std::string>> secrets; // dialect::Step::secrets
        bool returnsRows = false;
    };
    std::vector<StepRef> steps;
    int cursorStep = -1;       // the last step that returns rows
    bool usesRoutines = false; // translated again on each use: the catalog may have changed
    bool atomic = false;       // the steps succeed or fail together (a savepoint around them)
    bool changesSchema = false; // CREATE, ALTER, DROP, RENAME: the caches are forgotten after it runs
};

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file path as the path part of a "file:" URI.
std::string UriPath(const std::string& path)
{
    std::string out;
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string QuoteIdent(const std::string& s) { return "\"" + orbex::ReplaceAll(s, "\"", "\"\"") + "\""; }

} // namespace

// ---------------------------------------------------------------------------
// Opening and closing.

SqliteSession::SqliteSession(const std::string& folder, const std::string& userName) : folder_(folder), user_(userName)
{
    if (folder.empty()) throw Error("No database folder given (parameter PATH)");
    if (!IsDirectory(folder)) throw Error("Database folder not found: " + folder);
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    // The files must exist: a session never creates a database (see create.h).
    for (const std::string& name : SchemaNames())
        if (!IsFile(dir + name + ".db")) throw Error("Not a database folder: " + dir + name + ".db is missing");
    // The main database holds nothing; its file gives a commit that spans
    // several schema files a super-journal beside it (see the header).
    std::string mainUri = "file:" + UriPath(dir + kMainFileName);
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(mainUri.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    conn_.reset(raw);
    if (rc != SQLITE_OK) Throw(raw, rc, "Cannot open the database");
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_handler(raw, &SqliteSession::busyHandler, this);
    attachSchemas(dir);
    Exec(raw, "PRAGMA foreign_keys=ON");
    RegisterFunctions(raw, user_);
    temporary_ = CreateTemporaryTables(raw);
    if (!temporary_.empty())
        tableLookup_ = [this](const std::string& owner, const std::string& table) -> std::optional<std::string> {
            for (const auto& [o, t] : temporary_)
                if (o == owner && t == table) return std::string(kTemporarySchema);
            return std::nullopt;
        };
    PrepareSession(raw);
    lookup_ = MakeRoutineLookup(raw);
    recordingLookup_ = [this](const std::string& owner, const std::string& package, const std::string& name) {
        lookupUsed_ = true;
        return lookup_ ? lookup_(owner, package, name) : std::optional<dialect::Routine>();
    };
    OpenSessions().push_back(this);
}

void SqliteSession::attachSchemas(const std::string& dir)
{
    sqlite3* conn = conn_.get();
    for (const std::string& name : SchemaNames()) {
        std::string file = dir + name + ".db";
        StatementHandle st = Prepare(conn, "ATTACH DATABASE ?1 AS " + QuoteIdent(name));
        std::string uri = "file:" + UriPath(file) + "?mode=rw";
        sqlite3_bind_text(st.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st.get());
        if (rc != SQLITE_DONE) Throw(conn, rc, "Cannot attach " + file);
        // A rollback journal, not WAL: only then does SQLite commit several
        // files all-or-nothing. A file left in WAL mode by an older version
        // changes over here when no other connection has it open.
        StatementHandle mode = Prepare(conn, "PRAGMA " + QuoteIdent(name) + ".journal_mode=DELETE");
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) Throw(conn, rc, "Cannot set the journal of " + file);
        const unsigned char* now = sqlite3_column_text(mode.get(), 0);
        if (!now || orbex::AsciiLower(reinterpret_cast<const char*>(now)) != "delete")
            throw Error("Cannot open " + file + ": it is in WAL mode and open in another program");
        Exec(conn, "PRAGMA " + QuoteIdent(name) + ".synchronous=NORMAL");
    }
}

std::vector<SqliteSession*>& SqliteSession::OpenSessions()
{
    static std::vector<SqliteSession*> sessions;
    return sessions;
}

int SqliteSession::busyHandler(void* self, int attempt)
{
    // Another connection holds a lock this one waits for. Sessions of this
    // process that keep a statement open for a dataset's unread rows give it
    // up (their rows go to memory), as they do before a commit of their own;
    // other processes are waited for up to the busy timeout.
    auto* session = static_cast<SqliteSession*>(self);
    if (attempt == 0)
        for (SqliteSession* other : OpenSessions())
            if (other != session && other->folder_ == session->folder_) {
                try {
                    other->detachCursors();
                } catch (...) {
                    // The other session's cursor failed; it reports that when read.
                }
            }
    const int waitedMs = attempt * kBusyRetryMs;
    if (waitedMs >= kBusyTimeoutMs) return 0;
    sqlite3_sleep(kBusyRetryMs);
    return 1;
}

SqliteSession::~SqliteSession()
{
    std::vector<SqliteCursor*> cursors(live_.begin(), live_.end());
    for (SqliteCursor* c : cursors) c->orphan();
    live_.clear();
    orphanPrepared();
    clearStatementCache();
    auto& sessions = OpenSessions();
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
}

// ---------------------------------------------------------------------------
// Transactions.

void SqliteSession::detachCursors()
{
    if (live_.empty()) return;
    std::vector<SqliteCursor*> cursors(live_.begin(), live_.end());
    for (SqliteCursor* c : cursors) c->detach();
}

void SqliteSession::startTransaction()
{
    if (inTransaction()) throw Error("A transaction is already active");
    // Live cursors hold a read snapshot; the transaction starts from the latest data.
    detachCursors();
    Exec(conn_.get(), "BEGIN");
    changesAtBegin_ = sqlite3_total_changes64(conn_.get());
}

bool SqliteSession::retryBusy(const Error& e, std::chrono::steady_clock::time_point since, bool restartable)
{
    sqlite3* conn = conn_.get();
    if (!conn) return false;
    // A lock held elsewhere: SQLite's own code, or a sequence's lock failing
    // the statement that advanced it.
    const bool busy = (e.nativeCode() & 0xff) == SQLITE_BUSY ||
                      std::string_view(e.what()).find("ORA-00054") != std::string_view::npos;
    if (!busy || std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(kBusyTimeoutMs)) return false;
    if (sqlite3_get_autocommit(conn)) {
        // The statement failed as a whole and left nothing. This session's
        // open cursors give up their read locks (their rows go to memory),
        // then the other writer gets a moment to finish.
        detachCursors();
        sqlite3_sleep(kBusyRetryMs);
        return true;
    }
    // In a transaction: it starts over only when nothing of it would be lost.
    if (!restartable || sqlite3_total_changes64(conn) != changesAtBegin_) return false;
    detachCursors();
    Exec(conn, "ROLLBACK");
    // Holding every write lock from its start (waited for like any lock), it
    // cannot meet this again.
    if (sqlite3_exec(conn, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Still busy after the whole wait: the caller's transaction goes on,
        // its statement failed with the lock error.
        Exec(conn, "BEGIN");
        changesAtBegin_ = sqlite3_total_changes64(conn);
        return false;
    }
    changesAtBegin_ = sqlite3_total_changes64(conn);
    return true;
}

void SqliteSession::commit()
{
    if (!inTransaction()) throw Error("No transaction is active");
    InjectedFault(orbex::fault::Point::Commit);
    detachCursors();
    Exec(conn_.get(), "COMMIT");
}

void SqliteSession::rollback()
{
    if (!inTransaction()) throw Error("No transaction is active");
    detachCursors();
    Exec(conn_.get(), "ROLLBACK");
}

bool SqliteSession::inTransaction() const { return conn_ && sqlite3_get_autocommit(conn_.get()) == 0; }

// ---------------------------------------------------------------------------
// Plans and statements.

void SqliteSession::clearStatementCache()
{
    ++generation_;
    plans_.clear();
    for (RecentPlan& r : recent_) r = {};
    for (auto& kv : pools_) {
        kv.second->evicted = true;
        kv.second->free.clear();
    }
    pools_.clear();
}

void SqliteSession::remember(const std::string* sql, const PlanEntry* plan)
{
    // Only a kept plan of plans_ that needs no new translation on each use.
    assert(sql && plan && !plan->usesRoutines);
    assert(plans_.count(*sql) && plans_.find(*sql)->second.get() == plan && &plans_.find(*sql)->first == sql);
    recent_[recentNext_] = {sql, plan};
    recentNext_ = (recentNext_ + 1) % kRecentPlans;
}

const SqliteSession::PlanEntry& SqliteSession::plan(const std::string& sql)
{
    // A plan that uses routines is never among the recent ones: it is
    // translated again on each use (the catalog may have changed).
    for (const RecentPlan& r : recent_)
        if (r.sql && r.sql->size() == sql.size() && *r.sql == sql) {
            assert(plans_.count(sql) && plans_.find(sql)->second.get() == r.plan);
            return *r.plan;
        }
    auto it = plans_.find(sql);
    if (it != plans_.end() && !it->second->usesRoutines) {
        remember(&it->first, it->second.get());
        return *it->second;
    }
    lookupUsed_ = false;
    if (!columnLookup_) columnLookup_ = dialect::sqlite::MakeColumnLookup(conn_.get());
    dialect::Plan p = dialect::Translate(sql, Dialect(), recordingLookup_, columnLookup_, tableLookup_);
    // A statement with a password (SET ROLE ... IDENTIFIED BY) is not kept.
    const bool secret = MaskSecrets(sql) != sql;
    if (!secret && it == plans_.end() && plans_.size() >= kMaxCachedPlans) {
        clearStatementCache();
        it = plans_.end();
    }
    auto pe = std::make_unique<PlanEntry>();
    pe->usesRoutines = lookupUsed_;
    pe->atomic = p.atomic;
    pe->changesSchema = dialect::ChangesSchema(sql);
    for (size_t i = 0; i < p.steps.size(); ++i) {
        auto& step = p.steps[i];
        PlanEntry::StepRef ref;
        std::shared_ptr<StmtPool> pool;
        if (!secret) {
            auto& cached = pools_[step.sql];
            if (!cached) {
                cached = std::make_shared<StmtPool>();
                cached->sql = step.sql;
                cached->dateTimeColumns = step.dateTimeColumns;
            }
            pool = cached;
        } else {
            pool = std::make_shared<StmtPool>();
            pool->sql = step.sql;
            pool->dateTimeColumns = step.dateTimeColumns;
            pool->evicted = true;
        }
        ref.pool = std::move(pool);
        ref.names = std::move(step.paramNames);
        ref.scales = std::move(step.storeScales);
        ref.secrets = std::move(step.secrets);
        ref.returnsRows = step.returnsRows;
        assert(ref.scales.empty() || ref.scales.size() == ref.names.size());
        if (step.returnsRows) pe->cursorStep = static_cast<int>(i);
        pe->steps.push_back(std::move(ref));
    }
    assert(!pe->steps.empty() && pe->cursorStep < static_cast<int>(pe->steps.size()));
    if (secret) {
        uncachedPlan_ = std::move(pe);
        return *uncachedPlan_;
    }
    if (it != plans_.end()) {
        it->second = std::move(pe);
        return *it->second;
    }
    it = plans_.emplace(sql, std::move(pe)).first;
    if (!it->second->usesRoutines) remember(&it->first, it->second.get());
    return *it->second;
}

std::unique_ptr<StmtEntry> SqliteSession::acquire(const std::shared_ptr<StmtPool>& pool)
{
    if (!pool->free.empty()) {
        auto e = std::move(pool->free.back());
        pool->free.pop_back();
        return e;
    }
    return PrepareEntry(conn_.get(), pool);
}

void SqliteSession::release(std::unique_ptr<StmtEntry> e)
{
    if (!e) return;
    if (e->stmt) sqlite3_reset(e->stmt.get());
    if (e->borrowed) {
        // Bound in place to values its last caller held.
        sqlite3_clear_bindings(e->stmt.get());
        e->borrowed = false;
    }
    StmtPool* pool = e->pool.get();
    if (pool && !pool->evicted && pool->free.size() < kMaxIdleStatementsPerText) pool->free.push_back(std::move(e));
}

std::unique_ptr<Cursor> SqliteSession::runPlan(const PlanEntry& pe, ParamRange params, bool wantCursor,
                                               int64_t& changes)
{
    sqlite3* conn = conn_.get();
    // A busy lock is waited out here, around the outermost statement only.
    struct Depth {
        int& n;
        explicit Depth(int& d) : n(d) { ++n; }
        ~Depth() { --n; }
    };
    const bool retrying = retryDepth_ == 0;
    const auto since = std::chrono::steady_clock::now();
    if (pe.atomic) {
        // All steps or none: a savepoint that a failing step rolls back.
        PlanEntry inner = pe;
        inner.atomic = false;
        const int64_t changesBefore = changes;
        for (;;) {
            detachCursors();
            int rc = sqlite3_exec(conn, "SAVEPOINT ORBEX_STATEMENT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw ToError(conn, rc, "SAVEPOINT", nullptr);
            std::unique_ptr<Cursor> result;
            try {
                const Depth depth(retryDepth_);
                result = runPlan(inner, params, wantCursor, changes);
            } catch (const Error& e) {
                result.reset();
                sqlite3_exec(conn, "ROLLBACK TO ORBEX_STATEMENT", nullptr, nullptr, nullptr);
                sqlite3_exec(conn, "RELEASE ORBEX_STATEMENT", nullptr, nullptr, nullptr);
                if (retrying && retryBusy(e, since, true)) {
                    changes = changesBefore;
                    continue;
                }
                throw;
            } catch (...) {
                sqlite3_exec(conn, "ROLLBACK TO ORBEX_STATEMENT", nullptr, nullptr, nullptr);
                sqlite3_exec(conn, "RELEASE ORBEX_STATEMENT", nullptr, nullptr, nullptr);
                throw;
            }
            rc = sqlite3_exec(conn, "RELEASE ORBEX_STATEMENT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw ToError(conn, rc, "RELEASE", nullptr);
            return result;
        }
    }
    std::unique_ptr<Cursor> result;
    const int nSteps = static_cast<int>(pe.steps.size());
    // One step; a cursor step leaves its cursor in `result`.
    auto runStep = [&](const PlanEntry::StepRef& step, bool cursor, bool moreSteps) {
        std::unique_ptr<StmtEntry> e = acquire(step.pool);
        if (!e->stmt) {
            release(std::move(e));
            return;
        }
        if (!e->readonly && !live_.empty()) detachCursors();
        // The values the step binds itself (a role's password) join the caller's.
        std::vector<BoundParam> withSecrets;
        if (!step.secrets.empty()) {
            withSecrets = params.toVector();
            for (const auto& [name, text] : step.secrets) withSecrets.push_back({name, Value(text), FieldType::String});
        }
        // A cursor's statement is stepped after this call: its values are copied.
        try {
            BindParams(conn, *e, step.names, step.secrets.empty() ? params : ParamRange(withSecrets), cursor,
                       &step.scales);
        } catch (...) {
            release(std::move(e));
            throw;
        }
        if (cursor) {
            auto c = std::make_unique<SqliteCursor>(this, std::move(e), changes);
            if (moreSteps) c->detach(); // later steps run before the rows are read
            result = std::move(c);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(e->stmt.get())) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            Error err = ToError(conn, rc, {}, e->stmt.get());
            release(std::move(e));
            throw err;
        }
        if (!e->readonly) changes += sqlite3_changes(conn);
        // What it bound in place stays behind unread: whoever runs it next binds
        // every placeholder before stepping it (BindParams, SqlitePrepared), so
        // its bindings need no clearing.
        e->borrowed = false;
        release(std::move(e));
    };
    for (int i = 0; i < nSteps; ++i) {
        for (;;) {
            try {
                runStep(pe.steps[static_cast<size_t>(i)], wantCursor && i == pe.cursorStep, i != nSteps - 1);
                break;
            } catch (const Error& e) {
                // Only the first step may start its transaction over.
                if (retrying && retryBusy(e, since, i == 0)) continue;
                throw;
            }
        }
    }
    return result;
}

// A statement of one step that changes data, held prepared between its runs.
// Its parameters usually come with the same names in the same order on every
// run (an update object's do): they are matched to the placeholders once, and
// again only when a run brings them otherwise. The session knows every such
// statement: when it ends, it takes their prepared statements back (a run
// then fails as on a closed connection); when it forgets its plans, they are
// no longer current().
class SqlitePrepared : public PreparedStatement {
public:
    SqlitePrepared(std::string sql, SqliteSession* s, std::unique_ptr<StmtEntry> e, std::vector<std::string> names,
                   std::vector<int> scales)
        : PreparedStatement(std::move(sql)), s_(s), e_(std::move(e)), names_(std::move(names)),
          scales_(std::move(scales)), generation_(s->generation_)
    {
        s_->prepared_.push_back(this);
    }
    ~SqlitePrepared() override
    {
        if (!s_) return;
        auto& all = s_->prepared_;
        all.erase(std::find(all.begin(), all.end(), this));
        s_->release(std::move(e_));
    }
    bool current() const override { return s_ && s_->generation_ == generation_; }

    // The session ends: its statement goes back before the connection closes.
    void orphan()
    {
        s_->release(std::move(e_));
        s_ = nullptr;
    }

protected:
    int64_t doRun(const std::vector<BoundParam>& params) override { return doRunRange(ParamRange(params)); }

    int64_t doRunRange(ParamRange params) override
    {
        sqlite3* conn = s_ ? s_->conn_.get() : nullptr;
        if (!conn) throw Error("The connection is closed");
        sqlite3_stmt* st = e_->stmt.get();
        if (!e_->readonly && !s_->live_.empty()) s_->detachCursors();
        // The statement is reset already: it came so from its pool, and every
        // run resets it on its way out, also when it fails.
        if (!matches(params)) match(params);
        // Stepped to its end below: values are bound in place.
        const bool rounding = !scales_.empty();
        for (size_t k = 0; k < order_.size(); ++k)
            BindOne(conn, *e_, static_cast<int>(k) + 1, params[order_[k]],
                    rounding ? scales_[k] : dialect::Emitter::kStoredAsIs, false);
        const auto since = std::chrono::steady_clock::now();
        int rc;
        for (;;) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            if (rc == SQLITE_DONE) break;
            Error err = ToError(conn, rc, {}, st);
            sqlite3_reset(st); // the bound values stay for another run
            if (s_->retryDepth_ == 0 && s_->retryBusy(err, since, true)) continue;
            throw err;
        }
        const int64_t changes = e_->readonly ? 0 : sqlite3_changes(conn);
        sqlite3_reset(st);
        return changes;
    }

private:
    bool matches(ParamRange params)
    {
        if (params.sameNamesAs(vouched_)) return true; // matched_ then, with these names
        if (!matched_ || params.size() != paramCount_) return false;
        for (size_t k = 0; k < order_.size(); ++k)
            if (!SameBytes(params[order_[k]].name, matchedNames_[k])) return false;
        vouched_ = params;
        return true;
    }
    // a == b byte by byte: names are short, and this runs for every row.
    static bool SameBytes(const std::string& a, const std::string& b)
    {
        const size_t n = a.size();
        if (n != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }

    // Out of line: it runs once, or when the names change.
    [[gnu::noinline]] void match(ParamRange params)
    {
        std::vector<size_t> order;
        std::vector<std::string> matchedNames;
        const size_t n = std::min(names_.size(), static_cast<size_t>(std::max(e_->paramCount, 0)));
        for (size_t k = 0; k < n; ++k) {
            const BoundParam& p = FindParam(names_[k], k, params);
            order.push_back(IndexOf(p, params));
            matchedNames.push_back(p.name);
        }
        order_ = std::move(order);
        matchedNames_ = std::move(matchedNames);
        paramCount_ = params.size();
        matched_ = true;
        vouched_ = params;
    }
    static size_t IndexOf(const BoundParam& p, ParamRange params)
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (&params[i] == &p) return i;
        return 0; // not reached: p is one of params
    }

    SqliteSession* s_; // null once the session ended
    std::unique_ptr<StmtEntry> e_;
    std::vector<std::string> names_;
    std::vector<int> scales_;                // placeholder k+1 rounded to scales_[k] (empty: none)
    std::vector<size_t> order_;              // placeholder k+1 takes params[order_[k]]...
    std::vector<std::string> matchedNames_; // ...while that parameter has this name
    size_t paramCount_ = 0;
    bool matched_ = false;
    // The parameters last matched or checked: a range that vouches for the
    // same names needs no check (see ParamRange::sameNamesAs()).
    ParamRange vouched_{nullptr, 0, 0};
    uint64_t generation_; // the session's plans this statement was made with
};

void SqliteSession::orphanPrepared()
{
    for (SqlitePrepared* p : prepared_) p->orphan();
    prepared_.clear();
}

std::unique_ptr<PreparedStatement> SqliteSession::prepareOneStep(const std::string& sql, bool keeping)
{
    if (!conn_) throw Error("The connection is closed");
    const PlanEntry* pe = nullptr;
    try {
        pe = &plan(sql);
    } catch (...) {
        uncachedPlan_.reset();
        throw;
    }
    // A plan with a password is not kept, nor its statement; pe points into
    // that plan, so nothing reads it once it is gone.
    if (uncachedPlan_) {
        uncachedPlan_.reset();
        return nullptr;
    }
    // What a caller keeps runs as doRunRange() runs it: no savepoint and no
    // forgetting of plans around it.
    const bool eligible = !keeping || (!pe->atomic && !pe->changesSchema);
    if (eligible && pe->steps.size() == 1 && !pe->usesRoutines && !pe->steps[0].returnsRows) {
        std::unique_ptr<StmtEntry> e = acquire(pe->steps[0].pool);
        // A placeholder that no name binds is NULL, not a previous run's value.
        if (e->stmt && pe->steps[0].names.size() < static_cast<size_t>(e->paramCount))
            sqlite3_clear_bindings(e->stmt.get());
        if (e->stmt) return std::make_unique<SqlitePrepared>(sql, this, std::move(e), pe->steps[0].names,
                                                    pe->steps[0].scales);
        release(std::move(e));
    }
    return nullptr;
}

std::unique_ptr<PreparedStatement> SqliteSession::doPrepare(const std::string& sql)
{
    if (auto p = prepareOneStep(sql, false)) return p;
    return Session::doPrepare(sql);
}

std::unique_ptr<PreparedStatement> SqliteSession::doKeep(const std::string& sql) { return prepareOneStep(sql, true); }

std::unique_ptr<Cursor> SqliteSession::doExecute(const std::string& sql, const std::vector<BoundParam>& params)
{
    return doExecuteRange(sql, ParamRange(params));
}

std::unique_ptr<Cursor> SqliteSession::doExecuteRange(const std::string& sql, ParamRange params)
{
    if (!conn_) throw Error("The connection is closed");
    int64_t changes = 0;
    std::unique_ptr<Cursor> result;
    bool schemaChanged = false;
    try {
        const PlanEntry& pe = plan(sql);
        schemaChanged = pe.changesSchema;
        result = runPlan(pe, params, true, changes);
    } catch (...) {
        uncachedPlan_.reset();
        throw;
    }
    uncachedPlan_.reset(); // a plan with a password is not kept
    // The plans kept were made with the tables and column types known before.
    if (schemaChanged) {
        clearStatementCache();
        columnLookup_ = nullptr;
    }
    if (!result) result = std::make_unique<EmptyCursor>(changes);
    return result;
}

int64_t SqliteSession::doRun(const std::string& sql, const std::vector<BoundParam>& params)
{
    return doRunRange(sql, ParamRange(params));
}

int64_t SqliteSession::doRunRange(const std::string& sql, ParamRange params)
{
    if (!conn_) throw Error("The connection is closed");
    int64_t changes = 0;
    bool schemaChanged = false;
    try {
        const PlanEntry& pe = plan(sql);
        schemaChanged = pe.changesSchema;
        runPlan(pe, params, false, changes);
    } catch (...) {
        uncachedPlan_.reset();
        throw;
    }
    uncachedPlan_.reset(); // a plan with a password is not kept
    // As doExecuteRange: the plans kept were made with the tables and column types known before.
    if (schemaChanged) {
        clearStatementCache();
        columnLookup_ = nullptr;
    }
    return changes;
}

} // namespace db::sqlite
