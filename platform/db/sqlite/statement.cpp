// Statements of the embedded backend (see statement.h): preparing, binding,
// column typing and the lazily read cursor.
#include "platform/db/sqlite/statement.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/dialect/emitter.h"
#include "platform/db/dialect/oracle_functions.h"
#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/session.h"
#include "platform/db/trace.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace db::sqlite {

namespace {

// A null pointer counts as the empty string, because SQLite returns null for a column that has no
// declared type.
std::string Upper(const char* s) { return orbex::AsciiUpper(s ? s : ""); }

// Tests the shape, not the calendar: "2024-13-45 99:00:00" passes, while "2024-01-31" fails on its
// length. A null `t` comes with n = 0, so the length test returns before the pointer is read.
bool LooksLikeIsoDateTime(const unsigned char* t, int n)
{
    // YYYY-MM-DD HH:MM:SS
    if (n != 19) return false;
    // A 'd' stands for one digit; any other character of the pattern must appear as it is.
    static const char pat[] = "dddd-dd-dd dd:dd:dd";
    for (int i = 0; i < 19; ++i) {
        if (pat[i] == 'd') {
            if (t[i] < '0' || t[i] > '9') return false;
        } else if (t[i] != static_cast<unsigned char>(pat[i]))
            return false;
    }
    return true;
}

// The type of an untyped column, read from its value in the first row.
FieldType TypeFromValue(sqlite3_stmt* st, int i)
{
    // Integers and floats both give Float, since a whole number in the first row does not rule out
    // fractions further down. A NULL first value gives String, which loses nothing: ReadColumnTo
    // still hands out a later number as a number, as it falls back to the storage class of the
    // value.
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

std::string ColumnText(sqlite3_stmt* st, int i)
{
    // The text is asked for before its size: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted form. Passing the size keeps text with
    // embedded zero bytes whole.
    const unsigned char* t = sqlite3_column_text(st, i);
    int n = sqlite3_column_bytes(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

std::string ColumnBlob(sqlite3_stmt* st, int i)
{
    // SQLite returns a null pointer for a blob of length zero, which becomes an empty string here.
    const void* p = sqlite3_column_blob(st, i);
    int n = sqlite3_column_bytes(st, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// Where a column's value goes: a Value, or a cell of a compact row.
struct ToValue {
    // The method names match those of ToCell, which is what lets ReadColumnTo work with either.
    // Within one type the methods share a return type, as the `auto` result of ReadColumnTo
    // demands: Value here, void in ToCell.
    Value null() { return Value(); }
    Value integer(int64_t v) { return Value(static_cast<long long>(v)); }
    Value real(double v) { return Value(v); }
    Value dateTime(double v) { return Value::dateTime(v); }
    Value text(sqlite3_stmt* st, int i) { return Value(ColumnText(st, i)); }
    Value blob(sqlite3_stmt* st, int i) { return Value::blob(ColumnBlob(st, i)); }
};

// Writes into the cell `i` of `row` without building a Value or a std::string on the way. The
// column number passed to text() and blob() is that of the statement, and the cell number is fixed
// at construction; fetchRow uses the same number for both.
struct ToCell {
    RowBuilder& row;
    int i;
    void null() { row.setNull(i); }
    void integer(int64_t v) { row.setInteger(i, v); }
    void real(double v) { row.setFloat(i, v); }
    void dateTime(double v) { row.setDateTime(i, v); }
    void text(sqlite3_stmt* st, int c)
    {
        // This pointer belongs to SQLite and holds only until the statement moves on or the column
        // is converted again, so the cell is filled at once. The size is asked for after the text,
        // as in ColumnText.
        const unsigned char* t = sqlite3_column_text(st, c);
        row.setText(i, reinterpret_cast<const char*>(t), t ? static_cast<size_t>(sqlite3_column_bytes(st, c)) : 0);
    }
    void blob(sqlite3_stmt* st, int c)
    {
        const void* p = sqlite3_column_blob(st, c);
        row.setBlob(i, static_cast<const char*>(p), p ? static_cast<size_t>(sqlite3_column_bytes(st, c)) : 0);
    }
};

// The smallest number of 16 digits, 10^15. ReadColumnTo compares with it and its negative to tell
// which integers need more than 15 digits.
constexpr int64_t kSixteenDigits = 1000000000000000;

// Reads column `i` as a field of `type` into `out` (ToValue or ToCell).
template <class Out>
auto ReadColumnTo(sqlite3_stmt* st, int i, FieldType type, Out& out)
{
    // SQLite types each value, not the column, so the storage class is looked at first and the
    // field type says how to present it. It must be read before any text or blob call, because its
    // result is undefined once the value has been converted.
    int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) return out.null();
    switch (type) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Largeint:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        if (storage == SQLITE_INTEGER) return out.integer(sqlite3_column_int64(st, i));
        if (storage == SQLITE_FLOAT) {
            double d = sqlite3_column_double(st, i);
            // A whole float becomes an integer: 3.0 gives 3, while 2.5 stays a float. The
            // magnitude test precedes the cast because converting a double outside the int64 range
            // is undefined; infinity passes the trunc test and is stopped here.
            if (d == std::trunc(d) && std::fabs(d) < kLargestExactInteger) return out.integer(static_cast<int64_t>(d));
            return out.real(d);
        }
        // Text or a blob in a number column goes on to the switch by storage class below, and is
        // delivered as what it is.
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        if (storage == SQLITE_INTEGER) {
            // An integer of more than 15 digits keeps them (a double would
            // be written with 15, and holds exactly only those below 2^53).
            const int64_t v = sqlite3_column_int64(st, i);
            // For example 12345678901234 (14 digits) is returned as a double, and 1234567890123456
            // (16 digits) as an integer.
            if (v >= kSixteenDigits || v <= -kSixteenDigits) return out.integer(v);
            return out.real(static_cast<double>(v));
        }
        if (storage == SQLITE_FLOAT) return out.real(sqlite3_column_double(st, i));
        break;
    case FieldType::DateTime:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        if (storage == SQLITE_TEXT) {
            // Read into one buffer kept for every date column read (a stored
            // date is longer than a short string: no allocation per value).
            static thread_local std::string text;
            const unsigned char* t = sqlite3_column_text(st, i);
            text.assign(t ? reinterpret_cast<const char*>(t) : "", t ? static_cast<size_t>(sqlite3_column_bytes(st, i)) : 0);
            double d = 0;
            // Text that does not parse as a date is handed out as text, so the caller still sees
            // what is stored.
            if (orbex::ParseIsoDateTime(text, d)) return out.dateTime(d);
            return out.text(st, i);
        }
        // A number in a date column is taken as the date-time value itself, without conversion.
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return out.dateTime(sqlite3_column_double(st, i));
        break;
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::OraBlob:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::TypedBinary:
        // Blob fields ignore the storage class: text stored in such a column is delivered as its
        // bytes. NULL was dealt with at the top.
        return out.blob(st, i);
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::OraClob:
        // A number in a text column is not turned into text; it leaves the switch and is returned
        // as a number.
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) return out.text(st, i);
        break;
    default:
        break;
    }
    // Reached when the field type is not handled above or does not fit the stored value. The value
    // then keeps its own storage class.
    switch (storage) {
    case SQLITE_INTEGER:
        return out.integer(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return out.real(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return out.blob(st, i);
    default:
        return out.text(st, i);
    }
}

Value ReadColumn(sqlite3_stmt* st, int i, FieldType type)
{
    ToValue out;
    return ReadColumnTo(st, i, type, out);
}

void ReadRow(sqlite3_stmt* st, const std::vector<ColumnInfo>& cols, std::vector<Value>& row)
{
    // detach() passes the same vector again after moving from it, so it is cleared first to bring
    // it to a known state.
    row.clear();
    row.reserve(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) row.push_back(ReadColumn(st, static_cast<int>(i), cols[i].type));
}

int BindText(sqlite3_stmt* st, int idx, const std::string& t)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because callers pass
    // temporary strings, such as the result of ToIsoDateTime.
    return sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// Decides whether a number is bound as ISO date text. Time and TimeStamp are not included, so a
// number given with one of those types is bound as a number.
bool IsDateType(FieldType t) { return t == FieldType::DateTime || t == FieldType::Date; }

} // namespace

bool FieldTypeFromDecl(const char* decl, FieldType& type, int& size)
{
    // `size` is 0 unless a text length is found. On a false return `type` is left untouched, so
    // the caller has to set it, as PrepareEntry does with Unknown. Expressions have no declared
    // type and end on the next line.
    size = 0;
    if (!decl || !*decl) return false;
    std::string d = orbex::Trim(Upper(decl));
    std::string base = d, args;
    size_t lp = d.find('(');
    if (lp != std::string::npos) {
        base = orbex::Trim(d.substr(0, lp));
        size_t rp = d.find(')', lp);
        // Takes what lies between the parentheses, or all the rest when the closing one is
        // missing: "NUMBER(12,2)" gives base "NUMBER" and args "12,2".
        args = d.substr(lp + 1, rp == std::string::npos ? std::string::npos : rp - lp - 1);
    }
    // -1 means that the argument is absent or not a number, which keeps it apart from an explicit
    // 0.
    int a1 = -1, a2 = -1;
    if (!args.empty()) {
        size_t comma = args.find(',');
        std::string p1 = comma == std::string::npos ? args : args.substr(0, comma);
        // Cuts the first argument after its digits and blanks, so a length unit is dropped: "30
        // CHAR" becomes "30 ".
        if (auto v =
                orbex::StrToIntOpt(p1.substr(0, p1.find_first_not_of("0123456789 ", p1.find_first_of("0123456789")))))
            a1 = static_cast<int>(*v);
        if (comma != std::string::npos)
            if (auto v = orbex::StrToIntOpt(args.substr(comma + 1))) a2 = static_cast<int>(*v);
    }
    auto starts = [&](const char* p) { return base.rfind(p, 0) == 0; };
    // Prefix tests let VARCHAR also cover VARCHAR2, and NVARCHAR cover NVARCHAR2.
    if (starts("VARCHAR") || starts("NVARCHAR") || starts("CHAR") || starts("NCHAR") || starts("CHARACTER") ||
        base == "TEXT" || base == "STRING") {
        type = FieldType::String;
        size = a1 > 0 ? a1 : 0;
        return true;
    }
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        // Up to nine digits without decimals fit a 32-bit integer (at most 999999999). NUMBER(9)
        // and NUMBER(5,0) are Integer; NUMBER(10), NUMBER(12,2) and a bare NUMBER are Float.
        if (a1 > 0 && a1 <= 9 && a2 <= 0)
            type = FieldType::Integer;
        else
            type = FieldType::Float;
        return true;
    }
    if (base == "INTEGER" || base == "INT" || base == "SMALLINT" || base == "BIGINT" || base == "PLS_INTEGER") {
        // The 64-bit names map to Integer too; ReadColumnTo reads all integer fields with 64 bits,
        // so a large BIGINT is not cut.
        type = FieldType::Integer;
        return true;
    }
    if (base == "FLOAT" || base == "REAL" || starts("DOUBLE") || base == "BINARY_DOUBLE" || base == "BINARY_FLOAT") {
        type = FieldType::Float;
        return true;
    }
    if (base == "DATE" || starts("TIMESTAMP") || base == "DATETIME") {
        type = FieldType::DateTime;
        return true;
    }
    // The whole base is compared, so "LONG RAW" is a blob while plain "LONG" is a memo further
    // down.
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

std::unique_ptr<StmtEntry> PrepareEntry(sqlite3* conn, const std::shared_ptr<StmtPool>& pool)
{
    // The entry keeps a share of the pool it came from, whose SQL text and list of date columns
    // are used below.
    auto e = std::make_unique<StmtEntry>();
    e->pool = pool;
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and run many times,
    // so it avoids its small lookaside memory for it.
    int rc = sqlite3_prepare_v3(conn, pool->sql.c_str(), static_cast<int>(pool->sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &raw, &tail);
    // The handle gets its owner before the result is tested, so the exceptions thrown below
    // finalize the statement.
    e->stmt.reset(raw);
    if (rc != SQLITE_OK) Throw(conn, rc);
    // SQLite compiles one statement and leaves `tail` at what follows. The loop compiles that rest
    // piece by piece: blanks and comments yield no statement, a real one is refused. "SELECT 1; --
    // done" is accepted, "SELECT 1; SELECT 2" is not.
    if (tail && *tail) {
        // Only blanks, comments and semicolons may follow the statement.
        const char* p = tail;
        while (*p) {
            sqlite3_stmt* next = nullptr;
            rc = sqlite3_prepare_v2(conn, p, -1, &next, &p);
            StatementHandle rest(next);
            if (rc != SQLITE_OK) Throw(conn, rc);
            // The message quotes the SQL text, which may contain passwords, hence MaskSecrets.
            if (rest) throw Error("Only one statement can run at a time: " + MaskSecrets(orbex::Trim(tail)));
            if (!p) break;
        }
    }
    // SQL made up of blanks or comments compiles to no statement. The entry then has an empty
    // column list rather than a null one, and its `stmt` stays null.
    if (!e->stmt) {
        e->cols = std::make_shared<std::vector<ColumnInfo>>();
        return e;
    }
    sqlite3_stmt* st = e->stmt.get();
    e->readonly = sqlite3_stmt_readonly(st) != 0;
    e->paramCount = sqlite3_bind_parameter_count(st);
    int n = sqlite3_column_count(st);
    auto cols = std::make_shared<std::vector<ColumnInfo>>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo& c = (*cols)[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(st, i);
        c.name = name ? name : "";
        // The pool's list of date columns comes before the declared type: an expression such as a
        // date function has no declared type to go by.
        bool isDate =
            std::find(pool->dateTimeColumns.begin(), pool->dateTimeColumns.end(), i) != pool->dateTimeColumns.end();
        if (isDate) {
            c.type = FieldType::DateTime;
        } else if (!FieldTypeFromDecl(sqlite3_column_decltype(st, i), c.type, c.size)) {
            // Left open until the statement runs: the SqliteCursor constructor replaces Unknown
            // with a type taken from the first row.
            c.type = FieldType::Unknown;
            e->hasDynamic = true;
        }
    }
    e->cols = std::move(cols);
    return e;
}

void BindValue(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, bool copy)
{
    // `idx` counts from 1, as SQLite does. With `copy` false, the text and blob bytes of `p` must
    // stay alive and unchanged until the statement has finished with them or is bound again.
    sqlite3_stmt* st = e.stmt.get();
    // Text and blobs are bound in place unless the statement outlives the call.
    sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    const Value& v = p.value;
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null:
        rc = sqlite3_bind_null(st, idx);
        break;
    case Value::Kind::Integer: {
        // Dates are stored as ISO text, so a number whose parameter type is a date is converted to
        // that text. Bound as a number, it would not compare with the stored dates.
        int64_t i = std::get<int64_t>(v.raw());
        if (IsDateType(p.dataType))
            rc = BindText(st, idx, orbex::ToIsoDateTime(static_cast<double>(i)));
        else
            rc = sqlite3_bind_int64(st, idx, i);
        break;
    }
    case Value::Kind::Float: {
        // A whole double is bound as an integer, so 5.0 becomes 5. Where SQLite turns the value
        // into text it then reads '5' and not '5.0'.
        double d = std::get<double>(v.raw());
        if (IsDateType(p.dataType))
            rc = BindText(st, idx, orbex::ToIsoDateTime(d));
        else if (d == std::trunc(d) && std::fabs(d) < kLargestExactInteger)
            rc = sqlite3_bind_int64(st, idx, static_cast<sqlite3_int64>(d));
        else
            rc = sqlite3_bind_double(st, idx, d);
        break;
    }
    case Value::Kind::Text: {
        const std::string& t = std::get<std::string>(v.raw());
        if (t.empty()) {
            rc = sqlite3_bind_null(st, idx); // Oracle: '' is NULL
        } else {
            rc = sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), keep);
            // Records that the statement now points into the caller's memory. One value bound in
            // place is enough, so the flag is added to and not overwritten.
            e.borrowed |= !copy;
        }
        break;
    }
    case Value::Kind::DateTime:
        rc = BindText(st, idx, orbex::ToIsoDateTime(std::get<DateTimeValue>(v.raw()).days));
        break;
    case Value::Kind::Blob: {
        const std::string& b = std::get<BlobValue>(v.raw()).bytes;
        // An empty blob becomes NULL, just like an empty text.
        if (b.empty()) {
            rc = sqlite3_bind_null(st, idx);
        } else {
            rc = sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()), keep);
            e.borrowed |= !copy;
        }
        break;
    }
    }
    if (rc != SQLITE_OK) Throw(conn, rc);
}

