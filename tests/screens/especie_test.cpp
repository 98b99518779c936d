// The document species screen and its editor on the embedded demo database,
// worked through their real widgets: new rows and their defaults, the checks
// before a save, the supplier and tier look-ups, the tier panel, the
// authorised users, view-only mode, two screens at once, the languages.
#include "especie_fixture.h"

#include "platform/i18n/langdispatcher.h"

namespace especietest {
namespace {

using Especie = EspecieTest;

// The script calls this again on every tick while it waits, so the editor is looked up each time
// and handed over as the plain form type that a step expects.
ui::Form* Editor(TF_Especie_Titulo_Novo* t) { return t->Detalhe(); }

// The step is queued before the New button is clicked because that click runs the editor's modal
// loop and returns only once the editor has closed. What the step sees goes into locals captured
// by reference and is checked afterwards, when the loop is over.
TEST_F(Especie, ANewSpeciesTakesTheNextSequenceValueAndShowsItsFlagsAfterSaving)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Tela(), t);
    bool focoNoCodigo = false, codigoHabilitado = false;
    std::string codigo;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            focoNoCodigo = d->activeControl() == d->DBEdit1;
            codigoHabilitado = d->DBEdit1->enabled();
            // Typed in small letters and read back before the save, so the capitals are shown to
            // come from the edit box and not from the database.
            digita(d->DBEdit1, "tx");
            codigo = d->DBEdit1->text();
            digita(d->DBEdit2, "taxa de teste");
            clica(d->B_Grava);
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_TRUE(focoNoCodigo);
    EXPECT_TRUE(codigoHabilitado);
    EXPECT_EQ(codigo, "TX") << "typed in capitals";

    // The four flags are joined without a separator: "1000" means CONTABILIZAR is 1 and
    // OBRIGATORIO_RATEIO_CUSTO_PAGAR, REMESSA_BANCARIA and NECESSITA_APROVACAO are 0. None of them
    // is touched in the editor, so these are the defaults of a new row. The key 6 follows the five
    // species of the demo data.
    EXPECT_EQ(coluna("select SEQUENCIAL_ESPECIE_TITULO || '|' || DESCRICAO || '|' || CONTABILIZAR || "
                     "OBRIGATORIO_RATEIO_CUSTO_PAGAR || REMESSA_BANCARIA || NECESSITA_APROVACAO "
                     "from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX'"),
              std::vector<std::string>{"6|TAXA DE TESTE|1000"});
    // The screen's own query must stand on the saved row, since celula reads the current row of
    // the grid: without that the texts below would belong to another species.
    db::Query& q = *t->Q_Titulo;
    EXPECT_EQ(q.state(), db::DataSetState::Browse);
    EXPECT_EQ(q.fieldByName("CODIGO_ESPECIE").asString(), "TX");
    EXPECT_EQ(q.fieldByName("SEQUENCIAL_ESPECIE_TITULO").asInteger(), 6);
    // The stored 1 and 0 reach the user as "Sim" and "Não", so these lines check the displayed
    // columns and not the flags themselves.
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_CONTABILIZAR"), "Sim");
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_RATEIO_CUSTO_PAGAR"), "Não");
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_NECESSITA_APROVACAO"), "Não");
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_REMESSA_BANCARIA"), "Não");
    EXPECT_EQ(mensagens(), std::vector<std::string>{});
}

