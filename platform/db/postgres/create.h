// Creating the host's schema on a PostgreSQL server, and the few connection
// helpers that the reference host, the test fixtures and the benchmarks share.
// The system itself never creates a database.
//
// The scripts (db/postgres/runtime.sql, schema.sql, demo.sql) are plain
// PostgreSQL SQL run in order in one transaction on the database the URI
// names.
#pragma once

#include <string>
#include <vector>

namespace db::postgres {

// Runs the scripts on the database of `uri` in one transaction. Refuses
// (db::Error) a database that already holds the host's schema; a script that
// fails leaves nothing behind and the message names the script.
void CreateSchema(const std::string& uri, const std::vector<std::string>& scriptPaths);

// True when the database of `uri` holds the host's schema.
bool SchemaExists(const std::string& uri);

// `uri` with its database name replaced by `database`.
std::string WithDatabase(const std::string& uri, const std::string& database);

// `uri` for messages: a password in it is masked.
std::string DisplayUri(const std::string& uri);

// Runs `sql` (one or more statements, no parameters) on the database of `uri`.
void ExecOn(const std::string& uri, const std::string& sql);

// The first column of the first row of `sql` as text ("" for null or no row).
std::string ScalarOn(const std::string& uri, const std::string& sql);

// The folder of the PostgreSQL scripts: <program folder>/db/postgres when it
// holds schema.sql, else (installed) <program folder>/../share/orbex/db/postgres,
// else $ORBEX_SOURCE_DIR/db/postgres. Throws db::Error.
std::string FindScriptsDir();

// The scripts that create the schema, with the demo data or without.
std::vector<std::string> SchemaScripts(bool demo);

} // namespace db::postgres
