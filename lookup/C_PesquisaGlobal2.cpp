// TF_PesquisaGlobal2 (see C_PesquisaGlobal2.h).
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaBarra.h"

#include "platform/ui/cursor.h"

#include <QApplication>
#include <QStyle>

// Runs a modal lookup over a caller's SELECT and returns one column of the accepted row. The
// constructor wires the controls to their handlers; Open loads the marked statement into Query,
// prepares the search panel and waits in showModal. Meanwhile a search rewrites the WHERE of that
// same SQL text and a title click its ORDER BY, each reopening Query, which feeds the grid through
// DataSource1. Menu items, Enter and double-click go through the buttons, whose handlers search or
// set the modal result. Open reads the value before it closes Query.
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    setCaption("Pesquisa ");
    setPosition(ui::FormPosition::ScreenCenter);
    setClientSize(600, 400);
    setBorderIcons(ui::biSystemMenu);

    // Created ahead of the controls because DataSource1 takes its raw pointer further down;
    // ownership stays with the unique_ptr.
    Query = std::make_unique<db::Query>("Query");
    Query->databaseName = "Data_Base";

    const ui::Font bold = CriaBarraOKCancela(*this);

    Panel1 = new ui::Panel(this, this, "Panel1");
    Panel1->setBounds(0, 34, clientWidth(), 64);
    Panel1->setAlign(ui::Align::Top);
    Panel1->setBevelOuter(ui::BevelCut::None);

    Label1 = new ui::Label(this, Panel1, "Label1");
    Label1->setBounds(8, 4, 40, 13);
    Label1->setCaption("Campo");
    ComboBox1 = new ui::ComboBox(this, Panel1, "ComboBox1");
    ComboBox1->setStyle(ui::ComboStyle::DropDownList);
    ComboBox1->setBounds(8, 19, 150, 21);
    Label1->focusControl = ComboBox1;

    Label2 = new ui::Label(this, Panel1, "Label2");
    Label2->setBounds(166, 4, 50, 13);
    Label2->setCaption("Operador");
    ComboBox2 = new ui::ComboBox(this, Panel1, "ComboBox2");
    ComboBox2->setStyle(ui::ComboStyle::DropDownList);
    ComboBox2->setBounds(166, 19, 96, 21);
    // The positions matter: Open selects item DefaultOperator - 1, so 1 gives "Contendo" and 4
    // gives "=". The item's text is also what B_PesquisaClick hands to ReescreveWhere, so renaming
    // an item changes that argument.
    ComboBox2->setItems({"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"});
    Label2->focusControl = ComboBox2;

    Label3 = new ui::Label(this, Panel1, "Label3");
    Label3->setBounds(270, 4, 40, 13);
    Label3->setCaption("Valor");
    Word_Search = new ui::Edit(this, Panel1, "Word_Search");
    Word_Search->setBounds(270, 19, 220, 21);
    Word_Search->setTabStop(true);
    Word_Search->onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) {
        Word_SearchKeyDown(s, k, sh);
    };
    Label3->focusControl = Word_Search;

    B_Pesquisa = new ui::Button(this, Panel1, "B_Pesquisa");
    B_Pesquisa->setBounds(498, 17, 90, 25);
    B_Pesquisa->setCaption("&Pesquisar");
    B_Pesquisa->setTabStop(true);
    B_Pesquisa->onClick = [this](ui::Component* s) { B_PesquisaClick(s); };

    RadioMaiuscula = new ui::RadioButton(this, Panel1, "RadioMaiuscula");
    RadioMaiuscula->setBounds(8, 44, 90, 17);
    RadioMaiuscula->setCaption("&Maiúsculas");
    RadioMaiuscula->setTabStop(true);
    RadioMinuscula = new ui::RadioButton(this, Panel1, "RadioMinuscula");
    RadioMinuscula->setBounds(104, 44, 90, 17);
    RadioMinuscula->setCaption("Mi&núsculas");
    RadioMinuscula->setTabStop(true);
    RadioIdentico = new ui::RadioButton(this, Panel1, "RadioIdentico");
    RadioIdentico->setBounds(200, 44, 90, 17);
    RadioIdentico->setCaption("&Idêntico");
    RadioIdentico->setTabStop(true);
    RadioMaiuscula->setChecked(true);

    DataSource1 = new ui::DataSource(this, "DataSource1", Query.get());

    DBGrid1 = new ui::DBGrid(this, this, "DBGrid1");
    DBGrid1->setBounds(0, 98, clientWidth(), clientHeight() - 98);
    DBGrid1->setAlign(ui::Align::Client);
    DBGrid1->setReadOnly(true);
    DBGrid1->rowSelect = true;
    ui::Font titulo = DBGrid1->font();
    titulo.bold = true;
    DBGrid1->setTitleFont(titulo);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->onDblClick = [this](ui::Component* s) { DBGrid1DblClick(s); };
    DBGrid1->onTitleClick = [this](ui::Column& c) { DBGrid1TitleClick(c); };
    DBGrid1->onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) { DBGrid1KeyDown(s, k, sh); };

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Pesquisar1 = new ui::MenuItem(this, PopupMenu1, "Pesquisar1", "&Pesquisar", ui::TextToShortCut("F3"));
    Pesquisar1->onClick = [this](ui::Component* s) { Pesquisar1Click(s); };
    N1 = new ui::MenuItem(this, PopupMenu1, "N1", "-");
    OK1 = new ui::MenuItem(this, PopupMenu1, "OK1", "OK", ui::TextToShortCut("Enter"));
    OK1->onClick = [this](ui::Component* s) { OK1Click(s); };
    Cancela1 = new ui::MenuItem(this, PopupMenu1, "Cancela1", "Cancela", ui::TextToShortCut("Esc"));
    Cancela1->onClick = [this](ui::Component* s) { Cancela1Click(s); };
    setPopupMenu(PopupMenu1);
    DBGrid1->setPopupMenu(PopupMenu1);

    // Enter depends on the place: this menu, attached to Panel1, makes it search, while PopupMenu1
    // on the form and the grid makes it accept.
    PopupMenu2 = new ui::PopupMenu(this, "PopupMenu2");
    Localizar1 = new ui::MenuItem(this, PopupMenu2, "Localizar1", "&Localizar", ui::TextToShortCut("Enter"));
    Localizar1->onClick = [this](ui::Component* s) { Localizar1Click(s); };
    Panel1->setPopupMenu(PopupMenu2);

    onShow = [this](ui::Component* s) { FormShow(s); };
}

