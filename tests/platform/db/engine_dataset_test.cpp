// Datasets on the embedded database: fields and their types, navigation,
// bookmarks, editing with its events, observers, and lazy fetching.
#include "engine_fixture.h"

#include "platform/base/datetime.h"

using namespace enginetest;
using db::DataSetState;
using db::FieldType;
using db::Value;

namespace {

// Tests rely on both orders here: field(0) to field(5) and rowValue(row, 0) follow the column
// list, and ORDER BY ID puts the fixture's IDs 1, 2 and 3 at record numbers 1, 2 and 3.
const char* kAll = "SELECT ID, NAME, PRICE, CREATED, NOTE, PIC FROM ORBEX.ENG_ITEM ORDER BY ID";

// Records the dataset events in order.
struct EventLog {
    // Names in the order the handlers ran; they pile up until take() empties the list.
    std::vector<std::string> events;
    // Replaces whatever handlers the dataset had, so a test that wants its own must assign it
    // after this call. The handlers keep a pointer to this log. The tests declare the log after
    // the dataset, so it dies first; that works only because destroying a dataset fires no events.
    void attach(db::Dataset& ds)
    {
        // rec("x") returns a handler that appends "x". It captures the bare pointer, which is
        // sound because the names passed below are string literals and live as long as the
        // program.
        auto rec = [this](const char* n) { return [this, n](db::Dataset&) { events.push_back(n); }; };
        ds.beforeOpen = rec("beforeOpen");
        ds.afterOpen = rec("afterOpen");
        ds.beforeClose = rec("beforeClose");
        ds.afterClose = rec("afterClose");
        ds.beforeInsert = rec("beforeInsert");
        ds.afterInsert = rec("afterInsert");
        ds.beforeEdit = rec("beforeEdit");
        ds.afterEdit = rec("afterEdit");
        ds.beforePost = rec("beforePost");
        ds.afterPost = rec("afterPost");
        ds.beforeCancel = rec("beforeCancel");
        ds.afterCancel = rec("afterCancel");
        ds.beforeDelete = rec("beforeDelete");
        ds.afterDelete = rec("afterDelete");
        ds.beforeScroll = rec("beforeScroll");
        ds.afterScroll = rec("afterScroll");
        ds.onNewRecord = rec("onNewRecord");
    }
    // Hands over what was logged since the previous call, so each comparison covers one step
    // alone. The clear() is needed because a moved-from vector is valid but not guaranteed to be
    // empty.
    std::vector<std::string> take()
    {
        auto e = std::move(events);
        events.clear();
        return e;
    }
};

using Events = std::vector<std::string>;

} // namespace

