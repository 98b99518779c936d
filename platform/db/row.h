// Compact rows: the values of one fetched row laid out as fixed 16-byte cells
// followed by the bytes of its texts and blobs, so that a row costs one
// allocation with everything inline. A cursor writes a row into a RowBuilder
// cell by cell; the dataset copies the builder into the block it keeps and
// reads values back with CellValue. Part of the database engine: used by the
// session's cursors and by the dataset; uses only Value.
#pragma once

#include "platform/db/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace db {

// One value of a compact row. Text and blob bytes live after the cells; their
// offset counts from the first cell of the row.
struct RowCell {
    union {
        int64_t integer;
        double real; // floats and date-times
        uint32_t offset;
    };
    uint32_t length; // bytes of a text or blob
    uint8_t kind;    // a Value::Kind
};
static_assert(sizeof(RowCell) == 16, "a cell is 16 bytes");

// The value of cell `i` of the row whose cells start at `cells`.
Value CellValue(const RowCell* cells, int i);
inline bool CellIsNull(const RowCell* cells, int i) { return cells[i].kind == static_cast<uint8_t>(Value::Kind::Null); }

// Collects one row, then copies it into a block: the cells, then the bytes.
// Reused row after row, so that reading allocates only the block itself.
class RowBuilder {
public:
    void reset(int columns);
    int columns() const { return static_cast<int>(cells_.size()); }

    void setNull(int i) { cell(i, Value::Kind::Null).integer = 0; }
    void setInteger(int i, int64_t v) { cell(i, Value::Kind::Integer).integer = v; }
    void setFloat(int i, double v) { cell(i, Value::Kind::Float).real = v; }
    void setDateTime(int i, double days) { cell(i, Value::Kind::DateTime).real = days; }
    void setText(int i, const char* p, size_t n) { setBytes(i, Value::Kind::Text, p, n); }
    void setBlob(int i, const char* p, size_t n) { setBytes(i, Value::Kind::Blob, p, n); }
    void set(int i, const Value& v);
    void setRow(const std::vector<Value>& values);

    // Bytes the block needs after its header, and the copy into it.
    size_t payloadBytes() const { return cells_.size() * sizeof(RowCell) + bytes_.size(); }
    void copyTo(void* cells) const;

private:
    RowCell& cell(int i, Value::Kind k)
    {
        RowCell& c = cells_[static_cast<size_t>(i)];
        c.kind = static_cast<uint8_t>(k);
        c.length = 0;
        return c;
    }
    void setBytes(int i, Value::Kind k, const char* p, size_t n);
    std::vector<RowCell> cells_;
    std::string bytes_;
};

} // namespace db
