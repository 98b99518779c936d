// Datasets over a lazily read cursor: rows, the current position, the edit
// buffer, cached updates and the events, plus fields, parameters and the
// Query that runs SQL through the alias registry. Uses the session's cursor
// and the database registry only; the states are drawn in dataset.h.
// The row blocks, their arena and the row operations are row_cache.h; the
// update object's statements update_statement.h; parameters params.cpp.
//
// Rows. `rows` holds the visible rows in display order: the rows fetched so far
// (in fetch order, each with its fetch ordinal `seq`) with inserted rows
// between them (their `seq` between their neighbours'). A cached delete moves
// its row to `deleted`; cancelUpdates merges those back by `seq`. Each row
// carries its pending operation:
//
//   None      as read (or as last applied and committed)
//   Modified  changed in the cache; `orig` holds the values as read
//   Inserted  posted into the cache, not in the database yet
//   New       being inserted (Insert state), not posted yet
//   Deleted   deleted in the cache (only in `deleted`)
//
// Editing works on a copy of the current row (`buf`); post writes it back,
// cancel drops it. In Insert state the current row is the New row.
//
// Only the row operations (MarkInserted, MarkModified, MarkDeleted, Revert,
// MarkClean, MarkWritten) change a row's operation and values together; every
// move ends in endMove() and every way back to Browse goes through
// leaveEditState().
#include "platform/db/dataset.h"

#include "platform/base/strutils.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/row.h"
#include "platform/db/row_cache.h"
#include "platform/db/update_statement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cassert>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace db {

using namespace detail;

namespace {

struct BookmarkData {
    const void* owner;
    uint64_t generation;
    uint64_t rowId;
    int index;
};

const int kFetchChunk = 32;
// A forward-only dataset lets this many rows pile up behind the current one
// before it releases them, so that releasing costs little per move.
const int kReleaseStep = 64;
const char* const kUniDirectional = "Operation not allowed on a unidirectional dataset";

bool IsStringType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString || t == FieldType::Memo ||
           t == FieldType::FmtMemo || t == FieldType::OraClob;
}
bool IsIntegerType(FieldType t)
{
    return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word || t == FieldType::Largeint ||
           t == FieldType::AutoInc;
}
bool IsFloatType(FieldType t)
{
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD || t == FieldType::FMTBcd;
}
bool IsDateType(FieldType t)
{
    return t == FieldType::DateTime || t == FieldType::Date || t == FieldType::Time || t == FieldType::TimeStamp;
}
bool IsBinaryType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Graphic || t == FieldType::OraBlob || t == FieldType::Bytes ||
           t == FieldType::VarBytes || t == FieldType::TypedBinary;
}

// A value written into a field of type `t`, converted as the field would store it.
Value Coerce(const Value& v, FieldType t)
{
    if (v.isNull()) return v;
    if (v.kind() == Value::Kind::Text && std::get<std::string>(v.raw()).empty()) return Value();
    if (IsStringType(t)) {
        if (v.kind() == Value::Kind::Text) return v;
        return Value(v.asString());
    }
    if (IsIntegerType(t)) {
        if (v.kind() == Value::Kind::Integer) return v;
        return Value(static_cast<long long>(v.asInteger()));
    }
    if (IsFloatType(t)) {
        if (v.kind() == Value::Kind::Float) return v;
        return Value(v.asFloat());
    }
    if (IsDateType(t)) {
        if (v.kind() == Value::Kind::DateTime) return v;
        return Value::dateTime(v.asDateTime());
    }
    if (IsBinaryType(t)) {
        if (v.kind() == Value::Kind::Blob) return v;
        return Value::blob(v.asString());
    }
    if (t == FieldType::Boolean) return Value(v.asBoolean() ? 1 : 0);
    return v;
}

// The kind a field of type `t` stores its values as; Null for the types that
// keep a value as it comes, and for booleans (always converted).
Value::Kind StoredKindOf(FieldType t)
{
    if (IsStringType(t)) return Value::Kind::Text;
    if (IsIntegerType(t)) return Value::Kind::Integer;
    if (IsFloatType(t)) return Value::Kind::Float;
    if (IsDateType(t)) return Value::Kind::DateTime;
    if (IsBinaryType(t)) return Value::Kind::Blob;
    return Value::Kind::Null;
}

// StoredKindOf for every type, worked out once (it is asked on every field write).
constexpr int kFieldTypes = static_cast<int>(FieldType::FMTBcd) + 1;
const std::array<Value::Kind, kFieldTypes> kStoredKinds = [] {
    std::array<Value::Kind, kFieldTypes> kinds{};
    for (int i = 0; i < kFieldTypes; ++i) kinds[static_cast<size_t>(i)] = StoredKindOf(static_cast<FieldType>(i));
    return kinds;
}();