double RoundStoredNumber(double v, int scale)
{
    // v is n / 10^scale for an integer n of at most 15 digits: its 15-digit
    // decimal is that quotient, and rounding it to the scale leaves it as it is.
    static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    // Scales outside 1 to 7, zero and negative ones included, go straight to RoundDecimal.
    if (scale >= 1 && scale <= 7) {
        // With scale 2, 2.5 gives n = 250, which is whole and divides back to 2.5, so it is
        // returned unchanged. 0.125 gives 12.5 and has to be rounded. Dividing back rejects a
        // value whose product became whole only through floating-point rounding. The 1e15 test
        // comes first to keep the cast in range.
        const double n = v * kPow10[scale];
        if (std::fabs(n) < 1e15 && n == static_cast<double>(static_cast<int64_t>(n)) && n / kPow10[scale] == v)
            return v;
    }
    return dialect::oracle::RoundDecimal(v, scale, false);
}

namespace {

// Binds `d` rounded to `scale` decimals: a whole number (within int64) as an
// integer, anything else as a float.
int BindRounded(sqlite3_stmt* st, int idx, double d, int scale)
{
    // Rounding can produce a whole number, and a result of 100.0 is bound as the integer 100. The
    // limit 9.2e18 lies just under 2^63 (about 9.223e18), so the cast to int64 is defined whenever
    // it is evaluated.
    const double r = RoundStoredNumber(d, scale);
    return std::fabs(r) < 9.2e18 && r == static_cast<double>(static_cast<int64_t>(r))
               ? sqlite3_bind_int64(st, idx, static_cast<sqlite3_int64>(r))
               : sqlite3_bind_double(st, idx, r);
}

// BindStoredNumber for an integer or a float that is no date (the values
// bound as numbers as they are); false, binding nothing, for any other value.
inline bool BindStoredPlainNumber(sqlite3* conn, sqlite3_stmt* st, int idx, const BoundParam& p, int scale)
{
    // Date parameters are left to BindStoredNumber, which treats them as text. Nothing has been
    // bound when this returns false, so the caller must bind the placeholder itself.
    if (IsDateType(p.dataType)) return false;
    int rc;
    switch (p.value.kind()) {
    case Value::Kind::Integer: {
        const int64_t i = std::get<int64_t>(p.value.raw());
        // A negative scale rounds to the left of the decimal point (-2 means hundreds), so even an
        // integer may change and goes through BindRounded as a double.
        rc = scale >= 0 ? sqlite3_bind_int64(st, idx, i) // nothing to round: bound as BindValue binds it
                        : BindRounded(st, idx, static_cast<double>(i), scale);
        break;
    }
    case Value::Kind::Float: {
        const double d = std::get<double>(p.value.raw());
        // A whole number into a column of no negative scale: nothing to
        // round, bound as an integer as BindValue binds it.
        if (scale >= 0 && std::fabs(d) < kLargestExactInteger && d == static_cast<double>(static_cast<int64_t>(d)))
            rc = sqlite3_bind_int64(st, idx, static_cast<sqlite3_int64>(d));
        else
            rc = BindRounded(st, idx, d, scale);
        break;
    }
    default:
        return false;
    }
    if (rc != SQLITE_OK) Throw(conn, rc);
    return true;
}

} // namespace

