// The reference host's command line: usage errors, init, and the plug-in cycle.
#include "host_process.h"

#include "platform/db/sqlite/create.h"
#include "platform/db/trace.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// The first column of the first row, straight from one schema's file.
std::string RawScalar(const std::string& dir, const std::string& schema, const std::string& sql)
{
    sqlite3* conn = nullptr;
    std::string out;
    // Opened read-only and without the create flag, so a missing file makes the open fail instead
    // of leaving an empty database behind. A failure at any step returns "", which differs from
    // the "0" of an empty table.
    if (sqlite3_open_v2((dir + "/" + schema + ".db").c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The null check keeps a NULL column from being turned into a std::string, which a null
        // pointer must not be. The text belongs to the statement, so it is copied before the
        // finalize.
        if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Finalizing a null statement does nothing, so this also holds when the prepare failed. It
        // must come before the close, which refuses a connection with open statements.
        sqlite3_finalize(st);
    }
    sqlite3_close(conn);
    return out;
}

TEST(HostCommandLine, UsageErrorsExitWithTwo)
{
    // In order: no command, an unknown one, a missing folder, one argument too many, an unknown
    // option, an option without its value, and a value that is not a number.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "/tmp"},
        {"init"},
        {"init", "a", "b"},
        {"init", "/tmp/x", "--nope"},
        {"check", "/tmp/x", "--language"},
        {"check", "/tmp/x", "--language", "dois"},
    };
    for (const auto& args : cases) {
        const Result r = RunHost(args);
        // Status 2 is for a malformed command line; a well-formed command that fails gives 3, as
        // the tests below expect.
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args) << r.err;
        EXPECT_NE(r.err.find("usage: orbex-host"), std::string::npos) << r.err;
    }
}

