// The data grids' common behaviour (row and column sync with the dataset,
// navigation keys, the model's statistics) and the classic data grid with
// its collection of columns.
#include "platform/ui/dbgrid.h"

#include "platform/ui/application.h"
#include "platform/ui/datasetmodel.h"
#include "platform/ui/ui_private.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>

namespace ui {

using detail::qs;

namespace {

// Selecting the current cell: a grid that selects whole rows shows the whole
// current row selected, not only the cell under the column cursor.
QItemSelectionModel::SelectionFlags CurrentCellFlags(const QTableView* view)
{
    // ClearAndSelect drops the old selection first. With Rows added, the same call on one cell
    // index spreads the selection over its whole row.
    QItemSelectionModel::SelectionFlags f = QItemSelectionModel::ClearAndSelect;
    if (view->selectionBehavior() == QAbstractItemView::SelectRows) f |= QItemSelectionModel::Rows;
    return f;
}

} // namespace

// ---- DataGrid -----------------------------------------------------------------------------------

DataGrid::DataGrid(Component* owner, Control* parent, const std::string& name, QWidget* widget, QTableView* view)
    : Control(owner, parent, name, widget), view_(view ? view : qobject_cast<QTableView*>(widget))
{
    setTabStop(true);
    model_ = std::make_unique<DatasetModel>(this);
    QTableView* v = view_;
    // The model goes in before the connections below, because setModel is what gives the view the
    // selection model they attach to. A later setModel would bring a new selection model without
    // the currentChanged handler.
    v->setModel(model_.get());
    v->setFocusPolicy(Qt::StrongFocus);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab is left to move the focus between controls instead of walking through the cells.
    v->setTabKeyNavigation(false);
    v->setWordWrap(false);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setMinimumSectionSize(8);
    // Rows are as high as the font plus 4 pixels, so a 16 pixel font gives rows of 20. The fixed
    // mode keeps them there until applyFont computes the height again.
    v->verticalHeader()->setDefaultSectionSize(QFontMetrics(font().toQFont()).height() + 4);
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setStretchLastSection(false);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (v != widget) installFilterOn(v);
    // Mouse events of a table arrive at its viewport and key events at the view itself, so both
    // are watched. widgetEvent tells them apart by the watched object.
    installFilterOn(v->viewport());
    // The handlers below hold a weak token beside the raw this pointer and do nothing once it has
    // expired, so a signal that comes late does not reach a destroyed grid.
    std::weak_ptr<void> token = lifeToken();
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                     [this, token](const QModelIndex& cur, const QModelIndex&) {
                         // syncing_ is set while the grid itself moves the current cell to follow
                         // the dataset. Without this test that move would come back here and be
                         // taken for a move by the user.
                         if (token.expired() || syncing_ || !cur.isValid()) return;
                         currentCellChanged(cur.row(), cur.column());
                     });
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked, v, [this, token](int section) {
        if (!token.expired()) Guard(this, [&] { titleClick(section); });
    });
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, v, [this, token](int section, int, int w) {
        // Only resizes from outside applyColumns count. Otherwise laying out the columns would
        // report each computed width as one chosen by the user, and it would stop following the
        // field and the font.
        if (!token.expired() && !applyingWidths_) Guard(this, [&] { columnResized(section, w); });
    });
    setBounds(left(), top(), 320, 120);
}

DataGrid::~DataGrid()
{
    // model_ is destroyed with this class's members, before the Control base, so the view lets go
    // of it first.
    if (view_) view_->setModel(nullptr);
}

int DataGrid::selectedIndex() const
{
    QModelIndex cur = view_->currentIndex();
    // With no current cell, as in an empty dataset, the remembered column answers instead.
    return cur.isValid() ? cur.column() : selectedCol_;
}

void DataGrid::setSelectedIndex(int i)
{
    int n = model_->columnCount();
    if (i < 0 || i >= n) return;
    // The column is remembered even when there is no current cell to move. The next syncCurrent
    // then places the cell in it.
    selectedCol_ = i;
    QModelIndex cur = view_->currentIndex();
    if (cur.isValid()) {
        const QScopedValueRollback<bool> rollback(syncing_, true);
        QModelIndex idx = model_->index(cur.row(), i);
        view_->selectionModel()->setCurrentIndex(idx, CurrentCellFlags(view_));
        view_->scrollTo(idx);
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
    // The event is raised by hand so that a dataset which is already open, or a null source, shows
    // at once. The call is virtual, so in a DBGrid it also rebuilds the columns.
    dataEvent(db::DataEvent::ActiveChanged);
}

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
        // The row count is brought up to date before the current cell is placed, because
        // syncCurrent clears the cell when the row lies beyond the rows the model knows.
        model_->syncRows();
        syncCurrent();
        if (d) model_->rowChanged(d->currentRow());
        break;
    case db::DataEvent::RecordChanged:
        if (d) model_->rowChanged(d->currentRow());
        break;
    case db::DataEvent::RowsFetched:
        // Fetching more rows only lengthens the list, so the current cell stays where it is.
        model_->syncRows();
        break;
    case db::DataEvent::UpdateRecord:
    case db::DataEvent::Destroyed:
        break;
    }
}

