// The row cache of a dataset (see dataset.cpp): a row is one block, a header
// and its cells (see row.h), that carries its pending operation; the arena
// that inserted rows are carved from; and the row operations, the only places
// that change a row's operation and values together. Private to the dataset
// units.
#pragma once

#include "platform/db/error.h"
#include "platform/db/row.h"
#include "platform/db/value.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace db::detail {

enum class Op : unsigned char { None, Modified, Inserted, New, Deleted };

// One row of the cache: a header and the row's cells in one block (see
// row.h). A fetched row is never changed in place: a post builds a new block,
// and the first change in the cache keeps the block as read in `orig` (so the
// values as read cost nothing until a row is modified).
struct Row {
    double seq; // display order among all rows ever shown (fetch ordinal;
                // between its neighbours for an inserted row)
    Row* orig;  // the row as read, once changed in the cache (owned)
    uint32_t id;
    Op op;
    bool inArena; // carved from the dataset's RowArena: freed with it, not alone

    RowCell* cells() { return reinterpret_cast<RowCell*>(this + 1); }
    const RowCell* cells() const { return reinterpret_cast<const RowCell*>(this + 1); }
    const Row& asRead() const { return orig ? *orig : *this; }
    Value value(int i) const { return CellValue(cells(), i); }
    bool isPending() const { return op == Op::Modified || op == Op::Inserted || op == Op::Deleted; }
};
static_assert(sizeof(Row) == 24 && alignof(Row) == alignof(RowCell), "row header");

struct RowFree {
    void operator()(Row* r) const noexcept
    {
        while (r) {
            Row* next = r->orig;
            if (!r->inArena) ::operator delete(r);
            r = next;
        }
    }
};
using RowPtr = std::unique_ptr<Row, RowFree>;

// The blocks of rows inserted into a dataset with cached updates, carved one
// after the other from large chunks instead of one allocation each: a batch
// of inserts costs a handful of allocations, and closing the dataset frees
// them at once. A block stays until the dataset clears its rows, even when
// its row is posted again or leaves (at most one block per inserted row).
//
// Chunks given up go to a spare list shared by all datasets (up to
// kSpareChunks), for the next batch: handed back to the system at once, the
// memory of every batch would be paged in anew.
class RowArena {
public:
    RowArena() = default;
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;
    ~RowArena() { clear(); }

    // Room for `bytes` (a multiple of 8), or null for a block too big to carve.
    void* allocate(size_t bytes)
    {
        if (bytes > kChunkBytes / 8) return nullptr;
        if (bytes > left_) {
            chunks_.push_back(TakeChunk());
            next_ = static_cast<char*>(chunks_.back());
            left_ = kChunkBytes;
        }
        void* p = next_;
        next_ += bytes;
        left_ -= bytes;
        return p;
    }
    // Every block goes: no row may point into the arena any longer.
    void clear()
    {
        if (!chunks_.empty()) releaseChunks(); // most datasets insert nothing
    }

private:
    static constexpr size_t kChunkBytes = 64 * 1024;
    static constexpr size_t kSpareChunks = 256; // 16 MB

    [[gnu::noinline]] void releaseChunks()
    {
        for (void* c : chunks_) GiveChunk(c);
        chunks_.clear();
        next_ = nullptr;
        left_ = 0;
    }

    struct Spares {
        std::mutex lock;
        std::vector<void*> chunks;
        ~Spares()
        {
            for (void* c : chunks) ::operator delete(c);
        }
    };
    static Spares& spares()
    {
        static Spares s;
        return s;
    }
    static void* TakeChunk()
    {
        Spares& s = spares();
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (!s.chunks.empty()) {
                void* c = s.chunks.back();
                s.chunks.pop_back();
                return c;
            }
        }
        return ::operator new(kChunkBytes);
    }
    static void GiveChunk(void* c)
    {
        Spares& s = spares();
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.chunks.size() < kSpareChunks) {
                s.chunks.push_back(c);
                return;
            }
        }
        ::operator delete(c);
    }

    std::vector<void*> chunks_;
    char* next_ = nullptr;
    size_t left_ = 0;
};

