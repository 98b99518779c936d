// The species editor as a clerk meets it: what is typed in the focused box
// counts on every way out, a save is in the database before the editor is
// gone, and after every refusal, cancel and failure the database, the fields
// and the window are checked right then, with data where the wrong outcome
// differs from the right one.
#include "especie_fixture.h"

#include "routines/U_Rotinas.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace especietest {
namespace {

using Especie = EspecieTest;

ui::Form* Editor(TF_Especie_Titulo_Novo* t) { return t->Detalhe(); }

const char* const kPergunta = "Dados alterados. Deseja gravar o registro?";

// Runs `fn` when the watched window is hidden.
class AoEsconder : public QObject {
public:
    AoEsconder(QWidget* w, std::function<void()> fn) : w_(w), fn_(std::move(fn)) { w->installEventFilter(this); }
    ~AoEsconder() override
    {
        // QPointer turns null when the widget dies first, so the filter is removed only from a
        // living window.
        if (w_) w_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w_ && e->type() == QEvent::Hide && fn_) {
            // Taken out and cleared before the call, so it runs once even if the window is hidden
            // again, also from inside fn itself. A moved-from std::function may still hold
            // something, hence the nullptr.
            auto fn = std::move(fn_);
            fn_ = nullptr;
            fn();
        }
        // False lets the event go on to the window: the watcher looks and does not hold up the
        // closing.
        return false;
    }

private:
    QPointer<QWidget> w_;
    std::function<void()> fn_;
};

// ---- What is typed in the focused box counts on every way out --------------------

const std::string kOriginal = "CHEQUE PRÉ-DATADO";
// The tests type " x" in lower case and the box makes it upper case, so this is what has to arrive
// in the field and in the database.
const std::string kDigitado = "CHEQUE PRÉ-DATADO X";

// One way of leaving the editor and one answer to the question. What is expected right after the
// action is kept apart from the state at the end, as Cancel leaves the editor open with the text
// unsaved.
struct SaidaDoEditor {
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits and underscores.
    const char* nome;
    std::function<void(TF_Especie_Titulo_Novo_Detalhe*)> acao;
    std::vector<ui::ModalResult> respostas;
    std::vector<std::string> mensagens;
    bool abertoDepois;           // the editor still open right after the action
    std::string campoDepois;     // DESCRICAO of the screen's row right after the action
    std::string bancoDepois;     // DESCRICAO in the database right after the action
};

// None of the three ways out moves the focus off DBEdit2 itself, so the typed text is still in the
// focused box when the closing begins.
void Esc(TF_Especie_Titulo_Novo_Detalhe* d) { QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_Escape); }
void Sair(TF_Especie_Titulo_Novo_Detalhe* d)
{
    ui::SpeedButton* b = d->B_Sair;
    ui::Guard(b, [b] { b->click(); });
}
// Closes as the window's close box does: Qt sends a close event that the editor can refuse, as it
// must after Cancel.
void CaixaFechar(TF_Especie_Titulo_Novo_Detalhe* d) { d->widget()->close(); }

class TypedTextOnTheWayOut : public EspecieTest, public ::testing::WithParamInterface<SaidaDoEditor> {};

