// TF_Relatorio_Default (see U_Relatorio_Default.h).
#include "framework/U_Relatorio_Default.h"

#include "routines/U_Rotinas.h"

#include <QColor>

// Builds the page frame of the listing reports and adds their columns. MontaPaginaListagem creates
// the header and footer from a set of measurements and records the elements in a PaginaListagem, a
// role the report itself plays in the constructor below. Listings then call AdicionaColunaListagem
// once per column, which may turn the page and shift footer and title to suit. The logo is loaded
// last, from the beforePrint hook.
void MontaPaginaListagem(report::Report& r, PaginaListagem& p, const MedidasPaginaListagem& m)
{
    using namespace report;
    r.margins = {10, 10, 10, 10};
    r.font = Font::make("Arial", 10);
    // Read after the margins are set, since the printable width depends on them.
    const double bandWidth = r.printableWidth(); // 718

    p.QRBand2 = &r.addBand(BandType::PageHeader, "QRBand2");
    p.QRBand2->height = m.alturaCabecalho;
    p.QRImage1 = &p.QRBand2->add<Image>("QRImage1");
    // Position and width must be known before the title below reads QRImage1->right().
    p.QRImage1->left = m.logoLeft;
    p.QRImage1->top = 2;
    p.QRImage1->width = m.logoWidth;
    p.QRImage1->height = m.logoHeight;
    p.QRImage1->stretch = true;
    p.QRLabel1 = &p.QRBand2->add<Label>("QRLabel1");
    p.QRLabel1->caption = "Título do Relatório";
    p.QRLabel1->font = m.fonteTitulo;
    p.QRLabel1->autoSize = false;
    p.QRLabel1->wordWrap = true;
    p.QRLabel1->stretch = true;
    p.QRLabel1->transparent = true;
    p.QRLabel1->alignment = Alignment::Right;
    // A long title keeps to one line as far as the room beside the logo allows.
    p.QRLabel1->widenLeftTo = p.QRImage1->right() + 8;
    p.QRLabel1->width = m.tituloWidth;
    // Keeps the title flush with the right edge: 718 - 153 gives a left of 565. It may widen
    // leftwards as far as 2 + 146 + 8 = 156.
    p.QRLabel1->left = bandWidth - m.tituloWidth;
    p.QRLabel1->top = m.tituloTop;
    p.QRLabel1->height = m.tituloHeight;
    p.QRShape1 = &p.QRBand2->add<Line>("QRShape1");
    p.QRShape1->left = 0;
    p.QRShape1->top = m.linhaTop;
    p.QRShape1->width = bandWidth;
    // Created but switched off, so a report that wants this line has to enable it.
    p.QRShape1->enabled = false;

    p.QRBand4 = &r.addBand(BandType::PageFooter, "QRBand4");
    p.QRBand4->height = m.alturaRodape;
    p.QRBand4->topLine = true;
    p.QRShape2 = &p.QRBand4->add<Line>("QRShape2");
    p.QRShape2->left = 0;
    p.QRShape2->top = 0;
    p.QRShape2->width = bandWidth;
    p.QRShape2->enabled = false;
    auto inFooter = [&](Element& e, double left) {
        e.left = left;
        e.top = 4;
        // A size of zero or less leaves the element's own font size alone.
        if (m.fonteRodape > 0) e.font.size = m.fonteRodape;
    };
    auto footerText = [&](const char* n, const std::string& caption, double left) {
        Label& l = p.QRBand4->add<Label>(n);
        l.caption = caption;
        inFooter(l, left);
        return &l;
    };
    p.QRLabel4 = footerText("QRLabel4", m.fabricante, m.fabricanteLeft);
    p.QRLabel5 = footerText("QRLabel5", "Emissão:", m.emissaoLeft);
    p.QRSysData1 = &p.QRBand4->add<SysData>("QRSysData1");
    p.QRSysData1->data = SysDataKind::DateTime;
    inFooter(*p.QRSysData1, m.dataLeft);
    p.QRSysData1->width = m.dataWidth;
    p.QRLabel6 = footerText("QRLabel6", "Página:", m.paginaLeft);
    p.QRSysData2 = &p.QRBand4->add<SysData>("QRSysData2");
    p.QRSysData2->data = SysDataKind::PageNumber;
    inFooter(*p.QRSysData2, m.numeroLeft);
    p.QRSysData2->width = m.numeroWidth;
    // The fixed width holds the number against the right edge: 676 + 42 = 718.
    p.QRSysData2->autoSize = false;
    p.QRSysData2->alignment = Alignment::Right;
}

