// TF_PesquisaGlobal5Report (see C_PesquisaGlobal5Report.h).
#include "lookup/C_PesquisaGlobal5Report.h"

#include "lookup/C_PesquisaBarra.h"

#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTableView>

// Runs a modal lookup that returns a list of strings, from one row or from the rows ticked in the
// grid. The caller fills parametrosPesquisa before each Open, which runs the statement, maps its
// columns onto a fixed set of grid columns and shows the dialog. FormShow then starts a first
// search; B_LocalizaClick rebuilds the statement from the same parameters and accepts a lone row
// by itself. After OK, Open gathers the values from Query. The parameters must survive until then,
// and are reset on each way out.
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

// Artwork of the three selection buttons: a box ticked, empty, or half ticked.
QPixmap Caixa(int tipo)
{
    QPixmap p(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before the box is drawn.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 0, 128), 1));
    g.setBrush(Qt::white);
    g.drawRect(1, 1, 13, 13);
    g.setPen(QPen(QColor(0, 0, 128), 2));
    // Type 0 gets the tick alone, type 2 the tick with a filled square over its lower right
    // corner, and type 1 falls through both tests and stays an empty box.
    if (tipo == 0 || tipo == 2) g.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 4)}));
    if (tipo == 2) g.fillRect(8, 8, 6, 6, QColor(0, 0, 128));
    return p;
}

