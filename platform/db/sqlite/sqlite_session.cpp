// The embedded backend: connection set-up, plan and statement caches,
// parameter binding, column typing and the lazily read cursor.
#include "platform/db/sqlite/sqlite_session.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/db/trace.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

struct SqliteSession::StmtEntry {
    // Null when the text holds only blanks or comments; runPlan() skips such an entry instead of
    // stepping it.
    sqlite3_stmt* stmt = nullptr;
    // Shared ownership keeps the pool alive after the session has dropped it from pools_, so
    // release() can still ask whether it was evicted.
    std::shared_ptr<StmtPool> pool;
    // Decides whether live cursors are detached before the statement runs and whether its change
    // count is added to the total.
    bool readonly = true;
    int paramCount = 0;
    bool hasDynamic = false;                             // some column has no declared type
    std::shared_ptr<const std::vector<ColumnInfo>> cols; // declared types (dynamic ones as Unknown)
    // Dropping an entry anywhere finalizes its statement; release() relies on this when it does
    // not put the entry back.
    ~StmtEntry()
    {
        if (stmt) sqlite3_finalize(stmt);
    }
};

struct SqliteSession::StmtPool {
    std::string sql;
    std::vector<int> dateTimeColumns; // untyped result columns that hold dates
    // Holds reset statements, taken from the back. Each one points to this pool in turn, so the
    // two own each other until the list is cleared; that is why eviction empties it.
    std::vector<std::unique_ptr<StmtEntry>> free;
    // Set when the cache drops the pool, and from the start for a text with a password, so that a
    // returning statement is finalized instead of kept.
    bool evicted = false;
};

struct SqliteSession::PlanEntry {
    // The name at index k belongs to the placeholder at SQLite position k + 1. A name may occur
    // several times, once for each placeholder that uses it.
    struct StepRef {
        std::shared_ptr<StmtPool> pool;
        std::vector<std::string> names;
        bool returnsRows = false;
    };
    std::vector<StepRef> steps;
    // Stays -1 when no step returns rows, and doExecute() then answers with an EmptyCursor. For
    // the steps insert, select, update it is 1, and because step 2 still follows, runPlan() reads
    // that cursor into memory at once.
    int cursorStep = -1;       // the last step that returns rows
    bool usesRoutines = false; // translated again on each use: the catalog may have changed
};

namespace {

// On reaching this number plan() forgets all plans and pools together; there is no eviction of
// single entries.
const size_t kMaxPlans = 2000;
// When a text already has this many idle statements, the next one released is finalized.
const size_t kMaxFreePerPool = 4;

std::string Upper(const char* s) { return orbex::AsciiUpper(s ? s : ""); }

// Checks the shape only: "2024-99-99 00:00:00" passes. The length test comes first, so a null text
// of length 0 is never read and the loop stays within its 19 bytes.
bool LooksLikeIsoDateTime(const unsigned char* t, int n)
{
    // YYYY-MM-DD HH:MM:SS
    if (n != 19) return false;
    static const char pat[] = "dddd-dd-dd dd:dd:dd";
    for (int i = 0; i < 19; ++i) {
        if (pat[i] == 'd') {
            if (t[i] < '0' || t[i] > '9') return false;
        } else if (t[i] != static_cast<unsigned char>(pat[i]))
            return false;
    }
    return true;
}

// Guesses the type of a column without a declared one from the value in the current row. Integers
// become Float too, so a column that starts with 1 and goes on with 2.5 is read as doubles
// throughout. NULL gives String.
FieldType TypeFromValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_TEXT:
        return LooksLikeIsoDateTime(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i)) ? FieldType::DateTime
                                                                                             : FieldType::String;
    case SQLITE_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// The length is asked for after the text, because fetching the text may convert the value and
