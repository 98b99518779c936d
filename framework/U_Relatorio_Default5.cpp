// TF_Relatorio_Default5 (see U_Relatorio_Default5.h).
#include "framework/U_Relatorio_Default5.h"

#include "framework/U_Relatorio_Default.h"

// Supplies the taller page's measurements to the shared page builder, then hooks the logo loader
// to two before-print events. Whichever event fires first loads the logo; the other finds the
// image's tag already set and changes nothing.
TF_Relatorio_Default5::TF_Relatorio_Default5(ui::Component* owner, const std::string& name)
    : ui::Component(owner, name), report::Report(report::Units::Pixels)
{
    MedidasPaginaListagem m;
    m.alturaCabecalho = 66;
    m.logoLeft = 4;
    m.logoWidth = 145;
    m.logoHeight = 61;
    m.fonteTitulo = report::Font::make("Arial", 14);
    m.tituloWidth = 157;
    m.tituloTop = 40;
    m.tituloHeight = 22;
    // The logo starts at 2 and is 61 high, so it ends at 63, just above this line.
    m.linhaTop = 64;
    m.alturaRodape = 33;
    m.fabricante = " ORBEX - Sistemas Corporativos";
    m.fabricanteLeft = 0;
    m.emissaoLeft = 393;
    m.dataLeft = 451;
    m.dataWidth = 68;
    m.paginaLeft = 624;
    m.numeroLeft = 672;
    // 672 + 46 = 718, the width of 190 mm at 96 pixels per inch.
    m.numeroWidth = 46;
    MontaPaginaListagem(*this, *this, m);
    beforePrint = [this](Report& r, bool& print) { QuickRepBeforePrint(r, print); };
    // QRBand2 is null until MontaPaginaListagem has run, so this hook must follow it.
    QRBand2->beforePrint = [this](report::Band& b, bool& print) { QRBand2BeforePrint(b, print); };
}

void TF_Relatorio_Default5::QuickRepBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::QRBand2BeforePrint(report::Band&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::CarregaLogotipo() { CarregaLogotipoEmpresa(*QRImage1); }
