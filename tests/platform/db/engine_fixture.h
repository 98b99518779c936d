// A small embedded database for the engine's own tests: a temporary folder
// with one empty file per schema, the two catalog tables every connection
// reads (empty), one table ORBEX.ENG_ITEM created with raw SQLite, and a
// Database registered under the alias "Data_Base". The host's schema is not
// used here.
#pragma once

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-engine-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs SQL with raw SQLite on one schema file of the folder.
inline void RawExec(const std::string& folder, const std::string& schema, const std::string& sql)
{
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/" + schema + ".db").c_str(), &c), SQLITE_OK);
    char* err = nullptr;
    // Test data need not survive a power cut.
    int rc = sqlite3_exec(c, ("PRAGMA synchronous=OFF;" + sql).c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(c);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

inline long long RawCount(const std::string& folder, const std::string& schema, const std::string& sql)
{
    sqlite3* c = nullptr;
    sqlite3_open((folder + "/" + schema + ".db").c_str(), &c);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(c);
    return n;
}

// The bare files of an embedded database: every schema, the connection catalogs empty.
inline void CreateBareDatabase(const std::string& folder)
{
    for (const auto& name : db::sqlite::SchemaNames()) RawExec(folder, name, "");
    RawExec(folder, "ORBEX",
            "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
            "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
            "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);");
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateBareDatabase(dir.path());
        RawExec(dir.path(), "ORBEX",
                "CREATE TABLE ENG_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), PRICE NUMBER(12,2), "
                "CREATED DATE, NOTE CLOB, PIC BLOB);"
                "INSERT INTO ENG_ITEM VALUES (1, 'Alpha', 10.5, '2024-01-31 08:30:00', 'first', X'0102');"
                "INSERT INTO ENG_ITEM VALUES (2, 'Beta', 20, '2024-02-29 00:00:00', NULL, NULL);"
                "INSERT INTO ENG_ITEM VALUES (3, 'Gamma', NULL, NULL, 'third', NULL);");
        db = std::make_unique<db::Database>();
        db->setDatabaseName("Data_Base");
        db->params().add("PATH=" + dir.path());
        db->params().add("USER NAME=tester");
    }

    std::unique_ptr<db::Query> query(const std::string& sql)
    {
        auto q = std::make_unique<db::Query>("Q_Test");
        q->databaseName = "Data_Base";
        q->sql().setText(sql);
        return q;
    }

    long long count(const std::string& where = "1=1")
    {
        return RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_ITEM WHERE " + where);
    }

    TempFolder dir;
    std::unique_ptr<db::Database> db;
};

// Sets ORBEX_SQL_TRACE for the scope of a test.
class TraceScope {
public:
    explicit TraceScope(const std::string& file) : file_(file)
    {
        std::filesystem::remove(file_);
        setenv("ORBEX_SQL_TRACE", file_.c_str(), 1);
    }
    ~TraceScope() { unsetenv("ORBEX_SQL_TRACE"); }
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

} // namespace enginetest
