// Text helpers: trimming, ASCII case, number parsing and formatting in the
// way the system expects them (independent of the C locale).
#include "platform/base/strutils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace orbex {

// Trims, compares, parses, formats and splits text, working byte by byte with ASCII rules. The two
// parsers start from Trim()'s result and return nullopt rather than a partial value. The two
// number formatters let snprintf produce the digits and then rearrange them as text. The functions
// share no state, so they can be called in any order.
std::string Trim(const std::string& s)
{
    // The scans compare bytes as unsigned: where char is signed, a byte from 0x80 up would be
    // negative and be trimmed as if it were a blank. On an all-blank string b reaches e and the
    // result is empty.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string TrimLeft(const std::string& s)
{
    size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b);
}

std::string TrimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(0, e);
}

std::string AsciiUpper(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string AsciiLower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool SameText(const std::string& a, const std::string& b)
{
    // Equal lengths are also what makes b[i] valid in the loop below.
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::optional<long long> StrToIntOpt(const std::string& s)
{
    std::string t = Trim(s);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return std::nullopt;
    unsigned long long v = 0;
    // The magnitude is gathered unsigned because the negative range reaches one further than the
    // positive one.
    const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so v cannot overflow. At v = 922337203685477580 a final 7
        // still passes, while 8 passes only for a negative number.
        if (v > (limit - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    // The magnitude of the lowest value has no positive long long counterpart, so that value is
    // returned directly instead of by negation.
    if (neg) return v == 9223372036854775808ULL ? std::numeric_limits<long long>::min() : -static_cast<long long>(v);
    return static_cast<long long>(v);
}

std::optional<double> StrToFloatOpt(const std::string& s)
{
    std::string t = Trim(s);
    if (t.empty()) return std::nullopt;
    // Only digits, one sign, one decimal separator ('.' or ','), an exponent.
    std::string c;
    c.reserve(t.size());
    // These flags admit one separator in total, and none after the exponent: "1,234" reads as
    // 1.234, and "1.234,5" is refused.
    bool seenSep = false, seenDigit = false, seenExp = false;
    for (size_t i = 0; i < t.size(); ++i) {
        char ch = t[i];
        if (ch >= '0' && ch <= '9') {
            c += ch;
            seenDigit = true;
        } else if ((ch == '+' || ch == '-') && (i == 0 || t[i - 1] == 'e' || t[i - 1] == 'E'))
            c += ch;
        else if ((ch == '.' || ch == ',') && !seenSep && !seenExp) {
            c += '.';
            seenSep = true;
        } else if ((ch == 'e' || ch == 'E') && seenDigit && !seenExp) {
            c += 'e';
            seenExp = true;
        } else
            return std::nullopt;
    }
    // Refuses input such as "-" or ".", which passes the character checks without holding a digit.
    if (!seenDigit) return std::nullopt;
    // strtod follows the C locale's decimal point; retry with ',' should a
    // library have switched the locale.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(c.c_str(), &end);
    if (end == nullptr || *end != '\0') {
        // The locale uses ',' as decimal point: retry with it.
        std::string alt = c;
        for (char& ch : alt)
            if (ch == '.') ch = ',';
        v = std::strtod(alt.c_str(), &end);
        // Both attempts must consume the whole text; "1e" passes the scan above but stops at the
        // 'e' here.
        if (end == nullptr || *end != '\0') return std::nullopt;
    }
    // An exponent too large for a double, as in "1e999", comes back from strtod as infinity and
    // counts as no number.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Undoes a locale's decimal comma. The "%.15G" output carries no thousands separators, so a comma
// in it can only be the decimal point.
static std::string DotDecimal(std::string s)
{
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

std::string FloatToStr(double v)
{
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    // Whole values below 1e15 print in full through an integer; from 1e15 on, "%.15G" switches to
    // an exponent, so 1e15 becomes "1E15".
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        return buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s = DotDecimal(buf);
    // Exponent in the classic form: "1.5E20", "1E-5".
    size_t e = s.find('E');
    if (e != std::string::npos) {
        // printf writes a sign and at least two exponent digits. "1E-05" splits into "1" and
        // "-05", loses the sign and the leading zero, and is joined again as "1E-5".
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex = ex.substr(1);
        while (ex.size() > 1 && ex[0] == '0') ex = ex.substr(1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    return s;
}

std::string FormatFloat(const std::string& picture, double v)
{
    // Picture: optional literal prefix/suffix, integer digits ('0' forced, '#'
    // optional, ',' grouping by thousands), optional '.' and decimal digits.
    size_t first = picture.find_first_of("0#.,");
    if (first == std::string::npos) return picture;
    size_t last = picture.find_last_of("0#.,");
    std::string prefix = picture.substr(0, first), suffix = picture.substr(last + 1);
    // With "#,##0.0#" and 1234.5: two decimals at most, so the value scales to 123450, splits into
    // "1234" and "50", drops the optional zero and comes out as "1,234.5".
    std::string body = picture.substr(first, last - first + 1);
    size_t dot = body.find('.');
    std::string ip = dot == std::string::npos ? body : body.substr(0, dot);
    std::string dp = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    int minInt = 0, minDec = 0, maxDec = 0;
    bool group = false;
    for (char c : ip) {
        if (c == '0')
            ++minInt;
        else if (c == ',')
            group = true;
    }
    for (char c : dp) {
        if (c == '0') {
            ++minDec;
            ++maxDec;
        } else if (c == '#')
            ++maxDec;
    }

    bool neg = v < 0;
    double a = std::fabs(v);
    // Round half away from zero at maxDec decimals.
    double scale = std::pow(10.0, maxDec);
    double r = std::round(a * scale);
    // The largest double has 309 digits before the point, so the buffer holds whatever "%.0f"
    // writes.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    // Padded to at least one digit more than maxDec, so that the split below has an integer part:
    // 0.05 at two decimals gives "5", then "005", then "0" and "05".
    std::string digits = buf;
    while (static_cast<int>(digits.size()) <= maxDec) digits.insert(digits.begin(), '0');
    std::string intPart = digits.substr(0, digits.size() - static_cast<size_t>(maxDec));
    std::string decPart = digits.substr(digits.size() - static_cast<size_t>(maxDec));
    while (static_cast<int>(decPart.size()) > minDec && !decPart.empty() && decPart.back() == '0') decPart.pop_back();
    // Leading zeros of the integer part: keep at least minInt digits.
    size_t nz = intPart.find_first_not_of('0');
    // All zeros leave an empty integer part, which only the forced digits refill: 0.5 gives ".5"
    // with "#.0" but "0.5" with "0.0".
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    while (static_cast<int>(intPart.size()) < minInt) intPart.insert(intPart.begin(), '0');
    if (group && intPart.size() > 3) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            g += intPart[static_cast<size_t>(i)];
            // A comma follows a digit when a multiple of three digits remains, so in 1234567
            // commas come after the 1 and the 4.
            int rest = n - i - 1;
            if (rest > 0 && rest % 3 == 0) g += ',';
        }
        intPart = g;
    }
    std::string out = intPart;
    if (!decPart.empty()) out += "." + decPart;
    // A picture without forced digits, such as "#", would otherwise show nothing for zero.
    if (out.empty()) out = "0";
    bool allZero = out.find_first_of("123456789") == std::string::npos;
    // The sign depends on the rounded text: -0.004 with "0.00" gives "0.00", not "-0.00".
    if (neg && !allZero) out = "-" + out;
    return prefix + out + suffix;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes the end of the text, so empty text gives one empty line and "a\n" gives
    // "a" and an empty line, unlike StringList::setText().
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            std::string line = text.substr(start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
            break;
        }
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = nl + 1;
    }
    return out;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, and the loop would never end.
    if (from.empty()) return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Continues after the inserted text, so replacing "a" by "aa" does not match its own
        // output.
        pos += to.size();
    }
    return s;
}

} // namespace orbex
