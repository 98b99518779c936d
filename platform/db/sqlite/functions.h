// The Oracle built-ins as SQL functions of the embedded backend (SQLite).
#pragma once

#include "platform/db/dialect/translator.h"

#include <string>

struct sqlite3;

namespace db::dialect::sqlite {

// Registers every function the SQLite emitter's statements call (TO_CHAR,
// TO_DATE, SYSDATE, USER, sequences, the checks of scalar sub-queries and
// divisors, ...) on a freshly opened connection of `userName`.
void RegisterOracleFunctions(sqlite3* conn, const std::string& userName);

// The declared column types of the connection's tables, for the translation
// (remembered per connection once found).
ColumnLookup MakeColumnLookup(sqlite3* conn);

} // namespace db::dialect::sqlite
