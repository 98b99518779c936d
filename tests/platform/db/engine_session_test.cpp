// Sessions, the database component and the statement trace on the embedded
// backend: binding rules, errors, transactions with open datasets, aliases,
// own login and borrowed handles.
#include "engine_fixture.h"

#include "platform/base/datetime.h"
#include "platform/db/sqlite/session.h"
#include "platform/db/trace.h"

#include <fstream>

using namespace enginetest;
using db::Value;

// Writes go through a parameterised query and are checked with raw counts on the stored rows, so
// the test pins the stored form and not just what the engine reads back.
TEST_F(EngineTest, ParametersBindAsOracleWould)
{
    RawExec(dir.path(), "ORBEX", "CREATE TABLE ENG_BIND (K NUMBER(9), T VARCHAR2(20), D DATE, F NUMBER(12,2))");
    auto ins = query("INSERT INTO ORBEX.ENG_BIND (K, T, D, F) VALUES (:k, :t, :d, :f)");
    // The statement spells its parameters in lower case and they are looked up here in upper case,
    // so a name must match whatever its case.
    ins->paramByName("K").setAsInteger(1);
    ins->paramByName("T").setAsString(""); // empty text binds as NULL
    ins->paramByName("D").setAsDateTime(orbex::EncodeDateTime({2024, 3, 1, 14, 15, 16, 0}));
    // 3.0 has no fraction, and the NUMBER column has to hold it with SQLite's storage class
    // integer; the typeof count below fails if it is kept as a real.
    ins->paramByName("F").setAsFloat(3.0);
    ins->execSQL();
    EXPECT_EQ(ins->rowsAffected(), 1);
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_BIND WHERE T IS NULL"), 1);
    // Dates are stored as text, year first and down to the second. The comparison is on the exact
    // text, so any other layout or an extra fraction would make this count 0.
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_BIND WHERE D = '2024-03-01 14:15:16'"), 1);
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_BIND WHERE typeof(F) = 'integer'"), 1);

    // A float key finds an integer column; a numeric text key too.
    auto sel = query("SELECT ID FROM ORBEX.ENG_ITEM WHERE ID = :1");
    // One query object is reused for three keys of different types. It is closed before each new
    // value and opened again, and each open must run with the value set last.
    sel->paramByName("1").setAsFloat(2);
    sel->open();
    EXPECT_EQ(sel->fieldByName("ID").asInteger(), 2);
    sel->close();
    sel->paramByName("1").setAsString("3");
    sel->open();
    EXPECT_EQ(sel->fieldByName("ID").asInteger(), 3);
    sel->close();
    // A cleared parameter is NULL, and ID = NULL is true for no row, so the dataset opens without
    // an error and is empty.
    sel->paramByName("1").clear();
    sel->open();
    EXPECT_TRUE(sel->isEmpty());
}