// A failing sequence must leave the screen as it was: the error is shown once, the editor stays
// shut and the query returns to browsing.
TEST_F(Especie, WithoutTheSequenceTheErrorIsShownAndNoEditorOpens)
{
    // The embedded database keeps its sequences as rows of ORBEX.DB_SEQUENCE;
    // the server has them as its own sequences.
    if (orbex::test::OnServer())
        hostExec("drop sequence ORBEX_FIN.SQ_ESPECIE_TITULO");
    else
        hostExec("delete from ORBEX.DB_SEQUENCE where SEQUENCE_NAME = 'SQ_ESPECIE_TITULO'");
    // Opening the screen does not need the sequence, so it still lists its rows. The failure comes
    // only with the New button.
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    bool editorAberto = false;
    // This step is meant to stay queued, which is why the test does not ask whether the script has
    // finished. Should the editor open after all, the step cancels it, so the click returns and
    // the checks below fail instead of waiting in the modal loop.
    roteiro().quando("editor (must not open)", [t] { return Editor(t); }, [&] {
        editorAberto = true;
        t->Detalhe()->setModalResult(ui::ModalResult::Cancel);
    });
    clica(t->B_Novo);
    EXPECT_FALSE(editorAberto);
    // The exception raised by the click goes through the guard to the application's handler, which
    // shows the error dialog. The script looks for that dialog before it looks at its steps,
    // records its text and closes it, so one entry is expected here even though the editor step is
    // still waiting.
    ASSERT_EQ(roteiro().erros.size(), 1u);
    // The search is case sensitive: the sequence name has to appear in small letters, as the
    // message carries it.
    EXPECT_NE(roteiro().erros[0].find("orbex_fin.sq_especie_titulo"), std::string::npos) << roteiro().erros[0];
    EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse) << "no half-made row is left behind";
    EXPECT_EQ(t->Q_Titulo->recordCount(), 5);
}

TEST_F(Especie, AnInactiveOrUnknownSupplierIsRefusedAndTheEditorStaysOpen)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    bool abertoDepois = false;
    // Starts as a mark that is not empty, so an empty name at the end proves that the caption was
    // really read.
    std::string nome = "?";
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            digita(d->DBEdit1, "zz");
            digita(d->DBEdit2, "fornecedor inativo");
            digita(d->DBEdit3, "3"); // Antiga Gráfica Ltda, inactive
            // Moving the focus away runs the exit handler of the supplier box, which is what looks
            // up the name. Reading the caption without leaving the box would show the old one.
            sai(d, d->DBCheckBox2);
            nome = d->DBText1->caption();
            clica(d->B_Grava);
            // Taken right after the refused save, while the editor is still up: the form is still
            // modal and the row is still being edited, so the typed data has not been lost.
            abertoDepois = d->modal() && t->Q_Titulo->state() != db::DataSetState::Browse;
            // The answer has to be queued before the click, because the dialog service takes it
            // while the click is running.
            scripted_.answers.push_back(ui::ModalResult::No); // "Dados alterados..." -> No
            clica(d->B_Sair);
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(nome, "") << "no name for an inactive supplier";
    EXPECT_TRUE(abertoDepois);
    // At least one and not exactly one, because the question asked on leaving is recorded after
    // the supplier error.
    ASSERT_GE(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].text, "Fornecedor inexistente ou inativo!");
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'ZZ'"),
              std::vector<std::string>{"0"});
    // Answering No drops the unfinished row, so the query is browsing again and no ZZ row exists.
    EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
}

// One editing session covers both cases: supplier 12 is replaced by 2, then the code is emptied,
// and only the last state is saved.
TEST_F(Especie, AnActiveSupplierGetsItsNameAndAnEmptyCodeSavesWithoutSupplier)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "EE"); // supplier 12
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::string nomeAntes, nomeDepois, nomeVazio;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            nomeAntes = d->DBText1->caption();
            d->DBEdit3->setFocus();
            // The box already holds 12 and digita clears nothing, it only sends keys. The old text
            // is therefore selected and deleted first, so that the code becomes exactly 2.
            d->DBEdit3->lineEdit()->selectAll();
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Delete);
            digita(d->DBEdit3, "2");
            sai(d, d->DBCheckBox2);
            nomeDepois = d->DBText1->caption();
            d->DBEdit3->setFocus();
            d->DBEdit3->lineEdit()->selectAll();
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Delete);
            // Leaving the box empty is accepted without a message and clears the name, unlike an
            // unknown or inactive code.
            sai(d, d->DBCheckBox2);
            nomeVazio = d->DBText1->caption();
            clica(d->B_Grava);
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(nomeAntes, "Energia Elétrica Paulista");
    EXPECT_EQ(nomeDepois, "Transportadora Rápida S.A.");
    EXPECT_EQ(nomeVazio, "");
    // The null is turned into the word 'null' so that it can be told apart from a stored 0 or an
    // empty text.
    EXPECT_EQ(coluna("select nvl(to_char(CODIGO_FORNECEDOR), 'null') from ORBEX_FIN.ESPECIE_TITULO "
                     "where CODIGO_ESPECIE = 'EE'"),
              std::vector<std::string>{"null"});
    EXPECT_EQ(mensagens(), std::vector<std::string>{});
}

