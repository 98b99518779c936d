// TF_Relatorio_Default5: the report template of the component-pack listings.
// The same page as TF_Relatorio_Default (A4 portrait, 10 mm margins, Arial
// 10 pt, pixels at 96 per inch) with a taller page header (logo 145 x 61,
// title in Arial 14 pt) and its own footer layout. The logo is loaded once per
// report object, from the report's and the page header's before-print events.
#pragma once

#include "framework/U_Relatorio_Default.h"
#include "platform/report/report.h"
#include "platform/ui/component.h"

#include <string>

class TF_Relatorio_Default5 : public ui::Component, public report::Report, public PaginaListagem {
public:
    explicit TF_Relatorio_Default5(ui::Component* owner, const std::string& name = "F_Relatorio_Default5");
    std::string className() const override { return "TF_Relatorio_Default5"; }

    // Header 66 pixels high, title in Arial 14 pt; footer 33 pixels high, the
    // maker's text as " ORBEX - Sistemas Corporativos".

    virtual void QuickRepBeforePrint(report::Report& Sender, bool& PrintReport);
    virtual void QRBand2BeforePrint(report::Band& Sender, bool& PrintBand);
    void CarregaLogotipo();
};
