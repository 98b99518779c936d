// The Oracle built-ins as plain C++ (see oracle_functions.h).
#include "platform/db/dialect/oracle_functions.h"

#include "platform/db/error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace db::dialect::oracle {

namespace {

// ---- UTF-8 -----------------------------------------------------------------

std::u32string Decode(const std::string& s)
{
    // A byte that does not begin a complete sequence becomes the code point of the same value. A
    // lone 0xE9 is therefore read as U+00E9, and Encode() writes it back as two bytes, so
    // malformed text does not come back byte for byte.
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the number of bytes that follow: 110 means one, 1110 two, 11110
        // three. A continuation byte found in first place gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For a longer sequence this asks whether its last byte lies beyond the end: a two-byte
        // lead at index 1 of a 2-byte string gives 2 >= 2 and is taken as stray. For a single byte
        // the limit is size + 1, so the test cannot hold.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out += static_cast<char32_t>(c); // a stray byte stands for itself
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // After a broken sequence the position moves by one byte, not by the expected length, so
        // the bytes behind the lead are looked at again on their own.
        if (!ok) {
            out += static_cast<char32_t>(c);
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string Encode(const std::u32string& s)
{
    // The size reserved is the number of code points, a lower bound of the bytes. The ranges
    // decide the length: U+00C9 (É) is below 0x800 and gives 0xC0 | 3 = 0xC3 and 0x80 | 9 = 0x89.
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Covers ASCII and the Latin-1 letters, whose two cases lie 32 apart; other alphabets pass
// unchanged. U+00F7 is the division sign inside that range, and ÿ has its capital outside the
// block, at U+0178.
char32_t UpperChar(char32_t c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    return c;
}

// The inverse of UpperChar(), leaving out U+00D7, the multiplication sign. ß (U+00DF) is in
// neither range and keeps its form in both directions.
char32_t LowerChar(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    return c;
}

// A letter is recognised by having another case in the two functions above, so a character they do
// not map, such as a Greek letter, counts as a separator for InitCap().
bool IsAlnum(char32_t c) { return (c >= '0' && c <= '9') || UpperChar(c) != c || LowerChar(c) != c; }

// Changes ASCII letters alone and keeps the byte length, so an index found in the result is also
// good for the original. FormatDate() and NumericCharacters() depend on this when they search one
// string and read from the other.
std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

[[noreturn]] void Fail(const std::string& message) { throw Error(message); }

// ---- names -------------------------------------------------------------------

const char* const kMonths[12] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                                 "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const char* const kMonthsShort[12] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                      "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
// ParseDate() accepts these as a last resort; FormatDate() writes the Portuguese names.
const char* const kMonthsEnglish[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const kDays[7] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                              "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};
// Index 0 is Sunday, matching the result of DayOfWeek(), which is used directly as the index.
const char* const kDaysShort[7] = {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SÁB"};

// Writes a name in the letter case of the format element: MON -> JAN, Mon -> Jan, mon -> jan.
std::string InCase(const std::string& upperName, const std::string& element)
{
    bool firstUpper = !element.empty() && element[0] >= 'A' && element[0] <= 'Z';
    bool secondUpper = element.size() > 1 && element[1] >= 'A' && element[1] <= 'Z';
    if (firstUpper && secondUpper) return upperName;
    // Lower() works on characters, so the Ç of MARÇO becomes ç, which an ASCII conversion would
    // leave in upper case.
    std::string lower = Lower(upperName);
    if (!firstUpper) return lower;
    std::u32string u = Decode(lower);
    if (!u.empty()) u[0] = UpperChar(u[0]);
    return Encode(u);
}

// Months run from 1. The century rule makes February of 1900 28 days long and that of 2000 29.
int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[(m - 1) % 12];
}

int DayOfWeek(const orbex::DateParts& d) // 0 = Sunday
{
    // The time is cleared so that the encoded value falls on the day itself. Day 0 is a Saturday,
    // hence the 6 added: day 1 gives (1 + 13) % 7 = 0, Sunday. The extra 7 keeps the remainder
    // positive for earlier dates: day -1 gives 12 % 7 = 5, Friday.
    orbex::DateParts p = d;
    p.hour = p.minute = p.second = p.msec = 0;
    long long days = static_cast<long long>(std::floor(orbex::EncodeDateTime(p)));
    // 1899-12-30 was a Saturday.
    return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

// Adds the lengths of the months already over: March 1st of 2024 gives 1 + 31 + 29 = 61.
int DayOfYear(const orbex::DateParts& d)
{
    int n = d.day;
    for (int m = 1; m < d.month; ++m) n += DaysInMonth(d.year, m);
    return n;
}

// The width is a minimum, so a longer value is written whole. 7 at width 2 gives "07", or "7" when
// FM suppresses the padding.
std::string Digits(long long v, int width, bool fm)
{
    char buf[32];
    if (fm)
        std::snprintf(buf, sizeof buf, "%lld", v);
    else
        std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

// The element of a date format at `i` (upper case), or "" for a single character.
std::string DateElement(const std::string& upper, size_t i)
{
    // The order decides the match: an element must stand before any other that is a prefix of it.
    // MONTH comes before MON, DDD before DD and D, HH24 before HH, SSSSS before SS; with D first,
    // "DD" would be read as two D elements.
    static const char* const elements[] = {"SYYYY", "SSSSS", "MONTH", "A.M.", "P.M.", "YYYY", "IYYY", "RRRR", "HH24",
                                           "HH12",  "YYY",   "DDD",   "DAY",  "MON",  "YY",   "RR",   "MM",   "DD",
                                           "DY",    "HH",    "MI",    "SS",   "AM",   "PM",   "FM",   "FX",   "CC",
                                           "WW",    "Y",     "D",     "Q",    "W",    "J"};
    for (const char* e : elements) {
        size_t n = std::char_traits<char>::length(e);
        if (upper.compare(i, n, e) == 0) return e;
    }
    return {};
}

} // namespace

// ---- numbers -----------------------------------------------------------------

double Decimal15(double v)
{
    // Gives the double nearest to v's decimal value at 15 significant digits, which removes binary
    // noise: 0.1 + 0.2 becomes 0.3. Whole numbers return unchanged, even those of more than 15
    // digits.
    if (!std::isfinite(v) || v == std::floor(v)) return v;
    // Quick way for the usual magnitudes: scale to 15 whole digits, round,
    // scale back (an exact power of ten, so the division is the nearest double
    // to the decimal, as strtod would give).
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double a = std::fabs(v);
    if (a >= 1e-7 && a < 1e15) {
        // The power that brings the value between 1e14 and 1e15. For 1.005 the logarithm's floor
        // is 0, so k is 14, the scaled value rounds to 100500000000000, and dividing by 1e14 gives
        // 1.005.
        int k = 14 - static_cast<int>(std::floor(std::log10(a)));
        if (k >= 0 && k <= 22) {
            double scaled = a * kPow10[k];
            // log10 may land just across a whole number near a power of ten; one step of k up or
            // down corrects it, within the bounds of the table.
            if (scaled >= 1e15 && k > 0)
                scaled = a * kPow10[--k];
            else if (scaled < 1e14 && k < 22)
                scaled = a * kPow10[++k];
            if (scaled >= 1e14 && scaled < 1e15) {
                double r = std::round(scaled) / kPow10[k];
                return v < 0 ? -r : r;
            }
        }
    }
    char buf[40];
    // Very small magnitudes, large fractional ones and cases the quick way did not settle go
    // through text, with the same 15 digits.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

// Rounds on the decimal value. 1.005 * 100 is slightly below 100.5 in binary; the inner
// Decimal15() makes it 100.5, which rounds to 101 and gives 1.01. Negative digits work left of the
// point: 1234 at -2 becomes 12.34, then 12, then 1200. Halves round away from zero.
double RoundDecimal(double v, long long digits, bool truncate)
{
    if (!std::isfinite(v)) return v;
    // Beyond 30 places there is nothing left of a double to round, and past 30 places to the left
    // the result is taken as 0. The limits also keep pow() within range.
    if (digits > 30) return v;
    if (digits < -30) return 0;
    double scale = std::pow(10.0, static_cast<double>(digits));
    double x = Decimal15(Decimal15(v) * scale);
    x = truncate ? std::trunc(x) : std::round(x);
    return Decimal15(x / scale);
}

std::string NumberText(double v)
{
    if (std::isnan(v)) return "NaN";
    // Infinity is written as "~" and "-~", as Oracle prints it.
    if (std::isinf(v)) return v > 0 ? "~" : "-~";
    // Whole numbers below 1e15 are written in full, and a negative zero loses its sign. From 1e15
    // on, %.15g below switches to an exponent: 1e15 gives "1E+15".
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        std::string s = buf;
        return s == "-0" ? "0" : s;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    if (s.find('e') != std::string::npos) {
        // 1.5e+20 -> 1.5E+20
        for (char& c : s)
            if (c == 'e') c = 'E';
        return s;
    }
    // Oracle's text form has no zero before the point: 0.5 becomes ".5" and -0.5 becomes "-.5".
    if (s.compare(0, 2, "0.") == 0)
        s.erase(0, 1);
    else if (s.compare(0, 3, "-0.") == 0)
        s.erase(1, 1);
    return s;
}

// Reads the format into elements, rounds the value to a string of digits, then lays these out from
// the right. 1234.5 with "9G999D99", decimal ',' and group '.', scales to 123450, splits into
// "1234" and "50", and gives " 1.234,50". The first blank is the place of the sign, so without FM
// the result here is one character longer than the elements.
std::string FormatNumber(double v, const std::string& format, char decimal, char group)
{
    std::string f = UpperAscii(format);
    bool fm = false, signLead = false, signTrail = false, miTrail = false, blankZero = false;
    std::string currency;
    std::vector<char> els; // '9', '0', 'G' (group), 'D' (decimal), 'V'
    for (size_t i = 0; i < f.size();) {
        // The two-letter elements are looked for before single characters, since neither F nor M
        // is an element by itself.
        if (f.compare(i, 2, "FM") == 0) {
            fm = true;
            i += 2;
            continue;
        }
        if (f.compare(i, 2, "MI") == 0) {
            miTrail = true;
            i += 2;
            continue;
        }
        char c = f[i];
        // An S read before any digit or separator element puts the sign in front; after one, it
        // puts the sign at the end.
        if (c == 'S') {
            (els.empty() ? signLead : signTrail) = true;
            ++i;
            continue;
        }
        if (c == 'B') {
            blankZero = true;
            ++i;
            continue;
        }
        if (c == '$') {
            currency = "$";
            ++i;
            continue;
        }
        if (c == 'L') {
            currency = "R$";
            ++i;
            continue;
        }
        if (c == '9' || c == '0') {
            els.push_back(c);
            ++i;
            continue;
        }
        if (c == ',' || c == 'G') {
            // A comma in the format overrides the separator passed in, for the whole number, while
            // G uses the one given. The point and D below follow the same rule.
            if (c == ',') group = ',';
            els.push_back('G');
            ++i;
            continue;
        }
        if (c == '.' || c == 'D') {
            if (c == '.') decimal = '.';
            els.push_back('D');
            ++i;
            continue;
        }
        if (c == 'V') {
            els.push_back('V');
            ++i;
            continue;
        }
        Fail("ORA-01481: invalid number format model '" + format + "'");
    }
    if (els.empty()) Fail("ORA-01481: invalid number format model '" + format + "'");

    // Split into integer and fraction elements; digits after V are integer digits of the scaled value.
    std::vector<char> intEls, fracEls;
    // `scale` counts the digit elements after V, by which the value is multiplied without a
    // decimal mark: 12.34 with "99V99" has scale 2 and prints the digits 1234.
    int scale = 0;
    bool afterDec = false, afterV = false;
    for (char e : els) {
        if (e == 'D') {
            // One D or one V may appear, and not both: the second of either kind ends here or in
            // the V branch.
            if (afterDec || afterV) Fail("ORA-01481: invalid number format model '" + format + "'");
            afterDec = true;
            continue;
        }
        if (e == 'V') {
            if (afterDec || afterV) Fail("ORA-01481: invalid number format model '" + format + "'");
            afterV = true;
            continue;
        }
        // Group marks after the decimal are dropped, so fracEls holds digit elements alone and its
        // size is the number of decimals.
        if (afterDec) {
            if (e != 'G') fracEls.push_back(e);
        } else {
            intEls.push_back(e);
            if (afterV && e != 'G') ++scale;
        }
    }
    int fracDigits = static_cast<int>(fracEls.size());
    // On the decimal value: 1.005 with two decimals prints 1.01.
    long double x = std::fabs(static_cast<long double>(Decimal15(v))) * std::pow(10.0L, scale + fracDigits);
    // Multiplying brings binary noise back, so the product is cleaned again before std::round()
    // sees it. From 1e15 on there is no fraction within 15 digits to protect.
    if (x < 1e15L) x = Decimal15(static_cast<double>(x));
    long double scaled = std::round(x);
    // The sign follows the rounded value: -0.001 with two decimals rounds to 0 and prints without
    // a minus.
    bool negative = v < 0 && scaled != 0;
    // The width counts separators and the decimal as well. A number that does not fit becomes that
    // many '#' plus one for the sign: 1234 with "999" gives "####".
    int width = static_cast<int>(els.size());
    auto overflow = [&]() { return std::string(static_cast<size_t>(width + 1), '#'); };
    if (scaled > 9.9e30L) return overflow();
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.0Lf", scaled);
    std::string all = buf;
    while (static_cast<int>(all.size()) <= fracDigits) all.insert(all.begin(), '0');
    // The zeros put in front above leave at least one digit for the integer part, so neither
    // substr() can run out of range. 0.05 with two decimals is "5", padded to "005" and split into
    // "0" and "05"; the leading zero is then removed.
    std::string intDigits = all.substr(0, all.size() - static_cast<size_t>(fracDigits));
    std::string fracText = all.substr(all.size() - static_cast<size_t>(fracDigits));
    while (!intDigits.empty() && intDigits[0] == '0') intDigits.erase(0, 1);

    int intDigitEls = 0;
    // Position of the leftmost '0' element; from there to the right, empty places are filled with
    // zeros. 12 with "9099" gives " 012". A value equal to the size means the format has no such
    // element.
    size_t zeroStart = intEls.size();
    for (size_t i = 0; i < intEls.size(); ++i) {
        if (intEls[i] == 'G') continue;
        ++intDigitEls;
        if (intEls[i] == '0' && zeroStart == intEls.size()) zeroStart = i;
    }
    if (static_cast<int>(intDigits.size()) > intDigitEls) return overflow();
    // With B a zero is blank at full width, or empty under FM. The test uses the rounded value, so
    // 0.001 with two decimals is blank too.
    if (blankZero && scaled == 0) return fm ? std::string() : std::string(static_cast<size_t>(width + 1), ' ');

    // Integer part, right to left. ' ' marks a padding position.
    std::string intOut(intEls.size(), ' ');
    // `k` walks the digits from the last to the first, and group elements take no digit. 12 with
    // "9,999" leaves " G 12" at this point.
    int k = static_cast<int>(intDigits.size()) - 1;
    for (int i = static_cast<int>(intEls.size()) - 1; i >= 0; --i) {
        char e = intEls[static_cast<size_t>(i)];
        if (e == 'G') {
            intOut[static_cast<size_t>(i)] = 'G';
            continue;
        }
        if (k >= 0)
            intOut[static_cast<size_t>(i)] = intDigits[static_cast<size_t>(k--)];
        else if (static_cast<size_t>(i) >= zeroStart)
            intOut[static_cast<size_t>(i)] = '0';
    }
    // Without any digit shown, a number whose integer part is zero shows one 0
    // (unless the format has fraction digits, as in .50).
    bool anyDigit = intOut.find_first_not_of(" G") != std::string::npos;
    if (!anyDigit && fracEls.empty()) {
        for (int i = static_cast<int>(intEls.size()) - 1; i >= 0; --i)
            if (intEls[static_cast<size_t>(i)] != 'G') {
                intOut[static_cast<size_t>(i)] = '0';
                break;
            }
    }
    // Group separators show only between digits.
    for (size_t i = 0; i < intOut.size(); ++i) {
        if (intOut[i] != 'G') continue;
        // A separator with no digit to its left turns into a blank: " G 12" becomes "   12".
        bool left = i > 0 && intOut.find_first_not_of(" G") < i;
        intOut[i] = left ? group : ' ';
    }
    std::string fracOut;
    if (afterDec) {
        fracOut = std::string(1, decimal) + fracText;
        // FM drops trailing zeros that stand on a '9' element and stops at the first '0' element
        // or other digit. 1.50 with "FM9.99" gives "1.5"; 1.00 keeps its decimal mark and gives
        // "1.".
        if (fm) {
            size_t keep = fracOut.size();
            for (size_t i = fracText.size(); i > 0; --i) {
                if (fracEls[i - 1] == '9' && fracText[i - 1] == '0')
                    keep = i; // position i in fracOut is digit i-1
                else
                    break;
            }
            fracOut.resize(keep);
        }
    }
    std::string body = intOut + fracOut;
    // The padding is split off so that sign and currency stand right against the digits: -12 with
    // "9999" gives "  -12", not "-  12".
    size_t firstSig = body.find_first_not_of(' ');
    if (firstSig == std::string::npos) firstSig = body.size();
    std::string pads = body.substr(0, firstSig), digits = body.substr(firstSig);
    std::string out;
    // S writes a plus or a minus. MI writes a minus or a blank at the end, and without either the
    // blank stands in front, which keeps columns of mixed signs aligned.
    if (signLead)
        out = pads + (negative ? "-" : "+") + currency + digits;
    else if (signTrail || miTrail)
        out = pads + currency + digits + (negative ? "-" : signTrail ? "+" : " ");
    else
        out = pads + (negative ? "-" : " ") + currency + digits;
    if (fm) {
        size_t b = out.find_first_not_of(' ');
        size_t e = out.find_last_not_of(' ');
        out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }
    return out;
}

// Returns the decimal character first, then the group character. A string that does not name the
// parameter gives '.' and ','.
std::pair<char, char> NumericCharacters(const std::string& nlsParams)
{
    std::string up = UpperAscii(nlsParams);
    size_t k = up.find("NLS_NUMERIC_CHARACTERS");
    if (k == std::string::npos) return {'.', ','};
    size_t eq = up.find('=', k);
    if (eq == std::string::npos) Fail("ORA-12702: invalid NLS parameter string used in SQL function");
    size_t b = nlsParams.find('\'', eq);
    // The value must be two single-byte characters between quotes, so the closing quote is
    // expected three places after the opening one. The length test comes first and keeps that
    // index inside the string.
    if (b == std::string::npos || b + 3 >= nlsParams.size() || nlsParams[b + 3] != '\'')
        Fail("ORA-12702: invalid NLS parameter string used in SQL function");
    char d = nlsParams[b + 1], g = nlsParams[b + 2];
    // Two equal characters, digits and signs are refused, as they could not be told from other
    // parts of a number.
    if (d == g || (d >= '0' && d <= '9') || (g >= '0' && g <= '9') || d == '+' || d == '-' || d == '<' || d == '>')
        Fail("ORA-12702: invalid NLS parameter string used in SQL function");
    return {d, g};
}

double ParseNumber(const std::string& text, const std::string& format)
{
    std::string s;
    std::string f = UpperAscii(format);
    // The format decides whether commas are skipped: "1,234.50" with "9,999.99" gives 1234.5,
    // while without a group element the comma reaches the character check and raises ORA-01722.
    bool groups = f.find(',') != std::string::npos || f.find('G') != std::string::npos;
    for (char c : text) {
        if (groups && c == ',') continue;
        if (c == '$') continue;
        s += c;
    }
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) Fail("ORA-01722: invalid number");
    s = s.substr(b, e - b + 1);
    // "12-" is turned into "-12". A lone "-" is left alone and fails below for want of a digit,
    // and "-12-" becomes "--12", whose second sign is refused.
    bool trailingMinus = !s.empty() && s.back() == '-' && s.size() > 1;
    if (trailingMinus) s = "-" + s.substr(0, s.size() - 1);
    bool digit = false;
    // Checks the characters before strtod(), which would otherwise also take "inf", "nan" and
    // hexadecimal numbers. A sign is allowed at the start or right after the exponent letter.
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            continue;
        }
        if ((c == '+' || c == '-') && (i == 0 || s[i - 1] == 'e' || s[i - 1] == 'E')) continue;
        if (c == '.' || c == 'e' || c == 'E') continue;
        Fail("ORA-01722: invalid number");
    }
    if (!digit) Fail("ORA-01722: invalid number");
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod() stops at the first character it cannot use, so "1.2.3" passes the character check
    // but is refused here.
    if (!end || *end != '\0') Fail("ORA-01722: invalid number");
    size_t vpos = f.find('V');
    // The reverse of V in FormatNumber(): "1234" with "99V99" has two digit elements after V and
    // gives 12.34.
    if (vpos != std::string::npos) {
        int digitsAfter = 0;
        for (size_t i = vpos + 1; i < f.size(); ++i)
            if (f[i] == '9' || f[i] == '0') ++digitsAfter;
        v /= std::pow(10.0, digitsAfter);
    }
    return v;
}

// ---- dates -------------------------------------------------------------------

std::optional<orbex::DateParts> StoredDate(const std::string& text)
{
    // Tests the YYYY-MM-DD shape before the full parse. Text that is not a date gives nullopt
    // instead of an error, so a caller can tell the two apart.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    double days = 0;
    if (!orbex::ParseIsoDateTime(text, days)) return std::nullopt;
    orbex::DateParts d = orbex::DecodeDateTime(days);
    // Rounds to the nearest whole second. The addition goes through the day number so that it
    // carries: 23:59:59.600 becomes midnight of the next day.
    if (d.msec >= 500) {
        d.msec = 0;
        d = orbex::DecodeDateTime(orbex::EncodeDateTime(d) + 1.0 / 86400.0);
    }
    d.msec = 0;
    return d;
}

// Fixed widths from year to second make the text of four-digit years sort in time order.
// Milliseconds are not written.
std::string StoreDate(const orbex::DateParts& d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

std::string FormatDate(const orbex::DateParts& d, const std::string& format)
{
    std::string up = UpperAscii(format);
    std::string out;
    bool fm = false;
    for (size_t i = 0; i < format.size();) {
        // Quoted text is copied from the format as given, not from the upper-case copy, so its
        // letter case stays.
        if (format[i] == '"') {
            size_t close = format.find('"', i + 1);
            if (close == std::string::npos) Fail("ORA-01821: date format not recognized");
            out += format.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // The element is recognised in the upper-case copy but kept as written too, because
        // InCase() takes the letter case of month and day names from it.
        std::string e = DateElement(up, i);
        if (e.empty()) {
            char c = format[i];
            bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (letter) Fail("ORA-01821: date format not recognized: '" + format + "'");
            out += c;
            ++i;
            continue;
        }
        std::string written = format.substr(i, e.size());
        i += e.size();
        if (e == "FM") {
            // FM is a switch: it holds for the elements after it until the next FM turns padding
            // on again.
            fm = !fm;
            continue;
        }
        if (e == "FX") continue;
        if (e == "YYYY" || e == "SYYYY" || e == "IYYY" || e == "RRRR")
            out += Digits(d.year, 4, fm);
        else if (e == "YYY")
            out += Digits(d.year % 1000, 3, fm);
        else if (e == "YY" || e == "RR")
            out += Digits(d.year % 100, 2, fm);
        else if (e == "Y")
            out += Digits(d.year % 10, 1, fm);
        else if (e == "CC")
            out += Digits((d.year + 99) / 100, 2, fm);
        else if (e == "Q")
            out += Digits((d.month + 2) / 3, 1, fm);
        else if (e == "MM")
            out += Digits(d.month, 2, fm);
        else if (e == "MON")
            out += InCase(kMonthsShort[d.month - 1], written);
        else if (e == "MONTH") {
            std::string name = InCase(kMonths[d.month - 1], written);
            // Nine is the length of FEVEREIRO, the longest month, so the text after the name lines
            // up. Length() counts characters, so Ç counts once although it takes two bytes.
            if (!fm) name += std::string(static_cast<size_t>(std::max(0LL, 9 - Length(name))), ' ');
            out += name;
        } else if (e == "DD")
            out += Digits(d.day, 2, fm);
        else if (e == "DDD")
            out += Digits(DayOfYear(d), 3, fm);
        else if (e == "D")
            out += Digits(DayOfWeek(d) + 1, 1, fm);
        else if (e == "DY")
            out += InCase(kDaysShort[DayOfWeek(d)], written);
        else if (e == "DAY") {
            std::string name = InCase(kDays[DayOfWeek(d)], written);
            // Thirteen is the length of SEGUNDA-FEIRA, the longest day name.
            if (!fm) name += std::string(static_cast<size_t>(std::max(0LL, 13 - Length(name))), ' ');
            out += name;
        } else if (e == "WW")
            out += Digits((DayOfYear(d) - 1) / 7 + 1, 2, fm);
        else if (e == "W")
            out += Digits((d.day - 1) / 7 + 1, 1, fm);
        else if (e == "J") {
            orbex::DateParts p = d;
            // Without its time the encoded value has no fraction that could affect the cast. Day 0
            // gives 2415019, so 1900-01-01, which is day 2, gives 2415021.
            p.hour = p.minute = p.second = p.msec = 0;
            out += Digits(static_cast<long long>(orbex::EncodeDateTime(p)) + 2415019, 7, fm);
        } else if (e == "HH24")
            out += Digits(d.hour, 2, fm);
        else if (e == "HH" || e == "HH12")
            out += Digits(d.hour % 12 == 0 ? 12 : d.hour % 12, 2, fm);
        else if (e == "MI")
            out += Digits(d.minute, 2, fm);
        else if (e == "SS")
            out += Digits(d.second, 2, fm);
        else if (e == "SSSSS")
            out += Digits(d.hour * 3600 + d.minute * 60 + d.second, 5, fm);
        else if (e == "AM" || e == "PM")
            out += InCase(d.hour < 12 ? "AM" : "PM", written);
        else if (e == "A.M." || e == "P.M.")
            out += InCase(d.hour < 12 ? "A.M." : "P.M.", written);
    }
    return out;
}

orbex::DateParts ParseDate(const std::string& text, const std::string& format)
{
    std::string up = UpperAscii(format);
    std::string in = UpperAscii(text);
    orbex::DateParts now = orbex::DecodeDateTime(orbex::Now());
    // Fields the format leaves out keep these values: the current year and month, day 1, midnight.
    // "10:30" with "HH24:MI" is the first of this month at 10:30. The current year also completes
    // YY, YYY and Y: in 2024, "75" read with YY is 2075.
    orbex::DateParts d;
    d.year = now.year;
    d.month = now.month;
    d.day = 1;
    d.hour = d.minute = d.second = d.msec = 0;
    bool pm = false, twelve = false;
    size_t p = 0;
    // Separators are anything but ASCII letters, digits and bytes from 0x80 up, so "15/01/2024"
    // can be read with "DD-MM-YYYY". A minus sign is skipped as well, so numbers come out without
    // a sign.
    auto skipSeparators = [&]() {
        while (p < in.size()) {
            unsigned char c = static_cast<unsigned char>(in[p]);
            bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c >= 0x80;
            if (alnum) break;
            ++p;
        }
    };
    // Takes at most the element's digits and is content with fewer, so "20240115" splits under
    // YYYYMMDD and "5/1/2024" reads under DD/MM/YYYY. No digit at all is an error.
    auto number = [&](int maxDigits, const char* what) -> long long {
        skipSeparators();
        size_t b = p;
        while (p < in.size() && p - b < static_cast<size_t>(maxDigits) && in[p] >= '0' && in[p] <= '9') ++p;
        if (p == b)
            Fail(std::string("ORA-01858: a non-numeric character was found where a numeric was expected (") + what +
                 ")");
        return std::atoll(in.substr(b, p - b).c_str());
    };
    // Returns the index of the longest name found at the current position, and moves past it; -1
    // leaves the position where the separators ended, so another list can be tried.
    auto name = [&](const char* const* names, int count) -> int {
        skipSeparators();
        int best = -1;
        size_t bestLen = 0;
        for (int k = 0; k < count; ++k) {
            std::string n = names[k];
            if (in.compare(p, n.size(), n) == 0 && n.size() > bestLen) {
                best = k;
                bestLen = n.size();
            }
        }
        if (best >= 0) p += bestLen;
        return best;
    };
    for (size_t i = 0; i < up.size();) {
        if (up[i] == '"') {
            size_t close = up.find('"', i + 1);
            if (close == std::string::npos) Fail("ORA-01821: date format not recognized");
            std::string lit = UpperAscii(format.substr(i + 1, close - i - 1));
            skipSeparators();
            // Quoted text of the format is optional in the input: the position moves only when the
            // literal is there.
            if (in.compare(p, lit.size(), lit) == 0) p += lit.size();
            i = close + 1;
            continue;
        }
        std::string e = DateElement(up, i);
        if (e.empty()) {
            char c = up[i];
            if (c >= 'A' && c <= 'Z') Fail("ORA-01821: date format not recognized: '" + format + "'");
            ++i; // separators match any separators in the text
            continue;
        }
        i += e.size();
        if (e == "FM" || e == "FX") continue;
        if (e == "YYYY" || e == "SYYYY" || e == "IYYY")
            d.year = static_cast<int>(number(4, "year"));
        else if (e == "RRRR" || e == "RR") {
            // The separators are skipped first so that the difference from `start` counts digits
            // alone. Up to two digits fall in the window 1950 to 2049: "24" gives 2024, "75" gives
            // 1975. Four digits stand as written.
            skipSeparators();
            size_t start = p;
            long long y = number(4, "year");
            if (p - start <= 2) y += y < 50 ? 2000 : 1900;
            d.year = static_cast<int>(y);
        } else if (e == "YY")
            d.year = static_cast<int>(now.year / 100 * 100 + number(2, "year"));
        else if (e == "YYY")
            d.year = static_cast<int>(now.year / 1000 * 1000 + number(3, "year"));
        else if (e == "Y")
            d.year = static_cast<int>(now.year / 10 * 10 + number(1, "year"));
        else if (e == "MM")
            d.month = static_cast<int>(number(2, "month"));
        else if (e == "MON" || e == "MONTH") {
            // Full names are tried before short ones: "JAN" would also match JANEIRO and leave
            // "EIRO" to spoil the rest of the text. The English forms come last, for input such as
            // "FEB".
            int m = name(kMonths, 12);
            if (m < 0) m = name(kMonthsShort, 12);
            if (m < 0) m = name(kMonthsEnglish, 12);
            if (m < 0) Fail("ORA-01843: not a valid month");
            d.month = m + 1;
        } else if (e == "DD")
            d.day = static_cast<int>(number(2, "day"));
        else if (e == "DDD") {
            // Counts from January 1st of the year known at this point, so the year element has to
            // come earlier in the format to have effect here. Day 60 is February 29th in 2024 and
            // March 1st in 2023.
            long long doy = number(3, "day of year");
            d.month = 1;
            d.day = 1;
            orbex::DateParts base = d;
            d = orbex::DecodeDateTime(orbex::EncodeDateTime(base) + static_cast<double>(doy - 1));
        } else if (e == "DY" || e == "DAY") {
            // The name must be a day of the week, but it is not compared with the date.
            if (name(kDays, 7) < 0 && name(kDaysShort, 7) < 0) Fail("ORA-01846: not a valid day of the week");
        } else if (e == "D")
            number(1, "day of week");
        else if (e == "HH24")
            d.hour = static_cast<int>(number(2, "hour"));
        else if (e == "HH" || e == "HH12") {
            d.hour = static_cast<int>(number(2, "hour"));
            // The conversion waits until the whole format is read, since the AM or PM mark may
            // stand before or after the hour.
            twelve = true;
        } else if (e == "MI")
            d.minute = static_cast<int>(number(2, "minutes"));
        else if (e == "SS")
            d.second = static_cast<int>(number(2, "seconds"));
        else if (e == "SSSSS") {
            // Splits seconds since midnight: 45000 gives 12:30:00. 86400 gives hour 24, which the
            // range check at the end refuses.
            long long s = number(5, "seconds");
            d.hour = static_cast<int>(s / 3600);
            d.minute = static_cast<int>(s / 60 % 60);
            d.second = static_cast<int>(s % 60);
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipSeparators();
            // Either mark of the format accepts either one in the text. The loop below then steps
            // over its letters and points.
            if (in.compare(p, 2, "PM") == 0 || in.compare(p, 4, "P.M.") == 0) pm = true;
            while (p < in.size() && (in[p] == 'A' || in[p] == 'P' || in[p] == 'M' || in[p] == '.')) ++p;
        } else {
            Fail("ORA-01821: date format not recognized: '" + format + "'");
        }
    }
    while (p < in.size() && static_cast<unsigned char>(in[p]) <= ' ') ++p;
    if (p < in.size()) Fail("ORA-01830: date format picture ends before converting entire input string");
    if (twelve) {
        // The remainder turns 12 into 0 before the half day is added: 12 AM is hour 0, 12 PM is 12
        // and 1 PM is 13. With HH24 the mark does not change the hour.
        if (d.hour < 1 || d.hour > 12) Fail("ORA-01849: hour must be between 1 and 12");
        d.hour = d.hour % 12 + (pm ? 12 : 0);
    }
    if (d.year < 1 || d.year > 9999) Fail("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    // The month is checked before the day, because DaysInMonth() uses it as an index into its
    // table.
    if (d.month < 1 || d.month > 12) Fail("ORA-01843: not a valid month");
    if (d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        Fail("ORA-01847: day of month must be between 1 and last day of month");
    if (d.hour > 23) Fail("ORA-01850: hour must be between 0 and 23");
    if (d.minute > 59) Fail("ORA-01851: minutes must be between 0 and 59");
    if (d.second > 59) Fail("ORA-01852: seconds must be between 0 and 59");
    return d;
}

// Counts in months since year 0, so years carry by themselves: January 2024 less one month gives
// 24287, which is December 2023. The last day of a month stays the last: February 29th plus one is
// March 31st. Other days are cut to the target's length: January 30th plus one is February 29th in
// 2024. The time is kept.
orbex::DateParts AddMonths(const orbex::DateParts& d, long long months)
{
    orbex::DateParts r = d;
    long long total = static_cast<long long>(d.year) * 12 + (d.month - 1) + months;
    r.year = static_cast<int>(total / 12);
    r.month = static_cast<int>(total % 12) + 1;
    bool lastDay = d.day == DaysInMonth(d.year, d.month);
    int dim = DaysInMonth(r.year, r.month);
    r.day = lastDay ? dim : std::min(d.day, dim);
    return r;
}

orbex::DateParts LastDay(const orbex::DateParts& d)
{
    // The copy keeps the time of day; only the day changes.
    orbex::DateParts r = d;
    r.day = DaysInMonth(d.year, d.month);
    return r;
}

namespace {

orbex::DateParts Ymd(int y, int m, int d)
{
    orbex::DateParts p;
    p.year = y;
    p.month = m;
    p.day = d;
    return p;
}

// Days since 1899-12-30 of a date's midnight.
long long DayNumber(const orbex::DateParts& d)
{
    // Adding a half before floor() rounds to the nearest whole day, so an encoded midnight that
    // lies slightly below its whole number does not fall on the day before.
    return static_cast<long long>(std::floor(orbex::EncodeDateTime(Ymd(d.year, d.month, d.day)) + 0.5));
}

orbex::DateParts FromDayNumber(long long n)
{
    orbex::DateParts p = orbex::DecodeDateTime(static_cast<double>(n));
    p.hour = p.minute = p.second = p.msec = 0;
    return p;
}

// The Monday of ISO week 1 of year y: the week that holds January 4th.
long long IsoYearStart(int y)
{
    // (DayOfWeek + 6) % 7 is the number of days since Monday: 0 for Monday, 6 for Sunday. January
    // 4th of 2024 is a Thursday, 3 days on, so the ISO year starts on January 1st.
    orbex::DateParts jan4 = Ymd(y, 1, 4);
    return DayNumber(jan4) - (DayOfWeek(jan4) + 6) % 7;
}

bool OneOf(const std::string& f, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (f == n) return true;
    return false;
}

} // namespace

// Oracle's date format models of TRUNC and ROUND. Each model names a period
// (century, year, ISO year, quarter, month, week, day, hour, minute); TRUNC
// gives its first moment and ROUND the first moment of the period nearest by
// Oracle's rules: a century from its year 50, a year from July 1st, a
// quarter from the 16th of its second month, a month from its 16th, a week
// from half its seven days, a day from noon, an hour from its 30th minute and
// a minute from its 30th second. The weeks of DAY/DY/D start on Sunday, as in
// the Brazilian territory.
orbex::DateParts TruncDate(const orbex::DateParts& d, const std::string& format, bool round)
{
    // An empty format means the day. Blanks around the model and its letter case do not matter.
    const std::string f = UpperAscii(TrimChars(format.empty() ? "DD" : format, " ", true, true));
    const long long day = DayNumber(d);
    const double dayPart = (d.hour * 3600.0 + d.minute * 60.0 + d.second) / 86400.0;
    orbex::DateParts start, next;
    bool up = false;
    // The week models differ in their first day alone; this sets both candidates from it. Half of
    // seven days is 3.5, so a week that starts on Monday rounds up from Thursday noon.
    auto weeks = [&](long long first) {
        start = FromDayNumber(first);
        next = FromDayNumber(first + 7);
        up = static_cast<double>(day - first) + dayPart >= 3.5;
    };
    if (OneOf(f, {"CC", "SCC"})) {
        // A century starts in its year 1: 2000 gives 1999 / 100 * 100 + 1 = 1901, and 2001 gives
        // 2001. So a year ending in 00 is the last of its century, and has to round up although
        // its remainder is 0.
        const int first = (d.year - 1) / 100 * 100 + 1;
        start = Ymd(first, 1, 1);
        next = Ymd(first + 100, 1, 1);
        up = d.year % 100 >= 50 || d.year % 100 == 0;
    } else if (OneOf(f, {"SYYYY", "YYYY", "YEAR", "SYEAR", "YYY", "YY", "Y", "RRRR", "RR"})) {
        start = Ymd(d.year, 1, 1);
        next = Ymd(d.year + 1, 1, 1);
        up = d.month >= 7;
    } else if (OneOf(f, {"IYYY", "IYY", "IY", "I"})) {
        // Days around New Year may belong to the neighbouring ISO year. January 1st of 2023 comes
        // before that ISO year's start on January 2nd, so it counts as 2022; December 30th of 2024
        // is already the first day of 2025.
        int iy = d.year;
        if (day < IsoYearStart(iy))
            --iy;
        else if (day >= IsoYearStart(iy + 1))
            ++iy;
        start = FromDayNumber(IsoYearStart(iy));
        next = FromDayNumber(IsoYearStart(iy + 1));
        up = day >= DayNumber(Ymd(iy, 7, 1));
    } else if (f == "Q") {
        // The integer division drops to the quarter's first month: August gives 7 / 3 * 3 + 1 = 7.
        const int first = (d.month - 1) / 3 * 3 + 1;
        start = Ymd(d.year, first, 1);
        next = AddMonths(start, 3);
        up = d.month == first + 2 || (d.month == first + 1 && d.day >= 16);
    } else if (OneOf(f, {"MONTH", "MON", "MM", "RM"})) {
        start = Ymd(d.year, d.month, 1);
        next = AddMonths(start, 1);
        up = d.day >= 16;
    } else if (f == "WW") {
        // WW weeks are blocks of seven days from January 1st, whatever its weekday: January 10th
        // is 9 days on, and 9 / 7 * 7 = 7 leads to January 8th.
        const long long jan1 = DayNumber(Ymd(d.year, 1, 1));
        weeks(jan1 + (day - jan1) / 7 * 7);
    } else if (f == "IW") {
        weeks(day - (DayOfWeek(d) + 6) % 7);
    } else if (f == "W") {
        // Blocks of seven days from the 1st of the month. The last one may run over its end: the
        // 30th belongs to the block from the 29th, and rounding up from there leads into the next
        // month.
        weeks(DayNumber(Ymd(d.year, d.month, 1)) + (d.day - 1) / 7 * 7);
    } else if (OneOf(f, {"DAY", "DY", "D"})) {
        weeks(day - DayOfWeek(d));
    } else if (OneOf(f, {"DDD", "DD", "J"})) {
        start = FromDayNumber(day);
        next = FromDayNumber(day + 1);
        up = d.hour >= 12;
    } else if (OneOf(f, {"HH", "HH12", "HH24"})) {
        start = d;
        start.minute = start.second = start.msec = 0;
        // Adding through the day number carries into the next day, month or year: 23:40 rounds up
        // to midnight of the next day.
        next = orbex::DecodeDateTime(orbex::EncodeDateTime(start) + 1.0 / 24);
        up = d.minute >= 30;
    } else if (f == "MI") {
        start = d;
        start.second = start.msec = 0;
        next = orbex::DecodeDateTime(orbex::EncodeDateTime(start) + 1.0 / 1440);
        up = d.second >= 30;
    } else {
        Fail("ORA-01898: too many precision specifiers ('" + format + "')");
    }
    orbex::DateParts r = round && up ? next : start;
    r.msec = 0;
    return r;
}

orbex::DateParts NextDay(const orbex::DateParts& d, const std::string& dayName)
{
    static const char* const names[7] = {"DOM", "SEG", "TER", "QUA", "QUI", "SEX", "SAB"};
    // The first three letters decide, so "seg", "Segunda" and "SEGUNDA-FEIRA" name the same day.
    // The accented capitals, two bytes each, are replaced by a plain A below, so that "Sábado"
    // matches SAB.
    std::string up = Upper(TrimChars(dayName, " ", true, true));
    for (const char* accented : {"\xC3\x81", "\xC3\x80", "\xC3\x82", "\xC3\x83"}) // Á À Â Ã
        for (size_t at = up.find(accented); at != std::string::npos; at = up.find(accented)) up.replace(at, 2, "A");
    int target = -1;
    for (int i = 0; i < 7; ++i)
        if (up.compare(0, 3, names[i]) == 0) target = i;
    if (target < 0) Fail("ORA-01846: not a valid day of the week ('" + dayName + "')");
    // The result lies 1 to 7 days ahead: from a Wednesday to Monday is (1 - 3 + 7) % 7 = 5, and
    // the same weekday gives a full week instead of 0.
    int ahead = (target - DayOfWeek(d) + 7) % 7;
    if (ahead == 0) ahead = 7;
    orbex::DateParts r = orbex::DecodeDateTime(orbex::EncodeDateTime(d) + ahead);
    // The time is copied from the original fields, so the way through a floating-point day number
    // cannot shift it by a second.
    r.hour = d.hour;
    r.minute = d.minute;
    r.second = d.second;
    r.msec = 0;
    return r;
}

std::optional<std::string> SubstrBytes(const std::string& s, long long start, std::optional<long long> length)
{
    const long long size = static_cast<long long>(s.size());
    // Positions are bytes counted from 1, with 0 read as 1 and negative ones counted from the end:
    // -2 in 5 bytes is position 4. An empty result is nullopt, as Oracle treats empty text as
    // null.
    if (start == 0) start = 1;
    if (start < 0) start += size + 1;
    if (start < 1 || start > size) return std::nullopt;
    if (length && *length < 1) return std::nullopt;
    size_t b = static_cast<size_t>(start - 1);
    size_t e = length ? static_cast<size_t>(std::min(size, start - 1 + *length)) : s.size();
    // A range that cuts a UTF-8 character leaves it out whole. In "aéb" (4 bytes), 2 bytes from
    // position 1 end inside é and give "a"; 2 bytes from position 3 start inside it and give "b".
    auto continuation = [&](size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
    while (b < e && continuation(b)) ++b;
    while (e > b && continuation(e)) --e; // back to the first byte of the character cut
    if (b >= e) return std::nullopt;
    return s.substr(b, e - b);
}

double MonthsBetween(const orbex::DateParts& a, const orbex::DateParts& b)
{
    double months = (a.year - b.year) * 12.0 + (a.month - b.month);
    // Equal days, or two month ends, give a whole number and the time is ignored: March 31st and
    // February 29th of 2024 are 1 month apart. Otherwise the rest counts in months of 31 days:
    // March 10th against February 5th, at the same time, is 1 + 5 / 31. The result is negative
    // when `a` is earlier.
    bool bothLast = a.day == DaysInMonth(a.year, a.month) && b.day == DaysInMonth(b.year, b.month);
    if (a.day == b.day || bothLast) return months;
    double secsA = a.hour * 3600.0 + a.minute * 60 + a.second, secsB = b.hour * 3600.0 + b.minute * 60 + b.second;
    return months + ((a.day - b.day) + (secsA - secsB) / 86400.0) / 31.0;
}

// ---- text ------------------------------------------------------------------

std::string Upper(const std::string& s)
{
    std::u32string u = Decode(s);
    for (char32_t& c : u) c = UpperChar(c);
    return Encode(u);
}

std::string Lower(const std::string& s)
{
    std::u32string u = Decode(s);
    for (char32_t& c : u) c = LowerChar(c);
    return Encode(u);
}

std::string InitCap(const std::string& s)
{
    std::u32string u = Decode(s);
    // A word starts after any character that IsAlnum() refuses, and a digit counts as its first
    // character: "o'neil 2ND" gives "O'Neil 2nd".
    bool start = true;
    for (char32_t& c : u) {
        if (IsAlnum(c)) {
            c = start ? UpperChar(c) : LowerChar(c);
            start = false;
        } else {
            start = true;
        }
    }
    return Encode(u);
}

long long Length(const std::string& s) { return static_cast<long long>(Decode(s).size()); }

std::optional<std::string> Substr(const std::string& s, long long start, std::optional<long long> length)
{
    std::u32string u = Decode(s);
    long long n = static_cast<long long>(u.size());
    // A length below 1 gives null, not empty text. Positions are characters here: in "ABCDE", -2
    // becomes index 3 and gives "DE", while -6 lies before the text and gives null.
    if (length && *length < 1) return std::nullopt;
    long long b;
    if (start == 0)
        b = 0;
    else if (start > 0)
        b = start - 1;
    else
        b = n + start;
    if (b < 0 || b >= n) return std::nullopt;
    // Limits the length to what is left behind the start, so a large length just means the rest of
    // the text.
    long long len = length ? std::min(*length, n - b) : n - b;
    return Encode(u.substr(static_cast<size_t>(b), static_cast<size_t>(len)));
}

long long Instr(const std::string& s, const std::string& sub, long long position, long long occurrence)
{
    // The occurrence is checked before the position, so a bad one raises an error even where
    // position 0 would give 0. An empty search text is not found.
    if (occurrence < 1) Fail("ORA-01428: argument '" + std::to_string(occurrence) + "' is out of range");
    if (position == 0) return 0;
    std::u32string u = Decode(s), v = Decode(sub);
    long long n = static_cast<long long>(u.size()), m = static_cast<long long>(v.size());
    if (m == 0 || m > n) return 0;
    long long found = 0;
    if (position > 0) {
        // The start moves one character at a time, so overlapping matches count: the second "AA"
        // in "AAA" is at 2. A position beyond the end finds nothing.
        for (long long i = position - 1; i + m <= n; ++i) {
            if (u.compare(static_cast<size_t>(i), static_cast<size_t>(m), v) == 0 && ++found == occurrence)
                return i + 1;
        }
    } else {
        // A negative position counts from the end and searches backwards, starting no later than
        // the last place where the text fits. For "AB" in "ABAB" from -1 that is the smaller of 3
        // and 2, and the result is position 3.
        for (long long i = std::min(n + position, n - m); i >= 0; --i) {
            if (u.compare(static_cast<size_t>(i), static_cast<size_t>(m), v) == 0 && ++found == occurrence)
                return i + 1;
        }
    }
    return 0;
}

std::string Pad(const std::string& s, long long length, const std::string& pad, bool left)
{
    std::u32string u = Decode(s), p = Decode(pad);
    if (length <= 0) return {};
    // Text that is too long loses its right end, for left padding as well: "ABCDE" at length 3
    // gives "ABC". An empty pad leaves shorter text as it is.
    if (static_cast<long long>(u.size()) >= length) return Encode(u.substr(0, static_cast<size_t>(length)));
    if (p.empty()) return Encode(u);
    // The pad repeats from its first character and is cut where the length is reached: "7" padded
    // on the left to 4 with "ab" gives "aba7".
    std::u32string fill;
    while (static_cast<long long>(fill.size() + u.size()) < length) fill += p[fill.size() % p.size()];
    return Encode(left ? fill + u : u + fill);
}

std::string TrimChars(const std::string& s, const std::string& set, bool leading, bool trailing)
{
    // `set` is a collection of characters, not a text to match: "xyxA" trimmed on the left with
    // "xy" gives "A". An empty set removes nothing.
    std::u32string u = Decode(s), chars = Decode(set);
    size_t b = 0, e = u.size();
    if (leading)
        while (b < e && chars.find(u[b]) != std::u32string::npos) ++b;
    if (trailing)
        while (e > b && chars.find(u[e - 1]) != std::u32string::npos) --e;
    return Encode(u.substr(b, e - b));
}

std::string Translate(const std::string& s, const std::string& from, const std::string& to)
{
    // A character of `from` without a partner in `to` is removed, and one listed twice uses its
    // first place. "2.5kg" with from ".k" and to "," gives "2,5g".
    std::u32string u = Decode(s), f = Decode(from), t = Decode(to), out;
    for (char32_t c : u) {
        size_t k = f.find(c);
        if (k == std::u32string::npos)
            out += c;
        else if (k < t.size())
            out += t[k];
    }
    return Encode(out);
}

bool Like(const std::string& value, const std::string& pattern, char32_t escape)
{
    std::u32string v = Decode(value), p = Decode(pattern);
    // Compile: tokens of literal characters, '_' (one) and '%' (any).
    struct Tok {
        int kind;
        char32_t c;
    }; // 0 literal, 1 one, 2 any
    std::vector<Tok> toks;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        // An escaped character becomes a literal token whatever it is, so "%" and "_" can be
        // matched as themselves. An escape of 0 means there is none.
        if (escape && c == escape) {
            if (i + 1 >= p.size()) Fail("ORA-01424: missing or illegal character following the escape character");
            toks.push_back({0, p[++i]});
        } else if (c == '%') {
            // Neighbouring "%" are joined into one token, since a second one would match nothing
            // more.
            if (toks.empty() || toks.back().kind != 2) toks.push_back({2, 0});
        } else if (c == '_') {
            toks.push_back({1, 0});
        } else {
            toks.push_back({0, c});
        }
    }
    // `starT` is the last "%" met and `starV` where the text after it is being tried. On a
    // mismatch the match resumes there, one character further. "abcb" against "a%b" first takes
    // the b at index 1, finds text left over, and tries again until the b at index 3 ends both.
    // Going back to the latest "%" is enough, as an earlier one could only reach the same places
    // later.
    size_t vi = 0, ti = 0, starT = std::string::npos, starV = 0;
    while (vi < v.size()) {
        if (ti < toks.size() && toks[ti].kind == 2) {
            starT = ti++;
            starV = vi;
            continue;
        }
        if (ti < toks.size() && (toks[ti].kind == 1 || toks[ti].c == v[vi])) {
            ++ti;
            ++vi;
            continue;
        }
        if (starT != std::string::npos) {
            ti = starT + 1;
            vi = ++starV;
            continue;
        }
        return false;
    }
    while (ti < toks.size() && toks[ti].kind == 2) ++ti;
    // The value is used up here; the pattern must be too, apart from a "%" at its end, which may
    // stand for nothing.
    return ti == toks.size();
}

} // namespace db::dialect::oracle
