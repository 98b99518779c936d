// The Oracle built-ins as SQLite functions, registered on every connection
// of the embedded backend under the names the SQLite emitter writes
// (ORBEX_<NAME>), plus a case-sensitive like(). The C++ of oracle_functions.h
// does the work; this unit reads SQLite's values, writes its results and turns
// failures into SQL errors whose text starts with Oracle's code.
#include "platform/db/dialect/sqlite_functions.h"

#include "platform/base/datetime.h"
#include "platform/db/dialect/oracle_functions.h"
#include "platform/db/error.h"

#include <sqlite3.h>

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

// One state is made per registration and shared by the functions of kFunctions, each of which
// holds its own shared_ptr to it as SQLite user data. The last of these to be destroyed frees the
// state.
struct SessionState {
    std::string user;
    // The last value NEXTVAL gave on this connection, keyed "OWNER.NAME" in upper case. FnNextval
    // fills it and FnCurrval reads it; nothing in it is stored in the database.
    std::map<std::string, sqlite3_int64> currval;
    // NEXTVAL's UPDATE, prepared at its first call and kept between calls.
    // It is finalized when the connection closes (CloseHook), before SQLite
    // looks for unfinalized statements: sqlite3_close() still succeeds and
    // sqlite3_close_v2() leaves no zombie behind.
    sqlite3_stmt* nextval = nullptr;
    bool closing = false; // past the close: nothing more is kept
    // After CloseHook has run the pointer is null, and finalizing null does nothing, so the
    // statement is not finalized twice.
    ~SessionState() { sqlite3_finalize(nextval); }
};

using StatePtr = std::shared_ptr<SessionState>;

// The user data points at a shared_ptr on the heap, hence the two dereferences. This works for
// functions registered from kFunctions; SUM and ORBEX_SCALAR are registered with null user data,
// so their callbacks must not call it.
SessionState& State(sqlite3_context* ctx) { return **static_cast<StatePtr*>(sqlite3_user_data(ctx)); }

// Changes ASCII letters and leaves other bytes alone, so multi-byte UTF-8 characters survive
// unchanged. It serves names (users, sequences, roles, column types) and number formats; the SQL
// function UPPER goes through ora::Upper instead.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// ---- argument access -------------------------------------------------------

bool IsNull(sqlite3_value* v)
{
    // An empty BLOB is not null here: the length test applies to text alone.
    int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0); // '' is NULL
}

// The text must be fetched before the byte count, because fetching it may convert the value and so
// change its size. The explicit length keeps embedded NUL bytes. Since the conversion can also
// disturb the value's type, callers that need the type read it first.
std::string RawText(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string();
}

// The value as Oracle turns it into text: numbers without trailing zeros.
std::optional<std::string> Text(sqlite3_value* v)
{
    // Yields nullopt for the same values that IsNull reports as null, SQL NULL and empty text.
    // That is why callers that have tested IsNull dereference the result without a check.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        // Printed from the 64-bit integer rather than through a double, so 9007199254740993 keeps
        // its last digit.
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return ora::NumberText(sqlite3_value_double(v));
    case SQLITE_BLOB: {
        // The bytes are taken unchanged, and an empty BLOB gives an empty string instead of
        // nullopt, in agreement with IsNull.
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
        // A double holds integers exactly up to 2^53, so larger ones may lose their last digits
        // here. ResultArithmetic therefore handles a pair of integers before it calls this
        // function.
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        std::string s = RawText(v);
        if (s.empty()) return std::nullopt;
        // Text that is no number makes ParseNumber throw. Function bodies run under Guarded, which
        // reports it; SumAdd has to catch it by itself.
        return ora::ParseNumber(s);
    }
    }
}

