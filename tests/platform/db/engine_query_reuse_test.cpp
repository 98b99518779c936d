// A query run again and again (an insert in a loop, a look-up by key) reuses
// what the session kept of its last run: the translated text, the prepared
// statement, where each placeholder found its parameter, and the database its
// alias named. None of it may carry a previous run's values or names into the
// next one: a value set to NULL or to empty text, parameters renamed or
// reordered, the text changed, the alias pointed at another database, the
// database closed and opened again. On both backends.
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/trace.h"
#include "tests/support/testdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kTable =
    "CREATE TABLE ORBEX_GER.TQ (SEQ NUMBER(9,0), ID NUMBER(9,0), NAME VARCHAR2(40), PRICE NUMBER(12,2))";
const char* const kInsert = "INSERT INTO ORBEX_GER.TQ (SEQ, ID, NAME, PRICE) VALUES (:SEQ, :ID, :NAME, :PRICE)";

// What one run sets before it runs (Keep: the parameter stays as the run before left it).
struct Set {
    enum Kind { Keep, Null, Int, Float, Text } kind = Keep;
    long long i = 0;
    double f = 0;
    std::string t;
};
Set Make(Set::Kind kind, long long i = 0, double f = 0, std::string t = {})
{
    Set s;
    s.kind = kind;
    s.i = i;
    s.f = f;
    s.t = std::move(t);
    return s;
}
Set Keep() { return {}; }
Set Null() { return Make(Set::Null); }
Set Int(long long v) { return Make(Set::Int, v); }
Set Flt(double v) { return Make(Set::Float, 0, v); }
Set Txt(std::string v) { return Make(Set::Text, 0, 0, std::move(v)); }

void Apply(db::Param& p, const Set& s)
{
    switch (s.kind) {
    case Set::Keep:
        break;
    case Set::Null:
        p.clear();
        break;
    case Set::Int:
        p.setAsInteger(s.i);
        break;
    case Set::Float:
        p.setAsFloat(s.f);
        break;
    case Set::Text:
        p.setAsString(s.t);
        break;
    }
}

std::vector<Row> Rows(const TempDatabase& db)
{
    return QueryRows(db, "SELECT SEQ, ID, NAME, PRICE FROM ORBEX_GER.TQ ORDER BY SEQ");
}

class QueryReuse : public ::testing::Test {
protected:
    QueryReuse() : tdb(TempDatabase::Content::Schema)
    {
        auto s = tdb.openSession();
        s->run(kTable, {});
        data = tdb.openDatabase("Data_Base");
    }

    std::unique_ptr<db::Query> query(const std::string& sql, const std::string& alias = "Data_Base")
    {
        auto q = std::make_unique<db::Query>("Q_Reuse");
        q->databaseName = alias;
        q->sql().setText(sql);
        return q;
    }

    TempDatabase tdb;
    std::unique_ptr<db::Database> data;
};

// Each run of one insert stores that run's values: a parameter set to NULL,
// to empty text (NULL, as in Oracle) or to another type stores that, not what
// the run before bound; one left alone stores its value again; stored numbers
// are rounded to the column's scale on every run.
TEST_F(QueryReuse, EachRunOfAnInsertStoresItsOwnValues)
{
    struct Run {
        Set id, name, price;
        Row stored; // SEQ is the run's number
    } runs[] = {
        {Int(1), Txt("Alpha"), Flt(10.5), {"1", "Alpha", "10.5"}},
        {Null(), Keep(), Null(), {"<null>", "Alpha", "<null>"}},
        {Int(3), Txt(""), Flt(2.345), {"3", "<null>", "2.35"}},
        {Flt(4), Txt("Delta"), Int(7), {"4", "Delta", "7"}},
        {Txt("5"), Null(), Txt("7.125"), {"5", "<null>", "7.13"}},
        {Int(6), Txt("Foxtrot, longer than a short string"), Flt(-1.005),
         {"6", "Foxtrot, longer than a short string", "-1.01"}},
        {Keep(), Txt("G"), Keep(), {"6", "G", "-1.01"}},
        {Int(8), Keep(), Flt(123456789.999), {"8", "G", "123456790"}},
    };
    auto q = query(kInsert);
    db::Param& seq = q->paramByName("SEQ");
    db::Param& id = q->paramByName("ID");
    db::Param& name = q->paramByName("NAME");
    db::Param& price = q->paramByName("PRICE");
    std::vector<Row> expected;
    int n = 0;
    for (const Run& r : runs) {
        seq.setAsInteger(++n);
        Apply(id, r.id);
        Apply(name, r.name);
        Apply(price, r.price);
        q->execSQL();
        EXPECT_EQ(q->rowsAffected(), 1) << "run " << n;
        Row row{std::to_string(n)};
        row.insert(row.end(), r.stored.begin(), r.stored.end());
        expected.push_back(row);
    }
    EXPECT_EQ(Rows(tdb), expected);
}