// Shown by B_LocalizaClick when the status filter is offered and neither box is ticked.
const char* const kSituacao = "Informe uma das situações, \"Ativo\" ou \"Inativo\" !";

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(ui::Component* owner, const std::string& name)
    : ui::Form(owner, name)
{
    setCaption("Pesquisa ");
    setPosition(ui::FormPosition::Designed);
    setBounds(220, 140, 526, 380);
    setBorderIcons(ui::biSystemMenu);

    Query = std::make_unique<db::Query>("Query");
    Query->databaseName = "Data_Base";
    UpdateSQL1 = std::make_unique<db::UpdateSQL>();
    // Ticking a row edits and posts its SEL field. With cached updates those posts are held in the
    // data set, where Open reads the ticks back, instead of going straight to the database.
    Query->setCachedUpdates(true);
    Query->setUpdateObject(UpdateSQL1.get());

    // Has to come before B_Localiza, which is placed in ToolBar1 and uses the bold font returned
    // here.
    const ui::Font bold = CriaBarraOKCancela(*this);

    B_Localiza = new ui::SpeedButton(this, ToolBar1, "B_Localiza");
    B_Localiza->setCaption("&Localizar");
    B_Localiza->setHint("Localiza um registro");
    B_Localiza->setFont(bold);
    B_Localiza->setGlyph(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Starts disabled to match an empty search box; Word_SearchChange switches it from then on.
    B_Localiza->setEnabled(false);
    B_Localiza->onClick = [this](ui::Component* s) { B_LocalizaClick(s); };

    Panel1 = new ui::Panel(this, this, "Panel1");
    Panel1->setBounds(0, 34, clientWidth(), 64);
    Panel1->setAlign(ui::Align::Top);
    Panel1->setBevelOuter(ui::BevelCut::None);

    Label1 = new ui::Label(this, Panel1, "Label1");
    Label1->setBounds(8, 4, 40, 13);
    Label1->setCaption("Campo");
    ComboBox1 = new ui::ComboBox(this, Panel1, "ComboBox1");
    ComboBox1->setStyle(ui::ComboStyle::DropDownList);
    ComboBox1->setBounds(8, 19, 140, 21);
    Label1->focusControl = ComboBox1;

    Label2 = new ui::Label(this, Panel1, "Label2");
    Label2->setBounds(154, 4, 50, 13);
    Label2->setCaption("Operador");
    ComboBox2 = new ui::ComboBox(this, Panel1, "ComboBox2");
    ComboBox2->setStyle(ui::ComboStyle::DropDownList);
    ComboBox2->setBounds(154, 19, 90, 21);
    // Open selects item DefaultOperator - 1, so in this list 1 is "Iniciado" and 3 is "Contendo".
    // The selected text goes to ReescreveWhere as the operator.
    ComboBox2->setItems({"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"});
    Label2->focusControl = ComboBox2;

    Label3 = new ui::Label(this, Panel1, "Label3");
    Label3->setBounds(250, 4, 40, 13);
    Label3->setCaption("Valor");
    Word_Search = new ui::Edit(this, Panel1, "Word_Search");
    Word_Search->setBounds(250, 19, 268, 21);
    Word_Search->setTabStop(true);
    Word_Search->onChange = [this](ui::Component* s) { Word_SearchChange(s); };
    Word_Search->onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) {
        Word_SearchKeyDown(s, k, sh);
    };
    Label3->focusControl = Word_Search;

    RadioMaiuscula = new ui::RadioButton(this, Panel1, "RadioMaiuscula");
    RadioMaiuscula->setBounds(8, 44, 86, 17);
    RadioMaiuscula->setCaption("&Maiúsculas");
    RadioMaiuscula->setTabStop(true);
    RadioMinuscula = new ui::RadioButton(this, Panel1, "RadioMinuscula");
    RadioMinuscula->setBounds(98, 44, 86, 17);
    RadioMinuscula->setCaption("Mi&núsculas");
    RadioMinuscula->setTabStop(true);
    RadioIdentico = new ui::RadioButton(this, Panel1, "RadioIdentico");
    RadioIdentico->setBounds(188, 44, 80, 17);
    RadioIdentico->setCaption("&Idêntico");
    RadioIdentico->setTabStop(true);
    RadioMaiuscula->setChecked(true);

    pnlAtivo = new ui::Panel(this, Panel1, "pnlAtivo");
    pnlAtivo->setBounds(330, 41, 188, 22);
    pnlAtivo->setBevelOuter(ui::BevelCut::None);
    chkAtivos = new ui::CheckBox(this, pnlAtivo, "chkAtivos");
    chkAtivos->setBounds(4, 3, 70, 17);
    chkAtivos->setCaption("Ativos");
    chkAtivos->setTabStop(true);
    chkAtivos->onClick = [this](ui::Component* s) { chkAtivosClick(s); };
    chkInativos = new ui::CheckBox(this, pnlAtivo, "chkInativos");
    chkInativos->setBounds(84, 3, 80, 17);
    chkInativos->setCaption("Inativos");
    chkInativos->setTabStop(true);
    chkInativos->onClick = [this](ui::Component* s) { chkInativosClick(s); };

    pnlMultiplasSelecao = new ui::Panel(this, this, "pnlMultiplasSelecao");
    pnlMultiplasSelecao->setBounds(0, clientHeight() - 30, clientWidth(), 30);
    pnlMultiplasSelecao->setAlign(ui::Align::Bottom);
    pnlMultiplasSelecao->setBevelOuter(ui::BevelCut::None);
    b_SelecionarTodos = new ui::SpeedButton(this, pnlMultiplasSelecao, "b_SelecionarTodos");
    b_SelecionarTodos->setBounds(6, 3, 25, 25);
    b_SelecionarTodos->setHint("Selecionar Todos");
    b_SelecionarTodos->setGlyph(Caixa(0));
    b_SelecionarTodos->onClick = [this](ui::Component* s) { b_SelecionarTodosClick(s); };
    b_DesmarcarTodos = new ui::SpeedButton(this, pnlMultiplasSelecao, "b_DesmarcarTodos");
    b_DesmarcarTodos->setBounds(34, 3, 25, 25);
    b_DesmarcarTodos->setHint("Desmarcar Todos");
    b_DesmarcarTodos->setGlyph(Caixa(1));
    b_DesmarcarTodos->onClick = [this](ui::Component* s) { b_DesmarcarTodosClick(s); };
    b_InverterSelecao = new ui::SpeedButton(this, pnlMultiplasSelecao, "b_InverterSelecao");
    b_InverterSelecao->setBounds(62, 3, 25, 25);
    b_InverterSelecao->setHint("Inverter Seleção");
    b_InverterSelecao->setGlyph(Caixa(2));
    b_InverterSelecao->onClick = [this](ui::Component* s) { b_InverterSelecaoClick(s); };

    DataSource1 = new ui::DataSource(this, "DataSource1", Query.get());

    cxGrid1 = new ui::CxGrid(this, this, "cxGrid1");
    // The 128 is the 98 pixels above the grid plus the 30 of pnlMultiplasSelecao below it.
    cxGrid1->setBounds(0, 98, clientWidth(), clientHeight() - 128);
    cxGrid1->setAlign(ui::Align::Client);
    cxGrid1DBTableView1 = new ui::CxGridDBTableView(this, cxGrid1, "cxGrid1DBTableView1");
    cxGrid1DBTableView1->groupByBox = false;
    cxGrid1DBTableView1->dataController().setDataSource(DataSource1);
    grdColunSelecionado = cxGrid1DBTableView1->createColumn("grdColunSelecionado");
    // Open accepts a row as ticked when its SEL reads "1", so the checked value here and that
    // comparison have to agree.
    grdColunSelecionado->setCheckBox("1", "0");
    grdColunSelecionado->setWidth(41);
    grdColunSelecionado->setEditable(true);
    for (int i = 0; i < kColunasDados; ++i) {
        ui::CxGridDBColumn* c = cxGrid1DBTableView1->createColumn("cxGrid1DBTableView1Column" + std::to_string(i + 1));
        c->setEditable(false);
        c->setHeaderAlignment(ui::Alignment::Center);
        grdColunas[static_cast<size_t>(i)] = c;
    }
    grdAtivo = cxGrid1DBTableView1->createColumn("grdAtivo");
    grdAtivo->setEditable(false);
    // Stays hidden: it carries the name of the status field, which the cell drawing reads to
    // colour inactive rows.
    grdAtivo->setVisible(false);
    cxGrid1DBTableView1->onDblClick = [this](ui::Component* s) { cxGrid1DBTableView1DblClick(s); };
    cxGrid1DBTableView1->onCustomDrawCell = [this](ui::CxGridDBTableView* v, ui::CustomDrawCellInfo& info) {
        cxGrid1DBTableView1CustomDrawCell(v, info);
    };
    // The focused row's colours move with it.
    cxGrid1DBTableView1->onFocusedRecordChanged = [this](ui::Component*) { cxGrid1->view()->viewport()->update(); };

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Pesquisar1 = new ui::MenuItem(this, PopupMenu1, "Pesquisar1", "&Localizar", ui::TextToShortCut("F3"));
    Pesquisar1->onClick = [this](ui::Component* s) { Pesquisar1Click(s); };
    N1 = new ui::MenuItem(this, PopupMenu1, "N1", "-");
    OK1 = new ui::MenuItem(this, PopupMenu1, "OK1", "OK", ui::TextToShortCut("Enter"));
    OK1->onClick = [this](ui::Component* s) { OK1Click(s); };
    Cancela1 = new ui::MenuItem(this, PopupMenu1, "Cancela1", "Cancela", ui::TextToShortCut("Esc"));
    Cancela1->onClick = [this](ui::Component* s) { Cancela1Click(s); };
    setPopupMenu(PopupMenu1);

    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    Localizar1 = new ui::MenuItem(this, PopupMenu2, "Localizar1", "Localizar", ui::TextToShortCut("Enter"));
    Localizar1->onClick = [this](ui::Component* s) { Localizar1Click(s); };
    Word_Search->setPopupMenu(PopupMenu2);

    onCreate = [this](ui::Component* s) { FormCreate(s); };
    onShow = [this](ui::Component* s) { FormShow(s); };
    onCloseQuery = [this](ui::Component* s, bool& c) { FormCloseQuery(s, c); };
}

