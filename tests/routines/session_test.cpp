// DBSync, LeParametrosSessao, the library's own login and SetEmpresa, on the
// embedded database through the host's connection.
#include "library_fixture.h"

#include "routines/U_Rotinas.h"
#include "platform/base/exceptions.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/session.h"
#include "platform/i18n/langdispatcher.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>

namespace libtest {
namespace {

using SessionBinding = LibraryTest;

// One session row to insert before a DBSync. The value is a plain pointer so that a null column
// can be told apart from an empty text.
struct Row {
    std::string name;
    const char* value; // nullptr: null
    int order;
};

struct DBSyncCase {
    const char* title;
    std::vector<Row> rows;
    std::vector<std::string> params; // Database1's parameter list afterwards
    int language;
    std::vector<std::string> remaining; // session rows left in the table
};

TEST_F(SessionBinding, DBSyncTurnsTheMarkedRowsIntoTheParameterListAndTheLanguage)
{
    // Rows whose name begins with *BDE* become NAME=value lines in n_value order, with the marker
    // cut out wherever it stands: "*BDE*LANG*BDE*UAGE" with "3" gives "LANGUAGE=3". With the same
    // name twice the first line decides the language: n_value 10 holds "2" and 20 holds "3", so
    // the list is LANGUAGE=2, LANGUAGE=3 and the language 2. A missing, null or non-numeric value
    // gives language 1, while 7 goes through unchanged.
    const std::vector<DBSyncCase> cases = {
        {"no rows", {}, {}, 1, {}},
        {"language 2", {{"*BDE*LANGUAGE", "2", 1}}, {"LANGUAGE=2"}, 2, {}},
        {"language not a number", {{"*BDE*LANGUAGE", "abc", 1}}, {"LANGUAGE=abc"}, 1, {}},
        {"smaller n_value first",
         {{"*BDE*LANGUAGE", "3", 20}, {"*BDE*LANGUAGE", "2", 10}},
         {"LANGUAGE=2", "LANGUAGE=3"},
         2,
         {}},
        {"marker further on is removed too", {{"*BDE*LANG*BDE*UAGE", "3", 1}}, {"LANGUAGE=3"}, 3, {}},
        {"marker in the middle is no session row",
         {{"X*BDE*LANGUAGE", "3", 1}, {"*BDE*DEFAULT COMPANY", "2", 2}},
         {"DEFAULT COMPANY=2"},
         1,
         {"X*BDE*LANGUAGE"}},
        {"null value", {{"*BDE*LANGUAGE", nullptr, 1}}, {"LANGUAGE="}, 1, {}},
        {"lower-case marker is no session row", {{"*bde*LANGUAGE", "2", 1}}, {}, 1, {"*bde*LANGUAGE"}},
        {"language out of range is passed on", {{"*BDE*LANGUAGE", "7", 1}}, {"LANGUAGE=7"}, 7, {}},
    };
    for (const DBSyncCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The rounds share one table, and some leave a row behind, such as "X*BDE*LANGUAGE";
        // without this delete it would turn up among the next round's remaining names.
        hostExec("delete orbex.orbex_session");
        for (const Row& r : c.rows) addSessionRow(r.name, r.value, r.order);
        // No case expects 5, so a DBSync that left the language alone would fail in every round,
        // also where the expected result is 1.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(5);

        orbexfin::DBSync(host_.handle());

        EXPECT_EQ(DataModule_Library->Database1->params().lines(), c.params);
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), c.language);
        EXPECT_EQ(hostColumn("select name from orbex.orbex_session order by name"), c.remaining);
        EXPECT_EQ(DataModule_Library->Database1->handle(), host_.handle());
    }
}

TEST_F(SessionBinding, ASecondDBSyncConsumesNothingAndEmptiesTheList)
{
    addSessionRow("*BDE*LANGUAGE", "3", 1);
    addSessionRow("*BDE*DEFAULT COMPANY", "2", 2);
    orbexfin::DBSync(host_.handle());
    ASSERT_EQ(DataModule_Library->Database1->params().count(), 2);
    ASSERT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);

    // The first call deleted its rows, so this one reads none. The list is rebuilt from that empty
    // result, not kept, and the language falls back from 3 to 1.
    orbexfin::DBSync(host_.handle());
    EXPECT_TRUE(DataModule_Library->Database1->params().empty());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
}

TEST_F(SessionBinding, TheTraceOfDBSyncShowsTheReadThenTheDelete)
{
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    TraceFile trace;
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(trace.statements(),
              (std::vector<std::string>{"select * from orbex.orbex_session where name like '*BDE*%' order by n_value",
                                        "delete orbex.orbex_session where name like '*BDE*%'"}));
}

TEST_F(SessionBinding, DBSyncClosesTheLibrarysOpenDatasetsAndDropsAnOwnLogin)
{
    useOwnLogin();
    db::Query q;
    // Opening a query on this database name is what makes the library log in by itself, as no host
    // handle was given.
    q.databaseName = "Data_Base";
    q.sql().setText("select * from orbex.all_users");
    q.open();
    db::Session* own = DataModule_Library->Database1->handle();
    // Without these two checks the last line would hold even if the query had run on the host's
    // session from the start.
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, host_.handle());

    orbexfin::DBSync(host_.handle());
    EXPECT_FALSE(q.active());
    EXPECT_EQ(DataModule_Library->Database1->handle(), host_.handle());
}