// The same in a transaction, many times over, alternating with a second
// insert of the same table (the two statements' kept state side by side).
TEST_F(QueryReuse, TwoInsertsTakingTurnsInATransactionKeepTheirOwnValues)
{
    auto a = query(kInsert);
    auto b = query("INSERT INTO ORBEX_GER.TQ (SEQ, NAME, ID) VALUES (:SEQ, :NAME, :ID)");
    data->startTransaction();
    for (int i = 1; i <= 200; ++i) {
        db::Query& q = i % 2 ? *a : *b;
        q.paramByName("SEQ").setAsInteger(i);
        if (i % 3 == 0)
            q.paramByName("NAME").clear();
        else
            q.paramByName("NAME").setAsString("N" + std::to_string(i));
        q.paramByName("ID").setAsInteger(i * 10);
        if (q.params().findParam("PRICE")) q.paramByName("PRICE").setAsFloat(i / 4.0);
        q.execSQL();
    }
    data->commit();
    auto rows = Rows(tdb);
    ASSERT_EQ(rows.size(), 200u);
    for (int i = 1; i <= 200; ++i) {
        const Row& r = rows[static_cast<size_t>(i - 1)];
        SCOPED_TRACE(i);
        EXPECT_EQ(r[0], std::to_string(i));
        EXPECT_EQ(r[1], std::to_string(i * 10));
        EXPECT_EQ(r[2], i % 3 == 0 ? "<null>" : "N" + std::to_string(i));
        // b names no PRICE: NULL, never the value a's run before left.
        EXPECT_EQ(r[3], i % 2 ? orbex::test::Cell(db::Value(i / 4.0)) : "<null>");
    }
}

// Parameters that come in another order, under names spelled otherwise, or
// renamed with the text: each placeholder takes the parameter of its name on
// every run, not the one at the place where the last run found it.
TEST_F(QueryReuse, ParametersReorderedOrRenamedBindByName)
{
    auto q = query(kInsert);
    q->paramByName("SEQ").setAsInteger(1);
    q->paramByName("ID").setAsInteger(11);
    q->paramByName("NAME").setAsString("first");
    q->paramByName("PRICE").setAsFloat(1.25);
    q->execSQL();

    // Reordered in place: the list is now PRICE, NAME, ID, SEQ.
    auto& items = q->params().items();
    std::reverse(items.begin(), items.end());
    ASSERT_EQ(items.front().name(), "PRICE");
    q->paramByName("SEQ").setAsInteger(2);
    q->paramByName("ID").setAsInteger(22);
    q->paramByName("NAME").setAsString("second");
    q->paramByName("PRICE").setAsFloat(2.5);
    q->execSQL();

    // The text changed: new names in another order (values kept by name, the new one set).
    q->sql().setText("INSERT INTO ORBEX_GER.TQ (PRICE, NAME, ID, SEQ) VALUES (:price, :Label, :id, :seq)");
    ASSERT_EQ(q->params().count(), 4);
    EXPECT_EQ(q->params()[1].name(), "Label");
    EXPECT_TRUE(q->params()[1].isNull());
    q->paramByName("seq").setAsInteger(3);
    q->paramByName("Label").setAsString("third");
    q->execSQL();

    // Back to the first text, whose kept statement now meets other parameters.
    q->sql().setText(kInsert);
    q->paramByName("SEQ").setAsInteger(4);
    q->paramByName("NAME").setAsString("fourth");
    q->execSQL();

    EXPECT_EQ(Rows(tdb), (std::vector<Row>{{"1", "11", "first", "1.25"},
                                           {"2", "22", "second", "2.5"},
                                           {"3", "22", "third", "2.5"},
                                           {"4", "22", "fourth", "2.5"}}));
}