// A destructor's body runs before the members are destroyed, so the components, among them
// DataSource1 with its pointer to Query, are dealt with while Query still exists.
TF_PesquisaGlobal2::~TF_PesquisaGlobal2() { destroyComponents(); }

// Tests two of the three buttons and falls back to capitals, the mode the constructor checks at
// the start.
pesquisa::ModoCaixa TF_PesquisaGlobal2::modoCaixa() const
{
    if (RadioMinuscula->checked()) return pesquisa::ModoCaixa::Minusculas;
    if (RadioIdentico->checked()) return pesquisa::ModoCaixa::Identico;
    return pesquisa::ModoCaixa::Maiusculas;
}

// Field and operator numbers start at 1, while Query and the combo boxes count from 0, hence the -
// 1 at each use: ResultField 2 reads field(1). An error in the first open leaves from outside the
// try, before the dialog is shown.
db::Value TF_PesquisaGlobal2::Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                   pgStyle Style)
{
    Query->close();
    Query->sql().assign(pesquisa::TextoMarcado(SQL));
    Query->open();

    if (Style == pgWordSearch) {
        B_Pesquisa->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->enabled = true;
        ComboBox1->clear();
        // The names come from the opened result, so the statement has to run before the list can
        // be filled. The list keeps the query's column order, which lets DefaultField pick the
        // entry: 3 selects index 2, the third column.
        for (int i = 0; i < Query->fieldCount(); ++i) ComboBox1->add(Query->field(i).fieldName());
        ComboBox1->setItemIndex(DefaultField - 1);
        ComboBox2->setItemIndex(DefaultOperator - 1);
    } else {
        B_Pesquisa->setVisible(false);
        Panel1->setVisible(false);
        // Turned off along with the panel, because its F3 shortcut belongs to the form's menu and
        // not to the hidden panel.
        Pesquisar1->enabled = false;
    }

    db::Value resultado;
    try {
        // Searches and re-orderings reopen Query while the dialog is up, so it is checked to be
        // open before a field is read. Otherwise resultado stays as it was constructed.
        if (showModal() == ui::ModalResult::OK && Query->active())
            resultado = Query->field(ResultField - 1).value();
    } catch (...) {
        // Closes the result on the failing path as well, then lets the caller see the error.
        Query->close();
        throw;
    }
    Query->close();
    return resultado;
}

void TF_PesquisaGlobal2::FormShow(ui::Component*)
{
    // When Open has hidden the panel the box cannot take the focus, so it is asked first.
    if (Word_Search->canFocus()) setActiveControl(Word_Search);
}

void TF_PesquisaGlobal2::B_PesquisaClick(ui::Component*)
{
    ui::CursorScope ampulheta(ui::CursorShape::HourGlass);
    // Changes the text already in Query instead of rebuilding it from the caller's SELECT; the new
    // condition takes effect with the open that follows.
    pesquisa::ReescreveWhere(Query->sql(), ComboBox1->text(), modoCaixa(), ComboBox2->text(), Word_Search->text());
    Query->open();
}

void TF_PesquisaGlobal2::B_OKClick(ui::Component*) { setModalResult(ui::ModalResult::OK); }

void TF_PesquisaGlobal2::B_CancelaClick(ui::Component*) { setModalResult(ui::ModalResult::Cancel); }

void TF_PesquisaGlobal2::DBGrid1DblClick(ui::Component*) { B_OK->click(); }

void TF_PesquisaGlobal2::DBGrid1TitleClick(ui::Column& Column)
{
    ui::CursorScope ampulheta(ui::CursorShape::HourGlass);
    // Works on the text as the last search left it, so ordering does not start again from the
    // caller's statement.
    pesquisa::ReescreveOrderBy(Query->sql(), Column.fieldName());
    Query->open();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(ui::Component*, unsigned short& Key, ui::ShiftState)
{
    if (Key == ui::VK_RETURN) B_Pesquisa->click();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(ui::Component*, unsigned short& Key, ui::ShiftState)
{
    if (Key == ui::VK_RETURN) B_OK->click();
}

// Goes through the button, so F3, Enter and the mouse share B_PesquisaClick.
void TF_PesquisaGlobal2::Pesquisar1Click(ui::Component*) { B_Pesquisa->click(); }

void TF_PesquisaGlobal2::OK1Click(ui::Component*) { B_OK->click(); }

void TF_PesquisaGlobal2::Cancela1Click(ui::Component*) { B_Cancela->click(); }

void TF_PesquisaGlobal2::Localizar1Click(ui::Component*)
{
    B_Pesquisa->click();
    // Moves on to the grid after the search, where the next Enter accepts the current row.
    if (DBGrid1->canFocus()) setActiveControl(DBGrid1);
}
