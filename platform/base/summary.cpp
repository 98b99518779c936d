// Footer summaries: the running figures of a column and the display-format
// rendering of the result. Used by the toolkit's grids; no Qt here.
#include "platform/base/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orbex {

// Accumulates a column's values and turns a figure into footer text. add() updates count, sum and
// extremes as values arrive, so result() can answer for each kind without the values being kept.
// FormatSummary() uses none of that state: it scans the format once, sorting it into prefix,
// number pattern and suffix, then renders the number and joins the three.
void SummaryTotals::add(double x)
{
    // The first value seeds both extremes; starting from the initial 0 would make 0 the minimum of
    // 5 and 7.
    if (n_ == 0) min_ = max_ = x;
    min_ = std::min(min_, x);
    max_ = std::max(max_, x);
    sum_ += x;
    ++n_;
}

double SummaryTotals::result(SummaryKind kind, long long rowCount) const
{
    switch (kind) {
    case SummaryKind::Sum:
        return sum_;
    case SummaryKind::Min:
        return min_;
    case SummaryKind::Max:
        return max_;
    case SummaryKind::Count:
        return static_cast<double>(rowCount);
    case SummaryKind::Average:
        // Divides by the values added, not by rowCount: 10, 20 and a null over three rows average
        // 15, while Count gives 3.
        return n_ ? sum_ / static_cast<double>(n_) : 0;
    case SummaryKind::None:
        break;
    }
    return 0;
}

namespace {

// Inserts `sep` between each group of three digits of a run of digits.
std::string GroupThousands(const std::string& digits, const std::string& sep)
{
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        size_t rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0) out += sep;
    }
    return out;
}

} // namespace

std::string FormatSummary(const std::string& displayFormat, double value, const NumberSeparators& sep)
{
    if (displayFormat.empty()) {
        if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", value);
        return buf;
    }
    // Literal text outside the number pattern, quoted text always literal.
    std::string prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool group = false, inNumber = false, afterNumber = false, decimal = false;
    for (size_t i = 0; i < displayFormat.size(); ++i) {
        char ch = displayFormat[i];
        if (ch == '"' || ch == '\'') {
            size_t j = displayFormat.find(ch, i + 1);
            // A quote left open takes the rest of the format as literal text.
            std::string lit = displayFormat.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
            (inNumber || afterNumber ? suffix : prefix) += lit;
            if (inNumber) {
                inNumber = false;
                afterNumber = true;
            }
            if (j == std::string::npos) break;
            i = j;
            continue;
        }
        // Only the first number pattern counts. Once it has ended, even by a quoted piece, later
        // digits and separators are copied to the suffix.
        bool numeric = ch == '0' || ch == '#' || ((ch == ',' || ch == '.') && !afterNumber);
        if (numeric && !afterNumber) {
            inNumber = true;
            // A comma after the decimal point leaves grouping as it was.
            if (ch == ',')
                group = !decimal || group;
            else if (ch == '.')
                decimal = true;
            else if (decimal)
                (ch == '0' ? decZeros : decHashes)++;
            else if (ch == '0')
                ++intZeros;
            continue;
        }
        if (inNumber) {
            inNumber = false;
            afterNumber = true;
        }
        (afterNumber ? suffix : prefix) += ch;
    }
    int decimals = decZeros + decHashes;
    std::string num;
    if (decimals == 0) {
        long long n = static_cast<long long>(std::round(value));
        num = std::to_string(std::llabs(n));
        // Zeros are added before grouping, so 7 with "0,000" becomes "0007" and then "0,007".
        if (static_cast<int>(num.size()) < intZeros) num.insert(0, static_cast<size_t>(intZeros) - num.size(), '0');
        if (group) num = GroupThousands(num, sep.group);
        // Tests the rounded number, so -0.4 without decimals shows no minus.
        if (n < 0) num.insert(0, 1, '-');
    } else {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
        std::string digits = buf;
        size_t dot = digits.find('.');
        std::string intPart = digits.substr(0, dot), decPart = digits.substr(dot + 1);
        // Optional decimals drop trailing zeros.
        if (decHashes)
            while (static_cast<int>(decPart.size()) > decZeros && decPart.back() == '0') decPart.pop_back();
        num = group ? GroupThousands(intPart, sep.group) : intPart;
        // When all decimals were optional zeros the separator goes too: 3 with "0.##" gives "3".
        if (!decPart.empty()) num += sep.decimal + decPart;
        if (value < 0) num.insert(0, 1, '-');
    }
    return prefix + num + suffix;
}

} // namespace orbex