inline Value::Kind StoredKind(FieldType t)
{
    const int i = static_cast<int>(t);
    return i >= 0 && i < kFieldTypes ? kStoredKinds[static_cast<size_t>(i)] : Value::Kind::Null;
}

// out = Coerce(v, t), without a temporary when `v` needs no conversion.
void StoreCoerced(Value& out, const Value& v, FieldType t)
{
    const Value::Kind k = v.kind();
    if (k == Value::Kind::Null || (k == Value::Kind::Text && std::get<std::string>(v.raw()).empty())) {
        out.setNull();
        return;
    }
    const Value::Kind stored = StoredKind(t);
    if (k == stored) {
        const auto& raw = v.raw();
        switch (k) {
        case Value::Kind::Integer:
            out.setInteger(std::get<int64_t>(raw));
            return;
        case Value::Kind::Float:
            out.setFloat(std::get<double>(raw));
            return;
        case Value::Kind::DateTime:
            out.setDateTime(std::get<DateTimeValue>(raw).days);
            return;
        case Value::Kind::Text: {
            const std::string& text = std::get<std::string>(raw);
            out.setText(text.data(), text.size());
            return;
        }
        case Value::Kind::Blob: {
            const std::string& bytes = std::get<BlobValue>(raw).bytes;
            out.setBlob(bytes.data(), bytes.size());
            return;
        }
        case Value::Kind::Null:
            break;
        }
    }
    if (stored == Value::Kind::Null && t != FieldType::Boolean) {
        out = v;
        return;
    }
    out = Coerce(v, t);
}

} // namespace

// ---------------------------------------------------------------------------
// Dataset internals

struct Dataset::Impl {
    RowArena arena; // first: it outlives every row below
    std::unique_ptr<Cursor> cursor;
    bool allFetched = true;
    std::vector<RowPtr> rows;
    std::vector<RowPtr> deleted;
    RowBuilder builder; // reused for every row read
    RowPtr spareNew;    // a New row's block of null cells, kept for the next insert
    int cur = -1;
    int64_t released = 0;            // rows released from the front (forward-only reading)
    std::vector<Value> buf;          // edit buffer (Edit and Insert states)
    std::vector<char> fieldModified; // per field, since the row was read or posted
    bool recordModified = false;
    uint32_t returnRowId = 0; // the row to go back to when an insert is cancelled
    uint32_t nextId = 1;
    int64_t nextSeq = 0;
    uint64_t generation = 0;
    int pending = 0; // rows with a pending cached operation
    Database* db = nullptr;
    std::map<int, Observer> observers;
    int nextObserver = 1;
    bool notifyPending = false;
    bool destroying = false;

    // The controls hear of `e`; costs only a test when none is listening.
    static void tell(Dataset& ds, DataEvent e)
    {
        if (ds.disableCount_ > 0 || !ds.d_->observers.empty()) ds.notify(e);
    }

    // The edit buffer's value of `f`, once the dataset lets it be written.
    Value& writable(const Field& f)
    {
        const DataSetState st = f.dataSet().state_;
        if ((st != DataSetState::Edit && st != DataSetState::Insert) || f.readOnly) refuseWrite(f);
        return buf[static_cast<size_t>(f.index())];
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void refuseWrite(const Field& f)
    {
        if (!f.dataSet().active()) throw Error("Cannot perform this operation on a closed dataset");
        if (f.readOnly && (f.dataSet().state_ == DataSetState::Edit || f.dataSet().state_ == DataSetState::Insert))
            throw Error("Field '" + f.fieldName() + "' cannot be modified");
        throw Error("Dataset not in edit or insert mode");
    }
    // `f` was written: the row counts as modified and the controls hear of it.
    void written(const Field& f)
    {
        fieldModified[static_cast<size_t>(f.index())] = 1;
        recordModified = true;
        tell(f.dataSet(), DataEvent::RecordChanged);
    }

    Row* current() const
    {
        return cur >= 0 && cur < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(cur)].get() : nullptr;
    }
    uint32_t newId()
    {
        if (nextId == 0) ++nextId; // 0 stands for no row
        return nextId++;
    }
    int indexOfId(uint64_t id) const
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->id == id) return static_cast<int>(i);
        return -1;
    }

    // Adds a row operation's change to the count of pending rows.
    void addPending(int delta)
    {
        pending += delta;
        assert(pending >= 0);
        assert(pending <= static_cast<int>(rows.size() + deleted.size()));
    }
    // The count as the rows tell it (for the checks at the ends of the cached-update operations).
    int countPending() const
    {
        int n = static_cast<int>(deleted.size());
        for (const auto& r : rows)
            if (r->isPending()) ++n;
        return n;
    }
    // Moves a row marked deleted to `deleted`, kept in display order.
    void moveToDeleted(int pos)
    {
        auto it = rows.begin() + pos;
        RowPtr moved = std::move(*it);
        assert(moved->op == Op::Deleted);
        rows.erase(it);
        auto at = std::upper_bound(deleted.begin(), deleted.end(), moved->seq,
                                   [](double s, const RowPtr& x) { return s < x->seq; });
        deleted.insert(at, std::move(moved));
    }
};

