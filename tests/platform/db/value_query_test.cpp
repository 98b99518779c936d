// One-column statements read straight from the cursor answer as a Query with
// the same lines answers: the same value, the same text and parameters in the
// trace, the same errors; and every run binds the parameters as they stand.
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/trace.h"
#include "platform/db/value_query.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using orbex::test::TempDatabase;
using orbex::test::TempDir;

namespace {

// Holds db::ValueQuery to what db::Query does with the same lines: both run the same statement,
// and their values, rows and trace entries are compared, while errors are checked against fixed
// texts. TraceTo points the SQL trace at a file for one scope, so each object's run lands in its
// own file. It works through a process-wide environment variable that its destructor removes, so
// two of them must not overlap. Each test keeps its database handle until the end, while the
// queries name the database by alias.
class TraceTo {
public:
    explicit TraceTo(const std::string& file) { setenv("ORBEX_SQL_TRACE", file.c_str(), 1); }
    ~TraceTo() { unsetenv("ORBEX_SQL_TRACE"); }
};

// Null gets a visible mark, so it can't compare equal to an empty text.
std::string Text(const db::Value& v) { return v.isNull() ? "<null>" : v.asString(); }

struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* column;
    const char* param; // set as text, or nullptr
    const char* value;
};

TEST(ValueQuery, AnswersAndTracesAsAQueryWithTheSameLines)
{
    // Locals are destroyed in reverse order, so the database handle goes before the temporary
    // database it came from.
    TempDatabase data;
    auto database = data.openDatabase();
    TempDir dir;
    const std::vector<Case> cases = {
        {"a row found by key", {"SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = :ID"}, "NOME", "ID", "237"},
        {"no row", {"SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = :ID"}, "nome", "ID", "999"},
        {"a count, the column named in other case",
         {"SELECT COUNT(1) QUANTIDADE FROM ORBEX_FIN.BANCO", "WHERE CODIGO_BANCO > :ID -- more than one line"},
         "Quantidade", "id", "100"},
        {"the second column, a null parameter",
         {"SELECT CODIGO_BANCO, NOME FROM ORBEX_FIN.BANCO WHERE NOME = :N OR :N IS NULL ORDER BY CODIGO_BANCO"}, "NOME",
         "N", ""},
        {"no parameter", {"SELECT MAX(CODIGO_BANCO) M FROM ORBEX_FIN.BANCO"}, "M", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string queryTrace = dir.path() + "/query.jsonl", valueTrace = dir.path() + "/value.jsonl";
        std::string expected;
        bool expectedRow = false;
        {
            // Declared before the query, so the variable is still set while the query opens and
            // when it is destroyed.
            TraceTo trace(queryTrace);
            db::Query q;
            q.databaseName = "Data_Base";
            q.sql().assign(c.lines);
            if (c.param) q.paramByName(c.param).setAsString(c.value);
            q.open();
            expectedRow = !q.isEmpty();
            if (expectedRow) expected = Text(q.fieldByName(c.column).value());
        }
        // Built and bound before tracing starts, so the trace file holds only what first() itself
        // runs.
        db::ValueQuery vq("Data_Base", c.lines, c.column);
        if (c.param) vq.setAsString(c.param, c.value);
        db::Value got;
        bool row = false;
        {
            TraceTo trace(valueTrace);
            row = vq.first(got);
        }
        EXPECT_EQ(row, expectedRow);
        // Without a row there is no value to compare; that both sides found none is already
        // checked above.
        if (row) {
            EXPECT_EQ(Text(got), expected);
        }
        const auto a = db::ReadTrace(queryTrace), b = db::ReadTrace(valueTrace);
        // One entry each: an extra statement from either side fails here, and the indexing below
        // needs the entry to exist.
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].sql, a[0].sql);
        EXPECT_EQ(b[0].params, a[0].params);
        // Both file names are reused by the next case, whose count of one entry must not include
        // this case's.
        std::remove(queryTrace.c_str());
        std::remove(valueTrace.c_str());
    }
}

