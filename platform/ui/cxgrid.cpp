// The component pack's grid: columns and views, the data controller, footer
// summaries (figures from orbex::SummaryTotals, text from FormatSummary with
// the locale's separators), custom cell drawing and fitting columns to width.
#include "platform/ui/cxgrid.h"

#include "platform/ui/application.h"
#include "platform/ui/datasetmodel.h"
#include "platform/ui/ui_private.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace ui {

using detail::qs;
using detail::ss;

namespace {

orbex::NumberSeparators LocaleSeparators()
{
    // Built on each call, so a change of the default locale shows in the next text that is
    // formatted.
    QLocale loc;
    return {ss(loc.groupSeparator()), ss(loc.decimalPoint())};
}

} // namespace

std::string FormatSummary(const std::string& displayFormat, double value)
{
    return orbex::FormatSummary(displayFormat, value, LocaleSeparators());
}

// ---- CxGridDBColumn ---------------------------------------------------------------------------------------------

CxGridDBColumn::CxGridDBColumn(Component* owner, CxGridDBTableView* view, const std::string& name)
    : Component(owner, name), view_(view)
{
    // The view keeps a bare pointer to the column; the destructor takes it out again.
    if (view_) view_->addColumn(this);
}

CxGridDBColumn::~CxGridDBColumn()
{
    // view_ is null here when the view was destroyed first, because its destructor detaches its
    // columns. Either order of destruction therefore works.
    if (view_) view_->removeColumn(this);
}

std::string CxGridDBColumn::className() const
{
    return dynamic_cast<CxGridDBBandedTableView*>(view_) ? "TcxGridDBBandedColumn" : "TcxGridDBColumn";
}

int CxGridDBColumn::index() const
{
    // The position counts hidden columns too, so it can differ from the column's place on screen.
    // It is -1 without a view.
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
    // Looked up by name on every call and never kept in the column, so no field pointer is held
    // across a change of dataset.
    return ShownField(view_ ? view_->dataController().dataSet() : nullptr, fieldName_);
}

// The flag, not the text, decides: a caption set to an empty string stays empty and does not fall
// back to the default.
std::string CxGridDBColumn::caption() const { return captionSet_ ? caption_ : DefaultCaption(field(), fieldName_); }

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

Alignment CxGridDBColumn::alignment() const { return alignmentSet_ ? alignment_ : FieldAlignment(field()); }