Field::Field(Dataset& ds, int index, std::string name, FieldType type, int size)
    : displayLabel(name), ds_(ds), index_(index), name_(std::move(name)), type_(type), size_(size)
{}

Value Field::value() const
{
    const Dataset::Impl& d = *ds_.d_;
    if (!ds_.active()) throw Error("Cannot perform this operation on a closed dataset");
    if ((ds_.state_ == DataSetState::Edit || ds_.state_ == DataSetState::Insert) && !d.buf.empty())
        return d.buf[static_cast<size_t>(index_)];
    const Row* r = d.current();
    if (!r) return Value();
    return r->value(index_);
}

Value Field::oldValue() const
{
    const Dataset::Impl& d = *ds_.d_;
    if (!ds_.active()) throw Error("Cannot perform this operation on a closed dataset");
    const Row* r = d.current();
    if (!r || r->op == Op::New || r->op == Op::Inserted) return Value();
    return r->asRead().value(index_);
}

void Field::setValue(const Value& v)
{
    Dataset::Impl& d = *ds_.d_;
    StoreCoerced(d.writable(*this), v, type_);
    d.written(*this);
}

void Field::setAsFloat(double v)
{
    if (StoredKind(type_) != Value::Kind::Float) return setValue(Value(v));
    // A float field takes the number as it stands: straight into the edit buffer.
    Dataset::Impl& d = *ds_.d_;
    d.writable(*this).setFloat(v);
    d.written(*this);
}

void Field::setAsInteger(int64_t v)
{
    if (StoredKind(type_) != Value::Kind::Integer) return setValue(Value(static_cast<long long>(v)));
    Dataset::Impl& d = *ds_.d_;
    d.writable(*this).setInteger(v);
    d.written(*this);
}

void Field::setAsString(const std::string& s)
{
    if (!IsStringType(type_)) {
        setValue(Value(s));
        return;
    }
    // A text field takes the text as it stands: straight into the edit buffer.
    Dataset::Impl& d = *ds_.d_;
    Value& slot = d.writable(*this);
    if (s.empty())
        slot.setNull();
    else
        slot.setText(s.data(), s.size());
    d.written(*this);
}

bool Field::modified() const
{
    const Dataset::Impl& d = *ds_.d_;
    return index_ < static_cast<int>(d.fieldModified.size()) && d.fieldModified[static_cast<size_t>(index_)] != 0;
}

// ---------------------------------------------------------------------------
// Dataset

Dataset::Dataset(std::string name_) : name(std::move(name_)), d_(std::make_unique<Impl>()) {}

Dataset::~Dataset()
{
    d_->destroying = true;
    try {
        close();
    } catch (...) {}
    // Data-aware controls that still point here drop their reference. Only the
    // observers hear of it: the dataset's own events stay silent on destruction.
    std::map<int, Observer> observers;
    observers.swap(d_->observers);
    for (auto& kv : observers) {
        try {
            kv.second(DataEvent::Destroyed);
        } catch (...) {}
    }
}

void Dataset::notify(DataEvent e)
{
    if (disableCount_ > 0) {
        d_->notifyPending = true;
        return;
    }
    if (d_->observers.empty()) return;
    std::vector<Observer> obs;
    obs.reserve(d_->observers.size());
    for (auto& kv : d_->observers) obs.push_back(kv.second);
    for (auto& o : obs) o(e);
}

int Dataset::addObserver(Observer o)
{
    int id = d_->nextObserver++;
    d_->observers.emplace(id, std::move(o));
    return id;
}

void Dataset::removeObserver(int id) { d_->observers.erase(id); }

void Dataset::disableControls() { ++disableCount_; }

void Dataset::enableControls()
{
    if (disableCount_ > 0) --disableCount_;
    if (disableCount_ == 0 && d_->notifyPending) {
        d_->notifyPending = false;
        notify(DataEvent::DataSetChanged);
    }
}

namespace {
void Fire(const Dataset::Event& e, Dataset& ds)
{
    if (e) e(ds);
}
} // namespace

