// The detail editor: entry operations, saving and deleting inside
// transactions, the save question, the focused edit's exit handler,
// view-only mode and its undoing, and its keys, on real widgets over the
// embedded database.
#include "maintenance_fixture.h"
#include "platform/base/exceptions.h"

#include <QApplication>
#include <QTest>

using namespace mnttest;

namespace {

// A record editor as the screens write them: two data-aware edits and a grid.
class TF_EditorTeste : public TF_DetailGrid2 {
public:
    // The data source is bound to the same query that the tests pass to the editor's operations,
    // so typing in the edits and setting fields directly change the same row.
    TF_EditorTeste(ui::Component* owner, db::Query* q) : TF_DetailGrid2(owner, "F_EditorTeste")
    {
        setCaption("Item");
        DS = new ui::DataSource(this, "DS_Editor", q);
        EdCodigo = new ui::DBEdit(this, this, "EdCodigo");
        EdCodigo->setBounds(8, 50, 80, 21);
        EdCodigo->setDataSource(DS);
        EdCodigo->setDataField("CODIGO");
        EdNome = new ui::DBEdit(this, this, "EdNome");
        EdNome->setBounds(8, 80, 200, 21);
        EdNome->setDataSource(DS);
        EdNome->setDataField("NOME");
        Grade = new ui::DBGrid(this, this, "Grade");
        Grade->setBounds(8, 110, 400, 150);
        // Disabled from the start, so that the undoing of view-only mode can be seen to restore
        // the earlier state instead of simply enabling everything.
        B_Extra = new ui::SpeedButton(this, ToolBar1, "B_Extra");
        B_Extra->setEnabled(false);
    }
    // Counts completed runs of the show logic. The base runs first, so an exception there leaves
    // the counter as it was.
    void FormShow(ui::Component* Sender) override
    {
        TF_DetailGrid2::FormShow(Sender);
        ++shows;
    }
    ui::DataSource* DS;
    ui::DBEdit *EdCodigo, *EdNome;
    ui::DBGrid* Grade;
    ui::SpeedButton* B_Extra;
    int shows = 0;
};

class EditorTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        // Opened before the editor is created, so its data-aware edits attach to a query that
        // already has rows.
        Q_Item->open();
        ed.reset(ui::CreateForm<TF_EditorTeste>(&app, Q_Item.get()));
    }
    void TearDown() override
    {
        // The editor's data source points to Q_Item, so it has to be gone before the base fixture
        // takes its objects down.
        ed.reset();
        MaintenanceTest::TearDown();
    }
    // Positions the main query on the row of that code.
    void vaiPara(int codigo)
    {
        // Scans from the first row and returns with the cursor on the match. Edits, deletes and
        // views in the tests below act on that current row.
        for (Q_Item->first(); !Q_Item->eof(); Q_Item->next())
            if (Q_Item->fieldByName("CODIGO").asInteger() == codigo) return;
        // FAIL returns from this helper only. The calling test is marked as failed but goes on,
        // with the query at its end.
        FAIL() << "no row " << codigo;
    }
    bool aberto() const { return ed->widget()->isVisible(); }
    // Counts in the table itself and not in Q_Item, whose record count can include changes that
    // have not been saved.
    int linhasNoBanco() const { return std::stoi(tdb->scalar("SELECT COUNT(*) FROM ORBEX.ITEM_TESTE")); }
    // Keys and focus need an active window, so tests that type or check the active control wait
    // here first, for at most two seconds.
    void ativa() { EXPECT_TRUE(QTest::qWaitForWindowActive(ed->widget(), 2000)); }

    ui::Owned<TF_EditorTeste> ed;
    db::Query* mt() { return Q_Item.get(); }
};

} // namespace

