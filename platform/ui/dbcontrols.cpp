// Data sources and the data-aware edit, memo, check box and text label.
#include "platform/ui/dbcontrols.h"

#include "platform/ui/application.h"
#include "platform/ui/datasetmodel.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_private.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include <vector>

namespace ui {

using detail::qs;
using detail::ss;

// ---- DataSource -----------------------------------------------------------------

DataSource::DataSource(Component* owner, const std::string& name, db::Dataset* dataSet) : Component(owner, name)
{
    // Goes through the setter so that the observer is registered just as for a later assignment.
    if (dataSet) setDataSet(dataSet);
}

DataSource::~DataSource()
{
    // The observer's lambda holds this object, so it must be gone from the dataset before the
    // object is. The dataset itself is not owned and stays.
    if (dataSet_ && observerId_ >= 0) dataSet_->removeObserver(observerId_);
    links_.clear();
}

void DataSource::setDataSet(db::Dataset* ds)
{
    if (ds == dataSet_) return;
    if (dataSet_ && observerId_ >= 0) dataSet_->removeObserver(observerId_);
    // The id -1 means "not registered" and is what the tests before removeObserver rely on.
    observerId_ = -1;
    dataSet_ = ds;
    if (dataSet_) observerId_ = dataSet_->addObserver([this](db::DataEvent e) { event(e); });
    // Sent also when the new dataset is null, so that linked controls drop the values of the old
    // one.
    event(db::DataEvent::ActiveChanged);
}

db::DataSetState DataSource::state() const { return dataSet_ ? dataSet_->state() : db::DataSetState::Inactive; }

bool DataSource::edit()
{
    if (!dataSet_ || !dataSet_->active()) return false;
    auto editing = [this] {
        return dataSet_->state() == db::DataSetState::Edit || dataSet_->state() == db::DataSetState::Insert;
    };
    if (editing()) return true;
    if (!autoEdit) return false;
    dataSet_->edit();
    // The state is read again after edit(), so the answer tells what the dataset did, not what it
    // was asked. Callers write to a field only on true.
    return editing();
}

int DataSource::addLink(Link l)
{
    // Ids count up and are not handed out again, so removing a link twice cannot take away another
    // control's.
    int id = nextLink_++;
    links_.emplace(id, std::move(l));
    return id;
}

void DataSource::removeLink(int id) { links_.erase(id); }

void DataSource::event(db::DataEvent e)
{
    if (e == db::DataEvent::Destroyed) {
        // The dataset is going away: forget it and let the controls show nothing.
        dataSet_ = nullptr;
        // With the pointer and the id cleared, neither the destructor nor setDataSet calls into
        // the dataset that is gone.
        observerId_ = -1;
        e = db::DataEvent::ActiveChanged;
    }
    // Tested only after the Destroyed case, since the pointer has to be cleared even while the
    // source is disabled.
    if (!enabled) return;
    std::vector<int> ids;
    ids.reserve(links_.size());
    // A handler may add or remove links, which could invalidate an iterator over links_. So the
    // ids are copied and each is looked up again: a link removed meanwhile is skipped, one added
    // meanwhile waits for the next event.
    for (auto& kv : links_) ids.push_back(kv.first);
    auto token = lifeToken();
    for (int id : ids) {
        // A handler may also delete this source; once the token has expired no member may be
        // touched.
        if (token.expired()) return;
        auto it = links_.find(id);
        if (it == links_.end()) continue;
        // Works on a copy, so the function stays alive even if it removes its own link while
        // running.
        Link l = it->second;
        if (e == db::DataEvent::UpdateRecord) {
            // A control that cannot write its text stops the post.
            l(e);
        } else {
            // The other events only inform, so a failure in one control is held here and the
            // remaining links still get the event.
            Guard(this, [&] { l(e); });
        }
    }
    if (token.expired()) return;
    // The program's handler runs after the links, so the controls already show the new values when
    // it is called.
    switch (e) {
    case db::DataEvent::ActiveChanged:
    case db::DataEvent::DataSetChanged:
    case db::DataEvent::DataSetScrolled:
    case db::DataEvent::RecordChanged:
        Guard(this, [this] {
            if (onDataChange) onDataChange(this);
        });
        break;
    default:
        break;
    }
    // ActiveChanged raises both handlers, onDataChange first.
    if (e == db::DataEvent::StateChanged || e == db::DataEvent::ActiveChanged)
        Guard(this, [this] {
            if (onStateChange) onStateChange(this);
        });
}

// ---- FieldLink ----------------------------------------------------------------------

FieldLink::~FieldLink() { bind(nullptr, {}); }

void FieldLink::bind(DataSource* ds, std::function<void(db::DataEvent)> onEvent)
{
    // A source that has died took its links with it, and ds_ then dangles; the token tells the two
    // cases apart. The destructor binds to null to reach this line, because the stored handler
    // usually refers to the control that owns the link.
    if (ds_ && id_ >= 0 && !dsToken_.expired()) ds_->removeLink(id_);
    ds_ = ds;
    id_ = -1;
    dsToken_.reset();
    if (ds_) {
        dsToken_ = ds_->lifeToken();
        id_ = ds_->addLink(std::move(onEvent));
    }
}

db::Field* FieldLink::field() const
{
    // The field is looked up by name on every call, so no pointer is kept across a close and
    // reopen. Callers must expect null: no source, no name, a closed dataset or an unknown field.
    if (!ds_ || dsToken_.expired() || fieldName.empty()) return nullptr;
    db::Dataset* d = ds_->dataSet();
    if (!d || !d->active()) return nullptr;
    return d->findField(fieldName);
}

bool FieldLink::active() const
{
    db::Dataset* d = (ds_ && !dsToken_.expired()) ? ds_->dataSet() : nullptr;
    return d && d->active();
}

bool FieldLink::editing() const
{
    if (!active()) return false;
    // active() has just checked the token and the dataset, so both can be used directly.
    auto st = ds_->dataSet()->state();
    return st == db::DataSetState::Edit || st == db::DataSetState::Insert;
}

namespace {

// Whether a key press would change the text of an edit box.
bool isModifyingKey(QKeyEvent* ke)
{
    int k = ke->key();
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete) return true;
    // Tested before the text below, which turns down keys held with Ctrl. Shift+Insert is the
    // older key for paste.
    if (ke->matches(QKeySequence::Paste) || ke->matches(QKeySequence::Cut)) return true;
    if (k == Qt::Key_Insert && (ke->modifiers() & Qt::ShiftModifier)) return true;
    QString t = ke->text();
    // Codes under 32 are control characters such as Tab (9), Enter (13) and Escape (27), and 127
    // is Delete. With Ctrl or Alt held the key is a shortcut, not text.
    return !t.isEmpty() && t[0].unicode() >= 32 && t[0].unicode() != 127 &&
           !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool fieldEditable(const FieldLink& link, bool controlReadOnly)
{
    db::Field* f = link.field();
    if (!f || controlReadOnly || f->readOnly) return false;
    // An edit already open is enough. Otherwise autoEdit must be on, because the key press will
    // have to open one through DataSource::edit. This function only asks and changes no state.
    if (link.editing()) return true;
    return link.dataSource() && link.dataSource()->autoEdit;
}

} // namespace

// ---- DBEdit -----------------------------------------------------------------------------

DBEdit::DBEdit(Component* owner, Control* parent, const std::string& name) : CustomEdit(owner, parent, name) {}

void DBEdit::setDataSource(DataSource* ds)
{
    link_.bind(ds, [this](db::DataEvent e) { dataEvent(e); });
    // Binding sends no event of its own, so the first value is loaded here.
    loadFromField();
}

void DBEdit::setDataField(const std::string& f)
{
    link_.fieldName = f;
    loadFromField();
}

void DBEdit::dataEvent(db::DataEvent e)
{
    switch (e) {
    case db::DataEvent::UpdateRecord:
        updateRecord();
        break;
    case db::DataEvent::RecordChanged:
        // Text still being typed in the focused box survives a RecordChanged event; otherwise a
        // change to the record from elsewhere would wipe it.
        if (!(modified && focused())) loadFromField();
        break;
    case db::DataEvent::StateChanged:
    // Reloading here would lose input: updateRecord calls edit() while the typed text is still
    // only in the box, and the resulting state change comes back through this switch.
    case db::DataEvent::RowsFetched:
        break;
    default:
        loadFromField();
        break;
    }
}

void DBEdit::loadFromField()
{
    // While loading_ is up, edited() does not take the new text for typing.
    const QScopedValueRollback<bool> rollback(loading_, true);
    db::Field* f = link_.field();
    // In the box the clerk is typing in, the value as it is edited; elsewhere as it is shown.
    std::string t;
    if (f) t = entered_ && !readOnly() ? FieldEditText(*f, f->value()) : FieldDisplayText(*f, f->value());
    CustomEdit::setText(t);
    modified = false;
    typed_ = false;
}

void DBEdit::reset() { loadFromField(); }

bool DBEdit::canEditField() const { return fieldEditable(link_, readOnly()); }

void DBEdit::setText(const std::string& t)
{
    CustomEdit::setText(t);
    if (loading_) return;
    // Text set by the program counts as modified but not as typed: it may go into an edit already
    // open but does not open one. Outside an edit it waits in the box, and updateRecord later
    // replaces it with the field's value unless the user has typed since.
    modified = true;
    typed_ = false;
    if (link_.editing()) updateRecord();
}

void DBEdit::edited()
{
    if (!loading_) typed_ = true;
}

void DBEdit::updateRecord()
{
    if (!modified) return;
    db::Field* f = link_.field();
    if (!f) {
        modified = false;
        return;
    }
    if (!link_.editing()) {
        // Only what the user typed puts the dataset into edit state.
        if (!(typed_ && link_.dataSource()->edit())) {
            loadFromField();
            return;
        }
    }
    // The flags are cleared only after the field has taken the text. If it throws, the text still
    // counts as modified and doExit can bring the user back to it.
    SetFieldText(*f, text());
    modified = false;
    typed_ = false;
}

bool DBEdit::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::KeyPress && link_.dataSource() && !link_.fieldName.empty()) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Escape && modified) {
            // Esc drops what was typed, as the classic data-aware edit does.
            loadFromField();
        } else if (isModifyingKey(ke)) {
            // Runs before the box sees the key, so the dataset is in edit state by the first
            // character. Returning true swallows the key. Arrows and Ctrl+C are not modifying keys
            // and pass even on a read-only field.
            if (!canEditField() || !link_.dataSource()->edit()) return true; // refused: the field cannot be changed
        }
    }
    return CustomEdit::widgetEvent(watched, e);
}