void BindStoredNumber(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, int scale, bool copy)
{
    // Repeated here, although BindOneInline tries it first, so that this function also works for
    // numbers when called directly.
    if (BindStoredPlainNumber(conn, e.stmt.get(), idx, p, scale)) return;
    const Value& v = p.value;
    double d = 0;
    std::string text; // the value as text
    switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Blob:
        // There is no number to round in a NULL or a blob, so these are bound as they are.
        return BindValue(conn, e, idx, p, copy);
    case Value::Kind::Integer: // a date (BindStoredPlainNumber took the others)
        text = orbex::ToIsoDateTime(static_cast<double>(std::get<int64_t>(v.raw())));
        break;
    case Value::Kind::Float: // a date
        text = orbex::ToIsoDateTime(std::get<double>(v.raw()));
        break;
    case Value::Kind::Text:
        // Text goes through ParseNumber and is bound as a number, rounded to the column's scale.
        // Dates take the same way in their ISO form.
        text = std::get<std::string>(v.raw());
        if (text.empty()) return BindValue(conn, e, idx, p, copy); // NULL
        break;
    case Value::Kind::DateTime:
        text = orbex::ToIsoDateTime(std::get<DateTimeValue>(v.raw()).days);
        break;
    }
    try {
        // Parsing comes before binding, so a text that is no number throws and leaves the
        // placeholder unbound by this call.
        d = dialect::oracle::ParseNumber(text);
    } catch (const std::exception& ex) {
        // As the statement would have failed in the SQL function.
        throw Error(ex.what(), SQLITE_ERROR);
    }
    if (int rc = BindRounded(e.stmt.get(), idx, d, scale); rc != SQLITE_OK) Throw(conn, rc);
}

