// TF_Relatorio_Default: the report template of the classic listings. An A4
// portrait report (10 mm margins, Arial 10 pt, laid out in pixels at 96 per
// inch) with a page header (the company logo and the title) and a page footer
// (the maker text, the date and time of printing and the page number) on every
// page. The logo is loaded once per report object, before its first print.
//
// Also here: the column rule shared by every generated listing (see
// AdicionaColunaListagem).
#pragma once

#include "platform/report/report.h"
#include "platform/ui/component.h"

#include <string>

class TF_Relatorio_Default : public ui::Component, public report::Report {
public:
    explicit TF_Relatorio_Default(ui::Component* owner, const std::string& name = "F_Relatorio_Default");
    std::string className() const override { return "TF_Relatorio_Default"; }

    // Page header (height 49)
    report::Band* QRBand2 = nullptr;
    report::Image* QRImage1 = nullptr; // the company's logo, stretched
    report::Label* QRLabel1 = nullptr; // the title (set by the print button)
    report::Line* QRShape1 = nullptr;  // line under the logo, switched off
    // Page footer (height 34, line along its top)
    report::Band* QRBand4 = nullptr;
    report::Line* QRShape2 = nullptr;  // footer line, switched off (the band draws its own)
    report::Label* QRLabel4 = nullptr; // "ORBEX - Sistemas Corporativos"
    report::Label* QRLabel5 = nullptr; // "Emissão:"
    report::SysData* QRSysData1 = nullptr;
    report::Label* QRLabel6 = nullptr; // "Página:"
    report::SysData* QRSysData2 = nullptr;

    // Before-print of the report: loads the logo.
    virtual void F_Relatorio_DefaultBeforePrint(report::Report& Sender, bool& PrintReport);
    // Loads the current company's logo into QRImage1, once per report object.
    void CarregaLogotipo();
};

// Loads the company logo into `image` unless it is disabled or its tag is not 0
// (the tag becomes 1 first, so it is done once); no logo leaves the picture
// empty; every failure is swallowed. Shared by both report templates.
void CarregaLogotipoEmpresa(report::Image& image);

// One grid column as a listing prints it.
struct ColunaListagem {
    std::string caption;
    int width = 0; // pixels
    std::string fieldName;
    report::Alignment titleAlignment = report::Alignment::Left;
    report::Alignment alignment = report::Alignment::Left;
    report::Font valueFont; // over the report's font
};

// Adds one column to a generated listing: a bold transparent heading in
// `headings` and a data text under it in `detail`, bound to the report's
// dataset. When the detail band is narrower than the new column's right edge
// and the page is still portrait, the page turns to landscape (at most once)
// and the elements of `footerToMove` move 328 pixels right; the title keeps its
// right edge on the band's right edge. When the band is still too narrow, both
// new elements are freed (the next column is placed as if this one had never
// been added) and false is returned.
bool AdicionaColunaListagem(report::Report& r, report::Band& headings, report::Band& detail,
                            const ColunaListagem& coluna, std::initializer_list<report::Element*> footerToMove,
                            report::Element* title);
