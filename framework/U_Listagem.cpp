// TF_Listagem (see U_Listagem.h).
#include "framework/U_Listagem.h"

#include "platform/ui/grids.h"

// Turns a data grid into a printed listing. The constructor adds the heading and detail bands to
// the inherited page, and CriaRelatorio then walks the grid's columns and hands the visible ones
// to AdicionaColunaListagem, which places them. Columns are appended to the bands without clearing
// them, so CriaRelatorio is meant to run once per report.
TF_Listagem* F_Listagem = nullptr;

namespace {

report::Alignment RightOrLeft(ui::Alignment a)
{
    // Whatever is not RightJustify prints on the left.
    return a == ui::Alignment::RightJustify ? report::Alignment::Right : report::Alignment::Left;
}

} // namespace

TF_Listagem::TF_Listagem(ui::Component* owner, const std::string& name) : TF_Relatorio_Default(owner, name)
{
    using namespace report;
    printIfEmpty = false;
    csvExport = true; // the preview also exports the rows to a spreadsheet
    ColumnHeaderBand1 = &addBand(BandType::ColumnHeader, "ColumnHeaderBand1");
    ColumnHeaderBand1->height = 18;
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = &addBand(BandType::Detail, "DetailBand1");
    DetailBand1->height = 14;
    DetailBand1->color = Qt::white;
}

void TF_Listagem::CriaRelatorio(ui::DBGrid* Grid)
{
    ui::DataSource* source = Grid ? Grid->dataSource() : nullptr;
    // Must be set before the loop, because each data text takes its dataset from the report when
    // it is added.
    dataSet = source ? source->dataSet() : nullptr;
    if (!dataSet) return;
    for (int i = 0; i < Grid->columnCount(); ++i) {
        const ui::Column& column = Grid->column(i);
        if (!column.visible()) continue;
        ColunaListagem c;
        c.caption = column.titleCaption();
        c.width = column.width();
        c.fieldName = column.fieldName();
        c.titleAlignment = RightOrLeft(column.titleAlignment());
        c.alignment = RightOrLeft(column.alignment());
        c.valueFont = report::Font::make("Arial", 9);
        // The result is ignored, so the loop goes on after a column that was left out.
        AdicionaColunaListagem(*this, *ColumnHeaderBand1, *DetailBand1, c, {QRLabel5, QRSysData1, QRLabel6, QRSysData2},
                               QRLabel1);
    }
}