namespace {

// One placeholder as BindParams binds it: stored into a NUMBER column of
// `scale` decimals (rounded), or as it is (Emitter::kStoredAsIs).
inline void BindOneInline(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, int scale, bool copy)
{
    // kStoredAsIs is a marker and no scale; it must be tested for before the value is used for
    // rounding.
    if (scale != dialect::Emitter::kStoredAsIs) {
        // Numbers (most values stored into NUMBER columns) without the call.
        if (!BindStoredPlainNumber(conn, e.stmt.get(), idx, p, scale)) BindStoredNumber(conn, e, idx, p, scale, copy);
    } else {
        BindValue(conn, e, idx, p, copy);
    }
}

} // namespace

void BindOne(sqlite3* conn, StmtEntry& e, int idx, const BoundParam& p, int scale, bool copy)
{
    BindOneInline(conn, e, idx, p, scale, copy);
}

void BindParams(sqlite3* conn, StmtEntry& e, const std::vector<std::string>& names, ParamRange params, bool copy,
                const std::vector<int>* scales)
{
    // names[k] belongs to placeholder k + 1. Parameters are matched by name and not by position,
    // so their order may differ from that of the statement.
    const int count = e.paramCount;
    // Every placeholder gets a value on every run: one that no name binds is
    // NULL, never what the statement's previous run left there (which may
    // have been bound in place to a value gone since).
    if (names.size() < static_cast<size_t>(count)) sqlite3_clear_bindings(e.stmt.get());
    // A missing or empty list means that no value is rounded. A list that is not empty needs an
    // entry for each name bound, because it is indexed by `k` without a check.
    const bool rounding = scales && !scales->empty();
    for (size_t k = 0; k < names.size(); ++k) {
        int idx = static_cast<int>(k) + 1;
        // Names beyond the last placeholder are ignored; their parameters are not looked up, so a
        // missing one raises no error.
        if (idx > count) break;
        // The parameter at the placeholder's own position, spelled as in the
        // statement, is the usual case; FindParam otherwise.
        const std::string& name = names[k];
        // Null when there are fewer parameters than names; FindParam then searches by name.
        const BoundParam* at = k < params.size() ? &params[k] : nullptr;
        const BoundParam& p = at && at->name == name ? *at : FindParam(name, k, params);
        BindOneInline(conn, e, idx, p, rounding ? (*scales)[k] : dialect::Emitter::kStoredAsIs, copy);
    }
}

