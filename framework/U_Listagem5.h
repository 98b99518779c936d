// TF_Listagem5: the listing generated from a grid of the component pack (or a
// classic data grid). Columns become headings and data texts as in
// TF_Listagem, with the alignment decided by the field's type; which columns
// are printed depends on the kind of grid (see CriaRelatorio). An empty
// dataset still prints a page with the header, the headings and the footer.
// The preview window is captioned "Visualização".
// Its preview also exports the listing's rows as CSV (report::Report::exportToCsv).
#pragma once

#include "framework/U_Relatorio_Default5.h"

namespace ui {
class DBGrid;
class CxGridDBTableView;
class CxGridDBBandedTableView;
}

class TF_Listagem5 : public TF_Relatorio_Default5 {
public:
    explicit TF_Listagem5(ui::Component* owner, const std::string& name = "F_Listagem5");
    std::string className() const override { return "TF_Listagem5"; }

    report::Band* ColumnHeaderBand1 = nullptr; // height 20, silver
    report::Band* DetailBand1 = nullptr;       // height 17, white

    // A classic data grid: every column, hidden ones included; numbers
    // (small integer, integer, word, float, currency, BCD, large integer) right-aligned.
    void CriaRelatorio(ui::DBGrid* Grid);
    // A table view: every column, hidden ones included; strings, numbers and
    // date-times right-aligned.
    void CriaRelatorio(ui::CxGridDBTableView* cxGridTV);
    // A banded table view: the visible columns only; aligned as the table view.
    void CriaRelatorio(ui::CxGridDBBandedTableView* cxGridBDTV);

private:
    void adicionaColunasDaVisao(ui::CxGridDBTableView* view, bool somenteVisiveis);
};

extern TF_Listagem5* F_Listagem5;