// change its size. Using the length keeps zero bytes inside the value.
std::string ColumnText(sqlite3_stmt* st, int i)
{
    const unsigned char* t = sqlite3_column_text(st, i);
    int n = sqlite3_column_bytes(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

// The column type chooses the conversion, while the storage class says what the row really holds,
// as SQLite may store any kind in most columns. When the two do not fit, the first switch is left
// and the second returns the value as stored: 'abc' in a NUMBER column comes back as text.
Value ReadColumn(sqlite3_stmt* st, int i, FieldType type)
{
    // Read before any of the column calls below, since a conversion by one of them would make the
    // reported storage class undefined.
    int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) return Value();
    switch (type) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Largeint:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        if (storage == SQLITE_INTEGER) return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
        if (storage == SQLITE_FLOAT) {
            double d = sqlite3_column_double(st, i);
            // 42.0 comes back as the integer 42, while 42.5 stays a double. The limit 9.0e15 lies
            // just under 2^53, up to which a double holds every whole number exactly, so the cast
            // loses nothing.
            if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return Value(static_cast<long long>(d));
            return Value(d);
        }
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Value(sqlite3_column_double(st, i));
        break;
    case FieldType::DateTime:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        if (storage == SQLITE_TEXT) {
            double d = 0;
            std::string s = ColumnText(st, i);
            // Text that cannot be parsed as a date is handed on as text, so the caller still sees
            // what is stored.
            if (orbex::ParseIsoDateTime(s, d)) return Value::dateTime(d);
            return Value(std::move(s));
        }
        // A number in a date column is taken as a day count, the form in which DateTimeValue holds
        // a date.
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Value::dateTime(sqlite3_column_double(st, i));
        break;
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::OraBlob:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::TypedBinary: {
        // SQLite returns a null pointer for a blob of length zero. That becomes an empty blob,
        // which stays distinct from the NULL handled at the top.
        const void* p = sqlite3_column_blob(st, i);
        int n = sqlite3_column_bytes(st, i);
        return Value::blob(p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string());
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::OraClob:
        // Bytes stored as a blob in a text column are returned unchanged as text; a number there
        // falls through and stays a number.
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) return Value(ColumnText(st, i));
        break;
    default:
        break;
    }
    // Reached when the declared type had no use for this storage class, or is not listed above.
    // NULL has already been dealt with.
    switch (storage) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, i);
        int n = sqlite3_column_bytes(st, i);
        return Value::blob(p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string());
    }
    default:
        return Value(ColumnText(st, i));
    }
}

void ReadRow(sqlite3_stmt* st, const std::vector<ColumnInfo>& cols, std::vector<Value>& row)
{
    // The caller may pass a row it has just moved from, as detach() does; clearing gives it a
    // known state again.
    row.clear();
    row.reserve(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) row.push_back(ReadColumn(st, static_cast<int>(i), cols[i].type));
}

