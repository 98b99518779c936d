// TF_Especie_Titulo_Novo_Detalhe (see U_Especie_Titulo_Novo_Detalhe.h).
#include "screens/U_Especie_Titulo_Novo_Detalhe.h"

#include "routines/U_Rotinas.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "platform/base/exceptions.h"
#include "platform/base/strutils.h"
#include "platform/i18n/formtexts.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QStyle>

// Edits one species through controls bound to the browse screen's data source, and keeps the
// species' authorised users in a second query of its own. Supplier and tier codes follow one path:
// a typed code is resolved when its box is left, and a code picked in the search form is written
// to the row and then sent through the same exit handler. The user list is opened by FormShow,
// takes the species key just before each opening, and is written and read again by the add and
// remove buttons.
TF_Especie_Titulo_Novo_Detalhe* F_Especie_Titulo_Novo_Detalhe = nullptr;

namespace {

// Separates a row that is open for changes from one merely shown. The look-up handlers ask it
// before writing display fields, and the user handlers ask it to decide whether a save or a cancel
// is due.
bool Editando(const db::Dataset& ds)
{
    return ds.state() == db::DataSetState::Edit || ds.state() == db::DataSetState::Insert;
}

// The owner and the parent are separate arguments because a button may sit on a panel while still
// belonging to the form. The position counts from the parent's corner, so B_Alcada's 72, 17 is
// measured inside Panel1.
ui::SpeedButton* BotaoPequeno(ui::Component* owner, ui::Control* parent, const std::string& name,
                              QStyle::StandardPixmap glyph, int left, int top)
{
    auto* b = new ui::SpeedButton(owner, parent, name);
    b->flat = true;
    b->setGlyph(QApplication::style()->standardIcon(glyph));
    b->setBounds(left, top, 23, 22);
    return b;
}

ui::Label* Rotulo(ui::Component* owner, ui::Control* parent, const std::string& name, const std::string& caption,
                  int left, int top)
{
    auto* l = new ui::Label(owner, parent, name);
    l->setCaption(caption);
    l->setLeft(left);
    l->setTop(top);
    return l;
}

// Automatic sizing is switched off so that the width given holds whatever text the row brings. The
// font is changed on a copy, which takes effect only once it is handed back with setFont.
ui::DBText* TextoDados(ui::Component* owner, ui::Control* parent, const std::string& name, int left, int top, int width)
{
    auto* t = new ui::DBText(owner, parent, name);
    t->setAutoSize(false);
    t->setBounds(left, top, width, 17);
    ui::Font f = t->font();
    f.bold = true;
    f.color = ui::clNavy;
    t->setFont(f);
    return t;
}

} // namespace

// The key is written into the text because the look-up is handed a finished statement. For species
// 15 the text ends in "E.ID_ESPECIE_TITULO = 15)", so a user authorised only for another species
// is still offered.
std::string SQLUsuariosDisponiveis(double sequencial)
{
    return "SELECT U.USERNAME \"Usuário\" FROM ALL_USERS U , ORBEX_RH.FUNCIONARIO F WHERE  U.USERNAME = F.USERNAME     "
           "                                   AND NOT EXISTS (SELECT 1 FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO E      "
           "WHERE E.USUARIO = U.USERNAME                            AND E.ID_ESPECIE_TITULO = " +
           orbex::FloatToStr(sequencial) + ")";
}