TEST_F(EditorTest, ComponentsCaptionsHintsAndShortcuts)
{
    TF_DetailGrid2 base(nullptr);
    // Without a caption of its own a form shows its component name; the test editor's "Item" comes
    // from its constructor.
    EXPECT_EQ(base.caption(), "F_DetailGrid2");
    EXPECT_TRUE(ed->keyPreview);
    EXPECT_EQ(ed->borderIcons(), ui::biSystemMenu | ui::biMinimize);
    EXPECT_EQ(ed->ToolBar1->buttonWidth(), 76);
    EXPECT_EQ(ed->B_Novo->caption(), "&Novo");
    EXPECT_EQ(ed->B_Novo->hint(), "Grava e insere um novo registro");
    EXPECT_EQ(ed->B_Grava->caption(), "&Grava");
    EXPECT_EQ(ed->B_Grava->hint(), "Grava e fecha a tela");
    EXPECT_EQ(ed->B_Sair->caption(), "&Sair");
    EXPECT_EQ(ed->B_Sair->hint(), "Fechar a tela");
    // Turns each entry into "name|caption|shortcut" so that one comparison covers order, texts and
    // keys. The separator has no shortcut and ends up as "N1|-|".
    auto itens = [](ui::PopupMenu* m) {
        std::vector<std::string> out;
        for (ui::MenuItem* i : m->items())
            out.push_back(i->name() + "|" + i->caption + "|" + ui::ShortCutToText(i->shortCut));
        return out;
    };
    EXPECT_EQ(itens(ed->PopupMenu1),
              (std::vector<std::string>{"Novo1|&Novo|Ins", "Grava1|&Grava|Ctrl+S", "N1|-|", "Sair1|&Sair|Esc"}));
    EXPECT_EQ(itens(ed->PopupMenu2),
              (std::vector<std::string>{"Adiciona1|&Adiciona|Ins", "Modifica1|&Modifica|Alt+Enter",
                                        "Exclui1|&Exclui|Ctrl+Del"}));
    // Ins occurs in both menus. The form's own menu is PopupMenu1, so at form level the key means
    // Novo1 and not Adiciona1.
    EXPECT_EQ(ed->popupMenu(), ed->PopupMenu1);
    // Both hooks are already set by construction; a screen that assigns its own replaces an
    // existing function.
    ASSERT_TRUE(ed->OnCommit);
    ASSERT_TRUE(ed->OnCancel);
}

TEST_F(EditorTest, SaveQuestionYesNoCancel)
{
    // The answer to the question, then the name expected in the table and in the query. Yes saves
    // "Ana Maria" in both; No leaves "Ana" in both.
    struct Caso {
        ui::ModalResult resposta;
        const char* noBanco;
        const char* naConsulta;
    };
    for (const Caso& c :
         {Caso{ui::ModalResult::Yes, "Ana Maria", "Ana Maria"}, Caso{ui::ModalResult::No, "Ana", "Ana"}}) {
        vaiPara(1);
        dialogs.shown.clear();
        dialogs.answers = {c.resposta};
        // Registered before the operation because AlteraRegistro blocks in the modal loop; the
        // action runs inside that loop and its last click ends it.
        WhenShown(ed.get(), [&] {
            Q_Item->fieldByName("NOME").setAsString("Ana Maria");
            Clica(ed->B_Sair);
        });
        db::Query* q = mt();
        ed->AlteraRegistro(q);
        ASSERT_EQ(mensagens(), std::vector<std::string>{"Dados alterados. Deseja gravar o registro?"});
        EXPECT_EQ(dialogs.shown[0].kind, ui::MsgKind::Confirmation);
        EXPECT_EQ(dialogs.shown[0].buttons, ui::MsgButtons::YesNoCancel);
        EXPECT_EQ(nomeNoBanco(1), c.noBanco);
        // The row is looked up again so that the check does not depend on where closing the editor
        // left the cursor.
        vaiPara(1);
        EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), c.naConsulta);
        EXPECT_EQ(Q_Item->state(), db::DataSetState::Browse);
        // No change may stay cached after either answer, or a later save of another row would
        // write it too.
        EXPECT_FALSE(Q_Item->updatesPending());
        // Closed first: its cursor has rows left to read, and the raw
        // connection below is not one of the engine's sessions.
        Q_Item->close();
        // Undoes the Yes case. The No case expects "Ana" in the table and would otherwise find
        // "Ana Maria" there.
        tdb->exec("UPDATE ORBEX.ITEM_TESTE SET NOME = 'Ana' WHERE CODIGO = 1");
        Q_Item->open();
    }

    // Cancel keeps the form open with the value.
    vaiPara(1);
    dialogs.shown.clear();
    // Answers are used in order: Cancel for the first attempt to close, No for the second, which
    // is what finally ends the modal loop.
    dialogs.answers = {ui::ModalResult::Cancel, ui::ModalResult::No};
    bool abertoDepois = false;
    std::string valor;
    WhenShown(ed.get(), [&] {
        Q_Item->fieldByName("NOME").setAsString("Ana Paula");
        Clica(ed->B_Sair);
        // Once the modal loop has asked and been answered Cancel:
        WhenOpen([&] { return mensagens().size() == 1; },
                 [&] {
                     abertoDepois = aberto();
                     // Read before the second click, since answering No there discards the value.
                     valor = Q_Item->fieldByName("NOME").asString();
                     Clica(ed->B_Sair);
                 });
    });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_TRUE(abertoDepois);
    EXPECT_EQ(valor, "Ana Paula");
    EXPECT_EQ(mensagens().size(), 2u);
    // The value that survived Cancel was dropped by the later No and did not reach the table.
    EXPECT_EQ(nomeNoBanco(1), "Ana");
}