TEST_F(EngineTest, ErrorsAreDbErrorsWithTheBackendText)
{
    // The part is searched for inside the message, so the engine may put its own words around the
    // backend's text but must not replace it.
    struct Case {
        const char* sql;
        const char* part;
    } cases[] = {
        {"SELECT * FROM ORBEX.NO_SUCH_TABLE", "no such table: ORBEX.NO_SUCH_TABLE"},
        {"SELECT NOPE FROM ORBEX.ENG_ITEM", "no such column: NOPE"},
        {"SELEKT 1", "syntax error"},
        {"INSERT INTO ORBEX.ENG_ITEM (ID) VALUES (1)", "UNIQUE constraint failed"},
    };
    for (const auto& c : cases) {
        auto q = query(c.sql);
        try {
            q->execSQL();
            ADD_FAILURE() << c.sql;
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
    // Malformed statements of any kind end as db::Error, never as a crash.
    for (const char* bad : {"SELECT 'unterminated", "SELECT (1 FROM DUAL", "", "   ", "SELECT 1; SELECT 2",
                            "DELETE FROM", "UPDATE ORBEX.ENG_ITEM SET", ";;;"}) {
        // Texts with nothing to run ("", blanks, ";;;") and a text holding two statements are
        // refused in the same way as broken syntax.
        auto q = query(bad);
        EXPECT_THROW(q->open(), db::Error) << bad;
    }
    // After errors the connection still works.
    auto ok = query("SELECT COUNT(*) N FROM ORBEX.ENG_ITEM");
    // Three rows also show that the refused INSERT and the cut-off DELETE and UPDATE above left
    // the table as it was.
    ok->open();
    EXPECT_EQ(ok->fieldByName("N").asInteger(), 3);
}

TEST_F(EngineTest, OpenOnAStatementWithoutRowsIsAnError)
{
    // No row has ID -1, so the table stays the same whether or not the update runs before open()
    // refuses it.
    auto q = query("UPDATE ORBEX.ENG_ITEM SET NAME = NAME WHERE ID = -1");
    EXPECT_THROW(q->open(), db::Error);
    EXPECT_FALSE(q->active());
}

TEST_F(EngineTest, CommitAndRollbackKeepOpenDatasetsReadable)
{
    // The recursive query fills N with 1 to 300, so the counts below follow directly: deleting N >
    // 100 removes 200 rows and leaves 100.
    RawExec(dir.path(), "ORBEX",
            "CREATE TABLE ENG_MANY (N NUMBER(9));"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300) "
            "INSERT INTO ENG_MANY SELECT x FROM c;");
    // The reader is opened before the transaction starts and nothing is read from it until after
    // the commit. Rows that were only fetched on demand from the changed table would come out as
    // 100 instead of 300.
    auto reader = query("SELECT N FROM ORBEX.ENG_MANY ORDER BY N");
    reader->open();
    db->startTransaction();
    EXPECT_TRUE(db->inTransaction());
    auto del = query("DELETE FROM ORBEX.ENG_MANY WHERE N > 100");
    del->execSQL();
    EXPECT_EQ(del->rowsAffected(), 200);
    db->commit();
    EXPECT_FALSE(db->inTransaction());
    // The open dataset reads every row it would have read when it was opened.
    EXPECT_EQ(reader->recordCount(), 300);
    reader->last();
    EXPECT_EQ(reader->fieldByName("N").asInteger(), 300);

    // The same check for a rollback: 100 rows are left from the first half, all are deleted inside
    // the transaction, and both the open dataset and the table must still show 100 afterwards.
    auto again = query("SELECT N FROM ORBEX.ENG_MANY ORDER BY N");
    again->open();
    db->startTransaction();
    // The query object is gone at the end of this line, but its delete belongs to the database's
    // transaction, so the rollback still undoes it.
    query("DELETE FROM ORBEX.ENG_MANY")->execSQL();
    db->rollback();
    EXPECT_EQ(again->recordCount(), 100);
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_MANY"), 100);
}

TEST_F(EngineTest, TransactionsAreExplicitOtherwiseAutocommit)
{
    query("UPDATE ORBEX.ENG_ITEM SET NAME = 'auto' WHERE ID = 1")->execSQL();
    EXPECT_EQ(count("NAME = 'auto'"), 1); // visible to another connection at once
    db->startTransaction();
    // The refused second start must leave the first transaction open: the update after it stays
    // hidden from the other connection until the commit.
    EXPECT_THROW(db->startTransaction(), db::Error);
    query("UPDATE ORBEX.ENG_ITEM SET NAME = 'tx' WHERE ID = 1")->execSQL();
    EXPECT_EQ(count("NAME = 'tx'"), 0);
    db->commit();
    EXPECT_EQ(count("NAME = 'tx'"), 1);
    // The commit above ended the transaction, so a second one has nothing to commit and is an
    // error rather than being ignored.
    EXPECT_THROW(db->commit(), db::Error);
}

TEST_F(EngineTest, TraceRecordsStatementsAsWrittenWithSecretsMasked)
{
    TempFolder t;
    TraceScope trace(t.path() + "/trace.jsonl");
    // The line break, the lower case and the spelling :Id must all reach the trace as written,
    // although the values are set through upper-case names. The second parameter is masked because
    // of its name.
    auto q = query("select NAME\n  from ORBEX.ENG_ITEM where ID = :Id and NAME <> :password");
    q->paramByName("ID").setAsInteger(1);
    q->paramByName("PASSWORD").setAsString("s3cret");
    q->open();
    auto n = query("SELECT NULL AS X FROM ORBEX.ENG_ITEM WHERE ID = :d OR NAME = :q");
    n->paramByName("d").setAsDateTime(orbex::EncodeDateTime({2024, 1, 2, 3, 4, 5, 0}));
    // Quotes, a tab and a line break in a value must survive the way into the file and back
    // through ReadTrace, without splitting the record over two lines.
    n->paramByName("q").setAsString("a \"quoted\"\ttext\n");
    n->open();
    // A statement is traced before it runs, failing or not, its password masked.
    auto role = query("SET ROLE ORBEX_USER IDENTIFIED BY s3cret");
    // Whether this statement fails is left open. If it does, the error text must not carry the
    // password either.
    try {
        role->execSQL();
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
    auto recs = db::ReadTrace(trace.file());
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].sql, "SET ROLE ORBEX_USER IDENTIFIED BY ********");
    EXPECT_EQ(recs[0].sql, "select NAME\n  from ORBEX.ENG_ITEM where ID = :Id and NAME <> :password");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(recs[0].params, (std::vector<P>{{"Id", "1"}, {"password", "********"}}));
    EXPECT_EQ(recs[1].params, (std::vector<P>{{"d", "2024-01-02 03:04:05"}, {"q", "a \"quoted\"\ttext\n"}}));
    // The file is read again as plain text, so the password is looked for in everything that was
    // written and not only in the fields ReadTrace returns.
    std::ifstream in(trace.file());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("s3cret"), std::string::npos);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3); // one line per statement

    // The edges of the mask: a quoted password is covered up to its closing quote, blanks
    // included, while the semicolon stays; each role in a list is masked; a line break may
    // separate IDENTIFIED from BY; inside a string literal the closing quote is kept; and
    // IDENTIFIEDBY as one word is no password clause.
    struct Case {
        const char* in;
        const char* out;
    } masks[] = {
        {"SET ROLE ORBEX_USER IDENTIFIED BY abc123", "SET ROLE ORBEX_USER IDENTIFIED BY ********"},
        {"set role orbex_user identified by \"p w\";", "set role orbex_user identified by ********;"},
        {"SET ROLE A IDENTIFIED BY x, B IDENTIFIED\n BY y",
         "SET ROLE A IDENTIFIED BY ********, B IDENTIFIED\n BY ********"},
        {"BEGIN EXECUTE IMMEDIATE 'SET ROLE R IDENTIFIED BY pw'; END;",
         "BEGIN EXECUTE IMMEDIATE 'SET ROLE R IDENTIFIED BY ********'; END;"},
        {"SELECT IDENTIFIEDBY FROM T", "SELECT IDENTIFIEDBY FROM T"},
    };
    for (const auto& c : masks) EXPECT_EQ(db::MaskSecrets(c.in), c.out);
}