TEST_F(SessionBinding, BoundQueriesRunOnTheHostsSessionInsideItsTransaction)
{
    orbexfin::DBSync(host_.handle());
    host_.startTransaction();
    // The row is not committed. Finding "x" shows that the library reads on the host's session,
    // and null after the rollback shows that it did not commit the transaction.
    hostExec("insert into orbex.orbex_session (name, c_value, n_value) values ('VISIVEL', 'x', 1)");
    EXPECT_EQ(BuscaValorCampo("orbex.orbex_session", "c_value", "name", "", db::Value("VISIVEL")).asString(), "x");
    host_.rollback();
    EXPECT_TRUE(BuscaValorCampo("orbex.orbex_session", "c_value", "name", "", db::Value("VISIVEL")).isNull());
    EXPECT_TRUE(host_.connected());
}

// Changes the host connection's own copy of the session table (TEMP.ORBEX_SESSION,
// private to that connection) behind the engine's back (renames, triggers). A
// server keeps the rows private through a view over one table instead.
void RawHostExec(db::Session* host, const std::string& sql)
{
    // The reference cast throws std::bad_cast if the host's session is not the embedded engine's,
    // so the callers come here only in their non-server branch.
    sqlite3* conn = dynamic_cast<db::sqlite::SqliteSession&>(*host).connection();
    char* err = nullptr;
    const int rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err);
    // The text is allocated by sqlite3_exec, so it is copied before being freed; sqlite3_free
    // accepts null when there was no error.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    // ASSERT leaves only this helper: the failure is recorded, but the calling test goes on with
    // its next line.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

TEST_F(SessionBinding, AFailedReadLeavesTheBindingTheParametersTheLanguageAndTheRows)
{
    addSessionRow("*BDE*LANGUAGE", "3", 1);
    orbexfin::DBSync(host_.handle());
    // The first DBSync left language 3 and took its row. This new row with 2 waits in the table,
    // so any part of it that the failed call applied would show as 2.
    addSessionRow("*BDE*LANGUAGE", "2", 1);

    // The session table disappears for the read (on a server: its view, for every connection).
    if (orbex::test::OnServer()) {
        database_->exec("ALTER VIEW ORBEX.ORBEX_SESSION RENAME TO ORBEX_SESSION_GONE");
        // EXPECT_THROW, unlike ASSERT_THROW, goes on after a failure, so the view still gets its
        // name back; the last check of the test reads through it.
        EXPECT_THROW(orbexfin::DBSync(host_.handle()), std::exception);
        database_->exec("ALTER VIEW ORBEX.ORBEX_SESSION_GONE RENAME TO ORBEX_SESSION");
    } else {
        RawHostExec(host_.handle(), "ALTER TABLE TEMP.ORBEX_SESSION RENAME TO ORBEX_SESSION_GONE");
        EXPECT_THROW(orbexfin::DBSync(host_.handle()), std::exception);
        RawHostExec(host_.handle(), "ALTER TABLE TEMP.ORBEX_SESSION_GONE RENAME TO ORBEX_SESSION");
    }

    EXPECT_EQ(DataModule_Library->Database1->handle(), host_.handle());
    EXPECT_EQ(DataModule_Library->Database1->params().lines(), std::vector<std::string>{"LANGUAGE=3"});
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
    EXPECT_EQ(hostColumn("select c_value from orbex.orbex_session"), std::vector<std::string>{"2"});
}

TEST_F(SessionBinding, AFailedDeleteLeavesTheRowsForTheNextDBSync)
{
    // No rows yet: this sets language 1, so the 1 checked after the failure means "unchanged".
    orbexfin::DBSync(host_.handle());
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    // Deleting session rows is refused (on a server: on the table under the view).
    if (orbex::test::OnServer())
        database_->exec("CREATE FUNCTION ORBEX.NO_DELETE() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE EXCEPTION 'ORA-01031: insufficient privileges'; END $$; "
                        "CREATE TRIGGER NO_DELETE BEFORE DELETE ON ORBEX.ORBEX_SESSION_DATA "
                        "FOR EACH ROW EXECUTE FUNCTION ORBEX.NO_DELETE()");
    else
        RawHostExec(host_.handle(), "CREATE TEMP TRIGGER NO_DELETE BEFORE DELETE ON TEMP.ORBEX_SESSION "
                                    "BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;");
    EXPECT_THROW(orbexfin::DBSync(host_.handle()), std::exception);
    EXPECT_EQ(hostColumn("select c_value from orbex.orbex_session"), std::vector<std::string>{"2"});
    // The read had already found "2", so this shows that the language is switched only once the
    // delete has gone through.
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);

    if (orbex::test::OnServer())
        database_->exec("DROP TRIGGER NO_DELETE ON ORBEX.ORBEX_SESSION_DATA");
    else
        RawHostExec(host_.handle(), "DROP TRIGGER TEMP.NO_DELETE");
    // The row whose delete was refused is picked up now, which shows that a failed call can simply
    // be repeated after the cause is gone.
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 2);
    EXPECT_TRUE(hostColumn("select c_value from orbex.orbex_session").empty());
}