std::optional<orbex::DateParts> Date(sqlite3_value* v)
{
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::nullopt;
    // A number is taken as a count of days whose fraction is the time of day, so .25 stands for
    // six hours. DateDays, which date arithmetic uses, differs: there a number is not a date.
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return orbex::DecodeDateTime(sqlite3_value_double(v));
    std::string s = RawText(v);
    if (s.empty()) return std::nullopt;
    // The stored form is tried first because it is what ResultDate writes, so dates coming from
    // columns or from other functions of this unit take this path. Text typed by hand falls
    // through to the day-first format below.
    if (auto d = ora::StoredDate(s)) return d;
    try {
        return ora::ParseDate(s, "DD/MM/YYYY HH24:MI:SS");
    } catch (const Error&) {
        // Replaces the parser's own error with one that quotes the offending text.
        throw Error("ORA-01861: literal does not match format string ('" + s + "' is not a date)");
    }
}

// ---- results -----------------------------------------------------------------

void ResultText(sqlite3_context* ctx, const std::optional<std::string>& s)
{
    // An empty result becomes NULL, the counterpart of IsNull on the way in. SQLITE_TRANSIENT
    // makes SQLite copy the text, which is needed because callers such as ResultDate pass
    // temporaries that are gone after the call.
    if (!s || s->empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
}

void ResultNumber(sqlite3_context* ctx, double v)
{
    // Whole values go back as integers (3.0 becomes 3, 2.5 stays a double), so a later operation
    // can take the integer path of ResultArithmetic. The limit lies just under 2^63, about
    // 9.223e18, so the cast cannot overflow; larger values and infinities stay doubles.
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
    // SQLite is C code, and an exception must not unwind through its frames, so each body in
    // kFunctions is wrapped here. The body is a template argument rather than a runtime one, which
    // gives every wrapper the plain function address SQLite expects.
    try {
        F(ctx, argc, argv);
    } catch (const std::exception& e) {
        // SQLite copies the message, so it may outlive the exception object. The length -1 means
        // the text ends at its NUL.
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// For the functions whose result is null as soon as one argument is. Once it has returned false, a
// body can dereference what Text gives for its arguments.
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
    // The caller can tell three outcomes apart: nullopt with failed set is an SQL error, nullopt
    // with failed clear means no row, and an empty string means a row whose column is NULL or
    // empty. FnSetRole depends on all three.
    failed = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        failed = true;
        sqlite3_finalize(st);
        return std::nullopt;
    }
    // SQLite numbers parameters from 1, so binds[0] becomes ?1.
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
        // The step ended neither with a row nor with a normal end, for example because of a lock.
        // Finalizing comes after this test and is done on both paths.
        failed = true;
    }
    sqlite3_finalize(st);
    return out;
}

void FnSysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    double now = orbex::Now();
    bool failed = false;
    // The machine's clock is shifted by the seconds stored in DB_CLOCK: 3600 adds 3600 / 86400, a
    // twenty-fourth of a day. The failed flag is not looked at, so without the table or a row the
    // time is simply the unshifted one.
    auto offset = QueryText(sqlite3_context_db_handle(ctx), "SELECT OFFSET_SECONDS FROM ORBEX.DB_CLOCK", {}, failed);
    if (offset && !offset->empty()) now += std::atof(offset->c_str()) / 86400.0;
    orbex::DateParts d = orbex::DecodeDateTime(now);
    // An Oracle DATE has no fraction of a second.
    d.msec = 0;
    ResultDate(ctx, d);
}

void FnUser(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, State(ctx).user); }

std::pair<std::string, std::string> SequenceName(sqlite3_context* ctx, sqlite3_value* arg)
{
    // A name with a dot is split at the first one: hr.seq_a gives HR and SEQ_A, with no query
    // needed.
    std::string full = Upper(RawText(arg));
    size_t dot = full.find('.');
    if (dot != std::string::npos) return {full.substr(0, dot), full.substr(dot + 1)};
    // An unqualified sequence: the user's own, else the only one of that name.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    bool failed = false;
    // The comparison with ?2 yields 1 for the user's own sequence and 0 for others, so DESC puts
    // the user's own first. Among several other owners the alphabetically first is taken.
    auto owner = QueryText(db,
                           "SELECT SEQUENCE_OWNER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = ?1 "
                           "ORDER BY SEQUENCE_OWNER = ?2 DESC, SEQUENCE_OWNER LIMIT 1",
                           {full, State(ctx).user}, failed);
    // Without a match the user is assumed to be the owner. The callers then fail with their own
    // error, which names the sequence in full.
    return {owner ? *owner : State(ctx).user, full};
}