TEST_F(Especie, ApprovalNeedsATierAndTheTierPanelFollowsTheCheckBox)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    // Each flag starts at the opposite of its expected value, so a step that never ran cannot pass
    // by accident.
    bool painelAntes = true, painelMarcado = false, descricaoMarcado = true, aberto = false;
    std::string descricao;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            painelAntes = d->Panel1->visible();
            digita(d->DBEdit1, "ap");
            digita(d->DBEdit2, "aprovada");
            d->DBCheckBox3->setFocus();
            // The key goes to the real widget, so the check box's own handlers run and the panel
            // reacts as it would for a user. Setting the field directly would not test that.
            QTest::keyClick(d->DBCheckBox3->widget(), Qt::Key_Space); // checks it, as a user does
            painelMarcado = d->Panel1->visible();
            descricaoMarcado = d->DBText2->visible();
            // The first save has approval checked and no tier, so it must be refused with the
            // editor left open. The same click is repeated below once tier 2 is filled in.
            clica(d->B_Grava);
            aberto = d->modal();
            digita(d->DBEdit4, "2");
            // The tier description is filled when the box is left, in the same way as the supplier
            // name.
            sai(d, d->DBCheckBox4);
            descricao = d->DBText2->caption();
            clica(d->B_Grava);
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_FALSE(painelAntes) << "a new species needs no approval: no tier panel";
    EXPECT_TRUE(painelMarcado);
    EXPECT_FALSE(descricaoMarcado) << "the description comes back once a tier is chosen";
    EXPECT_TRUE(aberto);
    // Exactly one message: the first save complained and the second, with the tier present, went
    // through silently.
    ASSERT_EQ(scripted_.shown.size(), 1u);
    EXPECT_EQ(scripted_.shown[0].text, "O Tipo Alçada precisa ser preenchido!");
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::None) << "a plain message box";
    EXPECT_EQ(descricao, "GERÊNCIA FINANCEIRA");
    EXPECT_EQ(coluna("select NECESSITA_APROVACAO || '|' || ID_TIPO_ALCADA from ORBEX_FIN.ESPECIE_TITULO "
                     "where CODIGO_ESPECIE = 'AP'"),
              std::vector<std::string>{"1|2"});
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_NECESSITA_APROVACAO"), "Sim");
    EXPECT_EQ(celula(t->DBGrid1, "Descricao_Tipo_Alcada"), "GERÊNCIA FINANCEIRA");
}

