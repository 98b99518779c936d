// Binding and reading values on the server backend (see statement.h).
#include "platform/db/postgres/statement.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/postgres/session.h"

#include <libpq-fe.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace db::postgres {

namespace {

// Type OIDs of the built-in types (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
              kTimestampTz = 1184, kNumeric = 1700;

std::string Upper(const std::string& s) { return orbex::AsciiUpper(s); }

// Looks at ASCII letters only, so the bytes of an accented UTF-8 letter never count as a capital.
bool HasUpper(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

// "YYYY-MM-DD[ HH:MM:SS[.fff]]" as days since 30 December 1899; false for
// what no date of the system holds: 'infinity', years of five digits, years
// before Christ ("... BC").
bool ParseTimestamp(const char* t, double& out)
{
    const size_t n = std::strlen(t);
    // The length test stands first because the others read t[4], t[7] and the last three
    // characters. "infinity" has 8 characters and stops there; in "10000-01-01" t[4] is a digit,
    // not a dash.
    if (n < 10 || t[4] != '-' || t[7] != '-' || std::strcmp(t + n - 3, " BC") == 0) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    // A plain date matches three fields only; the time fields keep their zeros, which gives
    // midnight.
    std::sscanf(t, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
    orbex::DateParts p;
    p.year = y;
    p.month = mo;
    p.day = d;
    p.hour = h;
    p.minute = mi;
    p.second = static_cast<int>(s);
    p.msec = static_cast<int>(std::lround((s - p.second) * 1000));
    // Rounding can reach a full second: 59.9996 leaves 0.9996, which rounds to 1000. It is held at
    // 999, since a carry would have to run on through the seconds, minutes and hours.
    if (p.msec >= 1000) p.msec = 999;
    out = orbex::EncodeDateTime(p);
    return true;
}

std::string FormatTimestamp(double days) { return orbex::ToIsoDateTime(days); }

// A floating-point value bound as a NUMBER: its decimal of 15 significant
// digits, as the embedded backend reads it (1.005 is 1.005, not
// 1.00499999999999989), whole numbers exactly.
std::string FormatFloat(double v)
{
    char buf[64];
    // The bound lies just under the largest 64-bit integer. 1500000 is written in full, while 1e20
    // takes the second form and becomes "1e+20", which the server reads as a numeric too.
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

enum class Kind { Null, Integer, Float, Text, DateTime, Blob };

} // namespace

void ResultDeleter::operator()(pg_result* r) const { PQclear(r); }

// Fills one slot per name, in the order of the step's placeholders, so a name used twice is bound
// twice. The pointers in `values` lead into `storage`: it gets its full size first, and `out` must
// stay alive and unchanged until libpq has sent the step.
void BuildParams(const std::vector<std::string>& names, const std::vector<BoundParam>& params, PgParams& out)
{
    const size_t n = names.size();
    out.storage.assign(n, std::string());
    out.values.assign(n, nullptr);
    out.lengths.assign(n, 0);
    out.formats.assign(n, 0);
    out.types.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const BoundParam* p = nullptr;
        for (const BoundParam& b : params)
            if (orbex::SameText(b.name, names[i])) {
                p = &b;
                break;
            }
        if (!p) throw Error("ORA-01008: not all variables bound (" + names[i] + ")");
        const Value& v = p->value;
        switch (v.kind()) {
        // The slot keeps a null pointer, which libpq sends as NULL, and type 0, which leaves the
        // type to the server.
        case Value::Kind::Null:
            break;
        case Value::Kind::Integer:
            out.storage[i] = std::to_string(std::get<int64_t>(v.raw()));
            // Integers and floats are both declared numeric. Division then keeps its fraction (5 /
            // 2 is 2.5, not 2), and a step run first with one kind and then the other finds the
            // same prepared statement, whose key includes the types.
            out.types[i] = kNumeric;
            out.values[i] = out.storage[i].c_str();
            break;
        case Value::Kind::Float: {
            double d = std::get<double>(v.raw());
            // NaN and the infinities are bound as NULL.
            if (!std::isfinite(d)) break;
            out.storage[i] = FormatFloat(d);
            out.types[i] = kNumeric;
            out.values[i] = out.storage[i].c_str();
            break;
        }
        // The type stays 0, so the server takes it from the context, such as the column the text
        // is compared with.
        case Value::Kind::Text: {
            const std::string& t = std::get<std::string>(v.raw());
            if (t.empty()) break; // Oracle: '' is NULL
            out.storage[i] = t;
            out.values[i] = out.storage[i].c_str();
            break;
        }
        case Value::Kind::DateTime:
            out.storage[i] = FormatTimestamp(std::get<DateTimeValue>(v.raw()).days);
            out.types[i] = kTimestamp;
            out.values[i] = out.storage[i].c_str();
            break;
        case Value::Kind::Blob: {
            const auto& bytes = std::get<BlobValue>(v.raw()).bytes;
            out.storage[i].assign(bytes.begin(), bytes.end());
            out.types[i] = kBytea;
            // Format 1 is binary: the bytes go as they are, zero bytes included, and libpq needs
            // the length. An empty blob still has a non-null pointer, so it is bound as empty and
            // not as NULL.
            out.formats[i] = 1;
            out.lengths[i] = static_cast<int>(out.storage[i].size());
            out.values[i] = out.storage[i].data();
            break;
        }
        }
    }
}

std::vector<ColumnInfo> DescribeColumns(const PGresult* r)
{
    std::vector<ColumnInfo> cols;
    if (!r) return cols;
    const int n = PQnfields(r);
    cols.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo& c = cols[static_cast<size_t>(i)];
        const char* name = PQfname(r, i);
        c.name = name ? name : "";
        // A name with any capital was quoted when made and is kept: emp_id becomes EMP_ID, EmpId
        // stays.
        if (!HasUpper(c.name)) c.name = Upper(c.name); // unquoted names come back as Oracle gives them
        const Oid type = PQftype(r, i);
        const int mod = PQfmod(r, i);
        switch (type) {
        case kInt2:
        case kInt4:
        case kOid:
            c.type = FieldType::Integer;
            break;
        case kBool:
            c.type = FieldType::Boolean;
            break;
        case kNumeric: {
            // The server packs precision and scale as ((precision << 16) | scale) + 4.
            // NUMERIC(9,0) comes as 589828: less 4 and shifted it gives 9, with scale 0, so it is
            // an Integer; up to 9 digits fit 32 bits. NUMERIC(10,2) is a Float, and so is a bare
            // NUMERIC, whose modifier is -1.
            const int precision = mod >= 4 ? ((mod - 4) >> 16) & 0xffff : -1;
            const int scale = mod >= 4 ? (mod - 4) & 0xffff : -1;
            c.type = precision > 0 && precision <= 9 && scale == 0 ? FieldType::Integer : FieldType::Float;
            break;
        }
        // A 64-bit integer may not fit the Integer field type, so the column is a Float;
        // ReadCell() still hands long whole numbers over with their digits intact.
        case kInt8:
        case kFloat4:
        case kFloat8:
            c.type = FieldType::Float;
            break;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            c.type = FieldType::DateTime;
            break;
        case kBytea:
            c.type = FieldType::Blob;
            break;
        case kText:
            // A text column of a table is a CLOB; a computed text a string.
            c.type = PQftable(r, i) != InvalidOid ? FieldType::Memo : FieldType::String;
            break;
        case kVarchar:
        case kBpchar:
            c.type = FieldType::String;
            // The modifier is the declared length plus 4: VARCHAR(20) comes as 24. Without a
            // declared length it is -1 and the size 0.
            c.size = mod >= 4 ? mod - 4 : 0;
            break;
        default:
            c.type = FieldType::String;
            break;
        }
    }
    return cols;
}

// For a result read in full. A null result gives a cursor with no columns and no rows that only
// carries the count of rows affected.
PgCursor::PgCursor(ResultHandle result, int64_t rowsAffected)
    : result_(std::move(result)), columns_(DescribeColumns(result_.get())), rows_(result_ ? PQntuples(result_.get()) : 0),
      rowsAffected_(rowsAffected)
{}

// For a streaming query: the first row is already off the connection, so the columns are known
// before the first fetch. The session holds a plain pointer to this cursor until the stream ends.
PgCursor::PgCursor(ResultHandle firstRow, PgSession& session)
    : result_(std::move(firstRow)), columns_(DescribeColumns(result_.get())), rows_(PQntuples(result_.get())),
      session_(&session)
{}

// After detach() or orphan() `session_` is null and the connection is left alone.
PgCursor::~PgCursor()
{
    if (session_) session_->dropStream(*this);
}

// Called as the session is destroyed. A row already in `result_` can still be fetched; the step
// after it throws the stored failure, so a cut-off result does not pass for a complete one.
void PgCursor::orphan()
{
    if (!session_) return;
    session_ = nullptr;
    failure_ = std::make_unique<Error>("The connection is closed");
}

namespace {

// The number of digits of `t` when it is a whole number ("-123", or
// "123.000", whose whole part `wholeLength` gives), 0 otherwise.
int WholeDigits(const char* t, int len, int& wholeLength)
{
    int i = t[0] == '-' ? 1 : 0, digits = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    wholeLength = i;
    if (i < len && t[i] != '.') return 0;
    // Steps over the point and accepts zeros only: "-123.000" gives 3 digits and a whole length of
    // 4, "1.5" gives 0. Without a point `i` is now past `len` and the loop does not run.
    for (++i; i < len; ++i)
        if (t[i] != '0') return 0;
    return digits;
}

template <class Out>
void ReadCell(const PGresult* r, int row, int col, FieldType type, Out& out)
{
    // Tested first because PQgetvalue gives an empty string for a NULL, which would read as 0 or
    // as empty text.
    if (PQgetisnull(r, row, col)) return out.null();
    const char* t = PQgetvalue(r, row, col);
    const int len = PQgetlength(r, row, col);
    switch (type) {
    case FieldType::Integer:
        return out.integer(std::strtoll(t, nullptr, 10));
    case FieldType::Boolean:
        return out.integer(t[0] == 't' ? 1 : 0);
    case FieldType::Float:
        // An integer past the ones a double holds exactly keeps its digits:
        // a 64-bit integer, or its digits as text past that (NUMBER's 38).
        if (int whole = 0; WholeDigits(t, len, whole) > 15) {
            // `whole` counts the sign, so it is taken off. Any 18 digits fit 64 bits, while 19 may
            // not: "12345678901234567890.00" goes on as text, cut before the point.
            if (whole - (t[0] == '-') <= 18) return out.integer(std::strtoll(t, nullptr, 10));
            return out.text(t, static_cast<size_t>(whole));
        }
        return out.real(std::strtod(t, nullptr));
    case FieldType::DateTime: {
        // A value that is no date comes as text, as on the embedded database:
        // reading it as a date then fails instead of giving another date.
        double days = 0;
        if (ParseTimestamp(t, days)) return out.dateTime(days);
        return out.text(t, static_cast<size_t>(len));
    }
    case FieldType::Blob: {
        size_t n = 0;
        // Cells arrive in text form: "\x4142" becomes the two bytes "AB". The buffer belongs to
        // libpq and is freed below, so `out` must have copied the bytes by then.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t), &n);
        out.blob(reinterpret_cast<const char*>(bytes), n);
        PQfreemem(bytes);
        return;
    }
    default:
        return out.text(t, static_cast<size_t>(len));
    }
}

struct ToValue {
    Value& v;
    void null() { v = Value(); }
    void integer(long long i) { v = Value(i); }
    void real(double d) { v = Value(d); }
    void dateTime(double d) { v = Value::dateTime(d); }
    void text(const char* t, size_t n) { v = Value(std::string(t, n)); }
    void blob(const char* b, size_t n) { v = Value::blob(std::string(b, n)); }
};

// The counterpart of ToValue for fetchRow(): cells go straight into the row builder, with no Value
// made in between.
struct ToCell {
    RowBuilder& row;
    int i;
    void null() { row.setNull(i); }
    void integer(long long v) { row.setInteger(i, v); }
    void real(double v) { row.setFloat(i, v); }
    void dateTime(double v) { row.setDateTime(i, v); }
    void text(const char* t, size_t n) { row.setText(i, t, n); }
    void blob(const char* b, size_t n) { row.setBlob(i, b, n); }
};

} // namespace

// Finds the next row in a fixed order: the one in `result_`, the connection, the rows detach()
// saved, then a stored failure. If row 1 is in hand when detach() reads rows 2 and 3 and then
// fails, the caller gets 1, 2, 3 and then the error. For a row in `result_` the caller must move
// `next_` on itself.
bool PgCursor::advance()
{
    fromAhead_ = false;
    if (next_ < rows_) return true;
    if (session_) {
        result_ = session_->nextRow(*this); // throws the query's failure
        next_ = 0;
        rows_ = result_ ? PQntuples(result_.get()) : 0;
        if (rows_ > 0) return true;
        result_.reset();
    }
    if (aheadPos_ < ahead_.size()) {
        fromAhead_ = true;
        // The position is now one past the current row, hence the `aheadPos_ - 1` in the fetch
        // methods.
        ++aheadPos_;
        return true;
    }
    if (!ahead_.empty()) {
        // clear() alone would keep the memory for as long as the cursor stays open.
        ahead_.clear();
        ahead_.shrink_to_fit();
        aheadPos_ = 0;
    }
    if (failure_) {
        // Copied before the reset destroys it. The failure is thrown once; a further call returns
        // false.
        const Error e = *failure_;
        failure_.reset();
        throw e;
    }
    return false;
}

// Called through the session's settle() when something else needs the connection. Rows are decoded
// to Values at once, and the row in `result_` stays there, ahead of them in order.
void PgCursor::detach()
{
    assert(session_);
    const int n = static_cast<int>(columns_.size());
    try {
        while (session_) {
            ResultHandle r = session_->nextRow(*this);
            if (!r) break;
            for (int row = 0; row < PQntuples(r.get()); ++row) {
                std::vector<Value>& values = ahead_.emplace_back(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    ToValue out{values[static_cast<size_t>(i)]};
                    ReadCell(r.get(), row, i, columns_[static_cast<size_t>(i)].type, out);
                }
            }
        }
    } catch (const Error& e) {
        // Kept for this cursor's reader, not thrown: the caller here is another statement, which
        // has no part in this query's failure.
        failure_ = std::make_unique<Error>(e);
    }
    session_ = nullptr;
}

bool PgCursor::fetch(std::vector<Value>& row)
{
    if (!advance()) return false;
    if (fromAhead_) {
        // Each saved row is handed out once, so it can be moved from; its slot stays until the
        // whole buffer is cleared.
        row = std::move(ahead_[aheadPos_ - 1]);
        return true;
    }
    const int n = static_cast<int>(columns_.size());
    row.assign(static_cast<size_t>(n), Value());
    for (int i = 0; i < n; ++i) {
        ToValue out{row[static_cast<size_t>(i)]};
        ReadCell(result_.get(), next_, i, columns_[static_cast<size_t>(i)].type, out);
    }
    // Moves on only after the cells are read, since advance() leaves `next_` at the current row.
    ++next_;
    return true;
}

// Walks the same rows as fetch() and shares its position, so calls to the two may be mixed without
// repeating or skipping a row.
bool PgCursor::fetchRow(RowBuilder& row)
{
    if (!advance()) return false;
    if (fromAhead_) {
        row.setRow(ahead_[aheadPos_ - 1]);
        return true;
    }
    const int n = static_cast<int>(columns_.size());
    row.reset(n);
    for (int i = 0; i < n; ++i) {
        ToCell out{row, i};
        ReadCell(result_.get(), next_, i, columns_[static_cast<size_t>(i)].type, out);
    }
    ++next_;
    return true;
}

} // namespace db::postgres