void DBEdit::doExit()
{
    try {
        updateRecord();
    } catch (...) {
        // The text stays; the focus comes back to the edit.
        std::weak_ptr<void> token = lifeToken();
        // The focus change is still under way here, so the way back is queued for the event loop.
        // The edit may be deleted before the timer fires, hence the token.
        QTimer::singleShot(0, widget(), [this, token] {
            if (!token.expired() && canFocus()) Guard(this, [this] { setFocus(); });
        });
        throw;
    }
    entered_ = false;
    // The box goes from the editing form to the display form, in Portuguese from 1234,50 to
    // 1.234,50.
    if (!modified) loadFromField();
    CustomEdit::doExit();
}

void DBEdit::doEnter()
{
    // Set before the load, because loadFromField picks the editing form by this flag.
    entered_ = true;
    if (!modified) loadFromField();
    CustomEdit::doEnter();
}

// ---- DBMemo --------------------------------------------------------------------------------

DBMemo::DBMemo(Component* owner, Control* parent, const std::string& name) : CustomMemo(owner, parent, name) {}

void DBMemo::setDataSource(DataSource* ds)
{
    link_.bind(ds, [this](db::DataEvent e) {
        switch (e) {
        case db::DataEvent::UpdateRecord:
            updateRecord();
            break;
        case db::DataEvent::RecordChanged:
            if (!(modified_ && focused())) loadFromField();
            break;
        case db::DataEvent::StateChanged:
        case db::DataEvent::RowsFetched:
            break;
        default:
            loadFromField();
            break;
        }
    });
    loadFromField();
}

