// Layout units. A report's positions are given in pixels at 96 per inch or in
// millimetres, and stay in those units; they are converted to the output
// device once, when an element is drawn.
//
// Part of the report engine; used by report.h and elements.h.
#pragma once

namespace report {

enum class Units { Pixels, Millimetres };

constexpr double kPixelsPerInch = 96.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

// How many layout units make one millimetre.
inline double UnitsPerMm(Units u) { return u == Units::Pixels ? kPixelsPerInch / kMmPerInch : 1.0; }
inline double MmToUnits(double mm, Units u) { return mm * UnitsPerMm(u); }
inline double UnitsToMm(double v, Units u) { return v / UnitsPerMm(u); }
// Pixels (96 per inch) in the report's units.
inline double PixelsToUnits(double px, Units u) { return u == Units::Pixels ? px : px * kMmPerInch / kPixelsPerInch; }

} // namespace report