// Opening a row for editing does not count as a change. Closing asks nothing, and the query must
// leave the edit state by itself.
TEST_F(EditorTest, ClosingWithoutChangesAsksNothing)
{
    vaiPara(2);
    WhenShown(ed.get(), [&] { Clica(ed->B_Sair); });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Q_Item->state(), db::DataSetState::Browse);
}

TEST_F(EditorTest, ANewRowWithDefaultsAsks)
{
    // The default is the only value in the new row. The user has typed nothing, yet leaving an
    // inserted row counts as a change and raises the question.
    Q_Item->onNewRecord = [](db::Dataset& d) { d.fieldByName("VALOR").setAsFloat(0); };
    dialogs.answers = {ui::ModalResult::No};
    // Starts with a state the open query cannot have, so finding Insert later proves that the
    // action ran.
    db::DataSetState estado = db::DataSetState::Inactive;
    WhenShown(ed.get(), [&] {
        estado = Q_Item->state();
        Clica(ed->B_Sair);
    });
    db::Query* q = mt();
    ed->NovoRegistro(q);
    EXPECT_EQ(estado, db::DataSetState::Insert);
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Dados alterados. Deseja gravar o registro?"});
    EXPECT_EQ(linhasNoBanco(), 4);
    // Still the four rows of the fixture: answering No removes the inserted row from the query as
    // well, not just from what would be saved.
    EXPECT_EQ(Q_Item->recordCount(), 4);
    EXPECT_EQ(Q_Item->state(), db::DataSetState::Browse);
}

TEST_F(EditorTest, GravaFromAnEditRunsItsExitHandlerOnceAndSavesTheTypedValue)
{
    vaiPara(3);
    int saidas = 0;
    std::string noCampo;
    // Typed text sits in the edit box until the edit is left. The handler reads the field to prove
    // that the value was moved there before the handler ran.
    ed->EdNome->onExit = [&](ui::Component* s) {
        ++saidas;
        EXPECT_EQ(s, ed->EdNome);
        noCampo = Q_Item->fieldByName("NOME").asString();
    };
    ed->FirstTabField = ed->EdNome;
    ui::Control* focoInicial = nullptr;
    WhenShown(ed.get(), [&] {
        ativa();
        focoInicial = ed->activeControl();
        // With the old name selected, typing replaces "Carlos" instead of adding to it.
        ed->EdNome->selectAll();
        uitest::Type(*ed, "Carla");
        EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "Carlos") << "still only in the edit box";
        Clica(ed->B_Grava);
    });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_EQ(focoInicial, ed->EdNome) << "FormShow focuses FirstTabField";
    // Saving runs the exit handler itself, and the form then closes with the focus still in that
    // edit. The handler must not run a second time on the way out.
    EXPECT_EQ(saidas, 1);
    EXPECT_EQ(noCampo, "Carla") << "the field had the typed value when the handler ran";
    EXPECT_EQ(nomeNoBanco(3), "Carla");
    EXPECT_FALSE(aberto());
    // The handler must still be attached afterwards, or the next opening of the same editor would
    // skip its validation.
    EXPECT_TRUE(ed->EdNome->onExit) << "the handler is given back";
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorTest, AFailingExitHandlerStopsTheSaveBeforeAnyTransaction)
{
    vaiPara(3);
    ed->EdNome->onExit = [](ui::Component*) { throw orbex::Exception("Nome inválido"); };
    // Both flags start at the value that would fail the checks, so they pass only if the action
    // really set them.
    bool abertoDepois = false, emTransacao = true;
    WhenShown(ed.get(), [&] {
        ativa();
        ed->EdNome->setFocus();
        Q_Item->fieldByName("NOME").setAsString("X");
        Clica(ed->B_Grava);
        abertoDepois = aberto();
        emTransacao = database->inTransaction();
        EXPECT_EQ(ed->activeControl(), ed->EdNome) << "the edit is active again";
        // Taken off before closing so that it cannot add a second message; the list of errors is
        // expected to hold exactly one.
        ed->EdNome->onExit = nullptr;
        // The field still holds "X", so closing raises the save question, and No drops the value.
        dialogs.answers = {ui::ModalResult::No};
        Clica(ed->B_Sair);
    });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_EQ(errors, std::vector<std::string>{"Nome inválido"});
    EXPECT_TRUE(abertoDepois);
    EXPECT_FALSE(emTransacao);
    EXPECT_EQ(nomeNoBanco(3), "Carlos");
}

