// The Oracle built-ins as SQLite functions, registered on every connection
// of the embedded backend under the names the SQLite emitter writes
// (ORBEX_<NAME>), plus a case-sensitive like(). The C++ of oracle_functions.h
// does the work; this unit reads SQLite's values, writes its results and turns
// failures into SQL errors whose text starts with Oracle's code.
#include "platform/db/sqlite/functions.h"

#include "platform/base/datetime.h"
#include "platform/db/dialect/oracle_functions.h"
#include "platform/db/dialect/oracle_regexp.h"
#include "platform/db/error.h"
#include "platform/db/password_hash.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db::dialect::sqlite {

namespace ora = db::dialect::oracle;

namespace {

struct SessionState {
    std::string user;
    std::map<std::string, sqlite3_int64> currval;
    // NEXTVAL's UPDATE, prepared at its first call and kept between calls.
    // It is finalized when the connection closes (CloseHook), before SQLite
    // looks for unfinalized statements: sqlite3_close() still succeeds and
    // sqlite3_close_v2() leaves no zombie behind.
    sqlite3_stmt* nextval = nullptr;
    bool closing = false; // past the close: nothing more is kept
    // The sequences' marks (see MarkDraw): a connection of their own to the
    // marks file, opened at the first NEXTVAL, and its drawing statement.
    sqlite3* marks = nullptr;
    sqlite3_stmt* markDraw = nullptr;
    bool marksTried = false;
    void closeMarks()
    {
        sqlite3_finalize(markDraw);
        markDraw = nullptr;
        if (marks) sqlite3_close_v2(marks);
        marks = nullptr;
    }
    ~SessionState()
    {
        sqlite3_finalize(nextval);
        closeMarks();
    }
};

using StatePtr = std::shared_ptr<SessionState>;

SessionState& State(sqlite3_context* ctx) { return **static_cast<StatePtr*>(sqlite3_user_data(ctx)); }

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// ---- argument access -------------------------------------------------------

bool IsNull(sqlite3_value* v)
{
    int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0); // '' is NULL
}

std::string RawText(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string();
}

// The value as Oracle turns it into text: numbers without trailing zeros.
std::optional<std::string> Text(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return ora::NumberText(sqlite3_value_double(v));
    case SQLITE_BLOB: {
        const void* p = sqlite3_value_blob(v);
        return std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)));
    }
    default: {
        std::string s = RawText(v);
        if (s.empty()) return std::nullopt;
        return s;
    }
    }
}

std::optional<double> Number(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        std::string s = RawText(v);
        if (s.empty()) return std::nullopt;
        return ora::ParseNumber(s);
    }
    }
}

std::optional<orbex::DateParts> Date(sqlite3_value* v)
{
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::nullopt;
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return orbex::DecodeDateTime(sqlite3_value_double(v));
    std::string s = RawText(v);
    if (s.empty()) return std::nullopt;
    if (auto d = ora::StoredDate(s)) return d;
    try {
        return ora::ParseDate(s, "DD/MM/YYYY HH24:MI:SS");
    } catch (const Error&) {
        throw Error("ORA-01861: literal does not match format string ('" + s + "' is not a date)");
    }
}

// ---- results -----------------------------------------------------------------

void ResultText(sqlite3_context* ctx, const std::optional<std::string>& s)
{
    if (!s || s->empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
}

void ResultNumber(sqlite3_context* ctx, double v)
{
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

void ResultDate(sqlite3_context* ctx, const orbex::DateParts& d) { ResultText(ctx, ora::StoreDate(d)); }

using Impl = void (*)(sqlite3_context*, int, sqlite3_value**);

// Runs a function body, turning exceptions into SQL errors.
template <Impl F>
void Guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    try {
        F(ctx, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (IsNull(argv[i])) return true;
    return false;
}

// ---- session functions -----------------------------------------------------

// One row, one column of a query on the connection (nullopt without a row).
std::optional<std::string> QueryText(sqlite3* db, const char* sql, const std::vector<std::string>& binds, bool& failed)
{
    failed = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        failed = true;
        sqlite3_finalize(st);
        return std::nullopt;
    }
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::string> out;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                              static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        else
            out = std::string();
    } else if (rc != SQLITE_DONE) {
        failed = true;
    }
    sqlite3_finalize(st);
    return out;
}

void FnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    double now = orbex::Now();
    bool failed = false;
    auto offset = QueryText(sqlite3_context_db_handle(ctx), "SELECT OFFSET_SECONDS FROM ORBEX.DB_CLOCK", {}, failed);
    if (offset && !offset->empty()) now += std::atof(offset->c_str()) / 86400.0;
    orbex::DateParts d = orbex::DecodeDateTime(now);
    d.msec = 0;
    ResultDate(ctx, d);
}

void FnUser(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, State(ctx).user); }

std::pair<std::string, std::string> SequenceName(sqlite3_context* ctx, sqlite3_value* arg)
{
    std::string full = Upper(RawText(arg));
    size_t dot = full.find('.');
    if (dot != std::string::npos) return {full.substr(0, dot), full.substr(dot + 1)};
    // An unqualified sequence: the user's own, else the only one of that name.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    bool failed = false;
    auto owner = QueryText(db,
                           "SELECT SEQUENCE_OWNER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = ?1 "
                           "ORDER BY SEQUENCE_OWNER = ?2 DESC, SEQUENCE_OWNER LIMIT 1",
                           {full, State(ctx).user}, failed);
    return {owner ? *owner : State(ctx).user, full};
}

