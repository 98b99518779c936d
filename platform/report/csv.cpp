// The rows of a report as a CSV file a Brazilian spreadsheet opens as it is
// (see Report::exportToCsv).
#include "platform/base/datetime.h"
#include "platform/db/dataset.h"
#include "platform/report/elements.h"
#include "platform/report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

namespace report {

namespace {

struct CsvColumn {
    std::string title;
    std::string fieldName;
    db::Dataset* dataSet;
};

// A field as the cell of a spreadsheet: numbers with a decimal comma and no
// grouping, dates as dd/mm/yyyy (with the time of day when it has one).
std::string Cell(const db::Field& f)
{
    if (f.isNull()) return {};
    switch (f.dataType()) {
    case db::FieldType::Smallint:
    case db::FieldType::Integer:
    case db::FieldType::Word:
    case db::FieldType::AutoInc:
    case db::FieldType::Largeint:
    case db::FieldType::Float:
    case db::FieldType::Currency:
    case db::FieldType::BCD: {
        const double v = f.asFloat();
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest text that reads back the same
        std::string s(buf, r.ptr);
        std::replace(s.begin(), s.end(), '.', ',');
        return s;
    }
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::DateTime: {
        const double v = f.asDateTime();
        const bool timeOfDay = std::fabs(v - std::floor(v)) > 1e-9;
        return orbex::FormatDateTime(timeOfDay ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy", v);
    }
    default:
        return f.asString();
    }
}

// Quoted when it holds the separator, a quote or a line break.
std::string Quoted(const std::string& s)
{
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

int Report::exportToCsv(const std::string& path)
{
    // The columns: the data texts of the detail band from left to right, each
    // titled by the label of the column-header band that starts where it starts.
    Band* detail = band(BandType::Detail);
    Band* headings = band(BandType::ColumnHeader);
    std::vector<const DBText*> texts;
    if (detail)
        for (const auto& e : detail->elements())
            if (auto* t = dynamic_cast<const DBText*>(e.get()); t && !t->fieldName.empty()) texts.push_back(t);
    std::stable_sort(texts.begin(), texts.end(), [](const DBText* a, const DBText* b) { return a->left < b->left; });
    std::vector<CsvColumn> columns;
    for (const DBText* t : texts) {
        CsvColumn c{t->fieldName, t->fieldName, t->dataSet ? t->dataSet : dataSet};
        if (headings)
            for (const auto& e : headings->elements())
                if (auto* l = dynamic_cast<const Label*>(e.get()); l && std::fabs(l->left - t->left) < 0.5) {
                    c.title = l->caption;
                    break;
                }
        columns.push_back(std::move(c));
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw OutputError("Cannot write " + path);
    out << "\xEF\xBB\xBF";
    auto line = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) out << (i ? ";" : "") << Quoted(cells[i]);
        out << "\r\n";
    };
    std::vector<std::string> cells;
    for (const CsvColumn& c : columns) cells.push_back(c.title);
    line(cells);

    int rows = 0;
    if (dataSet && dataSet->active()) {
        const db::Dataset::Bookmark here = dataSet->bookmark();
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            cells.clear();
            for (const CsvColumn& c : columns) {
                const db::Field* f = c.dataSet ? c.dataSet->findField(c.fieldName) : nullptr;
                cells.push_back(f ? Cell(*f) : std::string());
            }
            line(cells);
            ++rows;
        }
        if (here && dataSet->bookmarkValid(here)) dataSet->gotoBookmark(here);
    }
    out.flush();
    if (!out) throw OutputError("Cannot write " + path);
    return rows;
}

} // namespace report
