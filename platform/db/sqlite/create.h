// Creating an embedded database: a folder with one SQLite file per schema
// (see SchemaNames()), filled by SQL scripts such as db/sqlite/schema.sql and
// db/sqlite/demo.sql.
//
// Scripts are plain SQLite SQL, run in order on one connection that has every
// schema attached under its name; objects are named with their schema
// (CREATE TABLE ORBEX_FIN.CLIENTE ...), so each lands in its schema's file.
// The Oracle built-ins of sqlite_support.h are available to the scripts.
//
// Used by the reference host's "init" command, the test fixtures and the
// benchmarks; the system itself never creates a database.
#pragma once

#include <string>
#include <vector>

namespace db::sqlite {

// Creates the database in `folder` (created when missing) and runs the
// scripts, all in one transaction. Refuses (db::Error) a folder that already
// holds a database; a script that fails leaves no database behind and the
// message names the script and the line of the failing statement.
void CreateDatabase(const std::string& folder, const std::vector<std::string>& scriptPaths);

// True when `folder` holds a database file of any schema.
bool DatabaseExists(const std::string& folder);

// The folder of the database scripts: <folder of the running program>/db/sqlite
// when it holds schema.sql, else (installed) <that folder>/../share/orbex/db/sqlite,
// else $ORBEX_SOURCE_DIR/db/sqlite. Throws db::Error when none exists.
std::string FindScriptsDir();

} // namespace db::sqlite