void DBMemo::setDataField(const std::string& f)
{
    link_.fieldName = f;
    loadFromField();
}

void DBMemo::loadFromField()
{
    db::Field* f = link_.field();
    CustomMemo::setText(f ? f->asString() : std::string());
    // Cleared last, so that an edited() call caused by setting the text does not count as a
    // change.
    modified_ = false;
}

void DBMemo::edited() { modified_ = true; }

void DBMemo::updateRecord()
{
    if (!modified_) return;
    db::Field* f = link_.field();
    if (!f) {
        modified_ = false;
        return;
    }
    // Any pending change may open an edit here; there is no typed_ test as in DBEdit.
    if (!link_.editing() && !link_.dataSource()->edit()) {
        loadFromField();
        return;
    }
    SetFieldText(*f, text());
    modified_ = false;
}

bool DBMemo::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget() && e->type() == QEvent::KeyPress && link_.dataSource() && !link_.fieldName.empty()) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Enter adds a line in a memo, so it counts as a change here. isModifyingKey leaves it out
        // because its character is below 32.
        bool modifying = isModifyingKey(ke) || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (modifying && (!fieldEditable(link_, readOnly()) || !link_.dataSource()->edit())) return true;
    }
    return CustomMemo::widgetEvent(watched, e);
}

void DBMemo::doExit()
{
    updateRecord();
    CustomMemo::doExit();
}

// ---- DBCheckBox --------------------------------------------------------------------------------