void FnNextval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Returns the number after the increment, read back through RETURNING: with LAST_NUMBER 10 and
    // INCREMENT_BY 5 the table holds 15 and the result is 15.
    auto [owner, name] = SequenceName(ctx, argv[0]);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    SessionState& state = State(ctx);
    // The connection's statement; a statement of this call alone while that one
    // is running (a sequence advanced from within another advance) or once the
    // connection is closing.
    sqlite3_stmt* st = state.nextval;
    // True when there is no kept statement yet and the connection is not closing. It is false when
    // a kept statement exists but is busy, so the nested call's own statement does not overwrite
    // the pointer to the running one.
    const bool keep = !state.closing && !st;
    if (!st || state.closing || sqlite3_stmt_busy(st)) {
        const char* sql = "UPDATE ORBEX.DB_SEQUENCE SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY "
                          "WHERE SEQUENCE_OWNER = ?1 AND SEQUENCE_NAME = ?2 RETURNING LAST_NUMBER";
        st = nullptr;
        // The persistent flag tells SQLite that the statement will be held for long. Preparing
        // fails, for instance, when the table is missing; SQLite's message is added to the error
        // and must be read before the finalize.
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
        // Declared after owner and name, so it is destroyed before them. The bindings below point
        // into those strings without a copy, and a kept statement has them cleared while the
        // strings still exist, also when an exception is thrown.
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
    // The first step performs the whole UPDATE and delivers the RETURNING row. SQLITE_DONE at this
    // point means that no row matched the owner and name.
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        // No row: the sequence does not exist. Anything else (a lock held by
        // another connection, an I/O error) is that failure, not a missing sequence.
        const int code = sqlite3_extended_errcode(db);
        const std::string what = owner + "." + name + ": " + sqlite3_errmsg(db);
        // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xFF is 5, SQLITE_BUSY. So all variants of busy and locked become
        // ORA-00054.
        std::string msg = rc == SQLITE_DONE ? "ORA-02289: sequence does not exist: " + owner + "." + name
                          : (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
                              ? "ORA-00054: resource busy (sequence " + what + ")"
                              : "ORA-01115: IO error reading sequence " + what;
        throw Error(msg, rc == SQLITE_DONE ? 0 : code);
    }
    sqlite3_int64 value = sqlite3_column_int64(st, 0);
    // Runs the statement to its end before the number is recorded, instead of leaving it halfway
    // for the reset.
    while (sqlite3_step(st) == SQLITE_ROW) {}
    // Reached when the advance has succeeded, so after a failed NEXTVAL the session's CURRVAL
    // keeps its earlier value.
    state.currval[owner + "." + name] = value;
    sqlite3_result_int64(ctx, value);
}

// Called by SQLite as the connection closes, before it checks for statements
// still open: NEXTVAL's kept statement goes first.
int CloseHook(unsigned type, void* ctx, void*, void*)
{
    if (type == SQLITE_TRACE_CLOSE) {
        auto* state = static_cast<SessionState*>(ctx);
        // From now on FnNextval prepares a statement for a single call and finalizes it, so no new
        // one is left open behind this hook.
        state->closing = true;
        sqlite3_finalize(state->nextval);
        // Without this the destructor of SessionState would finalize the same statement a second
        // time.
        state->nextval = nullptr;
    }
    return 0;
}

