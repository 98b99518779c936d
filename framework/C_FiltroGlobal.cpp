// TF_FiltroGlobal (see C_FiltroGlobal.h).
#include "framework/C_FiltroGlobal.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "routines/U_Rotinas.h"

#include <QApplication>
#include <QStyle>

#include <ctime>

// Lets a user build a criterion and sort keys for a query and turns them into a complete, tested
// SELECT. The caller first sets SQL_MAINTABLE, MemoWhere, CONDICAO_EXTRA and ListFieldOrderSelect,
// then calls Filtro, which saves the parameters and fills the field lists. The operator buttons
// append text to MemoWhere, with typed values converted by ValorFiltroSQL. B_OKClick joins the
// pieces in ResultCommand and tries them on Query1 before the result is accepted. This pointer
// refers to the dialog while executaFiltro runs it.
TF_FiltroGlobal* F_FiltroGlobal = nullptr;

namespace {

// An empty hint means none is set, but the pointer is read and must not be null.
ui::SpeedButton* Operador(ui::Form* form, ui::Control* parent, const char* name, const char* caption, const char* hint,
                          int left, int top, int width)
{
    auto* b = new ui::SpeedButton(form, parent, name);
    b->setCaption(caption);
    if (*hint) b->setHint(hint);
    b->setBounds(left, top, width, 24);
    return b;
}

ui::Label* Rotulo(ui::Form* form, ui::Control* parent, const char* name, const char* caption, int left, int top)
{
    auto* l = new ui::Label(form, parent, name);
    l->setCaption(caption);
    l->setLeft(left);
    l->setTop(top);
    return l;
}

// A date typed in the short date format (day, month and year separated by
// '/'; the year may have two digits or be left out, meaning this year).
bool LeData(const std::string& texto, double& data)
{
    std::vector<int> partes;
    std::string t = orbex::Trim(texto);
    // The result in data is written just before the successful return, so a refused text leaves
    // the caller's value as it was.
    if (t.empty()) return false;
    size_t i = 0;
    // The <= gives one more round after a trailing separator: "10/5/" ends with an empty part and
    // is refused. Without that separator, i moves past the size and the loop ends.
    while (i <= t.size()) {
        size_t fim = t.find('/', i);
        if (fim == std::string::npos) fim = t.size();
        const std::string parte = orbex::Trim(t.substr(i, fim - i));
        // The limit of four characters, with the digit test below, keeps stoi within range and
        // free of exceptions.
        if (parte.empty() || parte.size() > 4) return false;
        for (char c : parte)
            if (c < '0' || c > '9') return false;
        partes.push_back(std::stoi(parte));
        i = fim + 1;
    }
    if (partes.size() < 2 || partes.size() > 3) return false;
    const orbex::DateParts hoje = orbex::DecodeDateTime(orbex::Now());
    // With two parts, "10/5" means 10 May of the current year.
    int ano = partes.size() == 3 ? partes[2] : hoje.year;
    // The part's value decides, not its length: "0024" is also treated as a two-digit year, while
    // "999" is taken as the year 999.
    if (partes.size() == 3 && ano < 100) {
        // Two-digit years fall within fifty years either side of today.
        const int seculo = hoje.year / 100 * 100;
        // If today is in 2024, "74" gives 2074 and stays, while "75" gives 2075, above the limit
        // of 2074, and becomes 1975. Late in a century the other correction applies: in 2060, "05"
        // gives 2005 and becomes 2105.
        ano += seculo;
        if (ano > hoje.year + 50) ano -= 100;
        if (ano <= hoje.year - 50) ano += 100;
    }
    const int mes = partes[1], dia = partes[0];
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1) return false;
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
    const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
    const int maximo = dias[mes - 1] + (mes == 2 && bissexto ? 1 : 0);
    // Refuses days the month does not have, such as 31/4 or 29/2 in a common year, instead of
    // letting them roll into the next month.
    if (dia > maximo) return false;
    orbex::DateParts p;
    p.year = ano;
    p.month = mes;
    p.day = dia;
    data = orbex::EncodeDateTime(p);
    return true;
}

} // namespace

// Doubles the apostrophes so that a value cannot end the SQL literal early: D'agua becomes
// D''agua. The enclosing quotes are left to the callers, because ExpressaoLike has to put its %
// signs inside them.
std::string LiteralSQL(const std::string& valor) { return orbex::ReplaceAll(valor, "'", "''"); }