inline RowPtr MakeRow(const RowBuilder& b, uint32_t id, double seq, Op op)
{
    void* mem = ::operator new(sizeof(Row) + b.payloadBytes());
    Row* r = new (mem) Row{seq, nullptr, id, op, false};
    b.copyTo(r->cells());
    return RowPtr(r);
}

// The bytes of a text or blob value (null for the other kinds).
inline const std::string* ValueBytes(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Text:
        return &std::get<std::string>(v.raw());
    case Value::Kind::Blob:
        return &std::get<BlobValue>(v.raw()).bytes;
    default:
        return nullptr;
    }
}

// A row block holding `values`, laid out as RowBuilder lays it out, written
// straight into the block (no builder in between).
inline RowPtr MakeRow(const std::vector<Value>& values, uint32_t id, double seq, Op op, RowArena* arena = nullptr)
{
    const size_t cellBytes = values.size() * sizeof(RowCell);
    size_t textBytes = 0;
    for (const Value& v : values)
        if (const std::string* b = ValueBytes(v)) {
            // A row's texts together stay under 4 GB: the offsets are 32 bits.
            if (b->size() > std::numeric_limits<uint32_t>::max() - cellBytes - textBytes) throw Error("Row too large");
            textBytes += b->size();
        }
    const size_t bytes = sizeof(Row) + cellBytes + textBytes;
    void* mem = arena ? arena->allocate((bytes + 7) / 8 * 8) : nullptr;
    const bool inArena = mem != nullptr;
    if (!mem) mem = ::operator new(bytes);
    Row* r = new (mem) Row{seq, nullptr, id, op, inArena};
    RowCell* c = r->cells();
    char* base = reinterpret_cast<char*>(c);
    size_t at = cellBytes;
    for (const Value& v : values) {
        c->integer = 0;
        c->length = 0;
        c->kind = static_cast<uint8_t>(v.kind());
        const auto& raw = v.raw();
        switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Integer:
            c->integer = std::get<int64_t>(raw);
            break;
        case Value::Kind::Float:
            c->real = std::get<double>(raw);
            break;
        case Value::Kind::DateTime:
            c->real = std::get<DateTimeValue>(raw).days;
            break;
        case Value::Kind::Text:
        case Value::Kind::Blob: {
            const std::string& b = *ValueBytes(v);
            c->offset = static_cast<uint32_t>(at);
            c->length = static_cast<uint32_t>(b.size());
            if (!b.empty()) std::memcpy(base + at, b.data(), b.size());
            at += b.size();
            break;
        }
        }
        ++c;
    }
    return RowPtr(r);
}

// A row of `fields` null cells.
inline RowPtr MakeNullRow(int fields, uint32_t id, double seq, Op op)
{
    const size_t n = static_cast<size_t>(fields);
    void* mem = ::operator new(sizeof(Row) + n * sizeof(RowCell));
    Row* r = new (mem) Row{seq, nullptr, id, op, false};
    RowCell* c = r->cells();
    for (size_t i = 0; i < n; ++i) {
        c[i].integer = 0;
        c[i].length = 0;
        c[i].kind = static_cast<uint8_t>(Value::Kind::Null);
    }
    return RowPtr(r);
}

// Cell `i` of a row written into `out` in place: a text or blob reuses the
// storage `out` already has.
inline void AssignCell(Value& out, const RowCell* cells, int i)
{
    const RowCell& c = cells[i];
    switch (static_cast<Value::Kind>(c.kind)) {
    case Value::Kind::Null:
        out.setNull();
        return;
    case Value::Kind::Integer:
        out.setInteger(c.integer);
        return;
    case Value::Kind::Float:
        out.setFloat(c.real);
        return;
    case Value::Kind::DateTime:
        out.setDateTime(c.real);
        return;
    case Value::Kind::Text:
        out.setText(reinterpret_cast<const char*>(cells) + c.offset, c.length);
        return;
    case Value::Kind::Blob:
        out.setBlob(reinterpret_cast<const char*>(cells) + c.offset, c.length);
        return;
    }
    out.setNull();
}

