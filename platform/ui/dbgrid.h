// The data grids' common kind (DataGrid) and the classic data grid
// ("TDBGrid") with its columns.
//
// The grid's current row follows the dataset's current row and vice versa.
// Keys that move the row (Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+End) move the
// dataset, which the grid then follows. Rows are read as they are shown (see
// datasetmodel.h).
//
// The Enter rule of the framework forms tests the kind of the active control:
// every data grid (DBGrid and derived, CxGrid) is a ui::DataGrid.
//
// Stands on the toolkit's controls and data links; used by the component
// pack's grid (cxgrid.h) and by forms. Include grids.h for both grids.
#pragma once

#include "platform/db/dataset.h"
#include "platform/ui/component.h"
#include "platform/ui/dbcontrols.h"

#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableView;

namespace ui {

class DatasetModel;
class DataGridView;

// The kind shared by every data grid.
class DataGrid : public Control {
public:
    ~DataGrid() override;
    bool focusable() const override { return true; }

    // The selected (focused) column, 0-based.
    // Both count the columns the grid shows.
    virtual int selectedIndex() const;
    virtual void setSelectedIndex(int i);
    // Number of columns that show a field.
    virtual int fieldCount() const;
    virtual DataSource* gridDataSource() const = 0;

    QTableView* view() const { return view_; }
    DatasetModel* model() const { return model_.get(); }
    // The dataset shown (nullptr when none).
    db::Dataset* dataSet() const;

    // Figures for benchmarks and tests: how many cells the view asked for,
    // and how many distinct rows.
    long long cellRequests() const;
    int rowsRequested() const;
    void resetStatistics();

protected:
    // `widget` is the control's widget; `view` the table inside it (or the same widget).
    DataGrid(Component* owner, Control* parent, const std::string& name, QWidget* widget, QTableView* view);
    bool widgetEvent(QObject* watched, QEvent* e) override;
    QObject* dblClickSource() const override;
    // Moves the dataset for a navigation key; true when handled.
    bool navigationKey(int qtKey, int qtModifiers);
    virtual void dblClick();
    virtual void titleClick(int modelColumn) { (void)modelColumn; }
    virtual void columnResized(int modelColumn, int width)
    {
        (void)modelColumn;
        (void)width;
    }
    void applyFont() override;
    // (Re)binds the grid to a data source.
    void bindDataSource(DataSource* ds);
    virtual void dataEvent(db::DataEvent e);
    // Puts the view's current cell on the dataset's current row.
    void syncCurrent();

    std::unique_ptr<DatasetModel> model_;
    QTableView* view_ = nullptr;
    FieldLink link_;
    bool syncing_ = false;
    bool applyingWidths_ = false;
    int selectedCol_ = 0;

private:
    void currentCellChanged(int row, int column);
};

// ---- Classic data grid ------------------------------------------------------

class DBGrid;

// A column of a DBGrid (a collection item, not a component).
class Column {
public:
    DBGrid* grid() const { return grid_; }
    int index() const;

    const std::string& fieldName() const { return fieldName_; }
    void setFieldName(const std::string& f);
    // The field of that name in the grid's open dataset, or nullptr.
    db::Field* field() const;

    std::string titleCaption() const; // defaults to the field's display label (DefaultCaption)
    void setTitleCaption(const std::string& c);
    Alignment titleAlignment() const { return titleAlignment_; }
    void setTitleAlignment(Alignment a);
    // The field's alignment (FieldAlignment) until one is set.
    Alignment alignment() const;
    void setAlignment(Alignment a);
    int width() const;
    void setWidth(int w);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool readOnly = false;
    QColor color; // invalid: the grid's

private:
    friend class DBGrid;
    explicit Column(DBGrid* g) : grid_(g) {}
    DBGrid* grid_;
    std::string fieldName_;
    std::string titleCaption_;
    bool titleSet_ = false;
    Alignment titleAlignment_ = Alignment::LeftJustify;
    Alignment alignment_ = Alignment::LeftJustify;
    bool alignmentSet_ = false;
    int width_ = 64;
    bool widthSet_ = false;
    bool visible_ = true;
};

class DBGrid : public DataGrid {
public:
    DBGrid(Component* owner, Control* parent, const std::string& name);
    ~DBGrid() override;
    std::string className() const override { return "TDBGrid"; }

    DataSource* dataSource() const { return dataSource_; }
    void setDataSource(DataSource* ds);
    DataSource* gridDataSource() const override { return dataSource_; }

    // Columns. With none added, the grid shows one column per field of the
    // dataset (rebuilt on every open), as the classic grid does.
    int columnCount() const { return static_cast<int>(columns_.size()); }
    Column& column(int i) const { return *columns_.at(static_cast<size_t>(i)); }
    Column& addColumn(const std::string& fieldName = {});
    void clearColumns();
    bool customColumns() const { return customColumns_; }
    // The column showing that field (ignoring case), or nullptr.
    Column* columnByFieldName(const std::string& fieldName) const;

    Column* selectedColumn() const;

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r);
    Font titleFont;
    void setTitleFont(const Font& f);
    bool rowSelect = false;
    bool showIndicator = true;

    std::function<void(Column& column)> onTitleClick;
    // onDblClick (from Control) runs on a double click in a cell.

    // Re-reads the column layout (after changing columns in bulk).
    void layoutChanged();

protected:
    void titleClick(int modelColumn) override;

private:
    void buildDefaultColumns();
    void applyColumns();
    void dataEvent(db::DataEvent e) override;
    void columnResized(int modelColumn, int width) override;
    std::vector<int> visibleColumnIndexes() const;
    DataSource* dataSource_ = nullptr;
    std::vector<std::unique_ptr<Column>> columns_;
    bool customColumns_ = false;
    bool readOnly_ = false;
};

} // namespace ui
