// The embedded backend's failures as the engine's errors. Every SQLite call
// of the backend that fails goes through this unit, and only through it: it
// reads SQLite's message and extended result code and builds the db::Error
// that callers above the backend catch, in Oracle's form.
//
// Used by the other units of platform/db/sqlite only.
#pragma once

#include "platform/db/error.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

// The error of a failed call that returned `rc` on `conn` (which may be null):
// Oracle's code and wording first, SQLite's text after it in brackets (a text
// that starts with "ORA-" already is kept as it is). `context` (for example
// "Cannot attach X") goes before the message; `stmt`, the failed statement,
// tells which table a constraint failed on. The native code kept is the
// connection's extended result code.
Error ToError(sqlite3* conn, int rc, const std::string& context = {}, sqlite3_stmt* stmt = nullptr);

// The same, when the caller already has SQLite's message in hand (the error
// text of sqlite3_exec, or a message read before the statement was reset).
Error ToError(const std::string& message, int nativeCode, const std::string& context = {});

[[noreturn]] void Throw(sqlite3* conn, int rc, const std::string& context = {}, sqlite3_stmt* stmt = nullptr);

} // namespace db::sqlite