TEST_F(Especie, UncheckingApprovalHidesThePanelAndSavesWithoutTier)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "NF"); // approval with tier 2
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    // As in the test before, the starting values are the opposite of what is expected.
    bool painel = false, descricaoVisivel = false, painelDepois = true, codigoHabilitado = true, focoDescricao = false;
    std::string tier = "?";
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            painel = d->Panel1->visible();
            descricaoVisivel = d->DBText2->visible();
            codigoHabilitado = d->DBEdit1->enabled();
            focoDescricao = d->activeControl() == d->DBEdit2;
            d->DBCheckBox3->setFocus();
            // The row opens with the box checked, so a single Space unchecks it.
            QTest::keyClick(d->DBCheckBox3->widget(), Qt::Key_Space);
            painelDepois = d->Panel1->visible();
            // Read before the save: unchecking approval empties the tier at once in the editor, so
            // it is not just dropped when the row is written.
            tier = d->DBEdit4->text();
            clica(d->B_Grava);
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_TRUE(painel);
    EXPECT_TRUE(descricaoVisivel);
    EXPECT_FALSE(codigoHabilitado) << "a species code cannot be changed";
    // With the code box disabled for an existing species, the focus starts on the description. For
    // a new species it starts on the code.
    EXPECT_TRUE(focoDescricao);
    EXPECT_FALSE(painelDepois);
    EXPECT_EQ(tier, "");
    EXPECT_EQ(coluna("select NECESSITA_APROVACAO || '|' || nvl(to_char(ID_TIPO_ALCADA), 'null') from "
                     "ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'NF'"),
              std::vector<std::string>{"0|null"});
    EXPECT_EQ(celula(t->DBGrid1, "DESCRICAO_NECESSITA_APROVACAO"), "Não");
    EXPECT_EQ(celula(t->DBGrid1, "Descricao_Tipo_Alcada"), "");
    EXPECT_EQ(mensagens(), std::vector<std::string>{});
}

