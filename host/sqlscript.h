// The host's "sql" command: statements read from a script, separated as
// SQL*Plus separates them, run one by one through the engine on one
// connection, each result set printed as tab-separated text.
//
// Separation:
//   - a line holding only "/" ends any statement;
//   - a plain statement may also end with ";" at the end of a line (the ";"
//     is not part of the statement);
//   - a block beginning with BEGIN or DECLARE ends only at a "/" line (its
//     own semicolons stay);
//   - text after the last separator is a statement of its own; pieces made
//     only of blanks and comments are no statements.
// A ";" or "/" inside a string literal or a comment separates nothing.
//
// Output: for each statement that returns rows, a header line with the
// column names and one line per row, values separated by a tab; null is
// empty, dates are "YYYY-MM-DD HH:MM:SS", blobs are written in hex; a tab,
// line break or backslash inside a value is written as \t, \n, \r or \\.
// Statements without rows print nothing. COMMIT and ROLLBACK end the
// connection's transaction (nothing happens without one).
#pragma once

#include "platform/db/database.h"
#include "platform/db/value.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace host {

struct ScriptStatement {
    std::string text;
    int line = 1; // line of the script where the statement starts
};

// Splits a script into statements.
std::vector<ScriptStatement> SplitSqlScript(const std::string& script);

// A value as the command prints it.
std::string FormatSqlValue(const db::Value& v);

// Runs the statements of `in` on `database` (logging in when it is closed).
// Returns 0, or 3 after writing the failing statement's error to `err` (the
// statements before it have run; none after it run).
int RunSqlScript(db::Database& database, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace host
