// TF_EntryGrid2 (see C_EntryGrid2.h).
#include "framework/C_EntryGrid2.h"

#include "framework/C_FiltroGlobal.h"
#include "framework/U_Listagem.h"
#include "framework/U_Listagem5.h"
#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/ui/cursor.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace {

// Runs a browse window whose toolbar and popup menu act on a query, with the query's SQL text as
// the state that filtering and sorting rewrite. FormShow stores that text in SQL_INICIAL_Filtro,
// so it must run before a filter or AtualizaValueFields, which wrap it in a subquery. A filter
// passes through executaFiltro to the dialog and back, then replaces the SQL, rebinds the
// parameters and reopens the query. A title click instead edits the current text, cutting it at
// this marker, and hands its column to the next filter through ULTIMO_ORDER_BY_Filtro.
const char* const kMarcaOrderBy = "/* Clausula ORDER BY */";
// OnCliqueTitulo learns the present direction by finding this exact text after the column name.
// The SQL comment inside it keeps an ORDER BY from another source from being taken for one of its
// own.
const char* const kAsc = " ASC /* ORDER ASC */";
const char* const kDesc = " DESC /* ORDER DESC */";

// Live browse forms, to find the form whose filter query a title click re-ordered.
std::vector<TF_EntryGrid2*>& Formularios()
{
    // Built on the first call, so it exists before the first form registers. It holds plain
    // pointers and owns nothing: the constructor adds a form and the destructor must take it out.
    static std::vector<TF_EntryGrid2*> lista;
    return lista;
}

// The lines of a text, split at any line break; a break at the very end makes no empty line.
std::vector<std::string> Linhas(const std::string& texto)
{
    orbex::StringList l;
    l.setText(texto);
    return l.lines();
}

// A text without the line breaks at its end.
std::string SemQuebraFinal(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Starts from the form's font and makes it bold navy, so the form's own font has to be set before
// the first button is built.
ui::SpeedButton* Botao(ui::Form* form, ui::ToolBar* bar, const char* name, const char* caption, const char* hint,
                       QStyle::StandardPixmap glyph)
{
    auto* b = new ui::SpeedButton(form, bar, name);
    b->setCaption(caption);
    b->setHint(hint);
    ui::Font f = form->font();
    f.bold = true;
    f.color = ui::clNavy;
    b->setFont(f);
    b->setGlyph(QApplication::style()->standardIcon(glyph));
    b->setLayout(ui::GlyphLayout::Top);
    return b;
}

// Frees a report or dialog and clears its global reference, however the scope ends.
template <class T>
struct LiberaGlobal {
    // A reference to the global pointer itself, not a copy, so the destructor sees the value it
    // has when the scope ends and can reset it.
    T*& ref;
    ~LiberaGlobal()
    {
        if (ref) ref->free();
        ref = nullptr;
    }
};

} // namespace