// Three steps nest here. The editor step is still running, held inside its F3 key press, when the
// look-up steps act. This works because the script schedules its next tick before it runs an
// action, so ticks keep coming inside the look-up's own modal loop.
TEST_F(Especie, TheSupplierLookUpOpensWithF3AndFillsCodeAndNameOrChangesNothingOnCancel)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "DP"); // no supplier
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::vector<std::string> linhas, codigos;
    std::string nomeCancelado = "?", nome;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            d->DBEdit3->setFocus();
            // The key press returns only after the look-up has closed, so the next line already
            // sees the result of the cancel.
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_F3);
            nomeCancelado = d->DBText1->caption();
            d->DBEdit3->setFocus();
            // F3 together with Shift opens the look-up as well. This second opening is served by
            // the step that picks supplier 12.
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_F3, Qt::ShiftModifier);
            nome = d->DBText1->caption();
            clica(d->B_Grava);
        });
    // The steps must be queued in the order in which the windows appear: editor, first look-up,
    // second look-up. Both look-ups are the same form, so only the order tells them apart.
    roteiro().quando(
        "lookup (cancel)", [] { return F_PesquisaGlobal; },
        [&] {
            linhas = F_PesquisaGlobal->Query->sql().lines();
            F_PesquisaGlobal->B_Cancela->click();
        });
    roteiro().quando(
        "lookup (supplier 12)", [] { return F_PesquisaGlobal; },
        [&] {
            db::Query& q = *F_PesquisaGlobal->Query;
            // The first pass collects the offered codes and ends past the last row. The second one
            // goes back and stops on supplier 12, because OK takes the row the query stands on.
            for (q.first(); !q.eof(); q.next()) codigos.push_back(q.field(0).asString());
            for (q.first(); !q.eof(); q.next())
                if (q.field(0).asInteger() == 12) break;
            F_PesquisaGlobal->B_OK->click();
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    // The lines are compared exactly, blanks included. The last one is the filter that keeps
    // inactive suppliers out of the list.
    EXPECT_EQ(linhas, (std::vector<std::string>{"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                                                "  FROM ORBEX_MAT.Fornecedor",
                                                " WHERE codigo_fornecedor like :wordsearch ", " AND situacao = 'A' "}));
    EXPECT_EQ(codigos, (std::vector<std::string>{"1", "2", "12"})) << "active suppliers only";
    EXPECT_EQ(nomeCancelado, "");
    EXPECT_EQ(nome, "Energia Elétrica Paulista");
    EXPECT_EQ(coluna("select CODIGO_FORNECEDOR from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'DP'"),
              std::vector<std::string>{"12"});
}

// The authorisation is stored when the employee is chosen, not when the species is saved: the
// editor is left through B_Sair, and CARLA's row is still in the table.
TEST_F(Especie, TheUserLookUpOffersOnlyEmployeesNotYetAuthorisedAndAddsTheChosenOne)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "NF"); // JOAO and MARIA authorised
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::vector<std::string> antes, oferecidos, depois;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            for (d->Q_Usuario->first(); !d->Q_Usuario->eof(); d->Q_Usuario->next())
                antes.push_back(d->Q_Usuario->fieldByName("USUARIO").asString());
            // Returns after the look-up has closed, so the loop below reads the list with the new
            // user in it.
            clica(d->B_AddUsuario);
            for (d->Q_Usuario->first(); !d->Q_Usuario->eof(); d->Q_Usuario->next())
                depois.push_back(d->Q_Usuario->fieldByName("USUARIO").asString());
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_Sair);
        });
    roteiro().quando(
        "user look-up", [] { return F_PesquisaGlobal5; },
        [&] {
            db::Query& q = *F_PesquisaGlobal5->Query;
            for (q.first(); !q.eof(); q.next()) oferecidos.push_back(q.fieldByName("Usuário").asString());
            q.first();
            F_PesquisaGlobal5->B_OK->click();
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(antes, (std::vector<std::string>{"JOAO", "MARIA"}));
    // ORBEX and PEDRO have no employee record, JOAO and MARIA are authorised, ANA has no account.
    EXPECT_EQ(oferecidos, std::vector<std::string>{"CARLA"});
    EXPECT_EQ(depois, (std::vector<std::string>{"JOAO", "MARIA", "CARLA"}));
    // "4|2" is the new row's own key, following the three authorisations of the demo data, and the
    // key of species NF.
    EXPECT_EQ(coluna("select ID_ESPECIE_TITULO_USUARIO || '|' || ID_ESPECIE_TITULO from "
                     "ORBEX_FIN.ESPECIE_TITULO_USUARIO where USUARIO = 'CARLA'"),
              std::vector<std::string>{"4|2"});
}

// A user row points to the key of its species, so a new species has to be written before a user
// can be chosen for it.
TEST_F(Especie, AddingAUserToANewSpeciesSavesTheSpeciesFirstAndNothingWhenItFailsItsChecks)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::string salvaAntesDaPesquisa;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            digita(d->DBEdit1, "nv");
            digita(d->DBEdit2, "nova");
            digita(d->DBEdit3, "120"); // inactive: the save fails, no look-up
            // With supplier 120 in the box the save is refused and no look-up opens, so the single
            // look-up step stays queued for the second click. Had it opened here, the count taken
            // in that step would be 0.
            clica(d->B_AddUsuario);
            d->DBEdit3->setFocus();
            d->DBEdit3->lineEdit()->selectAll();
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Delete);
            sai(d, d->DBCheckBox2);
            clica(d->B_AddUsuario);
            clica(d->B_Grava);
        });
    roteiro().quando(
        "user look-up", [] { return F_PesquisaGlobal5; },
        [&] {
            // Counted while the look-up is still open, which proves that the species is written
            // before the choice and not by the later click on B_Grava.
            salvaAntesDaPesquisa =
                coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'NV'").at(0);
            db::Query& q = *F_PesquisaGlobal5->Query;
            for (q.first(); !q.eof(); q.next())
                if (q.fieldByName("Usuário").asString() == "JOAO") break;
            F_PesquisaGlobal5->B_OK->click();
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Fornecedor inexistente ou inativo!"});
    EXPECT_EQ(salvaAntesDaPesquisa, "1");
    // Joined through the species code, so the test does not depend on which key the new row
    // received.
    EXPECT_EQ(coluna("select U.USUARIO from ORBEX_FIN.ESPECIE_TITULO_USUARIO U, ORBEX_FIN.ESPECIE_TITULO E "
                     "where U.ID_ESPECIE_TITULO = E.SEQUENCIAL_ESPECIE_TITULO and E.CODIGO_ESPECIE = 'NV'"),
              std::vector<std::string>{"JOAO"});
}

TEST_F(Especie, RemovingTheOnlyUserEmptiesTheListAndNoKeepsIt)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "DP"); // JOAO only
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    // Starts at -1 because 0 is a real result here.
    int depoisDoNao = -1, depoisDoSim = -1;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            // One answer is queued for each question, just before the click that asks it: No
            // leaves the one user, Yes removes it.
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_RemoveUsuario);
            depoisDoNao = d->Q_Usuario->recordCount();
            scripted_.answers.push_back(ui::ModalResult::Yes);
            clica(d->B_RemoveUsuario);
            depoisDoSim = d->Q_Usuario->recordCount();
            clica(d->B_RemoveUsuario); // empty list
            clica(d->B_Sair);
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(depoisDoNao, 1);
    EXPECT_EQ(depoisDoSim, 0);
    // Two questions and one refusal. The count also shows that leaving the editor asked nothing,
    // so removing a user does not count as a change to the species row.
    ASSERT_EQ(scripted_.shown.size(), 3u);
    EXPECT_EQ(scripted_.shown[0].text, "Deseja excluir o registro?");
    EXPECT_EQ(scripted_.shown[0].kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(scripted_.shown[0].buttons, ui::MsgButtons::YesNo);
    EXPECT_EQ(scripted_.shown[2].text, "Não há registro para ser excluído.");
    EXPECT_EQ(scripted_.shown[2].kind, ui::MsgKind::Error);
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO where ID_ESPECIE_TITULO = 1"),
              std::vector<std::string>{"0"});
    // Three authorisations existed and one was removed: the two of species NF must still be there.
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO"), std::vector<std::string>{"2"});
}