// Runs before the members are destroyed, so the components go while the Query that DataSource1
// points to still exists.
TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() { destroyComponents(); }

// Assigning a fresh structure resets each parameter to its initial value, so nothing from one
// lookup carries over to the next.
void TF_PesquisaGlobal5Report::LimpaParametros() { parametrosPesquisa = TParametrosPesquisa(); }

// Wraps the caller's statement as the derived table T, so outer conditions can use its result
// columns by name. The statement therefore has to be valid as a subquery. The two marks follow it
// for the rewriting functions. Assigning the whole text also drops the conditions of an earlier
// search.
void TF_PesquisaGlobal5Report::AbreConsulta()
{
    Query->close();
    Query->sql().assign(
        {"SELECT T.*  FROM (", parametrosPesquisa.Sql, ") T ", pesquisa::kMarcaWhere, pesquisa::kMarcaOrderBy});
    Query->open();
}

// Capitals are the fallback when neither of the two tested buttons is checked.
pesquisa::ModoCaixa TF_PesquisaGlobal5Report::modoCaixa() const
{
    if (RadioMinuscula->checked()) return pesquisa::ModoCaixa::Minusculas;
    if (RadioIdentico->checked()) return pesquisa::ModoCaixa::Identico;
    return pesquisa::ModoCaixa::Maiusculas;
}