// Parameters given each other's names in place, by assignment alone, after a
// run with the list as it was: the list neither grew nor moved, and each
// placeholder still takes the parameter of its name.
TEST_F(QueryReuse, ParametersRenamedInPlaceBindByTheirNewNames)
{
    auto q = query(kInsert);
    q->paramByName("ID").setAsInteger(10);
    q->paramByName("NAME").setAsString("as made");
    q->paramByName("PRICE").setAsFloat(1.5);
    q->paramByName("SEQ").setAsInteger(1);
    q->execSQL();
    auto& items = q->params().items();
    ASSERT_EQ(items[2].name(), "NAME");
    const db::Param name = items[2];
    const db::Param price = items[3];
    q->paramByName("SEQ").setAsInteger(2);
    q->execSQL();

    const db::Param* before = items.data();
    items[2] = price; // assigned over: PRICE where NAME was...
    items[3] = name;  // ...and NAME where PRICE was
    ASSERT_EQ(items.data(), before);
    ASSERT_EQ(items[2].name(), "PRICE");
    q->paramByName("SEQ").setAsInteger(3);
    q->paramByName("NAME").setAsString("renamed");
    q->paramByName("PRICE").setAsFloat(7.25);
    q->execSQL();

    EXPECT_EQ(Rows(tdb), (std::vector<Row>{{"1", "10", "as made", "1.5"},
                                           {"2", "10", "as made", "1.5"},
                                           {"3", "10", "renamed", "7.25"}}));
}

// A parameter gone from the list fails the run; the run after it, with the
// list whole again, stores its own values and nothing of the failed one.
TEST_F(QueryReuse, ARunMissingAParameterFailsAndTheNextStoresItsOwnValues)
{
    auto q = query(kInsert);
    q->paramByName("SEQ").setAsInteger(1);
    q->paramByName("ID").setAsInteger(10);
    q->paramByName("NAME").setAsString("kept");
    q->paramByName("PRICE").setAsFloat(3.5);
    q->execSQL();

    auto& items = q->params().items();
    db::Param removed = items.back(); // PRICE
    items.pop_back();
    q->paramByName("SEQ").setAsInteger(2);
    q->paramByName("NAME").setAsString("failed");
    try {
        q->execSQL();
        ADD_FAILURE() << "a run without PRICE succeeded";
    } catch (const db::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("not all variables bound"));
    }
    removed.clear();
    items.push_back(removed);
    q->paramByName("NAME").setAsString("after");
    q->execSQL();
    EXPECT_EQ(Rows(tdb), (std::vector<Row>{{"1", "10", "kept", "3.5"}, {"2", "10", "after", "<null>"}}));
}

// A look-up by key run for one key after another, NULL among them, reads the
// row of each key and nothing for NULL.
TEST_F(QueryReuse, ALookUpRunAgainReadsTheRowOfEachKey)
{
    auto ins = query(kInsert);
    for (int i = 1; i <= 5; ++i) {
        ins->paramByName("SEQ").setAsInteger(i);
        ins->paramByName("ID").setAsInteger(i * 100);
        ins->paramByName("NAME").setAsString("row" + std::to_string(i));
        ins->execSQL();
    }
    auto q = query("SELECT NAME FROM ORBEX_GER.TQ WHERE ID = :ID");
    db::Param& key = q->paramByName("ID");
    struct Case {
        Set key;
        std::optional<std::string> name;
    } cases[] = {{Int(300), "row3"}, {Null(), std::nullopt}, {Flt(100), "row1"}, {Txt("500"), "row5"},
                 {Int(999), std::nullopt}, {Int(200), "row2"}};
    for (const Case& c : cases) {
        Apply(key, c.key);
        q->open();
        if (c.name) {
            ASSERT_FALSE(q->isEmpty()) << *c.name;
            EXPECT_EQ(q->field(0).asString(), *c.name);
        } else {
            EXPECT_TRUE(q->isEmpty());
        }
        q->close();
    }
}