void CxGridDBColumn::setAlignment(Alignment a)
{
    alignment_ = a;
    alignmentSet_ = true;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setWidth(int w)
{
    // Negative widths become 0, and spreadColumns later counts a width of 0 as 1.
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
    // viewChanged passes the kind and both strings on to the model, which is how a check cell
    // knows its ticked and unticked values.
    kind_ = ColumnKind::CheckBox;
    valueChecked_ = valueChecked;
    valueUnchecked_ = valueUnchecked;
    if (view_) view_->layoutChanged();
}

void CxGridDBColumn::setFooterSummary(SummaryKind kind, const std::string& displayFormat)
{
    footerKind_ = kind;
    footerFormat_ = displayFormat;
    // The columns themselves stay as they are, so marking the totals stale and repainting the
    // footer is enough; no model rebuild is needed.
    if (view_) view_->updateSummaries();
}

std::string CxGridDBColumn::footerText() const { return view_ ? view_->footerTextOf(this) : std::string(); }

// ---- CxDataController, CxGridDBTableView ------------------------------------------------------------------

void CxDataController::setDataSource(DataSource* ds)
{
    ds_ = ds;
    dsToken_ = ds ? ds->lifeToken() : std::weak_ptr<void>();
    // If the view is active, this ends in CxGrid::viewChanged, which binds the grid's link to the
    // new source.
    if (view_) view_->dataSourceChanged();
}

int CxDataController::recordCount() const
{
    db::Dataset* d = dataSet();
    // Counts only the rows fetched so far, so the figure can grow while the dataset is open.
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
    // columnIndex runs over all columns of the view, hidden ones included, unlike the index taken
    // by CxGrid::modelColumn.
    if (!d || !d->active() || !view_ || columnIndex < 0 || columnIndex >= view_->columnCount()) return {};
    db::Field* f = view_->column(columnIndex)->field();
    return f ? d->rowValue(record, f->index()) : db::Value();
}

CxGridDBTableView::CxGridDBTableView(Component* owner, CxGrid* grid, const std::string& name)
    : Component(owner, name), grid_(grid)
{
    dc_.view_ = this;
    if (grid_) {
        gridToken_ = grid_->lifeToken();
        // The first view made for a grid becomes active by itself; further ones wait for
        // setActiveView.
        if (!grid_->activeView()) grid_->setActiveView(this);
    }
}

CxGridDBTableView::~CxGridDBTableView()
{
    // Columns can outlive the view because they normally belong to its owner. Clearing their
    // pointers keeps their destructors and setters from calling into a dead view.
    for (CxGridDBColumn* c : columns_) c->view_ = nullptr;
    columns_.clear();
    dc_.view_ = nullptr;
    // Making the grid viewless rebuilds it with no columns, which drops the column pointers it
    // took from this view. A grid already being destroyed is left alone.
    if (CxGrid* g = liveGrid(); g && g->activeView() == this && !g->destroying()) g->setActiveView(nullptr);
}

// The raw pointer is used only while the grid's life token has not expired, so a view may outlive
// its grid.
CxGrid* CxGridDBTableView::liveGrid() const { return grid_ && !gridToken_.expired() ? grid_ : nullptr; }

CxGridDBColumn* CxGridDBTableView::createColumn(const std::string& name)
{
    // The column gets the same owner as the view, and the view itself owns it only when the view
    // has no owner.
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
    // The rebuild also takes the dying column out of the grid's shown_ list, which holds bare
    // pointers. It is skipped when the view itself is going away.
    if (!destroying()) layoutChanged();
}

CxGridDBColumn* CxGridDBTableView::columnByFieldName(const std::string& f) const
{
    // With two columns on the same field, the one added first is returned.
    for (CxGridDBColumn* c : columns_)
        if (SameFieldName(c->fieldName(), f)) return c;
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
    // The selection belongs to the grid, so a view that is not active has no focused column.
    if (!g || g->activeView() != this) return nullptr;
    return g->modelColumn(g->selectedIndex());
}

void CxGridDBTableView::setFocusedColumn(CxGridDBColumn* c)
{
    CxGrid* g = liveGrid();
    if (!g || g->activeView() != this) return;
    // The search runs over shown columns, so asking for a hidden one finds no match and leaves the
    // selection where it was.
    for (int i = 0; i < g->fieldCount(); ++i)
        if (g->modelColumn(i) == c) g->setSelectedIndex(i);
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
    // Set even when the view is not active, so its footer texts are worked out afresh when next
    // asked for.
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
    // Only a repaint is requested; the figures are worked out when the footer's painter asks for
    // its texts.
    if (g && g->footerWidget()) g->footerWidget()->update();
}

// Texts are made on demand: the first call after a change computes every column that has a summary
// in one pass, and later calls read the cache until summariesDirty_ is set again. The pass may
// fetch the rest of the dataset, so it can be slow on a large result. Fetching stops when a
// request brings no rows, even if the dataset does not yet report that all are fetched.
std::string CxGridDBTableView::footerTextOf(const CxGridDBColumn* c) const
{
    if (!c || c->footerKind() == SummaryKind::None) return {};
    if (summariesDirty_) {
        footerCache_.clear();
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
        const orbex::NumberSeparators sep = LocaleSeparators();
        for (const CxGridDBColumn* col : columns_) {
            if (col->footerKind() == SummaryKind::None) continue;
            orbex::SummaryTotals totals;
            long long rows = 0;
            if (active && col->footerKind() == SummaryKind::Count) {
                // Count takes the dataset's own record count, so rows with a null in this column
                // are counted as well.
                rows = d->recordCount();
            } else if (active) {
                db::Field* f = col->field();
                // Nulls are left out: for 10, null and 20 only 10 and 20 are added. A column
                // without a field adds nothing.
                for (int r = 0; f && r < count; ++r)
                    if (db::Value val = d->rowValue(r, f->index()); !val.isNull()) totals.add(val.asFloat());
            }
            // An entry is stored even when the dataset is closed, formatted from empty totals, so
            // the closed state is not worked out again on each repaint.
            footerCache_.emplace_back(
                col, orbex::FormatSummary(col->footerFormat(), totals.result(col->footerKind(), rows), sep));
        }
    }
    for (const auto& kv : footerCache_)
        if (kv.first == c) return kv.second;
    return {};
}

// Each visible column gets the larger of its padded caption and its widest padded cell text. A
// caption 60 pixels wide gives 76 and a cell text of 90 gives 100, so the column becomes 100. Only
// rows already fetched are measured; nothing more is loaded.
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
                w = std::max(w, fm.horizontalAdvance(qs(FieldDisplayText(*fld, d->rowValue(r, fld->index())))) + 10);
        // Written directly because setWidth would rebuild the grid once per column; one
        // layoutChanged follows the loop. With columnAutoWidth on, that rebuild spreads the widths
        // again, so they then serve as proportions.
        c->width_ = w;
    }
    layoutChanged();
}

