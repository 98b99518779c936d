// The table model over a dataset: rows read on demand, cells as text or
// check state, edits written back through the grid's data source.
#include "platform/ui/datasetmodel.h"

#include "platform/base/datetime.h"
#include "platform/base/summary.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/ui_private.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

using detail::qs;
using detail::ss;

namespace {

// The name lives in a function-local static, so it is constructed on first use and does not depend
// on the order in which other translation units initialise. An empty name is the switch the number
// code below tests to choose plain text over localised text.
std::string& DisplayLocaleName()
{
    static std::string name;
    return name;
}

// The integer types and FMTBcd are not in this list, so without a format of their own they show
// the value's own text even when a display locale is set.
bool ShownAsDecimal(const db::Field& f)
{
    const db::FieldType t = f.dataType();
    return t == db::FieldType::Float || t == db::FieldType::Currency || t == db::FieldType::BCD;
}

} // namespace

void SetDisplayLocale(const std::string& localeName) { DisplayLocaleName() = localeName; }

const std::string& DisplayLocale() { return DisplayLocaleName(); }

namespace {

// As many decimals as the value has (up to 6), at least two.
int DecimalsShown(double value)
{
    // Takes the fewest decimals that lose nothing: 1234.5 times 100 is whole, so 2; 0.125 gives
    // 12.5 at d = 2 and 125 at d = 3, so 3. The tolerance grows with the scaled value because
    // binary doubles are seldom exactly whole after scaling (0.07 * 100 is slightly more than 7).
    for (int d = 2; d < 6; ++d) {
        const double scaled = value * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-7 * std::max(1.0, std::fabs(scaled))) return d;
    }
    return 6;
}

} // namespace

std::string DisplayNumber(double value)
{
    const QLocale locale(QString::fromStdString(DisplayLocaleName()));
    return locale.toString(value, 'f', DecimalsShown(value)).toStdString();
}