TEST_F(EditorTest, NovoSavesStartsAnotherRowAndRunsTheShowLogicButNotAfterAFailedSave)
{
    // Stands for a screen's validation: posting a row without a name throws, which makes the first
    // click on B_Novo fail and the second succeed.
    Q_Item->beforePost = [](db::Dataset& d) {
        if (d.fieldByName("NOME").asString().empty()) throw orbex::Exception("Informe o nome");
    };
    int novos = 0, showsAntes = 0, showsDepois = 0;
    // Counts started rows: opening the editor gives 1, the failed save leaves it at 1, and the
    // successful one makes it 2.
    Q_Item->afterInsert = [&](db::Dataset&) { ++novos; };
    WhenShown(ed.get(), [&] {
        Q_Item->fieldByName("CODIGO").setAsInteger(5);
        Clica(ed->B_Novo); // no name: the save fails
        EXPECT_EQ(novos, 1) << "no new row after a failed save";
        EXPECT_EQ(Q_Item->state(), db::DataSetState::Insert);
        EXPECT_EQ(Q_Item->fieldByName("CODIGO").asInteger(), 5) << "the row keeps what the user typed";
        Q_Item->fieldByName("NOME").setAsString("Eva");
        // Sampled between the two clicks, so the difference of one belongs to the successful save
        // alone.
        showsAntes = ed->shows;
        Clica(ed->B_Novo);
        showsDepois = ed->shows;
        EXPECT_EQ(novos, 2);
        EXPECT_EQ(Q_Item->state(), db::DataSetState::Insert);
        Q_Item->fieldByName("CODIGO").setAsInteger(6);
        Q_Item->fieldByName("NOME").setAsString("Fabio");
        // Novo leaves the editor open on another row; Grava saves that row and closes, which lets
        // NovoRegistro return.
        Clica(ed->B_Grava);
    });
    db::Query* q = mt();
    ed->NovoRegistro(q);
    EXPECT_EQ(errors, std::vector<std::string>{"Informe o nome"});
    EXPECT_EQ(showsDepois, showsAntes + 1) << "the show logic runs again for the next row";
    EXPECT_EQ(nomeNoBanco(5), "Eva");
    EXPECT_EQ(nomeNoBanco(6), "Fabio");
    // Four rows from the fixture plus codes 5 and 6; the failed attempt must not have left a row
    // behind.
    EXPECT_EQ(linhasNoBanco(), 6);
    EXPECT_FALSE(database->inTransaction());
}