// Prefers the connection's message, which is more specific than the text for the code alone, and
// uses the latter when the connection has no error recorded. Call it before releasing or
// finalizing the failed statement, as later SQLite calls can replace the message.
std::string Message(sqlite3* conn, int rc)
{
    const char* m = conn ? sqlite3_errmsg(conn) : nullptr;
    if (!m || !*m || std::strcmp(m, "not an error") == 0) m = sqlite3_errstr(rc);
    return m ? m : "SQLite error";
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file path as the path part of a "file:" URI.
std::string UriPath(const std::string& path)
{
    std::string out;
    for (unsigned char c : path) {
        // These characters would end the path or be read as an escape in a URI; blanks and control
        // characters are escaped with them, so "/data/a b" becomes "/data/a%20b". Bytes from 0x80
        // up, such as UTF-8 letters, pass unchanged.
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

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string QuoteIdent(const std::string& s) { return "\"" + orbex::ReplaceAll(s, "\"", "\"\"") + "\""; }

} // namespace

// Maps a declared column type to a field type by its base name and arguments. False means no or an
// unknown declaration; acquire() then leaves the column to be typed from its first row. The size
// is set for character types only and is 0 otherwise.
bool FieldTypeFromDecl(const char* decl, FieldType& type, int& size)
{
    size = 0;
    if (!decl || !*decl) return false;
    std::string d = orbex::Trim(Upper(decl));
    std::string base = d, args;
    size_t lp = d.find('(');
    if (lp != std::string::npos) {
        base = orbex::Trim(d.substr(0, lp));
        // Without a closing parenthesis the rest of the text counts as the arguments.
        size_t rp = d.find(')', lp);
        args = d.substr(lp + 1, rp == std::string::npos ? std::string::npos : rp - lp - 1);
    }
    // -1 means not given. A unit word after the first number is cut off before conversion, so "30
    // CHAR" is reduced to its number.
    int a1 = -1, a2 = -1;
    if (!args.empty()) {
        size_t comma = args.find(',');
        std::string p1 = comma == std::string::npos ? args : args.substr(0, comma);
        if (auto v =
                orbex::StrToIntOpt(p1.substr(0, p1.find_first_not_of("0123456789 ", p1.find_first_of("0123456789")))))
            a1 = static_cast<int>(*v);
        if (comma != std::string::npos)
            if (auto v = orbex::StrToIntOpt(args.substr(comma + 1))) a2 = static_cast<int>(*v);
    }
    // Prefix tests let one entry cover a family: VARCHAR also matches VARCHAR2, and DOUBLE also
    // matches DOUBLE PRECISION.
    auto starts = [&](const char* p) { return base.rfind(p, 0) == 0; };
    if (starts("VARCHAR") || starts("NVARCHAR") || starts("CHAR") || starts("NCHAR") || starts("CHARACTER") ||
        base == "TEXT" || base == "STRING") {
        type = FieldType::String;
        size = a1 > 0 ? a1 : 0;
        return true;
    }
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        // Up to nine digits without decimals fit a 32-bit integer. NUMBER(9) is therefore Integer,
        // while NUMBER(10), NUMBER(9,2) and a plain NUMBER, whose precision is still -1 here, are
        // Float.
        if (a1 > 0 && a1 <= 9 && a2 <= 0)
            type = FieldType::Integer;
        else
            type = FieldType::Float;
        return true;
    }
    if (base == "INTEGER" || base == "INT" || base == "SMALLINT" || base == "BIGINT" || base == "PLS_INTEGER") {
        type = FieldType::Integer;
        return true;
    }
    if (base == "FLOAT" || base == "REAL" || starts("DOUBLE") || base == "BINARY_DOUBLE" || base == "BINARY_FLOAT") {
        type = FieldType::Float;
        return true;
    }
    // DATE maps to a type with a time of day because an Oracle DATE carries one.
    if (base == "DATE" || starts("TIMESTAMP") || base == "DATETIME") {
        type = FieldType::DateTime;
        return true;
    }
    if (base == "BLOB" || base == "LONG RAW" || base == "RAW" || base == "BFILE") {
        type = FieldType::Blob;
        return true;
    }
    if (base == "CLOB" || base == "NCLOB" || base == "LONG") {
        type = FieldType::Memo;
        return true;
    }
    if (base == "BOOLEAN") {
        type = FieldType::Boolean;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Cursor.
//
//   live:     the statement is positioned; `pending_` when its current row has
//             not been read yet. Registered with the session.
//   detached: remaining rows are in buf_, the statement went back to its pool.

class SqliteCursor : public Cursor {
public:
    // Takes the first step at once, so an error shows when the statement is executed rather than
    // on the first fetch, and untyped columns can be typed from a real row. The changes passed in
    // are those of the steps that ran before it. A result without rows gives its statement back
    // immediately and never enters live_.
    SqliteCursor(SqliteSession* s, std::unique_ptr<SqliteSession::StmtEntry> e, int64_t changes)
        : s_(s), e_(std::move(e)), changes_(changes)
    {
        sqlite3_stmt* st = e_->stmt;
        int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Message and code are taken first, because release() resets the statement. The
            // destructor does not run after a throw here, so the statement must be given back by
            // hand.
            std::string msg = Message(s_->conn_, rc);
            int code = sqlite3_extended_errcode(s_->conn_);
            s_->release(std::move(e_));
            throw Error(msg, code);
        }
        if (!e_->readonly) changes_ += sqlite3_changes(s_->conn_);
        if (e_->hasDynamic) {
            // The statement's column list is shared with later users of the same statement, so the
            // types guessed from this result go into a private copy.
            auto cols = std::make_shared<std::vector<ColumnInfo>>(*e_->cols);
            for (size_t i = 0; i < cols->size(); ++i)
                if ((*cols)[i].type == FieldType::Unknown)
                    (*cols)[i].type = rc == SQLITE_ROW ? TypeFromValue(st, static_cast<int>(i)) : FieldType::String;
            cols_ = std::move(cols);
        } else {
            cols_ = e_->cols;
        }
        if (rc == SQLITE_ROW) {
            pending_ = true;
            // The session keeps a bare pointer to this object; close() must take it out again
            // before the cursor dies.
            s_->live_.push_back(this);
        } else {
            s_->release(std::move(e_));
        }
    }

    ~SqliteCursor() override { close(); }

    const std::vector<ColumnInfo>& columns() const override { return *cols_; }
    int64_t rowsAffected() const override { return changes_; }

    // Buffered rows come before the statement. Once detach() has run there is no statement left,
    // so after the last buffered row each further call returns false.
    bool fetch(std::vector<Value>& row) override
    {
        if (bufPos_ < buf_.size()) {
            // The row is moved out and only the position advances, which avoids shifting the rows
            // behind it. The memory is given back when the last one is taken.
            row = std::move(buf_[bufPos_++]);
            if (bufPos_ == buf_.size()) {
                buf_.clear();
                buf_.shrink_to_fit();
                bufPos_ = 0;
            }
            return true;
        }
        if (!e_) return false;
        // After construction the statement already stands on an unread row; stepping again would
        // lose the first row.
        if (!pending_ && !step()) return false;
        ReadRow(e_->stmt, *cols_, row);
        pending_ = false;
        return true;
    }

    // Reads the remaining rows into memory and gives the statement back.
    void detach()
    {
        // Nothing to do at the end of the rows or after an earlier detach, so the call may be
        // repeated.
        if (!e_) return;
        std::vector<Value> row;
        // The row the statement stands on goes into the buffer first, which keeps the rows in
        // their order.
        if (pending_) {
            ReadRow(e_->stmt, *cols_, row);
            buf_.push_back(std::move(row));
            pending_ = false;
        }
        // At the end step() closes the cursor, and that is what returns the statement to its pool.
        // The buffer stays for fetch().
        while (step()) {
            ReadRow(e_->stmt, *cols_, row);
            buf_.push_back(std::move(row));
        }
    }

    // The session goes away: keep what can be read, then let go of it.
    void orphan()
    {
        // This runs in the session's destructor, where an escaping exception would end the
        // process, so a failed read only drops the statement.
        try {
            detach();
        } catch (...) {
            close();
        }
        // From here on the cursor serves its buffer alone and close() no longer touches the
        // session.
        s_ = nullptr;
    }

private:
    // Moves to the next row; false at the end (the statement is released).
    bool step()
    {
        int rc = sqlite3_step(e_->stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            close();
            return false;
        }
        // Both are read before close(), which resets the statement. The cursor is closed before
        // the throw, so a later fetch does not step the failed statement again.
        std::string msg = Message(s_->conn_, rc);
        int code = sqlite3_extended_errcode(s_->conn_);
        close();
        throw Error(msg, code);
    }

    // Can be called repeatedly. It lets go of the statement but leaves the buffered rows in place.
    void close()
    {
        if (e_ && s_) {
            auto& live = s_->live_;
            auto it = std::find(live.begin(), live.end(), this);
            // The last entry fills the gap, so removal moves one pointer and live_ keeps no
            // particular order. Code that detaches while walking the list must walk a copy.
            if (it != live.end()) {
                *it = live.back();
                live.pop_back();
            }
            s_->release(std::move(e_));
        }
        e_.reset();
        pending_ = false;
    }

    // Null once the session has gone.
    SqliteSession* s_;
    // Null once the rows are exhausted or have been read into memory.
    std::unique_ptr<SqliteSession::StmtEntry> e_;
    std::shared_ptr<const std::vector<ColumnInfo>> cols_;
    std::vector<std::vector<Value>> buf_; // rows read ahead by detach(), from bufPos_ on
    size_t bufPos_ = 0;
    bool pending_ = false;
    int64_t changes_ = 0;
};

namespace {

// The result of a statement that returns no rows.
class EmptyCursor : public Cursor {
public:
    explicit EmptyCursor(int64_t changes) : changes_(changes) {}
    const std::vector<ColumnInfo>& columns() const override { return cols_; }
    bool fetch(std::vector<Value>&) override { return false; }
    int64_t rowsAffected() const override { return changes_; }

private:
    std::vector<ColumnInfo> cols_;
    int64_t changes_;
};

} // namespace

// ---------------------------------------------------------------------------
// Session.

SqliteSession::SqliteSession(const std::string& folder, const std::string& userName) : folder_(folder), user_(userName)
{
    if (folder.empty()) throw Error("No database folder given (parameter PATH)");
    if (!IsDirectory(folder)) throw Error("Database folder not found: " + folder);
    // NOMUTEX leaves out SQLite's own locking of the connection, so a session and its cursors must
    // be used by one thread at a time. The URI flag lets the ATTACH below take a "file:" name.
    int rc =
        sqlite3_open_v2(":memory:", &conn_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open normally still yields a handle; it carries the message and has to be
        // closed.
        std::string msg = Message(conn_, rc);
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
        throw Error("Cannot open the database: " + msg, rc);
    }
    // The destructor does not run when a constructor throws, so the handler at the end closes the
    // connection itself.
    try {
        sqlite3_extended_result_codes(conn_, 1);
        sqlite3_busy_timeout(conn_, 10000);
        std::string dir = folder;
        if (dir.back() != '/') dir += '/';
        // SQLite looks up a table name without an owner in the order of attachment, so the order
        // of SchemaNames() decides which schema wins when several have the name.
        for (const std::string& name : SchemaNames()) {
            // The files must exist: a session never creates a database (see create.h).
            std::string file = dir + name + ".db";
            struct stat fst;
            if (::stat(file.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode))
                throw Error("Not a database folder: " + file + " is missing");
            sqlite3_stmt* st = nullptr;
            // The file is bound as a parameter and needs no SQL quoting; only the schema name goes
            // into the text.
            std::string sql = "ATTACH DATABASE ?1 AS " + QuoteIdent(name);
            rc = sqlite3_prepare_v2(conn_, sql.c_str(), -1, &st, nullptr);
            if (rc != SQLITE_OK) fail(rc);
            // mode=rw opens an existing file without creating one, which also holds if the file
            // disappears after the check above.
            std::string uri = "file:" + UriPath(file) + "?mode=rw";
            sqlite3_bind_text(st, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) {
                // The message is read before finalizing, which could replace it.
                std::string msg = Message(conn_, rc);
                sqlite3_finalize(st);
                throw Error("Cannot attach " + file + ": " + msg, rc);
            }
            sqlite3_finalize(st);
            execSimple(("PRAGMA " + QuoteIdent(name) + ".journal_mode=WAL").c_str());
            execSimple(("PRAGMA " + QuoteIdent(name) + ".synchronous=NORMAL").c_str());
        }
        RegisterFunctions(conn_, user_);
        PrepareSession(conn_);
        lookup_ = MakeRoutineLookup(conn_);
        // Translation goes through this wrapper, so a plan is marked even when the routine was not
        // found: the name may exist the next time. It captures the session's address, so the
        // session must stay where it is.
        recordingLookup_ = [this](const std::string& owner, const std::string& package, const std::string& name) {
            lookupUsed_ = true;
            return lookup_ ? lookup_(owner, package, name) : std::optional<dialect::Routine>();
        };
    } catch (...) {
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
        throw;
    }
}

SqliteSession::~SqliteSession()
{
    // A copy, because each cursor removes itself from live_ while it lets go. Cursors come first:
    // they need the open connection to read their remaining rows, and they may outlive the
    // session.
    std::vector<SqliteCursor*> cursors(live_.begin(), live_.end());
    for (SqliteCursor* c : cursors) c->orphan();
    live_.clear();
    plans_.clear();
    for (auto& kv : pools_) {
        kv.second->evicted = true;
        kv.second->free.clear();
    }
    pools_.clear();
    // The v2 form tolerates statements that are still unfinalized and puts off the real close
    // until they are gone.
    if (conn_) sqlite3_close_v2(conn_);
}

// Call it right after the failing SQLite call, as both message and extended code come from the
// connection's last error.
void SqliteSession::fail(int rc) const
{
    throw Error(Message(conn_, rc), conn_ ? sqlite3_extended_errcode(conn_) : rc);
}

// For fixed texts without parameters or wanted rows. SQLite allocates the error text, so it is
// copied and then freed with sqlite3_free().
void SqliteSession::execSimple(const char* sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(conn_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : Message(conn_, rc);
        sqlite3_free(err);
        throw Error(msg, sqlite3_extended_errcode(conn_));
    }
}

void SqliteSession::detachCursors()
{
    if (live_.empty()) return;
    // Detaching changes live_, hence the copy. If a cursor fails, the error reaches the caller and
    // the remaining cursors stay live; commit() or rollback() then does not get as far as its own
    // statement.
    std::vector<SqliteCursor*> cursors(live_.begin(), live_.end());
    for (SqliteCursor* c : cursors) c->detach();
}

// References obtained from plan() die here, so none may be in use.
void SqliteSession::clearStatementCache()
{
    plans_.clear();
    // Both point into plans_ and would dangle after the clear.
    lastSql_ = nullptr;
    lastPlan_ = nullptr;
    // Statements still in use hold their pool and come back later; the mark makes release()
    // finalize them. Clearing the idle ones also undoes the mutual ownership between pool and
    // entry.
    for (auto& kv : pools_) {
        kv.second->evicted = true;
        kv.second->free.clear();
    }
    pools_.clear();
}

void SqliteSession::startTransaction()
{
    if (inTransaction()) throw Error("A transaction is already active");
    // Live cursors hold a read snapshot; the transaction starts from the latest data.
    detachCursors();
    // A plain BEGIN takes no lock yet; SQLite acquires one at the first read or write.
    execSimple("BEGIN");
}

void SqliteSession::commit()
{
    if (!inTransaction()) throw Error("No transaction is active");
    detachCursors();
    execSimple("COMMIT");
}

void SqliteSession::rollback()
{
    if (!inTransaction()) throw Error("No transaction is active");
    // Open cursors are read before the rollback, so they still deliver rows as this transaction
    // had changed them.
    detachCursors();
    execSimple("ROLLBACK");
}

// Asks SQLite instead of keeping a flag, so a transaction that SQLite itself rolled back after a
// serious error is noticed.
bool SqliteSession::inTransaction() const { return conn_ && sqlite3_get_autocommit(conn_) == 0; }

// Tries the plan used last, then the cache, and translates only when both fail. The reference
// stays good until the next plan() or clearStatementCache().
const SqliteSession::PlanEntry& SqliteSession::plan(const std::string& sql)
{
    // Spares the hash lookup when one text runs repeatedly. The pointer is to the key inside
    // plans_, which stays in place when the map grows.
    if (lastSql_ && *lastSql_ == sql) return *lastPlan_;
    auto it = plans_.find(sql);
    if (it != plans_.end() && !it->second->usesRoutines) {
        lastSql_ = &it->first;
        lastPlan_ = it->second.get();
        return *lastPlan_;
    }
    // Reset first, as recordingLookup_ sets it during the translation that follows.
    lookupUsed_ = false;
    dialect::Plan p = dialect::Translate(sql, dialect::Backend::SQLite, recordingLookup_);
    // A statement with a password (SET ROLE ... IDENTIFIED BY) is not kept.
    const bool secret = MaskSecrets(sql) != sql;
    // Only a new entry can exceed the limit; translating a known text again replaces its plan in
    // place.
    if (!secret && it == plans_.end() && plans_.size() >= kMaxPlans) {
        clearStatementCache();
        it = plans_.end();
    }
    auto pe = std::make_unique<PlanEntry>();
    pe->usesRoutines = lookupUsed_;
    for (size_t i = 0; i < p.steps.size(); ++i) {
        auto& step = p.steps[i];
        PlanEntry::StepRef ref;
        std::shared_ptr<StmtPool> pool;
        if (!secret) {
            // Pools are keyed by translated text, so different Oracle texts that translate alike
            // share their prepared statements.
            auto& cached = pools_[step.sql];
            if (!cached) {
                cached = std::make_shared<StmtPool>();
                cached->sql = step.sql;
                cached->dateTimeColumns = step.dateTimeColumns;
            }
            pool = cached;
        } else {
            // This pool belongs to the plan alone and starts out evicted, so neither the text nor
            // its statement remains in the cache.
            pool = std::make_shared<StmtPool>();
            pool->sql = step.sql;
            pool->dateTimeColumns = step.dateTimeColumns;
            pool->evicted = true;
        }
        ref.pool = std::move(pool);
        ref.names = std::move(step.paramNames);
        ref.returnsRows = step.returnsRows;
        if (step.returnsRows) pe->cursorStep = static_cast<int>(i);
        pe->steps.push_back(std::move(ref));
    }
    if (secret) {
        // Kept in a member only so that the reference outlives this function; doExecute() and
        // doRun() drop it on success and on failure.
        uncachedPlan_ = std::move(pe);
        return *uncachedPlan_;
    }
    if (it != plans_.end()) {
        it->second = std::move(pe);
        return *it->second;
    }
    it = plans_.emplace(sql, std::move(pe)).first;
    // A plan that uses routines is never remembered as the last one, since the shortcut above
    // would skip its new translation.
    if (!it->second->usesRoutines) {
        lastSql_ = &it->first;
        lastPlan_ = it->second.get();
    }
    return *it->second;
}

// Hands out an idle statement or prepares a new one. The caller owns it and passes it to release()
// when done.
std::unique_ptr<SqliteSession::StmtEntry> SqliteSession::acquire(const std::shared_ptr<StmtPool>& pool)
{
    if (!pool->free.empty()) {
        auto e = std::move(pool->free.back());
        pool->free.pop_back();
        return e;
    }
    auto e = std::make_unique<StmtEntry>();
    e->pool = pool;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(conn_, pool->sql.c_str(), static_cast<int>(pool->sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &e->stmt, &tail);
    // On a throw the entry's destructor finalizes whatever was prepared.
    if (rc != SQLITE_OK) fail(rc);
    if (tail && *tail) {
        // Only blanks, comments and semicolons may follow the statement.
        sqlite3_stmt* rest = nullptr;
        const char* p = tail;
        // Prepares what follows piece by piece. Blanks and comments yield no statement, so "SELECT
        // 1; -- done" is accepted and "SELECT 1; DELETE FROM T" is refused before anything has
        // run.
        while (*p) {
            rc = sqlite3_prepare_v2(conn_, p, -1, &rest, &p);
            if (rc != SQLITE_OK) fail(rc);
            if (rest) {
                sqlite3_finalize(rest);
                throw Error("Only one statement can run at a time: " + MaskSecrets(orbex::Trim(tail)));
            }
            if (!p) break;
        }
    }
    if (e->stmt) {
        e->readonly = sqlite3_stmt_readonly(e->stmt) != 0;
        e->paramCount = sqlite3_bind_parameter_count(e->stmt);
        int n = sqlite3_column_count(e->stmt);
        auto cols = std::make_shared<std::vector<ColumnInfo>>(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ColumnInfo& c = (*cols)[static_cast<size_t>(i)];
            const char* name = sqlite3_column_name(e->stmt, i);
            c.name = name ? name : "";
            // The translator's list takes precedence over the declaration, because an expression
            // such as a computed date has no declared type.
            bool isDate =
                std::find(pool->dateTimeColumns.begin(), pool->dateTimeColumns.end(), i) != pool->dateTimeColumns.end();
            if (isDate) {
                c.type = FieldType::DateTime;
            } else if (!FieldTypeFromDecl(sqlite3_column_decltype(e->stmt, i), c.type, c.size)) {
                // Left open here; each cursor settles it from its own first row.
                c.type = FieldType::Unknown;
                e->hasDynamic = true;
            }
        }
        e->cols = std::move(cols);
    } else {
        // An empty list rather than null, so users of the entry need no check.
        e->cols = std::make_shared<std::vector<ColumnInfo>>();
    }
    return e;
}

void SqliteSession::release(std::unique_ptr<StmtEntry> e)
{
    if (!e) return;
    // Resetting ends the statement's read and frees its locks. The result is ignored because it
    // only repeats an error that the last step already reported.
    if (e->stmt) sqlite3_reset(e->stmt);
    StmtPool* pool = e->pool.get();
    // An entry that is not pushed back goes out of scope here and is finalized.
    if (pool && !pool->evicted && pool->free.size() < kMaxFreePerPool) pool->free.push_back(std::move(e));
}

// Binds by name to numbered positions. With the names A, B, A and the values A, B, the first two
// match by position; the third lies past the end of the values and is found by the search.
void SqliteSession::bindStep(StmtEntry& e, const std::vector<std::string>& names, const std::vector<BoundParam>& params)
{
    sqlite3_stmt* st = e.stmt;
    const int count = e.paramCount;
    for (size_t k = 0; k < names.size(); ++k) {
        int idx = static_cast<int>(k) + 1;
        if (idx > count) break;
        // Parameters usually come in placeholder order: try that position first.
        const BoundParam* p = nullptr;
        if (k < params.size() && orbex::SameText(params[k].name, names[k])) {
            p = &params[k];
        } else {
            for (const auto& bp : params)
                if (orbex::SameText(bp.name, names[k])) {
                    p = &bp;
                    break;
                }
        }
        // A missing value is an error rather than a silent NULL; a value that no placeholder names
        // is ignored.
        if (!p) throw Error("Parameter '" + names[k] + "' has no value (not all variables bound)");
        const Value& v = p->value;
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case Value::Kind::Null:
            rc = sqlite3_bind_null(st, idx);
            break;
        case Value::Kind::Integer: {
            int64_t i = std::get<int64_t>(v.raw());
            // An integer declared as a date is a day count. It is bound as ISO text, the same form
            // that ReadColumn() parses.
            if (p->dataType == FieldType::DateTime || p->dataType == FieldType::Date) {
                std::string t = orbex::ToIsoDateTime(static_cast<double>(i));
                // The text is a local variable, so SQLite must make its own copy before it goes
                // out of scope.
                rc = sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_int64(st, idx, i);
            }
            break;
        }
        case Value::Kind::Float: {
            double d = std::get<double>(v.raw());
            if (p->dataType == FieldType::DateTime || p->dataType == FieldType::Date) {
                std::string t = orbex::ToIsoDateTime(d);
                rc = sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            } else if (d == std::trunc(d) && std::fabs(d) < 9.0e15) {
                rc = sqlite3_bind_int64(st, idx, static_cast<sqlite3_int64>(d));
            } else {
                rc = sqlite3_bind_double(st, idx, d);
            }
            break;
        }
        case Value::Kind::Text: {
            const std::string& t = std::get<std::string>(v.raw());
            if (t.empty())
                rc = sqlite3_bind_null(st, idx); // Oracle: '' is NULL
            else
                rc = sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::DateTime: {
            std::string t = orbex::ToIsoDateTime(std::get<DateTimeValue>(v.raw()).days);
            rc = sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Blob: {
            const std::string& b = std::get<BlobValue>(v.raw()).bytes;
            // An empty blob is stored as NULL, like an empty string.
            if (b.empty())
                rc = sqlite3_bind_null(st, idx);
            else
                rc = sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) fail(rc);
    }
}

std::unique_ptr<Cursor> SqliteSession::runPlan(const PlanEntry& pe, const std::vector<BoundParam>& params,
                                               bool wantCursor, int64_t& changes)
{
    std::unique_ptr<Cursor> result;
    const int nSteps = static_cast<int>(pe.steps.size());
    for (int i = 0; i < nSteps; ++i) {
        const auto& step = pe.steps[static_cast<size_t>(i)];
        // Prepared only when its turn comes, since SQLite checks names while preparing and a step
        // may need what an earlier one created.
        std::unique_ptr<StmtEntry> e = acquire(step.pool);
        if (!e->stmt) {
            release(std::move(e));
            continue;
        }
        // The statement just acquired is not in live_, so this affects other cursors only.
        if (!e->readonly) detachCursors();
        try {
            bindStep(*e, step.names, params);
        } catch (...) {
            release(std::move(e));
            throw;
        }
        if (wantCursor && i == pe.cursorStep) {
            // The cursor takes over the statement and gives it back itself if its first step
            // fails, so no handler is needed here.
            auto c = std::make_unique<SqliteCursor>(this, std::move(e), changes);
            if (i != nSteps - 1) c->detach(); // later steps run before the rows are read
            result = std::move(c);
            continue;
        }
        int rc;
        // Rows nobody asked for are discarded, but the statement must still run to its end to
        // finish its work.
        while ((rc = sqlite3_step(e->stmt)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            std::string msg = Message(conn_, rc);
            int code = sqlite3_extended_errcode(conn_);
            release(std::move(e));
            throw Error(msg, code);
        }
        // A read-only statement leaves the counter untouched, so adding it would count an earlier
        // statement's rows again. Two steps that change 3 and 2 rows give 5.
        if (!e->readonly) changes += sqlite3_changes(conn_);
        release(std::move(e));
    }
    return result;
}

std::unique_ptr<Cursor> SqliteSession::doExecute(const std::string& sql, const std::vector<BoundParam>& params)
{
    if (!conn_) throw Error("The connection is closed");
    int64_t changes = 0;
    std::unique_ptr<Cursor> result;
    try {
        result = runPlan(plan(sql), params, true, changes);
    } catch (...) {
        uncachedPlan_.reset();
        throw;
    }
    uncachedPlan_.reset(); // a plan with a password is not kept
    // Callers always receive a cursor; this one has no rows or columns and carries only the change
    // count.
    if (!result) result = std::make_unique<EmptyCursor>(changes);
    return result;
}

// Takes the same path as doExecute() without making a cursor: the rows of a query are stepped over
// and only the summed change count is returned.
int64_t SqliteSession::doRun(const std::string& sql, const std::vector<BoundParam>& params)
{
    if (!conn_) throw Error("The connection is closed");
    int64_t changes = 0;
    try {
        runPlan(plan(sql), params, false, changes);
    } catch (...) {
        uncachedPlan_.reset();
        throw;
    }
    uncachedPlan_.reset(); // a plan with a password is not kept
    return changes;
}

} // namespace db::sqlite