// Bytes a row takes from the allocator with `fields` cells: the block rounded
// as glibc's malloc rounds it (8 bytes of bookkeeping, 16-byte steps).
inline size_t BlockBytes(const Row& r, int fields)
{
    size_t n = sizeof(Row) + static_cast<size_t>(fields) * sizeof(RowCell);
    const RowCell* c = r.cells();
    for (int i = 0; i < fields; ++i)
        if (c[i].kind == static_cast<uint8_t>(Value::Kind::Text) ||
            c[i].kind == static_cast<uint8_t>(Value::Kind::Blob))
            n += c[i].length;
    return (n + 8 + 15) / 16 * 16;
}

// `flags` as `n` zeros (without a call when it has that size already).
inline void ClearFlags(std::vector<char>& flags, size_t n)
{
    if (flags.size() != n)
        flags.assign(n, 0);
    else if (n)
        std::memset(flags.data(), 0, n);
}

// The operations on a row's pending state: the only places that change a
// row's operation and its values together. Each returns how the number of
// rows with a pending operation changed (+1, 0 or -1), which the dataset adds
// to its count. `posted` is the new block of values; it takes the place of
// the row in `slot`.

// New -> Inserted: the row being inserted is posted into the cache. The
// New block it replaces comes back in `posted` (for the next insert).
inline int MarkInserted(RowPtr& slot, RowPtr& posted)
{
    assert(slot->op == Op::New && !slot->orig);
    posted->id = slot->id;
    posted->seq = slot->seq;
    posted->op = Op::Inserted;
    slot.swap(posted);
    return 1;
}

// None -> Modified (the block as read is kept), Modified or Inserted stay as
// they are with the new values.
inline int MarkModified(RowPtr& slot, RowPtr posted)
{
    Row& r = *slot;
    assert(r.op == Op::None || r.op == Op::Modified || r.op == Op::Inserted);
    posted->id = r.id;
    posted->seq = r.seq;
    posted->op = r.op;
    int delta = 0;
    if (r.op == Op::None) {
        posted->op = Op::Modified;
        posted->orig = slot.release();
        delta = 1;
    } else {
        posted->orig = r.orig;
        r.orig = nullptr;
    }
    slot = std::move(posted);
    return delta;
}

// None or Modified -> Deleted. An inserted row is not marked: it leaves the
// cache.
inline int MarkDeleted(RowPtr& slot)
{
    assert(slot->op == Op::None || slot->op == Op::Modified);
    const int delta = slot->op == Op::None ? 1 : 0;
    slot->op = Op::Deleted;
    return delta;
}

// Modified or Deleted -> None with the values as read.
inline int Revert(RowPtr& slot)
{
    assert(slot->op != Op::New && slot->op != Op::Inserted);
    const int delta = slot->isPending() ? -1 : 0;
    if (Row* o = slot->orig) {
        slot->orig = nullptr;
        o->id = slot->id;
        o->seq = slot->seq;
        slot.reset(o);
    }
    slot->op = Op::None;
    return delta;
}

// Modified or Inserted -> None: the database now holds the values.
inline int MarkClean(RowPtr& slot)
{
    assert(slot->op != Op::New && slot->op != Op::Deleted);
    const int delta = slot->isPending() ? -1 : 0;
    RowFree()(slot->orig);
    slot->orig = nullptr;
    slot->op = Op::None;
    return delta;
}

// Posted without cached updates: the database took the values at once.
inline void MarkWritten(RowPtr& slot, RowPtr posted)
{
    posted->id = slot->id;
    posted->seq = slot->seq;
    posted->op = Op::None;
    slot = std::move(posted);
}

} // namespace db::detail
