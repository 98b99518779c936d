// TF_Relatorio_Default5 (see U_Relatorio_Default5.h).
#include "framework/U_Relatorio_Default5.h"

#include "framework/U_Relatorio_Default.h"

TF_Relatorio_Default5::TF_Relatorio_Default5(ui::Component* owner, const std::string& name)
    : ui::Component(owner, name), report::Report(report::Units::Pixels)
{
    using namespace report;
    margins = {10, 10, 10, 10};
    font = Font::make("Arial", 10);
    const double bandWidth = printableWidth(); // 718

    QRBand2 = &addBand(BandType::PageHeader, "QRBand2");
    QRBand2->height = 66;
    QRImage1 = &QRBand2->add<Image>("QRImage1");
    QRImage1->left = 4;
    QRImage1->top = 2;
    QRImage1->width = 145;
    QRImage1->height = 61;
    QRImage1->stretch = true;
    QRLabel1 = &QRBand2->add<Label>("QRLabel1");
    QRLabel1->caption = "Título do Relatório";
    QRLabel1->font = Font::make("Arial", 14);
    QRLabel1->autoSize = false;
    QRLabel1->wordWrap = true;
    QRLabel1->stretch = true;
    QRLabel1->transparent = true;
    QRLabel1->alignment = Alignment::Right;
    QRLabel1->width = 157;
    QRLabel1->left = bandWidth - QRLabel1->width;
    QRLabel1->top = 40;
    QRLabel1->height = 22;
    QRShape1 = &QRBand2->add<Line>("QRShape1");
    QRShape1->left = 0;
    QRShape1->top = 64;
    QRShape1->width = bandWidth;
    QRShape1->enabled = false;

    QRBand4 = &addBand(BandType::PageFooter, "QRBand4");
    QRBand4->height = 33;
    QRBand4->topLine = true;
    QRShape2 = &QRBand4->add<Line>("QRShape2");
    QRShape2->left = 0;
    QRShape2->top = 0;
    QRShape2->width = bandWidth;
    QRShape2->enabled = false;
    auto footerText = [this](const char* n, const char* caption, double left) {
        Label& l = QRBand4->add<Label>(n);
        l.caption = caption;
        l.left = left;
        l.top = 4;
        return &l;
    };
    QRLabel4 = footerText("QRLabel4", " ORBEX - Sistemas Corporativos", 0);
    QRLabel5 = footerText("QRLabel5", "Emissão:", 393);
    QRSysData1 = &QRBand4->add<SysData>("QRSysData1");
    QRSysData1->data = SysDataKind::DateTime;
    QRSysData1->left = 451;
    QRSysData1->top = 4;
    QRSysData1->width = 68;
    QRLabel6 = footerText("QRLabel6", "Página:", 624);
    QRSysData2 = &QRBand4->add<SysData>("QRSysData2");
    QRSysData2->data = SysDataKind::PageNumber;
    QRSysData2->left = 672;
    QRSysData2->top = 4;
    QRSysData2->width = 46;
    QRSysData2->autoSize = false;
    QRSysData2->alignment = Alignment::Right;

    beforePrint = [this](Report& r, bool& print) { QuickRepBeforePrint(r, print); };
    QRBand2->beforePrint = [this](Band& b, bool& print) { QRBand2BeforePrint(b, print); };
}

void TF_Relatorio_Default5::QuickRepBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::QRBand2BeforePrint(report::Band&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default5::CarregaLogotipo() { CarregaLogotipoEmpresa(*QRImage1); }
