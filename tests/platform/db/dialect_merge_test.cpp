// MERGE INTO ... USING ... ON ... on the embedded backend, one row per case:
// the statement and the target table it leaves, or the ORA code it fails
// with (and then the table as it was). Every case runs on a real embedded
// database through the engine.
#include "platform/db/error.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

using orbex::test::Execute;
using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

namespace {

// Runs MERGE statements against a small target table and compares what it holds afterwards with
// the rows written beside each statement. One parameterised test rebuilds TG, runs the SQL of its
// case and then follows either the success path or the error path. The source table TS is made
// once for the suite and the cases only read it, while TG is new for each case, so their order
// does not matter. The last test checks transactions instead, with its own database and two
// sessions.
struct Merge {
    const char* name;
    const char* sql;
    std::vector<Row> rows; // SELECT K, Q, NOME FROM ORBEX_GER.TG ORDER BY K afterwards
    const char* error;     // the ORA code (or text) the statement fails with, or ""
};

// gtest prints a failing parameter through this operator; without it the report would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Merge& m) { return os << m.name; }

const char* const kRead = "SELECT K, Q, NOME FROM ORBEX_GER.TG ORDER BY K";
using R = std::vector<Row>;
// Must agree with the two rows the test inserts into TG. QueryRows gives values back as text,
// hence the quoted numbers.
const R kUnchanged = {{"1", "10", "um"}, {"2", "20", "dois"}};

class DialectMerge : public ::testing::TestWithParam<Merge> {
protected:
    static void SetUpTestSuite()
    {
        // TS holds keys 2 and 3 while TG starts with 1 and 2, so a join on K gives one matched
        // row, one source row without a target and one target row without a source.
        db_ = new TempDatabase(TempDatabase::Content::Schema);
        db_->exec("CREATE TABLE ORBEX_GER.TS (K NUMBER(9,0), Q NUMBER(9,0), NOME VARCHAR2(20));"
                  "INSERT INTO ORBEX_GER.TS VALUES (2, 200, 'DOIS'), (3, 300, 'TRES');");
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static TempDatabase* db_;
};

TempDatabase* DialectMerge::db_ = nullptr;

TEST_P(DialectMerge, AsOracle)
{
    const Merge& m = GetParam();
    auto s = db_->openSession();
    Execute(*s, "DROP TABLE IF EXISTS ORBEX_GER.TG");
    Execute(*s, "CREATE TABLE ORBEX_GER.TG (K NUMBER(9,0) PRIMARY KEY, Q NUMBER(9,0) NOT NULL, NOME VARCHAR2(20))");
    Execute(*s, "INSERT INTO ORBEX_GER.TG (K, Q, NOME) VALUES (1, 10, 'um')");
    Execute(*s, "INSERT INTO ORBEX_GER.TG (K, Q, NOME) VALUES (2, 20, 'dois')");
    // An empty string selects the success path. The pointer is dereferenced here, so a case
    // without an error needs "" and not a null pointer.
    if (*m.error) {
        try {
            Execute(*s, m.sql);
            ADD_FAILURE() << "expected " << m.error;
        } catch (const db::Error& e) {
            EXPECT_NE(std::string(e.what()).find(m.error), std::string::npos) << e.what();
        }
        // The test starts no transaction of its own, so the failed statement itself has to take
        // back any rows it had already changed.
        EXPECT_EQ(QueryRows(*s, kRead), kUnchanged);
        return;
    }
    Execute(*s, m.sql);
    EXPECT_EQ(QueryRows(*s, kRead), m.rows);
}

// In InsertWrittenFirstDoesNotUpdateTheInsertedRows key 2 becomes 20 + 200 = 220 and key 3 stays
// 300; an update that also saw the new row would leave 600. SourceIsASubQuery shifts keys 2 and 3
// to 1 and 2, so both match and nothing is inserted. Error cases leave rows empty because their
// path compares with kUnchanged.
const Merge kMerges[] = {
    {"UpdateAndInsert",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET G.Q = S.Q, NOME = S.NOME "
     "WHEN NOT MATCHED THEN INSERT (K, Q, NOME) VALUES (S.K, S.Q, S.NOME)",
     R{{"1", "10", "um"}, {"2", "200", "DOIS"}, {"3", "300", "TRES"}}, ""},
    {"InsertWrittenFirstDoesNotUpdateTheInsertedRows",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN NOT MATCHED THEN INSERT (K, Q, NOME) VALUES (S.K, S.Q, S.NOME) "
     "WHEN MATCHED THEN UPDATE SET Q = G.Q + S.Q",
     R{{"1", "10", "um"}, {"2", "220", "dois"}, {"3", "300", "TRES"}}, ""},
    {"UpdateAlone",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) WHEN MATCHED THEN UPDATE SET Q = S.Q * 2",
     R{{"1", "10", "um"}, {"2", "400", "dois"}}, ""},
    {"InsertAloneWithoutAColumnList",
     "MERGE INTO ORBEX_GER.TG USING ORBEX_GER.TS ON (TG.K = TS.K) "
     "WHEN NOT MATCHED THEN INSERT VALUES (TS.K, TS.Q, TS.NOME)",
     R{{"1", "10", "um"}, {"2", "20", "dois"}, {"3", "300", "TRES"}}, ""},
    {"SourceIsASubQuery",
     "MERGE INTO ORBEX_GER.TG G USING (SELECT K - 1 K, Q FROM ORBEX_GER.TS) S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K, Q) VALUES (S.K, S.Q)",
     R{{"1", "200", "um"}, {"2", "300", "dois"}}, ""},
    {"SourceFromDual",
     "MERGE INTO ORBEX_GER.TG G USING (SELECT 5 K, 'cinco' N FROM DUAL) S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET NOME = S.N WHEN NOT MATCHED THEN INSERT (K, Q, NOME) VALUES (S.K, 0, S.N)",
     R{{"1", "10", "um"}, {"2", "20", "dois"}, {"5", "0", "cinco"}}, ""},
    {"UpdateWithAWhere",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET Q = S.Q WHERE S.Q > 1000 "
     "WHEN NOT MATCHED THEN INSERT (K, Q) VALUES (S.K, S.Q)",
     R{{"1", "10", "um"}, {"2", "20", "dois"}, {"3", "300", "<null>"}}, ""},
    {"InsertWithAWhere",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN NOT MATCHED THEN INSERT (K, Q) VALUES (S.K, S.Q) WHERE S.Q < 0",
     kUnchanged, ""},
    {"InsideAnAnonymousBlock",
     "BEGIN MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K, Q) VALUES (S.K, S.Q); END;",
     R{{"1", "10", "um"}, {"2", "200", "dois"}, {"3", "300", "<null>"}}, ""},
    {"FailingInsertUndoesTheUpdate",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K, NOME) VALUES (S.K, S.NOME)",
     {},
     "ORA-01400"},
    {"TwoSourceRowsForOneTargetRowFail",
     "MERGE INTO ORBEX_GER.TG G USING (SELECT 2 K, 1 Q FROM DUAL UNION ALL SELECT 2, 2 FROM DUAL) S "
     "ON (G.K = S.K) WHEN MATCHED THEN UPDATE SET Q = S.Q",
     {},
     "ORA-01427"},
    {"DeleteWhereIsNotSupported",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
     "WHEN MATCHED THEN UPDATE SET Q = S.Q DELETE WHERE Q > 100",
     {},
     "ORA-00900: MERGE ... WHEN MATCHED THEN UPDATE ... DELETE WHERE"},
    {"MissingOnFails",
     "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S WHEN MATCHED THEN UPDATE SET Q = 1",
     {},
     "ORA-00969"},
};
// The case names become part of the gtest names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Statements, DialectMerge, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a transaction a failing MERGE undoes only itself: the transaction's
// earlier work stays, and a MERGE that succeeds is committed with it.
TEST(DialectMergeInATransaction, AFailingMergeKeepsTheTransaction)
{
    TempDatabase db(TempDatabase::Content::Schema);
    db.exec("CREATE TABLE ORBEX_GER.TS (K NUMBER(9,0), Q NUMBER(9,0));"
            "INSERT INTO ORBEX_GER.TS VALUES (1, 100), (3, 300);"
            "CREATE TABLE ORBEX_GER.TG (K NUMBER(9,0) PRIMARY KEY, Q NUMBER(9,0) NOT NULL);"
            "INSERT INTO ORBEX_GER.TG VALUES (1, 10);");
    auto s = db.openSession();
    s->startTransaction();
    Execute(*s, "INSERT INTO ORBEX_GER.TG (K, Q) VALUES (2, 20)");
    // Key 1 matches and would go to 100, but key 3 has no match and its insert leaves out Q, which
    // is NOT NULL, so the statement as a whole fails.
    EXPECT_THROW(Execute(*s, "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
                             "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K) VALUES (S.K)"),
                 db::Error);
    ASSERT_TRUE(s->inTransaction());
    // The session sees its own uncommitted row 2, and row 1 is still 10. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(QueryRows(*s, "SELECT K, Q FROM ORBEX_GER.TG ORDER BY K"), (R{{"1", "10"}, {"2", "20"}}));
    Execute(*s, "MERGE INTO ORBEX_GER.TG G USING ORBEX_GER.TS S ON (G.K = S.K) "
                "WHEN MATCHED THEN UPDATE SET Q = S.Q WHEN NOT MATCHED THEN INSERT (K, Q) VALUES (S.K, S.Q)");
    s->commit();
    // A second session sees only committed data, so finding row 2 here shows that the insert made
    // before the failure was committed too.
    auto other = db.openSession();
    EXPECT_EQ(QueryRows(*other, "SELECT K, Q FROM ORBEX_GER.TG ORDER BY K"),
              (R{{"1", "100"}, {"2", "20"}, {"3", "300"}}));
}

} // namespace
