// Footer summaries of a grid column: the running figures over a column's
// values (sum, minimum, maximum, count, average) and the display format that
// turns the figure into the footer's text ("Total:,0" -> "Total:1.234").
//
// Plain C++ with no Qt, so that the toolkit's grids and anything without a
// display (reports, tests) compute and format a summary the same way. The
// separators are given by the caller, which knows the locale.
#pragma once

#include <string>

namespace orbex {

enum class SummaryKind { None, Sum, Min, Max, Count, Average };

// The figures of one column, fed with its non-null values.
class SummaryTotals {
public:
    void add(double x);
    long long values() const { return n_; }
    // The figure of `kind`; Count is `rowCount`, the rows the summary covers
    // (nulls included). Nothing added gives 0.
    double result(SummaryKind kind, long long rowCount) const;

private:
    long long n_ = 0;
    double sum_ = 0, min_ = 0, max_ = 0;
};

struct NumberSeparators {
    std::string group = ",";
    std::string decimal = ".";
};

// Formats a summary value with a display format: literal text around a number
// pattern (quoted text is always literal); ",0" is an integer grouped by
// thousands, "0.00" and ",0.00" give fixed decimals, '#' decimals are dropped
// when zero, leading '0's give a minimum of integer digits. An empty format
// gives the plain number (no separators, up to 15 significant digits).
std::string FormatSummary(const std::string& displayFormat, double value, const NumberSeparators& sep);

} // namespace orbex