// An empty optional means that the dialog was cancelled or never shown; an OK gives a list, which
// can be empty. Errors raised by the dialog itself are rethrown, those before it are reported to
// the user, and those while reading the rows end the list early.
std::optional<std::vector<std::string>> TF_PesquisaGlobal5Report::Open()
{
    std::optional<std::vector<std::string>> lista;
    bool mostrando = false;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multiplos = p.utilizaMultiplasSelecao;
        multiplos_ = multiplos;

        // 1-3. The panels by mode and by active-state column.
        pnlMultiplasSelecao->setVisible(multiplos);
        grdColunSelecionado->setVisible(multiplos);
        // 4-5. The statement runs; the search is offered.
        AbreConsulta();
        // The word ATIVO in the statement turns the filter on only when its
        // result has a column of that name (a condition such as
        // NOME <> 'INATIVO' has none, and the filter would fail every search).
        if (p.nomeCampoAtivo.empty() && orbex::AsciiUpper(p.Sql).find("ATIVO") != std::string::npos) {
            // Needs the opened result, because the field names are known only after AbreConsulta
            // has run.
            for (int i = 0; i < Query->fieldCount(); ++i)
                if (orbex::AsciiUpper(Query->field(i).fieldName()) == "ATIVO") p.nomeCampoAtivo = "ATIVO";
        }
        // The panel's visibility doubles as the switch for the status filter: B_LocalizaClick and
        // the cell drawing both test it.
        pnlAtivo->setVisible(!p.nomeCampoAtivo.empty());
        if (!p.nomeCampoAtivo.empty()) grdAtivo->setFieldName(p.nomeCampoAtivo);
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->enabled = true;

        // 6. Column list and grid columns.
        const int colunas = Query->fieldCount();
        // The list built below has kColunasDados + 2 places: the tick column, the data columns and
        // the status column. With multiple selection the query fills it from place 0; otherwise
        // place 0 is skipped, which leaves one fewer. The check that follows keeps the indexing
        // inside the list.
        const int maximo = multiplos ? kColunasDados + 2 : kColunasDados + 1;
        if (colunas > maximo)
            throw orbex::Exception("A consulta tem " + std::to_string(colunas) + " colunas; o máximo é " +
                                   std::to_string(maximo));
        std::vector<ui::CxGridDBColumn*> grade;
        grade.push_back(grdColunSelecionado);
        for (auto* c : grdColunas) grade.push_back(c);
        grade.push_back(grdAtivo);

        ComboBox1->clear();
        int ativo = -1, selecao = -1;
        for (int i = 0; i < colunas; ++i) {
            const std::string nome = Query->field(i).fieldName();
            ComboBox1->add(nome);
            const std::string maiusculo = orbex::AsciiUpper(nome);
            // The field name is put in capitals but the parameter is not, so a caller that sets
            // nomeCampoAtivo has to write it in capitals to match.
            if (maiusculo == p.nomeCampoAtivo) ativo = i;
            if (multiplos) {
                if (maiusculo == "SEL") selecao = i;
                // The query's first column lands on the tick column, so with multiple selection
                // the statement is expected to return SEL first.
                grade[static_cast<size_t>(i)]->setFieldName(nome);
            } else {
                grade[static_cast<size_t>(i) + 1]->setFieldName(nome);
            }
        }
        // 7. The active-state column is not searched.
        if (ativo >= 0) {
            ComboBox1->remove(ativo);
            // Removing an entry shifts those after it: with ATIVO at 0 and SEL at 2, SEL is now at
            // 1.
            if (selecao > ativo) --selecao;
        }
        // 8. Data columns in use are shown, the others hidden.
        const int n = ComboBox1->count();
        // SEL is still counted here, which is why it leaves the list later. For ID, NOME, ATIVO
        // without multiple selection, n is 2 and places 1 and 2 show. For SEL, ID, NOME, ATIVO
        // with it, n is 3 and again places 1 and 2 show, place 0 being the ticks. Both cases have
        // the status column last.
        const int primeiraOculta = multiplos ? n : n + 1;
        for (int i = 1; i <= kColunasDados; ++i) grade[static_cast<size_t>(i)]->setVisible(i < primeiraOculta);
        // 9-10. Headers and widths.
        if (multiplos) grdColunSelecionado->setCaption("");
        // Up to three entries share the grid's width; from four on, each column takes the width
        // that suits its contents. SEL counts as one of them, the status column does not.
        if (ComboBox1->count() > 3) {
            cxGrid1DBTableView1->setColumnAutoWidth(false);
            cxGrid1DBTableView1->applyBestFit();
        } else {
            cxGrid1DBTableView1->setColumnAutoWidth(true);
        }
        // 11-12. SEL is not searched either; the starting column and operator.
        if (selecao >= 0) ComboBox1->remove(selecao);
        // DefaultField counts the entries left after the status column and SEL are gone: for SEL,
        // ID, NOME, a 1 starts on ID. Both boxes are set before showModal because the first
        // search, started by FormShow, reads them.
        ComboBox1->setItemIndex(p.DefaultField - 1);
        ComboBox2->setItemIndex(p.DefaultOperator - 1);

        // 13. The dialog; its own failures go to the application's handler.
        mostrando = true;
        const ui::ModalResult r = showModal();
        mostrando = false;

        // 14. The list.
        if (r == ui::ModalResult::OK) {
            // Filled before any row is read, so the handler below can tell a failure while reading
            // from one before the dialog.
            lista.emplace();
            // With multiple selection SEL takes field 0, so ResultField is already the right
            // index: in SEL, ID, NOME a 1 is ID. Without it, 1 has to become field 0.
            const int coluna = multiplos ? p.ResultField : p.ResultField - 1;
            if (Query->active() && !Query->isEmpty()) {
                if (!multiplos) {
                    const db::Value v = Query->field(coluna).value();
                    // Null values are left out, so the list can be shorter than the number of
                    // accepted rows.
                    if (!v.isNull()) lista->push_back(v.asString());
                } else {
                    Query->first();
                    // A lone row counts without a tick, because B_LocalizaClick accepts it before
                    // the user could have ticked it.
                    if (Query->recordCount() == 1) {
                        const db::Value v = Query->field(coluna).value();
                        if (!v.isNull()) lista->push_back(v.asString());
                    } else {
                        db::Field* sel = Query->findField("SEL");
                        if (!sel) sel = &Query->field(0);
                        for (Query->first(); !Query->eof(); Query->next()) {
                            if (sel->value().asString() != "1") continue;
                            const db::Value v = Query->field(coluna).value();
                            if (!v.isNull()) lista->push_back(v.asString());
                        }
                    }
                }
            }
            // Comes after the reading, which still needs ResultField.
            LimpaParametros();
        }
    } catch (...) {
        if (mostrando) {
            LimpaParametros();
            Query->close();
            throw;
        }
        LimpaParametros();
        if (!lista) {
            // The dialog never showed (the statement failed, too many columns):
            // the user is told why, as every other lookup tells it.
            try {
                // An error while closing is dropped so that it does not hide the first one, which
                // still has to reach the user.
                Query->close();
            } catch (...) {}
            ui::Application* app = application();
            if (!app) app = ui::Application::current();
            // Once the inner handler has ended, current_exception is again the error that stopped
            // the lookup.
            if (app) app->handleException(this, std::current_exception());
        }
        // Failures while reading the list: what was gathered.
    }
    try {
        // Has its own try so that a failure to close does not lose the list already gathered.
        Query->close();
    } catch (...) {}
    return lista;
}