// The steps are queued first; the click on B_Altera then opens the editor and comes back only
// after it has closed, with the steps run in between. Results are therefore copied into locals
// inside the steps and compared after the click.
TEST_P(TypedTextOnTheWayOut, TheQuestionSeesWhatIsTypedInTheFocusedBox)
{
    const SaidaDoEditor& caso = GetParam();
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "CH");
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    bool aberto = false;
    // "?" is no expected value, so a step that did not run cannot pass for a good result.
    std::string campo = "?", banco = "?", caixa = "?";
    std::vector<std::string> perguntas;
    // Copies the field, the box, the database and the questions at one moment. After a Cancel it
    // has to run before the closing No, which puts the row back and adds a second question.
    auto observa = [&] {
        campo = t->Q_Titulo->fieldByName("DESCRICAO").asString();
        caixa = d->DBEdit2->text();
        banco = coluna("select DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'").at(0);
        perguntas = mensagens();
    };
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            d->DBEdit2->setFocus();
            // End drops a selection and goes behind the text, so " x" is appended; with the text
            // selected it would replace the lot.
            QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_End);
            QTest::keyClicks(d->DBEdit2->lineEdit(), " x");
            // Queued before the action, because the question comes up inside it and takes its
            // answer from here.
            for (ui::ModalResult r : caso.respostas) scripted_.answers.push_back(r);
            caso.acao(d);
        });
    // After Cancel the editor stays open and the click on B_Altera would not return; this second
    // step takes the snapshot and then closes with No.
    if (caso.abertoDepois)
        roteiro().quando(
            "editor (still open)", [t] { return Editor(t); },
            [&] {
                aberto = d->widget()->isVisible();
                observa();
                scripted_.answers.push_back(ui::ModalResult::No);
                clica(d->B_Sair);
            });
    clica(t->B_Altera);
    // With the editor closed, the return of the click is the moment right after the action. The
    // editor object outlives its closing, so d can still be read.
    if (!caso.abertoDepois) {
        aberto = d->widget()->isVisible();
        observa();
    }
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(aberto, caso.abertoDepois);
    EXPECT_EQ(campo, caso.campoDepois);
    if (caso.abertoDepois) {
        EXPECT_EQ(caixa, kDigitado) << "the box keeps what was typed";
    }
    EXPECT_EQ(banco, caso.bancoDepois);
    EXPECT_EQ(perguntas, caso.mensagens);
    EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
    EXPECT_FALSE(t->Q_Titulo->updatesPending());
    // Read again at the end: after a Cancel the closing No has thrown the text away, so the
    // original is expected; otherwise nothing has changed since the snapshot.
    EXPECT_EQ(coluna("select DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'").at(0),
              caso.abertoDepois ? kOriginal : caso.bancoDepois);
}

std::string NomeDoCaso(const ::testing::TestParamInfo<SaidaDoEditor>& info) { return info.param.nome; }

// Yes puts "CHEQUE PRÉ-DATADO X" in the field and the database, No leaves the original in both.
// Cancel is the case where they differ: the field has the X, the database does not, and the editor
// is open.
INSTANTIATE_TEST_SUITE_P(
    Especie, TypedTextOnTheWayOut,
    ::testing::Values(
        SaidaDoEditor{"EscYes", Esc, {ui::ModalResult::Yes}, {kPergunta}, false, kDigitado, kDigitado},
        SaidaDoEditor{"EscNo", Esc, {ui::ModalResult::No}, {kPergunta}, false, kOriginal, kOriginal},
        SaidaDoEditor{"EscCancel", Esc, {ui::ModalResult::Cancel}, {kPergunta}, true, kDigitado, kOriginal},
        SaidaDoEditor{"SairYes", Sair, {ui::ModalResult::Yes}, {kPergunta}, false, kDigitado, kDigitado},
        SaidaDoEditor{"SairCancel", Sair, {ui::ModalResult::Cancel}, {kPergunta}, true, kDigitado, kOriginal},
        SaidaDoEditor{"CloseBoxYes", CaixaFechar, {ui::ModalResult::Yes}, {kPergunta}, false, kDigitado, kDigitado},
        SaidaDoEditor{"CloseBoxNo", CaixaFechar, {ui::ModalResult::No}, {kPergunta}, false, kOriginal, kOriginal}),
    NomeDoCaso);

// ---- Refusals and cancels, checked right then -----------------------------------