namespace {

bool IsNumberField(const db::Field& f)
{
    switch (f.dataType()) {
    case db::FieldType::Smallint:
    case db::FieldType::Integer:
    case db::FieldType::Word:
    case db::FieldType::AutoInc:
    case db::FieldType::Largeint:
    case db::FieldType::Float:
    case db::FieldType::Currency:
    case db::FieldType::BCD:
    case db::FieldType::FMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsDateField(const db::Field& f)
{
    const db::FieldType t = f.dataType();
    return t == db::FieldType::Date || t == db::FieldType::Time || t == db::FieldType::DateTime ||
           t == db::FieldType::TimeStamp;
}

// The value in a field's own format; nullopt when the field's type takes none.
std::optional<std::string> Formatted(const db::Field& f, const db::Value& v, const std::string& format)
{
    if (IsNumberField(f)) {
        const QLocale locale(QString::fromStdString(DisplayLocaleName()));
        orbex::NumberSeparators sep;
        // Without a display locale the separators keep the defaults of NumberSeparators, not those
        // of the locale built from an empty name.
        if (!DisplayLocaleName().empty()) sep = {ss(locale.groupSeparator()), ss(locale.decimalPoint())};
        return orbex::FormatSummary(format, v.asFloat(), sep);
    }
    if (IsDateField(f)) return orbex::FormatDateTime(format, v.asDateTime());
    return std::nullopt;
}

} // namespace

std::string FieldDisplayText(const db::Field& f, const db::Value& v)
{
    if (v.isNull()) return {};
    // Formatted gives nullopt for a field that is neither number nor date, so a display format on
    // a text field falls through to the rules below.
    if (!f.displayFormat.empty())
        if (auto text = Formatted(f, v, f.displayFormat)) return *text;
    if (!DisplayLocaleName().empty() && ShownAsDecimal(f)) return DisplayNumber(v.asFloat());
    return v.asString();
}

std::string FieldEditText(const db::Field& f, const db::Value& v)
{
    if (v.isNull()) return {};
    if (!f.editFormat.empty())
        if (auto text = Formatted(f, v, f.editFormat)) return *text;
    if (!DisplayLocaleName().empty() && ShownAsDecimal(f)) {
        QLocale locale(QString::fromStdString(DisplayLocaleName()));
        // toString would otherwise group the digits by default, and the user would have to type
        // around the separators.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return ss(locale.toString(v.asFloat(), 'f', DecimalsShown(v.asFloat())));
    }
    return v.asString();
}

void SetFieldText(db::Field& f, const std::string& text)
{
    // Typed text is read by the locale only where the field may have been shown that way: a
    // display locale is set or the field has an edit format.
    if (IsNumberField(f) && !text.empty() && (!DisplayLocaleName().empty() || !f.editFormat.empty())) {
        const QLocale locale(QString::fromStdString(DisplayLocaleName()));
        bool ok = false;
        const double x = locale.toDouble(QString::fromStdString(text).trimmed(), &ok);
        if (ok) {
            // Whole values for the non-decimal number types go in as integers, so "1.234" in
            // Portuguese stores 1234. The limit 9.2e18 stays just under the largest int64_t (about
            // 9.22e18), beyond which the cast would be undefined. A fraction such as "1,5" goes in
            // as typed, which leaves the conversion to the field.
            if (ShownAsDecimal(f))
                f.setAsFloat(x);
            else if (x == std::trunc(x) && std::fabs(x) < 9.2e18)
                f.setAsInteger(static_cast<int64_t>(x));
            else
                f.setAsString(text);
            return;
        }
    }
    f.setAsString(text);
}


db::Field* ShownField(db::Dataset* d, const std::string& fieldName)
{
    return d && d->active() && !fieldName.empty() ? d->findField(fieldName) : nullptr;
}

std::string DefaultCaption(db::Field* f, const std::string& fieldName)
{
    if (f) return f->displayLabel.empty() ? f->fieldName() : f->displayLabel;
    return fieldName;
}

Alignment FieldAlignment(const db::Field* f)
{
    if (!f) return Alignment::LeftJustify;
    switch (f->dataType()) {
    case db::FieldType::Smallint:
    case db::FieldType::Integer:
    case db::FieldType::Word:
    case db::FieldType::Float:
    case db::FieldType::Currency:
    case db::FieldType::BCD:
    case db::FieldType::FMTBcd:
    case db::FieldType::Largeint:
    case db::FieldType::AutoInc:
        return Alignment::RightJustify;
    default:
        return Alignment::LeftJustify;
    }
}

bool SameFieldName(const std::string& a, const std::string& b)
{
    return qs(a).compare(qs(b), Qt::CaseInsensitive) == 0;
}

db::Dataset* DatasetModel::ds() const
{
    // A closed dataset counts as none, so the next reset or syncRows brings the model to zero
    // rows.
    db::Dataset* d = grid_->dataSet();
    return d && d->active() ? d : nullptr;
}

void DatasetModel::setColumns(std::vector<Col> cols)
{
    // The page is read before the reset begins, so rows_ already counts it when the view lays
    // itself out. Reading it afterwards would insert rows into a view that had just been laid out.
    fillPage();
    beginResetModel();
    cols_ = std::move(cols);
    resolve();
    db::Dataset* d = ds();
    rows_ = d ? d->fetchedCount() : 0;
    endResetModel();
}

void DatasetModel::reset()
{
    // Keeps the order of setColumns. The field indexes are looked up again because a reopened
    // dataset may hold its fields at other positions.
    fillPage();
    beginResetModel();
    resolve();
    db::Dataset* d = ds();
    rows_ = d ? d->fetchedCount() : 0;
    endResetModel();
}

void DatasetModel::syncRows()
{
    if (filling_) return; // the reset that follows takes the rows
    db::Dataset* d = ds();
    int n = d ? d->fetchedCount() : 0;
    if (n > rows_) {
        // Qt wants the first and last row, both included: going from 20 to 45 rows announces 20 to
        // 44. rows_ changes between begin and end because rowCount must give the old count before
        // and the new one after.
        beginInsertRows(QModelIndex(), rows_, n - 1);
        rows_ = n;
        endInsertRows();
    } else if (n < rows_) {
        // Only the counts are compared, so the removal is announced at the end whichever record
        // went.
        beginRemoveRows(QModelIndex(), n, rows_ - 1);
        rows_ = n;
        endRemoveRows();
    }
}

void DatasetModel::rowChanged(int r)
{
    // With no columns the last index would be built from column -1, hence the test for an empty
    // list.
    if (r >= 0 && r < rows_ && !cols_.empty())
        emit dataChanged(index(r, 0), index(r, static_cast<int>(cols_.size()) - 1));
}

// The pointer goes into cols_ and is valid only until the next setColumns.
const DatasetModel::Col* DatasetModel::col(int c) const
{
    return c >= 0 && c < static_cast<int>(cols_.size()) ? &cols_[static_cast<size_t>(c)] : nullptr;
}

db::Value DatasetModel::value(int row, int column) const
{
    db::Dataset* d = ds();
    const Col* c = col(column);
    // The bound is rows_, the count the view was told, not what the dataset has fetched. A column
    // whose field was not found (index -1) gives an empty value.
    if (!d || !c || c->fieldIndex < 0 || row < 0 || row >= rows_) return {};
    return d->rowValue(row, c->fieldIndex);
}

int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cols_.size());
}

