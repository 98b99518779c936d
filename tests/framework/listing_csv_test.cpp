// The listing preview exports the listing's rows as CSV for a Brazilian
// spreadsheet: read back, the file has the listing's headings and the same
// rows, numbers with a decimal comma and dates as dd/mm/yyyy.
#include "tests/framework/listing_fixture.h"

#include "platform/base/datetime.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QPrintPreviewDialog>

#include <fstream>
#include <functional>
#include <sstream>

using namespace listingtest;

namespace {

// Exports listings to CSV through the preview's own action, reads the saved file back and compares
// it with the query behind the grid. The export helper scripts the save dialog, opens the preview
// and returns the file's bytes; ParseCsv then splits them into records, and DecimalComma turns a
// printed number back into a double. Bytes are read in binary mode because the parser recognises a
// record by its CR LF. A file that can't be opened reads as an empty string, which the test's
// length check catches.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records of a CSV text: ";" between fields, CR LF after each record, fields
// in double quotes may hold anything (a quote doubled).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote has to be tested before a closing one. In "Silva; ""Zé""" the
            // semicolon stays in the field, each inner pair gives one quote, and the last quote
            // closes the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CR LF closes both the field and the record. A lone CR or LF goes into the field as
            // ordinary text instead.
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Leftover text is reported but not added to the records, so an unterminated last row also
    // shows up as a wrong count.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no CR LF";
    return records;
}

double DecimalComma(std::string s)
{
    // A point fails the check whether it stands for decimals or thousands: "4840,15" passes and
    // becomes 4840.15, "4.840,15" does not.
    EXPECT_EQ(s.find('.'), std::string::npos) << s;
    for (char& c : s)
        if (c == ',') c = '.';
    return std::stod(s);
}

class ListingCsv : public ListingTest {
protected:
    // Exports through the preview's action, as the clerk does; returns the file's text.
    std::string exportFromPreview(report::Report& r)
    {
        ui::ScriptedDialogs dialogs;
        const std::string saved = (files_ / "planilha").string();
        // The answer must be queued before the preview opens, since the save dialog comes up while
        // preview() is running.
        dialogs.files.push_back(saved); // the extension comes from the format
        ui::DialogsScope scope(&dialogs);
        bool seen = false;
        const report::PreviewObserver previous =
            report::SetPreviewObserver([&](report::Report&, QPrintPreviewDialog& dlg) {
                seen = true;
                auto* csv = dlg.findChild<QAction*>("saveCsvAction");
                // An ASSERT here would leave the lambda before reject() and the preview would stay
                // open, so a missing action is recorded and then skipped.
                EXPECT_NE(csv, nullptr);
                if (csv) csv->trigger();
                dlg.reject();
            });
        r.preview();
        // The observer refers to locals of this method, so the previous one goes back before they
        // disappear.
        report::SetPreviewObserver(previous);
        EXPECT_TRUE(seen);
        EXPECT_EQ(dialogs.shown.size(), 1u);
        if (!dialogs.shown.empty()) {
            EXPECT_NE(dialogs.shown[0].detail.find("*.csv"), std::string::npos);
        }
        return ReadFile(saved + ".csv");
    }
};

TEST_F(ListingCsv, ThePreviewExportsTheRowsForABrazilianSpreadsheet)
{
    // A name with the separator and quotes, a value with cents and thousands.
    ASSERT_NO_THROW(database_->exec("UPDATE ORBEX.LISTAGEM_TESTE SET NOME = 'Silva; \"Zé\"', VALOR = 4840.15 "
                                    "WHERE CODIGO = 2"));
    const std::vector<Col> cols = {{"CODIGO", "Código", 60}, {"NOME", "Nome", 100}, {"VALOR", "Valor", 80},
                                   {"DATA", "Data", 90}};
    struct Generator {
        const char* name;
        std::function<report::Report*(db::Query*)> make;
    };
    const std::vector<Generator> generators = {
        {"TF_Listagem, classic grid",
         [&](db::Query* q) {
             // The form owns these reports, and the fixture's TearDown releases the form before
             // the queries they read.
             auto* r = new TF_Listagem(form_.get());
             r->CriaRelatorio(dbGrid(q, cols));
             return r;
         }},
        {"TF_Listagem5, table view",
         [&](db::Query* q) {
             auto* r = new TF_Listagem5(form_.get());
             r->CriaRelatorio(view<ui::CxGridDBTableView>(q, cols));
             return r;
         }},
    };
    for (const Generator& g : generators) {
        SCOPED_TRACE(g.name);
        db::Query* q = query({"select * from ORBEX.LISTAGEM_TESTE order by CODIGO"});
        q->moveBy(2); // the clerk stands on the third row
        report::Report* r = g.make(q);
        const std::string text = exportFromPreview(*r);
        EXPECT_EQ(q->recNo(), 3) << "the export keeps the current row";
        // Text shorter than three bytes would make substr(3) throw. Those bytes are the UTF-8 byte
        // order mark, removed before parsing so that it doesn't stick to the first heading.
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        const auto records = ParseCsv(text.substr(3));
        // One record of headings plus the five rows of the scratch table.
        ASSERT_EQ(records.size(), 6u);
        EXPECT_EQ(records[0], (std::vector<std::string>{"Código", "Nome", "Valor", "Data"}));
        int i = 1;
        // This walk moves the cursor, so it has to come after the check that the export left the
        // query on row 3.
        for (q->first(); !q->eof(); q->next(), ++i) {
            const auto& rec = records.at(static_cast<size_t>(i));
            ASSERT_EQ(rec.size(), 4u);
            EXPECT_EQ(rec[0], q->fieldByName("CODIGO").asString());
            EXPECT_EQ(rec[1], q->fieldByName("NOME").asString());
            EXPECT_EQ(DecimalComma(rec[2]), q->fieldByName("VALOR").asFloat());
            EXPECT_EQ(rec[3], orbex::FormatDateTime("dd/mm/yyyy", q->fieldByName("DATA").asDateTime()));
        }
        // Fixed texts back up the loop above, which reads its expectations from the same query as
        // the export.
        EXPECT_EQ(records[2][1], "Silva; \"Zé\"");
        EXPECT_EQ(records[2][2], "4840,15");
        // Row 1 is inserted with day 1 % 9 + 1 = 2 of March, so a swap of day and month would
        // show.
        EXPECT_EQ(records[1][3], "02/03/2024");
    }
}

} // namespace
