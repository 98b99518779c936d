// Data grids: a Qt table model that reads the dataset's rows as the view
// shows them, the classic data grid, and the component pack's grid with its
// table views, footer summaries and custom cell drawing.
#include "platform/ui/grids.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_private.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace ui {

using detail::qs;
using detail::ss;

// ---- The model -------------------------------------------------------------------------

class DatasetModel : public QAbstractTableModel {
public:
    // One visible grid column as the model sees it. fieldIndex is a cached lookup of the field
    // name that resolve() refreshes on each reset; it is -1 when the dataset is closed or has no
    // such field, and value() then gives an empty value. With check set, the text roles return
    // nothing and the cell shows a box compared with checkedValue.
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

    // Number of rows asked of the dataset each time the view scrolls past what has been fetched.
    static constexpr int kBatch = 64;

    // Returns the dataset while it is open, otherwise null, so the callers here treat "no dataset"
    // and "closed dataset" alike.
    db::Dataset* ds() const
    {
        db::Dataset* d = grid_->dataSet();
        return d && d->active() ? d : nullptr;
    }

    // Replaces the whole column layout. The field lookup and the row count are redone between
    // beginResetModel and endResetModel, so the view cannot read new columns against old indexes.
    // A reset also drops the view's current index, which is why the grids call syncCurrent
    // afterwards.
    void setColumns(std::vector<Col> cols)
    {
        beginResetModel();
        cols_ = std::move(cols);
        resolve();
        db::Dataset* d = ds();
        rows_ = d ? d->fetchedCount() : 0;
        endResetModel();
    }

    // Keeps the columns but looks their fields up again, since a changed dataset can place the
    // same field at another index.
    void reset()
    {
        beginResetModel();
        resolve();
        db::Dataset* d = ds();
        rows_ = d ? d->fetchedCount() : 0;
        endResetModel();
    }

    // Brings rows_ to the dataset's fetched count without a reset, so the scroll position and
    // current cell survive. A difference is reported at the tail: with rows_ at 64 and 128 rows
    // fetched, rows 64 to 127 are announced as inserted. When the counts agree nothing is emitted,
    // so calling it again is harmless.
    void syncRows()
    {
        db::Dataset* d = ds();
        int n = d ? d->fetchedCount() : 0;
        if (n > rows_) {
            // rows_ has to change between the begin and end calls, because Qt reads rowCount()
            // while it handles each of them.
            beginInsertRows(QModelIndex(), rows_, n - 1);
            rows_ = n;
            endInsertRows();
        } else if (n < rows_) {
            beginRemoveRows(QModelIndex(), n, rows_ - 1);
            rows_ = n;
            endRemoveRows();
        }
    }

    void rowChanged(int r)
    {
        // A dataset with no current row passes -1 here, and a grid may have no columns yet; both
        // are ignored because index() would give an invalid cell.
        if (r >= 0 && r < rows_ && !cols_.empty())
            emit dataChanged(index(r, 0), index(r, static_cast<int>(cols_.size()) - 1));
    }

    const Col* col(int c) const
    {
        return c >= 0 && c < static_cast<int>(cols_.size()) ? &cols_[static_cast<size_t>(c)] : nullptr;
    }

    // Reads a cell straight from the fetched row without moving the dataset's current record, so
    // painting does not scroll the data. An unresolved column or a row outside rows_ gives an
    // empty value.
    db::Value value(int row, int column) const
    {
        db::Dataset* d = ds();
        const Col* c = col(column);
        if (!d || !c || c->fieldIndex < 0 || row < 0 || row >= rows_) return {};
        return d->rowValue(row, c->fieldIndex);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(cols_.size());
    }

    QVariant data(const QModelIndex& idx, int role) const override
    {
        const Col* c = col(idx.column());
        if (!c) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // Check columns return no text, so the stored value is not drawn beside the box.
            if (c->check) return {};
            count(idx.row());
            QVariant out;
            // out is filled inside Guard, so a read that fails leaves the cell empty.
            Guard(grid_, [&] { out = qs(value(idx.row(), idx.column()).asString()); });
            return out;
        }
        case Qt::CheckStateRole: {
            if (!c->check) return {};
            count(idx.row());
            bool on = false;
            // The comparison is made on the text form, so a value other than checkedValue, an
            // empty one included, shows as unchecked.
            Guard(grid_, [&] { on = value(idx.row(), idx.column()).asString() == c->checkedValue; });
            return on ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole:
            return static_cast<int>(c->align);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal) return {};
        const Col* c = col(section);
        if (!c) return {};
        if (role == Qt::DisplayRole) return c->caption;
        if (role == Qt::TextAlignmentRole) return static_cast<int>(c->titleAlign);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& idx) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const Col* c = col(idx.column());
        // A check column gets the checkable flag instead of the editable one, so it toggles in
        // place and opens no text editor.
        if (c && c->editable) f |= c->check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return f;
    }

    // Writes an edited cell through the dataset: move to its row, put the data source in edit
    // mode, then set the field. A check box posts at once, while text stays in the edited record
    // until something else posts it.
    bool setData(const QModelIndex& idx, const QVariant& v, int role) override
    {
        const Col* c = col(idx.column());
        db::Dataset* d = ds();
        if (!c || !d || c->fieldIndex < 0 || !c->editable) return false;
        bool ok = Guard(grid_, [&] {
            // Field writes go to the current record, so the dataset must stand on the edited row
            // first. The test avoids a needless move, which could scroll or disturb an edit under
            // way on that row.
            if (d->currentRow() != idx.row()) d->moveToRow(idx.row());
            DataSource* src = grid_->link_.dataSource();
            if (!(src ? src->edit() : false)) return;
            db::Field& f = d->field(c->fieldIndex);
            if (c->check && role == Qt::CheckStateRole) {
                bool on = v.toInt() == Qt::Checked;
                f.setAsString(on ? c->checkedValue : c->uncheckedValue);
                d->post();
            } else if (role == Qt::EditRole) {
                f.setAsString(ss(v.toString()));
            }
        });
        // Repaints the row from the dataset whatever happened above, so the view shows what is
        // stored and not what was typed.
        rowChanged(idx.row());
        return ok;
    }

    // Qt asks this when the view nears its last row. The table is flat, so a valid parent has
    // nothing to fetch.
    bool canFetchMore(const QModelIndex& parent) const override
    {
        db::Dataset* d = ds();
        return !parent.isValid() && d && !d->allFetched();
    }

    void fetchMore(const QModelIndex& parent) override
    {
        db::Dataset* d = ds();
        if (parent.isValid() || !d) return;
        Guard(grid_, [&] { d->fetchMore(kBatch); });
        // If the fetch has already raised RowsFetched, the grid has synchronized the rows by now
        // and this call finds equal counts and does nothing.
        syncRows();
    }

    long long requests() const { return requests_; }
    int rowsAsked() const { return rowsAsked_; }
    void resetStats()
    {
        requests_ = 0;
        rowsAsked_ = 0;
        asked_.clear();
    }

