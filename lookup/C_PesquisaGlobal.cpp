// TF_PesquisaGlobal (see C_PesquisaGlobal.h).
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaBarra.h"

#include "lookup/C_PesquisaSQL.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

// Starts null and the constructor does not set it, so the code that creates the form must assign
// it.
TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

// Builds the form in code but leaves the query without SQL. Before Open(), the caller must supply
// the query's SQL, and WordSearch and ResultField to suit it.
TF_PesquisaGlobal::TF_PesquisaGlobal(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("Pesquisa ");
    setPosition(ui::FormPosition::ScreenCenter);
    setBorderStyle(ui::BorderStyle::Sizeable);
    setBorderIcons(ui::biSystemMenu);
    setClientSize(560, 380);

    // The form owns the query, while the data source below gets only a raw pointer; that is why it
    // is created first and why the destructor removes the components before it.
    Query = std::make_unique<db::Query>("Query");
    Query->databaseName = "Data_Base";

    const ui::Font bold = CriaBarraOKCancela(*this);

    Panel1 = new ui::Panel(this, this, "Panel1");
    Panel1->setBounds(0, 34, clientWidth(), 58);
    Panel1->setAlign(ui::Align::Top);
    Panel1->setBevelOuter(ui::BevelCut::None);

    Label1 = new ui::Label(this, Panel1, "Label1");
    Label1->setBounds(8, 6, 100, 13);
    Label1->setCaption("Modo de Pesquisa:");

    RadioButton1 = new ui::RadioButton(this, Panel1, "RadioButton1");
    RadioButton1->setBounds(110, 4, 80, 17);
    RadioButton1->setCaption("Conteúdo");
    RadioButton1->setTabStop(true);
    RadioButton2 = new ui::RadioButton(this, Panel1, "RadioButton2");
    RadioButton2->setBounds(196, 4, 90, 17);
    RadioButton2->setCaption("Iniciado por");
    RadioButton2->setTabStop(true);
    RadioButton3 = new ui::RadioButton(this, Panel1, "RadioButton3");
    RadioButton3->setBounds(292, 4, 100, 17);
    RadioButton3->setCaption("Finalizado por");
    RadioButton3->setTabStop(true);
    RadioButton1->setChecked(true);
    // In a row after their label, each as wide as its caption in the font in
    // use, so that none covers the label or its neighbour.
    int x = Label1->left() + Label1->width() + 8;
    for (ui::RadioButton* r : {RadioButton1, RadioButton2, RadioButton3}) {
        // The width set above is the minimum: with 80 set and a size hint of 95, the button gets
        // 95 and the next one starts 101 further right.
        const int w = std::max(r->width(), r->widget()->sizeHint().width());
        r->setBounds(x, r->top(), w, r->height());
        x += w + 6;
    }

    Label2 = new ui::Label(this, Panel1, "Label2");
    Label2->setBounds(8, 33, 60, 13);
    Label2->setCaption("Pesquisar:");

    Word_Search = new ui::Edit(this, Panel1, "Word_Search");
    Word_Search->setBounds(70, 29, 360, 21);
    // Does not last: FormShow() clears the text at each showing.
    Word_Search->setText("%");
    Word_Search->setTabStop(true);
    Label2->focusControl = Word_Search;

    B_Pesquisa = new ui::Button(this, Panel1, "B_Pesquisa");
    B_Pesquisa->setBounds(438, 27, 90, 25);
    B_Pesquisa->setCaption("&Pesquisar");
    B_Pesquisa->setTabStop(true);
    B_Pesquisa->onClick = [this](ui::Component* s) { B_PesquisaClick(s); };

    DataSource1 = new ui::DataSource(this, "DataSource1", Query.get());

    DBGrid1 = new ui::DBGrid(this, this, "DBGrid1");
    // 92 is the toolbar's 34 plus the 58 of Panel1.
    DBGrid1->setBounds(0, 92, clientWidth(), clientHeight() - 92);
    DBGrid1->setAlign(ui::Align::Client);
    DBGrid1->setReadOnly(true);
    DBGrid1->rowSelect = true;
    ui::Font titulo = DBGrid1->font();
    titulo.bold = true;
    DBGrid1->setTitleFont(titulo);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->onDblClick = [this](ui::Component* s) { DBGrid1DblClick(s); };
    DBGrid1->onTitleClick = [this](ui::Column& c) { DBGrid1TitleClick(c); };

    // Enter is assigned in two menus: in the grid's menu it accepts the row, in the panel's menu
    // it runs the search. Each menu must stay attached to its own control to keep the two meanings
    // apart.
    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Pesquisar1 = new ui::MenuItem(this, PopupMenu1, "Pesquisar1", "&Pesquisar", ui::TextToShortCut("F3"));
    Pesquisar1->onClick = [this](ui::Component* s) { Pesquisar1Click(s); };
    N1 = new ui::MenuItem(this, PopupMenu1, "N1", "-");
    OK1 = new ui::MenuItem(this, PopupMenu1, "OK1", "OK", ui::TextToShortCut("Enter"));
    OK1->onClick = [this](ui::Component* s) { OK1Click(s); };
    Cancela1 = new ui::MenuItem(this, PopupMenu1, "Cancela1", "Cancela", ui::TextToShortCut("Esc"));
    Cancela1->onClick = [this](ui::Component* s) { Cancela1Click(s); };
    DBGrid1->setPopupMenu(PopupMenu1);

    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    Pesquisar2 = new ui::MenuItem(this, PopupMenu2, "Pesquisar2", "&Localizar", ui::TextToShortCut("Enter"));
    Pesquisar2->onClick = [this](ui::Component* s) { Pesquisar2Click(s); };
    Panel1->setPopupMenu(PopupMenu2);

    onShow = [this](ui::Component* s) { FormShow(s); };
}

TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    // The grid and the data source let go of the query before it goes.
    destroyComponents();
}

// Mode 0 is "contains", 1 "starts with" and 2 "ends with". RadioButton1 is not read, since 0 is
// what remains when neither of the others is checked.
std::string TF_PesquisaGlobal::padrao() const
{
    int modo = 0;
    if (RadioButton2->checked()) modo = 1;
    if (RadioButton3->checked()) modo = 2;
    return pesquisa::PadraoBusca(Word_Search->text(), modo);
}

// Shows the form modally, FormShow() opening the query, and on OK returns the current row's
// ResultField column. ResultField counts from 1, so 2 reads field(1). A cancel returns a null
// value and leaves Results as it was.
db::Value TF_PesquisaGlobal::Open()
{
    db::Value resultado;
    try {
        if (showModal() == ui::ModalResult::OK) {
            // The row has to be read before the close() below, which is why the value is held in
            // `resultado`.
            resultado = Query->active() ? Query->field(ResultField - 1).value() : db::Value();
            std::vector<db::Value> valores;
            const int n = Query->active() ? Query->fieldCount() : 0;
            for (int i = 0; i < n; ++i) valores.push_back(Query->field(i).value());
            // Replaced only once all columns are read, so an error on the way leaves the earlier
            // Results whole.
            Results = std::move(valores);
        }
    } catch (...) {
        // Closes the query on this path too, so that no exit from Open() leaves it open.
        Query->close();
        throw;
    }
    Query->close();
    return resultado;
}

// Counts from 1 like ResultField: with three columns, 3 gives the last one, while 0 and 4 throw.
// With no results stored, any index throws.
db::Value TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > static_cast<int>(Results.size()))
        throw orbex::Exception("GetResults: coluna " + std::to_string(index) + " fora da lista");
    return Results[static_cast<size_t>(index - 1)];
}