TEST_F(EngineTest, NoTraceWithoutTheVariable)
{
    TempFolder t;
    std::string file = t.path() + "/none.jsonl";
    unsetenv("ORBEX_SQL_TRACE");
    query("SELECT 1 FROM ORBEX.ENG_ITEM")->open();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(EngineTest, AliasResolutionIgnoresCaseAndQueriesLogInByThemselves)
{
    std::vector<std::string> connects;
    // This runs while q->open() below is still connecting. The inner query finds the database by
    // alias, so the new session must already be usable by then; connecting again for it would call
    // this handler a second time, and connects would hold more than one entry.
    db->afterConnect = [&](db::Database& d) {
        connects.push_back(d.databaseName());
        // The after-connect statements run on the new session through the alias.
        auto q = std::make_unique<db::Query>();
        q->databaseName = "DATA_BASE";
        q->sql().add("UPDATE ORBEX.ENG_ITEM SET NAME = 'connected' WHERE ID = 3");
        q->execSQL();
    };
    EXPECT_FALSE(db->connected());
    EXPECT_EQ(db::Database::findByAlias("data_base"), db.get());
    auto q = query("SELECT NAME FROM ORBEX.ENG_ITEM WHERE ID = 3");
    q->databaseName = "dAtA_bAsE";
    q->open();
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(connects, (std::vector<std::string>{"Data_Base"}));
    // The handler's update came before the query's own statement, so the query already sees the
    // new name.
    EXPECT_EQ(q->fieldByName("NAME").asString(), "connected");
    // Only the open dataset counts. The handler's query was executed, not opened, and has been
    // destroyed.
    EXPECT_EQ(db->dataSetCount(), 1);
    EXPECT_EQ(db->session().userName(), "TESTER");
    // Parameters cannot change while connected.
    EXPECT_THROW(db->params().add("X=1"), db::Error);
    db->close();
    EXPECT_FALSE(q->active()); // closing the database closes its datasets
    EXPECT_EQ(db->dataSetCount(), 0);
    // The same call that threw while connected is accepted once the database is closed.
    db->params().add("X=1");

    auto unknown = query("SELECT 1 FROM ORBEX.ENG_ITEM");
    // An unknown alias can be assigned freely; it is resolved, and refused, only at open().
    unknown->databaseName = "Other";
    EXPECT_THROW(unknown->open(), db::Error);
}

TEST_F(EngineTest, AFailingAfterConnectReachesTheQuery)
{
    // The handler's exception must come out of the query's open() with its text unchanged, and the
    // query must not be left active.
    db->afterConnect = [](db::Database&) { throw db::Error("role refused"); };
    auto q = query("SELECT 1 FROM ORBEX.ENG_ITEM");
    try {
        q->open();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "role refused");
    }
    EXPECT_FALSE(q->active());
}

