// Text helpers with the semantics the system relies on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbex {

// Trim leading and trailing blanks and control characters (every byte <= ' ').
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Upper/lower case for the ASCII letters a-z only; other bytes stay as they are.
std::string AsciiUpper(const std::string& s);
std::string AsciiLower(const std::string& s);
bool SameText(const std::string& a, const std::string& b); // ASCII case-insensitive

// Integer conversion that accepts optional blanks and a sign; nullopt when not an integer.
std::optional<long long> StrToIntOpt(const std::string& s);
// Floating-point conversion ("1234.56", also "1234,56"); nullopt when not a number.
std::optional<double> StrToFloatOpt(const std::string& s);

// A number as text in the default way: integral values without decimals or separators,
// others with up to 15 significant digits and '.' as decimal separator.
std::string FloatToStr(double v);

// Number format with a picture of '0' and '#' digits, e.g. "0000" (at least four digits).
std::string FormatFloat(const std::string& picture, double v);

// Split on "\n" (a trailing "\r" of each line removed).
std::vector<std::string> SplitLines(const std::string& text);

// Replace every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to);

} // namespace orbex
