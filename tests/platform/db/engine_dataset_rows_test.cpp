// Datasets in memory: the bytes their rows take (read-only rows, pending
// inserts, a modified row), and forward-only reading that releases the rows
// behind it.
#include "engine_fixture.h"

#include "platform/db/trace.h"

#include <algorithm>

using namespace enginetest;
using db::Value;

namespace {

// ENG_ITEM with rows 1..n (names "Item <id>", prices id * 1.5).
void FillItems(const std::string& dir, int n)
{
    RawExec(dir, "ORBEX",
            "DELETE FROM ENG_ITEM;"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                std::to_string(n) + ") INSERT INTO ENG_ITEM (ID, NAME, PRICE) SELECT x, 'Item ' || x, x * 1.5 FROM c");
}

double TextBytes(int n)
{
    double total = 0;
    for (int i = 1; i <= n; ++i) total += static_cast<double>(5 + std::to_string(i).size());
    return total;
}

const char* kForwardError = "Operation not allowed on a unidirectional dataset";

} // namespace

TEST_F(EngineTest, AReadOnlyRowCostsAtMost150BytesBeyondItsText)
{
    const int n = 20000;
    FillItems(dir.path(), n);
    auto q = query("SELECT ID, NAME, PRICE FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->open();
    ASSERT_EQ(q->recordCount(), n);
    const double perRow = (static_cast<double>(q->rowMemory()) - TextBytes(n)) / n;
    EXPECT_LE(perRow, 150.0);
    EXPECT_GT(perRow, 3 * 8.0); // the count is not empty: three values at least
    // Every value still reads back as it was stored.
    q->setRecNo(12345);
    EXPECT_EQ(q->fieldByName("ID").value(), Value(12345));
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Item 12345");
    EXPECT_EQ(q->fieldByName("PRICE").value(), Value(12345 * 1.5));
}

TEST_F(EngineTest, APendingInsertOfThreeNumbersCostsAtMost100Bytes)
{
    RawExec(dir.path(), "ORBEX", "CREATE TABLE ENG_LINK (A NUMBER(9), B NUMBER(9), C NUMBER(12,2))");
    auto q = query("SELECT A, B, C FROM ORBEX.ENG_LINK");
    db::UpdateSQL upd;
    upd.insertSQL.setText("INSERT INTO ORBEX.ENG_LINK (A, B, C) VALUES (:A, :B, :C)");
    q->setCachedUpdates(true);
    q->setUpdateObject(&upd);
    q->open();
    const int n = 10000;
    for (int i = 0; i < n; ++i) {
        q->append();
        q->fieldByName("A").setAsInteger(i);
        q->fieldByName("B").setAsInteger(31);
        q->fieldByName("C").setAsFloat(i + 0.25);
        q->post();
    }
    EXPECT_LE(static_cast<double>(q->rowMemory()) / n, 100.0);
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    q->commitUpdates();
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_LINK"), n);
    EXPECT_EQ(RawCount(dir.path(), "ORBEX", "SELECT COUNT(*) FROM ENG_LINK WHERE C = A + 0.25 AND B = 31"), n);
}

TEST_F(EngineTest, OnlyAModifiedRowKeepsASecondCopy)
{
    FillItems(dir.path(), 1000);
    auto q = query("SELECT ID, NAME, PRICE FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->setCachedUpdates(true);
    q->open();
    q->fetchAll();
    const size_t before = q->rowMemory();
    q->setRecNo(500);
    q->edit();
    q->fieldByName("NAME").setAsString("Changed");
    q->post();
    const size_t grown = q->rowMemory() - before;
    EXPECT_GT(grown, 0u);
    EXPECT_LE(grown, 2 * (before / 1000)); // one more block, not a copy of the dataset
    EXPECT_EQ(q->fieldByName("NAME").oldValue(), Value("Item 500"));
    q->cancelUpdates();
    EXPECT_LE(q->rowMemory(), before); // the changed copy is gone
    EXPECT_EQ(q->fieldByName("NAME").asString(), "Item 500");
}

TEST_F(EngineTest, ForwardOnlyReadingReleasesTheRowsBehind)
{
    const int n = 5000;
    FillItems(dir.path(), n);
    auto q = query("SELECT ID, NAME FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->setUniDirectional(true);
    size_t most = 0;
    int seen = 0;
    for (q->open(); !q->eof(); q->next()) {
        ++seen;
        ASSERT_EQ(q->fieldByName("ID").asInteger(), seen);
        ASSERT_EQ(q->recNo(), seen);
        most = std::max(most, q->rowMemory());
    }
    EXPECT_EQ(seen, n);
    EXPECT_LE(most, 200u * 100u);                      // a couple of hundred rows at most, whatever n is
    EXPECT_EQ(q->fieldByName("ID").value(), Value(n)); // at the end the last row stays current
    EXPECT_EQ(q->recordCount(), n);
}

TEST_F(EngineTest, ForwardOnlyRefusesGoingBackAndFirstRunsTheQueryAgain)
{
    FillItems(dir.path(), 300);
    TraceScope trace(dir.path() + "/trace.jsonl");
    const std::string sql = "SELECT ID FROM ORBEX.ENG_ITEM ORDER BY ID";
    auto sent = [&] {
        int n = 0;
        for (const auto& r : db::ReadTrace(trace.file()))
            if (r.sql == sql) ++n;
        return n;
    };
    auto q = query(sql);
    q->setUniDirectional(true);
    q->open();
    q->moveBy(250);
    EXPECT_EQ(q->field(0).value(), Value(251));
    for (auto move : {+[](db::Dataset& d) { d.prior(); }, +[](db::Dataset& d) { d.moveBy(-3); },
                      +[](db::Dataset& d) { d.setRecNo(2); }}) {
        try {
            move(*q);
            ADD_FAILURE() << "went back";
        } catch (const db::Error& e) {
            EXPECT_STREQ(e.what(), kForwardError);
        }
        EXPECT_EQ(q->field(0).value(), Value(251));
    }
    EXPECT_EQ(sent(), 1);
    // Rows were released: first() sends the statement again and starts over.
    q->first();
    EXPECT_EQ(sent(), 2);
    EXPECT_EQ(q->field(0).value(), Value(1));
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_TRUE(q->bof());
    q->last();
    EXPECT_EQ(q->field(0).value(), Value(300));
    EXPECT_EQ(q->recNo(), 300);
    EXPECT_LE(q->rowMemory(), 2000u * 100u);
}

TEST_F(EngineTest, ForwardOnlyWithoutReleasedRowsBehavesAsBefore)
{
    // Few rows: nothing is released, first() stays in memory; switching the mode
    // off gives the usual dataset back.
    auto q = query("SELECT ID FROM ORBEX.ENG_ITEM ORDER BY ID");
    q->setUniDirectional(true);
    q->open();
    q->next();
    q->next();
    q->first();
    EXPECT_EQ(q->field(0).value(), Value(1));
    q->setUniDirectional(false);
    q->last();
    q->prior();
    EXPECT_EQ(q->field(0).value(), Value(2));
}
