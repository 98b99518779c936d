// TF_Relatorio_Default5: the report template of the component-pack listings.
// The same page as TF_Relatorio_Default (A4 portrait, 10 mm margins, Arial
// 10 pt, pixels at 96 per inch) with a taller page header (logo 145 x 61,
// title in Arial 14 pt) and its own footer layout. The logo is loaded once per
// report object, from the report's and the page header's before-print events.
#pragma once

#include "platform/report/report.h"
#include "platform/ui/component.h"

#include <string>

class TF_Relatorio_Default5 : public ui::Component, public report::Report {
public:
    explicit TF_Relatorio_Default5(ui::Component* owner, const std::string& name = "F_Relatorio_Default5");
    std::string className() const override { return "TF_Relatorio_Default5"; }

    // Page header (height 66)
    report::Band* QRBand2 = nullptr;
    report::Image* QRImage1 = nullptr;
    report::Label* QRLabel1 = nullptr;
    report::Line* QRShape1 = nullptr; // switched off
    // Page footer (height 33, line along its top)
    report::Band* QRBand4 = nullptr;
    report::Line* QRShape2 = nullptr;  // switched off
    report::Label* QRLabel4 = nullptr; // " ORBEX - Sistemas Corporativos"
    report::Label* QRLabel5 = nullptr; // "Emissão:"
    report::SysData* QRSysData1 = nullptr;
    report::Label* QRLabel6 = nullptr; // "Página:"
    report::SysData* QRSysData2 = nullptr;

    virtual void QuickRepBeforePrint(report::Report& Sender, bool& PrintReport);
    virtual void QRBand2BeforePrint(report::Band& Sender, bool& PrintBand);
    void CarregaLogotipo();
};