TF_EntryGrid2::TF_EntryGrid2(ui::Component* owner, const std::string& name) : ui::Form(owner, name)
{
    // Registered before it has a query. FormOfFilterQuery refuses a null query, so a form still
    // without MainTableFiltro is not matched by accident.
    Formularios().push_back(this);
    setCaption("F_EntryGrid2");
    // Lets the form receive keys ahead of the focused control, which FormKeyPress needs to catch
    // Enter.
    keyPreview = true;
    setPosition(ui::FormPosition::ScreenCenter);
    ui::Font fonte;
    fonte.name = "MS Sans Serif";
    fonte.size = 8;
    setFont(fonte);
    setClientSize(640, 420);

    Panel_ToolBar = new ui::Panel(this, this, "Panel_ToolBar");
    // The 37 pixels are shared out as a 5 pixel strip, the 29 pixel tool bar and the 3 pixel
    // bevel, which therefore starts at 34. Changing one height means changing the others.
    Panel_ToolBar->setBounds(0, 0, clientWidth(), 37);
    Panel_ToolBar->setAlign(ui::Align::Top);
    Panel_ToolBar->setColor(ui::clWhite);
    Panel_ToolBar->setBevelOuter(ui::BevelCut::None);

    Panel_TopToolBar = new ui::Panel(this, Panel_ToolBar, "Panel_TopToolBar");
    Panel_TopToolBar->setBounds(0, 0, clientWidth(), 5);
    Panel_TopToolBar->setAlign(ui::Align::Top);
    Panel_TopToolBar->setColor(ui::clWhite);
    Panel_TopToolBar->setBevelOuter(ui::BevelCut::None);

    Bevel_Panel = new ui::Bevel(this, Panel_ToolBar, "Bevel_Panel");
    Bevel_Panel->setBounds(0, 34, clientWidth(), 3);
    Bevel_Panel->setAlign(ui::Align::Bottom);
    Bevel_Panel->setShape(ui::BevelShape::BottomLine);

    ToolBar1 = new ui::ToolBar(this, Panel_ToolBar, "ToolBar1");
    ToolBar1->setBounds(0, 5, clientWidth(), 29);
    ToolBar1->setAlign(ui::Align::Top);
    ToolBar1->setButtonHeight(26);
    ToolBar1->setButtonWidth(67);
    ToolBar1->setColor(ui::clWhite);

    B_Novo = Botao(this, ToolBar1, "B_Novo", "&Novo", "Cria um novo registro", QStyle::SP_FileIcon);
    B_Altera =
        Botao(this, ToolBar1, "B_Altera", "&Altera", "Altera o registro corrente", QStyle::SP_FileDialogDetailedView);
    B_Altera->onClick = [this](ui::Component* s) { B_AlteraClick(s); };
    B_Exclui = Botao(this, ToolBar1, "B_Exclui", "&Exclui", "Exclui o registro corrente", QStyle::SP_TrashIcon);
    B_Exclui->onClick = [this](ui::Component* s) { B_ExcluiClick(s); };
    ToolButton5 = new ui::ToolButton(this, ToolBar1, "ToolButton5", ui::ToolButton::Style::Divider);
    B_Filtro = Botao(this, ToolBar1, "B_Filtro", "&Filtro", "Filtra os dados", QStyle::SP_FileDialogContentsView);
    B_Filtro->onClick = [this](ui::Component* s) { B_FiltroClick(s); };
    B_Print =
        Botao(this, ToolBar1, "B_Print", "&Imprime", "Imprime relatório de conferência", QStyle::SP_DialogSaveButton);
    // FormShow leaves this state alone, unlike the buttons governed by the user's rights, so a
    // screen may enable it before or after the form is shown.
    B_Print->setEnabled(false);
    B_Print->onClick = [this](ui::Component* s) { B_PrintClick(s); };
    ToolButton6 = new ui::ToolButton(this, ToolBar1, "ToolButton6", ui::ToolButton::Style::Divider);
    B_Sair = Botao(this, ToolBar1, "B_Sair", "&Sair", "Fechar a tela", QStyle::SP_DialogCloseButton);
    B_Sair->onClick = [this](ui::Component* s) { B_SairClick(s); };

    PopupMenu1 = new ui::PopupMenu(this, "PopupMenu1");
    Novo1 = new ui::MenuItem(this, PopupMenu1, "Novo1", "&Novo", ui::TextToShortCut("Ins"));
    Novo1->onClick = [this](ui::Component* s) { Novo1Click(s); };
    Altera1 = new ui::MenuItem(this, PopupMenu1, "Altera1", "&Altera", ui::TextToShortCut("Alt+Enter"));
    Altera1->onClick = [this](ui::Component* s) { Altera1Click(s); };
    Exclui1 = new ui::MenuItem(this, PopupMenu1, "Exclui1", "&Exclui", ui::TextToShortCut("Ctrl+Del"));
    Exclui1->onClick = [this](ui::Component* s) { Exclui1Click(s); };
    N1 = new ui::MenuItem(this, PopupMenu1, "N1", "-");
    Filtro1 = new ui::MenuItem(this, PopupMenu1, "Filtro1", "&Filtro", ui::TextToShortCut("Ctrl+F"));
    Filtro1->onClick = [this](ui::Component* s) { Filtro1Click(s); };
    Imprime1 = new ui::MenuItem(this, PopupMenu1, "Imprime1", "&Imprime", ui::TextToShortCut("Ctrl+P"));
    Imprime1->onClick = [this](ui::Component* s) { Imprime1Click(s); };
    N2 = new ui::MenuItem(this, PopupMenu1, "N2", "-");
    Sair1 = new ui::MenuItem(this, PopupMenu1, "Sair1", "&Sair", ui::TextToShortCut("Alt+F4"));
    Sair1->onClick = [this](ui::Component* s) { Sair1Click(s); };
    N3 = new ui::MenuItem(this, PopupMenu1, "N3", "-");
    Permisses1 = new ui::MenuItem(this, PopupMenu1, "Permisses1", "Permissões");
    setPopupMenu(PopupMenu1);

    // The lambdas call virtual methods on this object when the event fires, so an override in a
    // screen is the one that runs without the screen assigning the events again.
    onCreate = [this](ui::Component* s) { FormCreate(s); };
    onShow = [this](ui::Component* s) { FormShow(s); };
    onDestroy = [this](ui::Component* s) { FormDestroy(s); };
    onKeyPress = [this](ui::Component* s, char16_t& k) { FormKeyPress(s, k); };
}

