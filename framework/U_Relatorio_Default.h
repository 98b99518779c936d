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

// The page header and footer both listing templates put on every page, under
// the names they have in either template.
struct PaginaListagem {
    // Page header
    report::Band* QRBand2 = nullptr;
    report::Image* QRImage1 = nullptr; // the company's logo, stretched
    report::Label* QRLabel1 = nullptr; // the title (set by the print button)
    report::Line* QRShape1 = nullptr;  // line under the logo, switched off
    // Page footer (line along its top)
    report::Band* QRBand4 = nullptr;
    report::Line* QRShape2 = nullptr;  // footer line, switched off (the band draws its own)
    report::Label* QRLabel4 = nullptr; // "ORBEX - Sistemas Corporativos"
    report::Label* QRLabel5 = nullptr; // "Emissão:"
    report::SysData* QRSysData1 = nullptr; // date and time of printing
    report::Label* QRLabel6 = nullptr; // "Página:"
    report::SysData* QRSysData2 = nullptr; // page number, ending on the band's right edge
};

// Where a template places that page's elements, in pixels.
struct MedidasPaginaListagem {
    double alturaCabecalho = 0;
    double logoLeft = 0, logoWidth = 0, logoHeight = 0; // 2 pixels under the header's top
    report::Font fonteTitulo;
    double tituloWidth = 0, tituloTop = 0, tituloHeight = 0; // right edge on the band's
    double linhaTop = 0;
    double alturaRodape = 0;
    std::string fabricante; // the maker's text
    double fabricanteLeft = 0, emissaoLeft = 0, dataLeft = 0, dataWidth = 0, paginaLeft = 0, numeroLeft = 0,
           numeroWidth = 0;
    int fonteRodape = 0; // points of the footer's texts; 0: the report's font
};

// Builds the listing page on `r` (A4 portrait, 10 mm margins, Arial 10 pt):
// the header with the logo and the right-aligned title, which wraps and grows
// downwards but first widens leftwards up to 8 pixels from the logo, and the
// footer with the maker's text, "Emissão:" with the date and time, and
// "Página:" with the page number.
void MontaPaginaListagem(report::Report& r, PaginaListagem& p, const MedidasPaginaListagem& m);

class TF_Relatorio_Default : public ui::Component, public report::Report, public PaginaListagem {
public:
    explicit TF_Relatorio_Default(ui::Component* owner, const std::string& name = "F_Relatorio_Default");
    std::string className() const override { return "TF_Relatorio_Default"; }

    // Header 49 pixels high, title in Tahoma 14 pt; footer 34 pixels high.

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
