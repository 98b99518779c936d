// TF_Listagem: the listing generated from a classic data grid. Each visible
// grid column becomes a heading in ColumnHeaderBand1 and a data text in
// DetailBand1 (Arial 9 pt), placed left to right; columns that do not fit turn
// the page to landscape, and those that still do not fit are left out.
// An empty dataset prints nothing.
// Its preview also exports the listing's rows as CSV (report::Report::exportToCsv).
#pragma once

#include "framework/U_Relatorio_Default.h"

namespace ui {
class DBGrid;
}

class TF_Listagem : public TF_Relatorio_Default {
public:
    explicit TF_Listagem(ui::Component* owner, const std::string& name = "F_Listagem");
    std::string className() const override { return "TF_Listagem"; }

    report::Band* ColumnHeaderBand1 = nullptr; // height 18, silver
    report::Band* DetailBand1 = nullptr;       // height 14, white

    // Adds the grid's visible columns, bound to the dataset behind the grid
    // (nothing when the grid has none). Headings are aligned as the column
    // titles, values as the columns (right or left).
    void CriaRelatorio(ui::DBGrid* Grid);
};

extern TF_Listagem* F_Listagem;
