// Cached updates and update objects: posted changes stay in the dataset until
// applied; OLD_ parameters take the values as read; cancel restores the rows.
#include "engine_fixture.h"

#include "platform/db/trace.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace enginetest;
using db::Value;

namespace {

void SetUpdateSql(db::UpdateSQL& u)
{
    u.insertSQL.setText("INSERT INTO ORBEX.ENG_ITEM (ID, NAME, PRICE)\nVALUES (:ID, :NAME, :PRICE)");
    u.modifySQL.setText("UPDATE ORBEX.ENG_ITEM SET ID = :ID, NAME = :NAME, PRICE = :PRICE\nWHERE ID = :OLD_ID");
    u.deleteSQL.setText("DELETE FROM ORBEX.ENG_ITEM WHERE ID = :OLD_ID");
}

std::vector<std::string> Names(db::Dataset& q)
{
    std::vector<std::string> out;
    for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("NAME").asString());
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

class CachedUpdates : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        q = query("SELECT ID, NAME, PRICE FROM ORBEX.ENG_ITEM ORDER BY ID");
        SetUpdateSql(upd);
        q->setCachedUpdates(true);
        q->setUpdateObject(&upd);
        q->open();
    }
    db::UpdateSQL upd;
    std::unique_ptr<db::Query> q;
};

TEST_F(CachedUpdates, PostsStayInTheCacheUntilApplied)
{
    EXPECT_FALSE(q->updatesPending());
    q->edit();
    q->fieldByName("ID").setAsInteger(10); // the key changes: OLD_ID finds the row
    q->fieldByName("NAME").setAsString("Alpha2");
    q->post();
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(q->fieldByName("ID").oldValue(), Value(1));
    q->next();
    q->deleteRecord(); // Beta
    q->append();
    q->fieldByName("ID").setAsInteger(4);
    q->fieldByName("NAME").setAsString("Delta");
    q->post();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count("NAME = 'Alpha2'"), 0);

    q->applyUpdates();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count("ID = 10 AND NAME = 'Alpha2'"), 1);
    EXPECT_EQ(count("ID = 1"), 0);
    EXPECT_EQ(count("ID = 2"), 0);
    EXPECT_EQ(count("ID = 4 AND NAME = 'Delta'"), 1);
    EXPECT_TRUE(q->updatesPending()); // applied, still cached until committed
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    q->first();
    EXPECT_EQ(q->fieldByName("ID").oldValue(), Value(10));
}

TEST_F(CachedUpdates, ApplyBindsNewValuesAndOldValuesAsRead)
{
    TempFolder t;
    TraceScope trace(t.path() + "/trace.jsonl");
    q->edit();
    q->fieldByName("NAME").setAsString("First");
    q->post();
    q->edit(); // a second edit keeps the values as read
    q->fieldByName("NAME").setAsString("Second");
    q->fieldByName("PRICE").clear();
    q->post();
    q->applyUpdates();
    auto recs = db::ReadTrace(trace.file());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].sql, upd.modifySQL.text());
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(recs[0].params, (std::vector<P>{{"ID", "1"}, {"NAME", "Second"}, {"PRICE", "<null>"}, {"OLD_ID", "1"}}));
    EXPECT_EQ(count("ID = 1 AND NAME = 'Second' AND PRICE IS NULL"), 1);
}

