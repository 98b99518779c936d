// Fonts of report elements. An element states only what differs from the
// report's font (an empty family or a zero size means "as the report"), so a
// heading can be "bold, the rest from the report". The font families the
// layouts name (Arial, Tahoma) are mapped once to metric-compatible fonts
// installed on the machine.
//
// Part of the report engine; used by report.h and elements.h.
#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <string>

namespace report {

struct Font {
    std::string family; // empty: inherited
    double size = 0;    // points; 0: inherited
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<QColor> color;

    static Font make(std::string family, double size, bool bold = false, bool italic = false)
    {
        Font f;
        f.family = std::move(family);
        f.size = size;
        f.bold = bold;
        f.italic = italic;
        return f;
    }
};

// `own` over `parent`: every setting `own` leaves open comes from `parent`.
Font ResolveFont(const Font& own, const Font& parent);

// A complete font as a QFont (point size, style), and its colour (black by default).
QFont ToQFont(const Font& f);
QColor FontColor(const Font& f);

// Maps Arial to an installed font with its metrics (Liberation Sans), and
// Tahoma and MS Sans Serif to DejaVu Sans, as the toolkit does on screen.
// Safe to call many times; reports call it themselves.
void InstallFontSubstitutes();

} // namespace report