// The sequences' marks. NEXTVAL advances a sequence's row of ORBEX.DB_SEQUENCE
// inside the operation's transaction, which gives its numbers back when that
// transaction rolls back or its process is killed; Oracle's sequences never
// give a number back. So every number drawn is also committed at once, outside
// any operation, as the sequence's mark in a file of its own beside the schema
// files (ORBEX_SEQUENCE_MARK.db, one connection per session, never attached
// to an operation's connection, so no operation's lock stands in its way). A
// number is handed out only past the mark: after a rollback or a kill the
// next draw goes on from the mark. The marks file keeps a write-ahead log and
// commits without waiting for the disk (a killed process loses nothing; a
// power failure may lose the last marks).
//
// Returns the number to hand out for `value` (the sequence's next number as
// the operation sees it) and `increment`; `value` itself when the database
// has no folder (the ORBEX schema is not a file).
sqlite3_int64 MarkDraw(sqlite3* db, SessionState& state, const std::string& owner, const std::string& name,
                       sqlite3_int64 value, sqlite3_int64 increment)
{
    if (!state.marks && !state.marksTried && !state.closing) {
        state.marksTried = true;
        const char* file = sqlite3_db_filename(db, "ORBEX");
        const std::string schema = file ? file : "";
        const size_t slash = schema.find_last_of('/');
        if (slash == std::string::npos) return value;
        const std::string path = schema.substr(0, slash + 1) + "ORBEX_SEQUENCE_MARK.db";
        sqlite3* c = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(c, 10000);
            rc = sqlite3_exec(c,
                              "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                              "CREATE TABLE IF NOT EXISTS SEQUENCE_MARK (SEQUENCE_OWNER TEXT NOT NULL, "
                              "SEQUENCE_NAME TEXT NOT NULL, LAST_NUMBER INTEGER NOT NULL, "
                              "PRIMARY KEY (SEQUENCE_OWNER, SEQUENCE_NAME))",
                              nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(
                c,
                "INSERT INTO SEQUENCE_MARK (SEQUENCE_OWNER, SEQUENCE_NAME, LAST_NUMBER) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (SEQUENCE_OWNER, SEQUENCE_NAME) DO UPDATE SET LAST_NUMBER = CASE WHEN ?4 >= 0 "
                "THEN max(LAST_NUMBER + ?4, excluded.LAST_NUMBER) ELSE min(LAST_NUMBER + ?4, excluded.LAST_NUMBER) "
                "END RETURNING LAST_NUMBER",
                -1, SQLITE_PREPARE_PERSISTENT, &state.markDraw, nullptr);
        if (rc != SQLITE_OK) {
            const std::string msg = "ORA-01114: IO error writing the sequence marks " + path + " (" +
                                    (c ? sqlite3_errmsg(c) : sqlite3_errstr(rc)) + ")";
            state.marks = c;
            state.closeMarks();
            state.marksTried = false; // tried again at the next draw
            throw Error(msg, rc);
        }
        state.marks = c;
    }
    if (!state.marks) return value;
    sqlite3_stmt* st = state.markDraw;
    sqlite3_bind_text(st, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, value);
    sqlite3_bind_int64(st, 4, increment);
    const int rc = sqlite3_step(st);
    const sqlite3_int64 drawn = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    const int done = rc == SQLITE_ROW ? sqlite3_step(st) : rc;
    const std::string native = done == SQLITE_DONE ? "" : sqlite3_errmsg(state.marks);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_ROW || done != SQLITE_DONE) {
        const std::string what = owner + "." + name + ": " + native;
        throw Error((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
                        ? "ORA-00054: resource busy (sequence " + what + ")"
                        : "ORA-01114: IO error writing the mark of sequence " + what,
                    rc);
    }
    return drawn;
}

void FnNextval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto [owner, name] = SequenceName(ctx, argv[0]);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    SessionState& state = State(ctx);
    // The connection's statement; a statement of this call alone while that one
    // is running (a sequence advanced from within another advance) or once the
    // connection is closing.
    sqlite3_stmt* st = state.nextval;
    const bool keep = !state.closing && !st;
    if (!st || state.closing || sqlite3_stmt_busy(st)) {
        const char* sql = "UPDATE ORBEX.DB_SEQUENCE SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY "
                          "WHERE SEQUENCE_OWNER = ?1 AND SEQUENCE_NAME = ?2 RETURNING LAST_NUMBER, INCREMENT_BY";
        st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr) != SQLITE_OK) {
            std::string msg = std::string("ORA-02289: sequence does not exist: ") + owner + "." + name + " (" +
                              sqlite3_errmsg(db) + ")";
            sqlite3_finalize(st);
            throw Error(msg);
        }
        if (keep) state.nextval = st;
    }
    // Given back ready for the next call (or finalized) on every way out.
    struct Release {
        sqlite3_stmt* st;
        bool kept;
        ~Release()
        {
            if (kept) {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            } else {
                sqlite3_finalize(st);
            }
        }
    } release{st, st == state.nextval};
    sqlite3_bind_text(st, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        // No row: the sequence does not exist. Anything else (a lock held by
        // another connection, an I/O error) is that failure, not a missing sequence.
        const int code = sqlite3_extended_errcode(db);
        const std::string what = owner + "." + name + ": " + sqlite3_errmsg(db);
        std::string msg = rc == SQLITE_DONE ? "ORA-02289: sequence does not exist: " + owner + "." + name
                          : (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
                              ? "ORA-00054: resource busy (sequence " + what + ")"
                              : "ORA-01115: IO error reading sequence " + what;
        throw Error(msg, rc == SQLITE_DONE ? 0 : code);
    }
    sqlite3_int64 value = sqlite3_column_int64(st, 0);
    const sqlite3_int64 increment = sqlite3_column_int64(st, 1);
    while (sqlite3_step(st) == SQLITE_ROW) {}
    const sqlite3_int64 drawn = MarkDraw(db, state, owner, name, value, increment);
    if (drawn != value) {
        // Past numbers given back by a rollback or a kill: the operation's row follows the mark.
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db,
                                    "UPDATE ORBEX.DB_SEQUENCE SET LAST_NUMBER = ?3 "
                                    "WHERE SEQUENCE_OWNER = ?1 AND SEQUENCE_NAME = ?2",
                                    -1, &raw, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(raw, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
            sqlite3_bind_text(raw, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(raw, 3, drawn);
            rc = sqlite3_step(raw);
        }
        const std::string native = sqlite3_errmsg(db);
        sqlite3_finalize(raw);
        if (rc != SQLITE_DONE)
            throw Error("ORA-01115: IO error reading sequence " + owner + "." + name + ": " + native, rc);
        value = drawn;
    }
    state.currval[owner + "." + name] = value;
    sqlite3_result_int64(ctx, value);
}

// Called by SQLite as the connection closes, before it checks for statements
// still open: NEXTVAL's kept statement goes first.
int CloseHook(unsigned type, void* ctx, void*, void*)
{
    if (type == SQLITE_TRACE_CLOSE) {
        auto* state = static_cast<SessionState*>(ctx);
        state->closing = true;
        sqlite3_finalize(state->nextval);
        state->nextval = nullptr;
        state->closeMarks();
    }
    return 0;
}

void FnCurrval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto [owner, name] = SequenceName(ctx, argv[0]);
    auto it = State(ctx).currval.find(owner + "." + name);
    if (it == State(ctx).currval.end())
        throw Error("ORA-08002: sequence " + owner + "." + name + ".CURRVAL is not yet defined in this session");
    sqlite3_result_int64(ctx, it->second);
}

void FnSetRole(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    std::string role = Upper(RawText(argv[0]));
    sqlite3* db = sqlite3_context_db_handle(ctx);
    bool failed = false;
    auto stored = QueryText(db, "SELECT PASSWORD_HASH FROM ORBEX.DB_ROLE WHERE ROLE_NAME = ?1", {role}, failed);
    if (failed) throw Error(std::string("ORA-01919: role '") + role + "' cannot be checked: " + sqlite3_errmsg(db));
    if (!stored) throw Error("ORA-01919: role '" + role + "' does not exist");
    if (stored->empty()) {
        sqlite3_result_null(ctx);
        return;
    } // a role without a password
    std::string given = IsNull(argv[1]) ? std::string() : RawText(argv[1]);
    // Checked here, against the stored value read here: what the caller sends
    // is the password itself, never compared with the stored text.
    if (!VerifyPassword(given, *stored)) throw Error("ORA-01979: missing or invalid password for role '" + role + "'");
    sqlite3_result_null(ctx);
}

// ---- conversions ---------------------------------------------------------------

bool IsNumberFormat(const std::string& f)
{
    if (f.empty()) return false;
    std::string u = Upper(f);
    for (size_t i = 0; i < u.size(); ++i) {
        if (u.compare(i, 2, "FM") == 0 || u.compare(i, 2, "MI") == 0) {
            ++i;
            continue;
        }
        if (std::string("90,.VDGSB$L").find(u[i]) == std::string::npos) return false;
    }
    return true;
}

void FnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    int t = sqlite3_value_type(argv[0]);
    if (argc == 1 || IsNull(argv[1])) {
        if (argc == 2) {
            sqlite3_result_null(ctx);
            return;
        }
        if (t == SQLITE_TEXT) {
            std::string s = RawText(argv[0]);
            if (auto d = ora::StoredDate(s)) {
                bool midnight = d->hour == 0 && d->minute == 0 && d->second == 0;
                ResultText(ctx, ora::FormatDate(*d, midnight ? "DD/MM/YYYY" : "DD/MM/YYYY HH24:MI:SS"));
                return;
            }
        }
        ResultText(ctx, Text(argv[0]));
        return;
    }
    std::string fmt = RawText(argv[1]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT || IsNumberFormat(fmt)) {
        std::pair<char, char> chars{'.', ','};
        if (argc > 2 && !IsNull(argv[2])) chars = ora::NumericCharacters(RawText(argv[2]));
        ResultText(ctx, ora::FormatNumber(*Number(argv[0]), fmt, chars.first, chars.second));
        return;
    }
    ResultText(ctx, ora::FormatDate(*Date(argv[0]), fmt));
}

void FnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || (argc == 2 && IsNull(argv[1]))) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string text = *Text(argv[0]);
    if (argc == 1) {
        ResultDate(ctx, *Date(argv[0]));
        return;
    }
    std::string fmt = RawText(argv[1]);
    try {
        ResultDate(ctx, ora::ParseDate(text, fmt));
    } catch (const Error&) {
        if (auto d = ora::StoredDate(text)) {
            ResultDate(ctx, *d);
            return;
        }
        throw;
    }
}

void FnToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    ResultNumber(ctx, ora::ParseNumber(RawText(argv[0]), argc > 1 ? RawText(argv[1]) : std::string()));
}

// ORBEX_COMPARE_NUMBER(x): a value compared with a NUMBER, as a number; text
// that is not a number fails with ORA-01722. A date keeps its value (it
// matches no number, as before).
void FnCompareNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT || t == SQLITE_BLOB || ora::StoredDate(RawText(argv[0]))) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    ResultNumber(ctx, ora::ParseNumber(RawText(argv[0])));
}

// ---- text ------------------------------------------------------------------

void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string out;
    for (int i = 0; i < argc; ++i) {
        if (IsNull(argv[i])) continue;
        int t = sqlite3_value_type(argv[i]);
        if (t == SQLITE_TEXT) {
            std::string s = RawText(argv[i]);
            auto d = ora::StoredDate(s);
            // A date joined to text reads in the session's date format.
            if (d && s.size() == 19) {
                bool midnight = d->hour == 0 && d->minute == 0 && d->second == 0;
                out += ora::FormatDate(*d, midnight ? "DD/MM/YYYY" : "DD/MM/YYYY HH24:MI:SS");
            } else {
                out += s;
            }
        } else {
            out += *Text(argv[i]);
        }
    }
    ResultText(ctx, out);
}

void FnSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto start = static_cast<long long>(std::trunc(*Number(argv[1])));
    std::optional<long long> len;
    if (argc > 2) len = static_cast<long long>(std::trunc(*Number(argv[2])));
    ResultText(ctx, ora::Substr(*Text(argv[0]), start, len));
}

void FnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    long long pos = argc > 2 ? static_cast<long long>(*Number(argv[2])) : 1;
    long long occ = argc > 3 ? static_cast<long long>(*Number(argv[3])) : 1;
    sqlite3_result_int64(ctx, ora::Instr(*Text(argv[0]), *Text(argv[1]), pos, occ));
}

template <bool Left>
void FnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string pad = argc > 2 ? *Text(argv[2]) : std::string(" ");
    ResultText(ctx, ora::Pad(*Text(argv[0]), static_cast<long long>(*Number(argv[1])), pad, Left));
}

void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ora::Upper(*Text(argv[0])));
}

void FnLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ora::Lower(*Text(argv[0])));
}

void FnInitCap(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ora::InitCap(*Text(argv[0])));
}

template <bool Leading, bool Trailing>
void FnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string set = argc > 1 ? *Text(argv[1]) : std::string(" ");
    ResultText(ctx, ora::TrimChars(*Text(argv[0]), set, Leading, Trailing));
}

void FnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = *Text(argv[0]);
    if (IsNull(argv[1])) {
        ResultText(ctx, s);
        return;
    }
    std::string from = *Text(argv[1]);
    std::string to = argc > 2 && !IsNull(argv[2]) ? *Text(argv[2]) : std::string();
    std::string out;
    size_t i = 0;
    for (size_t f; (f = s.find(from, i)) != std::string::npos; i = f + from.size()) out += s.substr(i, f - i) + to;
    out += s.substr(i);
    ResultText(ctx, out);
}

void FnTranslate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ora::Translate(*Text(argv[0]), *Text(argv[1]), *Text(argv[2])));
}

// ---- numbers and dates -------------------------------------------------------

bool LooksLikeDate(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_TEXT && ora::StoredDate(RawText(v)).has_value();
}

// Integers past the ones a double holds exactly (below, with the arithmetic).
bool WideTruncRound(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool truncate);
bool WideMod(sqlite3_context* ctx, sqlite3_value** argv);

template <bool Truncate>
void FnTruncRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (WideTruncRound(ctx, argc, argv, Truncate)) return;
    if (LooksLikeDate(argv[0])) {
        std::string fmt = argc > 1 && !IsNull(argv[1]) ? RawText(argv[1]) : std::string("DD");
        ResultDate(ctx, ora::TruncDate(*Date(argv[0]), fmt, !Truncate));
        return;
    }
    if (argc > 1 && IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    long long digits = argc > 1 ? static_cast<long long>(*Number(argv[1])) : 0;
    ResultNumber(ctx, ora::RoundDecimal(*Number(argv[0]), digits, Truncate));
}

void FnMod(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (WideMod(ctx, argv)) return;
    double a = *Number(argv[0]), b = *Number(argv[1]);
    ResultNumber(ctx, b == 0 ? a : std::fmod(a, b));
}

void FnCeil(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultNumber(ctx, std::ceil(*Number(argv[0])));
}

void FnFloor(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultNumber(ctx, std::floor(*Number(argv[0])));
}

void FnPower(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultNumber(ctx, std::pow(*Number(argv[0]), *Number(argv[1])));
}

void FnSqrt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    double v = *Number(argv[0]);
    if (v < 0) throw Error("ORA-01428: argument '" + ora::NumberText(v) + "' is out of range");
    ResultNumber(ctx, std::sqrt(v));
}

void FnAddMonths(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultDate(ctx, ora::AddMonths(*Date(argv[0]), static_cast<long long>(*Number(argv[1]))));
}

void FnLastDay(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultDate(ctx, ora::LastDay(*Date(argv[0])));
}

void FnMonthsBetween(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultNumber(ctx, ora::MonthsBetween(*Date(argv[0]), *Date(argv[1])));
}

// ---- arithmetic ------------------------------------------------------------