TEST_F(Especie, ApprovalWithoutATierIsRefusedRightThenAndNothingIsStored)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    bool aberto = false;
    std::string banco = "?", estado = "?", aprovacao = "?";
    std::vector<std::string> mostradas;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            digita(d->DBEdit1, "ap");
            digita(d->DBEdit2, "aprovada");
            d->DBCheckBox3->setFocus();
            QTest::keyClick(d->DBCheckBox3->widget(), Qt::Key_Space);
            QTest::keyClick(d->DBCheckBox3->widget(), Qt::Key_S, Qt::ControlModifier); // Ctrl+S
            // Snapshot before the closing No, which discards the inserted row and asks its
            // question; read later, the messages would hold that question too and the state would
            // no longer be Insert.
            aberto = d->widget()->isVisible();
            mostradas = mensagens();
            banco = coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'AP'").at(0);
            estado = t->Q_Titulo->state() == db::DataSetState::Insert ? "insert" : "not insert";
            aprovacao = t->Q_Titulo->fieldByName("NECESSITA_APROVACAO").asString() + "|" +
                        t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString();
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_Sair);
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(mostradas, std::vector<std::string>{"O Tipo Alçada precisa ser preenchido!"});
    EXPECT_TRUE(aberto) << "the refused save keeps the editor open";
    EXPECT_EQ(banco, "0") << "nothing reached the database";
    EXPECT_EQ(estado, "insert");
    EXPECT_EQ(aprovacao, "1|AP") << "the row keeps what was typed";
    // Five is the number of rows the screen starts with, in the database and in the list, so the
    // discarded insert has left no row in either.
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO"), std::vector<std::string>{"5"});
    EXPECT_EQ(t->Q_Titulo->recordCount(), 5);
}

TEST_F(Especie, CancellingTheSupplierLookUpKeepsTheSupplierTheSpeciesHas)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "EE"); // supplier 12
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::string codigo = "?", caixa = "?", nome = "?";
    bool pendente = true;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            d->DBEdit3->setFocus();
            // The look-up opens modally inside this key press, and the step queued below cancels
            // it there. The lines that follow see the result of the cancelled look-up.
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_F3);
            codigo = t->Q_Titulo->fieldByName("CODIGO_FORNECEDOR").asString();
            caixa = d->DBEdit3->text();
            nome = d->DBText1->caption();
            pendente = DataSetModificado(t->Q_Titulo);
            scripted_.answers.push_back(ui::ModalResult::No); // used only if a change were (wrongly) seen
            clica(d->B_Sair); // nothing changed: no question
        });
    // A step of its own, run while the first one is still waiting in its F3 key press.
    // F_PesquisaGlobal is read through a lambda because the look-up opens only then.
    roteiro().quando(
        "lookup (cancel)", [] { return F_PesquisaGlobal; }, [] { F_PesquisaGlobal->B_Cancela->click(); });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(codigo, "12");
    EXPECT_EQ(caixa, "12");
    EXPECT_EQ(nome, "Energia Elétrica Paulista");
    EXPECT_FALSE(pendente) << "a cancelled look-up changes nothing";
    EXPECT_EQ(mensagens(), std::vector<std::string>{}) << "closing asks nothing";
    EXPECT_EQ(coluna("select CODIGO_FORNECEDOR from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'EE'"),
              std::vector<std::string>{"12"});
}

// ---- A save that fails at the database, then each answer to the question ---------

struct RespostaAposFalha {
    const char* nome;
    ui::ModalResult resposta;
    bool abertoDepois;
    // Yes tries the save again and is refused again, which makes 2; No and Cancel save nothing and
    // stay at the 1 from B_Grava.
    int errosDepois; // error dialogs shown in all
};

class AnswerAfterAFailedSave : public EspecieTest, public ::testing::WithParamInterface<RespostaAposFalha> {};