void Dataset::open()
{
    if (active()) return;
    Fire(beforeOpen, *this);
    std::unique_ptr<Cursor> cursor = openCursor();
    const auto& cols = cursor->columns();
    if (cols.empty()) throw Error("The statement of dataset '" + name + "' returns no rows");

    bool same = static_cast<int>(cols.size()) == fieldCount();
    for (size_t i = 0; same && i < cols.size(); ++i)
        same = orbex::SameText(fields_[i]->fieldName(), cols[i].name) && fields_[i]->dataType() == cols[i].type &&
               fields_[i]->size() == cols[i].size;
    if (!same) {
        fields_.clear();
        for (size_t i = 0; i < cols.size(); ++i)
            fields_.push_back(
                std::make_unique<Field>(*this, static_cast<int>(i), cols[i].name, cols[i].type, cols[i].size));
    }

    Impl& d = *d_;
    d.cursor = std::move(cursor);
    d.allFetched = false;
    d.rows.clear();
    d.released = 0;
    d.deleted.clear();
    d.spareNew.reset();
    d.arena.clear();
    d.pending = 0;
    d.buf.clear();
    d.fieldModified.assign(cols.size(), 0);
    d.recordModified = false;
    ++d.generation;
    d.db = database();
    if (d.db) d.db->registerDataSet(this);
    state_ = DataSetState::Browse;
    try {
        fetchMore(1);
    } catch (...) {
        // The first row failed: back to Inactive without the close events.
        d.destroying = true;
        close();
        d.destroying = false;
        throw;
    }
    d.cur = d.rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d.rows.empty();
    Impl::tell(*this, DataEvent::ActiveChanged);
    Fire(afterOpen, *this);
    if (!d.rows.empty()) Fire(afterScroll, *this);
}

void Dataset::close()
{
    if (!active()) return;
    Impl& d = *d_;
    if (!d.destroying) Fire(beforeClose, *this);
    state_ = DataSetState::Inactive;
    d.cursor.reset();
    d.rows.clear();
    d.deleted.clear();
    d.spareNew.reset();
    d.arena.clear();
    d.pending = 0;
    d.buf.clear();
    d.cur = -1;
    d.allFetched = true;
    eof_ = bof_ = true;
    if (d.db) d.db->unregisterDataSet(this);
    d.db = nullptr;
    if (d.destroying) return;
    Impl::tell(*this, DataEvent::ActiveChanged);
    Fire(afterClose, *this);
}

int Dataset::fetchMore(int count)
{
    Impl& d = *d_;
    if (d.allFetched || !d.cursor || count <= 0) return 0;
    int got = 0;
    while (got < count) {
        if (!d.cursor->fetchRow(d.builder)) {
            d.allFetched = true;
            d.cursor.reset();
            break;
        }
        assert(d.builder.columns() == fieldCount());
        d.rows.push_back(MakeRow(d.builder, d.newId(), static_cast<double>(d.nextSeq++), Op::None));
        ++got;
    }
    if (got > 0 && state_ != DataSetState::Inactive) Impl::tell(*this, DataEvent::RowsFetched);
    return got;
}

int Dataset::fetchedCount() const { return static_cast<int>(d_->rows.size()); }
bool Dataset::allFetched() const { return d_->allFetched; }

void Dataset::fetchAll()
{
    while (!d_->allFetched && fetchMore(1024) > 0) {}
}

Value Dataset::rowValue(int row, int fieldIndex) const
{
    const Impl& d = *d_;
    if (row < 0 || row >= static_cast<int>(d.rows.size()) || fieldIndex < 0 || fieldIndex >= fieldCount())
        return Value();
    if (row == d.cur && (state_ == DataSetState::Edit || state_ == DataSetState::Insert) && !d.buf.empty())
        return d.buf[static_cast<size_t>(fieldIndex)];
    return d.rows[static_cast<size_t>(row)]->value(fieldIndex);
}

int Dataset::currentRow() const { return d_->cur; }

bool Dataset::isEmpty() const { return d_->rows.empty(); }

int Dataset::recordCount()
{
    if (!active()) throw Error("Cannot perform this operation on a closed dataset");
    fetchAll();
    return static_cast<int>(d_->released + static_cast<int64_t>(d_->rows.size()));
}

int Dataset::recNo() const
{
    if (!active() || d_->cur < 0) return 0;
    return static_cast<int>(d_->released + d_->cur + 1);
}

void Dataset::setUniDirectional(bool on) { uniDirectional_ = on; }

size_t Dataset::rowMemory() const
{
    const Impl& d = *d_;
    const int n = fieldCount();
    size_t bytes = (d.rows.capacity() + d.deleted.capacity()) * sizeof(RowPtr);
    for (const auto* list : {&d.rows, &d.deleted})
        for (const auto& r : *list)
            for (const Row* b = r.get(); b; b = b->orig) bytes += BlockBytes(*b, n);
    return bytes;
}