TEST_F(EditorTest, SaveRunsOnCommitInsideTheTransactionAndRollsBackOnFailure)
{
    std::vector<std::string> chamadas;
    // The flag is true for a delete and false for a save. The call is noted before the refusal is
    // thrown, so a failed save appears in the list too.
    ed->OnCommit = [&](bool exclusao) {
        chamadas.push_back(std::string(exclusao ? "delete" : "save") + (database->inTransaction() ? "+tx" : ""));
        if (Q_Item->fieldByName("NOME").asString() == "Bruna") throw orbex::Exception("Recusado");
    };
    vaiPara(4);
    db::Query* q = mt();
    // Altera and Grava work on MainTable. They are called directly here, without showing the form,
    // so the test has to set it first.
    ed->MainTable = q;
    ed->Altera();
    Q_Item->fieldByName("NOME").setAsString("Bruna");
    // The save undoes its transaction and then passes the hook's exception on, so the caller has
    // to expect it.
    EXPECT_THROW(ed->Grava(), orbex::Exception);
    EXPECT_EQ(nomeNoBanco(4), "Bruno") << "rolled back";
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(Q_Item->state(), db::DataSetState::Edit) << "back in edit state with the user's value";
    EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "Bruna");

    // No second call of Altera: the failed save left the row in edit state, so the user can
    // correct the value and save again.
    Q_Item->fieldByName("NOME").setAsString("Bruno Lima");
    ed->Grava();
    EXPECT_EQ(nomeNoBanco(4), "Bruno Lima");
    EXPECT_FALSE(Q_Item->updatesPending());
    // One entry per attempt, the refused one and the successful one, both made while the
    // transaction was open.
    EXPECT_EQ(chamadas, (std::vector<std::string>{"save+tx", "save+tx"}));

    // A transaction the caller opened is committed by the save as well.
    database->startTransaction();
    ed->Altera();
    Q_Item->fieldByName("NOME").setAsString("Bruno L.");
    ed->Grava();
    // Grava ends the transaction even though it did not start it. A caller that opened one must
    // not commit or roll back after the call.
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(nomeNoBanco(4), "Bruno L.");
}

TEST_F(EditorTest, DeleteAsksAndRunsInsideATransaction)
{
    std::vector<bool> commits;
    ed->OnCommit = [&](bool exclusao) {
        commits.push_back(exclusao);
        EXPECT_TRUE(database->inTransaction());
    };
    vaiPara(2);
    db::Query* q = mt();
    // Only one answer is queued. It serves the first question; the second call below finds none
    // left and is answered Yes.
    dialogs.answers = {ui::ModalResult::No};
    ed->ExcluiRegistro(q);
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Deseja excluir registro?"});
    EXPECT_EQ(dialogs.shown[0].buttons, ui::MsgButtons::YesNo);
    // A refused delete touches nothing. It also does not reach OnCommit, as the single entry in
    // commits shows at the end.
    EXPECT_EQ(linhasNoBanco(), 4);
    EXPECT_FALSE(aberto());
    EXPECT_EQ(ed->shows, 0) << "the form is not shown";

    ed->ExcluiRegistro(q); // Yes
    EXPECT_EQ(linhasNoBanco(), 3);
    EXPECT_EQ(nomeNoBanco(2), "");
    // True tells the hook that it is called for a delete, and the check inside the hook confirms
    // that the transaction is still open then.
    EXPECT_EQ(commits, std::vector<bool>{true});
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Ana", "Carlos", "Bruno"}));
    EXPECT_FALSE(Q_Item->updatesPending());
}

TEST_F(EditorTest, AFailedDeleteBringsTheRowBack)
{
    // Points the delete at a table that does not exist, so the row leaves the query first and the
    // database then refuses the statement.
    upd.deleteSQL.setText("DELETE FROM ORBEX.NAO_EXISTE WHERE CODIGO = :OLD_CODIGO");
    vaiPara(2);
    db::Query* q = mt();
    EXPECT_ANY_THROW(ed->ExcluiRegistro(q));
    // The row is back in its old second place. Without dropping the pending delete it would stay
    // hidden here although the table still has it.
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Ana", "O'Brien", "Carlos", "Bruno"}));
    EXPECT_FALSE(Q_Item->updatesPending());
    EXPECT_FALSE(database->inTransaction());
    EXPECT_EQ(linhasNoBanco(), 4);
}

