// Session-private tables of the embedded backend: what Oracle declares as
// CREATE GLOBAL TEMPORARY TABLE OWNER.NAME (...) ON COMMIT PRESERVE ROWS.
//
// SQLite's TEMP tables behave so for one connection: only that connection
// sees their rows, a rollback undoes them, a commit keeps them, and they are
// gone when the connection closes; they live outside the schema files, so no
// other connection ever waits on a lock for them. The pieces:
//
//   creation    A database script declares such a table as Oracle does
//               (create.cpp hands the statement to DeclareTemporaryTable).
//               The declaration is recorded in ORBEX.DB_TEMPORARY_TABLE
//               (owner, name, column list); the owner's file gets no table.
//   opening     Every connection makes its own copy TEMP.NAME of each
//               recorded table (CreateTemporaryTables), with the checks of
//               length and precision that the other tables have, naming
//               OWNER.NAME in their errors.
//   statements  The translator sends every reference to OWNER.NAME to the
//               copy, in the system's statements and in the package routines
//               it expands (dialect::TableLookup, fed from the set returned
//               by CreateTemporaryTables).
//   errors      error.cpp names the declared owner of a copy (TemporaryTableOwner).
//
// A database created before a table was declared this way has no catalogue
// entry for it: its connections keep using the shared table.
#pragma once

#include <set>
#include <string>
#include <utility>

struct sqlite3;

namespace db::sqlite {

// The schema that holds every connection's copies.
inline constexpr const char* kTemporarySchema = "TEMP";

// Whether the statement starting at `text` (no leading blanks or comments)
// is "CREATE GLOBAL TEMPORARY TABLE" (any letter case, any white space).
bool IsTemporaryTableDeclaration(const char* text);

// Records the declaration starting at `text` in the catalogue of the
// database `conn` is creating, after trying its column list on a copy of its
// own. Only ON COMMIT PRESERVE ROWS is accepted, a name is used by one owner
// only. Returns the position just after the statement (its ';' included).
// Throws db::Error prefixed with `context`.
const char* DeclareTemporaryTable(sqlite3* conn, const char* text, const std::string& context);

// (OWNER, NAME) of a connection's copies, upper case.
using TemporaryTables = std::set<std::pair<std::string, std::string>>;

// Creates the connection's copy of every recorded table; nothing on a
// database without the catalogue. Throws db::Error.
TemporaryTables CreateTemporaryTables(sqlite3* conn);

// The declared owner of the connection's copy named `table`, or "" when
// `table` is no such copy.
std::string TemporaryTableOwner(sqlite3* conn, const std::string& table);

} // namespace db::sqlite
