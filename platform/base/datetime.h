// Date-time values as the system counts them: days since 30 December 1899,
// with the time of day as the fraction. Conversions to and from calendar
// parts, the clock, and the few text formats the system uses.
#pragma once

#include <string>

namespace orbex {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Days since 1899-12-30 for a calendar date and time.
double EncodeDateTime(const DateParts& p);
DateParts DecodeDateTime(double value);

// The local clock as a date-time.
double Now();

// Formats with the classic picture letters: yyyy, yy, mm, dd, hh, nn, ss, zzz,
// and "/" and ":" taken literally. Letter case does not matter ("YYYYMMDD").
std::string FormatDateTime(const std::string& pattern, double value);

// The process-wide short date format (the library sets "dd/mm/yyyy" at start-up).
void SetShortDateFormat(const std::string& pattern);
const std::string& ShortDateFormat();
// The value as text in the short date format.
std::string DateToStr(double value);

// "YYYY-MM-DD HH:MM:SS" (also "YYYY-MM-DD" alone) to a date-time; false when malformed.
bool ParseIsoDateTime(const std::string& text, double& out);
// Date-time to "YYYY-MM-DD HH:MM:SS".
std::string ToIsoDateTime(double value);

} // namespace orbex