// a <op> b on numbers as Oracle computes NUMBERs: two integers give the exact
// integer (a decimal once it overflows 64 bits or a division leaves a
// remainder); everything else gives the decimal value of the result, to 15
// significant digits (the representation of ROUND and SUM), so 0.1 + 0.2 is
// 0.3 and computed amounts compare exactly. Text is read as a number
// (ORA-01722 when it is not one); a zero divisor fails with ORA-01476.
// An integer of up to 38 digits: a 64-bit integer, or text of digits (a
// literal past 64 bits, or the result of arithmetic on one).
std::optional<__int128> WideInteger(sqlite3_value* v)
{
    int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER) return static_cast<__int128>(sqlite3_value_int64(v));
    if (t != SQLITE_TEXT) return std::nullopt;
    std::string s = RawText(v);
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (s.size() == i || s.size() - i > 38 || s.find_first_not_of("0123456789", i) != std::string::npos)
        return std::nullopt;
    __int128 r = 0;
    for (size_t k = i; k < s.size(); ++k) r = r * 10 + (s[k] - '0');
    return s[0] == '-' ? -r : r;
}

// The largest integer a double holds exactly.
constexpr sqlite3_int64 kExactInDouble = sqlite3_int64{1} << 53;

// A whole result: a 64-bit integer when it fits, its digits as text past it
// (up to NUMBER's 38 digits); false past 38 digits.
bool ResultWide(sqlite3_context* ctx, __int128 r)
{
    static const __int128 limit = [] {
        __int128 l = 1;
        for (int i = 0; i < 38; ++i) l *= 10;
        return l;
    }();
    if (r >= -limit && r < limit && r >= INT64_MIN && r <= INT64_MAX) {
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
        return true;
    }
    if (r <= -limit || r >= limit) return false;
    bool negative = r < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-r) : static_cast<unsigned __int128>(r);
    std::string digits;
    while (u) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    if (negative) digits.insert(digits.begin(), '-');
    ResultText(ctx, digits);
    return true;
}

// Integers past 64 bits, exact up to 38 digits; false when an operand is not
// an integer or the result is not one (a division with a remainder).
[[gnu::noinline, gnu::cold]] bool WideArithmetic(sqlite3_context* ctx, char op, sqlite3_value* left,
                                                 sqlite3_value* right)
{
    auto x = WideInteger(left), y = WideInteger(right);
    if (!x || !y) return false;
    __int128 r = 0;
    bool overflow = false;
    switch (op) {
    case '+':
        overflow = __builtin_add_overflow(*x, *y, &r);
        break;
    case '-':
        overflow = __builtin_sub_overflow(*x, *y, &r);
        break;
    case '*':
        overflow = __builtin_mul_overflow(*x, *y, &r);
        break;
    default:
        overflow = *x % *y != 0;
        if (!overflow) r = *x / *y;
        break;
    }
    return !overflow && ResultWide(ctx, r);
}

// An integer that a double does not hold exactly: one past 64 bits (text of
// digits), or a 64-bit one past 2^53.
bool IsWide(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER) {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        return i > kExactInDouble || i < -kExactInDouble;
    }
    return t == SQLITE_TEXT && WideInteger(v).has_value();
}

// TRUNC(n[, d]) and ROUND(n[, d]) of such an integer: n itself for d >= 0,
// else n to a multiple of 10^-d (ROUND half away from zero).
bool WideTruncRound(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool truncate)
{
    if (!IsWide(argv[0]) || (argc > 1 && IsNull(argv[1]))) return false;
    const __int128 n = *WideInteger(argv[0]);
    const double d = argc > 1 ? *Number(argv[1]) : 0;
    if (d > -1) return ResultWide(ctx, n);
    if (d <= -39) return ResultWide(ctx, 0);
    __int128 unit = 1;
    for (int i = 0; i < static_cast<int>(-std::trunc(d)); ++i) unit *= 10;
    const __int128 rest = n % unit;
    __int128 r = n - rest;
    if (!truncate && (rest >= unit - rest || -rest >= unit + rest)) r += rest > 0 ? unit : -unit;
    return ResultWide(ctx, r);
}

// MOD(a, b) of such integers: a when b is 0, else the remainder with a's sign.
bool WideMod(sqlite3_context* ctx, sqlite3_value** argv)
{
    if (!IsWide(argv[0]) && !IsWide(argv[1])) return false;
    auto a = WideInteger(argv[0]), b = WideInteger(argv[1]);
    return a && b && ResultWide(ctx, *b == 0 ? *a : *a % *b);
}

// ABS(x) (in place of SQLite's, which reads text as a double and fails on
// the smallest 64-bit integer).
void FnAbs(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || IsWide(argv[0])) {
        const __int128 n = *WideInteger(argv[0]);
        if (ResultWide(ctx, n < 0 ? -n : n)) return;
    }
    ResultNumber(ctx, std::fabs(*Number(argv[0])));
}

// ORBEX_NEGATE(x): the sign - before a call or a parenthesis (SQLite's own
// reads text as a double).
void FnNegate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || IsWide(argv[0])) {
        if (ResultWide(ctx, -*WideInteger(argv[0]))) return;
    }
    if (t == SQLITE_FLOAT) {
        sqlite3_result_double(ctx, -sqlite3_value_double(argv[0]));
        return;
    }
    ResultNumber(ctx, -*Number(argv[0]));
}

// A number as a whole of up to 38 digits and a count of decimal places: an
// integer, a double as the decimal it stands for (15 digits), or text of
// digits with a point (the result of arithmetic on an integer past 2^53).
struct Scaled {
    __int128 digits = 0;
    int scale = 0;
};

std::optional<Scaled> ScaledValue(sqlite3_value* v)
{
    std::string s;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Scaled{sqlite3_value_int64(v), 0};
    case SQLITE_FLOAT:
        s = ora::NumberText(ora::Decimal15(sqlite3_value_double(v)));
        break;
    case SQLITE_TEXT:
        s = RawText(v);
        break;
    default:
        return std::nullopt;
    }
    Scaled r;
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    int count = 0;
    bool point = false;
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
        } else if (s[i] >= '0' && s[i] <= '9') {
            if ((r.digits != 0 || s[i] != '0') && ++count > 38) return std::nullopt;
            r.digits = r.digits * 10 + (s[i] - '0');
            if (point) ++r.scale;
        } else {
            return std::nullopt;
        }
    }
    if (s[0] == '-') r.digits = -r.digits;
    return r;
}

// A number that a double does not hold exactly: an integer past 2^53, or
// text of more than 15 significant digits.
bool PastDouble(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_FLOAT) return false;
    if (IsWide(v)) return true;
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    auto n = ScaledValue(v);
    return n && (n->digits > 999999999999999 || n->digits < -999999999999999);
}

// digits / 10^scale as a result: a whole number as ResultWide, else its
// digits with the point (".5" for 0.5, as Oracle writes it).
bool ResultScaled(sqlite3_context* ctx, __int128 digits, int scale)
{
    while (scale > 0 && digits % 10 == 0) digits /= 10, --scale;
    if (scale == 0) return ResultWide(ctx, digits);
    const bool negative = digits < 0;
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-digits) : static_cast<unsigned __int128>(digits);
    std::string text;
    for (int k = 0; u || k <= scale; ++k) {
        if (k == scale) text.insert(text.begin(), '.');
        if (!u && k >= scale) break;
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    if (negative) text.insert(text.begin(), '-');
    ResultText(ctx, text);
    return true;
}