// Forward-only reading: the rows behind the current one go, in steps of
// kReleaseStep. Rows of a dataset with cached updates stay (they may be pending).
void Dataset::releaseBehind()
{
    Impl& d = *d_;
    if (!uniDirectional_ || cachedUpdates_ || d.cur < kReleaseStep) return;
    d.rows.erase(d.rows.begin(), d.rows.begin() + d.cur);
    d.released += d.cur;
    d.cur = 0;
}

// Refuses a move to a row behind the current one on a forward-only dataset.
void Dataset::checkForward(int toRow) const
{
    if (uniDirectional_ && toRow < d_->cur) throw Error(kUniDirectional);
}

// Runs the statement again for a forward-only dataset that released its first
// rows, and stands before its first row.
void Dataset::restart()
{
    Impl& d = *d_;
    // The old cursor goes first: its statement would hold the old snapshot.
    d.cursor.reset();
    d.rows.clear();
    d.released = 0;
    d.cur = -1;
    d.allFetched = true;
    std::unique_ptr<Cursor> cursor = openCursor();
    const auto& cols = cursor->columns();
    bool same = static_cast<int>(cols.size()) == fieldCount();
    for (size_t i = 0; same && i < cols.size(); ++i)
        same = fields_[i]->dataType() == cols[i].type && orbex::SameText(fields_[i]->fieldName(), cols[i].name);
    if (!same) throw Error("The statement of dataset '" + name + "' changed its columns");
    d.cursor = std::move(cursor);
    d.allFetched = false;
    ++d.generation;
    Impl::tell(*this, DataEvent::DataSetChanged);
}

bool Dataset::modified() const { return d_->recordModified; }

namespace {
void CheckActive(const Dataset& ds)
{
    if (!ds.active()) throw Error("Cannot perform this operation on a closed dataset");
}
} // namespace

// Leaves Edit or Insert state before a move: posts a modified row, cancels an untouched one.
void Dataset::checkBrowseMode()
{
    CheckActive(*this);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        Impl::tell(*this, DataEvent::UpdateRecord);
        if (d_->recordModified)
            post();
        else
            cancel();
    }
}

// The end of every move: a new current row starts with no field written, the
// controls follow it, then the after-scroll event.
void Dataset::endMove(int before)
{
    assert(state_ == DataSetState::Browse);
    if (before != d_->cur) {
        d_->fieldModified.assign(fields_.size(), 0);
        Impl::tell(*this, DataEvent::DataSetScrolled);
    }
    releaseBehind();
    Fire(afterScroll, *this);
}

// Back to Browse after a post, a cancel or a delete: the edit buffer goes.
void Dataset::leaveEditState()
{
    Impl& d = *d_;
    assert(state_ != DataSetState::Inactive);
    // The buffer keeps its size for the next edit or insert, every value null.
    for (Value& v : d.buf) v.setNull();
    ClearFlags(d.fieldModified, fields_.size());
    d.recordModified = false;
    const bool wasEditing = state_ != DataSetState::Browse;
    state_ = DataSetState::Browse;
    if (wasEditing) Impl::tell(*this, DataEvent::StateChanged);
    Impl::tell(*this, DataEvent::DataSetChanged);
}

void Dataset::first()
{
    checkBrowseMode();
    Fire(beforeScroll, *this);
    Impl& d = *d_;
    int before = d.cur;
    if (d.released > 0) restart();
    if (d.rows.empty()) fetchMore(1);
    d.cur = d.rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d.rows.empty();
    endMove(before);
}