void TF_PesquisaGlobal5Report::FormCreate(ui::Component*) { LimpaParametros(); }

// Sets both boxes with their click handlers taken off, so that a change made here cannot start a
// search through them; the handlers are put back afterwards.
void TF_PesquisaGlobal5Report::marcaSituacao(bool ativos, bool inativos)
{
    auto a = chkAtivos->onClick, i = chkInativos->onClick;
    chkAtivos->onClick = nullptr;
    chkInativos->onClick = nullptr;
    chkInativos->setChecked(inativos);
    chkAtivos->setChecked(ativos);
    chkAtivos->onClick = a;
    chkInativos->onClick = i;
}

// Selects the text so that typing replaces it. The boxes are set to active rows before the search,
// which reads them. The handler is called directly, not through the button, so the first search
// also runs while the button is disabled for an empty box. It may find a single row and accept it
// during the show.
void TF_PesquisaGlobal5Report::FormShow(ui::Component*)
{
    setActiveControl(Word_Search);
    Word_Search->selectAll();
    marcaSituacao(true, false);
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::FormCloseQuery(ui::Component*, bool& CanClose)
{
    // After OK the parameters are kept, since Open still has to read ResultField; Open then clears
    // them itself.
    if (modalResult() != ui::ModalResult::OK) LimpaParametros();
    CanClose = true;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(ui::Component*)
{
    // With neither situation chosen the search stops here, and the rows already in the grid stay.
    if (pnlAtivo->visible() && !chkAtivos->checked() && !chkInativos->checked()) {
        ui::MessageDlg(kSituacao, ui::MsgKind::Information, ui::MsgButtons::OK);
        return;
    }
    {
        // Starts from the plain statement each time; otherwise the status line added below would
        // pile up from one search to the next.
        AbreConsulta();
        // Lives until the end of this block, so the wait cursor is gone before a lone row is
        // accepted below.
        ui::CursorScope espera(ui::CursorShape::SQLWait);
        const std::string coluna = ComboBox1->text();
        pesquisa::ReescreveWhere(Query->sql(), coluna, modoCaixa(), ComboBox2->text(), Word_Search->text());
        if (pnlAtivo->visible()) {
            const std::string& nome = parametrosPesquisa.nomeCampoAtivo;
            std::string linha;
            // With only "Ativos" ticked and the field ATIVO, the line is " AND ATIVO = 1 ". With
            // both boxes ticked neither test holds and an empty line is added, which filters
            // nothing. Since the line begins with AND, it relies on a condition standing before it
            // in the text.
            if (chkAtivos->checked() && !chkInativos->checked()) linha = " AND " + nome + " = 1 ";
            if (!chkAtivos->checked() && chkInativos->checked()) linha = " AND " + nome + " = 0 ";
            Query->sql().add(linha);
        }
        Query->close();
        Query->open();
    }
    // A single row is accepted at once.
    if (Query->isEmpty()) return;
    // Counts by stepping, and stops at the second step so that a long result is not read through.
    // One row gives one step and then the end, so it is accepted; with two or more, the second
    // step returns to the first row and leaves the choice to the user.
    Query->first();
    int passos = 0;
    while (!Query->eof()) {
        Query->next();
        if (++passos == 2) {
            Query->first();
            return;
        }
    }
    if (passos == 1) B_OK->click();
}

void TF_PesquisaGlobal5Report::B_OKClick(ui::Component*) { setModalResult(ui::ModalResult::OK); }

void TF_PesquisaGlobal5Report::B_CancelaClick(ui::Component*) { setModalResult(ui::ModalResult::Cancel); }

void TF_PesquisaGlobal5Report::Word_SearchChange(ui::Component*)
{
    // Follows the text at each change, so the button is enabled exactly while the box holds
    // something.
    B_Localiza->setEnabled(!Word_Search->text().empty());
}

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(ui::Component*, unsigned short& Key, ui::ShiftState)
{
    if (Key == ui::VK_RETURN) B_Localiza->click();
}

// Calls the handler directly, so changing the filter searches again even when the search box is
// empty and the button disabled.
void TF_PesquisaGlobal5Report::chkAtivosClick(ui::Component*) { B_LocalizaClick(B_Localiza); }

void TF_PesquisaGlobal5Report::chkInativosClick(ui::Component*) { B_LocalizaClick(B_Localiza); }

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(ui::Component*)
{
    if (!Query->active() || Query->isEmpty()) return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        // The double-clicked row is ticked and posted before OK, because Open collects rows by
        // their tick. Rows ticked earlier are returned along with it.
        Query->edit();
        (Query->findField("SEL") ? *Query->findField("SEL") : Query->field(0)).setValue(db::Value(1));
        Query->post();
    }
    B_OK->click();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(ui::CxGridDBTableView*, ui::CustomDrawCellInfo& Info)
{
    // The focused row is settled first and returns, so its white text is not replaced by the red
    // of an inactive row.
    const bool focado = Query->active() && Info.row == Query->currentRow();
    if (focado) {
        Info.textColor = ui::clWhite;
        Info.backgroundColor = corFundoFocado();
        return;
    }
    Info.textColor = ui::clBlack;
    Info.backgroundColor = ui::clWindow;
    // Tests valueOf before calling it. A status other than "1" turns the text red, not just a 0.
    if (pnlAtivo->visible() && Info.valueOf && Info.valueOf(grdAtivo->fieldName()).asString() != "1")
        Info.textColor = ui::clRed;
}

// Writes the tick of each row in the current result, so rows excluded by the search are not
// touched. The bookmark brings the user back to the row where they were.
void TF_PesquisaGlobal5Report::marca(Marca m)
{
    if (!Query->active() || Query->isEmpty()) return;
    const db::Dataset::Bookmark atual = Query->bookmark();
    db::Field& sel = Query->findField("SEL") ? *Query->findField("SEL") : Query->field(0);
    // Keeps the grid from following the cursor through the whole loop. Each path out from here has
    // to enable the controls again, including the one that rethrows.
    Query->disableControls();
    try {
        for (Query->first(); !Query->eof(); Query->next()) {
            Query->edit();
            switch (m) {
            case Marca::Todos:
                sel.setValue(db::Value(1));
                break;
            case Marca::Nenhum:
                sel.setValue(db::Value(0));
                break;
            case Marca::Inverte:
                // Turns 1 into 0 and 0 into 1; any other nonzero value also becomes 0.
                sel.setValue(db::Value(sel.value().asFloat() != 0 ? 0 : 1));
                break;
            }
            Query->post();
        }
        Query->gotoBookmark(atual);
    } catch (...) {
        Query->enableControls();
        throw;
    }
    Query->enableControls();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(ui::Component*) { marca(Marca::Todos); }

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(ui::Component*) { marca(Marca::Nenhum); }

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(ui::Component*) { marca(Marca::Inverte); }

// The menu items click the buttons, so shortcut and mouse end in the same handlers.
void TF_PesquisaGlobal5Report::Pesquisar1Click(ui::Component*) { B_Localiza->click(); }

void TF_PesquisaGlobal5Report::OK1Click(ui::Component*) { B_OK->click(); }

void TF_PesquisaGlobal5Report::Cancela1Click(ui::Component*) { B_Cancela->click(); }

void TF_PesquisaGlobal5Report::Localizar1Click(ui::Component*)
{
    B_Localiza->click();
    // The search may have accepted a lone row and set the modal result; the focus moves to the
    // grid only if the dialog is staying open.
    if (modalResult() == ui::ModalResult::None && cxGrid1->canFocus()) setActiveControl(cxGrid1);
}