TEST(HostInit, CreatesTheSchemaAndWithDemoTheDemoData)
{
    orbex::test::TempDir root;
    const std::string plain = root.path() + "/plain", demo = root.path() + "/demo";

    Result r = RunHost({"init", plain});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(db::sqlite::DatabaseExists(plain));
    // "0" shows that the table exists as well as that it is empty, since a missing table would
    // give "".
    EXPECT_EQ(RawScalar(plain, "ORBEX_FIS", "select count(*) from EMPRESA"), "0");

    r = RunHost({"init", demo, "--demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RawScalar(demo, "ORBEX_FIS", "select count(*) from EMPRESA"), "2");
}

TEST(HostInit, RefusesAFolderThatAlreadyHoldsADatabase)
{
    orbex::test::TempDir root;
    const std::string dir = root.path() + "/db";
    ASSERT_EQ(RunHost({"init", dir}).status, 0);

    // Asks for the demo data this time: had the second init gone on, EMPRESA would hold 2 rows and
    // not 0.
    const Result r = RunHost({"init", dir, "--demo"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("already holds a database"), std::string::npos) << r.err;
    // Nothing was added to the database that was there.
    EXPECT_EQ(RawScalar(dir, "ORBEX_FIS", "select count(*) from EMPRESA"), "0");
}

TEST(HostCheck, BindsThePluginThroughTheSessionRowsAndUnloadsIt)
{
    orbex::test::TempDatabase database;
    orbex::test::TempDir files;
    const std::string trace = files.path() + "/trace.jsonl";
    // The trace is switched on in the child's environment only, and RunHost returns after the
    // child has ended, so the file is complete when it is read below.
    const Result r = RunHost({"check", database.path(), "--language", "3", "--company", "2", "--user", "JOAO"}, {},
                             {"ORBEX_SQL_TRACE=" + trace});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("as JOAO (language 3, company 2)\n"
                         "Plug-in parameter: LANGUAGE=3\n"
                         "Plug-in parameter: DEFAULT COMPANY=2\n"
                         // Counted on the host's own connection, which owns the rows.
                         "Session rows left: 0\n"),
              std::string::npos)
        << r.out;

    // Filled side by side: params[i] holds the bindings of statements[i].
    std::vector<std::string> statements;
    std::vector<std::vector<std::pair<std::string, std::string>>> params;
    for (const auto& rec : db::ReadTrace(trace)) {
        statements.push_back(rec.sql);
        params.push_back(rec.params);
    }
    const std::string insert =
        "insert into orbex.orbex_session (name, c_value, n_value) values (:name, :c_value, :n_value)";
    // An ASSERT, because params[1] and params[2] exist only once this list has matched. Comparing
    // the whole list also fixes the order: old rows are cleared before the inserts, and the count
    // comes after the last delete.
    ASSERT_EQ(statements,
              (std::vector<std::string>{"delete orbex.orbex_session where name like '*BDE*%'", insert, insert,
                                        "select * from orbex.orbex_session where name like '*BDE*%' order by n_value",
                                        "delete orbex.orbex_session where name like '*BDE*%'",
                                        "select count(*) from orbex.orbex_session where name like '*BDE*%'"}));
    // The value travels as text in c_value; n_value is the row's position, by which the select
    // sorts, so LANGUAGE (1) is printed before DEFAULT COMPANY (2).
    EXPECT_EQ(params[1], (std::vector<std::pair<std::string, std::string>>{
                             {"name", "*BDE*LANGUAGE"}, {"c_value", "3"}, {"n_value", "1"}}));
    EXPECT_EQ(params[2], (std::vector<std::pair<std::string, std::string>>{
                             {"name", "*BDE*DEFAULT COMPANY"}, {"c_value", "2"}, {"n_value", "2"}}));
}

TEST(HostCheck, MissingDatabaseOrPluginIsAnErrorWithItsMessage)
{
    orbex::test::TempDatabase database;
    Result r = RunHost({"check", database.path() + "/nowhere"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;

    // The database is a good one here, so the failure comes from the plug-in's path alone.
    r = RunHost({"check", database.path(), "--plugin", database.path() + "/libnone.so"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot load the plug-in"), std::string::npos) << r.err;
}

} // namespace
} // namespace hosttest

namespace hosttest {
namespace {

TEST(HostSql, PrintsEachResultSetAsTabSeparatedTextWithAHeader)
{
    orbex::test::TempDatabase database;
    // The script ends one statement with a semicolon and the other with a slash on its own line.
    // Joining 'a' with null must give "a" as in Oracle, where SQLite's own operator gives null,
    // and an empty LOGOTIPO still keeps its tab.
    const Result r = RunHost({"sql", database.path(), "--user", "JOAO"},
                             "select codigo_empresa, razao_social, logotipo from orbex_fis.empresa\n"
                             " where codigo_empresa = 2;\n"
                             "select user, 'a' || null x, to_date('05/01/2024', 'DD-MM-YYYY') d from dual\n/\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "CODIGO_EMPRESA\tRAZAO_SOCIAL\tLOGOTIPO\n"
                     "2\tComercial Beta S.A.\t\n"
                     "USER\tX\tD\n"
                     "JOAO\ta\t2024-01-05 00:00:00\n");
    EXPECT_EQ(r.err, "");
}

TEST(HostSql, AFailingStatementStopsTheScriptWithStatusThree)
{
    orbex::test::TempDatabase database;
    const Result r = RunHost({"sql", database.path()},
                             "insert into orbex_fin.banco (codigo_banco, nome) values (901, 'ANTES');\n"
                             "select * from orbex.nao_existe;\n"
                             "insert into orbex_fin.banco (codigo_banco, nome) values (902, 'DEPOIS');\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("NAO_EXISTE"), std::string::npos) << r.err;
    // Only 901 is there: the insert before the failure stays stored after the host has ended, and
    // the one after it never ran.
    EXPECT_EQ(orbex::test::Joined(database, "select NOME from ORBEX_FIN.BANCO where CODIGO_BANCO > 900"), "ANTES");
}

TEST(HostSql, NoDatabaseIsAnError)
{
    orbex::test::TempDir root;
    // The statement itself is valid, so only the absent database can cause the error, and not even
    // a header may reach standard output.
    const Result r = RunHost({"sql", root.path() + "/none"}, "select 1 from dual;\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace hosttest
