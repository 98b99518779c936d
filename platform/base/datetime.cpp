// Date-time values as days since 1899-12-30 with the time of day as the
// fraction. Negative values count days backwards while the fraction still
// runs forward within the day (-1.25 is 1899-12-29 06:00), as the classic
// representation does.
#include "platform/base/datetime.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace orbex {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of the shifted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down by 399 first to get the
    // floor; year -1 falls in era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0, and the 153/5 formula yields the month starts 0, 31, 61 and so on.
    // Adding -3 to an unsigned month wraps round to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the shifted year is 1969, era 4 and doe
    // 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: splits the day number into era, year of era and day of the March-based
// year, then turns the month back to 1 to 12.
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365; otherwise the last days of long
    // stretches would spill into the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next calendar year, undoing the shift made when encoding.
    y = static_cast<int>(yy + (m <= 2));
}

const long long kEpochOffset = 25569; // days from 1899-12-30 to 1970-01-01

std::string g_shortDateFormat = "dd/mm/yyyy";

std::string Pad(int v, int width)
{
    char buf[16];
    // Zeros fill on the left up to the width, and longer numbers are not cut: 7 in width 2 gives
    // 07.
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

} // namespace

double EncodeDateTime(const DateParts& p)
{
    long long days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) + kEpochOffset;
    double t = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
    // For days before the base date the time is subtracted, so the fraction keeps its size:
    // 1899-12-29 06:00 is day -1 with t 0.25, giving -1.25.
    return days >= 0 ? static_cast<double>(days) + t : static_cast<double>(days) - t;
}

DateParts DecodeDateTime(double value)
{
    DateParts p;
    // NaN and infinities have no calendar date; they return the defaults of DateParts, 1899-12-30
    // at midnight.
    if (!std::isfinite(value)) return p;
    double whole = std::trunc(value);
    // The sign belongs to the day count only, so -1.25 splits into day -1 and 0.25, read as 06:00.
    double frac = std::fabs(value - whole);
    // Rounds to the nearest millisecond, since a binary fraction can lie a hair under the exact
    // time and truncation would lose one.
    long long ms = std::llround(frac * 86400000.0);
    long long days = static_cast<long long>(whole);
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        days += value >= 0 ? 1 : -1;
    }
    CivilFromDays(days - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

double Now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    struct tm lt;
    localtime_r(&secs, &lt);
    DateParts p;
    // struct tm counts years from 1900 and months from 0.
    p.year = lt.tm_year + 1900;
    p.month = lt.tm_mon + 1;
    p.day = lt.tm_mday;
    p.hour = lt.tm_hour;
    p.minute = lt.tm_min;
    p.second = lt.tm_sec;
    p.msec = static_cast<int>(tv.tv_usec / 1000);
    return EncodeDateTime(p);
}

std::string FormatDateTime(const std::string& pattern, double value)
{
    DateParts p = DecodeDateTime(value);
    std::string out;
    size_t i = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // Counts how often the letter at i repeats, ignoring case; the run length picks the form, so
    // "YYYYMMDD" is read as runs of 4, 2 and 2.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && lower(pattern[i + n]) == c) ++n;
        return n;
    };
    while (i < pattern.size()) {
        char c = lower(pattern[i]);
        if (pattern[i] == '"' || pattern[i] == '\'') {
            char q = pattern[i];
            size_t end = pattern.find(q, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text; i then passes the
            // end and the loop stops.
            if (end == std::string::npos) end = pattern.size();
            out += pattern.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        size_t n = run(c);
        switch (c) {
        case 'y':
            out += n >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
            break;
        case 'm':
            // "m" is the month wherever it stands, even after hours; minutes need "n". Three or
            // more letters still give two digits, not a name.
            out += n >= 2 ? Pad(p.month, 2) : std::to_string(p.month);
            break;
        case 'd':
            out += n >= 2 ? Pad(p.day, 2) : std::to_string(p.day);
            break;
        case 'h':
            out += n >= 2 ? Pad(p.hour, 2) : std::to_string(p.hour);
            break;
        case 'n':
            out += n >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
            break;
        case 's':
            out += n >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
            break;
        case 'z':
            out += n >= 3 ? Pad(p.msec, 3) : std::to_string(p.msec);
            break;
        default:
            // Copies the original character, not its lowered form, and resets n to 1 so that
            // repeated literals such as "--" are each written.
            out += pattern[i];
            n = 1;
            break;
        }
        i += n;
    }
    return out;
}

void SetShortDateFormat(const std::string& pattern) { g_shortDateFormat = pattern; }
const std::string& ShortDateFormat() { return g_shortDateFormat; }

std::string DateToStr(double value) { return FormatDateTime(g_shortDateFormat, value); }

bool ParseIsoDateTime(const std::string& text, double& out)
{
    // YYYY-MM-DD, optionally followed by a blank or 'T' and HH:MM[:SS[.fff]].
    const std::string& s = text;
    // Checks the length before reading, so callers may pass a position past the end and simply get
    // false.
    auto digits = [&](size_t pos, size_t n, int& v) {
        if (pos + n > s.size()) return false;
        v = 0;
        for (size_t k = 0; k < n; ++k) {
            char c = s[pos + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    DateParts p;
    // The size test stands before the separators are read, since the first digit group only proves
    // four characters.
    if (!digits(0, 4, p.year) || s.size() < 10 || s[4] != '-' || !digits(5, 2, p.month) || s[7] != '-' ||
        !digits(8, 2, p.day))
        return false;
    p.hour = p.minute = p.second = p.msec = 0;
    size_t pos = 10;
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T') return false;
        ++pos;
        // Hours need minutes with them: "2024-01-05 10" is refused.
        if (!digits(pos, 2, p.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' || !digits(pos + 3, 2, p.minute))
            return false;
        pos += 5;
        if (pos < s.size()) {
            if (s[pos] != ':' || !digits(pos + 1, 2, p.second)) return false;
            pos += 3;
            if (pos < s.size()) {
                if (s[pos] != '.') return false;
                ++pos;
                int ms = 0, n = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // Digits past the third are read but dropped, not rounded: ".1239" gives 123
                    // ms.
                    if (n < 3) {
                        ms = ms * 10 + (s[pos] - '0');
                        ++n;
                    }
                    ++pos;
                }
                if (n == 0 || pos != s.size()) return false;
                // Scales short fractions up to milliseconds, so ".5" becomes 500.
                while (n < 3) {
                    ms *= 10;
                    ++n;
                }
                p.msec = ms;
            }
        }
    }
    // The month must be checked before it indexes mdays below. Hour 24 and second 60 are refused.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.hour > 23 || p.minute > 59 || p.second > 59) return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
    bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    int maxDay = mdays[p.month - 1] + (p.month == 2 && leap ? 1 : 0);
    if (p.day > maxDay) return false;
    // The output is written only here, so a failed parse leaves the caller's value as it was.
    out = EncodeDateTime(p);
    return true;
}

std::string ToIsoDateTime(double value)
{
    DateParts p = DecodeDateTime(value);
    char buf[40];
    // Milliseconds are left out, so parsing this text again gives the time cut to the whole
    // second.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

} // namespace orbex