TF_Relatorio_Default::TF_Relatorio_Default(ui::Component* owner, const std::string& name)
    : ui::Component(owner, name), report::Report(report::Units::Pixels)
{
    MedidasPaginaListagem m;
    m.alturaCabecalho = 49;
    m.logoLeft = 2;
    m.logoWidth = 146;
    m.logoHeight = 41;
    m.fonteTitulo = report::Font::make("Tahoma", 14);
    m.tituloWidth = 153;
    m.tituloTop = 20;
    m.tituloHeight = 23;
    m.linhaTop = 46;
    m.alturaRodape = 34;
    m.fabricante = "ORBEX - Sistemas Corporativos";
    m.fabricanteLeft = -2;
    m.emissaoLeft = 435;
    m.dataLeft = 496;
    m.dataWidth = 120;
    m.paginaLeft = 624;
    m.numeroLeft = 676;
    m.numeroWidth = 42;
    m.fonteRodape = 10;
    // The report is passed twice, once to receive the bands and once to receive the pointers to
    // their elements.
    MontaPaginaListagem(*this, *this, m);
    previewCaption = "Visualização de Impressão";
    beforePrint = [this](Report& r, bool& print) { F_Relatorio_DefaultBeforePrint(r, print); };
}

void TF_Relatorio_Default::F_Relatorio_DefaultBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default::CarregaLogotipo() { CarregaLogotipoEmpresa(*QRImage1); }

void CarregaLogotipoEmpresa(report::Image& image)
{
    // A disabled image or a non-zero tag skips the load, so a report that sets its own picture can
    // keep it by setting the tag.
    if (!image.enabled || image.tag != 0) return;
    try {
        // Marked before the load, so a failed attempt also counts and is not repeated at the next
        // print.
        image.tag = 1;
        const std::optional<QImage> logo = GetLogotipoEmpresa();
        image.picture = logo ? *logo : QImage();
    } catch (...) {
        // A missing or unreadable logo never stops the report.
    }
}

// Adds a heading and its data text as a pair and returns false when the column had to be left out.
// The report's dataset must already be set, because the data text copies it here.
bool AdicionaColunaListagem(report::Report& r, report::Band& headings, report::Band& detail,
                            const ColunaListagem& coluna, std::initializer_list<report::Element*> footerToMove,
                            report::Element* title)
{
    using namespace report;
    Label& label = headings.add<Label>();
    label.autoSize = false;
    label.caption = coluna.caption;
    label.width = coluna.width;
    label.font.bold = true;
    label.alignment = coluna.titleAlignment;
    label.transparent = true;
    // A heading wider than its column wraps at its blanks and the band grows
    // to show it; a word wider than the column may take most of the gap to
    // the next column, and ends in an ellipsis beyond it.
    label.wordWrap = true;
    label.stretch = true;
    label.ellipsis = true;
    label.overhang = report::Band::kGapPx - 2;
    label.top = 1;
    label.height = headings.height - 1;

    DBText& text = detail.add<DBText>();
    text.autoSize = false;
    text.dataSet = r.dataSet;
    text.fieldName = coluna.fieldName;
    text.width = label.width;
    // The heading's left is not assigned in this function; copying it together with the width
    // keeps the values under their heading.
    text.left = label.left;
    text.top = 0;
    text.height = detail.height;
    text.alignment = coluna.alignment;
    text.font = coluna.valueFont;

    // Tested only in portrait, so the page turns once at most. For example, in a band 718 wide, a
    // text at 650 with width 100 ends at 750 and triggers the turn.
    if (detail.width() < text.right() && r.orientation == Orientation::Portrait) {
        // Saved before the turn, because the title moves by the width the band gains.
        const double portraitWidth = detail.width();
        r.orientation = Orientation::Landscape;
        // Footer elements move by a fixed amount: the page number's box goes from 676 to 1004.
        for (Element* e : footerToMove) e->left += 328;
        if (title) title->left += detail.width() - portraitWidth;
    }
    // Checked again against the width after any turn. Heading and text are removed together so
    // that neither prints alone, and the page stays in landscape even if the column that turned it
    // is dropped.
    if (detail.width() < text.right()) {
        headings.remove(&label);
        detail.remove(&text);
        return false;
    }
    return true;
}
