// The lists of the host's custody windows (see screen_common.h).
#include "host/screen_common.h"

#include "platform/base/datetime.h"

#include <cstdio>

namespace host {

namespace {

QString Text(db::Field& f, bool money)
{
    if (f.isNull()) return {};
    if (f.dataType() == db::FieldType::DateTime)
        return QString::fromStdString(orbex::FormatDateTime("dd/mm/yyyy hh:nn:ss", f.asDateTime()));
    if (money) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", f.asFloat());
        return QString::fromLatin1(buf);
    }
    return QString::fromStdString(f.asString());
}

} // namespace

QTableWidget* NewListGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName("grid");
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

void FillListGrid(QTableWidget* grid, db::Query& q, const std::vector<ListColumn>& columns,
                  const std::set<std::string>& money)
{
    grid->clear();
    grid->setColumnCount(static_cast<int>(columns.size()));
    grid->setRowCount(0);
    QStringList captions;
    for (const ListColumn& c : columns) captions << QString::fromUtf8(c.caption);
    grid->setHorizontalHeaderLabels(captions);
    for (q.first(); !q.eof(); q.next()) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const std::string field = columns[static_cast<size_t>(c)].field;
            grid->setItem(row, c, new QTableWidgetItem(Text(q.fieldByName(field), money.count(field) > 0)));
        }
    }
    if (grid->rowCount() > 0) grid->selectRow(0);
    grid->resizeColumnsToContents();
}

} // namespace host