void DataGrid::syncCurrent()
{
    db::Dataset* d = model_->ds();
    int row = d ? d->currentRow() : -1;
    int cols = model_->columnCount();
    // The rollback restores the former value on every way out, so nested calls do not switch the
    // guard off too early.
    const QScopedValueRollback<bool> rollback(syncing_, true);
    if (row < 0 || row >= model_->rowCount() || cols == 0) {
        view_->selectionModel()->clearCurrentIndex();
    } else {
        // Only the local copy is clamped. With selectedCol_ at 5 and three columns the cell goes
        // to column 2, while the 5 is kept for a later layout with more columns.
        int c = std::clamp(selectedCol_, 0, cols - 1);
        QModelIndex idx = model_->index(row, c);
        view_->selectionModel()->setCurrentIndex(idx, CurrentCellFlags(view_));
        view_->scrollTo(idx);
    }
}

void DataGrid::currentCellChanged(int row, int column)
{
    // The column is stored before the row is compared, so a sideways move within the row is
    // remembered without touching the dataset.
    selectedCol_ = column;
    db::Dataset* d = model_->ds();
    if (!d || row == d->currentRow()) return;
    // By now the view already stands on the new row. If the dataset could not move there,
    // syncCurrent brings the view back to the dataset's row.
    if (!Guard(this, [&] { d->moveToRow(row); })) syncCurrent();
}