// + - * with an operand a double does not hold, exact up to 38 digits; false
// for a division, or when the result needs more digits.
[[gnu::noinline, gnu::cold]] bool ScaledArithmetic(sqlite3_context* ctx, char op, sqlite3_value* left,
                                                   sqlite3_value* right)
{
    auto x = ScaledValue(left), y = ScaledValue(right);
    if (!x || !y || op == '/') return false;
    __int128 r = 0;
    if (op == '*') {
        if (__builtin_mul_overflow(x->digits, y->digits, &r) || x->scale + y->scale > 38) return false;
        return ResultScaled(ctx, r, x->scale + y->scale);
    }
    for (; x->scale < y->scale; ++x->scale)
        if (__builtin_mul_overflow(x->digits, 10, &x->digits)) return false;
    for (; y->scale < x->scale; ++y->scale)
        if (__builtin_mul_overflow(y->digits, 10, &y->digits)) return false;
    if (op == '+' ? __builtin_add_overflow(x->digits, y->digits, &r) : __builtin_sub_overflow(x->digits, y->digits, &r))
        return false;
    static const __int128 limit = [] {
        __int128 l = 1;
        for (int i = 0; i < 38; ++i) l *= 10;
        return l;
    }();
    return r > -limit && r < limit && ResultScaled(ctx, r, x->scale);
}

void ResultArithmetic(sqlite3_context* ctx, char op, sqlite3_value* left, sqlite3_value* right)
{
    if (op == '/' && *Number(right) == 0) throw Error("ORA-01476: divisor is equal to zero");
    const int tl = sqlite3_value_type(left), tr = sqlite3_value_type(right);
    if (tl == SQLITE_INTEGER && tr == SQLITE_INTEGER) {
        sqlite3_int64 a = sqlite3_value_int64(left), b = sqlite3_value_int64(right), r = 0;
        bool overflow = false;
        switch (op) {
        case '+':
            overflow = __builtin_add_overflow(a, b, &r);
            break;
        case '-':
            overflow = __builtin_sub_overflow(a, b, &r);
            break;
        case '*':
            overflow = __builtin_mul_overflow(a, b, &r);
            break;
        default:
            overflow = (a == INT64_MIN && b == -1) || a % b != 0;
            if (!overflow) r = a / b;
            break;
        }
        if (!overflow) {
            sqlite3_result_int64(ctx, r);
            return;
        }
    }
    if ((tl == SQLITE_INTEGER || tl == SQLITE_TEXT) && (tr == SQLITE_INTEGER || tr == SQLITE_TEXT) &&
        WideArithmetic(ctx, op, left, right))
        return;
    if ((PastDouble(left) || PastDouble(right)) && ScaledArithmetic(ctx, op, left, right)) return;
    double a = *Number(left), b = *Number(right);
    double r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
    ResultNumber(ctx, ora::Decimal15(r));
}

// Date arithmetic: date + days, date - days, date - date (days between).
std::optional<double> DateDays(sqlite3_value* v)
{
    int t = sqlite3_value_type(v);
    if (t != SQLITE_TEXT) return std::nullopt;
    auto d = ora::StoredDate(RawText(v));
    if (!d) return std::nullopt;
    return orbex::EncodeDateTime(*d);
}

void ResultDays(sqlite3_context* ctx, double days)
{
    // Whole seconds, as Oracle's DATE keeps them.
    orbex::DateParts d = orbex::DecodeDateTime(std::round(days * 86400.0) / 86400.0);
    d.msec = 0;
    ResultDate(ctx, d);
}

template <bool Plus>
void FnDateArithmetic(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto a = DateDays(argv[0]), b = DateDays(argv[1]);
    if (a && b) {
        if (Plus) throw Error("ORA-00975: date + date not allowed");
        ResultNumber(ctx, std::round((*a - *b) * 86400.0) / 86400.0);
        return;
    }
    if (a) {
        ResultDays(ctx, *a + (Plus ? 1 : -1) * *Number(argv[1]));
        return;
    }
    if (b) {
        if (!Plus) throw Error("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
        ResultDays(ctx, *b + *Number(argv[0]));
        return;
    }
    ResultArithmetic(ctx, Plus ? '+' : '-', argv[0], argv[1]);
}

// ORBEX_ADD/SUB/MUL/DIV(a, b): the binary operators of expressions. + and -
// are also date arithmetic when an operand is a date.
template <char Op>
void FnArithmetic(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (Op == '+' || Op == '-') {
        FnDateArithmetic<Op == '+'>(ctx, argc, argv);
        return;
    }
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultArithmetic(ctx, Op, argv[0], argv[1]);
}

// ORBEX_STORE_NUMBER(x, s): a value stored into a NUMBER column of scale s,
// rounded half away from zero (1.005 -> 1.01 at scale 2); text is read as a
// number (ORA-01722 when it is not one).
void FnStoreNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    int t = sqlite3_value_type(argv[0]);
    long long scale = sqlite3_value_int64(argv[1]);
    if (t == SQLITE_BLOB || (t == SQLITE_INTEGER && scale >= 0)) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    ResultNumber(ctx, ora::RoundDecimal(*Number(argv[0]), scale, false));
}

// ORBEX_CAST_CHAR(x, n): CAST(x AS CHAR(n)), x blank-padded to n characters;
// ORA-25137 when x is longer.
void FnCastChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = *Text(argv[0]);
    long long n = sqlite3_value_int64(argv[1]), len = ora::Length(s);
    if (len > n) throw Error("ORA-25137: Data value out of range");
    ResultText(ctx, s + std::string(static_cast<size_t>(n - len), ' '));
}

// ORBEX_CAST_VARCHAR(x, n): CAST(x AS VARCHAR2(n)), x as text; ORA-25137
// when it is longer than n characters.
void FnCastVarchar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = *Text(argv[0]);
    if (ora::Length(s) > sqlite3_value_int64(argv[1])) throw Error("ORA-25137: Data value out of range");
    ResultText(ctx, s);
}

// ORBEX_CONNECT_CHECK(seen, id): 1, or ORA-01436 when the row `id` of a
// hierarchical query is already among its ancestors (`seen`: ",id,id,...,").
void FnConnectCheck(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    std::string seen = RawText(argv[0]), id = "," + RawText(argv[1]) + ",";
    if (seen.find(id) != std::string::npos) throw Error("ORA-01436: CONNECT BY loop in user data");
    sqlite3_result_int(ctx, 1);
}

// like(pattern, value[, escape]): X LIKE Y calls like(Y, X).
void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    char32_t esc = 0;
    if (argc > 2) {
        std::string e = *Text(argv[2]);
        if (e.size() != 1) throw Error("ORA-01425: escape character must be character string of length 1");
        esc = static_cast<unsigned char>(e[0]);
    }
    sqlite3_result_int(ctx, ora::Like(*Text(argv[1]), *Text(argv[0]), esc) ? 1 : 0);
}

// ---- checks Oracle makes while a statement runs -------------------------------

// ORBEX_DIVISOR(x): x, unless it is zero (ORA-01476) or text that is not a number.
void FnDivisor(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (*Number(argv[0]) == 0) throw Error("ORA-01476: divisor is equal to zero");
    sqlite3_result_value(ctx, argv[0]);
}

