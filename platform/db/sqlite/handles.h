// Owners for what SQLite hands out: a prepared statement is finalized, a
// string from SQLite's allocator freed and a connection closed when its
// holder goes, also when an exception passes.
//
// Used by the units of platform/db/sqlite and by tools and tests that talk to
// SQLite directly.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace db::sqlite {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct SqliteFree {
    void operator()(void* p) const { sqlite3_free(p); }
};
using SqliteString = std::unique_ptr<char, SqliteFree>;

struct ConnectionCloser {
    void operator()(sqlite3* conn) const { sqlite3_close_v2(conn); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

// Prepares one statement on `conn`; throws db::Error (see error.h) on failure.
StatementHandle Prepare(sqlite3* conn, const std::string& sql);

// Runs `sql` (one or more statements, no rows wanted); throws db::Error on failure.
void Exec(sqlite3* conn, const std::string& sql, const std::string& context = {});

} // namespace db::sqlite