TEST_F(CachedUpdates, CancelUpdatesRestoresEveryRowAsRead)
{
    q->edit();
    q->fieldByName("NAME").setAsString("X");
    q->post();
    q->next();
    q->deleteRecord(); // Beta goes
    q->insert();       // before Gamma
    q->fieldByName("ID").setAsInteger(7);
    q->post();
    q->append();
    q->fieldByName("ID").setAsInteger(8);
    q->post();
    q->first();
    q->deleteRecord(); // the modified Alpha goes too
    EXPECT_EQ(Names(*q), (Strings{"", "Gamma", ""}));
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(Names(*q), (Strings{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(q->recordCount(), 3);
    q->first();
    EXPECT_EQ(q->fieldByName("ID").value(), Value(1));
    EXPECT_EQ(count(), 3);
}

TEST_F(CachedUpdates, ACommittedInsertDeletedAndCancelledComesBackInPlace)
{
    q->next();
    q->insert(); // between Alpha and Beta
    q->fieldByName("ID").setAsInteger(5);
    q->fieldByName("NAME").setAsString("Inserted");
    q->post();
    q->applyUpdates();
    q->commitUpdates();
    q->first();
    q->next();
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Inserted");
    q->deleteRecord();
    q->first();
    q->deleteRecord();
    EXPECT_EQ(Names(*q), (Strings{"Beta", "Gamma"}));
    q->cancelUpdates();
    EXPECT_EQ(Names(*q), (Strings{"Alpha", "Inserted", "Beta", "Gamma"}));
}

TEST_F(CachedUpdates, DeletingAnInsertedRowLeavesNothingPending)
{
    q->append();
    q->fieldByName("ID").setAsInteger(5);
    q->post();
    EXPECT_TRUE(q->updatesPending());
    q->deleteRecord();
    EXPECT_FALSE(q->updatesPending());
    q->applyUpdates();
    EXPECT_EQ(count(), 3);
}

TEST_F(CachedUpdates, ApplyInsideARolledBackTransactionKeepsTheCache)
{
    q->append();
    q->fieldByName("ID").setAsInteger(4);
    q->fieldByName("NAME").setAsString("Delta");
    q->post();
    q->first();
    q->deleteRecord();
    db->startTransaction();
    q->applyUpdates();
    {
        auto check = query("SELECT COUNT(*) N FROM ORBEX.ENG_ITEM WHERE ID IN (1, 4)");
        check->open();
        EXPECT_EQ(check->fieldByName("N").asInteger(), 1); // the session sees its own changes
    }
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(count("ID = 4"), 0);
    EXPECT_EQ(count("ID = 1"), 1);
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(q->recordCount(), 3); // Beta, Gamma, Delta still in the dataset
    // The same cache applied again, now committed.
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    q->commitUpdates();
    EXPECT_EQ(count("ID = 4"), 1);
    EXPECT_EQ(count("ID = 1"), 0);
}

TEST_F(CachedUpdates, FailedApplyKeepsTheCacheAndReportsTheError)
{
    q->append();
    q->fieldByName("ID").setAsInteger(2); // duplicate key
    q->post();
    db->startTransaction();
    EXPECT_THROW(q->applyUpdates(), db::Error);
    db->rollback();
    EXPECT_TRUE(q->updatesPending());
}

TEST_F(CachedUpdates, MissingStatementOrFieldIsAnError)
{
    db::UpdateSQL onlyInsert;
    onlyInsert.insertSQL.setText("INSERT INTO ORBEX.ENG_ITEM (ID) VALUES (:NOSUCH)");
    q->setUpdateObject(&onlyInsert);
    q->edit();
    q->fieldByName("NAME").setAsString("x");
    q->post();
    EXPECT_THROW(q->applyUpdates(), db::Error); // no modify statement
    q->cancelUpdates();
    q->append();
    q->fieldByName("ID").setAsInteger(9);
    q->post();
    try {
        q->applyUpdates();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NOSUCH' not found");
    }
}

TEST_F(EngineTest, WithoutCachedUpdatesPostRunsTheUpdateObjectAtOnce)
{
    db::UpdateSQL upd;
    SetUpdateSql(upd);
    auto q = query("SELECT ID, NAME, PRICE FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->setUpdateObject(&upd);
    q->open();
    q->edit();
    q->fieldByName("NAME").setAsString("Now");
    q->post();
    EXPECT_EQ(count("ID = 1 AND NAME = 'Now'"), 1);
    EXPECT_EQ(q->fieldByName("NAME").oldValue(), Value("Now"));
    q->append();
    q->fieldByName("ID").setAsInteger(6);
    q->post();
    EXPECT_EQ(count("ID = 6"), 1);
    q->first();
    q->deleteRecord();
    EXPECT_EQ(count("ID = 1"), 0);
    // A failing statement leaves the row in Edit state.
    q->edit();
    q->fieldByName("ID").setAsInteger(3); // duplicate
    EXPECT_THROW(q->post(), db::Error);
    EXPECT_EQ(q->state(), db::DataSetState::Edit);
}

namespace {

// A row appended to the cache: NAME and PRICE unset (null) when empty.
struct NewRow {
    int id;
    std::optional<std::string> name;
    std::optional<double> price;
};

void AppendRows(db::Dataset& q, const std::vector<NewRow>& rows)
{
    for (const auto& r : rows) {
        q.append();
        q.fieldByName("ID").setAsInteger(r.id);
        if (r.name) q.fieldByName("NAME").setAsString(*r.name);
        if (r.price) q.fieldByName("PRICE").setAsFloat(*r.price);
        q.post();
    }
}

// The condition a stored row meets exactly when it holds `r`'s values.
std::string Where(const NewRow& r)
{
    std::string w = "ID = " + std::to_string(r.id);
    w += r.name && !r.name->empty() ? " AND NAME = '" + *r.name + "'" : " AND NAME IS NULL";
    w += r.price ? " AND PRICE = " + std::to_string(*r.price) : " AND PRICE IS NULL";
    return w;
}

} // namespace

// Each row is bound from its own values: a parameter that held a long text on
// one row holds null, a short text or a number on the next as the row says.
TEST_F(CachedUpdates, EveryAppliedRowTakesItsOwnValues)
{
    const std::vector<NewRow> rows = {
        {10, "A name well beyond the short-string size", 1.25},
        {11, std::nullopt, std::nullopt},
        {12, "Short", 3},
        {13, "", 4.5}, // an empty text is null
        {14, "Another text longer than sixteen bytes", std::nullopt},
        {15, std::nullopt, 0},
    };
    AppendRows(*q, rows);
    // A modified row applied with them: its NAME parameter goes null too.
    q->first();
    q->edit();
    q->fieldByName("NAME").clear();
    q->post();
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(count(), 3 + static_cast<long long>(rows.size()));
    for (const auto& r : rows) EXPECT_EQ(count(Where(r)), 1) << Where(r);
    EXPECT_EQ(count("ID = 1 AND NAME IS NULL AND PRICE = 10.5"), 1);
}

// The rows that follow a failing one are not applied with stale values, and
// the whole cache stays pending for the next attempt.
TEST_F(CachedUpdates, AnApplyFailingHalfWayKeepsEveryRowPending)
{
    AppendRows(*q, {{20, "Twenty", 20}, {2, "Duplicate", 2}, {22, std::nullopt, 22}});
    db->startTransaction();
    EXPECT_THROW(q->applyUpdates(), db::Error);
    db->rollback();
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(q->recordCount(), 6);
    EXPECT_EQ(count(), 3);

    // The failing row is put right and the same cache applied again.
    q->first();
    while (q->fieldByName("NAME").asString() != "Duplicate") q->next();
    q->edit();
    q->fieldByName("ID").setAsInteger(21);
    q->post();
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(count(), 6);
    for (const NewRow& r : {NewRow{20, "Twenty", 20}, NewRow{21, "Duplicate", 2}, NewRow{22, std::nullopt, 22}})
        EXPECT_EQ(count(Where(r)), 1) << Where(r);
}

// Insert after insert, and after a cancelled one: every new row starts empty,
// its posted values read back from the cache in every field type.
TEST_F(EngineTest, PostedInsertsReadBackEveryFieldType)
{
    auto q = query("SELECT ID, NAME, PRICE, CREATED, NOTE, PIC FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->setCachedUpdates(true);
    q->open();
    q->append();
    q->fieldByName("NAME").setAsString("dropped");
    q->cancel();
    struct Case {
        std::vector<Value> values; // ID, NAME, PRICE, CREATED, NOTE, PIC as set (null: not set)
        std::vector<Value> stored;
    };
    const std::vector<Case> cases = {
        {{Value(7), Value("seven"), Value(7.5), Value::dateTime(45000.25), Value("note"), Value::blob(std::string("\x01\x00\x02", 3))},
         {Value(7), Value("seven"), Value(7.5), Value::dateTime(45000.25), Value("note"),
          Value::blob(std::string("\x01\x00\x02", 3))}},
        {{Value(8), Value(), Value(), Value(), Value(), Value()},
         {Value(8), Value(), Value(), Value(), Value(), Value()}},
        {{Value("9"), Value(99), Value("2.5"), Value("2024-03-01"), Value(std::string(100, 'n')), Value("bytes")},
         {Value(9), Value("99"), Value(2.5), Value::dateTime(45352), Value(std::string(100, 'n')), Value::blob("bytes")}},
    };
    for (const auto& c : cases) {
        q->append();
        for (int f = 0; f < q->fieldCount(); ++f) EXPECT_TRUE(q->field(f).isNull()) << f;
        for (size_t f = 0; f < c.values.size(); ++f)
            if (!c.values[f].isNull()) q->field(static_cast<int>(f)).setValue(c.values[f]);
        q->post();
    }
    EXPECT_EQ(q->recordCount(), 3 + static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        q->setRecNo(4 + static_cast<int>(i));
        for (size_t f = 0; f < cases[i].stored.size(); ++f) {
            EXPECT_EQ(q->field(static_cast<int>(f)).value(), cases[i].stored[f]) << i << "/" << f;
            EXPECT_EQ(q->rowValue(3 + static_cast<int>(i), static_cast<int>(f)), cases[i].stored[f]) << i << "/" << f;
        }
    }
}

// Appending and posting tells the controls and the events of every step, in
// order, the same for each row; with the controls disabled they hear one
// change at the end.
TEST_F(CachedUpdates, AppendAndPostTellEveryStepInOrder)
{
    q->recordCount(); // every row fetched: no RowsFetched in between
    std::vector<std::string> log;
    auto rec = [&log](const char* n) { return [&log, n](db::Dataset&) { log.push_back(n); }; };
    q->beforeInsert = rec("beforeInsert");
    q->afterInsert = rec("afterInsert");
    q->onNewRecord = rec("onNewRecord");
    q->beforeScroll = rec("beforeScroll");
    q->afterScroll = rec("afterScroll");
    q->beforePost = rec("beforePost");
    q->afterPost = rec("afterPost");
    const char* names[] = {"ActiveChanged", "DataSetChanged", "DataSetScrolled", "RecordChanged",
                           "StateChanged",  "RowsFetched",    "UpdateRecord",    "Destroyed"};
    // The controls' notices are marked with '~'.
    const int id =
        q->addObserver([&](db::DataEvent e) { log.push_back(std::string("~") + names[static_cast<int>(e)]); });
    const std::vector<std::string> expected = {
        "beforeInsert", "beforeScroll",   "~StateChanged",  "~DataSetChanged", "onNewRecord", "afterInsert",
        "afterScroll",  "~RecordChanged", "~RecordChanged", "~RecordChanged",  "~UpdateRecord", "beforePost",
        "~StateChanged", "~DataSetChanged", "afterPost"};
    for (int i = 0; i < 3; ++i) {
        log.clear();
        AppendRows(*q, {{30 + i, "Name " + std::to_string(i), 1.5}});
        EXPECT_THROW(q->fieldByName("NAME").setAsString("x"), db::Error); // outside edit: refused, nobody told
        EXPECT_EQ(log, expected) << "row " << i;
    }
    q->disableControls();
    log.clear();
    AppendRows(*q, {{40, "Hidden", 4}});
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s[0] == '~'; }), 0);
    EXPECT_EQ(log.size(), 7u); // the dataset's own events still run
    log.clear();
    q->enableControls();
    EXPECT_EQ(log, (std::vector<std::string>{"~DataSetChanged"}));
    q->removeObserver(id);
}

// A statement kept prepared (as an update object's are) binds each run by the
// names the run brings: other names, another order or names changed in place
// in the same list all reach their placeholders.
TEST_F(EngineTest, APreparedStatementBindsEveryRunByName)
{
    auto s = db::Session::open({"PATH=" + dir.path()});
    auto st = s->prepare("INSERT INTO ORBEX.ENG_ITEM (ID, NAME) VALUES (:ID, :NAME)");
    std::vector<db::BoundParam> p = {{"ID", Value(50), {}}, {"NAME", Value("fifty"), {}}};
    st->run(p);
    p[0].value = Value(51);
    p[1].value = Value("fifty-one");
    st->run(p);
    p = {{"NAME", Value("fifty-two"), {}}, {"ID", Value(52), {}}};
    st->run(p);
    p[0].name = "ID"; // the same list, its names swapped in place
    p[0].value = Value(53);
    p[1].name = "NAME";
    p[1].value = Value("fifty-three");
    st->run(p);
    st->run({{"name", Value("fifty-four"), {}}, {"id", Value(54), {}}});
    st.reset();
    s.reset();
    for (auto [id, name] : std::vector<std::pair<int, std::string>>{
             {50, "fifty"}, {51, "fifty-one"}, {52, "fifty-two"}, {53, "fifty-three"}, {54, "fifty-four"}})
        EXPECT_EQ(count("ID = " + std::to_string(id) + " AND NAME = '" + name + "'"), 1) << id;
}

// Many rows inserted into the cache (several chunks of blocks, and notes too
// big to share one) keep their values through an apply and commit, later
// edits, deletes and inserts, a cancel, and a second apply; the database then
// holds what the dataset showed.
TEST_F(EngineTest, ManyInsertedRowsKeepTheirValuesThroughEveryLaterChange)
{
    db::UpdateSQL u;
    u.insertSQL.setText("INSERT INTO ORBEX.ENG_ITEM (ID, NAME, NOTE) VALUES (:ID, :NAME, :NOTE)");
    u.modifySQL.setText("UPDATE ORBEX.ENG_ITEM SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
    u.deleteSQL.setText("DELETE FROM ORBEX.ENG_ITEM WHERE ID = :OLD_ID");
    auto q = query("SELECT ID, NAME, NOTE FROM ORBEX.ENG_ITEM WHERE ID >= 100 ORDER BY ID");
    q->setCachedUpdates(true);
    q->setUpdateObject(&u);
    q->open();
    const int n = 3000;
    auto noteOf = [](int id) {
        return id % 400 == 0 ? std::string(20000, static_cast<char>('a' + id % 26)) : "note " + std::to_string(id);
    };
    std::map<int, std::pair<std::string, std::string>> expected; // ID -> NAME, NOTE
    for (int id = 100; id < 100 + n; ++id) {
        q->append();
        q->fieldByName("ID").setAsInteger(id);
        q->fieldByName("NAME").setAsString("Row " + std::to_string(id));
        q->fieldByName("NOTE").setAsString(noteOf(id));
        q->post();
        expected[id] = {"Row " + std::to_string(id), noteOf(id)};
    }
    auto shown = [&] {
        std::map<int, std::pair<std::string, std::string>> seen;
        for (q->first(); !q->eof(); q->next())
            seen[static_cast<int>(q->fieldByName("ID").asInteger())] = {q->fieldByName("NAME").asString(),
                                                                        q->fieldByName("NOTE").asString()};
        return seen;
    };
    EXPECT_TRUE(shown() == expected);
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    q->commitUpdates();
    EXPECT_EQ(count("ID >= 100"), n);

    // Changes that are cancelled: every row comes back as committed.
    for (int rec = 1; rec <= q->recordCount(); rec += 7) {
        q->setRecNo(rec);
        q->edit();
        q->fieldByName("NOTE").setAsString("edited");
        q->post();
    }
    for (int rec = 3; rec <= q->recordCount(); rec += 50) {
        q->setRecNo(rec);
        q->deleteRecord();
    }
    q->append();
    q->fieldByName("ID").setAsInteger(99999);
    q->post();
    q->cancelUpdates();
    EXPECT_TRUE(shown() == expected);

    // Changes that are applied.
    for (int rec = 2; rec <= q->recordCount(); rec += 9) {
        q->setRecNo(rec);
        const int id = static_cast<int>(q->fieldByName("ID").asInteger());
        q->edit();
        q->fieldByName("NAME").setAsString("Changed " + std::to_string(id));
        q->post();
        expected[id].first = "Changed " + std::to_string(id);
    }
    for (int rec = 5; rec <= q->recordCount(); rec += 60) {
        q->setRecNo(rec);
        expected.erase(static_cast<int>(q->fieldByName("ID").asInteger()));
        q->deleteRecord();
    }
    q->append();
    q->fieldByName("ID").setAsInteger(99999);
    q->fieldByName("NOTE").setAsString(noteOf(800));
    q->post();
    expected[99999] = {"", noteOf(800)};
    EXPECT_TRUE(shown() == expected);
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    q->commitUpdates();
    q->close();
    q->open();
    EXPECT_TRUE(shown() == expected);
    EXPECT_EQ(count("ID >= 100"), static_cast<long long>(expected.size()));
}
