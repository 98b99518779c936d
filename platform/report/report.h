// The banded report: a page (A4 by default, portrait or landscape, margins in
// millimetres), a default font, the layout units, and bands printed in this
// order on every page:
//
//   page header      every page, at the top margin
//   column header    every page, under the page header
//   detail           once per row of the dataset (first() .. next() until eof)
//   page footer      every page including the last, at the bottom margin
//
// A band grows when a stretching element needs more room; a detail band taller
// than what is left of the page moves to the next page, and one taller than a
// whole page is split line by line across pages.
//
// Events: the report's beforePrint runs once at the start of every print run
// (PDF, preview page set-up, printer) and may cancel it; a band's beforePrint
// runs each time the band is about to print and may skip that print.
// Positions and fonts of a band's elements are read when the band first prints
// in a run; texts, pictures and the enabled flags at every print.
//
// A report with an empty dataset prints one page of headers and footers, or
// nothing at all when printIfEmpty is off.
//
// Stands on Qt, the toolkit (preview window) and the database engine (data texts); used by report layouts and by hosts (printer and preview hooks).
#pragma once

#include "platform/base/exceptions.h"
#include "platform/report/elements.h"
#include "platform/report/font.h"
#include "platform/report/units.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewDialog;

namespace db {
class Dataset;
}

namespace report {

class Report;

// Failures of the report engine (an output that cannot be opened).
class Error : public orbex::Exception {
public:
    using orbex::Exception::Exception;
};

// The output device could not be opened (no printer, an unwritable file).
class OutputError : public Error {
public:
    using Error::Error;
};

enum class Orientation { Portrait, Landscape };
enum class BandType { PageHeader, ColumnHeader, Detail, PageFooter };

class Band {
public:
    Band(Report& report, BandType type, std::string name);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;
    ~Band();

    BandType type() const { return type_; }
    Report& report() const { return report_; }
    std::string name;
    double height = 0;        // report units; grows at print time with stretching content
    QColor color = Qt::white; // background
    bool topLine = false;     // a line along the band's top edge
    bool enabled = true;
    // Before each print of the band; set `print` false to skip it this time.
    std::function<void(Band&, bool& print)> beforePrint;

    // The band's width: the page's printable width, in report units (whole
    // pixels, rounded down, when the report is laid out in pixels).
    double width() const;

    // A new element placed 10 pixels to the right of the rightmost element of
    // the band (the first one a few pixels from the band's left edge), at top 0,
    // with a default size.
    template <class T>
    T& add(std::string elementName = {})
    {
        auto owned = std::make_unique<T>();
        T& e = *owned;
        adopt(std::move(owned), std::move(elementName));
        return e;
    }
    // Frees an element of this band (the pointer is no longer valid).
    void remove(Element* element);

    const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
    Element* find(const std::string& elementName) const;

    static constexpr double kFirstLeftPx = 4; // where the first placed element starts
    static constexpr double kGapPx = 10;      // between placed elements

private:
    void adopt(std::unique_ptr<Element> e, std::string elementName);
    Report& report_;
    BandType type_;
    std::vector<std::unique_ptr<Element>> elements_;
};

struct Margins {
    double left = 10, top = 10, right = 10, bottom = 10; // millimetres
};

class Report {
public:
    explicit Report(Units units = Units::Pixels);
    virtual ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    Units units() const { return units_; }

    // The paper in portrait (A4 unless set), in millimetres.
    void setPaperSize(double widthMm, double heightMm);
    double paperWidthMm() const { return paperW_; }
    double paperHeightMm() const { return paperH_; }
    Orientation orientation = Orientation::Portrait;
    Margins margins;
    // The page as oriented, in millimetres.
    double pageWidthMm() const;
    double pageHeightMm() const;
    // The printable width (page width minus the side margins) in report units;
    // whole pixels, rounded down, when laid out in pixels.
    double printableWidth() const;

    Font font = Font::make("Arial", 10);
    db::Dataset* dataSet = nullptr;
    bool printIfEmpty = true;
    std::string previewCaption = "Visualização";
    // The preview also offers "Exportar CSV" (exportToCsv): listings, whose
    // detail band is one row of columns.
    bool csvExport = false;

    // Before every print run; set `print` false to cancel the run.
    std::function<void(Report&, bool& print)> beforePrint;

    Band& addBand(BandType type, std::string name = {});
    Band* band(BandType type) const; // the first band of that type
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }
    Element* findElement(const std::string& name) const;

    // Output. Each runs a whole print run and returns the number of pages.
    // The PDF file is not written when nothing prints (0 pages).
    int exportToPdf(const std::string& path);
    // The dataset's rows as a CSV file a Brazilian spreadsheet opens without
    // questions: UTF-8 with a byte order mark, ";" between fields, CR LF after
    // each line, the column headings' captions as the first line, then per row
    // the fields of the detail band's data texts from left to right (each
    // titled by the heading that starts where it starts): numbers with a
    // decimal comma and no grouping, dates dd/mm/yyyy (with hh:nn:ss when the
    // value has a time of day), texts as they are, quoted when they hold ";",
    // a quote or a line break. Runs no print run and keeps the dataset's
    // current row. Returns the number of rows written.
    int exportToCsv(const std::string& path);
    int print();    // to the printer (see SetPrinterSetup)
    void preview(); // modal preview window (see SetPreviewHandler)
    int render(QPagedPaintDevice& device);
    int pageCount() const { return pageCount_; } // of the last run

private:
    friend class Renderer;
    Units units_;
    double paperW_ = 210.0, paperH_ = 297.0;
    std::vector<std::unique_ptr<Band>> bands_;
    int pageCount_ = 0;
};

// Replaces the preview window (tests, command-line hosts): preview() calls the
// handler instead. Returns the previous handler; an empty one restores the window.
using PreviewHandler = std::function<void(Report&)>;
PreviewHandler SetPreviewHandler(PreviewHandler handler);

// Called with the preview window once it is on screen (tests inspect and close it).
using PreviewObserver = std::function<void(Report&, QPrintPreviewDialog&)>;
PreviewObserver SetPreviewObserver(PreviewObserver observer);

// Prepares the printer that print() uses (tests send it to a PDF file).
// Without one, the system's default printer.
using PrinterSetup = std::function<void(QPrinter&)>;
PrinterSetup SetPrinterSetup(PrinterSetup setup);

} // namespace report