TF_FiltroGlobal::TF_FiltroGlobal(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("Filtro");
    setBorderStyle(ui::BorderStyle::Dialog);
    setBorderIcons(ui::biSystemMenu);
    setPosition(ui::FormPosition::ScreenCenter);
    keyPreview = true;
    ui::Font fonte;
    fonte.name = "MS Sans Serif";
    fonte.size = 8;
    setFont(fonte);
    setClientSize(560, 400);

    Panel_ToolBar = new ui::Panel(this, this, "Panel_ToolBar");
    Panel_ToolBar->setBounds(0, 0, clientWidth(), 37);
    Panel_ToolBar->setAlign(ui::Align::Top);
    Panel_ToolBar->setColor(ui::clWhite);
    Panel_ToolBar->setBevelOuter(ui::BevelCut::None);
    ToolBar1 = new ui::ToolBar(this, Panel_ToolBar, "ToolBar1");
    ToolBar1->setBounds(0, 5, clientWidth(), 29);
    ToolBar1->setAlign(ui::Align::Top);
    ToolBar1->setButtonHeight(26);
    ToolBar1->setButtonWidth(70);
    ToolBar1->setColor(ui::clWhite);
    // A copy of the form's font, taken after setFont above so that the buttons share its face and
    // size.
    ui::Font negrito = font();
    negrito.bold = true;
    negrito.color = ui::clNavy;
    B_OK = new ui::SpeedButton(this, ToolBar1, "B_OK");
    B_OK->setCaption("&OK");
    B_OK->setFont(negrito);
    B_OK->setGlyph(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
    B_OK->setLayout(ui::GlyphLayout::Top);
    B_OK->onClick = [this](ui::Component* s) { B_OKClick(s); };
    B_Cancela = new ui::SpeedButton(this, ToolBar1, "B_Cancela");
    B_Cancela->setCaption("&Cancela");
    B_Cancela->setFont(negrito);
    B_Cancela->setGlyph(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    B_Cancela->setLayout(ui::GlyphLayout::Top);
    B_Cancela->onClick = [this](ui::Component* s) { B_CancelaClick(s); };

    PageControl1 = new ui::PageControl(this, this, "PageControl1");
    // The pages take what the tool bar leaves: 400 - 37 = 363 pixels of height.
    PageControl1->setBounds(0, 37, clientWidth(), clientHeight() - 37);
    PageControl1->setAlign(ui::Align::Client);

    // Page 1: the criterion.
    TabSheet1 = new ui::TabSheet(this, PageControl1, "TabSheet1");
    TabSheet1->setCaption("Critério de Seleção");
    Label1 = Rotulo(this, TabSheet1, "Label1", "Campos disponíveis", 8, 6);
    ListFieldWhere = new ui::ListBox(this, TabSheet1, "ListFieldWhere");
    ListFieldWhere->setBounds(8, 22, 170, 310);
    // Sorted for easy searching, so an index in this list is not a field index in the query. Code
    // must go through the item's text, as campoSelecionado does.
    ListFieldWhere->setSorted(true);
    GroupBox1 = new ui::GroupBox(this, TabSheet1, "GroupBox1");
    GroupBox1->setCaption("Operadores");
    GroupBox1->setBounds(186, 4, 358, 112);
    SpeedButton3 = Operador(this, GroupBox1, "SpeedButton3", "=", "Igual", 8, 18, 40);
    SpeedButton6 = Operador(this, GroupBox1, "SpeedButton6", "<>", "Diferente", 50, 18, 40);
    SpeedButton14 = Operador(this, GroupBox1, "SpeedButton14", "<", "Menor", 92, 18, 40);
    SpeedButton16 = Operador(this, GroupBox1, "SpeedButton16", ">", "Maior", 134, 18, 40);
    SpeedButton13 = Operador(this, GroupBox1, "SpeedButton13", "<=", "Menor ou Igual", 176, 18, 40);
    SpeedButton15 = Operador(this, GroupBox1, "SpeedButton15", ">=", "Maior ou Igual", 218, 18, 40);
    SpeedButton9 = Operador(this, GroupBox1, "SpeedButton9", "E", "", 8, 48, 40);
    SpeedButton8 = Operador(this, GroupBox1, "SpeedButton8", "OU", "", 50, 48, 40);
    SpeedButton4 = Operador(this, GroupBox1, "SpeedButton4", "(", "Abre Parênteses", 92, 48, 40);
    SpeedButton5 = Operador(this, GroupBox1, "SpeedButton5", ")", "Fecha Parênteses", 134, 48, 40);
    SpeedButton7 = Operador(this, GroupBox1, "SpeedButton7", "Iniciado por", "", 8, 78, 84);
    SpeedButton11 = Operador(this, GroupBox1, "SpeedButton11", "Contendo", "", 94, 78, 84);
    SpeedButton10 = Operador(this, GroupBox1, "SpeedButton10", "Finalizado por", "", 180, 78, 84);
    SpeedButton12 = Operador(this, GroupBox1, "SpeedButton12", "Período", "", 266, 78, 84);
    SpeedButton3->onClick = [this](ui::Component* s) { SpeedButton3Click(s); };
    SpeedButton6->onClick = [this](ui::Component* s) { SpeedButton6Click(s); };
    SpeedButton14->onClick = [this](ui::Component* s) { SpeedButton14Click(s); };
    SpeedButton16->onClick = [this](ui::Component* s) { SpeedButton16Click(s); };
    SpeedButton13->onClick = [this](ui::Component* s) { SpeedButton13Click(s); };
    SpeedButton15->onClick = [this](ui::Component* s) { SpeedButton15Click(s); };
    SpeedButton9->onClick = [this](ui::Component* s) { SpeedButton9Click(s); };
    SpeedButton8->onClick = [this](ui::Component* s) { SpeedButton8Click(s); };
    SpeedButton4->onClick = [this](ui::Component* s) { SpeedButton4Click(s); };
    SpeedButton5->onClick = [this](ui::Component* s) { SpeedButton5Click(s); };
    SpeedButton7->onClick = [this](ui::Component* s) { SpeedButton7Click(s); };
    SpeedButton11->onClick = [this](ui::Component* s) { SpeedButton11Click(s); };
    SpeedButton10->onClick = [this](ui::Component* s) { SpeedButton10Click(s); };
    SpeedButton12->onClick = [this](ui::Component* s) { SpeedButton12Click(s); };
    Label2 = Rotulo(this, TabSheet1, "Label2", "Critério", 186, 126);
    SpeedButton1 = Operador(this, TabSheet1, "SpeedButton1", "&Limpar", "", 390, 120, 74);
    SpeedButton1->onClick = [this](ui::Component* s) { SpeedButton1Click(s); };
    SpeedButton2 = Operador(this, TabSheet1, "SpeedButton2", "&Restaurar", "", 468, 120, 76);
    SpeedButton2->onClick = [this](ui::Component* s) { SpeedButton2Click(s); };
    MemoWhere = new ui::Memo(this, TabSheet1, "MemoWhere");
    MemoWhere->setBounds(186, 148, 358, 184);
    // The memo can be edited by hand besides the buttons, so its text may be any SQL. The trial
    // run in B_OKClick is what checks it.
    MemoWhere->setScrollBars(ui::ScrollStyle::Vertical);

    // Page 2: the sort keys.
    TabSheet2 = new ui::TabSheet(this, PageControl1, "TabSheet2");
    TabSheet2->setCaption("Classificação");
    Label3 = Rotulo(this, TabSheet2, "Label3", "Campos disponíveis", 8, 6);
    ListFieldOrder = new ui::ListBox(this, TabSheet2, "ListFieldOrder");
    ListFieldOrder->setBounds(8, 22, 200, 310);
    ListFieldOrder->setSorted(true);
    ListFieldOrder->onDblClick = [this](ui::Component* s) { ListFieldOrderDblClick(s); };
    B_adiciona = Operador(this, TabSheet2, "B_adiciona", "&Adiciona >>", "", 218, 60, 118);
    B_adiciona->onClick = [this](ui::Component* s) { B_adicionaClick(s); };
    B_Remove = Operador(this, TabSheet2, "B_Remove", "<< &Remove", "", 218, 92, 118);
    B_Remove->onClick = [this](ui::Component* s) { B_RemoveClick(s); };
    ckDesc = new ui::CheckBox(this, TabSheet2, "ckDesc");
    ckDesc->setCaption("Decrescente");
    ckDesc->setBounds(222, 130, 110, 20);
    Label4 = Rotulo(this, TabSheet2, "Label4", "Classificar por", 344, 6);
    ListFieldOrderSelect = new ui::ListBox(this, TabSheet2, "ListFieldOrderSelect");
    // Left unsorted on purpose, unlike the two lists of available fields: the order of the items
    // is the priority of the sort keys.
    ListFieldOrderSelect->setBounds(344, 22, 200, 310);
    ListFieldOrderSelect->onDblClick = [this](ui::Component* s) { ListFieldOrderSelectDblClick(s); };

    PageControl1->setActivePageIndex(0);

    // A query of its own for trying the statement, so a faulty criterion does not disturb the
    // caller's open query or its SQL.
    Query1 = std::make_unique<db::Query>("Query1");
    Query1->databaseName = "Data_Base";

    onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) { FormKeyDown(s, k, sh); };
}

TF_FiltroGlobal::~TF_FiltroGlobal() = default;

// ---- The round trip ---------------------------------------------------------

std::string TF_FiltroGlobal::Filtro(db::Query*& MainTable, bool Oculto)
{
    // Kept so that FormataValor can look up the type of the selected field while the dialog is in
    // use.
    MTable = MainTable;
    ParametersValues.clear();
    const int nParametros = MainTable->params().count();
    ParametersCount = nParametros;
    for (int i = 0; i < nParametros; ++i) {
        const db::Param& p = MainTable->params()[i];
        // The row layout is value, name, type. B_OKClick and executaFiltro read these positions by
        // index, so a change here must be made in both.
        ParametersValues.push_back({p.value(), db::Value(p.name()), db::Value(static_cast<long long>(p.dataType))});
    }

    std::vector<std::string> colunas;
    // The names come from the fields of the query's result, so the criterion can use aliases and
    // calculated columns as well.
    for (int i = 0; i < MainTable->fieldCount(); ++i) colunas.push_back(MainTable->field(i).fieldName());
    ListFieldWhere->setItems(colunas);

    // These are the keys the caller put in from the previous filter or title click.
    const std::vector<std::string> escolhidas = ListFieldOrderSelect->items();
    std::vector<std::string> livres;
    for (const std::string& c : colunas) {
        // A column already chosen, plain or with " desc", is left out of the available list. The
        // two lists thus do not offer the same column twice.
        bool escolhida = false;
        for (const std::string& e : escolhidas)
            if (orbex::SameText(e, c) || orbex::SameText(e, c + " desc")) escolhida = true;
        if (!escolhida) livres.push_back(c);
    }
    ListFieldOrder->setItems(livres);

    // The starting criterion, which "&Restaurar" brings back after edits.
    StrWhere = MemoWhere->text();

    if (Oculto) {
        B_OKClick(this); // a criterion that fails its check ends here, silently, after its message
        return ResultCommand;
    }
    // The OK result is set after the trial run succeeds, so ResultCommand holds a statement the
    // database has accepted.
    if (showModal() == ui::ModalResult::OK) return ResultCommand;
    // On cancel ResultCommand may still hold a statement that failed its trial, so it is ignored.
    // Returning the current text tells the caller that nothing changed.
    return TextoSQL(*MainTable);
}

std::string TF_FiltroGlobal::criterio() const
{
    const std::string M = MemoWhere->text();
    const std::string& E = CONDICAO_EXTRA;
    // Trimming serves just to detect blank text; the criterion itself is inserted as typed.
    const bool temM = !orbex::Trim(M).empty(), temE = !orbex::Trim(E).empty();
    // The parentheses keep an OR inside its own part. "A = 1 OR B = 2" with the extra condition "C
    // = 3" gives "(A = 1 OR B = 2) AND (C = 3)"; without them the AND would bind to B = 2 alone.
    if (temM && temE) return "(" + M + ") AND (" + E + ")";
    if (temM) return "(" + M + ")";
    if (temE) return "(" + E + ")";
    return {};
}

void TF_FiltroGlobal::B_OKClick(ui::Component*)
{
    const std::string C = criterio();
    std::string O;
    // This marker must equal the one in C_EntryGrid2.cpp, since OnCliqueTitulo cuts the statement
    // there to replace the sort. The sort has to stay last, because what follows the marker is
    // lost in that cut.
    if (ListFieldOrderSelect->count() > 0)
        O = std::string("/* Clausula ORDER BY */") + " order by " + AjustaOrdenacao(ListFieldOrderSelect->commaText());
    // Making the original statement a subquery leaves its own WHERE, grouping and joins intact,
    // and the criterion applies to its result columns.
    const std::string base = "SELECT * FROM ( " + SQL_MAINTABLE + ") X";
    ResultCommand = base + (C.empty() ? std::string() : " where " + C) + O;
    // The same statement with a condition that is never true, so the database checks syntax and
    // names but returns no rows. The criterion "(A = 1)" becomes " where (A = 1) and 1 = 0". The
    // sort is included so that its columns are checked too.
    const std::string teste = base + (C.empty() ? std::string(" where 1 = 0") : " where " + C + " and 1 = 0") + O;

    try {
        Query1->close();
        Query1->sql().assign({teste});
        // The trial contains the original statement, so it needs the same parameter values to
        // open.
        for (const auto& p : ParametersValues) {
            db::Param& param = Query1->paramByName(p.at(1).asString());
            param.setValue(p.at(0));
            param.dataType = static_cast<db::FieldType>(p.at(2).asInteger());
        }
        Query1->open();
        Query1->close();
    } catch (const std::exception& e) {
        // Closes the trial query after a failure, so the next attempt starts from a closed one.
        Query1->close();
        ui::MessageDlg(std::string("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r") +
                           e.what(),
                       ui::MsgKind::Error, ui::MsgButtons::OK);
        // Leaves the method before the modal result is set, so a visible dialog stays open with
        // the criterion ready for correction. In the hidden case it ends Filtro and the caller's
        // filter as well.
        orbex::Abort();
    }
    setModalResult(ui::ModalResult::OK);
}

void TF_FiltroGlobal::B_CancelaClick(ui::Component*) { setModalResult(ui::ModalResult::Cancel); }

void TF_FiltroGlobal::FormKeyDown(ui::Component*, unsigned short& Key, ui::ShiftState Shift)
{
    // Esc leaves the dialog as "&Cancela" does.
    if (Key == ui::VK_ESCAPE && Shift == 0) {
        // Clears the key so that it is not handled again after the dialog has been cancelled.
        Key = 0;
        B_Cancela->click();
    }
}

// ---- Building the criterion -----------------------------------------------

std::string TF_FiltroGlobal::campoSelecionado() const
{
    const int i = ListFieldWhere->itemIndex();
    // The empty string stands for no selection, and the callers test for it before building an
    // expression.
    return i >= 0 ? ListFieldWhere->item(i) : std::string();
}

void TF_FiltroGlobal::acrescenta(const std::string& texto)
{
    // A cancelled or incomplete expression arrives as an empty string and leaves the memo alone.
    // Other text goes to the end of the memo, wherever the cursor is.
    if (texto.empty()) return;
    MemoWhere->setText(MemoWhere->text() + texto);
}

std::string TF_FiltroGlobal::Expressao(const std::string& titulo, const std::string& operador)
{
    // The value is asked for before the field is checked, so a missing selection is reported after
    // the prompt, whatever was typed.
    const std::string valor = ui::Dialogs().inputBox(titulo, "", "");
    const std::string campo = campoSelecionado();
    if (campo.empty()) {
        ui::MessageDlg("Selecione um campo disponível!", ui::MsgKind::Error, ui::MsgButtons::OK);
        return {};
    }
    if (valor.empty()) return {};
    // Selecting a text column and typing ANA for "=" gives the column name followed by = 'ANA'.
    // The leading space separates it from what the memo already holds. If FormataValor aborts on a
    // bad date, nothing is appended.
    return " " + NomeColunaSQL(campo) + " " + orbex::Trim(operador) + " " + FormataValor(valor);
}

std::string TF_FiltroGlobal::ExpressaoLike(int opcao)
{
    const std::string campo = campoSelecionado();
    // Unlike Expressao, this checks the field before asking for a value, and reports the problem
    // by an exception.
    if (campo.empty()) throw orbex::Exception("Nenhum campo foi selecionado !");
    const char* titulo = opcao == 1 ? "Iniciado por" : opcao == 2 ? "Contendo" : "Finalizado por";
    const std::string valor = ui::Dialogs().inputBox(titulo, "", "");
    if (valor.empty()) return {};
    // The value is trimmed, so blanks around it do not become part of the pattern. A % or _ typed
    // by the user keeps its wildcard meaning in LIKE.
    const std::string v = LiteralSQL(orbex::Trim(valor));
    std::string padrao;
    // For ANA the three patterns are 'ANA%', '%ANA%' and '%ANA'. A value of opcao other than 1 or
    // 2 gives the last one.
    if (opcao == 1)
        padrao = "'" + v + "%'";
    else if (opcao == 2)
        padrao = "'%" + v + "%'";
    else
        padrao = "'%" + v + "'";
    return " " + NomeColunaSQL(campo) + " like " + padrao;
}

std::string TF_FiltroGlobal::FormataValor(const std::string& valor)
{
    // Without a query or a matching field the type is Unknown, and the form of the text then
    // decides between number and quoted string.
    db::Field* campo = MTable ? MTable->findField(campoSelecionado()) : nullptr;
    const std::optional<std::string> sql = ValorFiltroSQL(valor, campo ? campo->dataType() : db::FieldType::Unknown);
    if (!sql) {
        ui::MessageDlg("Data Inválida!\n\rEstilo válido : DD/MM/AAAA", ui::MsgKind::Error, ui::MsgButtons::OK);
        // Abandons the whole button click, so the memo receives no half-built expression. The
        // return below relies on this call not coming back.
        orbex::Abort();
    }
    return *sql;
}

namespace {

// [+-]digits[.digits]
bool EhNumero(const std::string& t)
{
    // Skips one optional sign; i is then shared with the lambda, which moves it past a run of
    // digits and reports whether there was at least one.
    size_t i = t.size() > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    const auto digitos = [&] {
        const size_t inicio = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > inicio;
    };
    if (!digitos()) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        // A point needs digits on both sides: "-12.5" passes, while "12." and ".5" do not.
        if (!digitos()) return false;
    }
    // Leftover characters mean it is not a number. "1,5" stops at the comma, so ValorFiltroSQL
    // writes it as the quoted '1,5'.
    return i == t.size();
}

} // namespace

