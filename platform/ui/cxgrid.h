// The component pack's grid ("TcxGrid") with its table views
// ("TcxGridDBTableView", "TcxGridDBBandedTableView"), their columns, footer
// summaries and custom cell drawing.
//
// A view holds the columns and the data controller (the data source); the
// grid shows one view at a time, through the same dataset model as the
// classic grid. Footer figures are computed by orbex::SummaryTotals and
// formatted by FormatSummary (platform/base/summary.h).
//
// Stands on dbgrid.h; used by forms. Include grids.h for both grids.
#pragma once

#include "platform/base/summary.h"
#include "platform/ui/dbgrid.h"

namespace ui {

// ---- Component pack grid ----------------------------------------------------

class CxGridDBTableView;
class CxGrid;

using orbex::SummaryKind;
enum class ColumnKind { Text, CheckBox };

// Formats a summary value with a display format such as "Total:,0" (literal
// prefix, then ",0": integer with the locale's thousands separator; "0.00" and
// ",0.00" give decimals), with the separators of the default QLocale.
// An empty format gives the plain number.
std::string FormatSummary(const std::string& displayFormat, double value);

class CxGridDBColumn : public Component {
public:
    CxGridDBColumn(Component* owner, CxGridDBTableView* view, const std::string& name);
    ~CxGridDBColumn() override;
    std::string className() const override;

    CxGridDBTableView* gridView() const { return view_; }
    int index() const;

    const std::string& fieldName() const { return fieldName_; } // DataBinding.FieldName
    void setFieldName(const std::string& f);
    db::Field* field() const;
    std::string caption() const; // defaults to the field name
    void setCaption(const std::string& c);
    Alignment headerAlignment() const { return headerAlignment_; }
    void setHeaderAlignment(Alignment a);
    // The field's alignment (FieldAlignment) until one is set.
    Alignment alignment() const;
    void setAlignment(Alignment a);
    int width() const { return width_; }
    void setWidth(int w);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool editable() const { return editable_; } // Options.Editing
    void setEditable(bool e) { editable_ = e; }

    ColumnKind kind() const { return kind_; }
    // A check-box column ticks when the value reads as valueChecked; editable, a click
    // writes valueChecked/valueUnchecked into the field (edit, set, post).
    void setCheckBox(const std::string& valueChecked = "1", const std::string& valueUnchecked = "0");
    const std::string& valueChecked() const { return valueChecked_; }
    const std::string& valueUnchecked() const { return valueUnchecked_; }

    // Footer summary.
    SummaryKind footerKind() const { return footerKind_; }
    const std::string& footerFormat() const { return footerFormat_; }
    void setFooterSummary(SummaryKind kind, const std::string& displayFormat = {});
    std::string footerText() const; // the formatted summary (empty when none)

private:
    friend class CxGridDBTableView;
    CxGridDBTableView* view_;
    std::string fieldName_;
    std::string caption_;
    bool captionSet_ = false;
    Alignment headerAlignment_ = Alignment::LeftJustify;
    Alignment alignment_ = Alignment::LeftJustify;
    bool alignmentSet_ = false;
    int width_ = 64;
    bool visible_ = true;
    bool editable_ = true;
    ColumnKind kind_ = ColumnKind::Text;
    std::string valueChecked_ = "1", valueUnchecked_ = "0";
    SummaryKind footerKind_ = SummaryKind::None;
    std::string footerFormat_;
};

// What a custom cell drawing handler gets and may change.
struct CustomDrawCellInfo {
    int row = -1; // record index (0-based, display order)
    CxGridDBColumn* column = nullptr;
    db::Value value;        // the cell's value
    std::string text;       // the text to draw (may be changed)
    QColor textColor;       // may be changed
    QColor backgroundColor; // may be changed
    bool selected = false;
    Font font; // may be changed
    // Value of another column of the same row (by field name); null when none.
    std::function<db::Value(const std::string& fieldName)> valueOf;
};

class CxGrid;

// The data controller of a view: the data source behind it.
class CxDataController {
public:
    DataSource* dataSource() const { return dsToken_.expired() ? nullptr : ds_; }
    void setDataSource(DataSource* ds);
    db::Dataset* dataSet() const { return dataSource() ? ds_->dataSet() : nullptr; }
    int recordCount() const; // rows fetched so far
    int focusedRecordIndex() const;
    db::Value value(int record, int columnIndex) const;

private:
    friend class CxGridDBTableView;
    CxGridDBTableView* view_ = nullptr;
    DataSource* ds_ = nullptr;
    std::weak_ptr<void> dsToken_;
};

class CxGridDBTableView : public Component {
public:
    // The view is shown by `grid` (it becomes the grid's view when it has none).
    CxGridDBTableView(Component* owner, CxGrid* grid, const std::string& name);
    ~CxGridDBTableView() override;
    std::string className() const override { return "TcxGridDBTableView"; }