TEST_P(AnswerAfterAFailedSave, TheRowAndTheDatabaseAreRightAfterEachStep)
{
    const RespostaAposFalha& caso = GetParam();
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "NF"); // approval with tier 2
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    db::Query& q = *t->Q_Titulo;
    auto linha = [&q] {
        return q.fieldByName("DESCRICAO").asString() + "|" + q.fieldByName("ID_TIPO_ALCADA").asString();
    };
    auto banco = [this] {
        return coluna("select DESCRICAO || '|' || ID_TIPO_ALCADA from ORBEX_FIN.ESPECIE_TITULO "
                      "where CODIGO_ESPECIE = 'NF'")
            .at(0);
    };
    struct Momento {
        bool aberto = false;
        std::string linha, banco;
        bool pendente = false;
        size_t erros = 0;
    };
    Momento falha, resposta;
    auto observa = [&](Momento& m) {
        m.aberto = d->widget()->isVisible();
        m.linha = linha();
        m.banco = banco();
        m.pendente = q.updatesPending();
        m.erros = roteiro().erros.size();
    };
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_End);
            QTest::keyClicks(d->DBEdit2->lineEdit(), " x");
            d->DBEdit4->setFocus();
            // Selects the 2 so that 99 replaces it; typed behind it, it would be 299.
            QTest::keyClick(d->DBEdit4->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d->DBEdit4->lineEdit(), "99"); // no such tier: the database refuses the row
            // The refused save ends inside this click, error dialog included, so the snapshot is
            // taken before any answer to the question is queued.
            clica(d->B_Grava);
            observa(falha);
            scripted_.answers.push_back(caso.resposta);
            clica(d->B_Sair);
        });
    // Yes and Cancel both leave the editor open, Yes because the second save fails like the first.
    // The No here ends the edit and lets the click on B_Altera return.
    if (caso.abertoDepois)
        roteiro().quando(
            "editor (still open)", [t] { return Editor(t); },
            [&] {
                observa(resposta);
                scripted_.answers.push_back(ui::ModalResult::No);
                clica(d->B_Sair);
            });
    clica(t->B_Altera);
    if (!caso.abertoDepois) observa(resposta);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();

    // Right after the failed save: open, the row as typed and pending, the database untouched.
    EXPECT_TRUE(falha.aberto);
    EXPECT_EQ(falha.linha, "NOTA FISCAL X|99");
    EXPECT_TRUE(falha.pendente);
    EXPECT_EQ(falha.banco, "NOTA FISCAL|2");
    EXPECT_EQ(falha.erros, 1u) << "the database's refusal is shown";

    // Right after the answer.
    EXPECT_EQ(resposta.aberto, caso.abertoDepois);
    EXPECT_EQ(resposta.linha, caso.abertoDepois ? "NOTA FISCAL X|99" : "NOTA FISCAL|2");
    EXPECT_EQ(resposta.pendente, caso.abertoDepois);
    EXPECT_EQ(resposta.banco, "NOTA FISCAL|2");
    EXPECT_EQ(resposta.erros, static_cast<size_t>(caso.errosDepois));

    // Closed at last with No: nothing of it is kept.
    EXPECT_EQ(roteiro().erros.size(), static_cast<size_t>(caso.errosDepois));
    // Parentheses pick the constructor for n copies of the question: one from B_Sair, and a second
    // from the closing No where the editor stayed open.
    EXPECT_EQ(mensagens(), std::vector<std::string>(caso.abertoDepois ? 2 : 1, kPergunta));
    EXPECT_EQ(linha(), "NOTA FISCAL|2");
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(q.state(), db::DataSetState::Browse);
    EXPECT_EQ(banco(), "NOTA FISCAL|2");
}

std::string NomeDaResposta(const ::testing::TestParamInfo<RespostaAposFalha>& info) { return info.param.nome; }

INSTANTIATE_TEST_SUITE_P(Especie, AnswerAfterAFailedSave,
                         ::testing::Values(RespostaAposFalha{"Yes", ui::ModalResult::Yes, true, 2},
                                           RespostaAposFalha{"No", ui::ModalResult::No, false, 1},
                                           RespostaAposFalha{"Cancel", ui::ModalResult::Cancel, true, 1}),
                         NomeDaResposta);

// ---- A refused delete leaves the selection on the refused row ----------------------