std::optional<std::string> ValorFiltroSQL(const std::string& valor, db::FieldType tipo)
{
    if (tipo == db::FieldType::DateTime) {
        double data = 0;
        // An empty optional means an unreadable date. It arises for date columns alone, and
        // FormataValor turns it into the message.
        if (!LeData(valor, data)) return std::nullopt;
        // The date is written out again from the parsed value, so short forms reach the database
        // with a four-digit year. Oracle accepts the slashes against the dashes of the mask. The
        // literal has no time part and stands for midnight.
        return "TO_DATE('" + orbex::FormatDateTime("dd/mm/yyyy", data) + "', 'DD-MM-YYYY')";
    }
    // Text columns skip the number test, so a code such as 007 stays '007' and keeps its zeros. In
    // other columns a number goes in unquoted and trimmed.
    if (tipo != db::FieldType::String) {
        const std::string numero = orbex::Trim(valor);
        if (EhNumero(numero)) return numero;
    }
    // Spaces around a quoted value are kept, as they may be part of the text being compared.
    return "'" + LiteralSQL(valor) + "'";
}

// The comma text quotes an item that contains a space, which would make "NOME desc" one column
// name to the database. Each round moves the closing quote in front of the direction: "NOME
// desc",CIDADE becomes "NOME" desc,CIDADE.
std::string TF_FiltroGlobal::AjustaOrdenacao(const std::string& ordem)
{
    std::string s = orbex::Trim(ordem);
    for (;;) {
        // The search runs on a lower-case copy while the edits go to s; the positions agree
        // because lowering ASCII letters does not change the length.
        const size_t p = orbex::AsciiLower(s).find(" desc\"");
        if (p == std::string::npos) break;
        // The quote sits five characters after p, past the text " desc". Erasing it before
        // inserting the new one keeps this position valid, and the pattern is gone from that item,
        // so the loop ends.
        s.erase(p + 5, 1);
        s.insert(p, "\"");
    }
    return s;
}