TEST_F(EngineTest, BorrowedHandleIsDroppedWithoutEndingTheSession)
{
    // The test owns this session and the database only gets a plain pointer to it, so host has to
    // outlive each binding.
    auto host = db::Session::open({"PATH=" + dir.path(), "USER NAME=host"});
    host->startTransaction();
    bool connected = false;
    db->afterConnect = [&](db::Database&) { connected = true; };
    db->setHandle(host.get());
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(db->handle(), host.get());
    auto q = query("UPDATE ORBEX.ENG_ITEM SET NAME = 'host tx' WHERE ID = 1");
    q->execSQL(); // runs inside the host's transaction
    // The database never started a transaction itself; it reports the one the host began before
    // the handle was set.
    EXPECT_TRUE(db->inTransaction());
    auto r = query("SELECT NAME FROM ORBEX.ENG_ITEM ORDER BY ID");
    r->open();
    db->setHandle(nullptr); // unbind: datasets close, the session lives on
    EXPECT_FALSE(r->active());
    EXPECT_FALSE(db->connected());
    EXPECT_FALSE(connected); // no after-connect on a borrowed session
    EXPECT_TRUE(host->inTransaction());
    // Unbinding must neither commit nor roll back: the update is still unseen by another
    // connection, and appears only after the host's own commit.
    EXPECT_EQ(count("NAME = 'host tx'"), 0);
    host->commit();
    EXPECT_EQ(count("NAME = 'host tx'"), 1);
    EXPECT_EQ(host->userName(), "HOST");

    // Binding again after a close works the same way.
    db->setHandle(host.get());
    r->open();
    EXPECT_EQ(r->fieldByName("NAME").asString(), "host tx");
    // The dataset r outlives its database here. Destroying the database has to close r first,
    // while the host session goes on and can still run statements.
    db.reset(); // destroying the database closes it and drops its alias
    EXPECT_FALSE(r->active());
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), nullptr);
    auto after = host->execute("SELECT COUNT(*) FROM ORBEX.ENG_ITEM", {});
    std::vector<Value> row;
    ASSERT_TRUE(after->fetch(row));
    EXPECT_EQ(row[0].asInteger(), 3);
}

TEST_F(EngineTest, RegisteringAnAliasAgainReplacesTheEarlierDatabaseWhileItLives)
{
    {
        // The newest registration of an alias wins, but the earlier one is kept underneath.
        // Renaming the newer database uncovers the earlier one, taking the name back hides it
        // again, and the end of this block uncovers it for good.
        db::Database other;
        other.setDatabaseName("DATA_BASE");
        EXPECT_EQ(db::Database::findByAlias("Data_Base"), &other);
        other.setDatabaseName("Second");
        EXPECT_EQ(db::Database::findByAlias("Data_Base"), db.get());
        EXPECT_EQ(db::Database::findByAlias("second"), &other);
        other.setDatabaseName("data_base");
        EXPECT_EQ(db::Database::findByAlias("Data_Base"), &other);
    }
    EXPECT_EQ(db::Database::findByAlias("Data_Base"), db.get());
    // A rename drops the old name at once, so "Second" is not left behind pointing to a destroyed
    // object.
    EXPECT_EQ(db::Database::findByAlias("Second"), nullptr);
}