const BoundParam& FindParam(const std::string& name, size_t k, ParamRange params)
{
    // Parameters usually come in placeholder order, spelled as in the
    // statement: try that position first, the exact spelling before any other.
    if (k < params.size() && (params[k].name == name || orbex::SameText(params[k].name, name))) return params[k];
    // With names A, B and parameters B, A, position 0 does not match and the search finds A at
    // index 1. If two parameters differ only in case, the first one wins here.
    for (size_t i = 0; i < params.size(); ++i)
        if (orbex::SameText(params[i].name, name)) return params[i];
    // A name without a parameter is an error and is not bound as NULL, so a forgotten variable
    // cannot quietly change the result.
    throw Error("Parameter '" + name + "' has no value (not all variables bound)");
}

const BoundParam& FindParam(const std::string& name, size_t k, const std::vector<BoundParam>& params)
{
    return FindParam(name, k, ParamRange(params));
}

// ---------------------------------------------------------------------------
// Cursor.

SqliteCursor::SqliteCursor(SqliteSession* s, std::unique_ptr<StmtEntry> e, int64_t changes)
    : s_(s), e_(std::move(e)), changes_(changes)
{
    // The first step happens in the constructor. An INSERT or UPDATE without result rows has
    // therefore done its work before anything is fetched, and its errors are thrown from here.
    sqlite3_stmt* st = e_->stmt.get();
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The error is built while the failed statement is still held, before the entry goes back.
        // The destructor does not run for an object whose constructor throws, so the entry has to
        // be released here.
        Error err = ToError(s_->connection(), rc, {}, st);
        s_->release(std::move(e_));
        throw err;
    }
    // Added to the count passed in, and read right after the step, since sqlite3_changes reports
    // the connection's latest change and another statement would replace it.
    if (!e_->readonly) changes_ += sqlite3_changes(s_->connection());
    if (e_->hasDynamic) {
        const std::vector<ColumnInfo>& declared = *e_->cols;
        auto typeOf = [&](size_t i) {
            // Without a first row there is no value to judge by, so the open columns become
            // String.
            return rc == SQLITE_ROW ? TypeFromValue(st, static_cast<int>(i)) : FieldType::String;
        };
        // The same typing as the statement's last run (a statement run row
        // after row): its columns are shared, not built again.
        bool same = e_->typedCols != nullptr;
        for (size_t i = 0; same && i < declared.size(); ++i)
            if (declared[i].type == FieldType::Unknown && (*e_->typedCols)[i].type != typeOf(i)) same = false;
        if (!same) {
            // A new vector is built and the previous one left alone, because an earlier cursor may
            // still share it through its `cols_`.
            auto cols = std::make_shared<std::vector<ColumnInfo>>(declared);
            for (size_t i = 0; i < cols->size(); ++i)
                if ((*cols)[i].type == FieldType::Unknown) (*cols)[i].type = typeOf(i);
            e_->typedCols = std::move(cols);
        }
        cols_ = e_->typedCols;
    } else {
        cols_ = e_->cols;
    }
    if (rc == SQLITE_ROW) {
        // The row reached by the step above has not been read yet; `pending_` makes the next fetch
        // read it instead of stepping past it.
        pending_ = true;
        // The session's list of cursors that still hold a statement; close() takes the cursor out
        // again.
        s_->live_.push_back(this);
    } else {
        // Nothing is left to fetch, so the entry goes back at once. The move leaves `e_` empty,
        // which fetch() takes as the end, while `cols_` still describes the columns.
        s_->release(std::move(e_));
    }
}

