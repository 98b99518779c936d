// Fixture of the library's tests: a fresh demo database, the host's own connection to it, the library started as
// at load time, the dialog service scripted, and a statement trace on demand.
#pragma once

#include "plugin/OrbexFin.h"
#include "routines/U_Datamodule_Library.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/trace.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace libtest {

namespace fs = std::filesystem;

// The demo role password of the embedded database (see db/sqlite/demo.sql).
inline const char* const kRolePassword = "orbex";

class TraceFile {
public:
    TraceFile()
        : path_((fs::temp_directory_path() / ("orbex_lib_trace_" + std::to_string(getpid()) + ".jsonl")).string())
    {
        fs::remove(path_);
        setenv("ORBEX_SQL_TRACE", path_.c_str(), 1);
    }
    ~TraceFile()
    {
        unsetenv("ORBEX_SQL_TRACE");
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::vector<db::TraceRecord> records() const { return db::ReadTrace(path_); }
    std::vector<std::string> statements() const
    {
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(r.sql);
        return out;
    }

private:
    std::string path_;
};

class LibraryTest : public ::testing::Test {
protected:
    static constexpr const char* kHostAlias = "Host_Library_Test";

    void SetUp() override
    {
        database_ = std::make_unique<orbex::test::TempDatabase>();
        dir_ = database_->path();
        dialogs_ = std::make_unique<ui::DialogsScope>(&scripted_);

        host_.setDatabaseName(kHostAlias);
        host_.params().assign({"PATH=" + dir_.string(), "USER NAME=ORBEX"});
        host_.open();

        orbexfin::Startup();
        ASSERT_EQ(orbexfin::StartupError(), "");
    }

    void TearDown() override
    {
        orbexfin::Unload();
        host_.close();
        dialogs_.reset();
        unsetenv("ORBEX_ROLE_PASSWORD");
        database_.reset();
    }

    // Runs a statement on the host's connection.
    void hostExec(const std::string& sql)
    {
        db::Query q;
        q.databaseName = kHostAlias;
        q.sql().setText(sql);
        q.execSQL();
    }

    // The first column of every row of a query on the host's connection, as text.
    std::vector<std::string> hostColumn(const std::string& sql)
    {
        db::Query q;
        q.databaseName = kHostAlias;
        q.sql().setText(sql);
        q.open();
        std::vector<std::string> out;
        for (; !q.eof(); q.next()) out.push_back(q.field(0).asString());
        return out;
    }

    // A session-parameter row; a null value when `value` is nullptr.
    void addSessionRow(const std::string& name, const char* value, int order)
    {
        db::Query q;
        q.databaseName = kHostAlias;
        q.sql().setText("insert into orbex.orbex_session (name, c_value, n_value) values (:name, :c_value, :n_value)");
        q.paramByName("name").setAsString(name);
        if (value)
            q.paramByName("c_value").setAsString(value);
        else {
            q.paramByName("c_value").dataType = db::FieldType::String;
            q.paramByName("c_value").clear();
        }
        q.paramByName("n_value").setAsInteger(order);
        q.execSQL();
    }

    // The library's connection logs in by itself (no DBSync) to the test database.
    void useOwnLogin(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> params = {"PATH=" + dir_.string(), "USER NAME=ORBEX"};
        params.insert(params.end(), extra.begin(), extra.end());
        DataModule_Library->Database1->params().assign(params);
        setenv("ORBEX_ROLE_PASSWORD", kRolePassword, 1);
    }

    std::unique_ptr<orbex::test::TempDatabase> database_;
    fs::path dir_;
    ui::ScriptedDialogs scripted_;
    std::unique_ptr<ui::DialogsScope> dialogs_;
    db::Database host_;
};

} // namespace libtest
