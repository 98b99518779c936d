// The Qt item model under every data grid: a table over a dataset's rows.
//
// Rows are read as the view shows them: as the dataset opens (or changes
// wholesale) the model reads the page the view can show, so the view lays
// out and paints its first rows once; it reads a page more each time the
// view scrolls to the end of what was fetched (canFetchMore/fetchMore). A
// grid over a 1,000,000-row query opens at the cost of its first page.
//
// The grid tells the model which columns to show (field, caption,
// alignment, check box, editable) and forwards the dataset's events; the
// model only translates. Used by the grids (dbgrid, cxgrid) of this toolkit.
#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/component.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace ui {

class DataGrid;

// The field of that name in an open dataset, or nullptr (also for an empty name).
db::Field* ShownField(db::Dataset* d, const std::string& fieldName);
// A column's caption when none was set: the field's display label, else its
// name; without a field, the column's field name.
std::string DefaultCaption(db::Field* f, const std::string& fieldName);
// The alignment a column takes from its field when the program sets none:
// numbers right, everything else (and no field) left.
Alignment FieldAlignment(const db::Field* f);
// Field names compare ignoring case.
bool SameFieldName(const std::string& a, const std::string& b);

// The locale grids show decimal numbers in ("pt_BR", "es", "en"): the
// language's decimal and thousands separators, at least two decimals and as
// many more as the value has (1234.5 is "1.234,50" in Portuguese). Empty,
// the default: numbers as their fields give them. Set by the session.
void SetDisplayLocale(const std::string& localeName);
const std::string& DisplayLocale();
// A decimal number as grids show it in the display locale.
std::string DisplayNumber(double value);
// A field's value as grids and data-aware boxes show it: with the field's
// display format when it has one (numbers and dates); else decimal numbers as
// DisplayNumber gives them; else the value's own text. Null is empty.
std::string FieldDisplayText(const db::Field& f, const db::Value& v);
// The same value as a box shows it for editing: with the field's edit format
// when it has one; else decimal numbers in the display locale without
// thousands separators ("1234,50"); else the value's own text.
std::string FieldEditText(const db::Field& f, const db::Value& v);
// Stores text typed for a field: a number field reads it with the display
// locale's separators ("1.234,5" and "1234,5" are 1234.5 in Portuguese);
// anything else (and text the locale cannot read) goes in as it stands.
void SetFieldText(db::Field& f, const std::string& text);

class DatasetModel : public QAbstractTableModel {
public:
    struct Col {
        std::string field;
        int fieldIndex = -1;
        QString caption;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::Alignment titleAlign = Qt::AlignLeft | Qt::AlignVCenter;
        bool check = false;
        std::string checkedValue = "1", uncheckedValue = "0";
        bool editable = false;
    };

    explicit DatasetModel(DataGrid* grid) : grid_(grid) {}

    // The rows the view shows at its height, and the one that begins below
    // it: a page read at open fills the view without asking for more.
    int pageRows() const;

    // The grid's dataset when it is open, else nullptr.
    db::Dataset* ds() const;

    void setColumns(std::vector<Col> cols);
    // Re-reads the fields and the rows after the dataset opened or changed.
    void reset();
    // Catches up with rows fetched or removed since.
    void syncRows();
    void rowChanged(int r);

    const Col* col(int c) const;
    db::Value value(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& idx, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& idx) const override;
    bool setData(const QModelIndex& idx, const QVariant& v, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Figures for benchmarks and tests: cells asked for, distinct rows asked for.
    long long requests() const { return requests_; }
    int rowsAsked() const { return rowsAsked_; }
    void resetStats();

private:
    void resolve();
    void count(int row) const;
    // Reads rows until a page is fetched (or the rows end).
    void fillPage();

    DataGrid* grid_;
    std::vector<Col> cols_;
    int rows_ = 0;
    bool filling_ = false;
    mutable long long requests_ = 0;
    mutable int rowsAsked_ = 0;
    mutable std::vector<char> asked_;
};

} // namespace ui