// Keeps only pointers to the screen and its query, so both must outlive the editor. The user query
// and its update object are the editor's own. Nothing is opened here; the user list waits for
// FormShow, when there is a species to read the key from.
TF_Especie_Titulo_Novo_Detalhe::TF_Especie_Titulo_Novo_Detalhe(ui::Component* owner, TF_Especie_Titulo_Novo& tela,
                                                               ui::DataSource& dsTitulo, db::Query& titulo)
    : TF_DetailGrid2(owner, "F_Especie_Titulo_Novo_Detalhe"), tela_(&tela), titulo_(&titulo),
      usuario_(std::make_unique<db::Query>("Q_Usuario")), updUsuario_(std::make_unique<db::UpdateSQL>())
{
    setCaption("Detalhe de Especie Documento ");
    setClientSize(647, 481);
    ui::DataSource* ds = &dsTitulo;

    Label1 = Rotulo(this, this, "Label1", "Código", 16, 48);
    DBEdit1 = new ui::DBEdit(this, this, "DBEdit1");
    DBEdit1->setBounds(16, 64, 90, 21);
    DBEdit1->setCharCase(ui::CharCase::UpperCase);
    DBEdit1->setDataSource(ds);
    DBEdit1->setDataField("CODIGO_ESPECIE");

    Label2 = Rotulo(this, this, "Label2", "Descrição", 120, 48);
    DBEdit2 = new ui::DBEdit(this, this, "DBEdit2");
    DBEdit2->setBounds(120, 64, 505, 21);
    DBEdit2->setCharCase(ui::CharCase::UpperCase);
    DBEdit2->setDataSource(ds);
    DBEdit2->setDataField("DESCRICAO");

    Label3 = Rotulo(this, this, "Label3", "Fornecedor", 16, 92);
    DBEdit3 = new ui::DBEdit(this, this, "DBEdit3");
    DBEdit3->setBounds(16, 108, 90, 21);
    DBEdit3->setDataSource(ds);
    DBEdit3->setDataField("CODIGO_FORNECEDOR");
    DBEdit3->onExit = [this](ui::Component* s) { DBEdit3Exit(s); };
    DBEdit3->onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) { DBEdit3KeyDown(s, k, sh); };
    b_Fornecedor = BotaoPequeno(this, this, "b_Fornecedor", QStyle::SP_FileDialogContentsView, 108, 107);
    b_Fornecedor->onClick = [this](ui::Component* s) { b_FornecedorClick(s); };
    // Shows the row's RAZAO_SOCIAL and not the result of a look-up, so it changes when DBEdit3Exit
    // writes that field.
    DBText1 = TextoDados(this, this, "DBText1", 136, 111, 490);
    DBText1->setDataSource(ds);
    DBText1->setDataField("RAZAO_SOCIAL");

    DBCheckBox2 = new ui::DBCheckBox(this, this, "DBCheckBox2");
    DBCheckBox2->setBounds(16, 140, 320, 17);
    DBCheckBox2->setCaption("Obrigatório Rateio Custo Pagar");
    // These strings are what lands in the row, and they must stay the "1" and "0" that the
    // screen's DECODE and TextoSimNao test for. The other check boxes follow the same rule.
    DBCheckBox2->valueChecked = "1";
    DBCheckBox2->valueUnchecked = "0";
    DBCheckBox2->setDataSource(ds);
    DBCheckBox2->setDataField("OBRIGATORIO_RATEIO_CUSTO_PAGAR");

    DBCheckBox3 = new ui::DBCheckBox(this, this, "DBCheckBox3");
    DBCheckBox3->setBounds(16, 180, 160, 17);
    DBCheckBox3->setCaption("Necessita Aprovação");
    DBCheckBox3->valueChecked = "1";
    DBCheckBox3->valueUnchecked = "0";
    DBCheckBox3->setDataSource(ds);
    DBCheckBox3->setDataField("NECESSITA_APROVACAO");
    DBCheckBox3->onClick = [this](ui::Component* s) { DBCheckBox3Click(s); };

    // Groups the tier controls so that one show or hide covers them all. Their positions count
    // from the panel: DBEdit4 at top 18 in a panel at top 162 lands at 180, level with
    // DBCheckBox3.
    Panel1 = new ui::Panel(this, this, "Panel1");
    Panel1->setBounds(180, 162, 450, 42);
    Panel1->setBevelOuter(ui::BevelCut::None);
    Label4 = Rotulo(this, Panel1, "Label4", "Tipo Alçada", 0, 2);
    DBEdit4 = new ui::DBEdit(this, Panel1, "DBEdit4");
    DBEdit4->setBounds(0, 18, 70, 21);
    DBEdit4->setDataSource(ds);
    DBEdit4->setDataField("ID_TIPO_ALCADA");
    DBEdit4->onExit = [this](ui::Component* s) { DBEdit4Exit(s); };
    DBEdit4->onKeyDown = [this](ui::Component* s, unsigned short& k, ui::ShiftState sh) { DBEdit4KeyDown(s, k, sh); };
    B_Alcada = BotaoPequeno(this, Panel1, "B_Alcada", QStyle::SP_FileDialogContentsView, 72, 17);
    B_Alcada->onClick = [this](ui::Component* s) { B_AlcadaClick(s); };
    DBText2 = TextoDados(this, Panel1, "DBText2", 100, 21, 345);
    DBText2->setDataSource(ds);
    DBText2->setDataField("Descricao_Tipo_Alcada");

    DBCheckBox4 = new ui::DBCheckBox(this, this, "DBCheckBox4");
    DBCheckBox4->setBounds(16, 214, 200, 17);
    DBCheckBox4->setCaption("Remessa Bancária");
    DBCheckBox4->valueChecked = "1";
    DBCheckBox4->valueUnchecked = "0";
    DBCheckBox4->setDataSource(ds);
    DBCheckBox4->setDataField("REMESSA_BANCARIA");

    // The authorised users.
    usuario_->databaseName = "Data_Base";
    Q_Usuario = usuario_.get();
    Upd_Usuario = updUsuario_.get();
    Q_Usuario->sql().assign({
        "SELECT E.*",
        "FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO E",
        "WHERE E.ID_ESPECIE_TITULO = :SEQUENCIAL_ESPECIE_TITULO",
    });
    // The type is declared here because the value arrives only in Q_UsuarioBeforeOpen.
    Q_Usuario->paramByName("SEQUENCIAL_ESPECIE_TITULO").dataType = db::FieldType::Float;
    // There are statements for insert and delete but none for update, as an authorisation is only
    // added or removed.
    Upd_Usuario->insertSQL.assign({
        "INSERT INTO ORBEX_FIN.ESPECIE_TITULO_USUARIO",
        "(ID_ESPECIE_TITULO_USUARIO",
        ",ID_ESPECIE_TITULO",
        ",USUARIO)",
        "VALUES",
        "(:ID_ESPECIE_TITULO_USUARIO",
        ",:ID_ESPECIE_TITULO",
        ",:USUARIO)",
    });
    Upd_Usuario->deleteSQL.assign({
        "DELETE FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO",
        "WHERE ID_ESPECIE_TITULO_USUARIO = :OLD_ID_ESPECIE_TITULO_USUARIO",
        "",
        "",
        "",
        "",
    });
    // A post or a delete on this query changes only the cache; the add and remove handlers must
    // call applyUpdates to reach the database.
    Q_Usuario->setCachedUpdates(true);
    Q_Usuario->setUpdateObject(Upd_Usuario);
    Q_Usuario->beforeOpen = [this](db::Dataset& d) { Q_UsuarioBeforeOpen(d); };
    Q_Usuario->afterInsert = [this](db::Dataset& d) { Q_UsuarioAfterInsert(d); };
    DS_Usuario = new ui::DataSource(this, "DS_Usuario", Q_Usuario);

    gbUsuarios = new ui::GroupBox(this, this, "gbUsuarios");
    gbUsuarios->setBounds(8, 244, 631, 229);
    gbUsuarios->setCaption("Permissão por Usuário para visualizar Títulos a Pagar");
    {
        ui::Font f = gbUsuarios->font();
        f.bold = true;
        gbUsuarios->setFont(f);
    }
    Panel3 = new ui::Panel(this, gbUsuarios, "Panel3");
    Panel3->setBevelOuter(ui::BevelCut::None);
    Panel3->setWidth(36);
    Panel3->setAlign(ui::Align::Right);
    B_AddUsuario = BotaoPequeno(this, Panel3, "B_AddUsuario", QStyle::SP_FileDialogNewFolder, 6, 4);
    B_AddUsuario->setHint("Incluir Usuário");
    B_AddUsuario->onClick = [this](ui::Component* s) { B_AddUsuarioClick(s); };
    B_RemoveUsuario = BotaoPequeno(this, Panel3, "B_RemoveUsuario", QStyle::SP_TrashIcon, 6, 30);
    B_RemoveUsuario->setHint("Exclui Usuário");
    B_RemoveUsuario->onClick = [this](ui::Component* s) { B_RemoveUsuarioClick(s); };
    cxGrid1 = new ui::CxGrid(this, gbUsuarios, "cxGrid1");
    cxGrid1->setAlign(ui::Align::Client);
    {
        ui::Font f = cxGrid1->font(); // the rows are not bold like the group's caption
        f.bold = false;
        cxGrid1->setFont(f);
    }
    cxGrid1DBUsuario = new ui::CxGridDBTableView(this, cxGrid1, "cxGrid1DBUsuario");
    cxGrid1DBUsuario->groupByBox = false;
    cxGrid1DBUsuario->dataController().setDataSource(DS_Usuario);
    cxGrid1DBUsuarioUSUARIO = cxGrid1DBUsuario->createColumn("cxGrid1DBUsuarioUSUARIO");
    cxGrid1DBUsuarioUSUARIO->setFieldName("USUARIO");
    cxGrid1DBUsuarioUSUARIO->setCaption("Usuário");
    cxGrid1DBUsuarioUSUARIO->setHeaderAlignment(ui::Alignment::Center);
    // Typing a name into the grid would be a change with no update statement behind it, so users
    // come in through B_AddUsuario only.
    cxGrid1DBUsuarioUSUARIO->setEditable(false);
    cxGrid1DBUsuarioUSUARIO->setWidth(570);

    // Tab order: the inherited tool bar sits between the first check box and the approval.
    DBEdit1->setTabOrder(0);
    DBEdit2->setTabOrder(1);
    DBEdit3->setTabOrder(2);
    DBCheckBox2->setTabOrder(3);
    Panel_ToolBar->setTabOrder(4);
    DBCheckBox3->setTabOrder(5);
    Panel1->setTabOrder(6);
    DBCheckBox4->setTabOrder(7);
    gbUsuarios->setTabOrder(8);
    // Tab order counts within each parent, so these two zeros, inside Panel1 and gbUsuarios, do
    // not clash with DBEdit1's.
    DBEdit4->setTabOrder(0);
    cxGrid1->setTabOrder(0);

    // Comes last because the texts to translate must already be on their controls. Without the
    // dispatcher the captions set above stay.
    if (siLang_F_DetailGrid2)
        i18n::LocalizeForm(*siLang_F_DetailGrid2, *this, {"TF_Especie_Titulo_Novo_Detalhe", "TF_DetailGrid2"});
}