private:
    // Name lookup happens here once per reset, so that value() can use a plain index for each
    // painted cell.
    void resolve()
    {
        db::Dataset* d = ds();
        for (Col& c : cols_) {
            db::Field* f = d && !c.field.empty() ? d->findField(c.field) : nullptr;
            c.fieldIndex = f ? f->index() : -1;
        }
    }

    // Records one cell read for the statistics. requests_ counts each call and rowsAsked_ counts
    // distinct rows: reading three cells of row 5 for the first time grows asked_ to 6 entries,
    // adds 3 to requests_ and 1 to rowsAsked_. The counters are mutable because data() is const,
    // and a model reset does not clear them.
    void count(int row) const
    {
        ++requests_;
        if (row < 0) return;
        if (static_cast<size_t>(row) >= asked_.size()) asked_.resize(static_cast<size_t>(row) + 1, 0);
        if (!asked_[static_cast<size_t>(row)]) {
            asked_[static_cast<size_t>(row)] = 1;
            ++rowsAsked_;
        }
    }

    DataGrid* grid_;
    std::vector<Col> cols_;
    int rows_ = 0;
    mutable long long requests_ = 0;
    mutable int rowsAsked_ = 0;
    mutable std::vector<char> asked_;
};

namespace {

Qt::Alignment cellAlign(Alignment a) { return detail::toQt(a); }

} // namespace

// ---- DataGrid -----------------------------------------------------------------------------------

DataGrid::DataGrid(Component* owner, Control* parent, const std::string& name, QWidget* widget, QTableView* view)
    : Control(owner, parent, name, widget), view_(view ? view : qobject_cast<QTableView*>(widget))
{
    setTabStop(true);
    // The model must be set before the connections below: setModel creates the selection model
    // whose currentChanged signal they use.
    model_ = std::make_unique<DatasetModel>(this);
    QTableView* v = view_;
    v->setModel(model_.get());
    v->setFocusPolicy(Qt::StrongFocus);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    // With the table's own Tab handling off, Tab is left for moving the focus between the form's
    // controls.
    v->setTabKeyNavigation(false);
    v->setWordWrap(false);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setMinimumSectionSize(8);
    // Row height is the font height plus 4 pixels; applyFont repeats this rule when the font
    // changes.
    v->verticalHeader()->setDefaultSectionSize(QFontMetrics(font().toQFont()).height() + 4);
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setStretchLastSection(false);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // When the table sits inside another widget, as in CxGrid, its keys do not arrive at the
    // control's own widget, so the filter is put on it too. Mouse events go to the viewport, which
    // needs a filter in either case.
    if (v != widget) installFilterOn(v);
    installFilterOn(v->viewport());
    // The handlers hold a weak token of this grid and do nothing once it has expired, because the
    // view can still emit signals while the grid is being taken down.
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                     [this, token](const QModelIndex& cur, const QModelIndex&) {
                         // syncing_ marks moves made by the grid itself. Without this test,
                         // following the dataset to a row would send the same move back to the
                         // dataset.
                         if (token.expired() || syncing_ || !cur.isValid()) return;
                         currentCellChanged(cur.row(), cur.column());
                     });
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked, v, [this, token](int section) {
        if (!token.expired()) Guard(this, [&] { titleClick(section); });
    });
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, v, [this, token](int section, int, int w) {
        // applyingWidths_ tells a resize made by the layout code from one made by the user; the
        // latter alone may be stored as a column width.
        if (!token.expired() && !applyingWidths_) Guard(this, [&] { columnResized(section, w); });
    });
    setBounds(left(), top(), 320, 120);
}

DataGrid::~DataGrid()
{
    // model_ is a member and is freed before the base class is destroyed, so the view lets go of
    // it here while both still exist.
    if (view_) view_->setModel(nullptr);
}

// Falls back to the remembered column when there is no current cell, for example with an empty
// dataset, so the selection returns to the same column once rows appear.
int DataGrid::selectedIndex() const
{
    QModelIndex cur = view_->currentIndex();
    return cur.isValid() ? cur.column() : selectedCol_;
}

// Selects a visible column by its model position; a position out of range is ignored. With no
// current cell the column is just remembered, and syncCurrent applies it later.
void DataGrid::setSelectedIndex(int i)
{
    int n = model_->columnCount();
    if (i < 0 || i >= n) return;
    selectedCol_ = i;
    QModelIndex cur = view_->currentIndex();
    if (cur.isValid()) {
        // The change is made with syncing_ set, so currentCellChanged does not run. That is why
        // selectedCol_ is stored by hand above.
        syncing_ = true;
        QModelIndex idx = model_->index(cur.row(), i);
        view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(idx);
        syncing_ = false;
    }
}

int DataGrid::fieldCount() const { return model_->columnCount(); }

db::Dataset* DataGrid::dataSet() const { return link_.dataSet(); }

long long DataGrid::cellRequests() const { return model_->requests(); }

int DataGrid::rowsRequested() const { return model_->rowsAsked(); }

void DataGrid::resetStatistics() { model_->resetStats(); }

QObject* DataGrid::dblClickSource() const { return view_->viewport(); }

void DataGrid::bindDataSource(DataSource* ds)
{
    link_.bind(ds, [this](db::DataEvent e) { dataEvent(e); });
    // A data source may already be open when it is bound, so the grid runs the ActiveChanged path
    // itself instead of waiting for an event. The call is virtual, and DBGrid builds its default
    // columns on this path.
    dataEvent(db::DataEvent::ActiveChanged);
}