TEST_F(SessionBinding, DBSyncRefusesNoHandle)
{
    EXPECT_THROW(orbexfin::DBSync(nullptr), db::Error);
    EXPECT_FALSE(DataModule_Library->Database1->connected());
}

// ---- A login of the library's own --------------------------------------------

TEST_F(SessionBinding, AQueryBeforeDBSyncLogsInByItselfAndRunsTheAfterConnectStatementsInOrder)
{
    useOwnLogin({"DEFAULT COMPANY=2"});
    TraceFile trace;
    // First use: the login happens inside this call, so its three statements are traced ahead of
    // the query's own.
    EXPECT_EQ(GetEmpresaAtual().asInteger(), 2);

    const auto records = trace.records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].sql, "SET ROLE ORBEX_USER IDENTIFIED BY ********");
    EXPECT_EQ(records[1].sql, "BEGIN ORBEX.SET_NLS_PARAMETERS; END;");
    EXPECT_EQ(records[2].sql, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;");
    ASSERT_EQ(records[2].params.size(), 1u);
    EXPECT_EQ(records[2].params[0].second, "2");
    EXPECT_EQ(records[3].sql, "select ORBEX.PKG_ORBEX.Get_Empresa EMPRESA from dual");

    // The password is nowhere in the trace.
    std::ifstream in(trace.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(kRolePassword + std::string(" ")), std::string::npos);
    EXPECT_EQ(text.str().find("IDENTIFIED BY orbex"), std::string::npos);
}

TEST_F(SessionBinding, TheDefaultCompanyOfAnOwnLoginIsOneWhenMissingOrNotANumber)
{
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"DEFAULT COMPANY=abc"}}) {
        DataModule_Library->Database1->close();
        useOwnLogin(extra);
        EXPECT_EQ(GetEmpresaAtual().asInteger(), 1);
    }
}

TEST_F(SessionBinding, AWrongRolePasswordStopsTheLoginWithoutShowingThePassword)
{
    useOwnLogin({"DEFAULT COMPANY=2"});
    // Set before the first query, since the password is read when the login runs and not by
    // useOwnLogin.
    setenv("ORBEX_ROLE_PASSWORD", "errada", 1);
    TraceFile trace;
    try {
        GetEmpresaAtual();
        // FAIL returns from the test and throws nothing, so the handler below does not swallow it.
        FAIL() << "the login went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find("errada"), std::string::npos) << e.what();
    }
    // The later statements did not run.
    EXPECT_EQ(trace.statements(), std::vector<std::string>{"SET ROLE ORBEX_USER IDENTIFIED BY ********"});
}

TEST_F(SessionBinding, NoRolePasswordConfiguredIsAClearError)
{
    useOwnLogin();
    unsetenv("ORBEX_ROLE_PASSWORD");
    // RolePassword falls back to the configuration file, and with one present the error tested
    // here could not arise.
    if (!RolePassword().empty()) GTEST_SKIP() << "an orbexfin.conf next to the test program sets the password";
    try {
        GetEmpresaAtual();
        FAIL() << "the login went through";
    } catch (const orbex::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("ORBEX_ROLE_PASSWORD"), std::string::npos);
    }
}

TEST_F(SessionBinding, TheRolePasswordComesFromTheConfigurationFileWhenTheEnvironmentHasNone)
{
    unsetenv("ORBEX_ROLE_PASSWORD");
    const fs::path conf = fs::read_symlink("/proc/self/exe").parent_path() / "orbexfin.conf";
    // An existing file would be overwritten and then removed, so the test stops before touching
    // it.
    ASSERT_FALSE(fs::exists(conf));
    {
        // The inner block closes the stream, which flushes the text to disk before RolePassword
        // reads it.
        std::ofstream out(conf);
        out << "# settings of the library\nROLE_PASSWORD = orbex\n";
    }
    const std::string fromFile = RolePassword();
    // Removed before the checks, so that no later test finds the file, whatever the checks say.
    fs::remove(conf);
    EXPECT_EQ(fromFile, "orbex");
    // The new value comes back at once, so RolePassword does not keep the one it read before.
    setenv("ORBEX_ROLE_PASSWORD", "outra", 1);
    EXPECT_EQ(RolePassword(), "outra");
}

TEST_F(SessionBinding, SetEmpresaMakesTheCompanyCurrentOnTheSession)
{
    orbexfin::DBSync(host_.handle());
    TraceFile trace;
    DataModule_Library->SetEmpresa(2);
    EXPECT_EQ(GetEmpresaAtual().asInteger(), 2);
    DataModule_Library->SetEmpresa(1);
    EXPECT_EQ(GetEmpresaAtual().asInteger(), 1);
    const auto records = trace.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].sql, "BEGIN ORBEX.PKG_ORBEX.SET_EMPRESA(:empresa); END;");
}

} // namespace
} // namespace libtest