// ORBEX_SCALAR(x), an aggregate: the one value of a scalar sub-query, null
// without rows, ORA-01427 from the second row on.
struct ScalarState {
    bool seen = false;
    sqlite3_value* value = nullptr;
};

void ScalarStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* st = static_cast<ScalarState*>(sqlite3_aggregate_context(ctx, sizeof(ScalarState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (st->seen) {
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
        return;
    }
    st->seen = true;
    st->value = sqlite3_value_dup(argv[0]);
}

void ScalarFinal(sqlite3_context* ctx)
{
    auto* st = static_cast<ScalarState*>(sqlite3_aggregate_context(ctx, 0));
    if (st && st->value) {
        sqlite3_result_value(ctx, st->value);
        sqlite3_value_free(st->value);
        st->value = nullptr;
    } else {
        sqlite3_result_null(ctx);
    }
}

// SUM(x) as Oracle adds NUMBERs: integers exactly, amounts without the
// binary residue of adding doubles (ten times 0.1 is 1), text that is not a
// number fails with ORA-01722. Also a window function (SUM(x) OVER (...)).
struct SumState {
    bool any = false;
    bool exact = true; // integers only, no overflow
    sqlite3_int64 whole = 0;
    long double sum = 0, carry = 0; // Kahan summation
};

void SumAdd(sqlite3_context* ctx, sqlite3_value* v, bool add)
{
    if (IsNull(v)) return;
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    st->any = true;
    long double x;
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v), next = 0;
        if (st->exact && !__builtin_add_overflow(st->whole, add ? i : -i, &next)) {
            st->whole = next;
            return;
        }
        x = static_cast<long double>(i);
    } else {
        try {
            x = *Number(v);
        } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
            return;
        }
    }
    if (st->exact) {
        st->exact = false;
        st->sum = static_cast<long double>(st->whole);
    }
    long double y = (add ? x : -x) - st->carry;
    long double t = st->sum + y;
    st->carry = (t - st->sum) - y;
    st->sum = t;
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], true); }
void SumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], false); }

void SumValue(sqlite3_context* ctx)
{
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->any)
        sqlite3_result_null(ctx);
    else if (st->exact)
        sqlite3_result_int64(ctx, st->whole);
    else
        ResultNumber(ctx, ora::Decimal15(static_cast<double>(st->sum)));
}

// ---- further built-ins ---------------------------------------------------------

void FnNextDay(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultDate(ctx, ora::NextDay(*Date(argv[0]), *Text(argv[1])));
}

// BITAND(a, b): the bits both integers have (two's complement).
void FnBitand(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto whole = [](double v) { return static_cast<sqlite3_int64>(std::trunc(v)); };
    sqlite3_result_int64(ctx, whole(*Number(argv[0])) & whole(*Number(argv[1])));
}

// NANVL(x, y): y when x is not a number (NaN), x otherwise.
void FnNanvl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    double x = *Number(argv[0]);
    if (std::isnan(x))
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_value(ctx, argv[0]);
}

// REMAINDER(a, b): a - b * N, N the integer nearest a / b (the even one for
// a half); ORA-01476 when b is zero.
void FnRemainder(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    double a = *Number(argv[0]), b = *Number(argv[1]);
    if (b == 0) throw Error("ORA-01476: divisor is equal to zero");
    double n = std::nearbyint(ora::Decimal15(a / b));
    ResultNumber(ctx, ora::Decimal15(a - b * n));
}

// LENGTHB(x): the bytes of x in the database character set (UTF-8).
void FnLengthb(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(Text(argv[0])->size()));
}

void FnSubstrb(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto start = static_cast<long long>(std::trunc(*Number(argv[1])));
    std::optional<long long> len;
    if (argc > 2) len = static_cast<long long>(std::trunc(*Number(argv[2])));
    ResultText(ctx, ora::SubstrBytes(*Text(argv[0]), start, len));
}

// ---- regular expressions -------------------------------------------------------

// The compiled expression of argument `index`, kept with the statement while
// the pattern and the match parameter stay the same.
const ora::Regexp& Compiled(sqlite3_context* ctx, int index, const std::string& pattern,
                            const std::string& parameter)
{
    auto* kept = static_cast<ora::Regexp*>(sqlite3_get_auxdata(ctx, index));
    if (kept && kept->sameAs(pattern, parameter)) return *kept;
    auto* made = new ora::Regexp(pattern, parameter);
    sqlite3_set_auxdata(ctx, index, made, [](void* p) { delete static_cast<ora::Regexp*>(p); });
    kept = static_cast<ora::Regexp*>(sqlite3_get_auxdata(ctx, index));
    if (!kept) throw Error("ORA-12722: regular expression internal error (out of memory)");
    return *kept;
}

std::string MatchParameter(int argc, sqlite3_value** argv, int index)
{
    return index < argc && !IsNull(argv[index]) ? RawText(argv[index]) : std::string();
}

long long WholeArgument(int argc, sqlite3_value** argv, int index, long long otherwise)
{
    return index < argc && !IsNull(argv[index]) ? static_cast<long long>(std::trunc(*Number(argv[index])))
                                                 : otherwise;
}

// Null source or pattern, or a null number argument: a null answer.
bool NullRegexpArgument(int argc, sqlite3_value** argv, std::initializer_list<int> numbers)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) return true;
    for (int i : numbers)
        if (i < argc && IsNull(argv[i])) return true;
    return false;
}

// REGEXP_LIKE(source, pattern[, match])
void FnRegexpLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (NullRegexpArgument(argc, argv, {})) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto& re = Compiled(ctx, 1, *Text(argv[1]), MatchParameter(argc, argv, 2));
    sqlite3_result_int(ctx, re.like(*Text(argv[0])) ? 1 : 0);
}

// REGEXP_SUBSTR(source, pattern[, position[, occurrence[, match[, subexpression]]]])
void FnRegexpSubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (NullRegexpArgument(argc, argv, {2, 3, 5})) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto& re = Compiled(ctx, 1, *Text(argv[1]), MatchParameter(argc, argv, 4));
    ResultText(ctx, re.substr(*Text(argv[0]), WholeArgument(argc, argv, 2, 1), WholeArgument(argc, argv, 3, 1),
                              WholeArgument(argc, argv, 5, 0)));
}

// REGEXP_INSTR(source, pattern[, position[, occurrence[, return_option[, match[, subexpression]]]]])
void FnRegexpInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (NullRegexpArgument(argc, argv, {2, 3, 4, 6})) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto& re = Compiled(ctx, 1, *Text(argv[1]), MatchParameter(argc, argv, 5));
    long long option = WholeArgument(argc, argv, 4, 0);
    if (option != 0 && option != 1)
        throw Error("ORA-01428: argument '" + std::to_string(option) + "' is out of range (return option)");
    sqlite3_result_int64(ctx, re.instr(*Text(argv[0]), WholeArgument(argc, argv, 2, 1),
                                       WholeArgument(argc, argv, 3, 1), option == 1, WholeArgument(argc, argv, 6, 0)));
}