TEST_F(Especie, AUserWithoutTheUpdateRightOnlyViews)
{
    // Must come before the screen is opened, so that its buttons are set up under the rights of
    // this user.
    entraComo("MARIA"); // may not insert, alter or delete
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->B_Altera->caption(), "&Visualiza");
    EXPECT_FALSE(t->B_Novo->enabled());
    EXPECT_FALSE(t->B_Exclui->enabled());
    posiciona(t, "NF");
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::vector<std::string> habilitados;
    std::string descricao;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            // Collecting the names instead of checking each button makes a failure say which
            // button was wrongly enabled.
            for (ui::SpeedButton* b :
                 {d->B_Novo, d->B_Grava, d->B_Sair, d->b_Fornecedor, d->B_Alcada, d->B_AddUsuario, d->B_RemoveUsuario})
                if (b->enabled()) habilitados.push_back(b->name());
            descricao = d->DBText2->caption();
            clica(d->B_Sair);
        });
    // The double-click handler is called directly, so it is wrapped in the guard to send an
    // exception to the application's handler, as clica does for buttons.
    ui::Guard(t, [t] { t->DBGrid1DblClick(t->DBGrid1); }); // as "&Visualiza"
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(habilitados, std::vector<std::string>{"B_Sair"});
    EXPECT_EQ(descricao, "GERÊNCIA FINANCEIRA");
    EXPECT_EQ(mensagens(), std::vector<std::string>{}) << "closing asks nothing";
    EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
}