// Runs at every showing, so each Open() starts with an empty search word and a fresh result.
void TF_PesquisaGlobal::FormShow(ui::Component*)
{
    Pesquisar1->enabled = WordSearch;
    // Must come before padrao(), which reads this text.
    Word_Search->setText("");
    // With WordSearch on, the SQL needs a parameter named WordSearch. With it off, the search
    // panel is hidden, its parameter is left alone and the focus goes to the grid.
    if (WordSearch) {
        Panel1->setVisible(true);
        setActiveControl(Word_Search);
        Query->paramByName("WordSearch").setAsString(padrao());
    } else {
        Panel1->setVisible(false);
        setActiveControl(DBGrid1);
    }
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_PesquisaClick(ui::Component*)
{
    // The parameter is set first, and the close makes open() run the SQL again with the new
    // pattern.
    Query->paramByName("WordSearch").setAsString(padrao());
    Query->close();
    Query->open();
}

// Setting the modal result ends showModal() in Open(), which then reads the row. Double-click and
// the menu item reach this point through the button's click().
void TF_PesquisaGlobal::B_OKClick(ui::Component*) { setModalResult(ui::ModalResult::OK); }

void TF_PesquisaGlobal::B_CancelaClick(ui::Component*) { setModalResult(ui::ModalResult::Cancel); }

void TF_PesquisaGlobal::DBGrid1DblClick(ui::Component*) { B_OK->click(); }

void TF_PesquisaGlobal::DBGrid1TitleClick(ui::Column& Column) { OrdenaPorColuna(DBGrid1, Column); }

void TF_PesquisaGlobal::Pesquisar1Click(ui::Component*) { B_Pesquisa->click(); }

void TF_PesquisaGlobal::OK1Click(ui::Component*) { B_OK->click(); }

void TF_PesquisaGlobal::Cancela1Click(ui::Component*) { B_Cancela->click(); }

// Searches and then moves to the grid, so that a second Enter can accept a row from the grid's own
// menu.
void TF_PesquisaGlobal::Pesquisar2Click(ui::Component*)
{
    B_Pesquisa->click();
    if (DBGrid1->canFocus()) setActiveControl(DBGrid1);
}

namespace {

// Part of `s` from `inicio` up to (not including) `fim`; empty when the range is empty.
std::string Trecho(const std::string& s, long inicio, long fim)
{
    // Both ends are clamped, so callers may pass positions past the text: ("abcdef", 4, 99) gives
    // "ef".
    if (inicio < 0) inicio = 0;
    if (fim > static_cast<long>(s.size())) fim = static_cast<long>(s.size());
    if (fim <= inicio) return {};
    return s.substr(static_cast<size_t>(inicio), static_cast<size_t>(fim - inicio));
}

} // namespace

// Rewrites the grid's SQL to sort by the clicked column: the text is cut at "where" and "order
// by", joined again with a new order, and reopened with the same parameter values. Does nothing
// when the grid is null or its data set is not a db::Query.
void OrdenaPorColuna(ui::DBGrid* grid, ui::Column& column)
{
    ui::CursorScope ampulheta(ui::CursorShape::HourGlass);
    auto* query = grid ? dynamic_cast<db::Query*>(grid->dataSet()) : nullptr;
    if (!query) return;

    // The whole text, each line followed by its line break.
    const std::vector<std::string> original = query->sql().lines();
    std::string s;
    for (const auto& linha : original) s += linha + "\n";
    // A copy, because the parameters are looked up again by name after each change of the SQL text
    // and get their values back from here.
    const std::vector<db::Param> parametros = query->params().items();

    // The first "where" and the first "order by", wherever they stand.
    const std::string minusculo = orbex::AsciiLower(s);
    // Searched in lower case but cut from `s`: ASCII lowering keeps the length, so the positions
    // fit both.
    const size_t pw = minusculo.find("where");
    const size_t po = minusculo.find("order by");
    const long fim = static_cast<long>(s.size()) - 1; // the final line break left out
    std::string cabeca = s, condicao, ordem;
    if (pw != std::string::npos && po == std::string::npos) {
        // The 6 is "where" plus one separator, and the 9 further on is "order by" plus one. In
        // "select * from T where X = 1", "where" is at 16, so the condition starts at 22 with "X =
        // 1".
        condicao = Trecho(s, static_cast<long>(pw) + 6, fim);
        cabeca = Trecho(s, 0, static_cast<long>(pw));
    } else if (po != std::string::npos && pw == std::string::npos) {
        ordem = Trecho(s, static_cast<long>(po) + 9, fim);
        cabeca = Trecho(s, 0, static_cast<long>(po));
    } else if (pw != std::string::npos && po != std::string::npos) {
        condicao = Trecho(s, static_cast<long>(pw) + 6, static_cast<long>(po));
        ordem = Trecho(s, static_cast<long>(po) + 9, fim);
        cabeca = Trecho(s, 0, static_cast<long>(pw));
    }

    std::string novo = cabeca;
    // Trimmed because, with an "order by" present, the cut runs right up to it and takes in the
    // blank or line break between them.
    if (!condicao.empty()) novo += " where " + orbex::Trim(condicao);
    const std::string q = pesquisa::NomeEntreAspas(column.fieldName());
    // Matches the exact text the line below writes, so an ascending order left by an earlier click
    // turns into a descending one; otherwise the order is ascending.
    const bool eraAsc = s.find(" order by " + q + pesquisa::kOrdemAsc) != std::string::npos;
    const std::string direcao = eraAsc ? pesquisa::kOrdemDesc : pesquisa::kOrdemAsc;
    // An existing order that is exactly this column, with no direction after it, is dropped and no
    // new one is added.
    if (ordem != q) novo += " order by " + q + direcao;

    query->sql().assign({novo});
    // A saved parameter that the new text no longer contains is skipped, since findParam() then
    // gives null.
    for (const db::Param& p : parametros)
        if (db::Param* atual = query->params().findParam(p.name())) {
            atual->dataType = p.dataType;
            atual->setValue(p.value());
        }

    try {
        query->close();
        query->open();
    } catch (const std::exception&) {
        // If the rewritten SQL does not open, the original lines and values are put back and the
        // query is reopened, so the grid returns to its former order.
        ui::MessageDlg("Erro no filtro!", ui::MsgKind::Error, ui::MsgButtons::OK);
        query->sql().assign(original);
        for (const db::Param& p : parametros)
            if (db::Param* atual = query->params().findParam(p.name())) {
                atual->dataType = p.dataType;
                atual->setValue(p.value());
            }
        query->close();
        query->open();
        // Stops the caller after the restore; the user has already seen the message.
        orbex::Abort();
    }
}