TEST(EngineSession, OpenRefusesAMissingFolderOrBackend)
{
    EXPECT_THROW(db::Session::open({"PATH=/nonexistent/orbex-folder"}), db::Error);
    EXPECT_THROW(db::Session::open({}), db::Error);
    TempFolder t;
    // A folder without the database files is refused and stays empty.
    try {
        db::Session::open({"PATH=" + t.path()});
        ADD_FAILURE();
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Not a database folder"), std::string::npos) << e.what();
    }
    // SQLite by default creates a database file that is missing when it is opened, so the folder
    // has to be checked before any file in it is opened.
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
    CreateBareDatabase(t.path());
    // The folder is valid by now, so this refusal can only come from the backend name.
    EXPECT_THROW(db::Session::open({"BACKEND=oracle", "PATH=" + t.path()}), db::Error);
    // SERVER NAME serves in place of PATH. With no user or backend given, the session takes ORBEX
    // and sqlite.
    auto s = db::Session::open({"SERVER NAME=" + t.path()});
    EXPECT_EQ(s->userName(), "ORBEX");
    EXPECT_EQ(s->backendName(), "sqlite");
}

TEST_F(EngineTest, StatementCacheSurvivesManyExecutionsAndParallelCursors)
{
    auto s = db::Session::open({"PATH=" + dir.path()});
    // The count of live cursors is asked of the SQLite session class, hence the cast. The pointer
    // refers to the object s owns and must not be used after s.reset() below.
    auto* lite = dynamic_cast<db::sqlite::SqliteSession*>(s.get());
    ASSERT_NE(lite, nullptr);
    const std::string sql = "SELECT NAME FROM ORBEX.ENG_ITEM WHERE ID >= :k ORDER BY ID";
    // The same statement open twice at once gets two statements.
    auto a = s->execute(sql, {{"K", Value(1), db::FieldType::Integer}});
    auto b = s->execute(sql, {{"K", Value(2), db::FieldType::Integer}});
    std::vector<Value> row;
    ASSERT_TRUE(a->fetch(row));
    EXPECT_EQ(row[0], Value("Alpha"));
    ASSERT_TRUE(b->fetch(row));
    EXPECT_EQ(row[0], Value("Beta"));
    ASSERT_TRUE(a->fetch(row));
    EXPECT_EQ(row[0], Value("Beta"));
    EXPECT_EQ(lite->liveCursorCount(), 2);
    a.reset();
    b.reset();
    EXPECT_EQ(lite->liveCursorCount(), 0);
    // Each cursor is dropped before the next run, so the statement is returned and taken up again
    // a thousand times, and must start afresh with its key every time.
    for (int i = 0; i < 1000; ++i) {
        auto c = s->execute(sql, {{"K", Value(3), db::FieldType::Integer}});
        ASSERT_TRUE(c->fetch(row));
        ASSERT_EQ(row[0], Value("Gamma"));
    }
    // A cursor outliving its session keeps the rows it had.
    auto c = s->execute(sql, {{"K", Value(1), db::FieldType::Integer}});
    s.reset();
    int n = 0;
    while (c->fetch(row)) ++n;
    EXPECT_EQ(n, 3);
}

// A batch alternates among a few statements: each text gets its own plan,
// however many there are and whatever their lengths, also after the caches
// were emptied.
TEST_F(EngineTest, AlternatingStatementsEachRunTheirOwnPlan)
{
    auto s = db::Session::open({"PATH=" + dir.path()});
    auto* lite = dynamic_cast<db::sqlite::SqliteSession*>(s.get());
    ASSERT_NE(lite, nullptr);
    // Twelve texts of one length (more than the plans looked up last), and
    // two of other lengths.
    std::vector<std::pair<std::string, std::string>> cases;
    // The texts differ only in one letter, A to L, and each expected value carries that letter: k
    // = 2 gives "AlphaC". A plan picked by length, or by anything less than the whole text, shows
    // up as a wrong letter.
    for (int k = 0; k < 12; ++k) {
        const char tag = static_cast<char>('A' + k);
        cases.push_back({std::string("SELECT NAME || '") + tag + "' V FROM ORBEX.ENG_ITEM WHERE ID = 1",
                         std::string("Alpha") + tag});
    }
    cases.push_back({"SELECT NAME V FROM ORBEX.ENG_ITEM WHERE ID = 2", "Beta"});
    cases.push_back({"SELECT NAME || '--' V FROM ORBEX.ENG_ITEM WHERE ID = 3", "Gamma--"});
    std::vector<Value> row;
    for (int pass = 0; pass < 4; ++pass) {
        // Passes 0 and 1 build and reuse the plans; pass 2 starts with the caches emptied, so
        // passes 2 and 3 have to build and reuse them again.
        if (pass == 2) lite->clearStatementCache();
        for (size_t i = 0; i < cases.size(); ++i) {
            // Forwards and backwards, and each text twice in a row now and then.
            const auto& c = cases[pass % 2 ? cases.size() - 1 - i : i];
            // Positions 0, 5 and 10 run twice in a row. On odd passes the order is reversed, so
            // position 0 is then the last of the fourteen texts.
            for (int rep = 0; rep < (i % 5 == 0 ? 2 : 1); ++rep) {
                auto cur = s->execute(c.first, {});
                ASSERT_TRUE(cur->fetch(row)) << c.first;
                EXPECT_EQ(row[0], Value(c.second)) << c.first << " pass " << pass;
            }
        }
    }
}