QVariant DatasetModel::data(const QModelIndex& idx, int role) const
{
    const Col* c = col(idx.column());
    if (!c) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // A check column has no text; its state goes out through CheckStateRole below.
        if (c->check) return {};
        count(idx.row());
        QVariant out;
        // The result is declared outside the guarded block, so a read that fails leaves it invalid
        // and the cell blank.
        Guard(grid_, [&] {
            const db::Value v = value(idx.row(), idx.column());
            db::Dataset* d = ds();
            if (d && c->fieldIndex >= 0) {
                const db::Field& f = d->field(c->fieldIndex);
                out = qs(role == Qt::EditRole ? FieldEditText(f, v) : FieldDisplayText(f, v));
            } else {
                out = qs(v.asString());
            }
        });
        return out;
    }
    case Qt::CheckStateRole: {
        if (!c->check) return {};
        count(idx.row());
        bool on = false;
        // The match is exact: case counts and a list such as "1;S" is not split, unlike in
        // DBCheckBox. Any other text shows as unticked, not greyed.
        Guard(grid_, [&] { on = value(idx.row(), idx.column()).asString() == c->checkedValue; });
        return on ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        return static_cast<int>(c->align);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal) return {};
    const Col* c = col(section);
    if (!c) return {};
    if (role == Qt::DisplayRole) {
        // A title wider than its column loses its end, with an ellipsis; centred
        // and uncut it would lose both ends.
        QTableView* view = grid_ ? grid_->view() : nullptr;
        QHeaderView* header = view ? view->horizontalHeader() : nullptr;
        if (!header) return c->caption;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // What is left for text after the margin on both sides and two spare pixels: a section of
        // 64 with a margin of 4 leaves 64 - 8 - 2 = 54.
        const int room = header->sectionSize(section) - 2 * margin - 2;
        const QFontMetrics fm(header->font());
        // A column narrower than its margins has no room to shorten into, so the whole caption
        // goes back.
        if (room <= 0 || fm.horizontalAdvance(c->caption) <= room) return c->caption;
        return fm.elidedText(c->caption, Qt::ElideRight, room);
    }
    if (role == Qt::ToolTipRole) return c->caption; // the whole title, also when shortened
    if (role == Qt::TextAlignmentRole) return static_cast<int>(c->titleAlign);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& idx) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Col* c = col(idx.column());
    // A check column gets the checkable flag in place of the editable one, so a click toggles it
    // and no text editor opens.
    if (c && c->editable) f |= c->check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& idx, const QVariant& v, int role)
{
    const Col* c = col(idx.column());
    db::Dataset* d = ds();
    if (!c || !d || c->fieldIndex < 0 || !c->editable) return false;
    bool ok = Guard(grid_, [&] {
        // The field writes into the current record, so the dataset has to stand on the edited row
        // before edit() is called.
        if (d->currentRow() != idx.row()) d->moveToRow(idx.row());
        DataSource* src = grid_->gridDataSource();
        // The data source decides: a closed dataset, or autoEdit off while nothing is being
        // edited, refuses, and nothing is written.
        if (!(src ? src->edit() : false)) return;
        db::Field& f = d->field(c->fieldIndex);
        // A tick is posted at once. Typed text below only goes into the field and stays part of
        // the open edit until something posts it.
        if (c->check && role == Qt::CheckStateRole) {
            bool on = v.toInt() == Qt::Checked;
            f.setAsString(on ? c->checkedValue : c->uncheckedValue);
            d->post();
        } else if (role == Qt::EditRole) {
            SetFieldText(f, ss(v.toString()));
        }
    });
    // Runs whether or not the write went through, so the cell is drawn again from the dataset and
    // not from what the editor held.
    rowChanged(idx.row());
    return ok;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const
{
    db::Dataset* d = ds();
    return !parent.isValid() && d && !d->allFetched();
}

void DatasetModel::fetchMore(const QModelIndex& parent)
{
    db::Dataset* d = ds();
    if (parent.isValid() || !d) return;
    Guard(grid_, [&] { d->fetchMore(pageRows()); });
    // Announces the new rows to the view. If an event from the dataset has already led to a sync,
    // the counts agree and this does nothing.
    syncRows();
}

int DatasetModel::pageRows() const
{
    const QTableView* v = grid_->view();
    // At least 1, because the result below is divided by it.
    const int rowHeight = std::max(1, v->verticalHeader()->defaultSectionSize());
    // The control's height is set before it is shown (the form aligns its
    // controls as they are placed); the view's viewport is sized only once
    // shown. A footer under the rows makes this a row more than they need.
    int h = grid_->height() - 2 * v->frameWidth();
    if (!v->horizontalHeader()->isHidden()) h -= v->horizontalHeader()->sizeHint().height();
    // Rounds up to whole rows and adds one: a height of 205 with rows of 20 gives 224 / 20 = 11,
    // plus 1 is 12. A height below zero still gives 1, so a page is never empty.
    return std::max(0, h + rowHeight - 1) / rowHeight + 1;
}

void DatasetModel::fillPage()
{
    db::Dataset* d = ds();
    if (!d || d->allFetched()) return;
    const int want = pageRows() - d->fetchedCount();
    if (want <= 0) return;
    // Fetching can send events that come back as syncRows, and an insert announced just before the
    // reset would lay the view out twice. The rollback lowers the flag on every way out,
    // exceptions included.
    const QScopedValueRollback<bool> rollback(filling_, true);
    Guard(grid_, [&] { d->fetchMore(want); });
}

void DatasetModel::resetStats()
{
    requests_ = 0;
    rowsAsked_ = 0;
    asked_.clear();
}

// Turns field names into indexes once per reset, so reading a cell needs no lookup by name. The
// index -1 marks a column without a field, which value(), data() and setData() test for.
void DatasetModel::resolve()
{
    db::Dataset* d = ds();
    for (Col& c : cols_) {
        db::Field* f = d && !c.field.empty() ? d->findField(c.field) : nullptr;
        c.fieldIndex = f ? f->index() : -1;
    }
}

// Called from the const data(), hence the mutable members. asked_ keeps one byte per row up to the
// highest row asked for, so painting a row of five cells adds 5 to requests_ but 1 to rowsAsked_.
void DatasetModel::count(int row) const
{
    ++requests_;
    if (row < 0) return;
    if (static_cast<size_t>(row) >= asked_.size()) asked_.resize(static_cast<size_t>(row) + 1, 0);
    if (!asked_[static_cast<size_t>(row)]) {
        asked_[static_cast<size_t>(row)] = 1;
        ++rowsAsked_;
    }
}

} // namespace ui