void Dataset::last()
{
    checkBrowseMode();
    Fire(beforeScroll, *this);
    Impl& d = *d_;
    int before = d.cur;
    if (uniDirectional_ && !cachedUpdates_) {
        // Walks to the end keeping only the rows it has not passed.
        while (fetchMore(1024) > 0) {
            d.cur = static_cast<int>(d.rows.size()) - 1;
            releaseBehind();
        }
    } else {
        fetchAll();
    }
    d.cur = static_cast<int>(d.rows.size()) - 1;
    eof_ = true;
    bof_ = d.rows.empty();
    endMove(before);
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

int Dataset::moveBy(int distance)
{
    if (distance < 0 && uniDirectional_) throw Error(kUniDirectional);
    checkBrowseMode();
    Fire(beforeScroll, *this);
    Impl& d = *d_;
    const int before = d.cur;
    int moved = 0;
    if (distance > 0 && !eof_) {
        while (moved < distance) {
            if (d.cur + 1 >= static_cast<int>(d.rows.size()) && fetchMore(kFetchChunk) == 0) {
                eof_ = true;
                break;
            }
            ++d.cur;
            ++moved;
        }
        if (moved) bof_ = false;
    } else if (distance < 0 && !bof_) {
        while (moved < -distance) {
            if (d.cur <= 0) {
                bof_ = true;
                break;
            }
            --d.cur;
            ++moved;
        }
        if (moved) eof_ = false;
        moved = -moved;
    }
    assert(d.cur - before == moved);
    endMove(before);
    return moved;
}

void Dataset::moveToRow(int row)
{
    checkBrowseMode();
    Fire(beforeScroll, *this);
    Impl& d = *d_;
    checkForward(row);
    if (row >= static_cast<int>(d.rows.size())) fetchMore(row + 1 - static_cast<int>(d.rows.size()));
    if (row >= static_cast<int>(d.rows.size())) row = static_cast<int>(d.rows.size()) - 1;
    if (row < 0) row = d.rows.empty() ? -1 : 0;
    int before = d.cur;
    d.cur = row;
    bof_ = d.rows.empty();
    eof_ = d.rows.empty();
    endMove(before);
}

void Dataset::setRecNo(int recNo)
{
    // Record numbers count the rows a forward-only dataset released.
    const int64_t row = recNo - 1 - d_->released;
    moveToRow(row < INT_MIN ? INT_MIN : static_cast<int>(row));
}

Dataset::Bookmark Dataset::bookmark() const
{
    const Impl& d = *d_;
    const Row* r = d.current();
    if (!active() || !r) return nullptr;
    return std::make_shared<BookmarkData>(BookmarkData{this, d.generation, r->id, d.cur});
}

bool Dataset::bookmarkValid(const Bookmark& bm) const
{
    if (!bm || !active()) return false;
    auto* b = static_cast<const BookmarkData*>(bm.get());
    if (b->owner != this) return false;
    if (b->generation == d_->generation) return d_->indexOfId(b->rowId) >= 0;
    // After the query ran again, a bookmark stands for a position.
    return b->index >= 0 && (b->index < fetchedCount() || !allFetched());
}

void Dataset::gotoBookmark(const Bookmark& bm)
{
    CheckActive(*this);
    if (!bm) throw Error("Invalid bookmark");
    auto* b = static_cast<const BookmarkData*>(bm.get());
    if (b->owner != this) throw Error("Invalid bookmark");
    int index;
    if (b->generation == d_->generation) {
        index = d_->indexOfId(b->rowId);
    } else {
        if (b->index >= fetchedCount()) fetchMore(b->index + 1 - fetchedCount());
        index = b->index < fetchedCount() ? b->index : -1;
    }
    if (index < 0) throw Error("Record not found");
    checkBrowseMode();
    Fire(beforeScroll, *this);
    Impl& d = *d_;
    int before = d.cur;
    d.cur = index;
    bof_ = eof_ = false;
    endMove(before);
}

// ---------------------------------------------------------------------------
// Editing

void Dataset::edit()
{
    CheckActive(*this);
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    Impl& d = *d_;
    if (d.rows.empty()) {
        insert();
        return;
    }
    Fire(beforeEdit, *this);
    assert(state_ == DataSetState::Browse);
    const Row* r = d.current();
    d.buf.resize(fields_.size());
    for (size_t i = 0; i < d.buf.size(); ++i) d.buf[i] = r->value(static_cast<int>(i));
    d.fieldModified.assign(fields_.size(), 0);
    d.recordModified = false;
    state_ = DataSetState::Edit;
    Impl::tell(*this, DataEvent::StateChanged);
    Fire(afterEdit, *this);
}

void Dataset::beginInsert(int pos)
{
    Impl& d = *d_;
    assert(state_ == DataSetState::Browse);
    const int n = fieldCount();
    // The New row's block holds null cells only (its values live in the edit
    // buffer until the post), so one block serves insert after insert.
    RowPtr r = d.spareNew ? std::move(d.spareNew) : MakeNullRow(n, 0, 0, Op::New);
    r->id = d.newId();
    assert(r->op == Op::New && !r->orig);
    const bool hasPrev = pos > 0, hasNext = pos < static_cast<int>(d.rows.size());
    const double prev = hasPrev ? d.rows[static_cast<size_t>(pos - 1)]->seq : 0;
    const double next = hasNext ? d.rows[static_cast<size_t>(pos)]->seq : 0;
    r->seq = hasPrev && hasNext ? (prev + next) / 2 : hasPrev ? prev + 1 : hasNext ? next - 1 : 0;
    const Row* back = d.current();
    d.returnRowId = back ? back->id : 0;
    d.rows.insert(d.rows.begin() + pos, std::move(r));
    d.cur = pos;
    // Every value null: so the buffer is outside Edit and Insert, once it has its size.
    if (d.buf.size() != static_cast<size_t>(n)) {
        d.buf.clear();
        d.buf.resize(static_cast<size_t>(n));
    }
    assert(std::all_of(d.buf.begin(), d.buf.end(), [](const Value& v) { return v.isNull(); }));
    ClearFlags(d.fieldModified, static_cast<size_t>(n));
    d.recordModified = false;
    state_ = DataSetState::Insert;
    Impl::tell(*this, DataEvent::StateChanged);
    Impl::tell(*this, DataEvent::DataSetChanged);
    try {
        Fire(onNewRecord, *this);
    } catch (...) {
        cancel();
        throw;
    }
    // Values set by the new-record event do not count as the user's changes.
    d.recordModified = false;
    Fire(afterInsert, *this);
    Fire(afterScroll, *this);
}

void Dataset::insert()
{
    checkBrowseMode();
    Fire(beforeInsert, *this);
    Fire(beforeScroll, *this);
    bof_ = eof_ = false;
    beginInsert(d_->cur < 0 ? 0 : d_->cur);
}

void Dataset::append()
{
    checkBrowseMode();
    Fire(beforeInsert, *this);
    Fire(beforeScroll, *this);
    fetchAll();
    bof_ = false;
    eof_ = true;
    beginInsert(static_cast<int>(d_->rows.size()));
}

void Dataset::post()
{
    CheckActive(*this);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    Impl::tell(*this, DataEvent::UpdateRecord);
    Impl& d = *d_;
    for (auto& f : fields_)
        if (f->required && d.buf[static_cast<size_t>(f->index())].isNull())
            throw Error("Field '" + f->fieldName() + "' must have a value");
    Fire(beforePost, *this);
    RowPtr& slot = d.rows[static_cast<size_t>(d.cur)];
    bool inserting = state_ == DataSetState::Insert;
    assert(inserting == (slot->op == Op::New));
    // A row inserted into the cache takes its block from the arena.
    RowPtr posted = MakeRow(d.buf, 0, 0, Op::None, cachedUpdates_ && inserting ? &d.arena : nullptr);
    if (cachedUpdates_) {
        if (inserting) {
            d.addPending(MarkInserted(slot, posted));
            d.spareNew = std::move(posted);
        } else {
            d.addPending(MarkModified(slot, std::move(posted)));
        }
    } else {
        if (updateObject_)
            RunUpdate(*this, updateObject_, inserting ? UpdateKind::Insert : UpdateKind::Modify, *posted,
                      inserting ? nullptr : &slot->asRead());
        MarkWritten(slot, std::move(posted));
    }
    leaveEditState();
    Fire(afterPost, *this);
}

void Dataset::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    Fire(beforeCancel, *this);
    Impl& d = *d_;
    if (state_ == DataSetState::Insert) {
        int pos = d.cur;
        assert(d.rows[static_cast<size_t>(pos)]->op == Op::New);
        d.spareNew = std::move(d.rows[static_cast<size_t>(pos)]);
        d.rows.erase(d.rows.begin() + pos);
        int back = d.returnRowId ? d.indexOfId(d.returnRowId) : -1;
        if (back < 0) back = std::min(pos, static_cast<int>(d.rows.size()) - 1);
        d.cur = back;
        eof_ = bof_ = d.rows.empty();
    }
    leaveEditState();
    Fire(afterCancel, *this);
}