// Turns dataset events into the smallest model update that fits. A change of the whole set resets
// the model, a scroll or state change adjusts the row count and the current cell, and a changed
// record repaints its row. UpdateRecord needs nothing from the view.
void DataGrid::dataEvent(db::DataEvent e)
{
    db::Dataset* d = model_->ds();
    switch (e) {
    case db::DataEvent::ActiveChanged:
    case db::DataEvent::DataSetChanged:
        model_->reset();
        syncCurrent();
        break;
    case db::DataEvent::DataSetScrolled:
    case db::DataEvent::StateChanged:
        // Rows come first: the dataset may have moved to a row it has just fetched, and
        // syncCurrent clears the current cell when the model does not have that row yet.
        model_->syncRows();
        syncCurrent();
        if (d) model_->rowChanged(d->currentRow());
        break;
    case db::DataEvent::RecordChanged:
        if (d) model_->rowChanged(d->currentRow());
        break;
    case db::DataEvent::RowsFetched:
        model_->syncRows();
        break;
    case db::DataEvent::UpdateRecord:
    case db::DataEvent::Destroyed:
        break;
    }
}

// Moves the view's current cell to the dataset's current row, in the remembered column. It is the
// opposite direction to currentCellChanged, and syncing_ keeps the two from calling each other.
void DataGrid::syncCurrent()
{
    db::Dataset* d = model_->ds();
    int row = d ? d->currentRow() : -1;
    int cols = model_->columnCount();
    syncing_ = true;
    if (row < 0 || row >= model_->rowCount() || cols == 0) {
        view_->selectionModel()->clearCurrentIndex();
    } else {
        // The layout may have fewer columns than before: with selectedCol_ at 5 and 3 columns
        // left, column 2 is used. selectedCol_ itself is left alone.
        int c = std::clamp(selectedCol_, 0, cols - 1);
        QModelIndex idx = model_->index(row, c);
        view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(idx);
    }
    syncing_ = false;
}

// Runs when the user picks a cell. A move within the same row changes just the column; a new row
// moves the dataset.
void DataGrid::currentCellChanged(int row, int column)
{
    selectedCol_ = column;
    db::Dataset* d = model_->ds();
    if (!d || row == d->currentRow()) return;
    // If the dataset does not accept the move, the view has already left the old row, so it is put
    // back on the dataset's row.
    if (!Guard(this, [&] { d->moveToRow(row); })) syncCurrent();
}

// Sends the row keys to the dataset instead of the view, which follows through dataEvent. Returns
// true when the key was used. Home and End without Ctrl return false and stay with the table,
// where they move along the columns.
bool DataGrid::navigationKey(int qtKey, int qtModifiers)
{
    db::Dataset* d = model_->ds();
    if (!d) return false;
    bool ctrl = qtModifiers & Qt::ControlModifier;
    // A page is the number of full rows in view less one, so one row stays visible as a link. A
    // viewport of 200 pixels with rows of 19 gives 10 - 1 = 9. Both max calls guard against a zero
    // row height and a page of zero rows.
    int page =
        std::max(1, view_->viewport()->height() / std::max(1, view_->verticalHeader()->defaultSectionSize()) - 1);
    switch (qtKey) {
    case Qt::Key_Up:
        d->prior();
        return true;
    case Qt::Key_Down:
        d->next();
        return true;
    case Qt::Key_PageUp:
        d->moveBy(-page);
        return true;
    case Qt::Key_PageDown:
        d->moveBy(page);
        return true;
    case Qt::Key_Home:
        if (ctrl) {
            d->first();
            return true;
        }
        return false;
    case Qt::Key_End:
        if (ctrl) {
            d->last();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool DataGrid::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == view_ && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (navigationKey(ke->key(), static_cast<int>(ke->modifiers()))) return true;
    }
    if (watched == view_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        dblClick();
        // Returning false lets the table handle the double click as well, which it needs to open
        // an editor when that trigger is on.
        return false;
    }
    return Control::widgetEvent(watched, e);
}

void DataGrid::dblClick()
{
    if (onDblClick) onDblClick(this);
}

void DataGrid::applyFont()
{
    Control::applyFont();
    if (view_) {
        view_->setFont(font().toQFont());
        view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font().toQFont()).height() + 4);
    }
}

void DataGrid::applyColor() { Control::applyColor(); }

// ---- Column -----------------------------------------------------------------------------------------

int Column::index() const
{
    // Searches by identity, so a column that is no longer in the grid gives -1.
    for (int i = 0; i < grid_->columnCount(); ++i)
        if (&grid_->column(i) == this) return i;
    return -1;
}

void Column::setFieldName(const std::string& f)
{
    fieldName_ = f;
    grid_->layoutChanged();
}

db::Field* Column::field() const
{
    db::Dataset* d = grid_->dataSet();
    return d && d->active() && !fieldName_.empty() ? d->findField(fieldName_) : nullptr;
}

// The title is chosen in this order: a caption set by code, even an empty one; the field's display
// label; the field's name; and the plain fieldName_ when the dataset is closed or lacks the field.
std::string Column::titleCaption() const
{
    if (titleSet_) return titleCaption_;
    if (db::Field* f = field()) return f->displayLabel.empty() ? f->fieldName() : f->displayLabel;
    return fieldName_;
}

void Column::setTitleCaption(const std::string& c)
{
    titleCaption_ = c;
    titleSet_ = true;
    grid_->layoutChanged();
}

void Column::setTitleAlignment(Alignment a)
{
    titleAlignment_ = a;
    grid_->layoutChanged();
}

void Column::setAlignment(Alignment a)
{
    alignment_ = a;
    grid_->layoutChanged();
}

// Until a width is set by code or by dragging, it is computed anew on each call, so it follows the
// font, the title and the field.
int Column::width() const { return widthSet_ ? width_ : grid_->defaultWidth(*this); }

void Column::setWidth(int w)
{
    width_ = w;
    widthSet_ = true;
    grid_->layoutChanged();
}

void Column::setVisible(bool v)
{
    visible_ = v;
    grid_->layoutChanged();
}

// ---- DBGrid -----------------------------------------------------------------------------------------------

DBGrid::DBGrid(Component* owner, Control* parent, const std::string& name)
    : DataGrid(owner, parent, name, new QTableView(), nullptr)
{}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* ds)
{
    dataSource_ = ds;
    bindDataSource(ds);
}

Column& DBGrid::addColumn(const std::string& fieldName)
{
    // The first explicit column throws away the automatic ones, so references to those end here.
    // Columns live on the heap, so a returned reference stays valid while more are added, until
    // clearColumns.
    if (!customColumns_) {
        columns_.clear();
        customColumns_ = true;
    }
    columns_.push_back(std::unique_ptr<Column>(new Column(this)));
    columns_.back()->fieldName_ = fieldName;
    applyColumns();
    return *columns_.back();
}

void DBGrid::clearColumns()
{
    columns_.clear();
    // The flag must be cleared before the next call, since buildDefaultColumns returns at once
    // while columns are custom.
    customColumns_ = false;
    buildDefaultColumns();
    applyColumns();
}