// The alias a query names is looked up on every run: pointed at another
// database, spelled otherwise, given up, the run goes where it now leads.
TEST_F(QueryReuse, EachRunGoesWhereTheAliasLeadsNow)
{
    TempDatabase other(TempDatabase::Content::Schema);
    other.openSession()->run(kTable, {});
    auto q = query(kInsert);
    int seq = 0;
    auto insert = [&] {
        q->paramByName("SEQ").setAsInteger(++seq);
        q->execSQL();
    };
    auto seqs = [](const TempDatabase& d) {
        return orbex::test::Joined(d, "SELECT SEQ FROM ORBEX_GER.TQ ORDER BY SEQ");
    };

    insert(); // 1: Data_Base is `data`
    {
        auto second = other.openDatabase("DATA_BASE"); // the alias now leads to `other`
        EXPECT_EQ(db::Database::findByAlias("Data_Base"), second.get());
        insert(); // 2
        q->databaseName = "data_base";
        insert(); // 3
        second->setDatabaseName("Elsewhere"); // given up: `data` again
        insert();                             // 4
        q->databaseName = "elsewhere";
        insert(); // 5
        q->databaseName = "Data_Base";
        second->setDatabaseName("Data_Base");
        insert(); // 6
    } // `second` destroyed: `data` again
    insert(); // 7
    q->databaseName = "Nowhere";
    try {
        insert();
        ADD_FAILURE() << "an unknown alias ran";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Database alias 'Nowhere' not found");
    }
    auto third = other.openDatabase("Nowhere"); // registered after the failed look-up
    insert();                                   // 9
    EXPECT_EQ(seqs(tdb), "1,4,7");
    EXPECT_EQ(seqs(other), "2,3,5,6,9");
}

// The database closed under the query (its session and kept statements gone)
// and opened again: the next run logs in anew and stores its own values.
TEST_F(QueryReuse, ARunAfterTheDatabaseClosedAndOpenedStoresItsOwnValues)
{
    auto q = query(kInsert);
    q->paramByName("SEQ").setAsInteger(1);
    q->paramByName("NAME").setAsString("before");
    q->paramByName("PRICE").setAsFloat(9.99);
    q->execSQL();
    data->close();
    EXPECT_FALSE(data->connected());
    q->paramByName("SEQ").setAsInteger(2);
    q->paramByName("NAME").clear();
    q->execSQL(); // logs in again
    EXPECT_TRUE(data->connected());
    data->close();
    data->open();
    q->paramByName("SEQ").setAsInteger(3);
    q->paramByName("PRICE").setAsString("");
    q->execSQL();
    EXPECT_EQ(Rows(tdb), (std::vector<Row>{{"1", "<null>", "before", "9.99"},
                                           {"2", "<null>", "<null>", "9.99"},
                                           {"3", "<null>", "<null>", "<null>"}}));
}

// The trace shows each run with that run's names and values.
TEST_F(QueryReuse, TheTraceShowsEachRunsOwnValues)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("orbex-reuse-trace-" + std::to_string(::getpid()) + ".jsonl"))
            .string();
    std::filesystem::remove(file);
    setenv("ORBEX_SQL_TRACE", file.c_str(), 1);
    auto q = query(kInsert);
    q->paramByName("SEQ").setAsInteger(1);
    q->paramByName("NAME").setAsString("one");
    q->execSQL();
    q->paramByName("SEQ").setAsInteger(2);
    q->paramByName("NAME").clear();
    q->paramByName("PRICE").setAsFloat(0.5);
    q->execSQL();
    unsetenv("ORBEX_SQL_TRACE");
    auto records = db::ReadTrace(file);
    std::filesystem::remove(file);
    ASSERT_EQ(records.size(), 2u);
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(records[0].sql, kInsert);
    EXPECT_EQ(records[0].params, (P{{"SEQ", "1"}, {"ID", "<null>"}, {"NAME", "one"}, {"PRICE", "<null>"}}));
    EXPECT_EQ(records[1].params, (P{{"SEQ", "2"}, {"ID", "<null>"}, {"NAME", "<null>"}, {"PRICE", "0.5"}}));
}

} // namespace

