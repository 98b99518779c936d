// Conversions of database values, as a dataset field would convert them.
#include "platform/db/value.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"

#include <cmath>
#include <cstdio>

namespace db {

namespace {

// The clock parts are decoded only to decide whether a time follows the date: at midnight all
// three are zero and the date stands alone.
std::string DateTimeText(double days)
{
    orbex::DateParts p = orbex::DecodeDateTime(days);
    std::string s = orbex::DateToStr(days);
    if (p.hour || p.minute || p.second) s += " " + orbex::FormatDateTime("hh:nn:ss", days);
    return s;
}

int64_t RoundHalfAway(double v)
{
    // llround() has no defined result outside the range of int64_t, which ends near 9.223e18, so
    // NaN, the infinities and magnitudes beyond 9.2e18 are refused first.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        throw Error("'" + orbex::FloatToStr(v) + "' is not a valid integer value");
    return static_cast<int64_t>(std::llround(v));
}

// Text in the short date format ("dd/mm/yyyy[ hh:nn[:ss]]") to a date-time.
bool ParseShortDate(const std::string& text, double& out)
{
    int d = 0, m = 0, y = 0, h = 0, n = 0, s = 0;
    char tail[4] = {0};
    // sscanf() returns the number of fields filled: 3 for a date alone, 6 with hour, minute and
    // second, 7 when a non-blank character follows the seconds. Parts it does not reach keep their
    // zeros.
    int got = std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%1s", &d, &m, &y, &h, &n, &s, tail);
    if (got < 3 || got == 7) return false;
    // A two-digit year falls in this century: 24 becomes 2024 and 99 becomes 2099.
    if (y < 100) y += 2000;
    char iso[40];
    // The parts are rewritten as ISO text and ParseIsoDateTime() decides the result: "5/3/24 8:05"
    // goes on as "2024-03-05 08:05:00".
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
    return orbex::ParseIsoDateTime(iso, out);
}

} // namespace

std::string Value::asString() const
{
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return std::to_string(std::get<int64_t>(v_));
    case Kind::Float:
        return orbex::FloatToStr(std::get<double>(v_));
    case Kind::Text:
        return std::get<std::string>(v_);
    case Kind::DateTime:
        return DateTimeText(std::get<DateTimeValue>(v_).days);
    case Kind::Blob:
        return std::get<BlobValue>(v_).bytes;
    }
    return {};
}

double Value::asFloat() const
{
    switch (kind()) {
    case Kind::Null:
        return 0.0;
    case Kind::Integer:
        return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Float:
        return std::get<double>(v_);
    case Kind::DateTime:
        // The day count is returned with its fraction, so noon adds 0.5.
        return std::get<DateTimeValue>(v_).days;
    case Kind::Text: {
        const std::string& s = std::get<std::string>(v_);
        // Blank text counts as zero, as null does; other text must parse or the call throws.
        if (orbex::Trim(s).empty()) return 0.0;
        if (auto f = orbex::StrToFloatOpt(s)) return *f;
        throw Error("'" + s + "' is not a valid floating point value");
    }
    case Kind::Blob:
        throw Error("Invalid variant type conversion (blob to number)");
    }
    return 0.0;
}

int64_t Value::asInteger() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return std::get<int64_t>(v_);
    case Kind::Float:
        return RoundHalfAway(std::get<double>(v_));
    case Kind::DateTime:
        // Rounds to the nearest day instead of cutting the time off: 45000.75 gives 45001.
        return RoundHalfAway(std::get<DateTimeValue>(v_).days);
    case Kind::Text: {
        const std::string& s = std::get<std::string>(v_);
        if (orbex::Trim(s).empty()) return 0;
        // Whole numbers are tried first because a double cannot hold every int64_t:
        // 9007199254740993 would lose its last digit on the way through StrToFloatOpt().
        if (auto i = orbex::StrToIntOpt(s)) return *i;
        if (auto f = orbex::StrToFloatOpt(s)) return RoundHalfAway(*f);
        throw Error("'" + s + "' is not a valid integer value");
    }
    case Kind::Blob:
        throw Error("Invalid variant type conversion (blob to integer)");
    }
    return 0;
}

double Value::asDateTime() const
{
    switch (kind()) {
    case Kind::Null:
        return 0.0;
    case Kind::Integer:
        return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Float:
        return std::get<double>(v_);
    case Kind::DateTime:
        return std::get<DateTimeValue>(v_).days;
    case Kind::Text: {
        const std::string& s = std::get<std::string>(v_);
        std::string t = orbex::Trim(s);
        if (t.empty()) return 0.0;
        double d = 0;
        // The ISO form is tried before the short date form, which is the one asString() writes, so
        // a date turned into text can be read back.
        if (orbex::ParseIsoDateTime(t, d) || ParseShortDate(t, d)) return d;
        throw Error("'" + s + "' is not a valid date and time");
    }
    case Kind::Blob:
        throw Error("Invalid variant type conversion (blob to date)");
    }
    return 0.0;
}

bool Value::asBoolean() const
{
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Integer:
        return std::get<int64_t>(v_) != 0;
    case Kind::Float:
        return std::get<double>(v_) != 0.0;
    case Kind::DateTime:
        return std::get<DateTimeValue>(v_).days != 0.0;
    case Kind::Text: {
        // Trimming and upper-casing come first, so " sim " matches "SIM" below.
        std::string t = orbex::AsciiUpper(orbex::Trim(std::get<std::string>(v_)));
        if (t.empty() || t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") return false;
        if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "S" || t == "SIM" || t == "1") return true;
        // Text in neither list may still be a number: "2" is true and "00" is false.
        if (auto f = orbex::StrToFloatOpt(t)) return *f != 0.0;
        throw Error("'" + std::get<std::string>(v_) + "' is not a valid boolean value");
    }
    case Kind::Blob:
        // Only the length counts: a blob holding a single zero byte is true.
        return !std::get<BlobValue>(v_).bytes.empty();
    }
    return false;
}

} // namespace db