TF_Especie_Titulo_Novo_Detalhe::~TF_Especie_Titulo_Novo_Detalhe()
{
    // The global may already refer to the editor of a newer screen, which must keep it.
    if (F_Especie_Titulo_Novo_Detalhe == this) F_Especie_Titulo_Novo_Detalhe = nullptr;
}

db::Query& TF_Especie_Titulo_Novo_Detalhe::titulo() const { return *titulo_; }

// The same editor serves one row after another, so the panel is set afresh from the current flag.
// This also brings back DBText2, which a click on the check box may have left hidden.
void TF_Especie_Titulo_Novo_Detalhe::FormShow(ui::Component* Sender)
{
    TF_DetailGrid2::FormShow(Sender);
    if (DBCheckBox3->checked()) {
        Panel1->show();
        DBText2->show();
    } else
        Panel1->hide();
    // The species may have changed since the last show; opening again makes Q_UsuarioBeforeOpen
    // pick up the current key.
    Q_Usuario->close();
    Q_Usuario->open();
}

// This is the editor's own New button, which can be pressed while altering, when the screen has
// locked the code box. The box is enabled before it gets the focus, as a disabled control cannot
// take it.
void TF_Especie_Titulo_Novo_Detalhe::B_NovoClick(ui::Component* Sender)
{
    TF_DetailGrid2::B_NovoClick(Sender);
    DBEdit1->setEnabled(true);
    setActiveControl(DBEdit1);
}