void FnCurrval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto [owner, name] = SequenceName(ctx, argv[0]);
    // Looks at this connection's own map and not at the table: a sequence that exists, but was not
    // advanced through this connection, raises ORA-08002.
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
    // A query that fails and a role that does not exist both raise ORA-01919, with different
    // texts. A row whose PASSWORD_HASH is NULL or empty comes back as an empty string and is
    // accepted without looking at the second argument.
    auto stored = QueryText(db, "SELECT PASSWORD_HASH FROM ORBEX.DB_ROLE WHERE ROLE_NAME = ?1", {role}, failed);
    if (failed) throw Error(std::string("ORA-01919: role '") + role + "' cannot be checked: " + sqlite3_errmsg(db));
    if (!stored) throw Error("ORA-01919: role '" + role + "' does not exist");
    if (stored->empty()) {
        sqlite3_result_null(ctx);
        return;
    } // a role without a password
    std::string given = IsNull(argv[1]) ? std::string() : RawText(argv[1]);
    if (given != *stored) throw Error("ORA-01979: missing or invalid password for role '" + role + "'");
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
    // Read before any RawText call, which may convert the value and change the type SQLite
    // reports.
    int t = sqlite3_value_type(argv[0]);
    if (argc == 1 || IsNull(argv[1])) {
        // TO_CHAR(x, NULL) is null, whereas TO_CHAR(x) goes on to the default conversion below.
        if (argc == 2) {
            sqlite3_result_null(ctx);
            return;
        }
        if (t == SQLITE_TEXT) {
            std::string s = RawText(argv[0]);
            if (auto d = ora::StoredDate(s)) {
                // A date at midnight shows the day alone, for example 05/03/2024, and any other
                // time is written out as 05/03/2024 14:30:00. FnConcat follows the same rule, so
                // joining a date to text and TO_CHAR agree.
                bool midnight = d->hour == 0 && d->minute == 0 && d->second == 0;
                ResultText(ctx, ora::FormatDate(*d, midnight ? "DD/MM/YYYY" : "DD/MM/YYYY HH24:MI:SS"));
                return;
            }
        }
        ResultText(ctx, Text(argv[0]));
        return;
    }
    std::string fmt = RawText(argv[1]);
    // The format decides for text: '12.5' with 990.00 is read as a number, while text with any
    // other format must be a date. For a numeric value the type decides and the format is taken as
    // a number format.
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT || IsNumberFormat(fmt)) {
        // Decimal mark first, then the group separator. A third argument that is not null replaces
        // both.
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
    // Without a format the value is read by Date, which also accepts a number as a day count and
    // the stored form.
    if (argc == 1) {
        ResultDate(ctx, *Date(argv[0]));
        return;
    }
    std::string fmt = RawText(argv[1]);
    try {
        ResultDate(ctx, ora::ParseDate(text, fmt));
    } catch (const Error&) {
        // The given format has precedence; text that does not fit it but is already a stored date
        // is accepted as it stands. This lets TO_DATE be applied to a value that is a date
        // already, such as a date column. Other text gets the parser's original error.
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
        // A number goes back untouched, so a large integer keeps all its digits and a format
        // argument has no effect on it.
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
    // The type tests come first, so that RawText, which may convert the value, is reached for text
    // alone.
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
        // Nulls are skipped and do not make the result null: 'a' joined to NULL is 'a'. If every
        // argument is null, the empty result becomes NULL in ResultText.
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
    // Positions and lengths lose their fraction toward zero: 2.9 counts as 2 and -1.5 as -1.
    auto start = static_cast<long long>(std::trunc(*Number(argv[1])));
    // Stays empty for the two-argument form, so Substr can tell a missing length from any given
    // number.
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
    // By default the search starts at the first character and looks for the first occurrence.
    long long pos = argc > 2 ? static_cast<long long>(*Number(argv[2])) : 1;
    long long occ = argc > 3 ? static_cast<long long>(*Number(argv[3])) : 1;
    sqlite3_result_int64(ctx, ora::Instr(*Text(argv[0]), *Text(argv[1]), pos, occ));
}

// One body for LPAD and RPAD. The side is a template argument because kFunctions needs a separate
// plain function for each name.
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

// TRIM, LTRIM and RTRIM are this one body with different flags. The text is the first argument and
// the characters to remove the second, a blank by default.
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
    // A null search text leaves the input as it is. The early return also keeps empty text out of
    // the loop below, where it would be found at i again and again without moving on.
    if (IsNull(argv[1])) {
        ResultText(ctx, s);
        return;
    }
    std::string from = *Text(argv[1]);
    // A null replacement is not an error and does not make the result null; the matches are simply
    // deleted.
    std::string to = argc > 2 && !IsNull(argv[2]) ? *Text(argv[2]) : std::string();
    std::string out;
    size_t i = 0;
    // Each round copies the stretch before the match, then the replacement, and goes on behind the
    // match. REPLACE('banana', 'an', 'x') builds 'bx', then 'bxx', and the tail 'a' gives 'bxxa'.
    // The search runs over the input, so inserted text is not searched again.
    for (size_t f; (f = s.find(from, i)) != std::string::npos; i = f + from.size()) out += s.substr(i, f - i) + to;
    out += s.substr(i);
    ResultText(ctx, out);
}