Column* DBGrid::columnByFieldName(const std::string& fieldName) const
{
    QString f = qs(fieldName);
    for (const auto& c : columns_)
        if (qs(c->fieldName()).compare(f, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// Maps model columns to positions in columns_, because hidden columns are not in the model. With
// four columns and the second hidden it gives 0, 2, 3, so model column 1 is columns_[2]. Code that
// receives a column number from the view has to go through this map.
std::vector<int> DBGrid::visibleColumnIndexes() const
{
    std::vector<int> v;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->visible()) v.push_back(static_cast<int>(i));
    return v;
}

Column* DBGrid::selectedColumn() const
{
    std::vector<int> vis = visibleColumnIndexes();
    int s = selectedIndex();
    return s >= 0 && s < static_cast<int>(vis.size()) ? columns_[static_cast<size_t>(vis[static_cast<size_t>(s)])].get()
                                                      : nullptr;
}

void DBGrid::setReadOnly(bool r)
{
    if (r == readOnly_) return;
    readOnly_ = r;
    applyColumns();
}

void DBGrid::setTitleFont(const Font& f)
{
    titleFont = f;
    view_->horizontalHeader()->setFont(f.toQFont());
}

void DBGrid::layoutChanged() { applyColumns(); }

// Width in pixels for a column without one of its own: the larger of the data width and the title
// width. The character count is the field's display width, else its size, else 10, and is capped
// at 40. At 7 pixels a character, a field of 100 characters gets 7 * 40 + 8 = 288.
int DBGrid::defaultWidth(const Column& c) const
{
    QFontMetrics fm(font().toQFont());
    int chars = 10;
    if (db::Field* f = c.field()) chars = f->displayWidth > 0 ? f->displayWidth : (f->size() > 0 ? f->size() : 10);
    chars = std::min(chars, 40);
    int w = fm.averageCharWidth() * chars + 8;
    int t = QFontMetrics(titleFont.toQFont()).horizontalAdvance(qs(c.titleCaption())) + 12;
    return std::max(w, t);
}

// Creates one column for each visible field of the open dataset; a closed dataset leaves the grid
// without columns. Old Column objects are destroyed, so pointers to default columns do not outlive
// a rebuild.
void DBGrid::buildDefaultColumns()
{
    if (customColumns_) return;
    columns_.clear();
    db::Dataset* d = dataSet();
    if (!d || !d->active()) return;
    for (int i = 0; i < d->fieldCount(); ++i) {
        db::Field& f = d->field(i);
        if (!f.visible) continue;
        columns_.push_back(std::unique_ptr<Column>(new Column(this)));
        Column& c = *columns_.back();
        // The members are set directly, not through the setters, since each setter would lay out
        // the whole grid again. The caller runs applyColumns once at the end.
        c.fieldName_ = f.fieldName();
        if (db::IsBlobType(f.dataType())) c.readOnly = true;
        switch (f.dataType()) {
        case db::FieldType::Smallint:
        case db::FieldType::Integer:
        case db::FieldType::Word:
        case db::FieldType::Float:
        case db::FieldType::Currency:
        case db::FieldType::BCD:
        case db::FieldType::FMTBcd:
        case db::FieldType::Largeint:
        case db::FieldType::AutoInc:
            c.alignment_ = Alignment::RightJustify;
            break;
        default:
            break;
        }
    }
}

// Rebuilds the model's columns, the widths and the edit settings from columns_. Each property
// change of a Column ends here through layoutChanged.
void DBGrid::applyColumns()
{
    std::vector<DatasetModel::Col> cols;
    std::vector<int> widths;
    for (int i : visibleColumnIndexes()) {
        const Column& c = *columns_[static_cast<size_t>(i)];
        DatasetModel::Col mc;
        mc.field = c.fieldName();
        mc.caption = qs(c.titleCaption());
        mc.align = cellAlign(c.alignment());
        mc.titleAlign = cellAlign(c.titleAlignment());
        db::Field* f = c.field();
        // The grid, the column and the field can each forbid editing; a column without a field is
        // decided by the first two.
        mc.editable = !readOnly_ && !c.readOnly && !(f && f->readOnly);
        cols.push_back(mc);
        widths.push_back(c.width());
    }
    model_->setColumns(std::move(cols));
    view_->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                           QAbstractItemView::DoubleClicked);
    view_->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // Header sections exist only after setColumns, so the widths are applied now. The flag keeps
    // columnResized from storing these widths as the user's, which would fix the default widths
    // for good.
    applyingWidths_ = true;
    for (size_t i = 0; i < widths.size(); ++i) view_->horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
    applyingWidths_ = false;
    // setColumns reset the model and the current cell with it, so the cell is restored last.
    syncCurrent();
}

void DBGrid::dataEvent(db::DataEvent e)
{
    if (e == db::DataEvent::ActiveChanged) {
        // Opening or closing changes the available fields, so automatic columns are built again
        // while custom ones are kept and resolved anew. applyColumns already resets the model and
        // restores the current cell, which makes the base handler unnecessary here.
        if (!customColumns_) buildDefaultColumns();
        applyColumns();
        return;
    }
    DataGrid::dataEvent(e);
}

void DBGrid::titleClick(int modelColumn)
{
    std::vector<int> vis = visibleColumnIndexes();
    if (modelColumn < 0 || modelColumn >= static_cast<int>(vis.size())) return;
    if (onTitleClick) onTitleClick(*columns_[static_cast<size_t>(vis[static_cast<size_t>(modelColumn)])]);
}

void DBGrid::columnResized(int modelColumn, int width)
{
    std::vector<int> vis = visibleColumnIndexes();
    if (modelColumn < 0 || modelColumn >= static_cast<int>(vis.size())) return;
    Column& c = *columns_[static_cast<size_t>(vis[static_cast<size_t>(modelColumn)])];
    // Stored directly instead of with setWidth, which would reset the model in the middle of the
    // user's drag.
    c.width_ = width;
    c.widthSet_ = true;
}

// ---- Summaries -------------------------------------------------------------------------------------------------

std::string FormatSummary(const std::string& displayFormat, double value)
{
    // Without a format, a whole number is printed without decimals and other values with up to 15
    // significant digits: 42.0 gives 42 and 2.5 gives 2.5. The 1e15 limit keeps the cast to an
    // integer in range.
    if (displayFormat.empty()) {
        if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
        return ss(QString::number(value, 'g', 15));
    }
    // Literal text outside the number pattern, quoted text always literal.
    std::string prefix, suffix;
    // The scan splits the format into prefix, one number pattern and suffix. Zeros before the
    // point set the minimum digits, zeros after it are fixed decimals, and # after it are optional
    // ones. For "0.0#" that is intZeros 1, decZeros 1 and decHashes 1.
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool group = false, inNumber = false, afterNumber = false, decimal = false;
    for (size_t i = 0; i < displayFormat.size(); ++i) {
        char ch = displayFormat[i];
        if (ch == '"' || ch == '\'') {
            size_t j = displayFormat.find(ch, i + 1);
            std::string lit = displayFormat.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
            (inNumber || afterNumber ? suffix : prefix) += lit;
            // Quoted text ends the number pattern, so a later 0 or # is ordinary suffix text.
            if (inNumber) {
                inNumber = false;
                afterNumber = true;
            }
            // A quote without its partner takes the rest of the format as literal text.
            if (j == std::string::npos) break;
            i = j;
            continue;
        }
        // A comma or point belongs to the pattern until the pattern has ended. After that, as in
        // "0 pcs.", it is copied to the suffix.
        bool numeric = ch == '0' || ch == '#' || ((ch == ',' || ch == '.') && !afterNumber);
        if (numeric && !afterNumber) {
            inNumber = true;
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
    QLocale loc;
    int decimals = decZeros + decHashes;
    // Without decimals the value is rounded half away from zero: 2.5 becomes 3 and -2.5 becomes
    // -3.
    double rounded = decimals ? value : std::round(value);
    QString num;
    if (decimals == 0) {
        long long n = static_cast<long long>(rounded);
        // The sign is taken off so that padding and grouping see digits only, and is put back at
        // the end: -5 with "000" gives -005. Since the sign comes from the rounded number, -0.4
        // prints as 0.
        num = QString::number(std::llabs(n));
        if (num.size() < intZeros) num = QString(intZeros - num.size(), QLatin1Char('0')) + num;
        if (group) {
            QString g;
            int c = 0;
            // Walks from the last digit and adds the locale's separator after each third one,
            // unless no digit is left: 1234567 becomes 1, 234 and 567 with separators between.
            for (qsizetype i = num.size() - 1; i >= 0; --i) {
                g.prepend(num[i]);
                if (++c % 3 == 0 && i > 0) g.prepend(loc.groupSeparator());
            }
            num = g;
        }
        if (n < 0) num.prepend(QLatin1Char('-'));
    } else {
        QLocale l = loc;
        l.setNumberOptions(group ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
        num = l.toString(value, 'f', decimals);
        // The number was printed with all decimals, and zeros beyond the fixed ones are now cut.
        // With "0.0#", 2.50 becomes 2.5 and 2.00 becomes 2.0; with "0.##", 3.00 loses both zeros
        // and then the decimal point.
        if (decHashes) {
            // Optional decimals drop trailing zeros.
            QString dp = l.decimalPoint();
            int minKeep = decZeros;
            qsizetype p = num.indexOf(dp);
            if (p >= 0) {
                while (num.size() - p - 1 > minKeep && num.endsWith(QLatin1Char('0'))) num.chop(1);
                if (num.endsWith(dp)) num.chop(dp.size());
            }
        }
    }
    return prefix + ss(num) + suffix;
}

// ---- CxGridDBColumn ---------------------------------------------------------------------------------------------

CxGridDBColumn::CxGridDBColumn(Component* owner, CxGridDBTableView* view, const std::string& name)
    : Component(owner, name), view_(view)
{
    // The view keeps a plain pointer to the column, so the column registers here and removes
    // itself in its destructor. When the view goes first, it clears view_, and the destructor then
    // has nothing to undo.
    if (view_) view_->addColumn(this);
}

CxGridDBColumn::~CxGridDBColumn()
{
    if (view_) view_->removeColumn(this);
}

std::string CxGridDBColumn::className() const
{
    return dynamic_cast<CxGridDBBandedTableView*>(view_) ? "TcxGridDBBandedColumn" : "TcxGridDBColumn";
}

int CxGridDBColumn::index() const
{
    if (!view_) return -1;
    const auto& v = view_->columns();
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void CxGridDBColumn::setFieldName(const std::string& f)
{
    fieldName_ = f;
    if (view_) view_->layoutChanged();
}

db::Field* CxGridDBColumn::field() const
{
    db::Dataset* d = view_ ? view_->dataController().dataSet() : nullptr;
    return d && d->active() && !fieldName_.empty() ? d->findField(fieldName_) : nullptr;
}

std::string CxGridDBColumn::caption() const
{
    if (captionSet_) return caption_;
    if (db::Field* f = field()) return f->displayLabel.empty() ? f->fieldName() : f->displayLabel;
    return fieldName_;
}

void CxGridDBColumn::setCaption(const std::string& c)
{
    caption_ = c;
    captionSet_ = true;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setHeaderAlignment(Alignment a)
{
    headerAlignment_ = a;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setAlignment(Alignment a)
{
    alignment_ = a;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setWidth(int w)
{
    // Negative widths are stored as 0.
    width_ = std::max(0, w);
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setVisible(bool v)
{
    visible_ = v;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setCheckBox(const std::string& valueChecked, const std::string& valueUnchecked)
{
    kind_ = ColumnKind::CheckBox;
    valueChecked_ = valueChecked;
    valueUnchecked_ = valueUnchecked;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setFooterSummary(SummaryKind kind, const std::string& displayFormat)
{
    footerKind_ = kind;
    footerFormat_ = displayFormat;
    // A summary does not affect the column layout, so the footer is refreshed without resetting
    // the model.
    if (view_) view_->updateSummaries();
}

std::string CxGridDBColumn::footerText() const { return view_ ? view_->footerTextOf(this) : std::string(); }

// ---- CxDataController, CxGridDBTableView ------------------------------------------------------------------

void CxDataController::setDataSource(DataSource* ds)
{
    ds_ = ds;
    // The weak token records the lifetime of the data source beside the plain pointer.
    dsToken_ = ds ? ds->lifeToken() : std::weak_ptr<void>();
    if (view_) view_->dataSourceChanged();
}

int CxDataController::recordCount() const
{
    db::Dataset* d = dataSet();
    return d && d->active() ? d->fetchedCount() : 0;
}

int CxDataController::focusedRecordIndex() const
{
    db::Dataset* d = dataSet();
    return d && d->active() ? d->currentRow() : -1;
}

db::Value CxDataController::value(int record, int columnIndex) const
{
    db::Dataset* d = dataSet();
    if (!d || !d->active() || !view_ || columnIndex < 0 || columnIndex >= view_->columnCount()) return {};
    db::Field* f = view_->column(columnIndex)->field();
    return f ? d->rowValue(record, f->index()) : db::Value();
}

CxGridDBTableView::CxGridDBTableView(Component* owner, CxGrid* grid, const std::string& name)
    : Component(owner, name), grid_(grid)
{
    // The controller must know its view before the view is made active, because activation reads
    // the data source through it.
    dc_.view_ = this;
    if (grid_) {
        gridToken_ = grid_->lifeToken();
        // The first view created for a grid becomes the active one; later views wait for
        // setActiveView.
        if (!grid_->activeView()) grid_->setActiveView(this);
    }
}

CxGridDBTableView::~CxGridDBTableView()
{
    // Columns may outlive the view, so their back pointers are cleared first and their destructors
    // do not call into a destroyed view.
    for (CxGridDBColumn* c : columns_) c->view_ = nullptr;
    columns_.clear();
    dc_.view_ = nullptr;
    // An active view also leaves the grid, whose shown_ list holds plain pointers to these
    // columns; setActiveView(nullptr) empties that list.
    if (CxGrid* g = liveGrid(); g && g->tv_ == this && !g->destroying()) g->setActiveView(nullptr);
}

// Returns the grid while it still exists. Grid access goes through this check because the grid and
// the view can be destroyed in either order.
CxGrid* CxGridDBTableView::liveGrid() const { return grid_ && !gridToken_.expired() ? grid_ : nullptr; }

CxGridDBColumn* CxGridDBTableView::createColumn(const std::string& name)
{
    // The new column belongs to the view's owner, or to the view itself when it has none.
    return new CxGridDBColumn(owner() ? owner() : this, this, name);
}

void CxGridDBTableView::addColumn(CxGridDBColumn* c)
{
    columns_.push_back(c);
    layoutChanged();
}

void CxGridDBTableView::removeColumn(CxGridDBColumn* c)
{
    columns_.erase(std::remove(columns_.begin(), columns_.end(), c), columns_.end());
    // The grid is laid out again so that it drops its own pointer to the removed column. During
    // destruction this is skipped.
    if (!destroying()) layoutChanged();
}

CxGridDBColumn* CxGridDBTableView::columnByFieldName(const std::string& f) const
{
    QString q = qs(f);
    for (CxGridDBColumn* c : columns_)
        if (qs(c->fieldName()).compare(q, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

int CxGridDBTableView::visibleColumnCount() const
{
    return static_cast<int>(
        std::count_if(columns_.begin(), columns_.end(), [](CxGridDBColumn* c) { return c->visible(); }));
}

CxGridDBColumn* CxGridDBTableView::focusedColumn() const
{
    CxGrid* g = liveGrid();
    // The selected index belongs to the grid's active view, so an inactive view has no focused
    // column.
    if (!g || g->activeView() != this) return nullptr;
    return g->modelColumn(g->selectedIndex());
}

void CxGridDBTableView::setFocusedColumn(CxGridDBColumn* c)
{
    CxGrid* g = liveGrid();
    if (!g || g->activeView() != this) return;
    // shown_ holds the visible columns in model order, so its position is the index to select. A
    // hidden column is not found and the focus stays where it is.
    for (size_t i = 0; i < g->shown_.size(); ++i)
        if (g->shown_[i] == c) g->setSelectedIndex(static_cast<int>(i));
}

void CxGridDBTableView::setFooter(bool f)
{
    footer_ = f;
    layoutChanged();
}

void CxGridDBTableView::setColumnAutoWidth(bool a)
{
    autoWidth_ = a;
    layoutChanged();
}

void CxGridDBTableView::layoutChanged()
{
    // An inactive view just marks its summaries stale; its layout is read in full when it becomes
    // active.
    summariesDirty_ = true;
    CxGrid* g = liveGrid();
    if (g && g->activeView() == this) g->viewChanged();
}

void CxGridDBTableView::dataSourceChanged()
{
    summariesDirty_ = true;
    CxGrid* g = liveGrid();
    if (g && g->activeView() == this) g->viewChanged();
}

void CxGridDBTableView::updateSummaries()
{
    summariesDirty_ = true;
    CxGrid* g = liveGrid();
    if (g && g->footerBar_) g->footerBar_->update();
}

// Returns the formatted summary of one column from a cache. The first call after a change computes
// the summaries of all columns together, so painting a footer does not repeat the scan for each
// column. A footer paint can therefore fetch the rest of the dataset.
std::string CxGridDBTableView::footerTextOf(const CxGridDBColumn* c) const
{
    if (!c || c->footerKind() == SummaryKind::None) return {};
    if (summariesDirty_) {
        footerCache_.clear();
        // Cleared before the work starts, so that an event arriving during the fetch can mark the
        // summaries stale again without being lost.
        summariesDirty_ = false;
        db::Dataset* d = dc_.dataSet();
        bool active = d && d->active();
        int count = 0;
        if (active) {
            // A summary covers every row: the rest is fetched first.
            while (!d->allFetched())
                if (d->fetchMore(1000) == 0) break;
            count = d->fetchedCount();
        }
        for (const CxGridDBColumn* col : columns_) {
            if (col->footerKind() == SummaryKind::None) continue;
            double v = 0;
            if (col->footerKind() == SummaryKind::Count) {
                v = active ? d->recordCount() : 0;
            } else if (active) {
                db::Field* f = col->field();
                int fi = f ? f->index() : -1;
                int n = 0;
                double sum = 0, mn = 0, mx = 0;
                for (int r = 0; fi >= 0 && r < count; ++r) {
                    db::Value val = d->rowValue(r, fi);
                    // Nulls are left out of the count too: 10, null and 20 give a sum of 30 and an
                    // average of 15. A column with nulls alone gives 0.
                    if (val.isNull()) continue;
                    double x = val.asFloat();
                    // The first value starts both limits; otherwise the initial 0 would win as the
                    // minimum of 5 and 7.
                    if (n == 0) mn = mx = x;
                    mn = std::min(mn, x);
                    mx = std::max(mx, x);
                    sum += x;
                    ++n;
                }
                switch (col->footerKind()) {
                case SummaryKind::Sum:
                    v = sum;
                    break;
                case SummaryKind::Min:
                    v = mn;
                    break;
                case SummaryKind::Max:
                    v = mx;
                    break;
                case SummaryKind::Average:
                    v = n ? sum / n : 0;
                    break;
                default:
                    break;
                }
            }
            footerCache_.emplace_back(col, FormatSummary(col->footerFormat(), v));
        }
    }
    for (const auto& kv : footerCache_)
        if (kv.first == c) return kv.second;
    return {};
}

// Sets each visible column to its widest content: the caption plus 16 pixels or the widest cell
// plus 10. It measures the rows fetched so far and fetches no more. The widths are written
// directly so that the layout runs once, at the end.
void CxGridDBTableView::applyBestFit()
{
    CxGrid* g = liveGrid();
    QFont f = g ? g->font().toQFont() : QFont();
    QFontMetrics fm(f);
    db::Dataset* d = dc_.dataSet();
    int rows = d && d->active() ? d->fetchedCount() : 0;
    for (CxGridDBColumn* c : columns_) {
        if (!c->visible()) continue;
        int w = fm.horizontalAdvance(qs(c->caption())) + 16;
        db::Field* fld = c->field();
        if (c->kind() == ColumnKind::CheckBox)
            w = std::max(w, 24);
        else if (fld)
            for (int r = 0; r < rows; ++r)
                w = std::max(w, fm.horizontalAdvance(qs(d->rowValue(r, fld->index()).asString())) + 10);
        c->width_ = w;
    }
    layoutChanged();
}

// Scales the visible columns in proportion to fill the table. Three columns of 100 in 400 pixels
// become 133, 133 and 134: the last takes what rounding left over.
void CxGridDBTableView::fitColumnsToWidth()
{
    CxGrid* g = liveGrid();
    if (!g) return;
    int avail = g->view()->viewport()->width();
    // Before the table has a size, the width of the grid less 4 pixels stands in for the viewport.
    if (avail <= 0) avail = g->width() - 4;
    std::vector<CxGridDBColumn*> vis;
    int total = 0;
    for (CxGridDBColumn* c : columns_)
        if (c->visible()) {
            vis.push_back(c);
            total += std::max(1, c->width_);
        }
    if (vis.empty() || total <= 0 || avail <= 0) return;
    int used = 0;
    for (size_t i = 0; i < vis.size(); ++i) {
        if (i + 1 == vis.size()) {
            vis[i]->width_ = std::max(1, avail - used);
        } else {
            vis[i]->width_ =
                std::max(1, static_cast<int>(static_cast<long long>(std::max(1, vis[i]->width_)) * avail / total));
            used += vis[i]->width_;
        }
    }
    layoutChanged();
}

CxGridDBBandedTableView::CxGridDBBandedTableView(Component* owner, CxGrid* grid, const std::string& name)
    : CxGridDBTableView(owner, grid, name)
{}

// ---- CxGrid -------------------------------------------------------------------------------------------------------------

namespace {

class CxCellDelegate : public QStyledItemDelegate {
public:
    explicit CxCellDelegate(CxGrid* grid) : grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CxGridDBTableView* view = grid_->activeView();
        // Without a handler the standard drawing is used and none of the cell information below is
        // prepared.
        if (!view || !view->onCustomDrawCell) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // Fills in the text, font and state from the model first, so the handler starts from what
        // would have been drawn.
        initStyleOption(&opt, index);
        bool selected = opt.state & QStyle::State_Selected;
        CustomDrawCellInfo info;
        info.row = index.row();
        info.column = grid_->modelColumn(index.column());
        info.value = grid_->model()->value(index.row(), index.column());
        info.text = ss(opt.text);
        info.selected = selected;
        info.textColor = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        info.backgroundColor = selected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base);
        info.font = grid_->font();
        // Colours are kept for comparison. Only those the handler changed are applied below, so an
        // untouched cell keeps the style's normal and selected look.
        const QColor text0 = info.textColor, back0 = info.backgroundColor;
        DatasetModel* model = grid_->model();
        CxGrid* grid = grid_;
        int row = index.row();
        // Lets the handler read another field of the same row. It looks the field up by name at
        // each call and gives an empty value when the dataset is closed, the field is unknown or
        // the row is gone.
        info.valueOf = [grid, model, row](const std::string& fieldName) -> db::Value {
            db::Dataset* d = grid->dataSet();
            db::Field* f = d && d->active() ? d->findField(fieldName) : nullptr;
            return f && row < model->rowCount() ? d->rowValue(row, f->index()) : db::Value();
        };
        Guard(view, [&] { view->onCustomDrawCell(view, info); });
        opt.text = qs(info.text);
        opt.font = info.font.toQFont();
        if (info.textColor != text0) {
            opt.palette.setColor(QPalette::Text, info.textColor);
            // The highlight roles are set as well, because the style uses them for selected cells
            // and would otherwise ignore the handler's colour there.
            opt.palette.setColor(QPalette::HighlightedText, info.textColor);
        }
        if (info.backgroundColor != back0) {
            opt.backgroundBrush = info.backgroundColor;
            opt.palette.setColor(QPalette::Highlight, info.backgroundColor);
        }
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

private:
    CxGrid* grid_;
};

} // namespace

CxGrid::CxGrid(Component* owner, Control* parent, const std::string& name)
    : DataGrid(owner, parent, name, new QWidget(), new QTableView())
{
    view_->setParent(widget());
    // The outer widget just holds the table and the footer, so focus given to it is passed to the
    // table.
    widget()->setFocusProxy(view_);
    view_->setItemDelegate(new CxCellDelegate(this));
    auto* bar = new detail::PaintWidget(widget());
    footerBar_ = bar;
    bar->setAutoFillBackground(true);
    // Draws each footer text under its column, using the header's positions. These already include
    // horizontal scrolling; the table's frame width is added because the bar has no frame of its
    // own.
    bar->painter = [this](QPainter& p, QWidget* self) {
        QHeaderView* h = view_->horizontalHeader();
        p.setPen(QColor(160, 160, 160));
        p.drawLine(0, 0, self->width() - 1, 0);
        p.setPen(font().color);
        p.setFont(font().toQFont());
        int offset = view_->frameWidth();
        for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
            std::string t = view_ ? shown_[static_cast<size_t>(i)]->footerText() : std::string();
            if (t.empty()) continue;
            QRect r(offset + h->sectionViewportPosition(i) + 3, 1, h->sectionSize(i) - 6, self->height() - 2);
            p.drawText(r, static_cast<int>(detail::toQt(shown_[static_cast<size_t>(i)]->alignment())), qs(t));
        }
    };
    bar->hide();
    // The bar is a separate widget and does not scroll with the table, so it is repainted when the
    // scroll position changes.
    QObject::connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, bar, [bar] { bar->update(); });
    layoutFooter();
}

CxGrid::~CxGrid()
{
    // The active view may live on, so its pointer to this grid is cleared. Other views notice
    // through their token in liveGrid.
    if (CxGridDBTableView* v = activeView()) v->grid_ = nullptr;
}

CxGridDBTableView* CxGrid::activeView() const { return viewToken_.expired() ? nullptr : tv_; }

void CxGrid::setActiveView(CxGridDBTableView* v)
{
    tv_ = v;
    // The token is stored with the pointer, and activeView tests it, so a destroyed view reads as
    // null.
    viewToken_ = v ? v->lifeToken() : std::weak_ptr<void>();
    viewChanged();
}

DataSource* CxGrid::gridDataSource() const
{
    CxGridDBTableView* v = activeView();
    return v ? v->dataController().dataSource() : nullptr;
}

CxGridDBColumn* CxGrid::modelColumn(int i) const
{
    return i >= 0 && i < static_cast<int>(shown_.size()) && activeView() ? shown_[static_cast<size_t>(i)] : nullptr;
}

std::string CxGrid::footerText(int column) const
{
    CxGridDBColumn* c = modelColumn(column);
    return c ? c->footerText() : std::string();
}

// Rebuilds the grid from its active view: data link, visible columns, widths, header and footer.
// It runs after a change of view, layout or data source and when the dataset opens or closes.
// Without a view the grid ends up unbound and without columns.
void CxGrid::viewChanged()
{
    CxGridDBTableView* v = activeView();
    DataSource* ds = v ? v->dataController().dataSource() : nullptr;
    // The link is bound again only when the source differs. No event has to be raised here, since
    // the rest of the method reloads everything from the dataset.
    if (link_.dataSource() != ds) link_.bind(ds, [this](db::DataEvent e) { dataEvent(e); });
    shown_.clear();
    std::vector<DatasetModel::Col> cols;
    if (v) {
        if (v->autoWidth_) {
            // Fit without re-entering: widths only.
            int avail = view_->viewport()->width();
            int total = 0;
            for (CxGridDBColumn* c : v->columns_)
                if (c->visible()) total += std::max(1, c->width_);
            // Widths that already fill the table are left alone. Otherwise columns of 60 and 40 in
            // 200 pixels become 120 and 80, the last one taking the remainder.
            if (avail > 0 && total > 0 && total != avail) {
                int used = 0, nvis = v->visibleColumnCount(), k = 0;
                for (CxGridDBColumn* c : v->columns_) {
                    if (!c->visible()) continue;
                    if (++k == nvis)
                        c->width_ = std::max(1, avail - used);
                    else {
                        c->width_ = std::max(
                            1, static_cast<int>(static_cast<long long>(std::max(1, c->width_)) * avail / total));
                        used += c->width_;
                    }
                }
            }
        }
        for (CxGridDBColumn* c : v->columns_) {
            if (!c->visible()) continue;
            // shown_ and cols grow together, so shown_[i] is the column behind model column i.
            // modelColumn, the footer and the widths below rely on this.
            shown_.push_back(c);
            DatasetModel::Col mc;
            mc.field = c->fieldName();
            mc.caption = qs(c->caption());
            mc.align = cellAlign(c->alignment());
            mc.titleAlign = cellAlign(c->headerAlignment());
            mc.check = c->kind() == ColumnKind::CheckBox;
            mc.checkedValue = c->valueChecked();
            mc.uncheckedValue = c->valueUnchecked();
            mc.editable = v->editing && c->editable();
            cols.push_back(mc);
        }
        view_->horizontalHeader()->setVisible(v->headerVisible);
    }
    model_->setColumns(std::move(cols));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Keeps columnResized from treating these widths as a user's drag, as in DBGrid.
    applyingWidths_ = true;
    for (size_t i = 0; i < shown_.size(); ++i)
        view_->horizontalHeader()->resizeSection(static_cast<int>(i), shown_[i]->width());
    applyingWidths_ = false;
    if (v) v->summariesDirty_ = true;
    layoutFooter();
    syncCurrent();
}

// Divides the height between table and footer. At a height of 100 and a font height of 15, the bar
// takes 21 pixels and the table 79. Without a footer the table takes everything.
void CxGrid::layoutFooter()
{
    CxGridDBTableView* v = activeView();
    bool footer = v && v->footer();
    int fh = footer ? QFontMetrics(font().toQFont()).height() + 6 : 0;
    view_->setGeometry(0, 0, width(), std::max(0, height() - fh));
    footerBar_->setGeometry(0, std::max(0, height() - fh), width(), fh);
    footerBar_->setVisible(footer);
    footerBar_->update();
}

void CxGrid::dataEvent(db::DataEvent e)
{
    if (CxGridDBTableView* v = activeView()) {
        // Moving to another record does not alter the totals, so the cached summaries survive
        // scrolling.
        if (e != db::DataEvent::DataSetScrolled && e != db::DataEvent::UpdateRecord) v->summariesDirty_ = true;
        if (e == db::DataEvent::ActiveChanged) {
            // Captions can come from the fields, so opening or closing the dataset needs the full
            // rebuild and not just a model reset.
            viewChanged();
            return;
        }
    }
    DataGrid::dataEvent(e);
    if (e != db::DataEvent::DataSetScrolled && footerBar_) footerBar_->update();
    // Raised after the base handler, so the view already stands on the new row when the handler
    // runs.
    if (e == db::DataEvent::DataSetScrolled)
        if (CxGridDBTableView* v = activeView(); v && v->onFocusedRecordChanged) v->onFocusedRecordChanged(v);
}

void CxGrid::columnResized(int modelColumn, int width)
{
    // Stored directly, as a layout pass would reset the model during the drag. The footer is
    // repainted because its texts follow the header sections.
    if (CxGridDBColumn* c = this->modelColumn(modelColumn)) c->width_ = width;
    if (footerBar_) footerBar_->update();
}

void CxGrid::dblClick()
{
    // The view's own handler runs before the one of the grid.
    if (CxGridDBTableView* v = activeView(); v && v->onDblClick) v->onDblClick(v);
    DataGrid::dblClick();
}

bool CxGrid::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::Resize) {
        bool r = DataGrid::widgetEvent(watched, e);
        // The footer layout gives the table its new size first, because the automatic widths in
        // viewChanged are computed from the table's viewport.
        layoutFooter();
        if (CxGridDBTableView* v = activeView(); v && v->autoWidth_) viewChanged();
        return r;
    }
    return DataGrid::widgetEvent(watched, e);
}

} // namespace ui