TEST_F(EditorTest, ViewOnlyModeAndItsUndoing)
{
    // Withholds the right to update, which is what makes AlteraRegistro open the editor in
    // view-only mode; all zeros further down gives it back.
    direitos(0, 1, 0);
    vaiPara(1);
    // Writable beforehand, so read-only during the opening and writable after the undoing can both
    // be put down to the mode.
    ed->Grade->setReadOnly(false);
    struct Estado {
        bool novo, grava, sair, extra, novo1, grava1, sair1, adiciona1, grade;
        int registrados;
        bool temShow;
    };
    // Takes one snapshot of everything the mode may change, together with the size of the editor's
    // record and whether a show handler is attached.
    auto estado = [&] {
        return Estado{ed->B_Novo->enabled(),   ed->B_Grava->enabled(),       ed->B_Sair->enabled(),
                      ed->B_Extra->enabled(),  ed->Novo1->enabled,           ed->Grava1->enabled,
                      ed->Sair1->enabled,      ed->Adiciona1->enabled,       ed->Grade->readOnly(),
                      ed->savedObjectsCount(), static_cast<bool>(ed->onShow)};
    };
    Estado durante{};
    int showsDurante = 0;
    WhenShown(ed.get(), [&] {
        ativa();
        // Pending events run before the snapshot, so anything the opening has queued has taken
        // effect by then.
        QApplication::processEvents();
        durante = estado();
        showsDurante = ed->shows;
        // Changes the field behind the disabled buttons. Leaving must discard this value silently,
        // as the checks on state and name confirm.
        Q_Item->fieldByName("NOME").setAsString("Outra");
        uitest::Key(*ed, Qt::Key_Escape); // Sair1 stays enabled
    });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_FALSE(durante.novo);
    EXPECT_FALSE(durante.grava);
    EXPECT_TRUE(durante.sair);
    EXPECT_FALSE(durante.novo1);
    EXPECT_FALSE(durante.grava1);
    EXPECT_FALSE(durante.adiciona1);
    EXPECT_TRUE(durante.sair1);
    EXPECT_TRUE(durante.grade);
    // The show handler ran once for this opening and was then detached; a later opening must put
    // it back.
    EXPECT_FALSE(durante.temShow);
    // Slot 0, B_Novo, B_Grava, B_Extra, Novo1, Grava1, N1, Adiciona1, Modifica1, Exclui1, Grade.
    EXPECT_EQ(durante.registrados, 11);
    EXPECT_EQ(showsDurante, 1);
    EXPECT_TRUE(dialogs.shown.empty()) << "no save question without the update right";
    EXPECT_EQ(Q_Item->state(), db::DataSetState::Browse);
    EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "Ana") << "the row is left unchanged";

    // A second view-only opening, then a new row with the right back: every
    // recorded control gets the state it had before the first opening.
    WhenShown(ed.get(), [&] { Clica(ed->B_Sair); });
    ed->AlteraRegistro(q);
    EXPECT_EQ(ed->shows, 2) << "the show handler is put back for each opening";
    direitos(0, 0, 0);
    Estado depois{};
    WhenShown(ed.get(), [&] {
        depois = estado();
        dialogs.answers = {ui::ModalResult::No};
        Clica(ed->B_Sair);
    });
    ed->NovoRegistro(q);
    // Two view-only openings came before this one. A record that took the already disabled
    // controls as their original state would bring this button back disabled.
    EXPECT_TRUE(depois.novo);
    EXPECT_TRUE(depois.grava);
    EXPECT_FALSE(depois.extra) << "disabled before, disabled after";
    EXPECT_TRUE(depois.novo1);
    EXPECT_TRUE(depois.grava1);
    EXPECT_TRUE(depois.adiciona1);
    EXPECT_FALSE(depois.grade);
    EXPECT_TRUE(depois.temShow);
    // The record is empty once it has been applied, so a further opening starts afresh and does
    // not restore old states again.
    EXPECT_EQ(depois.registrados, 0);
    EXPECT_EQ(ed->shows, 3);
}

TEST_F(EditorTest, ViewOnlyRecordHasRoomForEveryControl)
{
    direitos(0, 1, 0);
    std::vector<ui::SpeedButton*> botoes;
    // These buttons come on top of the 11 entries of the previous test, which gives the 611
    // expected below.
    for (int i = 0; i < 600; ++i) botoes.push_back(new ui::SpeedButton(ed.get(), ed.get(), "B" + std::to_string(i)));
    int registrados = 0;
    bool todosDesabilitados = true;
    WhenShown(ed.get(), [&] {
        QApplication::processEvents();
        registrados = ed->savedObjectsCount();
        // Reduces all 600 buttons to one flag; a single enabled one turns it false for good.
        for (auto* b : botoes) todosDesabilitados = todosDesabilitados && !b->enabled();
        Clica(ed->B_Sair);
    });
    db::Query* q = mt();
    ed->AlteraRegistro(q);
    EXPECT_EQ(registrados, 611);
    EXPECT_TRUE(todosDesabilitados);
    direitos(0, 0, 0);
    WhenShown(ed.get(), [&] {
        dialogs.answers = {ui::ModalResult::No};
        Clica(ed->B_Sair);
    });
    ed->NovoRegistro(q);
    // The opening with the right given back has restored the whole record, including its last
    // entries.
    for (auto* b : botoes) EXPECT_TRUE(b->enabled());
}