// The types follow the declared columns: NUMBER(9) gives Integer, NUMBER(12,2) Float, CLOB Memo
// and BLOB Blob. Only the VARCHAR2(40) column reports a size.
TEST_F(EngineTest, FieldsByNameAndTypes)
{
    auto q = query(kAll);
    q->open();
    ASSERT_EQ(q->fieldCount(), 6);
    struct Expect {
        const char* name;
        FieldType type;
        int size;
    } expect[] = {{"ID", FieldType::Integer, 0},       {"NAME", FieldType::String, 40}, {"PRICE", FieldType::Float, 0},
                  {"CREATED", FieldType::DateTime, 0}, {"NOTE", FieldType::Memo, 0},    {"PIC", FieldType::Blob, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(q->field(i).fieldName(), expect[i].name);
        EXPECT_EQ(q->field(i).dataType(), expect[i].type) << expect[i].name;
        EXPECT_EQ(q->field(i).size(), expect[i].size) << expect[i].name;
    }
    // Names match whatever their case. Comparing addresses shows that both lookups return the same
    // field object, not two equal ones.
    EXPECT_EQ(&q->fieldByName("name"), &q->field(1));
    EXPECT_EQ(q->fieldByName("id").value(), Value(1));
    EXPECT_EQ(q->fieldByName("Price").value(), Value(10.5));
    EXPECT_EQ(q->fieldByName("CREATED").asString(), "31/01/2024 08:30:00");
    EXPECT_EQ(q->fieldByName("PIC").value(), Value::blob(std::string("\x01\x02", 2)));
    try {
        q->fieldByName("NOPE");
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
    }
    q->next();
    EXPECT_EQ(q->fieldByName("PRICE").value(), Value(20.0)); // numbers with scale arrive as floats
    // The stored time is 00:00:00, and asString() then leaves it out; the first row's 08:30:00 was
    // shown.
    EXPECT_EQ(q->fieldByName("CREATED").asString(), "29/02/2024");
    EXPECT_TRUE(q->fieldByName("NOTE").isNull());
}

// Expressions have no declared column type, so the value in the first row decides: a count becomes
// Float, text that reads as a date becomes DateTime, and a null, which tells nothing, falls back
// to String.
TEST_F(EngineTest, ExpressionColumnsTypedFromFirstRow)
{
    auto q = query("SELECT COUNT(*) AS N, MAX(NAME) AS M, '2024-05-01 10:00:00' AS D, NULL AS Z, 1.5 AS F "
                   "FROM ORBEX.ENG_ITEM");
    q->open();
    EXPECT_EQ(q->fieldByName("N").dataType(), FieldType::Float);
    EXPECT_EQ(q->fieldByName("N").value(), Value(3.0));
    EXPECT_EQ(q->fieldByName("M").dataType(), FieldType::String);
    EXPECT_EQ(q->fieldByName("D").dataType(), FieldType::DateTime);
    EXPECT_EQ(q->fieldByName("D").value().kind(), Value::Kind::DateTime);
    EXPECT_EQ(q->fieldByName("Z").dataType(), FieldType::String);
    EXPECT_EQ(q->fieldByName("F").value(), Value(1.5));
}

TEST_F(EngineTest, NavigationEofBofRecNo)
{
    auto q = query(kAll);
    q->open();
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recNo(), 1);
    std::vector<long long> ids;
    // next() on the last row sets eof() without leaving that row, so the loop sees each ID once
    // and ends with row 3 still current.
    while (!q->eof()) {
        ids.push_back(q->fieldByName("ID").asInteger());
        q->next();
    }
    EXPECT_EQ(ids, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(q->recNo(), 3); // stays on the last row
    // moveBy() returns the rows really moved, with their sign: 0 here because the last row is
    // already current, and -2 further down when going from row 3 to row 1.
    EXPECT_EQ(q->moveBy(5), 0);
    // Moves from row 3 to row 2 and clears eof(). The end is a flag on the last row, not a
    // position after it, so one prior() is enough to reach ID 2.
    q->prior();
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2);
    q->first();
    EXPECT_TRUE(q->bof());
    // On the first row there is nowhere to go: the row stays current and bof() stays true, without
    // an error.
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 1);
    q->last();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 3);
    EXPECT_EQ(q->moveBy(-2), -2);
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 1);
    q->setRecNo(2);
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Beta");
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_FALSE(q->isEmpty());

    // With no rows, both ends are true at once, the record number is 0 instead of 1, and a field
    // reads as null instead of throwing.
    auto empty = query("SELECT ID FROM ORBEX.ENG_ITEM WHERE ID < 0");
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    EXPECT_EQ(empty->recNo(), 0);
    EXPECT_TRUE(empty->fieldByName("ID").isNull());
    EXPECT_EQ(empty->recordCount(), 0);
}

// Closing takes away values and navigation alike: both throw db::Error, unlike an open dataset
// without rows, whose fields read as null.
TEST_F(EngineTest, ClosedDatasetRefusesFieldAccess)
{
    auto q = query(kAll);
    q->open();
    q->close();
    EXPECT_FALSE(q->active());
    EXPECT_THROW(q->fieldByName("ID").value(), db::Error);
    EXPECT_THROW(q->next(), db::Error);
}

TEST_F(EngineTest, Bookmarks)
{
    auto q = query(kAll);
    q->open();
    q->next();
    // Taken on ID 2, at record number 2.
    auto bm = q->bookmark();
    q->last();
    EXPECT_TRUE(q->bookmarkValid(bm));
    q->gotoBookmark(bm);
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2);
    // A row inserted before it does not move the bookmark.
    q->first();
    // insert() places the new row before the current one, so the order becomes 9, 1, 2, 3 and the
    // bookmarked row moves from record number 2 to 3.
    q->insert();
    q->fieldByName("ID").setAsInteger(9);
    q->post();
    q->gotoBookmark(bm);
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2);
    EXPECT_EQ(q->recNo(), 3);
    // Deleting its row invalidates it.
    q->deleteRecord();
    EXPECT_FALSE(q->bookmarkValid(bm));
    // A bookmark to a deleted row throws; it does not land on a neighbour.
    EXPECT_THROW(q->gotoBookmark(bm), db::Error);
    // After the query runs again a bookmark stands for its position.
    q->close();
    // The inserted and deleted rows were changed in memory only, so opening again brings back 1,
    // 2, 3 and next() stands on ID 2.
    q->open();
    q->next();
    auto bm2 = q->bookmark();
    q->close();
    q->open();
    q->gotoBookmark(bm2);
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2);
}

