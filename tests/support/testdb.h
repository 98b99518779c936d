// Database fixtures for every test program: a temporary embedded database
// (the host's schema, with or without the demo data) that is removed at the
// end, sessions and database components on it, and small helpers to read
// rows back. No Qt here.
//
//   orbex::test::TempDatabase db;                      // schema + demo data
//   auto session = db.openSession("JOAO");
//   auto rows = orbex::test::QueryRows(*session, "SELECT ... WHERE X = :X", {{"X", 1}});
//
//   auto data = db.openDatabase();                     // a db::Database "Data_Base"
//   db::Query q; q.databaseName = "Data_Base"; ...
//
// Building the schema takes a while, so each kind of database is built once
// per test program and copied for every TempDatabase.
//
// With ORBEX_TEST_DB set to a PostgreSQL connection URI (scripts/pg-server
// sets it), every TempDatabase is a new database on that server, made from a
// template database of its kind, and path() is its connection URI: the same
// tests then run against the server backend. Tests that only make sense on
// the embedded backend skip themselves there (OnServer()).
#pragma once

#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orbex::test {

// A temporary folder, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orbex-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class TempDatabase {
public:
    enum class Content { Schema, Demo };

    explicit TempDatabase(Content content = Content::Demo);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The database folder (on a server: the database's connection URI).
    const std::string& path() const { return uri_.empty() ? dir_.path() : uri_; }

    // The connection parameters of a login on this database.
    std::vector<std::string> params(const std::string& user = "ORBEX") const;

    // A new session (a login of `user`).
    std::unique_ptr<db::Session> openSession(const std::string& user = "ORBEX") const;

    // A database component registered under `alias`, with the login
    // parameters of `user`, opened by its own login (or left closed).
    std::unique_ptr<db::Database> openDatabase(const std::string& alias = "Data_Base",
                                               const std::string& user = "ORBEX", bool connect = true) const;

    // Raw SQLite on the database files (every schema attached, names
    // qualified with their schema), for arranging a test outside the engine.
    // On a server: the SQL runs as it stands through libpq.
    void exec(const std::string& sql) const;
    // The first column of the first row as text ("" for null or no row), raw SQLite.
    std::string scalar(const std::string& sql) const;

private:
    TempDir dir_;
    std::string uri_, name_; // on a server
};

// True when the fixtures create their databases on a server (ORBEX_TEST_DB).
bool OnServer();

// The folder of the database scripts (db/sqlite).
std::string ScriptsDir();

// A value as text for comparisons: null "<null>", integers as digits, floats
// in the default way, dates "YYYY-MM-DD HH:MM:SS", blobs "<blob N>".
std::string Cell(const db::Value& v);

using Row = std::vector<std::string>;

// Runs `sql` through the engine (translation included) and returns its rows
// as text (Cell), optionally the column names.
std::vector<Row> QueryRows(db::Session& session, const std::string& sql,
                           const std::vector<std::pair<std::string, db::Value>>& params = {},
                           std::vector<std::string>* columns = nullptr);

// Runs a statement that returns no rows; returns the rows it changed.
long long Execute(db::Session& session, const std::string& sql,
                  const std::vector<std::pair<std::string, db::Value>>& params = {});

// Runs `sql` through the engine on a new login of ORBEX on `database` (the
// system's dialect, translated for its backend) and returns its rows as text
// (Cell): reading a test's results the same way on both backends.
std::vector<Row> QueryRows(const TempDatabase& database, const std::string& sql);

// The first column of every row of `sql` (as QueryRows), joined with ",".
std::string Joined(const TempDatabase& database, const std::string& sql);

// On a server: a connection of its own to `database` that runs `sql` in a
// transaction and holds it (and the locks it took) until destroyed, as
// another program would.
class ServerTransaction {
public:
    ServerTransaction(const TempDatabase& database, const std::string& sql);
    ~ServerTransaction();
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;

private:
    void* conn_ = nullptr; // PGconn
};

// The server's lock timeout for the connections the test opens or starts
// from now on, while it lives (libpq's PGOPTIONS); Env() is that setting for
// a child process's environment. A lock another connection holds is then an
// error after `ms` instead of a wait without end.
class ServerLockTimeout {
public:
    explicit ServerLockTimeout(int ms);
    ~ServerLockTimeout();
    ServerLockTimeout(const ServerLockTimeout&) = delete;
    ServerLockTimeout& operator=(const ServerLockTimeout&) = delete;
    const std::string& env() const { return env_; }

private:
    std::string env_, previous_;
    bool hadPrevious_ = false;
};

} // namespace orbex::test