TEST_F(EditorTest, ConsultaShowsWithoutSavingAndGivesTheButtonsBack)
{
    vaiPara(1);
    // True to begin with, so the false values below must have been read while the form was open.
    bool grava = true, novo = true, grava1 = true;
    db::DataSetState estado = db::DataSetState::Inactive;
    WhenShown(ed.get(), [&] {
        grava = ed->B_Grava->enabled();
        novo = ed->B_Novo->enabled();
        grava1 = ed->Grava1->enabled;
        estado = Q_Item->state();
        Clica(ed->B_Sair);
    });
    db::Query* q = mt();
    ed->ConsultaRegistro(q);
    EXPECT_FALSE(grava);
    EXPECT_FALSE(novo);
    EXPECT_FALSE(grava1);
    // Viewing does not put the row into edit state, so closing has nothing to ask about.
    EXPECT_EQ(estado, db::DataSetState::Browse);
    // Here the buttons are already back when the call returns, without waiting for another
    // opening.
    EXPECT_TRUE(ed->B_Grava->enabled());
    EXPECT_TRUE(ed->B_Novo->enabled());
    EXPECT_TRUE(ed->Grava1->enabled);
    EXPECT_TRUE(ed->Novo1->enabled);
}

TEST_F(EditorTest, KeysOfTheEditorInAWindow)
{
    // Ins saves and starts a new row, Ctrl+S saves and closes.
    ed->FirstTabField = ed->EdCodigo;
    WhenShown(ed.get(), [&] {
        ativa();
        EXPECT_TRUE(ed->active()) << "the editor takes the keyboard";
        EXPECT_EQ(ed->activeControl(), ed->EdCodigo);
        uitest::Type(*ed, "7");
        uitest::Key(*ed, Qt::Key_Return);
        EXPECT_EQ(ed->activeControl(), ed->EdNome) << "Enter moves to the next control";
        uitest::Type(*ed, "Gil");
        // Pressed while "Gil" is still only in the edit box, so the save behind Ins has to move it
        // to the field first.
        uitest::Key(*ed, Qt::Key_Insert);
        // Insert state alone would also fit the first row; that this is a new one is shown by 7
        // and 8 both ending up in the table.
        EXPECT_EQ(Q_Item->state(), db::DataSetState::Insert);
        Q_Item->fieldByName("CODIGO").setAsInteger(8);
        Q_Item->fieldByName("NOME").setAsString("Hugo");
        uitest::Key(*ed, Qt::Key_S, Qt::ControlModifier);
    });
    db::Query* q = mt();
    ed->NovoRegistro(q);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(nomeNoBanco(7), "Gil");
    EXPECT_EQ(nomeNoBanco(8), "Hugo");
    EXPECT_FALSE(aberto());

    // Esc closes through the save question.
    vaiPara(1);
    dialogs.answers = {ui::ModalResult::No};
    WhenShown(ed.get(), [&] {
        ativa();
        Q_Item->fieldByName("NOME").setAsString("Z");
        // Reaches the same question as a click on B_Sair, since Esc is the shortcut of Sair1.
        uitest::Key(*ed, Qt::Key_Escape);
    });
    ed->AlteraRegistro(q);
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Dados alterados. Deseja gravar o registro?"});
    EXPECT_EQ(nomeNoBanco(1), "Ana");
}

TEST_F(EditorTest, FormShowIgnoresADisabledFirstField)
{
    ed->FirstTabField = ed->EdNome;
    ed->EdNome->setEnabled(false);
    // Starts as the disabled edit, so the final check fails if the action did not run.
    ui::Control* foco = ed->EdNome;
    WhenShown(ed.get(), [&] {
        ativa();
        foco = ed->activeControl();
        Clica(ed->B_Sair);
    });
    db::Query* q = mt();
    ed->ConsultaRegistro(q);
    EXPECT_NE(foco, ed->EdNome);
    // Trying to focus a disabled control could raise an error as the form opens; FormShow has to
    // skip the field instead.
    EXPECT_TRUE(errors.empty());
}