void Dataset::deleteRecord()
{
    CheckActive(*this);
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    Impl& d = *d_;
    if (d.rows.empty()) throw Error("Cannot perform this operation on an empty dataset");
    Fire(beforeDelete, *this);
    Fire(beforeScroll, *this);
    RowPtr& slot = d.rows[static_cast<size_t>(d.cur)];
    if (cachedUpdates_) {
        if (slot->op == Op::Inserted) {
            // Never reached the database: it only leaves the cache.
            d.addPending(-1);
            d.rows.erase(d.rows.begin() + d.cur);
        } else {
            d.addPending(MarkDeleted(slot));
            d.moveToDeleted(d.cur);
        }
    } else {
        if (updateObject_) RunUpdate(*this, updateObject_, UpdateKind::Delete, *slot, &slot->asRead());
        d.rows.erase(d.rows.begin() + d.cur);
    }
    if (d.cur >= static_cast<int>(d.rows.size())) fetchMore(1);
    if (d.cur >= static_cast<int>(d.rows.size())) d.cur = static_cast<int>(d.rows.size()) - 1;
    eof_ = bof_ = d.rows.empty();
    leaveEditState();
    Fire(afterDelete, *this);
    Fire(afterScroll, *this);
}

// ---------------------------------------------------------------------------
// Fields