bool DataGrid::navigationKey(int qtKey, int qtModifiers)
{
    db::Dataset* d = model_->ds();
    if (!d) return false;
    bool ctrl = qtModifiers & Qt::ControlModifier;
    // One row less than fits, so that a row of the old page stays in sight: a viewport of 200
    // pixels with rows of 20 gives 10 - 1 = 9. The inner max prevents a division by zero, the
    // outer one makes a page at least one row.
    int page =
        std::max(1, view_->viewport()->height() / std::max(1, view_->verticalHeader()->defaultSectionSize()) - 1);
    switch (qtKey) {
    case Qt::Key_Up:
        // Only the dataset is moved here, and the view follows through dataEvent. Returning true
        // keeps the table from moving its own current cell for the same key.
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
        // Home and End without Ctrl are not taken and go on to the base class's handling.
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
        // The double click is passed on after the handler has run, since the table may also open a
        // cell editor with it.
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

// ---- Column -----------------------------------------------------------------------------------------

int Column::index() const
{
    // The search compares addresses and counts hidden columns too, so the result can differ from
    // the grid's selectedIndex, which counts shown columns only.
    for (int i = 0; i < grid_->columnCount(); ++i)
        if (&grid_->column(i) == this) return i;
    return -1;
}

void Column::setFieldName(const std::string& f)
{
    fieldName_ = f;
    grid_->layoutChanged();
}

// The field is looked up by name on each call and no pointer is kept, so nothing goes stale when
// the dataset is reopened.
db::Field* Column::field() const { return ShownField(grid_->dataSet(), fieldName_); }

std::string Column::titleCaption() const { return titleSet_ ? titleCaption_ : DefaultCaption(field(), fieldName_); }

void Column::setTitleCaption(const std::string& c)
{
    titleCaption_ = c;
    // A separate flag marks the caption as set, so an empty caption is a valid choice and does not
    // bring back the default.
    titleSet_ = true;
    grid_->layoutChanged();
}

void Column::setTitleAlignment(Alignment a)
{
    titleAlignment_ = a;
    grid_->layoutChanged();
}

Alignment Column::alignment() const { return alignmentSet_ ? alignment_ : FieldAlignment(field()); }

void Column::setAlignment(Alignment a)
{
    alignment_ = a;
    alignmentSet_ = true;
    grid_->layoutChanged();
}

int Column::width() const
{
    if (widthSet_) return width_;
    // Unset: wide enough for the field's display width (at most 40 characters) and the title.
    QFontMetrics fm(grid_->font().toQFont());
    int chars = 10;
    // The display width comes first, then the field's size, then 10. A field with no display width
    // and a size of 60 gives 60, which the next step cuts to 40; at 7 pixels a character that
    // makes 40 * 7 + 8 = 288.
    if (db::Field* f = field()) chars = f->displayWidth > 0 ? f->displayWidth : (f->size() > 0 ? f->size() : 10);
    chars = std::min(chars, 40);
    int w = fm.averageCharWidth() * chars + 8;
    // A date shows whole: digits are wider than the average character.
    if (db::Field* f = field()) {
        const char* sample = nullptr;
        switch (f->dataType()) {
        case db::FieldType::Date:
            sample = "00/00/0000";
            break;
        case db::FieldType::DateTime:
            sample = "00/00/0000 00:00:00";
            break;
        case db::FieldType::Time:
            sample = "00:00:00";
            break;
        default:
            break;
        }
        if (sample) w = std::max(w, fm.horizontalAdvance(QString::fromLatin1(sample)) + 10);
    }
    // The title is measured in its own font, which may be larger than that of the cells.
    int t = QFontMetrics(grid_->titleFont.toQFont()).horizontalAdvance(qs(titleCaption())) + 12;
    return std::max(w, t);
}

void Column::setWidth(int w)
{
    width_ = w;
    widthSet_ = true;
    grid_->layoutChanged();
}

void Column::setVisible(bool v)
{
    // A hidden column stays in the grid's collection and is only left out of the model, so the
    // model numbers of the columns after it move down by one.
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
    // The first column added by hand replaces the whole default set: a grid showing five fields
    // has one column after this call. References to the default columns end here.
    if (!customColumns_) {
        columns_.clear();
        customColumns_ = true;
    }
    // Each Column has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    columns_.push_back(std::unique_ptr<Column>(new Column(this)));
    columns_.back()->fieldName_ = fieldName;
    applyColumns();
    return *columns_.back();
}

void DBGrid::clearColumns()
{
    columns_.clear();
    // The flag is cleared first, because buildDefaultColumns returns at once while it is set.
    customColumns_ = false;
    buildDefaultColumns();
    applyColumns();
}

Column* DBGrid::columnByFieldName(const std::string& fieldName) const
{
    for (const auto& c : columns_)
        if (SameFieldName(c->fieldName(), fieldName)) return c.get();
    return nullptr;
}

std::vector<int> DBGrid::visibleColumnIndexes() const
{
    // The position in this list is the model's column number and the value is the index in
    // columns_. With the middle one of three columns hidden the list is {0, 2}, so model column 1
    // is columns_[2].
    std::vector<int> v;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->visible()) v.push_back(static_cast<int>(i));
    return v;
}

Column* DBGrid::selectedColumn() const
{
    std::vector<int> vis = visibleColumnIndexes();
    int s = selectedIndex();
    // The remembered column can lie beyond the shown ones, or none may be shown; both give
    // nullptr.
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

void DBGrid::buildDefaultColumns()
{
    if (customColumns_) return;
    // Clearing comes before the test for an open dataset, so a closed one leaves the grid without
    // columns.
    columns_.clear();
    db::Dataset* d = dataSet();
    if (!d || !d->active()) return;
    for (int i = 0; i < d->fieldCount(); ++i) {
        db::Field& f = d->field(i);
        if (!f.visible) continue;
        columns_.push_back(std::unique_ptr<Column>(new Column(this)));
        Column& c = *columns_.back();
        // The name is written straight into the member, as setFieldName would lay out the whole
        // grid again for each field.
        c.fieldName_ = f.fieldName();
        if (db::IsBlobType(f.dataType())) c.readOnly = true;
    }
}

void DBGrid::applyColumns()
{
    std::vector<DatasetModel::Col> cols;
    std::vector<int> widths;
    for (int i : visibleColumnIndexes()) {
        const Column& c = *columns_[static_cast<size_t>(i)];
        DatasetModel::Col mc;
        mc.field = c.fieldName();
        mc.caption = qs(c.titleCaption());
        mc.align = detail::toQt(c.alignment());
        mc.titleAlign = detail::toQt(c.titleAlignment());
        db::Field* f = c.field();
        // A cell can be edited only if grid, column and field all allow it. A name that matches no
        // field puts no bar of its own here.
        mc.editable = !readOnly_ && !c.readOnly && !(f && f->readOnly);
        cols.push_back(mc);
        widths.push_back(c.width());
    }
    // The model gets its columns before the widths are applied, since the header has sections to
    // resize only for columns that exist.
    model_->setColumns(std::move(cols));
    view_->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                           QAbstractItemView::DoubleClicked);
    // rowSelect is a plain member without a setter, so a change to it takes effect at the next
    // layout, for example through layoutChanged.
    view_->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    {
        const QScopedValueRollback<bool> rollback(applyingWidths_, true);
        for (size_t i = 0; i < widths.size(); ++i)
            view_->horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
    }
    // The set of columns and the selection behaviour may both have changed, so the current cell is
    // clamped to the new columns and selected again.
    syncCurrent();
}

void DBGrid::dataEvent(db::DataEvent e)
{
    // Opening or closing may change the fields themselves, so the layout is rebuilt in place of
    // the base class's reset; applyColumns ends by syncing the current cell.
    if (e == db::DataEvent::ActiveChanged) {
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
    // The members are set directly because setWidth would lay out all columns again in the middle
    // of the user's drag. From here on width() returns this value instead of computing one.
    c.width_ = width;
    c.widthSet_ = true;
}

} // namespace ui
