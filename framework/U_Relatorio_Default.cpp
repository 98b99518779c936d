// TF_Relatorio_Default (see U_Relatorio_Default.h).
#include "framework/U_Relatorio_Default.h"

#include "routines/U_Rotinas.h"

#include <QColor>

TF_Relatorio_Default::TF_Relatorio_Default(ui::Component* owner, const std::string& name)
    : ui::Component(owner, name), report::Report(report::Units::Pixels)
{
    using namespace report;
    margins = {10, 10, 10, 10};
    font = Font::make("Arial", 10);
    previewCaption = "Visualização de Impressão";
    const double bandWidth = printableWidth(); // 718

    QRBand2 = &addBand(BandType::PageHeader, "QRBand2");
    QRBand2->height = 49;
    QRImage1 = &QRBand2->add<Image>("QRImage1");
    QRImage1->left = 2;
    QRImage1->top = 2;
    QRImage1->width = 146;
    QRImage1->height = 41;
    QRImage1->stretch = true;
    QRLabel1 = &QRBand2->add<Label>("QRLabel1");
    QRLabel1->caption = "Título do Relatório";
    QRLabel1->font = Font::make("Tahoma", 14);
    QRLabel1->autoSize = false;
    QRLabel1->wordWrap = true;
    QRLabel1->stretch = true;
    QRLabel1->transparent = true;
    QRLabel1->alignment = Alignment::Right;
    QRLabel1->width = 153;
    QRLabel1->left = bandWidth - QRLabel1->width;
    QRLabel1->top = 20;
    QRLabel1->height = 23;
    QRShape1 = &QRBand2->add<Line>("QRShape1");
    QRShape1->left = 0;
    QRShape1->top = 46;
    QRShape1->width = bandWidth;
    QRShape1->enabled = false;

    QRBand4 = &addBand(BandType::PageFooter, "QRBand4");
    QRBand4->height = 34;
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
        l.font.size = 10;
        return &l;
    };
    QRLabel4 = footerText("QRLabel4", "ORBEX - Sistemas Corporativos", -2);
    QRLabel5 = footerText("QRLabel5", "Emissão:", 435);
    QRSysData1 = &QRBand4->add<SysData>("QRSysData1");
    QRSysData1->data = SysDataKind::DateTime;
    QRSysData1->left = 496;
    QRSysData1->top = 4;
    QRSysData1->width = 120;
    QRSysData1->font.size = 10;
    QRLabel6 = footerText("QRLabel6", "Página:", 624);
    QRSysData2 = &QRBand4->add<SysData>("QRSysData2");
    QRSysData2->data = SysDataKind::PageNumber;
    QRSysData2->left = 676;
    QRSysData2->top = 4;
    QRSysData2->width = 42;
    QRSysData2->autoSize = false;
    QRSysData2->alignment = Alignment::Right;
    QRSysData2->font.size = 10;

    beforePrint = [this](Report& r, bool& print) { F_Relatorio_DefaultBeforePrint(r, print); };
}

void TF_Relatorio_Default::F_Relatorio_DefaultBeforePrint(report::Report&, bool&) { CarregaLogotipo(); }

void TF_Relatorio_Default::CarregaLogotipo() { CarregaLogotipoEmpresa(*QRImage1); }

void CarregaLogotipoEmpresa(report::Image& image)
{
    if (!image.enabled || image.tag != 0) return;
    try {
        image.tag = 1;
        const std::optional<QImage> logo = GetLogotipoEmpresa();
        image.picture = logo ? *logo : QImage();
    } catch (...) {
        // A missing or unreadable logo never stops the report.
    }
}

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
    label.top = 1;
    label.height = headings.height - 1;

    DBText& text = detail.add<DBText>();
    text.autoSize = false;
    text.dataSet = r.dataSet;
    text.fieldName = coluna.fieldName;
    text.width = label.width;
    text.left = label.left;
    text.top = 0;
    text.height = detail.height;
    text.alignment = coluna.alignment;
    text.font = coluna.valueFont;

    if (detail.width() < text.right() && r.orientation == Orientation::Portrait) {
        const double portraitWidth = detail.width();
        r.orientation = Orientation::Landscape;
        for (Element* e : footerToMove) e->left += 328;
        if (title) title->left += detail.width() - portraitWidth;
    }
    if (detail.width() < text.right()) {
        headings.remove(&label);
        detail.remove(&text);
        return false;
    }
    return true;
}
