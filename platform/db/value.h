// Values that travel between the database and the system: null, integer,
// float, text (UTF-8), date-time (days since 30 December 1899) and blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace db {

struct DateTimeValue {
    double days = 0;
    bool operator==(const DateTimeValue& o) const { return days == o.days; }
};

struct BlobValue {
    std::string bytes;
    bool operator==(const BlobValue& o) const { return bytes == o.bytes; }
};

class Value {
public:
    enum class Kind { Null, Integer, Float, Text, DateTime, Blob };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<int64_t>(v)) {}
    Value(long v) : v_(static_cast<int64_t>(v)) {}
    Value(long long v) : v_(static_cast<int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(DateTimeValue v) : v_(v) {}
    Value(BlobValue v) : v_(std::move(v)) {}

    static Value dateTime(double days) { return Value(DateTimeValue{days}); }
    static Value blob(std::string bytes) { return Value(BlobValue{std::move(bytes)}); }

    // In-place assignment for values rewritten row after row: a text or blob
    // keeps the storage it already has when it holds one of the same kind.
    void setNull() { v_.emplace<std::monostate>(); }
    void setInteger(int64_t v) { v_ = v; }
    void setFloat(double v) { v_ = v; }
    void setDateTime(double days) { v_ = DateTimeValue{days}; }
    void setText(const char* p, size_t n)
    {
        if (auto* s = std::get_if<std::string>(&v_))
            Overwrite(*s, p, n);
        else if (v_.index() != kBlobIndex)
            v_.emplace<std::string>().append(p, n); // nothing here that p may point into
        else
            v_ = std::string(p, n); // made before the blob goes: p may point into it
    }
    void setBlob(const char* p, size_t n)
    {
        if (auto* b = std::get_if<BlobValue>(&v_))
            Overwrite(b->bytes, p, n);
        else if (v_.index() != kTextIndex)
            v_.emplace<BlobValue>().bytes.append(p, n); // nothing here that p may point into
        else
            v_ = BlobValue{std::string(p, n)}; // made before the text goes: p may point into it
    }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Conversions. Null gives "" / 0 / 0.0. Text that is not a number gives an
    // exception (db::Error) from asFloat/asInteger, as a dataset conversion would.
    std::string asString()
        const; // integers as digits, floats in the default way, dates "dd/mm/yyyy hh:nn:ss" (time omitted at midnight), blobs as bytes
    double asFloat() const;
    int64_t asInteger() const; // floats rounded half away from zero
    double asDateTime() const; // text "YYYY-MM-DD[ HH:MM:SS]" is accepted
    bool asBoolean() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

    const std::variant<std::monostate, int64_t, double, std::string, DateTimeValue, BlobValue>& raw() const
    {
        return v_;
    }

private:
    // The places of std::string and BlobValue in v_. Setting one from bytes
    // held by the other must copy the bytes before the old value goes. An
    // emplace with no arguments constructs in place (one with arguments that
    // may throw goes through a temporary variant).
    static constexpr size_t kTextIndex = 3;
    static constexpr size_t kBlobIndex = 5;
    // s = [p, p+n) in the storage s has; clear and append cost less than
    // assign, which must allow for bytes taken from s itself.
    static void Overwrite(std::string& s, const char* p, size_t n)
    {
        if (p >= s.data() && p < s.data() + s.size()) {
            s.assign(p, n);
        } else {
            s.clear();
            s.append(p, n);
        }
    }
    std::variant<std::monostate, int64_t, double, std::string, DateTimeValue, BlobValue> v_;
    static_assert(std::is_same_v<std::variant_alternative_t<kTextIndex, decltype(v_)>, std::string>);
    static_assert(std::is_same_v<std::variant_alternative_t<kBlobIndex, decltype(v_)>, BlobValue>);
};

} // namespace db