namespace {

// A table made anew by statements a query runs (execSQL, the rows-free way
// in) is read with its new columns by the next query of an unchanged text.
TEST_F(QueryReuse, ATableMadeAnewThroughExecSqlIsReadWithItsNewColumns)
{
    auto ddl = query("CREATE TABLE ORBEX_GER.TN (A NUMBER(9,0))");
    ddl->execSQL();
    auto ins = query("INSERT INTO ORBEX_GER.TN (A) VALUES (1)");
    ins->execSQL();
    auto all = query("SELECT * FROM ORBEX_GER.TN");
    auto read = [&] {
        std::vector<std::string> seen;
        all->open();
        for (int i = 0; i < all->fieldCount(); ++i)
            seen.push_back(all->field(i).fieldName() + "=" + all->field(i).asString());
        all->close();
        return seen;
    };
    EXPECT_THAT(read(), ElementsAre("A=1"));
    ddl->sql().setText("DROP TABLE ORBEX_GER.TN");
    ddl->execSQL();
    ddl->sql().setText("CREATE TABLE ORBEX_GER.TN (A VARCHAR2(10), B NUMBER(9,0))");
    ddl->execSQL();
    ins->sql().setText("INSERT INTO ORBEX_GER.TN (A, B) VALUES ('dois', 2)");
    ins->execSQL();
    EXPECT_THAT(read(), ElementsAre("A=dois", "B=2"));
}

} // namespace

namespace {

// An insert run again after its table was made anew with other column types
// binds for the new table: what it kept of the old one (a NUMBER column's
// rounding of what it binds) is gone.
TEST_F(QueryReuse, AnInsertRunAgainAfterItsTableWasMadeAnewBindsForTheNewColumns)
{
    auto ddl = query("CREATE TABLE ORBEX_GER.TK (A NUMBER(9,2))");
    ddl->execSQL();
    auto ins = query("INSERT INTO ORBEX_GER.TK (A) VALUES (:A)");
    ins->paramByName("A").setAsFloat(1.005);
    ins->execSQL();
    EXPECT_EQ(QueryRows(tdb, "SELECT A FROM ORBEX_GER.TK"), (std::vector<Row>{{"1.01"}}));
    ddl->sql().setText("DROP TABLE ORBEX_GER.TK");
    ddl->execSQL();
    ddl->sql().setText("CREATE TABLE ORBEX_GER.TK (A VARCHAR2(10))");
    ddl->execSQL();
    ins->paramByName("A").setAsString("x1"); // no number: rounding it would fail (ORA-01722)
    ins->execSQL();
    EXPECT_EQ(ins->rowsAffected(), 1);
    EXPECT_EQ(QueryRows(tdb, "SELECT A FROM ORBEX_GER.TK"), (std::vector<Row>{{"x1"}}));
}

// A query that outlives its database runs, after the alias is registered
// again, on the new one; and is destroyed safely after either.
TEST_F(QueryReuse, AQueryOutlivingItsDatabaseRunsOnTheNextUnderItsAlias)
{
    auto q = query(kInsert);
    auto other = query(kInsert);
    for (auto* each : {q.get(), other.get()}) {
        each->paramByName("SEQ").setAsInteger(each == q.get() ? 1 : 2);
        each->execSQL();
    }
    data.reset(); // its session ends with both statements run
    other.reset();
    data = tdb.openDatabase("Data_Base");
    q->paramByName("SEQ").setAsInteger(3);
    q->paramByName("NAME").setAsString("after");
    q->execSQL();
    EXPECT_EQ(q->rowsAffected(), 1);
    EXPECT_EQ(Rows(tdb), (std::vector<Row>{{"1", "<null>", "<null>", "<null>"},
                                           {"2", "<null>", "<null>", "<null>"},
                                           {"3", "<null>", "after", "<null>"}}));
    data.reset();
    q.reset();
}

// A statement prepared on a session that ended fails as on a closed
// connection, and is destroyed safely.
TEST_F(QueryReuse, AStatementPreparedOnASessionThatEndedFailsAsClosed)
{
    auto s = tdb.openSession();
    if (s->backendName() != "sqlite") GTEST_SKIP() << "the server's prepared statements die with their session";
    auto st = s->keep(kInsert);
    ASSERT_TRUE(st);
    auto prepared = s->prepare(kInsert);
    std::vector<db::BoundParam> p = {
        {"SEQ", db::Value(1), {}}, {"ID", db::Value(), {}}, {"NAME", db::Value(), {}}, {"PRICE", db::Value(), {}}};
    EXPECT_TRUE(st->current());
    EXPECT_EQ(st->run(p), 1);
    s.reset();
    EXPECT_FALSE(st->current());
    EXPECT_FALSE(prepared->current());
    try {
        st->run(p);
        ADD_FAILURE() << "ran without a session";
    } catch (const db::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("The connection is closed"));
    }
    st.reset();
    prepared.reset();
}