SqliteCursor::~SqliteCursor() { close(); }

bool SqliteCursor::fetch(std::vector<Value>& row)
{
    // Buffered rows come first: they are what detach() read ahead. Otherwise the pending row is
    // read, and after that the statement is stepped.
    if (bufPos_ < buf_.size()) {
        row = std::move(buf_[bufPos_++]);
        if (bufPos_ == buf_.size()) {
            // The last buffered row has been handed out, so the memory is given back now and not
            // when the cursor is destroyed.
            buf_.clear();
            buf_.shrink_to_fit();
            bufPos_ = 0;
        }
        return true;
    }
    // No statement means that the rows have run out or that an error ended the cursor; calling
    // again keeps returning false.
    if (!e_) return false;
    if (!pending_ && !step()) return false;
    ReadRow(e_->stmt.get(), *cols_, row);
    pending_ = false;
    return true;
}

bool SqliteCursor::fetchRow(RowBuilder& row)
{
    // Buffered rows exist as Values and go through fetch(). So does a finished cursor, for which
    // fetch() returns false. Otherwise the columns are written straight into the cells.
    if (bufPos_ < buf_.size() || !e_) {
        std::vector<Value> values;
        if (!fetch(values)) return false;
        row.setRow(values);
        return true;
    }
    if (!pending_ && !step()) return false;
    sqlite3_stmt* st = e_->stmt.get();
    const auto& cols = *cols_;
    row.reset(static_cast<int>(cols.size()));
    for (size_t i = 0; i < cols.size(); ++i) {
        ToCell out{row, static_cast<int>(i)};
        ReadColumnTo(st, static_cast<int>(i), cols[i].type, out);
    }
    pending_ = false;
    return true;
}