TEST_F(Especie, ARefusedDeleteKeepsTheSelectionOnTheRefusedRow)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "NF"); // has authorised users: the database refuses the delete
    db::Query& q = *t->Q_Titulo;
    const int linhaAntes = q.currentRow();
    ASSERT_LT(linhaAntes, q.recordCount() - 1) << "a row follows, where the selection could wrongly go";
    roteiro(); // answers the error dialog
    // Answers the confirmation with Yes, so the delete really goes to the database and the refusal
    // comes from there.
    scripted_.answers.push_back(ui::ModalResult::Yes);
    t->DBGrid1->setFocus();
    QTest::keyClick(t->DBGrid1->view(), Qt::Key_Delete, Qt::ControlModifier); // Ctrl+Del
    EXPECT_EQ(roteiro().erros.size(), 1u) << "the database's refusal is shown";
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Deseja excluir registro?"});
    EXPECT_EQ(q.fieldByName("CODIGO_ESPECIE").asString(), "NF");
    EXPECT_EQ(q.currentRow(), linhaAntes);
    EXPECT_EQ(t->DBGrid1->view()->currentIndex().row(), linhaAntes) << "the grid's selection too";
    // The refused row is back in the list and no deletion is left pending that a later save could
    // send again.
    EXPECT_EQ(q.recordCount(), 5);
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'NF'"),
              std::vector<std::string>{"1"});
}

// ---- Two screens: closing the second gives the keyboard to the first --------------

TEST_F(Especie, ClosingTheSecondOfTwoScreensGivesTheKeyboardToTheFirst)
{
    TF_Especie_Titulo_Novo* a = abreTela();
    TF_Especie_Titulo_Novo* b = abreTela();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Window activation reaches Qt as events, so they are processed before asking which window is
    // active, and again after the close.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), b->widget()) << "the screen shown last has the keyboard";
    QTest::keyClick(b->DBGrid1->view(), Qt::Key_F4, Qt::AltModifier); // Alt+F4
    QApplication::processEvents();
    EXPECT_FALSE(b->widget()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), a->widget());
    // The key goes to whatever widget got the focus back, not to one chosen by the test; without a
    // focused widget the first screen could not be reached by keyboard.
    QWidget* foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr);
    QTest::keyClick(foco, Qt::Key_F4, Qt::AltModifier); // the first one answers Alt+F4 now
    QApplication::processEvents();
    EXPECT_FALSE(a->widget()->isVisible());
}

// ---- The editor's captions come from one table -------------------------------------

TEST_F(Especie, EveryEditorReadsItsToolbarTextsFromTheSameTable)
{
    for (const char* idioma : {"2", "3"}) {
        // The language is set before the screen is opened, so both editors are built under it; the
        // row is used up by DBSync, and the second round adds its own.
        addSessionRow("*BDE*LANGUAGE", idioma, 1);
        orbexfin::DBSync(host_.handle());
        TF_Especie_Titulo_Novo* t = abreTela();
        ASSERT_NE(t, nullptr);
        TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
        // An editor of the base kind with no owner, on the stack, so it goes at the end of the
        // round. It is compared with the species editor button by button.
        TF_DetailGrid2 base(nullptr);
        for (const auto& [a, b] : std::vector<std::pair<ui::SpeedButton*, ui::SpeedButton*>>{
                 {base.B_Novo, d->B_Novo}, {base.B_Grava, d->B_Grava}, {base.B_Sair, d->B_Sair}}) {
            EXPECT_EQ(a->caption(), b->caption()) << idioma;
            EXPECT_EQ(a->hint(), b->hint()) << idioma;
        }
        for (const auto& [a, b] : std::vector<std::pair<ui::MenuItem*, ui::MenuItem*>>{
                 {base.Novo1, d->Novo1}, {base.Grava1, d->Grava1}, {base.Sair1, d->Sair1},
                 {base.Exclui1, d->Exclui1}})
            EXPECT_EQ(a->caption, b->caption) << idioma;
        // Equal texts could both be untranslated, so one is checked against its wording. The
        // comparison goes through std::string because == on two const char* would compare
        // addresses.
        EXPECT_EQ(base.B_Sair->caption(), std::string(idioma) == "3" ? "&Close" : "&Salir");
        t->close();
    }
}