// Ticking shows the panel but not the description, which could still be that of an earlier tier.
// Unticking empties the tier box; the description in the row is blanked later by the screen's
// Q_TituloBeforePost.
void TF_Especie_Titulo_Novo_Detalhe::DBCheckBox3Click(ui::Component*)
{
    if (DBCheckBox3->checked()) {
        Panel1->show();
        DBText2->hide(); // the description comes back once a tier is chosen
    } else {
        DBEdit4->setText(""); // the saved row has no tier
        Panel1->hide();
    }
}

void TF_Especie_Titulo_Novo_Detalhe::b_FornecedorClick(ui::Component* Sender)
{
    DBEdit3->setFocus();
    // The search form is shared with the tier look-up, so its statement and both settings are
    // given anew before each opening.
    db::Query& q = *F_PesquisaGlobal->Query;
    q.sql().assign({
        "SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
        "  FROM ORBEX_MAT.Fornecedor",
        " WHERE codigo_fornecedor like :wordsearch ",
        " AND situacao = 'A' ",
    });
    F_PesquisaGlobal->ResultField = 1;
    F_PesquisaGlobal->WordSearch = true;
    const db::Value v = F_PesquisaGlobal->Open();
    // No choice leaves the row as it was.
    if (v.isNull()) return;
    titulo().fieldByName("CODIGO_FORNECEDOR").setAsFloat(v.asFloat());
    // Writing the field from code does not make the user leave the box, so the exit handler is
    // called by hand to bring the name in.
    DBEdit3Exit(Sender);
}