void FnTranslate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A null list also gives null, so an empty third argument does not delete characters as it
    // does in REPLACE.
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ora::Translate(*Text(argv[0]), *Text(argv[1]), *Text(argv[2])));
}

// ---- numbers and dates -------------------------------------------------------

bool LooksLikeDate(sqlite3_value* v)
{
    // Dates are kept as text in SQLite, so the content alone tells them from other text. Any text
    // in the stored date form is therefore treated as a date.
    return sqlite3_value_type(v) == SQLITE_TEXT && ora::StoredDate(RawText(v)).has_value();
}

template <bool Truncate>
void FnTruncRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // The date test comes first, because a stored date is text and would otherwise be parsed as a
    // number. A missing or null unit means the day for dates, whereas a null digit count makes a
    // numeric result null.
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
    double a = *Number(argv[0]), b = *Number(argv[1]);
    // A zero divisor returns the dividend, as Oracle's MOD does, instead of failing. fmod takes
    // the sign of the dividend: MOD(-7, 3) is -1.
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
    // Tested before the root is taken, since sqrt would give a NaN, which SQLite turns into NULL
    // without any error.
    if (v < 0) throw Error("ORA-01428: argument '" + ora::NumberText(v) + "' is out of range");
    ResultNumber(ctx, std::sqrt(v));
}

void FnAddMonths(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The fraction of the month count is cut off, so 1.9 months add one.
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
void ResultArithmetic(sqlite3_context* ctx, char op, sqlite3_value* left, sqlite3_value* right)
{
    // Both operands must be non-null, which the callers have checked. The zero test has to come
    // before the integer branch, where a % b with b zero is undefined in C++.
    if (op == '/' && *Number(right) == 0) throw Error("ORA-01476: divisor is equal to zero");
    if (sqlite3_value_type(left) == SQLITE_INTEGER && sqlite3_value_type(right) == SQLITE_INTEGER) {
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
            // For a division, overflow means that there is no exact integer result: 6 / 2 gives 3,
            // while 7 / 2 leaves a remainder and goes on to the decimal path for 3.5. The
            // INT64_MIN / -1 test must stand first, because the remainder of that pair overflows
            // as well.
            overflow = (a == INT64_MIN && b == -1) || a % b != 0;
            if (!overflow) r = a / b;
            break;
        }
        if (!overflow) {
            sqlite3_result_int64(ctx, r);
            return;
        }
    }
    // Reached by operands that are not both integers and by integer pairs without an exact 64-bit
    // result. The largest 64-bit integer plus 1, for example, is computed here as a double.
    double a = *Number(left), b = *Number(right);
    double r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
    ResultNumber(ctx, ora::Decimal15(r));
}