void CxGridDBTableView::fitColumnsToWidth()
{
    CxGrid* g = liveGrid();
    if (!g) return;
    int avail = g->view()->viewport()->width();
    // A viewport that has no width yet is replaced by an estimate from the grid's own width.
    if (avail <= 0) avail = g->width() - 4;
    if (spreadColumns(avail)) layoutChanged();
}

// Scales the visible columns in proportion so that together they fill avail. It changes widths
// only and triggers no layout, which lets viewChanged call it in the middle of a rebuild. False
// means there was nothing to spread or no room to spread it in.
bool CxGridDBTableView::spreadColumns(int avail)
{
    std::vector<CxGridDBColumn*> vis;
    int total = 0;
    for (CxGridDBColumn* c : columns_)
        if (c->visible()) {
            vis.push_back(c);
            total += std::max(1, c->width_);
        }
    if (vis.empty() || total <= 0 || avail <= 0) return false;
    if (total == avail) return true;
    int used = 0;
    for (size_t i = 0; i < vis.size(); ++i) {
        // The last column takes what is left, so pixels lost to rounding down do not leave a gap.
        // Three columns of 100 spread over 400 become 133, 133 and 134.
        if (i + 1 == vis.size()) {
            vis[i]->width_ = std::max(1, avail - used);
        } else {
            // The product is formed in long long because width times avail could overflow an int
            // before the division. No column shrinks below 1.
            vis[i]->width_ =
                std::max(1, static_cast<int>(static_cast<long long>(std::max(1, vis[i]->width_)) * avail / total));
            used += vis[i]->width_;
        }
    }
    return true;
}

void CxGridDBTableView::columnResized(CxGridDBColumn* c, int width)
{
    // No layoutChanged here: the header section already has this width, and only the stored value
    // has to follow. The column is null when the grid finds none at that index.
    if (c) c->width_ = width;
}

// Behaves exactly like the plain view; its type is what makes CxGridDBColumn::className report a
// banded column.
CxGridDBBandedTableView::CxGridDBBandedTableView(Component* owner, CxGrid* grid, const std::string& name)
    : CxGridDBTableView(owner, grid, name)
{}

// ---- CxGrid -------------------------------------------------------------------------------------------------------------

namespace {

bool ToggleCheck(QAbstractItemModel* model, const QModelIndex& index)
{
    // Any state other than fully checked counts as off, so the toggle then ticks the cell.
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// Paints cells and handles clicks on check cells. Without an onCustomDrawCell handler, painting is
// left to Qt; with one, the handler gets a filled description of the cell and whatever it changes
// there is carried over into the style option before drawing.
class CxCellDelegate : public QStyledItemDelegate {
public:
    explicit CxCellDelegate(CxGrid* grid) : grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CxGridDBTableView* view = grid_->activeView();
        if (!view || !view->onCustomDrawCell) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // Fills in the model's text, font and colours first, so the handler starts from what would
        // have been drawn anyway.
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
        // Kept to tell after the handler whether it changed a colour; an untouched colour leaves
        // the option's palette and brush as they are.
        const QColor text0 = info.textColor, back0 = info.backgroundColor;
        DatasetModel* model = grid_->model();
        CxGrid* grid = grid_;
        int row = index.row();
        // Lets the handler read other fields of the same row, even ones with no column. A closed
        // dataset, an unknown name or a row past the model's end gives an empty value.
        info.valueOf = [grid, model, row](const std::string& fieldName) -> db::Value {
            db::Dataset* d = grid->dataSet();
            db::Field* f = d && d->active() ? d->findField(fieldName) : nullptr;
            return f && row < model->rowCount() ? d->rowValue(row, f->index()) : db::Value();
        };
        Guard(view, [&] { view->onCustomDrawCell(view, info); });
        opt.text = qs(info.text);
        opt.font = info.font.toQFont();
        if (info.textColor != text0) {
            // Both roles are set so the chosen colour holds whether or not the cell is selected.
            opt.palette.setColor(QPalette::Text, info.textColor);
            opt.palette.setColor(QPalette::HighlightedText, info.textColor);
        }
        if (info.backgroundColor != back0) {
            // The brush covers the ordinary cell; the highlight colour covers the selected one,
            // where the style paints the selection over the brush.
            opt.backgroundBrush = info.backgroundColor;
            opt.palette.setColor(QPalette::Highlight, info.backgroundColor);
        }
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        // Drawn through the style and not through the base paint, which would run initStyleOption
        // again and overwrite the handler's text.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

    // A click anywhere in a check cell ticks or unticks it, not only one on the box.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const Qt::ItemFlags flags = model->flags(index);
        if ((flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled) &&
            event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Returning here keeps the base class from toggling the same click a second time when
            // it lands on the box.
            if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint()))
                return ToggleCheck(model, index);
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    CxGrid* grid_;
};

} // namespace

