// What the embedded backend needs from the dialect layer for each connection:
// the Oracle built-ins as SQL functions, the per-session preparation the
// database itself defines, and the routine catalog.
//
// Used by the session (session.h) and database creation (create.h) of this
// backend; tools and tests use SchemaNames() to find the schema files.
#pragma once

#include "platform/db/dialect/translator.h"

#include <string>
#include <vector>

struct sqlite3;

namespace db::sqlite {

// The schemas of an embedded database: one file each, "<NAME>.db" in the
// database folder, attached under NAME.
const std::vector<std::string>& SchemaNames();

// The main database of a connection, in the same folder: it holds no data,
// but a commit that spans several schema files is atomic only when the main
// database is a file (see session.h).
inline constexpr const char* kMainFileName = "main.db";

// Registers the SQL functions the translated statements use (TO_CHAR, TO_DATE,
// SYSDATE, USER, sequences, ...) on a freshly opened connection.
void RegisterFunctions(sqlite3* conn, const std::string& userName);

// Runs the session preparation stored in the database (temporary per-session
// tables and the like). Called once per connection after attaching the schemas.
void PrepareSession(sqlite3* conn);

// The body of a trigger that refuses, with Oracle's errors, a text longer
// than its VARCHAR2(n)/CHAR(n) column and a number wider than its decimal
// NUMBER(p,s) column of `schema`.`table` (s > 0; whole-number columns are not
// held to their precision). Errors name the column "owner"."table"."column".
// Empty when no column has such a limit.
std::string ColumnLimitChecks(sqlite3* conn, const std::string& schema, const std::string& table,
                              const std::string& owner);

// A routine look-up that reads the catalog of this connection (cached).
dialect::RoutineLookup MakeRoutineLookup(sqlite3* conn);

} // namespace db::sqlite