void SqliteCursor::detach()
{
    // Reads the remaining rows into `buf_` so that the statement can be given up while the caller
    // goes on fetching. The last step() closes the cursor, which leaves `e_` empty and makes a
    // second call do nothing.
    if (!e_) return;
    std::vector<Value> row;
    // The pending row precedes those still to be stepped to, so it is stored first to keep the
    // order.
    if (pending_) {
        ReadRow(e_->stmt.get(), *cols_, row);
        buf_.push_back(std::move(row));
        pending_ = false;
    }
    while (step()) {
        ReadRow(e_->stmt.get(), *cols_, row);
        buf_.push_back(std::move(row));
    }
}

void SqliteCursor::orphan()
{
    // Cuts the cursor off from its session, keeping the rows it can still read. An error while
    // reading is swallowed, and the rows buffered before it can still be fetched.
    try {
        detach();
    } catch (...) {
        // This has to happen while `s_` is still set, because close() gives the entry back through
        // the session.
        close();
    }
    s_ = nullptr;
}

bool SqliteCursor::step()
{
    // Both the end and an error close the cursor, so after a false return or an exception `e_` is
    // empty and must not be used.
    int rc = sqlite3_step(e_->stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        close();
        return false;
    }
    // The error is taken before close(), which gives up the statement that it is read from.
    Error err = ToError(s_->connection(), rc, {}, e_->stmt.get());
    close();
    throw err;
}

void SqliteCursor::close()
{
    // May be called repeatedly: once the entry is gone there is nothing to release. `buf_` is left
    // alone on purpose, since detach() ends here and its rows are still to be fetched.
    if (e_ && s_) {
        auto& live = s_->live_;
        auto it = std::find(live.begin(), live.end(), this);
        if (it != live.end()) {
            *it = live.back();
            // The last cursor has taken the place of this one, so removal moves a single element;
            // the list has no fixed order.
            live.pop_back();
        }
        s_->release(std::move(e_));
    }
    // After a release `e_` is already empty. If the cursor has no session, this destroys the entry
    // directly.
    e_.reset();
    pending_ = false;
}

} // namespace db::sqlite