// ---- Qt's own buttons and dialogs in the session's language ------------------------

TEST_F(Especie, StandardButtonsAndFileDialogsSpeakTheSessionsLanguage)
{
    struct Caso {
        const char* idioma;
        const char* sim;
        const char* procurar;
    };
    // Language 1 comes last, after the others, so its Portuguese texts also show that a switch
    // back replaces what 3 had put in place.
    for (const Caso& c : {Caso{"2", "&Sí", "Ver en:"}, Caso{"3", "&Yes", "Look in:"},
                          Caso{"1", "&Sim", "Procurar em:"}}) {
        addSessionRow("*BDE*LANGUAGE", c.idioma, 1);
        orbexfin::DBSync(host_.handle());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), c.sim) << c.idioma;
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), c.procurar) << c.idioma;
    }
}

// ---- A save is in the database before the editor is gone --------------------------

TEST_F(Especie, AFastRunsSaveIsInTheDatabaseWhenTheEditorIsGone)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    std::vector<orbex::test::Row> aoSumir;
    bool sumiu = false;
    // Installed before the editor opens and declared after the locals its callback writes to, so
    // it is gone before they are.
    AoEsconder vigia(d->widget(), [&] {
        sumiu = true;
        // Another program, on a connection of its own.
        aoSumir = orbex::test::QueryRows(*database_, "select CODIGO_ESPECIE || '|' || "
                                                     "nvl(to_char(CODIGO_FORNECEDOR), 'null') from "
                                                     "ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'ZZ'");
    });
    std::string recusado = "?";
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            digita(d->DBEdit1, "zz");
            QTest::keyClick(d->DBEdit1->lineEdit(), Qt::Key_Tab);
            QTest::keyClicks(d->DBEdit2->lineEdit(), "rapida");
            QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_Tab);
            QTest::keyClicks(d->DBEdit3->lineEdit(), "3"); // inactive
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Tab);
            QWidget* caixa = d->DBCheckBox2->widget();
            QTest::keyClick(caixa, Qt::Key_S, Qt::ControlModifier); // refused
            recusado = orbex::test::QueryRows(*database_, "select count(*) from ORBEX_FIN.ESPECIE_TITULO where "
                                                          "CODIGO_ESPECIE = 'ZZ'")
                           .at(0)
                           .at(0);
            // Back to the supplier box, which is then emptied: a species without a supplier is
            // accepted, so the second Ctrl+S saves ZZ with null.
            QTest::keyClick(caixa, Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Backspace);
            QTest::keyClick(d->DBEdit3->lineEdit(), Qt::Key_Tab);
            QTest::keyClick(caixa, Qt::Key_S, Qt::ControlModifier); // saved, the editor closes
        });
    clica(t->B_Novo);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Fornecedor inexistente ou inativo!"});
    EXPECT_EQ(recusado, "0");
    EXPECT_TRUE(sumiu);
    // Filled at the moment of hiding. Had the commit come after the window went, the list would be
    // empty, although the row would be there by now.
    EXPECT_EQ(aoSumir, (std::vector<orbex::test::Row>{{"ZZ|null"}})) << "in the database when the editor went";
}

// ---- The approval tier, as the clerk leaves it in the tier box ---------------------

struct CasoDoTier {
    const char* nome;
    std::function<void(TF_Especie_Titulo_Novo_Detalhe*)> teclas; // in the editor of NF (approval, tier 2)
    bool recusado;                     // the save refused: the editor open, the row still in edit
    std::vector<std::string> mensagens;
    std::string linhaDepois;           // NECESSITA_APROVACAO|ID_TIPO_ALCADA of the screen's row right after the save
    std::string bancoDepois;           // the same in the database right after the save
};

// End and one Backspace remove a single character, which empties the box because NF's tier is 2,
// one digit.
void ApagaTier(TF_Especie_Titulo_Novo_Detalhe* d)
{
    d->DBEdit4->setFocus();
    QTest::keyClick(d->DBEdit4->lineEdit(), Qt::Key_End);
    QTest::keyClick(d->DBEdit4->lineEdit(), Qt::Key_Backspace);
}

