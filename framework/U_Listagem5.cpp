// TF_Listagem5 (see U_Listagem5.h).
#include "framework/U_Listagem5.h"

#include "framework/U_Relatorio_Default.h"
#include "platform/ui/grids.h"

// Turns one of three kinds of grid into a printed listing. Each path binds the dataset first,
// describes the columns one by one in a ColunaListagem and leaves their placement to
// AdicionaColunaListagem. The two view overloads share a single private loop, told apart by a
// flag. Alignment is decided by looking up the column's field in the dataset, not by asking the
// grid.
TF_Listagem5* F_Listagem5 = nullptr;

namespace {

using db::FieldType;

// The field types each kind of grid prints right-aligned.
bool NumeroDaGrade(const db::Field* f)
{
    // A column whose name finds no field ends up left-aligned.
    if (!f) return false;
    switch (f->dataType()) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::Largeint:
        return true;
    default:
        return false;
    }
}

// The same list as NumeroDaGrade plus String and DateTime, so a text column prints on the right
// from a view but on the left from a classic grid. Keep the two lists apart when adding a type.
bool DireitaDaVisao(const db::Field* f)
{
    if (!f) return false;
    switch (f->dataType()) {
    case FieldType::String:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::DateTime:
    case FieldType::Largeint:
        return true;
    default:
        return false;
    }
}

report::Alignment Alinhamento(bool direita) { return direita ? report::Alignment::Right : report::Alignment::Left; }

} // namespace

TF_Listagem5::TF_Listagem5(ui::Component* owner, const std::string& name) : TF_Relatorio_Default5(owner, name)
{
    using namespace report;
    printIfEmpty = true;
    previewCaption = "Visualização";
    csvExport = true; // the preview also exports the rows to a spreadsheet
    ColumnHeaderBand1 = &addBand(BandType::ColumnHeader, "ColumnHeaderBand1");
    ColumnHeaderBand1->height = 20;
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = &addBand(BandType::Detail, "DetailBand1");
    DetailBand1->height = 17;
    DetailBand1->color = Qt::white;
}

void TF_Listagem5::CriaRelatorio(ui::DBGrid* Grid)
{
    ui::DataSource* source = Grid ? Grid->dataSource() : nullptr;
    dataSet = source ? source->dataSet() : nullptr;
    if (!dataSet) return;
    for (int i = 0; i < Grid->columnCount(); ++i) {
        const ui::Column& column = Grid->column(i);
        ColunaListagem c;
        c.caption = column.titleCaption();
        c.width = column.width();
        c.fieldName = column.fieldName();
        // One decision serves heading and values: a Currency field puts both on the right, a
        // String field both on the left. The value font is not set here and keeps the default of
        // ColunaListagem.
        c.alignment = c.titleAlignment = Alinhamento(NumeroDaGrade(dataSet->findField(c.fieldName)));
        AdicionaColunaListagem(*this, *ColumnHeaderBand1, *DetailBand1, c, {QRLabel5, QRSysData1, QRLabel6, QRSysData2},
                               QRLabel1);
    }
}

void TF_Listagem5::CriaRelatorio(ui::CxGridDBTableView* cxGridTV) { adicionaColunasDaVisao(cxGridTV, false); }

// The banded view is passed on as a table view, so the same loop serves both kinds.
void TF_Listagem5::CriaRelatorio(ui::CxGridDBBandedTableView* cxGridBDTV) { adicionaColunasDaVisao(cxGridBDTV, true); }

void TF_Listagem5::adicionaColunasDaVisao(ui::CxGridDBTableView* view, bool somenteVisiveis)
{
    dataSet = view ? view->dataController().dataSet() : nullptr;
    if (!dataSet) return;
    for (ui::CxGridDBColumn* column : view->columns()) {
        // Skipped before anything is added, so a hidden column takes no width and cannot turn the
        // page to landscape.
        if (somenteVisiveis && !column->visible()) continue;
        ColunaListagem c;
        c.caption = column->caption();
        c.width = column->width();
        c.fieldName = column->fieldName();
        c.alignment = c.titleAlignment = Alinhamento(DireitaDaVisao(dataSet->findField(c.fieldName)));
        // A column that does not fit is dropped without ending the loop.
        AdicionaColunaListagem(*this, *ColumnHeaderBand1, *DetailBand1, c, {QRLabel5, QRSysData1, QRLabel6, QRSysData2},
                               QRLabel1);
    }
}