CxGrid::CxGrid(Component* owner, Control* parent, const std::string& name)
    : DataGrid(owner, parent, name, new QWidget(), new QTableView())
{
    // The table becomes a child of a plain container, which leaves room for the footer bar below
    // it.
    view_->setParent(widget());
    // Focus given to the container goes on to the table, where the keys are handled.
    widget()->setFocusProxy(view_);
    view_->setItemDelegate(new CxCellDelegate(this));
    auto* bar = new detail::PaintWidget(widget());
    footerBar_ = bar;
    bar->setAutoFillBackground(true);
    // Each footer text is drawn under its header section. Asking for the text may start the
    // summary pass, so the first paint after a change can fetch rows.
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
            // The section position already allows for horizontal scrolling; the frame width shifts
            // it from the viewport to the bar. With a frame of 1, a section at 100 that is 80 wide
            // gives a text box at 104, 74 wide.
            QRect r(offset + h->sectionViewportPosition(i) + 3, 1, h->sectionSize(i) - 6, self->height() - 2);
            p.drawText(r, static_cast<int>(detail::toQt(shown_[static_cast<size_t>(i)]->alignment())), qs(t));
        }
    };
    bar->hide();
    // Section positions move with the scroll bar, so the footer must be redrawn to stay under its
    // columns.
    QObject::connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, bar, [bar] { bar->update(); });
    layoutFooter();
}

CxGrid::~CxGrid()
{
    // The view may live on without the grid, so its pointer back is cleared.
    if (CxGridDBTableView* v = activeView()) v->grid_ = nullptr;
}

CxGridDBTableView* CxGrid::activeView() const { return viewToken_.expired() ? nullptr : tv_; }

void CxGrid::setActiveView(CxGridDBTableView* v)
{
    // The former view keeps its grid pointer, but its layout changes no longer reach the grid
    // because it tests whether it is the active view.
    tv_ = v;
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
    // The index counts shown columns only. The view is tested too, since shown_ holds bare
    // pointers that are of no use once the view is gone.
    return i >= 0 && i < static_cast<int>(shown_.size()) && activeView() ? shown_[static_cast<size_t>(i)] : nullptr;
}

std::string CxGrid::footerText(int column) const
{
    CxGridDBColumn* c = modelColumn(column);
    return c ? c->footerText() : std::string();
}

// Rebuilds everything the grid takes from the active view: data link, shown columns, model
// columns, section widths, footer and current cell. Position i in shown_, model column i and
// header section i must stay the same column, so hidden columns are skipped in one place for all
// three.
void CxGrid::viewChanged()
{
    CxGridDBTableView* v = activeView();
    DataSource* ds = v ? v->dataController().dataSource() : nullptr;
    // Bound again only when the source differs, so an ordinary layout change leaves the existing
    // link in place.
    if (link_.dataSource() != ds) link_.bind(ds, [this](db::DataEvent e) { dataEvent(e); });
    shown_.clear();
    std::vector<DatasetModel::Col> cols;
    if (v) {
        // Fit without re-entering: widths only.
        if (v->columnAutoWidth()) v->spreadColumns(view_->viewport()->width());
        for (CxGridDBColumn* c : v->columns()) {
            if (!c->visible()) continue;
            shown_.push_back(c);
            DatasetModel::Col mc;
            mc.field = c->fieldName();
            mc.caption = qs(c->caption());
            mc.align = detail::toQt(c->alignment());
            mc.titleAlign = detail::toQt(c->headerAlignment());
            mc.check = c->kind() == ColumnKind::CheckBox;
            mc.checkedValue = c->valueChecked();
            mc.uncheckedValue = c->valueUnchecked();
            // Both the view and the column must allow editing.
            mc.editable = v->editing && c->editable();
            cols.push_back(mc);
        }
        view_->horizontalHeader()->setVisible(v->headerVisible);
    }
    // Must come before the widths are applied, because a header section exists only once the model
    // has its column.
    model_->setColumns(std::move(cols));
    // Qt opens no editor by itself; check cells still toggle through the delegate's editorEvent
    // and the Space key.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        // Marks section resizes as made by this code while the widths are applied; the former
        // value comes back at the end of the block, even after an exception.
        const QScopedValueRollback<bool> rollback(applyingWidths_, true);
        for (size_t i = 0; i < shown_.size(); ++i)
            view_->horizontalHeader()->resizeSection(static_cast<int>(i), shown_[i]->width());
    }
    if (v) v->summariesDirty_ = true;
    layoutFooter();
    syncCurrent();
}

