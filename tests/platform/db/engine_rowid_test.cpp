// ROWID on either backend: a value per row, given back as the database holds
// it, that finds its row again, both in the table's own WHERE and through the
// column "ROWID" of a query wrapped around it (as the look-ups search it).
#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using orbex::test::QueryRows;
using orbex::test::Row;
using orbex::test::TempDatabase;

TEST(Rowid, EachRowsRowidFindsThatRowAgain)
{
    TempDatabase db;
    auto session = db.openSession();
    std::vector<std::string> columns;
    std::vector<db::Value> rowids;
    std::vector<std::string> codes;
    {
        auto cursor = session->execute("SELECT ROWID, CODIGO_BANCO FROM ORBEX_FIN.BANCO ORDER BY CODIGO_BANCO", {});
        for (const auto& c : cursor->columns()) columns.push_back(c.name);
        std::vector<db::Value> values;
        while (cursor->fetch(values)) {
            rowids.push_back(values[0]);
            codes.push_back(orbex::test::Cell(values[1]));
        }
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"ROWID", "CODIGO_BANCO"}));
    ASSERT_GE(rowids.size(), 2u);
    std::set<std::string> distinct;
    for (size_t i = 0; i < rowids.size(); ++i) {
        const std::string text = orbex::test::Cell(rowids[i]);
        EXPECT_FALSE(rowids[i].isNull()) << codes[i];
        distinct.insert(text);
        // Bound as it was read.
        EXPECT_EQ(QueryRows(*session, "SELECT CODIGO_BANCO FROM ORBEX_FIN.BANCO WHERE ROWID = :R", {{"R", rowids[i]}}),
                  std::vector<Row>{{codes[i]}})
            << text;
        // As text, searched in the column of a wrapping query.
        EXPECT_EQ(QueryRows(*session,
                            "SELECT CODIGO_BANCO FROM (SELECT ROWID, CODIGO_BANCO FROM ORBEX_FIN.BANCO) "
                            "WHERE \"ROWID\" = '" + text + "'"),
                  std::vector<Row>{{codes[i]}})
            << text;
    }
    EXPECT_EQ(distinct.size(), rowids.size());
}
