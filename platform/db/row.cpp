// Compact rows: building a row's cells and reading its values back.
#include "platform/db/row.h"

#include "platform/db/error.h"

#include <cstring>
#include <limits>

namespace db {

// Packs one row into fixed-size cells followed by a single run of text and blob bytes, and turns a
// cell back into a Value. A builder is reset to the column count, filled cell by cell, then copied
// into a block with room for payloadBytes(). Offsets count from the first cell, so CellValue needs
// only the address of the cells, wherever the block lies.
Value CellValue(const RowCell* cells, int i)
{
    const RowCell& c = cells[i];
    switch (static_cast<Value::Kind>(c.kind)) {
    case Value::Kind::Null:
        return Value();
    case Value::Kind::Integer:
        return Value(static_cast<long long>(c.integer));
    case Value::Kind::Float:
        return Value(c.real);
    case Value::Kind::DateTime:
        return Value::dateTime(c.real);
    case Value::Kind::Text:
        return Value(std::string(reinterpret_cast<const char*>(cells) + c.offset, c.length));
    case Value::Kind::Blob:
        return Value::blob(std::string(reinterpret_cast<const char*>(cells) + c.offset, c.length));
    }
    return Value();
}

void RowBuilder::reset(int columns)
{
    cells_.resize(static_cast<size_t>(columns));
    // resize() keeps the cells of the row before, so each one is set back to null; a column the
    // caller skips then reads as null.
    for (auto& c : cells_) {
        c.integer = 0;
        c.length = 0;
        c.kind = static_cast<uint8_t>(Value::Kind::Null);
    }
    bytes_.clear();
}

void RowBuilder::setBytes(int i, Value::Kind k, const char* p, size_t n)
{
    // A row's texts together stay under 4 GB: the offsets are 32 bits.
    const size_t at = cells_.size() * sizeof(RowCell) + bytes_.size();
    // Written as a subtraction because at + n could wrap. With three cells, "abc" then "de" get
    // offsets 48 and 51, and the payload is 53 bytes.
    if (n > std::numeric_limits<uint32_t>::max() - at) throw Error("Row too large");
    RowCell& c = cell(i, k);
    // Clears all eight bytes of the union, since the offset fills only four and copyTo copies
    // cells whole.
    c.integer = 0;
    c.offset = static_cast<uint32_t>(at);
    c.length = static_cast<uint32_t>(n);
    if (n) bytes_.append(p, n);
}

void RowBuilder::set(int i, const Value& v)
{
    const auto& raw = v.raw();
    switch (v.kind()) {
    case Value::Kind::Null:
        setNull(i);
        break;
    case Value::Kind::Integer:
        setInteger(i, std::get<int64_t>(raw));
        break;
    case Value::Kind::Float:
        setFloat(i, std::get<double>(raw));
        break;
    case Value::Kind::DateTime:
        setDateTime(i, std::get<DateTimeValue>(raw).days);
        break;
    case Value::Kind::Text: {
        const std::string& s = std::get<std::string>(raw);
        setText(i, s.data(), s.size());
        break;
    }
    case Value::Kind::Blob: {
        const std::string& s = std::get<BlobValue>(raw).bytes;
        setBlob(i, s.data(), s.size());
        break;
    }
    }
}

void RowBuilder::setRow(const std::vector<Value>& values)
{
    // Must come first: it sizes the cells that set() indexes without a check.
    reset(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) set(static_cast<int>(i), values[i]);
}

void RowBuilder::copyTo(void* cells) const
{
    char* out = static_cast<char*>(cells);
    const size_t cellBytes = cells_.size() * sizeof(RowCell);
    if (cellBytes) std::memcpy(out, cells_.data(), cellBytes);
    // The bytes go directly behind the cells, where the offsets from setBytes expect them.
    if (!bytes_.empty()) std::memcpy(out + cellBytes, bytes_.data(), bytes_.size());
}

} // namespace db