// Resolves the row's code to the name of an active supplier. No match clears the name, and that is
// what the screen's Q_TituloBeforePost reads as an unknown or inactive supplier when the row is
// posted.
void TF_Especie_Titulo_Novo_Detalhe::DBEdit3Exit(ui::Component*)
{
    db::Query& t = titulo();
    if (!t.active()) return;
    const db::Value nome = BuscaValorCampo("ORBEX_MAT.Fornecedor", "razao_social", "codigo_fornecedor",
                                           " SITUACAO = 'A' ", db::Value(t.fieldByName("CODIGO_FORNECEDOR").asFloat()));
    if (!Editando(t)) return; // nothing is being edited: nothing to keep current
    if (nome.isNull())
        t.fieldByName("RAZAO_SOCIAL").clear();
    else
        t.fieldByName("RAZAO_SOCIAL").setValue(nome);
}

// F3 presses the button, so keyboard and mouse share one path.
void TF_Especie_Titulo_Novo_Detalhe::DBEdit3KeyDown(ui::Component*, unsigned short& Key, ui::ShiftState)
{
    if (Key == ui::VK_F3) b_Fornecedor->click();
}

void TF_Especie_Titulo_Novo_Detalhe::B_AlcadaClick(ui::Component* Sender)
{
    DBEdit4->setFocus();
    db::Query& q = *F_PesquisaGlobal->Query;
    q.sql().assign({
        "SELECT ID_TIPO_ALCADA \"Código\", DESCRICAO AS \"Descrição\" ",
        "  FROM ORBEX_GER.TIPO_ALCADA",
        " WHERE ID_TIPO_ALCADA like :wordsearch ",
    });
    F_PesquisaGlobal->ResultField = 1;
    F_PesquisaGlobal->WordSearch = true;
    const db::Value v = F_PesquisaGlobal->Open();
    if (v.isNull()) return;
    // DBCheckBox3Click hid the description until a tier was chosen, and now one has been. After a
    // cancelled search it stays hidden.
    DBText2->show();
    titulo().fieldByName("ID_TIPO_ALCADA").setAsFloat(v.asFloat());
    DBEdit4Exit(Sender);
}

// Works like DBEdit3Exit, but with no extra condition on the look-up. A tier that is not found
// gives a null, which is stored as it is and so clears the old description.
void TF_Especie_Titulo_Novo_Detalhe::DBEdit4Exit(ui::Component*)
{
    db::Query& t = titulo();
    if (!t.active()) return;
    const db::Value descricao = BuscaValorCampo("ORBEX_GER.TIPO_ALCADA", "DESCRICAO", "ID_TIPO_ALCADA", "",
                                                db::Value(t.fieldByName("ID_TIPO_ALCADA").asFloat()));
    if (!Editando(t)) return;
    t.fieldByName("Descricao_Tipo_Alcada").setValue(descricao);
}