// What a session keeps for a caller is one statement that changes rows and
// nothing else; the rest goes through run() as before.
TEST_F(QueryReuse, ASessionKeepsOnlyStatementsOfOneStepThatReturnNoRows)
{
    auto s = tdb.openSession();
    if (s->backendName() != "sqlite") GTEST_SKIP() << "the server backend keeps none";
    EXPECT_TRUE(s->keep(kInsert));
    EXPECT_TRUE(s->keep("DELETE FROM ORBEX_GER.TQ WHERE SEQ = :SEQ"));
    EXPECT_FALSE(s->keep("SELECT SEQ FROM ORBEX_GER.TQ"));
    EXPECT_FALSE(s->keep("CREATE TABLE ORBEX_GER.TZ (A NUMBER(9,0))"));
    EXPECT_FALSE(
        s->keep("BEGIN DELETE FROM ORBEX_GER.TQ WHERE SEQ = 1; DELETE FROM ORBEX_GER.TQ WHERE SEQ = 2; END;"));
    EXPECT_THROW(s->keep("INSERT INTO ORBEX_GER.NO_SUCH_TABLE (A) VALUES (1)"), db::Error);
}

// A run that fails reads as the same statement through run() would: an
// update that sets a NOT NULL column to NULL says so (not "insert"), through
// a query's execSQL and through an update object's apply alike.
TEST_F(QueryReuse, AFailedUpdateSaysItIsAnUpdateThroughExecSqlAndThroughAnApply)
{
    auto s = tdb.openSession();
    s->run("CREATE TABLE ORBEX_GER.TNN (ID NUMBER(9,0) NOT NULL, NAME VARCHAR2(40) NOT NULL)", {});
    s->run("INSERT INTO ORBEX_GER.TNN (ID, NAME) VALUES (1, 'one')", {});
    s.reset();
    auto upd = query("UPDATE ORBEX_GER.TNN SET NAME = :NAME WHERE ID = :ID");
    upd->paramByName("ID").setAsInteger(1);
    upd->paramByName("NAME").setAsString("uno");
    upd->execSQL();
    upd->paramByName("NAME").clear();
    for (int run = 0; run < 2; ++run) {
        try {
            upd->execSQL();
            ADD_FAILURE() << "stored NULL, run " << run;
        } catch (const db::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("ORA-01407")) << e.what();
        }
    }
    db::UpdateSQL object;
    object.modifySQL.setText("UPDATE ORBEX_GER.TNN SET NAME = :NAME WHERE ID = :OLD_ID");
    auto cached = query("SELECT ID, NAME FROM ORBEX_GER.TNN");
    cached->setCachedUpdates(true);
    cached->setUpdateObject(&object);
    cached->open();
    cached->edit();
    cached->fieldByName("NAME").clear();
    cached->post();
    data->startTransaction();
    try {
        cached->applyUpdates();
        ADD_FAILURE() << "applied NULL";
    } catch (const db::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("ORA-01407")) << e.what();
    }
    data->rollback();
    EXPECT_EQ(QueryRows(tdb, "SELECT ID, NAME FROM ORBEX_GER.TNN"), (std::vector<Row>{{"1", "uno"}}));
}

} // namespace