    CxGrid* grid() const { return grid_; }
    CxDataController& dataController() { return dc_; }
    const CxDataController& dataController() const { return dc_; }

    // Columns
    virtual CxGridDBColumn* createColumn(const std::string& name = {});
    int columnCount() const { return static_cast<int>(columns_.size()); }
    CxGridDBColumn* column(int i) const { return columns_.at(static_cast<size_t>(i)); }
    const std::vector<CxGridDBColumn*>& columns() const { return columns_; }
    CxGridDBColumn* columnByFieldName(const std::string& f) const;
    int visibleColumnCount() const;
    CxGridDBColumn* focusedColumn() const;
    void setFocusedColumn(CxGridDBColumn* c);

    // Options
    bool footer() const { return footer_; }
    void setFooter(bool f);
    bool groupByBox = false;
    bool columnAutoWidth() const { return autoWidth_; }
    void setColumnAutoWidth(bool a); // fit columns to the view's width
    bool editing = true;             // OptionsData.Editing
    bool headerVisible = true;

    // Sizes every visible column to its content (header and shown rows).
    void applyBestFit();
    // Spreads the visible columns over the view's width, keeping their proportions.
    void fitColumnsToWidth();

    std::function<void(CxGridDBTableView* sender, CustomDrawCellInfo& info)> onCustomDrawCell;
    NotifyEvent onDblClick, onFocusedRecordChanged;

    // Re-reads columns, captions and summaries.
    void layoutChanged();
    // Recomputes the footer summaries (done on every data change).
    void updateSummaries();

private:
    friend class CxGridDBColumn;
    friend class CxGrid;
    friend class CxDataController;
    void addColumn(CxGridDBColumn* c);
    void removeColumn(CxGridDBColumn* c);
    void dataSourceChanged();
    CxGrid* liveGrid() const;
    std::string footerTextOf(const CxGridDBColumn* c) const;
    // Spreads the visible columns over `avail` pixels keeping their proportions
    // (widths only, no re-layout); false when there is nothing to spread.
    bool spreadColumns(int avail);
    void columnResized(CxGridDBColumn* c, int width);

    CxGrid* grid_;
    std::weak_ptr<void> gridToken_;
    CxDataController dc_;
    std::vector<CxGridDBColumn*> columns_;
    bool footer_ = false;
    bool autoWidth_ = false;
    mutable bool summariesDirty_ = true;
    mutable std::vector<std::pair<const CxGridDBColumn*, std::string>> footerCache_;
};

// Banded table view: the same as a table view here (columns, visibility).
class CxGridDBBandedTableView : public CxGridDBTableView {
public:
    CxGridDBBandedTableView(Component* owner, CxGrid* grid, const std::string& name);
    std::string className() const override { return "TcxGridDBBandedTableView"; }
};

// The grid control of the component pack. It shows one view at a time.
class CxGrid : public DataGrid {
public:
    CxGrid(Component* owner, Control* parent, const std::string& name);
    ~CxGrid() override;
    std::string className() const override { return "TcxGrid"; }

    CxGridDBTableView* activeView() const;
    void setActiveView(CxGridDBTableView* v);

    DataSource* gridDataSource() const override;

    // The footer line under the rows (shown when the view's footer is on).
    QWidget* footerWidget() const { return footerBar_; }
    std::string footerText(int column) const;

    // The view column shown in a model column (nullptr when none).
    CxGridDBColumn* modelColumn(int i) const;

protected:
    void dblClick() override;
    bool widgetEvent(QObject* watched, QEvent* e) override;
    void dataEvent(db::DataEvent e) override;
    void columnResized(int modelColumn, int width) override;

private:
    friend class CxGridDBTableView;
    void viewChanged();
    void layoutFooter();
    CxGridDBTableView* tv_ = nullptr;
    std::weak_ptr<void> viewToken_;
    QWidget* footerBar_ = nullptr;
    std::vector<CxGridDBColumn*> shown_;
};

} // namespace ui
