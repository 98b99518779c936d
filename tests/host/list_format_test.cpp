// The lists of the host's custody windows write amounts and dates the way the
// session's language writes them: the batch list of the remittance window,
// filled from its own query on a demo database.
#include "host/custody_queries.h"
#include "host/screen_common.h"

#include "tests/support/testdb.h"

#include <gtest/gtest.h>

#include <QTableWidget>

namespace {

struct Case {
    int language;
    const char* amount; // batch 815's total, 12930.5
    const char* date;   // its date, 2024-05-08 (no time of day)
    const char* sent;   // batch 816's sending time, 2024-05-03 16:45:10
};

TEST(HostListFormats, AmountsAndDatesInTheSessionsLanguage)
{
    orbex::test::TempDatabase demo;
    auto database = demo.openDatabase("Host_Base");
    const std::vector<host::ListColumn> columns = {
        {"ID_CUSTODIA_CHEQUE", "Lote"}, {"DATA", "Data"}, {"DATA_ENVIO", "Envio"}, {"VALOR_TOTAL", "Valor"}};
    const std::vector<Case> cases = {
        {1, "12.930,50", "08/05/2024", "03/05/2024 16:45:10"},
        {2, "12.930,50", "08/05/2024", "03/05/2024 16:45:10"},
        {3, "12,930.50", "5/8/2024", "5/3/2024 16:45:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        for (const char* situacao : {"P", "E"}) {
            db::Query q;
            q.databaseName = "Host_Base";
            q.sql().assign(host::kLotesSql);
            q.paramByName("SITUACAO").setAsString(situacao);
            q.open();
            host::SetListLanguage(c.language);
            QTableWidget grid;
            host::FillListGrid(&grid, q, columns, {"VALOR_TOTAL"});
            host::SetListLanguage(1);
            for (int row = 0; row < grid.rowCount(); ++row) {
                const std::string batch = grid.item(row, 0)->text().toStdString();
                // Only the amount is right-aligned.
                EXPECT_TRUE(grid.item(row, 3)->textAlignment() & Qt::AlignRight) << batch;
                EXPECT_FALSE(grid.item(row, 1)->textAlignment() & Qt::AlignRight) << batch;
                if (batch == "815") {
                    EXPECT_EQ(grid.item(row, 3)->text().toStdString(), c.amount);
                    EXPECT_EQ(grid.item(row, 1)->text().toStdString(), c.date);
                    EXPECT_EQ(grid.item(row, 2)->text().toStdString(), "");
                }
                if (batch == "816") {
                    EXPECT_EQ(grid.item(row, 2)->text().toStdString(), c.sent);
                }
            }
        }
    }
}

} // namespace
