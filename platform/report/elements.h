// The printable elements of a band: labels, data texts bound to a dataset
// field, memos (fixed or from a field) that wrap at word boundaries and stretch
// downwards, system data (date and time of printing, page number), pictures
// and horizontal lines. Positions and sizes are in the report's units and are
// relative to the band; the band owns its elements.
//
// Part of report.h; used by report layouts.
#pragma once

#include "platform/base/stringlist.h"
#include "platform/report/font.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace db {
class Dataset;
class Field;
}

namespace report {

class Band;
class Report;

enum class Alignment { Left, Right, Center };
enum class ElementKind { Label, DBText, DBMemo, Memo, SysData, Image, Line };

class Element {
public:
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    ElementKind kind() const { return kind_; }
    Band* band() const { return band_; }
    Report* report() const;

    std::string name;
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    bool enabled = true; // a disabled element is not printed
    int tag = 0;         // free for the layout's own use
    Font font;           // over the report's font

protected:
    explicit Element(ElementKind k) : kind_(k) {}

private:
    friend class Band;
    ElementKind kind_;
    Band* band_ = nullptr;
};

// Elements that print text.
class TextElement : public Element {
public:
    Alignment alignment = Alignment::Left;
    // On: the text prints whole on one line whatever the width (aligned on the
    // element's box). Off: the text is cut at the box's right edge, or wrapped.
    bool autoSize = true;
    bool wordWrap = false;    // wrap at word boundaries to the width
    bool stretch = false;     // grow downwards to show every line (the band grows with it)
    bool transparent = false; // off: the box is painted in `color` first
    QColor color = Qt::white;
    // On: a line wider than the box ends in an ellipsis instead of being cut
    // at the edge, and wrapping never breaks a word (a word wider than the box
    // is shown elided on its own line).
    bool ellipsis = false;
    // With `ellipsis`: how far a line may print past the box (on the side away
    // from its alignment) before it is elided, e.g. into the gap to the next column.
    double overhang = 0;
    // When set on a right-aligned wrapping text: the box widens leftwards, no
    // further than this position, before the text wraps.
    std::optional<double> widenLeftTo;

protected:
    using Element::Element;
};

class Label : public TextElement {
public:
    Label() : TextElement(ElementKind::Label) {}
    std::string caption;
};

// A field's value in the current row of a dataset (the report's dataset when
// `dataSet` is not set).
class DBText : public TextElement {
public:
    DBText() : TextElement(ElementKind::DBText) {}
    db::Dataset* dataSet = nullptr;
    std::string fieldName;
    // How the value reads; the field's text when not set.
    std::function<std::string(const db::Field&)> displayText;

protected:
    explicit DBText(ElementKind k) : TextElement(k) {}
};

// A field's text, wrapped at word boundaries, keeping its line breaks and empty
// lines, and stretching downwards.
class DBMemo : public DBText {
public:
    DBMemo() : DBText(ElementKind::DBMemo)
    {
        autoSize = false;
        wordWrap = true;
        stretch = true;
    }
};

// Fixed lines of text, wrapped and stretching like a DBMemo.
class Memo : public TextElement {
public:
    Memo() : TextElement(ElementKind::Memo)
    {
        autoSize = false;
        wordWrap = true;
        stretch = true;
    }
    orbex::StringList lines;
};

enum class SysDataKind { DateTime, Date, Time, PageNumber };

// Data of the print run: the date and time the run started (the same on every
// page) or the page number, after an optional fixed text.
class SysData : public TextElement {
public:
    SysData() : TextElement(ElementKind::SysData) {}
    SysDataKind data = SysDataKind::DateTime;
    std::string text; // printed before the data
};

class Image : public Element {
public:
    Image() : Element(ElementKind::Image) {}
    QImage picture;      // a null picture prints nothing
    bool stretch = true; // fill the box; off: natural size at 96 pixels per inch, cut to the box
};

// A horizontal line along the element's top, `width` long.
class Line : public Element {
public:
    Line() : Element(ElementKind::Line) {}
    double penWidth = 1; // points
    QColor color = Qt::black;
};

} // namespace report