// REGEXP_REPLACE(source, pattern[, replacement[, position[, occurrence[, match]]]]):
// a null pattern leaves the source as it is, a null replacement removes.
void FnRegexpReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || (argc > 3 && IsNull(argv[3])) || (argc > 4 && IsNull(argv[4]))) {
        sqlite3_result_null(ctx);
        return;
    }
    if (IsNull(argv[1])) {
        ResultText(ctx, Text(argv[0]));
        return;
    }
    const auto& re = Compiled(ctx, 1, *Text(argv[1]), MatchParameter(argc, argv, 5));
    std::string replacement = argc > 2 && !IsNull(argv[2]) ? *Text(argv[2]) : std::string();
    ResultText(ctx, re.replace(*Text(argv[0]), replacement, WholeArgument(argc, argv, 3, 1),
                               WholeArgument(argc, argv, 4, 0)));
}

// REGEXP_COUNT(source, pattern[, position[, match]])
void FnRegexpCount(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (NullRegexpArgument(argc, argv, {2})) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto& re = Compiled(ctx, 1, *Text(argv[1]), MatchParameter(argc, argv, 3));
    sqlite3_result_int64(ctx, re.count(*Text(argv[0]), WholeArgument(argc, argv, 2, 1)));
}

// ---- LISTAGG and MEDIAN ----------------------------------------------------------

// ORBEX_LISTAGG(value, delimiter, key, order, ...), an aggregate: the values
// that are not null, as text, joined by the delimiter in the order of the
// keys; `order` is 0 ascending with nulls last, 1 descending with nulls
// first, 2 ascending with nulls first, 3 descending with nulls last.
struct ListaggRow {
    std::string text;
    std::vector<sqlite3_value*> keys;
};
struct ListaggState {
    std::vector<ListaggRow>* rows;
    std::vector<int>* orders;
    std::string* delimiter;
};

