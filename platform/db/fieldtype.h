// Field types, numbered as the classic dataset field-type enumeration.
// The ordinals are stable: callers store and compare them. Part of the
// database engine; anything may use it, it uses nothing.
#pragma once

namespace db {

enum class FieldType : int {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    ParadoxOle = 19,
    DBaseOle = 20,
    TypedBinary = 21,
    Cursor = 22,
    FixedChar = 23,
    WideString = 24,
    Largeint = 25,
    ADT = 26,
    Array = 27,
    Reference = 28,
    DataSet = 29,
    OraBlob = 30,
    OraClob = 31,
    Variant = 32,
    Interface = 33,
    IDispatch = 34,
    Guid = 35,
    TimeStamp = 36,
    FMTBcd = 37
};

const char* FieldTypeName(FieldType t);
inline bool IsBlobType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic || t == FieldType::FmtMemo ||
           t == FieldType::OraBlob || t == FieldType::OraClob;
}

} // namespace db
