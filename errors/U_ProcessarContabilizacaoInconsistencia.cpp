// TF_ProcessarContabilizacaoInconsistencia (see U_ProcessarContabilizacaoInconsistencia.h).
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"

#include "routines/U_Rotinas.h"
#include "platform/base/datetime.h"

#include <QColor>

// Lists the rows of the accounting inconsistency table in a read-only grid and prints the same
// rows as a report. One query feeds both: the constructor builds the query first, then the data
// source and grid on it, and last the report, which takes the query as its data set. FormCreate
// opens the query and prepares the company and period texts, which stay in two strings until
// RelatorioBeforePrint copies them into the page header. On the way out the data source is
// detached before the query is destroyed.
TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(ui::Component* owner,
                                                                                   const std::string& name)
    : TF_Single_Form5(owner, name)
{
    setCaption("Inconsistências Contábeis");
    setClientSize(885, 560);
    setBorderStyle(ui::BorderStyle::Sizeable);
    setBorderIcons(ui::biSystemMenu | ui::biMinimize | ui::biMaximize);

    // The form owns the query through query_, and Q_Inconsistencia is only a plain view of it.
    // query_ is declared before relatorio_, and members are destroyed in reverse order, so the
    // report, which points at the query, goes first.
    query_ = std::make_unique<db::Query>("Q_Inconsistencia");
    Q_Inconsistencia = query_.get();
    Q_Inconsistencia->databaseName = "Data_Base";
    // There is no where clause: every row in the table is listed, by date and then by kind.
    // DESCRICAO is the first 250 characters of the error text for the grid, while i.* also brings
    // the whole DESCRICAO_ERRO, which the report prints.
    Q_Inconsistencia->sql().assign({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                                    "  from orbex_fis.inconsistencia_contabilizacao i", "order by i.data,",
                                    "         i.especie", " "});
    DS_Inconsistencia = new ui::DataSource(this, "DS_Inconsistencia", Q_Inconsistencia);

    ToolButton1 = new ui::ToolButton(this, ToolBar1, "ToolButton1", ui::ToolButton::Style::Divider);
    B_Imprime = new ui::SpeedButton(this, ToolBar1, "B_Imprime");
    B_Imprime->setCaption("&Imprime");
    B_Imprime->setHint("Imprimir o relatório");
    B_Imprime->flat = true;
    B_Imprime->setLayout(ui::GlyphLayout::Top);
    // The font is a copy, so the colour and weight reach the button only through setFont.
    ui::Font buttonFont = B_Imprime->font();
    buttonFont.color = ui::clNavy;
    buttonFont.bold = true;
    B_Imprime->setFont(buttonFont);
    // The lambda calls a virtual method, so a derived window can override B_ImprimeClick without
    // touching the wiring.
    B_Imprime->onClick = [this](ui::Component* s) { B_ImprimeClick(s); };

    cxGrid1 = new ui::CxGrid(this, this, "cxGrid1");
    cxGrid1->setAlign(ui::Align::Client);
    cxGrid1DBTableView1 = new ui::CxGridDBTableView(this, cxGrid1, "cxGrid1DBTableView1");
    cxGrid1DBTableView1->dataController().setDataSource(DS_Inconsistencia);
    cxGrid1DBTableView1->editing = false;
    cxGrid1DBTableView1->groupByBox = false;
    cxGrid1DBTableView1->setFooter(true);
    // Gives every column the same treatment, a centred header and no editing. The field name must
    // match a column of the query's result, so a renamed alias in the SQL has to be changed here
    // too.
    auto column = [this](const char* n, const char* caption, const char* field, int width) {
        ui::CxGridDBColumn* c = cxGrid1DBTableView1->createColumn(n);
        c->setCaption(caption);
        c->setFieldName(field);
        c->setWidth(width);
        c->setHeaderAlignment(ui::Alignment::Center);
        c->setEditable(false);
        return c;
    };
    cxGrid1DBTableView1CODIGO_EMPRESA = column("cxGrid1DBTableView1CODIGO_EMPRESA", "Empresa", "CODIGO_EMPRESA", 76);
    cxGrid1DBTableView1DATA = column("cxGrid1DBTableView1DATA", "Data", "DATA", 74);
    cxGrid1DBTableView1CHAVE = column("cxGrid1DBTableView1CHAVE", "Chave", "CHAVE", 69);
    cxGrid1DBTableView1ESPECIE = column("cxGrid1DBTableView1ESPECIE", "Espécie", "ESPECIE", 126);
    cxGrid1DBTableView1DOCUMENTO = column("cxGrid1DBTableView1DOCUMENTO", "Documento", "DOCUMENTO", 146);
    // The description takes the rest of the grid's width.
    cxGrid1DBTableView1DESCRICAO = column("cxGrid1DBTableView1DESCRICAO", "Descrição", "DESCRICAO", 885 - 491 - 30);
    // The count shows in the grid footer that setFooter(true) turned on above.
    cxGrid1DBTableView1CODIGO_EMPRESA->setFooterSummary(ui::SummaryKind::Count, "Total:,0");

    // Must come after the query is created, because the report stores Q_Inconsistencia as its data
    // set.
    criaRelatorio();

    onShow = [this](ui::Component* s) { FormShow(s); };
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The data source goes with the form's components; it must not outlive the query.
    if (DS_Inconsistencia) DS_Inconsistencia->setDataSet(nullptr);
}