// A column without a declared type takes its type from each run's first row;
// a run typed like the one before shares its columns, any other gets its own.
TEST_F(EngineTest, UntypedColumnsAreTypedAnewOnEveryRun)
{
    auto s = db::Session::open({"PATH=" + dir.path()});
    const std::string sql = "SELECT :V X FROM ORBEX.ENG_ITEM WHERE ID = 1";
    // Neighbouring cases either repeat a type or change it. A whole number without a declared type
    // counts as Float, text laid out as a date and time becomes DateTime, and NULL falls back to
    // String.
    struct Case {
        Value value;
        db::FieldType type;
    } cases[] = {
        {Value("abc"), db::FieldType::String},
        {Value("def"), db::FieldType::String},
        {Value(5), db::FieldType::Float},
        {Value(7.5), db::FieldType::Float},
        {Value("2024-01-31 08:30:00"), db::FieldType::DateTime},
        {Value("x"), db::FieldType::String},
        {Value(), db::FieldType::String},
    };
    std::vector<Value> row;
    for (const Case& c : cases) {
        auto cur = s->execute(sql, {{"V", c.value, db::FieldType::Unknown}});
        // The column types are asked for before the first fetch, although they depend on the first
        // row's value, so they must be settled by the time execute() returns.
        ASSERT_EQ(cur->columns().size(), 1u);
        EXPECT_EQ(cur->columns()[0].type, c.type) << c.value.asString();
        EXPECT_EQ(cur->columns()[0].name, "X");
        ASSERT_TRUE(cur->fetch(row));
    }
    // A dataset reopened on other values follows them too.
    auto q = query(sql);
    for (const Case& c : cases) {
        // No type is set along with the value, so the reopened dataset has to drop the type of the
        // run before and take the new one.
        q->paramByName("V").setValue(c.value);
        q->open();
        EXPECT_EQ(q->field(0).dataType(), c.type) << c.value.asString();
        EXPECT_EQ(q->field(0).value().isNull(), c.value.isNull());
        q->close();
    }
}

TEST_F(EngineTest, TruncatedStatementsFailCleanly)
{
    // Every prefix of a few statements either runs or raises db::Error; the
    // connection stays usable throughout.
    const char* statements[] = {
        "SELECT ID, NAME FROM ORBEX.ENG_ITEM WHERE NAME = 'it''s' AND ID IN (1, 2) /* c */ ORDER BY \"ID\"",
        "UPDATE ORBEX.ENG_ITEM SET NAME = :n WHERE ID = :id -- done",
        "BEGIN UPDATE ORBEX.ENG_ITEM SET NAME = NAME WHERE ID = :id; END;",
    };
    for (const char* full : statements) {
        std::string s = full;
        // The lengths run from 0, the empty text, to the full statement, so cuts inside a literal,
        // a comment, a quoted name and a parameter name are all tried.
        for (size_t n = 0; n <= s.size(); ++n) {
            auto q = query(s.substr(0, n));
            // The parameters are those found in the shortened text, whose names may be cut as well
            // (:i instead of :id), so they are set by going through the list and not by name.
            for (auto& p : q->params().items()) p.setAsInteger(1);
            try {
                // Some prefixes are complete statements: cut right after "SET NAME = :n", the
                // update has no WHERE and renames every row. The check at the end therefore counts
                // the rows and does not look at their names.
                q->execSQL();
            } catch (const db::Error&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not a db::Error for [" << s.substr(0, n) << "]: " << e.what();
            }
        }
    }
    auto ok = query("SELECT COUNT(*) N FROM ORBEX.ENG_ITEM");
    ok->open();
    EXPECT_EQ(ok->fieldByName("N").asInteger(), 3);
}