class ApprovalTier : public EspecieTest, public ::testing::WithParamInterface<CasoDoTier> {};

TEST_P(ApprovalTier, TheSaveDecidesOnWhatTheClerkLeftInTheBoxes)
{
    const CasoDoTier& caso = GetParam();
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    posiciona(t, "NF");
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    // nvl writes a missing tier as the word null, as the step below does for the field, so 1|null
    // and 1|2 can be compared as text.
    const char* const kBanco = "select NECESSITA_APROVACAO || '|' || nvl(to_char(ID_TIPO_ALCADA), 'null') from "
                               "ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'NF'";
    bool aberto = false, editando = false;
    std::string linha = "?", banco = "?";
    std::vector<std::string> mostradas;
    roteiro().quando(
        "editor", [t] { return Editor(t); },
        [&] {
            caso.teclas(d);
            // The key goes where the case left the focus, the tier box or the check box, so no
            // change of focus hands over the text before the save. The editor itself is the
            // fallback.
            QWidget* foco = QApplication::focusWidget();
            QTest::keyClick(foco ? foco : d->widget(), Qt::Key_S, Qt::ControlModifier); // Ctrl+S where the clerk is
            aberto = d->widget()->isVisible();
            editando = t->Q_Titulo->state() == db::DataSetState::Edit;
            const db::Field& tier = t->Q_Titulo->fieldByName("ID_TIPO_ALCADA");
            linha = t->Q_Titulo->fieldByName("NECESSITA_APROVACAO").asString() + "|" +
                    (tier.isNull() ? std::string("null") : tier.asString());
            banco = coluna(kBanco).at(0);
            mostradas = mensagens();
            // Open means refused: No ends the edit so that the click on B_Altera returns. After an
            // accepted save the editor is gone and an answer queued here would be left over.
            if (d->widget()->isVisible()) {
                scripted_.answers.push_back(ui::ModalResult::No);
                clica(d->B_Sair);
            }
        });
    clica(t->B_Altera);
    EXPECT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(roteiro().erros, std::vector<std::string>{});
    EXPECT_EQ(mostradas, caso.mensagens);
    if (caso.recusado) {
        EXPECT_TRUE(aberto) << "the refused save keeps the editor open";
        EXPECT_TRUE(editando) << "the refused row stays in edit";
    }
    EXPECT_EQ(linha, caso.linhaDepois);
    EXPECT_EQ(banco, caso.bancoDepois);
    // After a refusal, this shows that the closing No stored nothing either.
    EXPECT_EQ(coluna(kBanco).at(0), caso.bancoDepois) << "after the editor is closed";
}

std::string NomeDoTier(const ::testing::TestParamInfo<CasoDoTier>& info) { return info.param.nome; }

// With approval ticked an erased tier is refused: the row shows 1|null while the database keeps
// 1|2. Typing 3 in its place saves 1|3. With approval unticked no tier is needed, and 0|null is
// saved.
INSTANTIATE_TEST_SUITE_P(
    Especie, ApprovalTier,
    ::testing::Values(
        CasoDoTier{"TierErased", ApagaTier, true, {"O Tipo Alçada precisa ser preenchido!"}, "1|null", "1|2"},
        CasoDoTier{"TierReplaced",
                   [](TF_Especie_Titulo_Novo_Detalhe* d) {
                       ApagaTier(d);
                       QTest::keyClicks(d->DBEdit4->lineEdit(), "3");
                   },
                   false, {}, "1|3", "1|3"},
        CasoDoTier{"TierErasedAndApprovalUnchecked",
                   [](TF_Especie_Titulo_Novo_Detalhe* d) {
                       ApagaTier(d);
                       d->DBCheckBox3->setFocus();
                       QTest::keyClick(d->DBCheckBox3->widget(), Qt::Key_Space);
                   },
                   false, {}, "0|null", "0|null"}),
    NomeDoTier);

} // namespace
} // namespace especietest