void TF_Especie_Titulo_Novo_Detalhe::DBEdit4KeyDown(ui::Component*, unsigned short& Key, ui::ShiftState)
{
    if (Key == ui::VK_F3) B_Alcada->click();
}

// Runs before each opening, so callers only close and open the query and never set the key
// themselves.
void TF_Especie_Titulo_Novo_Detalhe::Q_UsuarioBeforeOpen(db::Dataset&)
{
    Q_Usuario->paramByName("SEQUENCIAL_ESPECIE_TITULO")
        .setAsFloat(titulo().fieldByName("SEQUENCIAL_ESPECIE_TITULO").asFloat());
}

// Supplies the row's own key and its link to the species, which leaves only USUARIO for
// B_AddUsuarioClick to fill.
void TF_Especie_Titulo_Novo_Detalhe::Q_UsuarioAfterInsert(db::Dataset& DataSet)
{
    DataSet.fieldByName("ID_ESPECIE_TITULO_USUARIO")
        .setAsFloat(ProximoSequencial("ORBEX_FIN.SQ_ESPECIE_TITULO_USUARIO"));
    DataSet.fieldByName("ID_ESPECIE_TITULO").setAsFloat(titulo().fieldByName("SEQUENCIAL_ESPECIE_TITULO").asFloat());
}

void TF_Especie_Titulo_Novo_Detalhe::B_AddUsuarioClick(ui::Component*)
{
    // A species being edited is saved first: its users need its row.
    if (MainTable && Editando(*MainTable)) {
        // Grava writes the species and Altera puts it back into editing, so the clerk can carry
        // on. If the save throws, no user is asked for.
        Grava();
        Altera();
    }
    const std::string sql = SQLUsuariosDisponiveis(titulo().fieldByName("SEQUENCIAL_ESPECIE_TITULO").asFloat());
    const db::Value usuario = F_PesquisaGlobal5->Open(sql, 1, 1, 1, pgWordSearch, "");
    // Giving up the search adds nobody, but a species saved just above stays saved.
    if (usuario.isNull()) return;
    try {
        // append fires Q_UsuarioAfterInsert for the keys, post moves the row into the cache,
        // applyUpdates runs the insert, and commitUpdates then clears the cache of what was
        // written. The order matters, as each step works on the result of the one before.
        Q_Usuario->append();
        Q_Usuario->fieldByName("USUARIO").setAsString(usuario.asString());
        Q_Usuario->post();
        Q_Usuario->applyUpdates();
        Q_Usuario->commitUpdates();
    } catch (...) {
        // The list is not re-read; what was not written is not kept either.
        if (Editando(*Q_Usuario)) Q_Usuario->cancel();
        // Two clean-ups are needed: cancel drops a row still being filled, while cancelUpdates
        // drops one that was posted to the cache but not written.
        Q_Usuario->cancelUpdates();
        throw;
    }
    Q_Usuario->close();
    Q_Usuario->open();
}

void TF_Especie_Titulo_Novo_Detalhe::B_RemoveUsuarioClick(ui::Component*)
{
    // Checked before the question, so that nobody is asked to confirm deleting nothing.
    if (!Q_Usuario->active() || Q_Usuario->isEmpty()) {
        ui::MessageDlg("Não há registro para ser excluído.", ui::MsgKind::Error, ui::MsgButtons::OK);
        return;
    }
    // Any answer other than Yes leaves the list alone.
    if (ui::MessageDlg("Deseja excluir o registro?", ui::MsgKind::Confirmation, ui::MsgButtons::YesNo) !=
        ui::ModalResult::Yes)
        return;
    try {
        // Takes the current row out of the cache first; applyUpdates then deletes it in the
        // database by its old key. Unlike adding, this does not save the species first, so changes
        // pending on it stay pending.
        Q_Usuario->deleteRecord();
        Q_Usuario->applyUpdates();
        Q_Usuario->commitUpdates();
    } catch (...) {
        Q_Usuario->cancelUpdates(); // the row comes back
        throw;
    }
    // Reading again shows the list as the database now holds it.
    Q_Usuario->close();
    Q_Usuario->open();
}