TEST(ValueQuery, EveryRunBindsTheValuesAsTheyStandThen)
{
    TempDatabase data;
    auto database = data.openDatabase();
    db::ValueQuery vq("Data_Base", {"SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = :ID"}, "NOME");
    // The first key returns at the end, after two runs without a row, to show that a miss leaves
    // nothing behind.
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"237", "Bradesco"}, {"341", "Itaú Unibanco"}, {"", "<none>"}, {"999", "<none>"}, {"237", "Bradesco"}};
    for (const auto& [key, name] : runs) {
        SCOPED_TRACE(key);
        vq.setAsString("ID", key);
        // Filled beforehand, so a run that reports a row without writing the value shows this text
        // instead of the name.
        db::Value v("left from before");
        EXPECT_EQ(vq.first(v) ? Text(v) : std::string("<none>"), name);
    }
    // A number parameter, and back to text.
    vq.setAsFloat("id", 33);
    db::Value v;
    ASSERT_TRUE(vq.first(v));
    EXPECT_EQ(Text(v), "Santander");
}

TEST(ValueQuery, ForEachHandsEveryRowInOrder)
{
    TempDatabase data;
    auto database = data.openDatabase();
    // Descending order, so rows handed out in plain key order would fail the comparison.
    const std::vector<std::string> lines = {"SELECT CODIGO_BANCO FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO > :DE",
                                            "ORDER BY CODIGO_BANCO DESC"};
    db::Query q;
    q.databaseName = "Data_Base";
    q.sql().assign(lines);
    q.paramByName("DE").setAsFloat(10);
    std::vector<std::string> expected;
    for (q.open(); !q.eof(); q.next()) expected.push_back(q.field(0).asString());
    q.close();
    // Guards the comparison below: two empty lists would be equal and prove nothing.
    ASSERT_GE(expected.size(), 3u);

    db::ValueQuery vq("Data_Base", lines, "CODIGO_BANCO");
    vq.setAsFloat("DE", 10);
    std::vector<std::string> got;
    vq.forEach([&](const db::Value& v) { got.push_back(v.asString()); });
    EXPECT_EQ(got, expected);
    // The callback appends, so the rows of the first run must go before the empty result is
    // checked.
    got.clear();
    vq.setAsFloat("DE", 1000); // no row: nothing handed
    vq.forEach([&](const db::Value& v) { got.push_back(v.asString()); });
    EXPECT_TRUE(got.empty());
}

TEST(ValueQuery, ErrorsReadAsAQuerysDo)
{
    TempDatabase data;
    auto database = data.openDatabase();
    // Turns a thrown db::Error into its text and a normal return into "no error", so a call that
    // wrongly succeeds fails the comparison. Other exceptions pass through and fail the test.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const db::Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    db::Value v;
    // Built outside message(): an unknown alias must not throw here but only when the statement
    // runs.
    db::ValueQuery noAlias("Sem_Base", {"SELECT 1 X FROM DUAL"}, "X");
    EXPECT_EQ(message([&] { noAlias.first(v); }), "Database alias 'Sem_Base' not found");
    db::ValueQuery q("Data_Base", {"SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = :ID"}, "NOME_ERRADO");
    // An unknown parameter is refused when it is set, before anything runs.
    EXPECT_EQ(message([&] { q.setAsString("OUTRO", "1"); }), "Parameter 'OUTRO' not found");
    // 237 is a bank that exists, so the error that follows is about the column name and not a
    // missing row.
    q.setAsString("ID", "237");
    EXPECT_EQ(message([&] { q.first(v); }), "Field 'NOME_ERRADO' not found");
    // A failing statement fails as the session says, and the next run works.
    db::ValueQuery bad("Data_Base", {"SELECT X FROM ORBEX_FIN.NAO_EXISTE"}, "X");
    // Only the code is looked for, as the rest of the message is the session's own.
    EXPECT_NE(message([&] { bad.first(v); }).find("ORA-00942"), std::string::npos);
    db::ValueQuery good("Data_Base", {"SELECT NOME FROM ORBEX_FIN.BANCO WHERE CODIGO_BANCO = 1"}, "NOME");
    ASSERT_TRUE(good.first(v));
    EXPECT_EQ(Text(v), "Banco do Brasil");
}

} // namespace