Field* Dataset::findField(const std::string& name)
{
    for (auto& f : fields_)
        if (orbex::SameText(f->fieldName(), name)) return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(const std::string& name)
{
    if (Field* f = findField(name)) return *f;
    throw Error("Field '" + name + "' not found");
}

// ---------------------------------------------------------------------------
// Cached updates

void Dataset::setCachedUpdates(bool on)
{
    if (on == cachedUpdates_) return;
    if (!on && active()) cancelUpdates();
    cachedUpdates_ = on;
}

bool Dataset::updatesPending() const { return d_->pending > 0; }

void Dataset::applyUpdates()
{
    CheckActive(*this);
    if (!cachedUpdates_) throw Error("Cached updates are not enabled on dataset '" + name + "'");
    checkBrowseMode();
    Impl& d = *d_;
    if (d.pending == 0) return;
    // Each statement is read once, then run for every row that needs it.
    std::unique_ptr<UpdateStatement> del, mod, ins;
    for (auto& r : d.deleted) {
        if (!del) del = std::make_unique<UpdateStatement>(*this, updateObject_, UpdateKind::Delete);
        del->run(*r, &r->asRead());
    }
    for (auto& r : d.rows) {
        if (r->op == Op::Modified) {
            if (!mod) mod = std::make_unique<UpdateStatement>(*this, updateObject_, UpdateKind::Modify);
            mod->run(*r, &r->asRead());
        } else if (r->op == Op::Inserted) {
            if (!ins) ins = std::make_unique<UpdateStatement>(*this, updateObject_, UpdateKind::Insert);
            ins->run(*r, nullptr);
        }
    }
}

void Dataset::commitUpdates()
{
    CheckActive(*this);
    Impl& d = *d_;
    assert(d.pending == d.countPending());
    for (auto& r : d.rows)
        if (r->op == Op::Modified || r->op == Op::Inserted) d.addPending(MarkClean(r));
    d.addPending(-static_cast<int>(d.deleted.size()));
    d.deleted.clear();
    assert(d.pending == 0);
}

void Dataset::cancelUpdates()
{
    CheckActive(*this);
    cancel();
    Impl& d = *d_;
    assert(d.pending == d.countPending());
    const Row* cr = d.current();
    uint64_t curId = cr ? cr->id : 0;
    std::vector<RowPtr> restored;
    restored.reserve(d.rows.size() + d.deleted.size());
    auto del = d.deleted.begin();
    for (auto& r : d.rows) {
        if (r->op == Op::Inserted || r->op == Op::New) {
            if (r->op == Op::Inserted) d.addPending(-1); // never reached the database
            continue;
        }
        while (del != d.deleted.end() && (*del)->seq < r->seq) restored.push_back(std::move(*del++));
        restored.push_back(std::move(r));
    }
    while (del != d.deleted.end()) restored.push_back(std::move(*del++));
    for (auto& r : restored) d.addPending(Revert(r));
    assert(d.pending == 0);
    d.rows = std::move(restored);
    d.deleted.clear();
    int idx = curId ? d.indexOfId(curId) : -1;
    if (idx < 0) idx = d.rows.empty() ? -1 : 0;
    d.cur = idx;
    eof_ = bof_ = d.rows.empty();
    d.fieldModified.assign(fields_.size(), 0);
    Impl::tell(*this, DataEvent::DataSetChanged);
}

// ---------------------------------------------------------------------------
// Query

Query::Query(std::string name_) : Dataset(std::move(name_))
{
    sql_.onChange = [this] {
        close();
        sqlText_ = sql_.text();
        hasSql_ = !orbex::Trim(sqlText_).empty();
        params_.parseFrom(sqlText_);
        kept_.reset();
        keptFor_ = nullptr;
    };
}

// The dataset closes itself, without events: whoever handled them may be gone.
Query::~Query() = default;

Database* Query::database() const { return Database::findByAlias(databaseName); }

namespace {

// Why a query cannot run: no database under its alias, or no SQL.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowCannotRun(const Query& q, bool noDatabase)
{
    if (noDatabase) {
        if (q.databaseName.empty()) throw Error("Query '" + q.name + "' names no database");
        throw Error("Database alias '" + q.databaseName + "' not found");
    }
    throw Error("Query '" + q.name + "' has no SQL statement");
}

} // namespace

Database& Query::runDatabase()
{
    Database* db = database();
    if (!db || !hasSql_) [[unlikely]]
        ThrowCannotRun(*this, !db);
    return *db;
}

std::unique_ptr<Cursor> Query::openCursor()
{
    Database& db = runDatabase();
    return db.session().execute(sqlText_, params_.range());
}

void Query::execSQL()
{
    Database& db = runDatabase();
    Session& s = db.session();
    // The statement stays prepared from one run to the next while its
    // session and the session's plans last; a text the session keeps none of
    // goes through run() every time.
    if (keptFor_ != &s || (kept_ && !kept_->current())) {
        kept_.reset();
        keptFor_ = &s;
        try {
            kept_ = s.keep(sqlText_);
        } catch (const std::exception&) {
            // run() below fails the same way, traced first; the next run asks again.
            keptFor_ = nullptr;
        }
    }
    rowsAffected_ = kept_ ? kept_->run(params_.range()) : s.run(sqlText_, params_.range());
}

} // namespace db