// The global pointers follow the screen opened last, so the older screen is the one edited here:
// code that went through the globals would change the row of the second screen.
TEST_F(Especie, TwoScreensOpenAtOnceEachEditTheirOwnRows)
{
    TF_Especie_Titulo_Novo* a = abreTela();
    TF_Especie_Titulo_Novo* b = abreTela();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(F_Especie_Titulo_Novo, b);
    EXPECT_EQ(F_Especie_Titulo_Novo_Detalhe, b->Detalhe());
    EXPECT_EQ(a->Detalhe()->Tela(), a);
    // The editor's boxes must be bound to the data source of their own screen, or both editors
    // would write to the same query.
    EXPECT_EQ(a->Detalhe()->DBEdit2->dataSource(), a->DS_Titulo);
    posiciona(a, "CH");
    posiciona(b, "DP");
    TF_Especie_Titulo_Novo_Detalhe* d = a->Detalhe();
    std::string mostrado;
    roteiro().quando(
        "editor of the first screen", [a] { return Editor(a); },
        [&] {
            mostrado = d->DBEdit2->text();
            d->DBEdit2->setFocus();
            // End puts the caret behind the existing text, so the typed letter is appended and the
            // description is kept.
            QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_End);
            QTest::keyClicks(d->DBEdit2->lineEdit(), " x");
            clica(d->B_Grava);
        });
    clica(a->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(mostrado, "CHEQUE PRÉ-DATADO");
    EXPECT_EQ(a->Q_Titulo->fieldByName("DESCRICAO").asString(), "CHEQUE PRÉ-DATADO X");
    // The second screen keeps its position and its browsing state while the first one saves.
    EXPECT_EQ(b->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "DP");
    EXPECT_EQ(b->Q_Titulo->state(), db::DataSetState::Browse);
    EXPECT_EQ(coluna("select CODIGO_ESPECIE || '=' || DESCRICAO from ORBEX_FIN.ESPECIE_TITULO "
                     "where CODIGO_ESPECIE in ('CH', 'DP') order by 1"),
              (std::vector<std::string>{"CH=CHEQUE PRÉ-DATADO X", "DP=DUPLICATA"}));
}

// The question comes from the scripted dialog service and not from a modal form, so no script
// steps are needed: the answers are enough.
TEST_F(Especie, DeletingAsksAndRemovesTheRow)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "CH"); // no users
    scripted_.answers.push_back(ui::ModalResult::No);
    clica(t->B_Exclui);
    // After No all five species are still there. Only the second click, answered with Yes,
    // deletes.
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO"), std::vector<std::string>{"5"});
    scripted_.answers.push_back(ui::ModalResult::Yes);
    clica(t->B_Exclui);
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(mensagens(), (std::vector<std::string>{"Deseja excluir registro?", "Deseja excluir registro?"}));
}

// The same editor object is checked throughout: its captions change in place, without opening the
// screen again.
TEST_F(Especie, TheEditorFollowsTheLanguageDispatcherAtRunTime)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    EXPECT_EQ(d->caption(), "Detalhe de Especie Documento ");
    addSessionRow("*BDE*LANGUAGE", "3", 1);
    // Adding the session row changes nothing by itself. The language is taken over when the
    // library is bound again: "3" gives English and "2" Spanish.
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(d->caption(), "Document Species Detail ");
    EXPECT_EQ(d->DBCheckBox3->caption(), "Requires Approval");
    EXPECT_EQ(d->Label3->caption(), "Supplier");
    EXPECT_EQ(d->B_AddUsuario->hint(), "Adds a user");
    EXPECT_EQ(d->cxGrid1DBUsuarioUSUARIO->caption(), "User");
    EXPECT_EQ(d->B_Grava->caption(), "&Save");
    EXPECT_EQ(t->caption(), "Especie de Documento ") << "the browse screen has no localisation";
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(d->gbUsuarios->caption(), "Permiso por Usuario para ver Títulos a Pagar");
    // No language row was added since the last call, and the editor is back to its Portuguese
    // texts.
    orbexfin::DBSync(host_.handle());
    EXPECT_EQ(d->DBCheckBox3->caption(), "Necessita Aprovação");
    EXPECT_EQ(d->caption(), "Detalhe de Especie Documento ");
}

// The counterpart of the test above: here the language is set before the screen exists, so the
// editor has to pick it up while it is being created and not from a later change.
TEST_F(Especie, ANewScreensEditorStartsInTheActiveLanguage)
{
    addSessionRow("*BDE*LANGUAGE", "2", 1);
    orbexfin::DBSync(host_.handle());
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Detalhe()->caption(), "Detalle de Especie de Documento ");
    EXPECT_EQ(t->Detalhe()->DBCheckBox4->caption(), "Remesa Bancaria");
}

} // namespace
} // namespace especietest