TF_EntryGrid2::~TF_EntryGrid2()
{
    // Without this the list would keep a dangling pointer, and the next FormOfFilterQuery would
    // read through it.
    auto& l = Formularios();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

TF_EntryGrid2* TF_EntryGrid2::FormOfFilterQuery(const db::Query* query)
{
    if (!query) return nullptr;
    // Forms are tried in creation order, so if two share a query the older one wins. A form
    // already being destroyed stays listed until its destructor runs, hence the extra test.
    for (TF_EntryGrid2* f : Formularios())
        if (f->MainTableFiltro == query && !f->destroying()) return f;
    return nullptr;
}

// ---- Public operations ------------------------------------------------------

void TF_EntryGrid2::SetMaintableFiltro(db::Query* Query) { MainTableFiltro = Query; }

std::string TF_EntryGrid2::GetCriterioFiltro() const { return ULTIMO_CRITERIO_Filtro; }

// Returns the text taken at the last FormShow, without later filters or title clicks. For the
// statement now in use, read the query itself.
std::string TF_EntryGrid2::GetSQLPrincipal() const { return SQL_INICIAL_Filtro; }

// An empty Condicao drops the extra condition and leaves the last criterion and sort keys in
// force.
void TF_EntryGrid2::AplicaFiltro(const std::string& Condicao) { executaFiltro(true, Condicao); }

void TF_EntryGrid2::executaFiltro(bool oculto, const std::string& condicaoExtra)
{
    if (!MainTableFiltro) throw orbex::Exception("A tela não tem consulta para filtrar");
    // Taken before the dialog runs, as the reference for deciding below whether anything changed.
    const std::string antigo = TextoSQL(*MainTableFiltro);

    // These copies outlive the dialog, which is freed at the end of the inner block. The form's
    // own fields stay untouched until the new statement is known to differ.
    std::string novo, criterio, ordem, extra;
    std::vector<std::vector<db::Value>> parametros;
    {
        F_FiltroGlobal = ui::CreateForm<TF_FiltroGlobal>(application());
        // Declared right after the dialog is created, so a criterion that fails its test and
        // aborts inside Filtro still frees the dialog. The form then keeps its previous filter.
        LiberaGlobal<TF_FiltroGlobal> libera{F_FiltroGlobal};
        F_FiltroGlobal->SQL_MAINTABLE = SQL_INICIAL_Filtro;
        F_FiltroGlobal->MemoWhere->setText(ULTIMO_CRITERIO_Filtro);
        // With the dialog visible the argument is ignored and the last stored condition is used,
        // so a user's filter cannot drop a restriction set earlier through AplicaFiltro.
        F_FiltroGlobal->CONDICAO_EXTRA = oculto ? condicaoExtra : ULTIMA_CONDICAO_EXTRA;
        F_FiltroGlobal->ListFieldOrderSelect->setCommaText(ULTIMO_ORDER_BY_Filtro);

        // On cancel this returns the query's current text, which the comparison below treats as no
        // change.
        novo = F_FiltroGlobal->Filtro(MainTableFiltro, oculto);

        if (F_FiltroGlobal->ParametersCount > 0) parametros = F_FiltroGlobal->ParametersValues;
        F_FiltroGlobal->ParametersValues.clear();
        criterio = F_FiltroGlobal->MemoWhere->text();
        ordem = F_FiltroGlobal->ListFieldOrderSelect->commaText();
        extra = F_FiltroGlobal->CONDICAO_EXTRA;
    }

    // The same statement (a line break at the end is no difference): the query stays as it is.
    if (orbex::SameText(SemQuebraFinal(novo), SemQuebraFinal(antigo))) return;

    ULTIMO_CRITERIO_Filtro = criterio;
    ULTIMO_ORDER_BY_Filtro = ordem;
    if (oculto) ULTIMA_CONDICAO_EXTRA = extra;

    ui::CursorScope ampulheta;
    MainTableFiltro->sql().setText(novo);
    // Each row holds value, name and type in that order, as Filtro stored them. They are rebound
    // by name because the new statement still contains the original one with its parameters.
    for (const auto& p : parametros) {
        db::Param& param = MainTableFiltro->paramByName(p.at(1).asString());
        param.dataType = static_cast<db::FieldType>(p.at(2).asInteger());
        param.setValue(p.at(0));
    }
    MainTableFiltro->open();
}

void TF_EntryGrid2::OnCliqueTitulo(ui::Column& Column)
{
    ui::CursorScope ampulheta;
    db::Field* campo = Column.field();
    if (!campo) throw orbex::Exception("A coluna \"" + Column.fieldName() + "\" não está ligada a um campo");
    // Sorting rewrites SQL text, so a dataset of another kind cannot be ordered here and is
    // refused.
    auto* Q = dynamic_cast<db::Query*>(&campo->dataSet());
    if (!Q) throw orbex::Exception("A coluna \"" + Column.fieldName() + "\" não está ligada a uma consulta");

    const std::string F = NomeColunaSQL(campo->fieldName());
    const std::string S = TextoSQL(*Q);
    const size_t p = S.find(kMarcaOrderBy);
    // Ascending becomes descending, and anything else becomes ascending. The search is
    // case-sensitive, so the dialog's lower-case "order by" does not match and the first click
    // after a filter sorts ascending.
    const std::string direcao = S.find("ORDER BY " + F + kAsc) != std::string::npos ? kDesc : kAsc;

    // Without a marker the statement S becomes "SELECT * FROM (S) X", which keeps any ORDER BY of
    // its own inside the subquery. With a marker the text before it is reused, so repeated clicks
    // do not nest further subqueries. A sort from the filter dialog is cut off too, since it
    // follows the same marker.
    std::vector<std::string> linhas = Linhas(p != std::string::npos ? S.substr(0, p) : "SELECT * FROM (" + S + ") X");
    linhas.push_back(kMarcaOrderBy);
    linhas.push_back("ORDER BY " + F + direcao);
    Q->sql().assign(std::move(linhas));
    Q->open();

    // The column alone is stored, not the direction, so the next filter starts from this column in
    // ascending order.
    if (TF_EntryGrid2* form = FormOfFilterQuery(Q)) form->ULTIMO_ORDER_BY_Filtro = F;
}

// Fetches the row again through a temporary query and copies it into the current record of
// MainTable. The cached update this creates is then flushed through a harmless statement, so the
// record is left without a pending change.
void TF_EntryGrid2::AtualizaValueFields(const std::string& pChaveUnica)
{
    if (!MainTable) return;
    db::UpdateSQL* atualizacao = MainTable->updateObject();
    if (!atualizacao) throw orbex::Exception("A consulta principal não tem objeto de atualização");
    // Kept as a copy because the statement is replaced for a moment below. Both the normal path
    // and the error path must put it back, or later edits would not reach their table.
    const std::vector<std::string> modifySQL = atualizacao->modifySQL.lines();

    db::Query temp("Q_AtualizaValueFields");
    temp.databaseName = "Data_Base";
    try {
        // Wraps the statement without the user's filter, so the row is found even if it no longer
        // meets the criterion. The column name is inserted as text and must be a column of that
        // result; the key's value travels as a parameter.
        temp.sql().assign(
            {"SELECT * FROM ( " + SQL_INICIAL_Filtro + " )", " WHERE " + pChaveUnica + " = :pChaveUnica"});
        // The key parameter is recognised by name. The others belong to the inner statement and
        // take the value at the same index in MainTable, as far as it has that many.
        for (int i = 0; i < temp.params().count(); ++i) {
            db::Param& p = temp.params()[i];
            if (orbex::SameText(p.name(), "pChaveUnica")) {
                db::Field& chave = MainTable->fieldByName(pChaveUnica);
                p.setValue(chave.value());
                p.dataType = chave.dataType();
            } else if (i < MainTable->params().count()) {
                const db::Param& origem = MainTable->params()[i];
                p.setValue(origem.value());
                p.dataType = origem.dataType;
            }
        }
        temp.open();
        // If the row no longer exists, the record on screen keeps its old values.
        if (!temp.isEmpty()) {
            // The dummy statement is what reaches the database: the table is not written.
            atualizacao->modifySQL.assign({"UPDATE DUAL SET DUMMY = DUMMY"});
            MainTable->edit();
            // Columns are paired by position, not by name, so both queries must list them in the
            // same order. The smaller count guards against one having extra fields.
            const int n = std::min(temp.fieldCount(), MainTable->fieldCount());
            for (int i = 0; i < n; ++i) MainTable->field(i).setValue(temp.field(i).value());
            // Both calls must come before the original modifySQL is restored, or the real update
            // would be sent for this record.
            MainTable->applyUpdates();
            MainTable->commitUpdates();
        }
    } catch (...) {
        atualizacao->modifySQL.assign(modifySQL);
        throw;
    }
    atualizacao->modifySQL.assign(modifySQL);
}

// ---- Handlers ---------------------------------------------------------------

void TF_EntryGrid2::FormCreate(ui::Component*) {}

void TF_EntryGrid2::FormShow(ui::Component*)
{
    // A screen that chose its own filter query keeps it; otherwise filtering acts on MainTable.
    if (!MainTableFiltro) SetMaintableFiltro(MainTable);
    // Whatever SQL the query holds at this moment becomes the base that later filters wrap, so a
    // screen must finish building its statement before this runs.
    SQL_INICIAL_Filtro = MainTableFiltro ? TextoSQL(*MainTableFiltro) : std::string();
    if (ui::Application* app = application()) app->processMessages();

    const DireitosUsuario d = LeDireitosUsuario();
    NO_Insert = d.NO_Insert;
    NO_Update = d.NO_Update;
    NO_Delete = d.NO_Delete;

    B_Novo->setEnabled(!NO_Insert);
    // Without the update right the button stays: it opens the row for viewing.
    B_Altera->setCaption(NO_Update ? "&Visualiza" : "&Altera");
    B_Exclui->setEnabled(!NO_Delete);
    Novo1->enabled = B_Novo->enabled();
    Altera1->enabled = B_Altera->enabled();
    Exclui1->enabled = B_Exclui->enabled();

    // A separate MainTableFiltro is not opened here. executaFiltro opens it once a filter changes
    // its text.
    if (MainTable) MainTable->open();
}

void TF_EntryGrid2::FormDestroy(ui::Component*)
{
    if (MainTable) MainTable->close();
}

void TF_EntryGrid2::FormKeyPress(ui::Component*, char16_t& Key)
{
    if (Key != 13) return;
    // 13 is the carriage return. Clearing it keeps the focused control from handling the Enter
    // that moves the focus.
    Key = 0;
    selectNext(activeControl(), true, true);
}

void TF_EntryGrid2::B_AlteraClick(ui::Component*) {}

void TF_EntryGrid2::B_ExcluiClick(ui::Component*) {}

// The empty condition is a placeholder that executaFiltro does not read when the dialog is shown.
void TF_EntryGrid2::B_FiltroClick(ui::Component*) { executaFiltro(false, {}); }

// Grid takes precedence over cxGridTV, and that over cxGridBandTV; with none of them set, nothing
// happens. The report is freed as soon as preview() returns, or if building it throws.
void TF_EntryGrid2::B_PrintClick(ui::Component*)
{
    const std::string titulo = "Listagem " + caption();
    if (Grid) {
        F_Listagem = new TF_Listagem(application());
        LiberaGlobal<TF_Listagem> libera{F_Listagem};
        F_Listagem->CriaRelatorio(Grid);
        F_Listagem->QRLabel1->caption = titulo;
        F_Listagem->preview();
    } else if (cxGridTV || cxGridBandTV) {
        F_Listagem5 = new TF_Listagem5(application());
        LiberaGlobal<TF_Listagem5> libera{F_Listagem5};
        if (cxGridTV)
            F_Listagem5->CriaRelatorio(cxGridTV);
        else
            F_Listagem5->CriaRelatorio(cxGridBandTV);
        F_Listagem5->QRLabel1->caption = titulo;
        F_Listagem5->preview();
    }
}

void TF_EntryGrid2::B_SairClick(ui::Component*) { close(); }

// A menu item clicks its button directly: the handler runs even while the
// button is disabled; the rights disable the items as well.
void TF_EntryGrid2::Novo1Click(ui::Component*) { B_Novo->click(); }
void TF_EntryGrid2::Altera1Click(ui::Component*) { B_Altera->click(); }
void TF_EntryGrid2::Exclui1Click(ui::Component*) { B_Exclui->click(); }
void TF_EntryGrid2::Filtro1Click(ui::Component*) { B_Filtro->click(); }
void TF_EntryGrid2::Imprime1Click(ui::Component*) { B_Print->click(); }
void TF_EntryGrid2::Sair1Click(ui::Component*) { B_Sair->click(); }