// Date arithmetic: date + days, date - days, date - date (days between).
std::optional<double> DateDays(sqlite3_value* v)
{
    // Nullopt means "not a date" and is no error; numbers count as days to add and not as dates.
    // FnDateArithmetic picks its case from this.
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
    // The division back to days is inexact, so decoding may still leave a stray millisecond.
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
    // Which operands are dates decides the case: both, the left one, the right one or neither.
    // After the two-date case each later branch can rely on the other operand being a number.
    auto a = DateDays(argv[0]), b = DateDays(argv[1]);
    if (a && b) {
        if (Plus) throw Error("ORA-00975: date + date not allowed");
        // The difference is rounded to whole seconds to remove the noise of the day fractions:
        // noon less midnight of the same day is exactly 0.5.
        ResultNumber(ctx, std::round((*a - *b) * 86400.0) / 86400.0);
        return;
    }
    if (a) {
        ResultDays(ctx, *a + (Plus ? 1 : -1) * *Number(argv[1]));
        return;
    }
    if (b) {
        // A number plus a date is the same as the date plus the number, but a date cannot be taken
        // from a number.
        if (!Plus) throw Error("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
        ResultDays(ctx, *b + *Number(argv[0]));
        return;
    }
    // Neither operand is a date, so this is ordinary arithmetic. Because of this fallback,
    // ORBEX_ADD and ORBEX_SUB can send whatever they get through this function.
    ResultArithmetic(ctx, Plus ? '+' : '-', argv[0], argv[1]);
}

// ORBEX_ADD/SUB/MUL/DIV(a, b): the binary operators of expressions. + and -
// are also date arithmetic when an operand is a date.
template <char Op>
void FnArithmetic(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The null check is left to FnDateArithmetic in this branch; for * and / it follows below.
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
    // An integer has no decimals to round, so it passes unchanged at scale 0 or more. A negative
    // scale rounds before the decimal point, and there integers need the rounding too: 1250 at
    // scale -2 becomes 1300.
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
    // Must come before the padding: with len above n the difference is negative, and the cast to
    // size_t would make it enormous. 'AB' cast to CHAR(5) gets 5 - 2 = 3 blanks.
    if (len > n) throw Error("ORA-25137: Data value out of range");
    ResultText(ctx, s + std::string(static_cast<size_t>(n - len), ' '));
}

// ORBEX_CONNECT_CHECK(seen, id): 1, or ORA-01436 when the row `id` of a
// hierarchical query is already among its ancestors (`seen`: ",id,id,...,").
void FnConnectCheck(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The commas on both sides make the search match whole ids. With seen ",12,7," the id 1 looks
    // for ",1," and is not found, while 7 looks for ",7," and is reported as a loop.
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
    // Zero stands for no escape character, as in the two-argument form.
    char32_t esc = 0;
    if (argc > 2) {
        std::string e = *Text(argv[2]);
        // The length is counted in bytes, so the escape has to be a single-byte character.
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
    // The number is computed for the test alone. The original value goes back with its type, so an
    // integer divisor stays an integer.
    sqlite3_result_value(ctx, argv[0]);
}

// ORBEX_SCALAR(x), an aggregate: the one value of a scalar sub-query, null
// without rows, ORA-01427 from the second row on.
struct ScalarState {
    // Records that a row has come, whatever its value, so a second row is an error even if the
    // first one was null.
    bool seen = false;
    sqlite3_value* value = nullptr;
};

void ScalarStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The first call for a group allocates this memory, already zeroed, and later calls return the
    // same block. SQLite frees the block itself but runs no destructor, so the value held in it is
    // released by ScalarFinal.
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
    // The argument is valid during this call alone, so a copy is kept for ScalarFinal.
    st->value = sqlite3_value_dup(argv[0]);
}

void ScalarFinal(sqlite3_context* ctx)
{
    // Asking for zero bytes allocates nothing and gives null if no step has run; the sub-query
    // then had no rows and the result is NULL.
    auto* st = static_cast<ScalarState*>(sqlite3_aggregate_context(ctx, 0));
    if (st && st->value) {
        // sqlite3_result_value makes its own copy, so ours can be freed right after.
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
    // Nulls are skipped before any memory is asked for. A group made up of nulls thus has no
    // state, and SumValue gives NULL for it.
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
        // SumStep and SumInverse are registered without Guarded, so the exception has to be caught
        // here, before it reaches SQLite's C frames.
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
    // The rounding error of the previous addition is taken off the new amount first. After adding,
    // t - sum is the part that really arrived in the total, and subtracting y leaves the new error
    // for next time. Removing a value is adding its negative, so it goes through the same
    // correction.
    long double y = (add ? x : -x) - st->carry;
    long double t = st->sum + y;
    st->carry = (t - st->sum) - y;
    st->sum = t;
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], true); }
// Takes out a row that leaves a moving window frame, so SQLite need not add up the whole frame
// again.
void SumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { SumAdd(ctx, argv[0], false); }

