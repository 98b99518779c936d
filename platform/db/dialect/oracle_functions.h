// The Oracle built-ins as plain C++: number and date format models (TO_CHAR,
// TO_DATE, TO_NUMBER), the text functions on characters rather than bytes,
// case-sensitive LIKE, and numbers written as Oracle writes them. A backend
// that lacks a built-in registers these (the embedded backend registers all
// of them as SQL functions). Errors are db::Error with Oracle's code.
//
// Dates travel as text "YYYY-MM-DD HH:MM:SS" (the embedded backend's storage).
// Month and day names are Brazilian Portuguese (the host's NLS language);
// D and G in number formats are "." and ",".
#pragma once

#include "platform/base/datetime.h"

#include <optional>
#include <string>
#include <utility>

namespace db::dialect::oracle {

// A binary floating-point number as the decimal it stands for: the nearest
// double to its first 15 significant digits (1.0049999999999999 -> 1.005,
// 0.30000000000000004 -> 0.3). Amounts are decimals; this drops the binary
// residue that arithmetic on them leaves.
double Decimal15(double v);

// ROUND/TRUNC of a number to `digits` decimal places, on its decimal value:
// ROUND(1.005, 2) = 1.01, TRUNC(0.29, 2) = 0.29.
double RoundDecimal(double v, long long digits, bool truncate);

// A number as Oracle writes it without a format: 5, 1.5, .5, -.25.
std::string NumberText(double v);

// TO_CHAR(number, format), e.g. 1234.5 with 'FM00000000000V00' -> "0000000123450".
// D and G print `decimal` and `group`; '.' and ',' in the format always print themselves.
std::string FormatNumber(double v, const std::string& format, char decimal = '.', char group = ',');

// The decimal and group characters of TO_CHAR's third argument,
// 'NLS_NUMERIC_CHARACTERS = '',.''' (other NLS parameters are ignored).
// Throws ORA-12702 for a setting it cannot read.
std::pair<char, char> NumericCharacters(const std::string& nlsParams);

// TO_CHAR(date, format), e.g. 'DD/MM/YYYY HH24:MI:SS'.
std::string FormatDate(const orbex::DateParts& d, const std::string& format);

// TO_DATE(text, format). Separators are matched leniently, as Oracle does
// (a '/' in the text matches a '-' in the format).
orbex::DateParts ParseDate(const std::string& text, const std::string& format);

// A date in the storage form ("YYYY-MM-DD[ HH:MM:SS]"); nullopt when it is not one.
std::optional<orbex::DateParts> StoredDate(const std::string& text);
std::string StoreDate(const orbex::DateParts& d);

// TO_NUMBER(text[, format]); throws ORA-01722 for text that is not a number.
double ParseNumber(const std::string& text, const std::string& format = {});

// Text functions on UTF-8 characters (SUBSTR counts characters).
std::string Upper(const std::string& s); // a-z and the Latin-1 letters
std::string Lower(const std::string& s);
std::string InitCap(const std::string& s);
std::optional<std::string> Substr(const std::string& s, long long start, std::optional<long long> length);
long long Instr(const std::string& s, const std::string& sub, long long position, long long occurrence);
std::string Pad(const std::string& s, long long length, const std::string& pad, bool left);
std::string TrimChars(const std::string& s, const std::string& set, bool leading, bool trailing);
std::string Translate(const std::string& s, const std::string& from, const std::string& to);
long long Length(const std::string& s);

// LIKE with % and _, case-sensitive; `escape` 0 for none.
bool Like(const std::string& value, const std::string& pattern, char32_t escape);

// Date arithmetic of ADD_MONTHS and LAST_DAY; TRUNC/ROUND of a date by every
// format model Oracle has (CC, YYYY, IYYY, Q, MM, WW, IW, W, DAY, DD, HH, MI
// and their other spellings), ORA-01898 for another.
orbex::DateParts AddMonths(const orbex::DateParts& d, long long months);
orbex::DateParts LastDay(const orbex::DateParts& d);
orbex::DateParts TruncDate(const orbex::DateParts& d, const std::string& format, bool round);
double MonthsBetween(const orbex::DateParts& a, const orbex::DateParts& b);

// NEXT_DAY(d, day): the first date after d (same time of day) that falls on
// the week day named in Portuguese, by its name or its three-letter
// abbreviation (what follows the abbreviation is not read); ORA-01846 for a
// name it does not know.
orbex::DateParts NextDay(const orbex::DateParts& d, const std::string& dayName);

// SUBSTRB(s, start, length): SUBSTR counted in the bytes of the database
// character set, UTF-8; a character the cut splits is left out.
std::optional<std::string> SubstrBytes(const std::string& s, long long start, std::optional<long long> length);

} // namespace db::dialect::oracle