TEST_F(EngineTest, OpenAndNavigationEvents)
{
    auto q = query(kAll);
    EventLog log;
    log.attach(*q);
    q->open();
    // Opening ends with an afterScroll that has no beforeScroll, since no row was current before.
    // The empty query below has no row to arrive at and raises neither.
    EXPECT_EQ(log.take(), (Events{"beforeOpen", "afterOpen", "afterScroll"}));
    q->next();
    EXPECT_EQ(log.take(), (Events{"beforeScroll", "afterScroll"}));
    q->close();
    EXPECT_EQ(log.take(), (Events{"beforeClose", "afterClose"}));

    auto e = query("SELECT ID FROM ORBEX.ENG_ITEM WHERE ID < 0");
    log.attach(*e);
    e->open();
    EXPECT_EQ(log.take(), (Events{"beforeOpen", "afterOpen"}));

    // Destroying an open dataset closes it without events (their handlers may be gone).
    e.reset();
    EXPECT_TRUE(log.take().empty());
    // q still exists here but is closed, so the database counts open datasets, not every one
    // created for it.
    EXPECT_EQ(db->dataSetCount(), 0);
}

TEST_F(EngineTest, EditPostCancelWithEvents)
{
    auto q = query(kAll);
    q->open();
    // Attached after open(), so the log starts with the edit events.
    EventLog log;
    log.attach(*q);

    // The refused assignment raises no events either: the list compared after cancel() starts at
    // beforeEdit.
    EXPECT_THROW(q->fieldByName("NAME").setAsString("x"), db::Error); // browse state
    q->edit();
    EXPECT_EQ(q->state(), DataSetState::Edit);
    q->fieldByName("NAME").setAsString("Changed");
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Changed");
    EXPECT_EQ(q->fieldByName("NAME").oldValue(), Value("Alpha"));
    q->cancel();
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Alpha");
    EXPECT_EQ(log.take(), (Events{"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}));

    q->edit();
    q->fieldByName("NAME").setAsString(""); // empty text is null, as in Oracle
    EXPECT_TRUE(q->fieldByName("NAME").isNull());
    // A comma is accepted as the decimal sign, so "7,25" is stored as the number 7.25 and not as
    // text.
    q->fieldByName("PRICE").setAsString("7,25");
    q->fieldByName("ID").setAsString("11");
    q->post();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_TRUE(q->fieldByName("NAME").isNull());
    EXPECT_EQ(q->fieldByName("PRICE").value(), Value(7.25));
    EXPECT_EQ(q->fieldByName("ID").value(), Value(11));
    EXPECT_EQ(log.take(), (Events{"beforeEdit", "afterEdit", "beforePost", "afterPost"}));
    EXPECT_EQ(count(), 3); // no update object, no cached updates: memory only

    // A failing conversion leaves the field as it was.
    q->edit();
    EXPECT_THROW(q->fieldByName("ID").setAsString("abc"), db::Error);
    EXPECT_EQ(q->fieldByName("ID").value(), Value(11));
    q->cancel();

    // A failing beforePost keeps the edit.
    q->beforePost = [](db::Dataset&) { throw db::Error("refused"); };
    q->edit();
    q->fieldByName("NAME").setAsString("Z");
    EXPECT_THROW(q->post(), db::Error);
    // The exception leaves post() before the row is stored, so the dataset stays in Edit with the
    // typed text and the caller can correct it and post again.
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Z");
}

TEST_F(EngineTest, NavigationPostsAModifiedRowAndCancelsAnUntouchedOne)
{
    auto q = query(kAll);
    q->open();
    q->edit();
    q->fieldByName("NAME").setAsString("Moved");
    // Moving away posts the pending change first; returning with first() shows that it was kept.
    q->next();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    q->first();
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Moved");

    // The appended row makes four until the move. As no field was set, next() cancels it, and the
    // count is 3 again.
    q->append();
    q->next(); // nothing typed: the new row goes away
    EXPECT_EQ(q->recordCount(), 3);
}

TEST_F(EngineTest, InsertAppendDeleteWithEvents)
{
    auto q = query(kAll);
    q->open();
    q->next(); // on ID 2
    EventLog log;
    log.attach(*q);
    // Must follow attach(), which would overwrite it. It replaces the log's own handler, so it
    // records the event name itself before filling in the default.
    q->onNewRecord = [&](db::Dataset& ds) {
        log.events.push_back("onNewRecord");
        ds.fieldByName("NAME").setAsString("default");
    };

    q->insert();
    EXPECT_EQ(q->state(), DataSetState::Insert);
    // onNewRecord runs after beforeScroll and before afterInsert, so defaults are in place by the
    // time afterInsert handlers see the row.
    EXPECT_EQ(log.take(), (Events{"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert", "afterScroll"}));
    EXPECT_EQ(q->recNo(), 2); // before the current row
    EXPECT_EQ(q->fieldByName("NAME").asString(), "default");
    // A new row has no stored values behind it, so the old value is null even though a default was
    // filled in.
    EXPECT_TRUE(q->fieldByName("NAME").oldValue().isNull());
    q->fieldByName("ID").setAsInteger(15);
    q->post();
    EXPECT_EQ(log.take(), (Events{"beforePost", "afterPost"}));
    // rowValue() counts rows and columns from 0, while recNo() counts from 1: row 1 is record
    // number 2. The rows are now 1, 15, 2, 3.
    EXPECT_EQ(q->rowValue(1, 0), Value(15));
    EXPECT_EQ(q->rowValue(2, 0), Value(2));

    q->append();
    q->fieldByName("ID").setAsInteger(99);
    q->post();
    q->last();
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 99);
    EXPECT_EQ(q->recordCount(), 5);
    // Drops the events of append(), post() and last(), which this test does not compare.
    log.take();

    q->first();
    q->next(); // on 15
    log.take();
    q->deleteRecord();
    // Deleting scrolls too, because another row becomes current; afterDelete comes before
    // afterScroll.
    EXPECT_EQ(log.take(), (Events{"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2); // the next row becomes current
    EXPECT_EQ(q->recordCount(), 4);

    // Cancelling an insert goes back to the row that was current.
    q->insert();
    q->cancel();
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 2);
    EXPECT_EQ(q->recordCount(), 4);

    // Delete of the last row leaves the new last row current; deleting all empties.
    q->last();
    // The rows are 1, 2, 3, 99 here. With 99 gone there is no next row, so the one before it, ID
    // 3, becomes current.
    q->deleteRecord();
    EXPECT_EQ(q->fieldByName("ID").asInteger(), 3);
    while (!q->isEmpty()) q->deleteRecord();
    EXPECT_TRUE(q->eof());
    EXPECT_THROW(q->deleteRecord(), db::Error);
    q->edit(); // edit on an empty dataset inserts
    EXPECT_EQ(q->state(), DataSetState::Insert);
    // Counted in the file through a connection of its own: the fixture's three rows are untouched
    // by all the inserts and deletes above.
    EXPECT_EQ(count(), 3);
}

TEST_F(EngineTest, RequiredFieldAndReadOnlyField)
{
    auto q = query(kAll);
    q->open();
    // The flag is checked by post(), not while typing: the append and the NAME assignment pass
    // with ID still null.
    q->fieldByName("ID").required = true;
    q->append();
    q->fieldByName("NAME").setAsString("n");
    try {
        q->post();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
    }
    // The failed post() left the new row pending; it has to be dropped before edit() can work on
    // an existing row.
    q->cancel();
    // The flag blocks the setter even in the Edit state, where the assignment would otherwise be
    // accepted.
    q->fieldByName("NAME").readOnly = true;
    q->edit();
    EXPECT_THROW(q->fieldByName("NAME").setAsString("x"), db::Error);
}

// The flag belongs to one field and one edit: assigning PIC does not mark NOTE, and both post()
// and cancel() clear it.
TEST_F(EngineTest, BlobModifiedFlag)
{
    auto q = query(kAll);
    q->open();
    q->edit();
    EXPECT_FALSE(q->fieldByName("PIC").modified());
    q->fieldByName("PIC").setValue(Value::blob("BM"));
    EXPECT_TRUE(q->fieldByName("PIC").modified());
    EXPECT_FALSE(q->fieldByName("NOTE").modified());
    q->post();
    EXPECT_FALSE(q->fieldByName("PIC").modified());
    EXPECT_EQ(q->fieldByName("PIC").value(), Value::blob("BM"));
    q->edit();
    q->fieldByName("PIC").setAsString("raw"); // text into a blob field keeps the bytes
    EXPECT_EQ(q->fieldByName("PIC").value(), Value::blob("raw"));
    q->cancel();
    EXPECT_FALSE(q->fieldByName("PIC").modified());
}

TEST_F(EngineTest, DateFieldsAcceptTextAndDates)
{
    auto q = query(kAll);
    q->open();
    q->edit();
    // Text is read day first, so this is 5 March, not 3 May; a date without a time gets midnight.
    q->fieldByName("CREATED").setAsString("05/03/2024");
    EXPECT_EQ(q->fieldByName("CREATED").value().kind(), Value::Kind::DateTime);
    EXPECT_EQ(orbex::ToIsoDateTime(q->fieldByName("CREATED").asDateTime()), "2024-03-05 00:00:00");
    q->fieldByName("CREATED").setAsDateTime(orbex::EncodeDateTime({2020, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(q->fieldByName("CREATED").asString(), "02/01/2020 03:04:05");
    EXPECT_THROW(q->fieldByName("CREATED").setAsString("not a date"), db::Error);
}

TEST_F(EngineTest, ObserversAndDisableControls)
{
    auto q = query(kAll);
    std::vector<db::DataEvent> seen;
    int id = q->addObserver([&](db::DataEvent e) { seen.push_back(e); });
    q->open();
    // Searched for, not compared as a whole list, because open() may notify observers of other
    // events as well.
    EXPECT_NE(std::find(seen.begin(), seen.end(), db::DataEvent::ActiveChanged), seen.end());
    seen.clear();
    q->next();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), db::DataEvent::DataSetScrolled);
    seen.clear();
    q->edit();
    q->fieldByName("NAME").setAsString("x");
    EXPECT_NE(std::find(seen.begin(), seen.end(), db::DataEvent::RecordChanged), seen.end());
    q->cancel();
    seen.clear();
    // While controls are disabled, the two moves notify nobody. enableControls() then sends a
    // single DataSetChanged in place of the events held back, so observers refresh once.
    q->disableControls();
    q->next();
    q->prior();
    EXPECT_TRUE(seen.empty());
    q->enableControls();
    EXPECT_EQ(seen, (std::vector<db::DataEvent>{db::DataEvent::DataSetChanged}));
    q->removeObserver(id);
    seen.clear();
    q->next();
    EXPECT_TRUE(seen.empty());
}

TEST_F(EngineTest, RowsAreFetchedAsNeeded)
{
    RawExec(dir.path(), "ORBEX",
            "CREATE TABLE ENG_MANY (N NUMBER(9));"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
            "INSERT INTO ENG_MANY SELECT x FROM c;");
    auto q = query("SELECT N FROM ORBEX.ENG_MANY ORDER BY N");
    std::vector<db::DataEvent> seen;
    const int observer = q->addObserver([&](db::DataEvent e) { seen.push_back(e); });
    q->open();
    // open() reads just one row; the rest come as navigation, fetchMore() or a count asks for
    // them.
    EXPECT_EQ(q->fetchedCount(), 1);
    EXPECT_FALSE(q->allFetched());
    for (int i = 0; i < 10; ++i) q->next();
    EXPECT_EQ(q->fieldByName("N").asInteger(), 11);
    // Ten moves need 11 rows. Reading may run ahead of the current row, but by no more than a
    // small block, far from the 5000 available.
    EXPECT_LE(q->fetchedCount(), 64);
    EXPECT_EQ(q->fetchMore(100), 100);
    // currentRow() counts from 0, so 10 is the row with N = 11.
    EXPECT_EQ(q->currentRow(), 10); // fetching does not move
    EXPECT_EQ(q->rowValue(100, 0), Value(101));
    EXPECT_TRUE(q->rowValue(4000, 0).isNull()); // not fetched yet
    // Unlike rowValue(), moving to a row fetches up to it. Index 3999 is the 4000th row.
    q->moveToRow(3999);
    EXPECT_EQ(q->fieldByName("N").asInteger(), 4000);
    EXPECT_EQ(q->recordCount(), 5000);
    EXPECT_TRUE(q->allFetched());
    EXPECT_NE(std::find(seen.begin(), seen.end(), db::DataEvent::RowsFetched), seen.end());
    // The observer writes to seen, which is destroyed before q, so it is removed while both are
    // alive.
    q->removeObserver(observer);
}