void CxGrid::layoutFooter()
{
    CxGridDBTableView* v = activeView();
    bool footer = v && v->footer();
    // With a font height of 16 the bar is 22 high, so a grid of 300 gives the table 278 and puts
    // the bar at 278. Without a footer the table gets the full height.
    int fh = footer ? QFontMetrics(font().toQFont()).height() + 6 : 0;
    view_->setGeometry(0, 0, width(), std::max(0, height() - fh));
    footerBar_->setGeometry(0, std::max(0, height() - fh), width(), fh);
    footerBar_->setVisible(footer);
    footerBar_->update();
}

void CxGrid::dataEvent(db::DataEvent e)
{
    if (CxGridDBTableView* v = activeView()) {
        // Moving to another row leaves the totals valid, so scrolling does not cause a new pass
        // over the data.
        if (e != db::DataEvent::DataSetScrolled && e != db::DataEvent::UpdateRecord) v->summariesDirty_ = true;
        if (e == db::DataEvent::ActiveChanged) {
            // Opening or closing changes which fields exist, and default captions and alignments
            // come from the fields, so the whole layout is rebuilt in place of the usual event
            // handling.
            viewChanged();
            return;
        }
    }
    // The base class handles the event first, so onFocusedRecordChanged runs after the grid has
    // dealt with the move.
    DataGrid::dataEvent(e);
    if (e != db::DataEvent::DataSetScrolled && footerBar_) footerBar_->update();
    if (e == db::DataEvent::DataSetScrolled)
        if (CxGridDBTableView* v = activeView(); v && v->onFocusedRecordChanged) v->onFocusedRecordChanged(v);
}

void CxGrid::columnResized(int modelColumn, int width)
{
    // The new width is stored in the column, otherwise the next viewChanged would put the old one
    // back.
    if (CxGridDBTableView* v = activeView()) v->columnResized(this->modelColumn(modelColumn), width);
    if (footerBar_) footerBar_->update();
}

void CxGrid::dblClick()
{
    if (CxGridDBTableView* v = activeView(); v && v->onDblClick) v->onDblClick(v);
    DataGrid::dblClick();
}

bool CxGrid::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == view_ && e->type() == QEvent::KeyPress) {
        // Space ticks or unticks the check cell of the focused row, whichever column is current.
        auto* ke = static_cast<QKeyEvent*>(e);
        const QModelIndex current = view_->currentIndex();
        // The keypad flag is ignored, but Space with Shift, Ctrl or Alt is passed on to the base
        // class.
        if (ke->key() == Qt::Key_Space && !(ke->modifiers() & ~Qt::KeypadModifier) && current.isValid()) {
            QAbstractItemModel* m = view_->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex cell = m->index(current.row(), c);
                const Qt::ItemFlags flags = m->flags(cell);
                // The first enabled check cell from the left is toggled; any further ones in the
                // row are not touched.
                if ((flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled) && !view_->isColumnHidden(c)) {
                    Guard(this, [&] { ToggleCheck(m, cell); });
                    // The key counts as handled even if the model refuses the change, so the table
                    // does not act on it as well.
                    return true;
                }
            }
        }
    }
    if (watched == widget() && e->type() == QEvent::Resize) {
        bool r = DataGrid::widgetEvent(watched, e);
        // The table must have its new size before viewChanged runs, because the automatic widths
        // are taken from its viewport.
        layoutFooter();
        if (CxGridDBTableView* v = activeView(); v && v->columnAutoWidth()) viewChanged();
        return r;
    }
    return DataGrid::widgetEvent(watched, e);
}

} // namespace ui
