// Cached updates and update objects: posted changes stay in the dataset until
// applied; OLD_ parameters take the values as read; cancel restores the rows.
#include "engine_fixture.h"

#include "platform/db/trace.h"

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