// ---- Operator buttons -------------------------------------------------------

void TF_FiltroGlobal::SpeedButton3Click(ui::Component*) { acrescenta(Expressao("Valor igual a", "=")); }
void TF_FiltroGlobal::SpeedButton6Click(ui::Component*) { acrescenta(Expressao("Diferente de", "<>")); }
void TF_FiltroGlobal::SpeedButton14Click(ui::Component*) { acrescenta(Expressao("Menor que", "<")); }
void TF_FiltroGlobal::SpeedButton16Click(ui::Component*) { acrescenta(Expressao("Maior que", ">")); }
void TF_FiltroGlobal::SpeedButton13Click(ui::Component*) { acrescenta(Expressao("Menor ou igual a", "<=")); }
void TF_FiltroGlobal::SpeedButton15Click(ui::Component*) { acrescenta(Expressao("Maior ou igual a", ">=")); }
// The connectors and parentheses go in with spaces around them and without a check of what
// precedes them. A wrong sequence shows up when OK tries the statement.
void TF_FiltroGlobal::SpeedButton9Click(ui::Component*) { acrescenta(" AND "); }
void TF_FiltroGlobal::SpeedButton8Click(ui::Component*) { acrescenta(" OR "); }
void TF_FiltroGlobal::SpeedButton4Click(ui::Component*) { acrescenta(" ( "); }
void TF_FiltroGlobal::SpeedButton5Click(ui::Component*) { acrescenta(" ) "); }
void TF_FiltroGlobal::SpeedButton7Click(ui::Component*) { acrescenta(ExpressaoLike(1)); }
void TF_FiltroGlobal::SpeedButton11Click(ui::Component*) { acrescenta(ExpressaoLike(2)); }
void TF_FiltroGlobal::SpeedButton10Click(ui::Component*) { acrescenta(ExpressaoLike(3)); }