namespace {

// Classic value lists: "1;S" means "1" or "S", compared ignoring case.
bool valueMatch(const std::string& list, const std::string& value)
{
    QString v = qs(value);
    for (const QString& part : qs(list).split(QLatin1Char(';')))
        if (part.compare(v, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::string firstValue(const std::string& list)
{
    // The first entry is the one written: with "1;S" both values read as ticked, but a click
    // stores "1".
    auto p = list.find(';');
    return p == std::string::npos ? list : list.substr(0, p);
}

} // namespace

DBCheckBox::DBCheckBox(Component* owner, Control* parent, const std::string& name) : CheckBox(owner, parent, name) {}

void DBCheckBox::setDataSource(DataSource* ds)
{
    link_.bind(ds, [this](db::DataEvent e) {
        // UpdateRecord needs no answer, because a click is written to the field at once and
        // nothing is left pending.
        if (e != db::DataEvent::UpdateRecord && e != db::DataEvent::StateChanged && e != db::DataEvent::RowsFetched)
            loadFromField();
    });
    loadFromField();
}

void DBCheckBox::setDataField(const std::string& f)
{
    link_.fieldName = f;
    loadFromField();
}

void DBCheckBox::loadFromField()
{
    db::Field* f = link_.field();
    Qt::CheckState st = Qt::Unchecked;
    if (f) {
        if (f->isNull())
            st = Qt::PartiallyChecked;
        else {
            std::string t = f->asString();
            // The checked list is tried first and wins when a value is in both. A value in neither
            // list shows greyed, as null does, so it is not mistaken for a plain "no".
            st = valueMatch(valueChecked, t)     ? Qt::Checked
                 : valueMatch(valueUnchecked, t) ? Qt::Unchecked
                                                 : Qt::PartiallyChecked;
        }
    }
    const QScopedValueRollback<bool> rollback(setting_, true);
    // The third state is allowed only while it is shown; otherwise clicks would cycle through it.
    checkBox()->setTristate(st == Qt::PartiallyChecked);
    checkBox()->setCheckState(st);
}

bool DBCheckBox::canEdit() const { return fieldEditable(link_, readOnly); }

void DBCheckBox::write(bool c)
{
    // Callers must have found the field and got true from edit(), as it is used here without a
    // test. The reload then shows what the field really holds.
    link_.field()->setAsString(firstValue(c ? valueChecked : valueUnchecked));
    loadFromField();
}

void DBCheckBox::userClicked()
{
    // The box has already toggled; the field decides what it was.
    db::Field* f = link_.field();
    // Null and unknown values count as not ticked, so the first click on a greyed box ticks it.
    bool was = f && !f->isNull() && valueMatch(valueChecked, f->asString());
    if (!f || !canEdit() || !link_.dataSource()->edit()) {
        // Undoes the toggle the box made by itself when the field cannot be changed.
        loadFromField();
        return;
    }
    write(!was);
    // Comes after the write, so the handler sees the new value; a refused click does not call it.
    if (onClick) onClick(this);
}

void DBCheckBox::setChecked(bool c)
{
    if (c == checked()) return;
    if (link_.field() && canEdit() && link_.dataSource()->edit())
        write(c);
    else {
        // Without an editable field only the box changes, and the next load from the field
        // replaces it. onClick is called either way.
        const QScopedValueRollback<bool> rollback(setting_, true);
        checkBox()->setTristate(false);
        checkBox()->setCheckState(c ? Qt::Checked : Qt::Unchecked);
    }
    if (onClick) onClick(this);
}

// ---- DBText -----------------------------------------------------------------------------------------

DBText::DBText(Component* owner, Control* parent, const std::string& name) : Label(owner, parent, name)
{
    // Turned off before the bounds are set, so the label keeps its fixed 65 by 17 whatever text
    // the field gives.
    setAutoSize(false);
    // An ampersand in the data is shown as it stands and not taken for a shortcut mark.
    showAccelChar = false;
    setBounds(left(), top(), 65, 17);
}

void DBText::setDataSource(DataSource* ds)
{
    link_.bind(ds, [this](db::DataEvent e) {
        // The label writes nothing back, so it has no use for UpdateRecord.
        if (e != db::DataEvent::UpdateRecord && e != db::DataEvent::StateChanged && e != db::DataEvent::RowsFetched)
            loadFromField();
    });
    loadFromField();
}

void DBText::setDataField(const std::string& f)
{
    link_.fieldName = f;
    loadFromField();
}

void DBText::loadFromField()
{
    db::Field* f = link_.field();
    setCaption(f ? FieldDisplayText(*f, f->value()) : std::string());
}

} // namespace ui