// Detaches the data source while both it and the query still exist, and only then lets the base
// class tear down. Clearing the pointer afterwards makes the destructor's own check skip it; that
// check serves when this method has not run.
void TF_ProcessarContabilizacaoInconsistencia::beforeDestruction()
{
    if (DS_Inconsistencia) DS_Inconsistencia->setDataSet(nullptr);
    TF_Single_Form5::beforeDestruction();
    DS_Inconsistencia = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::criaRelatorio()
{
    using namespace report;
    relatorio_ = std::make_unique<Report>(Units::Millimetres);
    Relatorio = relatorio_.get();
    Relatorio->setPaperSize(210.079, 296.863);
    Relatorio->margins = {6.35, 6.35, 6.35, 19.05};
    Relatorio->font = Font::make("Arial", 8);
    Relatorio->dataSet = Q_Inconsistencia; // the pipeline Q_Relatorio: the grid's rows, in its order
    Relatorio->previewCaption = "Relação Inconsistências Contabilização";
    Relatorio->beforePrint = [this](Report& r, bool& print) { RelatorioBeforePrint(r, print); };

    // Returns the label so that the caller can keep or adjust it. The label belongs to the band,
    // so a kept pointer such as pplbEmpresa is good only as long as relatorio_ lives.
    auto label = [](Band& b, const std::string& caption, double left, double top, double size, bool italic = false) {
        Label& l = b.add<Label>();
        l.caption = caption;
        l.left = left;
        l.top = top;
        // Turns the point size into millimetres, one point being about 0.3528 mm, and adds a fifth
        // for line spacing: 8 points give about 3.39 mm and 14 points about 5.93 mm.
        l.height = size * 0.3528 * 1.2;
        l.font = Font::make("Arial", size, false, italic);
        l.transparent = true;
        return &l;
    };
    auto line = [](Band& b, double left, double top, double width) {
        Line& l = b.add<Line>();
        l.left = left;
        l.top = top;
        l.width = width;
        l.penWidth = 0.75;
    };

    Band& header = Relatorio->addBand(BandType::PageHeader, "ppHeaderBand1");
    header.height = 38.1;
    Label* title = label(header, "Relação Inconsistências Contabilização", 99.748, 11.377, 14);
    title->font.bold = true;
    // With a fixed width the right alignment has a box to work in: the title ends at 99.748 +
    // 97.102 = 196.85 mm.
    title->autoSize = false;
    title->alignment = Alignment::Right;
    title->width = 97.102;
    line(header, 0.265, 18.256, 202.142);
    label(header, "Empresa:", 0.794, 20.638, 9, true);
    // The dash is a placeholder that RelatorioBeforePrint replaces. The fixed width keeps a long
    // company name from widening the label.
    pplbEmpresa = label(header, "-", 15.610, 20.638, 9, true);
    pplbEmpresa->autoSize = false;
    pplbEmpresa->width = 113.242;
    label(header, "Período:", 2.117, 25.4, 9, true);
    pplbPeriodo = label(header, "-", 15.610, 25.4, 9, true);
    pplbPeriodo->autoSize = false;
    pplbPeriodo->width = 67.733;
    line(header, 0, 32.808, 202.142);
    line(header, 0, 37.306, 202.142);
    // Each heading is placed by hand and not tied to its field. Over a right-aligned field it sits
    // near the field's right end: Chave starts at 40.217, while its field runs from 30.956 to
    // 48.419. Moving a field below means moving its heading here.
    const std::pair<const char*, double> headings[] = {{"Empresa", 0.794},    {"Data", 13.229},
                                                       {"Chave", 40.217},     {"Espécie", 49.477},
                                                       {"Documento", 86.519}, {"Descrição", 107.950}};
    for (const auto& [caption, left] : headings) label(header, caption, left, 33.338, 8);

    Band& detail = Relatorio->addBand(BandType::Detail, "ppDetailBand1");
    detail.height = 3.704;
    // Every text field is as tall as the detail band, 3.704 mm, and has a fixed width, so one
    // column's value does not push into the next.
    auto field = [&detail](const char* name, double left, double width, bool right) {
        DBText& t = detail.add<DBText>();
        t.fieldName = name;
        t.left = left;
        t.top = 0;
        t.width = width;
        t.height = 3.704;
        t.autoSize = false;
        t.transparent = true;
        t.font = Font::make("Arial", 8);
        t.alignment = right ? Alignment::Right : Alignment::Left;
    };
    field("CODIGO_EMPRESA", 0.529, 11.113, true);
    field("DATA", 13.229, 16.933, false);
    field("CHAVE", 30.956, 17.463, true);
    field("ESPECIE", 49.213, 35.983, false);
    field("DOCUMENTO", 86.519, 20.638, false);
    // Uses the full DESCRICAO_ERRO rather than the 250-character DESCRICAO of the grid, so the
    // printed text can be longer than the one on screen.
    DBMemo& descricao = detail.add<DBMemo>();
    descricao.fieldName = "DESCRICAO_ERRO";
    descricao.left = 107.950;
    descricao.top = 0;
    descricao.width = 85.461;
    descricao.height = 3.704;
    descricao.transparent = true;
    descricao.font = Font::make("Arial", 8);

    Band& footer = Relatorio->addBand(BandType::PageFooter, "ppFooterBand1");
    footer.height = 5.027;
    line(footer, 0, 0, 202.142);
    label(footer, "Orbex - Sistemas Corporativos - RB", 0, 0.529, 9);
    label(footer, "Emissão:", 138.377, 0.529, 9);
    SysData& date = footer.add<SysData>();
    date.data = SysDataKind::Date;
    date.left = 153.723;
    date.top = 0.529;
    date.font = Font::make("Arial", 9);
    date.transparent = true;
    label(footer, "Pag.:", 178.859, 0.529, 9);
    SysData& page = footer.add<SysData>();
    page.data = SysDataKind::PageNumber;
    page.left = 194.998;
    page.top = 0.529;
    // The box runs from the number's left edge to the end of the footer line, 7.144 mm, so the
    // right-aligned page number finishes flush with that line.
    page.width = 202.142 - 194.998;
    page.autoSize = false;
    page.alignment = Alignment::Right;
    page.font = Font::make("Arial", 9);
    page.transparent = true;
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(ui::Component* Sender)
{
    // The query is open from the moment the form exists.
    Q_Inconsistencia->open();
    TF_Single_Form5::FormCreate(Sender);
    // The heading texts are taken once, when the form is created, and do not follow a later change
    // of company.
    const double empresa = GetEmpresaAtual().asFloat();
    sEmpresaContabil = GetNomeEmpresa(empresa);
    const std::string de = orbex::DateToStr(DataHoraServidor());
    const std::string ate = orbex::DateToStr(DataHoraServidor());
    // Both ends come from DataHoraServidor at creation time. The text is only a heading: the query
    // does not filter by it.
    sPeriodoContabil = de + " a " + ate;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(ui::Component*)
{
    // Only the base form's show step, which has nothing to do.
}

// Runs at print time because the labels are built in the constructor, before FormCreate has filled
// the strings. The print flag is left as it came.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(report::Report&, bool&)
{
    pplbEmpresa->caption = sEmpresaContabil;
    pplbPeriodo->caption = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(ui::Component*) { Relatorio->print(); }