void SumValue(sqlite3_context* ctx)
{
    // Serves both as the current value of a window and as the final result. It changes nothing, so
    // SQLite may call it repeatedly, and the state holds no pointers that would need freeing.
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->any)
        sqlite3_result_null(ctx);
    else if (st->exact)
        sqlite3_result_int64(ctx, st->whole);
    else
        ResultNumber(ctx, ora::Decimal15(static_cast<double>(st->sum)));
}

struct FunctionDef {
    const char* name;
    // The exact number of arguments, or -1 for any number. SQLite refuses calls with another count
    // while preparing the statement, so the bodies index argv without checking it.
    int argc;
    Impl impl;
    // Lets SQLite reuse a result for equal arguments within a statement. It must be false for a
    // function that reads the clock, the session or a table, or that changes a sequence.
    bool deterministic;
};

// A function with optional arguments has one row per argument count, all with the same body, which
// looks at argc. The LIKE rows replace SQLite's built-in function, which ignores the case of ASCII
// letters.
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
    {"ORBEX_CONNECT_CHECK", 2, Guarded<FnConnectCheck>, true},
    {"ORBEX_DIVISOR", 1, Guarded<FnDivisor>, true},
    {"ORBEX_COMPARE_NUMBER", 1, Guarded<FnCompareNumber>, true},
    {"LIKE", 2, Guarded<FnLike>, true},
    {"LIKE", 3, Guarded<FnLike>, true},
};

// Deletes one function's shared_ptr and not the state itself, which goes with the last of them.
void DestroyState(void* p) { delete static_cast<StatePtr*>(p); }

} // namespace

void RegisterOracleFunctions(sqlite3* conn, const std::string& userName)
{
    if (!conn) throw Error("RegisterFunctions: no connection");
    auto state = std::make_shared<SessionState>();
    // Upper case, because sequence names are put in upper case before they are looked up and the
    // user stands in for a missing owner there.
    state->user = Upper(userName.empty() ? std::string("ORBEX") : userName);
    for (const FunctionDef& f : kFunctions) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        // Each function gets its own shared_ptr on the heap. SQLite calls DestroyState when the
        // function is replaced or the connection closes, and also when this registration fails, so
        // the throw below leaks nothing.
        int rc = sqlite3_create_function_v2(conn, f.name, f.argc, flags, new StatePtr(state), f.impl, nullptr, nullptr,
                                            DestroyState);
        if (rc != SQLITE_OK)
            throw Error(std::string("Cannot register the SQL function ") + f.name + ": " + sqlite3_errmsg(conn), rc);
    }
    // Replaces the built-in SUM. SumValue is passed twice, as the final and as the current-value
    // callback; SumInverse makes it usable with moving window frames.
    if (sqlite3_create_window_function(conn, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SumStep, SumValue,
                                       SumValue, SumInverse, nullptr) != SQLITE_OK)
        throw Error(std::string("Cannot register the SQL function SUM: ") + sqlite3_errmsg(conn));
    // An aggregate has no plain function, so that argument is null and the step and final
    // callbacks are given instead.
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
    // Shared by all copies of the returned lookup, so they fill and use one cache. The connection
    // is held as a bare pointer and must outlive them.
    auto known = std::make_shared<std::map<std::string, std::string>>();
    return [conn, known](const std::string& schema, const std::string& table,
                         const std::string& column) -> std::optional<std::string> {
        std::string key = schema + "." + table + "." + column;
        auto it = known->find(key);
        if (it != known->end()) return it->second;
        sqlite3_stmt* st = nullptr;
        // The column is ?3 in both texts, so the binding below is the same with and without a
        // schema; ?2 is bound when there is one.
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
            // A column declared without a type gives an empty string, which says that the column
            // exists. Nullopt is kept for a column or table that was not found.
            type = Upper(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
        if (type) (*known)[key] = *type; // an unknown table may be created later
        return type;
    };
}

} // namespace db::dialect::sqlite