void TF_FiltroGlobal::SpeedButton12Click(ui::Component*)
{
    const std::string campo = campoSelecionado();
    if (campo.empty()) {
        ui::MessageDlg("Selecione um campo disponível!", ui::MsgKind::Error, ui::MsgButtons::OK);
        return;
    }
    // Two separate statements, so the prompts appear in a fixed order, initial value first. If the
    // first value is refused, the second prompt does not appear.
    const std::string inicial = FormataValor(ui::Dialogs().inputBox("Valor Inicial", "", ""));
    const std::string final_ = FormataValor(ui::Dialogs().inputBox("Valor Final", "", ""));
    // BETWEEN includes both limits: 1 and 10 give the column name followed by BETWEEN 1 AND 10.
    // The values are not put in order, so the smaller one has to be entered first.
    acrescenta(" " + NomeColunaSQL(campo) + " BETWEEN " + inicial + " AND " + final_);
}

// StrWhere is kept, so "&Restaurar" can still undo the clearing.
void TF_FiltroGlobal::SpeedButton1Click(ui::Component*) { MemoWhere->clear(); }

void TF_FiltroGlobal::SpeedButton2Click(ui::Component*) { MemoWhere->setText(StrWhere); }

// ---- Sort keys --------------------------------------------------------------

void TF_FiltroGlobal::B_adicionaClick(ui::Component*)
{
    const int i = ListFieldOrder->itemIndex();
    if (i < 0) return;
    // The " desc" ending carries the direction inside the item's text. Filtro, AjustaOrdenacao and
    // B_RemoveClick rely on this exact ending. The item is copied before it is removed, since
    // afterwards the index points to something else.
    ListFieldOrderSelect->add(ListFieldOrder->item(i) + (ckDesc->checked() ? " desc" : ""));
    ListFieldOrder->remove(i);
}

void TF_FiltroGlobal::B_RemoveClick(ui::Component*)
{
    const int i = ListFieldOrderSelect->itemIndex();
    if (i < 0) return;
    std::string campo = ListFieldOrderSelect->item(i);
    // Strips the direction so that the plain column name returns to the available list: "NOME
    // desc" becomes "NOME". The length test keeps the subtraction from wrapping round on short
    // names.
    if (campo.size() >= 5 && campo.compare(campo.size() - 5, 5, " desc") == 0) campo.erase(campo.size() - 5);
    ListFieldOrder->add(campo);
    ListFieldOrderSelect->remove(i);
}

// Goes through the button, so a double click follows the same path and respects the "Decrescente"
// box.
void TF_FiltroGlobal::ListFieldOrderDblClick(ui::Component*) { B_adiciona->click(); }

void TF_FiltroGlobal::ListFieldOrderSelectDblClick(ui::Component*) { B_Remove->click(); }