int CompareValues(sqlite3_value* a, sqlite3_value* b)
{
    int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (na && nb) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
            sqlite3_int64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (na != nb) return na ? -1 : 1;
    std::string x = RawText(a), y = RawText(b);
    return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

void ListaggStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* st = static_cast<ListaggState*>(sqlite3_aggregate_context(ctx, sizeof(ListaggState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!st->rows) {
        st->rows = new std::vector<ListaggRow>;
        st->orders = new std::vector<int>;
        st->delimiter = new std::string(argc > 1 && !IsNull(argv[1]) ? *Text(argv[1]) : std::string());
        for (int i = 3; i < argc; i += 2) st->orders->push_back(static_cast<int>(sqlite3_value_int(argv[i])));
    }
    if (IsNull(argv[0])) return;
    ListaggRow row;
    row.text = *Text(argv[0]);
    for (int i = 2; i < argc; i += 2) row.keys.push_back(sqlite3_value_dup(argv[i]));
    st->rows->push_back(std::move(row));
}

void ListaggFinal(sqlite3_context* ctx)
{
    auto* st = static_cast<ListaggState*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->rows) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::vector<int>& orders = *st->orders;
    std::stable_sort(st->rows->begin(), st->rows->end(), [&](const ListaggRow& a, const ListaggRow& b) {
        for (size_t k = 0; k < a.keys.size() && k < orders.size(); ++k) {
            bool descending = orders[k] == 1 || orders[k] == 3;
            bool nullsFirst = orders[k] == 1 || orders[k] == 2;
            bool an = IsNull(a.keys[k]), bn = IsNull(b.keys[k]);
            if (an || bn) {
                if (an && bn) continue;
                return an == nullsFirst;
            }
            int c = CompareValues(a.keys[k], b.keys[k]);
            if (c != 0) return descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::string out;
    for (size_t i = 0; i < st->rows->size(); ++i) {
        if (i) out += *st->delimiter;
        out += (*st->rows)[i].text;
    }
    for (ListaggRow& r : *st->rows)
        for (sqlite3_value* v : r.keys) sqlite3_value_free(v);
    delete st->rows;
    delete st->orders;
    delete st->delimiter;
    st->rows = nullptr;
    ResultText(ctx, out);
}

// MEDIAN(x), an aggregate: the middle value of the values that are not null
// (the mean of the two middle ones for an even count).
void MedianStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto** st = static_cast<std::vector<double>**>(sqlite3_aggregate_context(ctx, sizeof(std::vector<double>*)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (IsNull(argv[0])) return;
    try {
        double v = *Number(argv[0]);
        if (!*st) *st = new std::vector<double>;
        (*st)->push_back(v);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void MedianFinal(sqlite3_context* ctx)
{
    auto** st = static_cast<std::vector<double>**>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !*st) {
        sqlite3_result_null(ctx);
        return;
    }
    std::vector<double>& v = **st;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    delete *st;
    *st = nullptr;
    ResultNumber(ctx, ora::Decimal15(m));
}

struct FunctionDef {
    const char* name;
    int argc;
    Impl impl;
    bool deterministic;
};

const FunctionDef kFunctions[] = {
    {"ORBEX_SYSDATE", 0, Guarded<FnSysdate>, false},
    {"ORBEX_USER", 0, Guarded<FnUser>, false},
    {"ORBEX_NEXTVAL", 1, Guarded<FnNextval>, false},
    {"ORBEX_CURRVAL", 1, Guarded<FnCurrval>, false},
    {"ORBEX_SET_ROLE", 2, Guarded<FnSetRole>, false},
    {"ORBEX_TO_CHAR", 1, Guarded<FnToChar>, true},
    {"ORBEX_TO_CHAR", 2, Guarded<FnToChar>, true},
    {"ORBEX_TO_CHAR", 3, Guarded<FnToChar>, true},
    {"ORBEX_TO_DATE", 1, Guarded<FnToDate>, true},
    {"ORBEX_TO_DATE", 2, Guarded<FnToDate>, true},
    {"ORBEX_TO_NUMBER", 1, Guarded<FnToNumber>, true},
    {"ORBEX_TO_NUMBER", 2, Guarded<FnToNumber>, true},
    {"ORBEX_CONCAT", -1, Guarded<FnConcat>, true},
    {"ORBEX_SUBSTR", 2, Guarded<FnSubstr>, true},
    {"ORBEX_SUBSTR", 3, Guarded<FnSubstr>, true},
    {"ORBEX_INSTR", 2, Guarded<FnInstr>, true},
    {"ORBEX_INSTR", 3, Guarded<FnInstr>, true},
    {"ORBEX_INSTR", 4, Guarded<FnInstr>, true},
    {"ORBEX_LPAD", 2, Guarded<FnPad<true>>, true},
    {"ORBEX_LPAD", 3, Guarded<FnPad<true>>, true},
    {"ORBEX_RPAD", 2, Guarded<FnPad<false>>, true},
    {"ORBEX_RPAD", 3, Guarded<FnPad<false>>, true},
    {"ORBEX_UPPER", 1, Guarded<FnUpper>, true},
    {"ORBEX_LOWER", 1, Guarded<FnLower>, true},
    {"ORBEX_INITCAP", 1, Guarded<FnInitCap>, true},
    {"ORBEX_TRIM", 1, Guarded<FnTrim<true, true>>, true},
    {"ORBEX_TRIM", 2, Guarded<FnTrim<true, true>>, true},
    {"ORBEX_LTRIM", 1, Guarded<FnTrim<true, false>>, true},
    {"ORBEX_LTRIM", 2, Guarded<FnTrim<true, false>>, true},
    {"ORBEX_RTRIM", 1, Guarded<FnTrim<false, true>>, true},
    {"ORBEX_RTRIM", 2, Guarded<FnTrim<false, true>>, true},
    {"ORBEX_REPLACE", 2, Guarded<FnReplace>, true},
    {"ORBEX_REPLACE", 3, Guarded<FnReplace>, true},
    {"ORBEX_TRANSLATE", 3, Guarded<FnTranslate>, true},
    {"ORBEX_TRUNC", 1, Guarded<FnTruncRound<true>>, true},
    {"ORBEX_TRUNC", 2, Guarded<FnTruncRound<true>>, true},
    {"ORBEX_ROUND", 1, Guarded<FnTruncRound<false>>, true},
    {"ORBEX_ROUND", 2, Guarded<FnTruncRound<false>>, true},
    {"ORBEX_MOD", 2, Guarded<FnMod>, true},
    {"ABS", 1, Guarded<FnAbs>, true},
    {"ORBEX_NEGATE", 1, Guarded<FnNegate>, true},
    {"ORBEX_CEIL", 1, Guarded<FnCeil>, true},
    {"ORBEX_FLOOR", 1, Guarded<FnFloor>, true},
    {"ORBEX_POWER", 2, Guarded<FnPower>, true},
    {"ORBEX_SQRT", 1, Guarded<FnSqrt>, true},
    {"ORBEX_ADD_MONTHS", 2, Guarded<FnAddMonths>, true},
    {"ORBEX_LAST_DAY", 1, Guarded<FnLastDay>, true},
    {"ORBEX_MONTHS_BETWEEN", 2, Guarded<FnMonthsBetween>, true},
    {"ORBEX_DATE_PLUS", 2, Guarded<FnDateArithmetic<true>>, true},
    {"ORBEX_DATE_MINUS", 2, Guarded<FnDateArithmetic<false>>, true},
    {"ORBEX_ADD", 2, Guarded<FnArithmetic<'+'>>, true},
    {"ORBEX_SUB", 2, Guarded<FnArithmetic<'-'>>, true},
    {"ORBEX_MUL", 2, Guarded<FnArithmetic<'*'>>, true},
    {"ORBEX_DIV", 2, Guarded<FnArithmetic<'/'>>, true},
    {"ORBEX_STORE_NUMBER", 2, Guarded<FnStoreNumber>, true},
    {"ORBEX_CAST_CHAR", 2, Guarded<FnCastChar>, true},
    {"ORBEX_CAST_VARCHAR", 2, Guarded<FnCastVarchar>, true},
    {"ORBEX_CAST_NUMBER", 2, Guarded<FnStoreNumber>, true},
    {"ORBEX_CONNECT_CHECK", 2, Guarded<FnConnectCheck>, true},
    {"ORBEX_DIVISOR", 1, Guarded<FnDivisor>, true},
    {"ORBEX_COMPARE_NUMBER", 1, Guarded<FnCompareNumber>, true},
    {"ORBEX_NEXT_DAY", 2, Guarded<FnNextDay>, true},
    {"ORBEX_BITAND", 2, Guarded<FnBitand>, true},
    {"ORBEX_NANVL", 2, Guarded<FnNanvl>, true},
    {"ORBEX_REMAINDER", 2, Guarded<FnRemainder>, true},
    {"ORBEX_LENGTHB", 1, Guarded<FnLengthb>, true},
    {"ORBEX_SUBSTRB", 2, Guarded<FnSubstrb>, true},
    {"ORBEX_SUBSTRB", 3, Guarded<FnSubstrb>, true},
    {"ORBEX_REGEXP_LIKE", 2, Guarded<FnRegexpLike>, true},
    {"ORBEX_REGEXP_LIKE", 3, Guarded<FnRegexpLike>, true},
    {"ORBEX_REGEXP_SUBSTR", -1, Guarded<FnRegexpSubstr>, true},
    {"ORBEX_REGEXP_INSTR", -1, Guarded<FnRegexpInstr>, true},
    {"ORBEX_REGEXP_REPLACE", -1, Guarded<FnRegexpReplace>, true},
    {"ORBEX_REGEXP_COUNT", -1, Guarded<FnRegexpCount>, true},
    {"LIKE", 2, Guarded<FnLike>, true},
    {"LIKE", 3, Guarded<FnLike>, true},
};

void DestroyState(void* p) { delete static_cast<StatePtr*>(p); }

} // namespace

void RegisterOracleFunctions(sqlite3* conn, const std::string& userName)
{
    if (!conn) throw Error("RegisterFunctions: no connection");
    auto state = std::make_shared<SessionState>();
    state->user = Upper(userName.empty() ? std::string("ORBEX") : userName);
    for (const FunctionDef& f : kFunctions) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        int rc = sqlite3_create_function_v2(conn, f.name, f.argc, flags, new StatePtr(state), f.impl, nullptr, nullptr,
                                            DestroyState);
        if (rc != SQLITE_OK)
            throw Error(std::string("Cannot register the SQL function ") + f.name + ": " + sqlite3_errmsg(conn), rc);
    }
    if (sqlite3_create_window_function(conn, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SumStep, SumValue,
                                       SumValue, SumInverse, nullptr) != SQLITE_OK)
        throw Error(std::string("Cannot register the SQL function SUM: ") + sqlite3_errmsg(conn));
    if (sqlite3_create_function_v2(conn, "ORBEX_LISTAGG", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   ListaggStep, ListaggFinal, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(conn, "ORBEX_MEDIAN", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   MedianStep, MedianFinal, nullptr) != SQLITE_OK)
        throw Error(std::string("Cannot register the SQL functions LISTAGG and MEDIAN: ") + sqlite3_errmsg(conn));
    int rc = sqlite3_create_function_v2(conn, "ORBEX_SCALAR", 1, SQLITE_UTF8, nullptr, nullptr, ScalarStep, ScalarFinal,
                                        nullptr);
    if (rc != SQLITE_OK)
        throw Error(std::string("Cannot register the SQL function ORBEX_SCALAR: ") + sqlite3_errmsg(conn), rc);
    // The state lives as long as the functions that hold it, that is until the
    // connection is gone; the hook runs while it is still open. SQLite keeps
    // one trace callback per connection: nothing else may set one on these.
    sqlite3_trace_v2(conn, SQLITE_TRACE_CLOSE, CloseHook, state.get());
}

ColumnLookup MakeColumnLookup(sqlite3* conn)
{
    auto known = std::make_shared<std::map<std::string, std::string>>();
    return [conn, known](const std::string& schema, const std::string& table,
                         const std::string& column) -> std::optional<std::string> {
        std::string key = schema + "." + table + "." + column;
        auto it = known->find(key);
        if (it != known->end()) return it->second;
        sqlite3_stmt* st = nullptr;
        const char* sql = schema.empty() ? "SELECT type FROM pragma_table_info(?1) WHERE name = ?3 COLLATE NOCASE"
                                         : "SELECT type FROM pragma_table_info(?1, ?2) WHERE name = ?3 COLLATE NOCASE";
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return std::nullopt;
        }
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (!schema.empty()) sqlite3_bind_text(st, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, column.c_str(), -1, SQLITE_TRANSIENT);
        std::optional<std::string> type;
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            type = Upper(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
        if (type) (*known)[key] = *type; // an unknown table may be created later
        return type;
    };
}

} // namespace db::dialect::sqlite
