// The exception translator: the two branches with their statements and order,
// what the user sees, the clipboard text, and failures.
#include "tests/errors/errors_fixture.h"

#include <QApplication>
#include <QTest>

#include <stdexcept>

using namespace errtest;

namespace {

// Compared with the trace for exact equality, so the spacing inside these statements matters,
// including the double blank after BEGIN.
const char* const kGrava = "BEGIN  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;";
const char* const kZera = "BEGIN  ORBEX_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                          "ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO;END;";
const char* const kMensagem = "select orbex.pkg_erro.mensagem_erro(:1) mensagem from dual";

class Translate : public ErrorsTest {
protected:
    // Keeps the three known statements in the order they ran and drops the rest. Comparing the
    // result with a full list therefore also proves that none of the other known statements ran
    // and that none ran twice.
    static std::vector<std::string> Blocks(const libtest::TraceFile& trace)
    {
        std::vector<std::string> out;
        for (const auto& s : trace.statements())
            if (s == kGrava || s == kZera || s == kMensagem) out.push_back(s);
        return out;
    }
    // Builds the expected clipboard text. Both headings are present even when a part is empty: an
    // empty displayed message still leaves its own blank line before the blank separator line.
    static std::string Clipboard(const std::string& exibida, const std::string& tecnica)
    {
        return "****** Mensagem Exibida ******\r\n" + exibida + "\r\n\r\n****** Mensagem Técnica ******\r\n" + tecnica +
               "\r\n";
    }
};

TEST_F(Translate, OrdinaryErrorShowsTheCompanysWordingAndCopiesBothMessages)
{
    libtest::TraceFile trace;
    ModalWatcher watcher;
    std::string memo;
    // The memo is read from inside the watcher's callback, while Translate is still running, so
    // the check covers what the user sees and not only what is left afterwards.
    watcher.onErro = [&](TF_Erro& f) { memo = f.Memo1->text(); };
    const std::string raw = "UNIQUE constraint failed: ESPECIE_TITULO.CODIGO_ESPECIE";
    F_Erro->Translate(nullptr, std::runtime_error(raw));
    EXPECT_EQ(watcher.shown, std::vector<std::string>{"F_Erro"});
    EXPECT_EQ(memo, "Registro já cadastrado. Verifique os dados informados.");
    EXPECT_EQ(F_Erro->mensagemTecnica(), raw);
    EXPECT_EQ(F_Erro->modalResult(), ui::ModalResult::OK);
    // The statement as written, with the raw message in parameter "1".
    const auto records = trace.records();
    // One record in total, not just one known statement: translating an ordinary error costs a
    // single query. The ASSERT also guards the indexing below.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sql, kMensagem);
    ASSERT_EQ(records[0].params.size(), 1u);
    EXPECT_EQ(records[0].params[0].first, "1");
    EXPECT_EQ(records[0].params[0].second, raw);

    // Clicked after Translate has returned. The copy works from the texts the dialog keeps, so the
    // same instance must hold on to both messages between errors.
    F_Erro->Copiarinformaestcnicas1->click();
    EXPECT_EQ(scripted_.clipboard, Clipboard("Registro já cadastrado. Verifique os dados informados.", raw));
}

// The search for the marker is case-sensitive: "ctb_online" does not select the accounting branch,
// so neither of its two blocks runs and only the message query does.
TEST_F(Translate, MarkerOnlyInLowerCaseTakesTheOrdinaryBranch)
{
    libtest::TraceFile trace;
    ModalWatcher watcher;
    F_Erro->Translate(nullptr, std::runtime_error("falha ctb_online no lançamento"));
    EXPECT_EQ(watcher.shown, std::vector<std::string>{"F_Erro"});
    EXPECT_EQ(Blocks(trace), std::vector<std::string>{kMensagem});
    // No stored wording fits this message, so the query hands the raw text back and the memo shows
    // it unchanged.
    EXPECT_EQ(F_Erro->Memo1->text(), "falha ctb_online no lançamento");
}

TEST_F(Translate, OnlineAccountingErrorWithNothingRecordedShowsNothingYetRunsBothBlocksInOrder)
{
    ModalWatcher first;
    F_Erro->Translate(nullptr, std::runtime_error("anterior"));
    // The memo gets a text that differs from the technical message. If the accounting branch wrote
    // to either one, or mixed them up, the checks at the end would see it.
    F_Erro->Memo1->setText("anterior traduzida");

    // Tracing starts only now, after the first translation, so that its message query does not
    // appear in the list expected below.
    libtest::TraceFile trace;
    ModalWatcher watcher;
    F_Erro->Translate(nullptr, std::runtime_error("ORA-20001: CTB_ONLINE erro na contabilização"));
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_EQ(Blocks(trace), (std::vector<std::string>{kGrava, kZera}));
    // The window's query ran between the two blocks.
    const auto all = trace.statements();
    // Positions are stored as index plus one, which leaves 0 for "not found". A missing window
    // query gives select = 0 and the first comparison fails; for a trace of grava, select, zera
    // the values are 1, 2, 3.
    size_t grava = 0, select = 0, zera = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == kGrava) grava = i + 1;
        // The lower-case text matches the window's query but not the DELETE in kZera, which names
        // the table in capitals. With !select the first match is kept.
        if (all[i].find("from orbex_fis.inconsistencia_contabilizacao i") != std::string::npos && !select)
            select = i + 1;
        if (all[i] == kZera) zera = i + 1;
    }
    EXPECT_LT(grava, select);
    EXPECT_LT(select, zera);
    // The window was created to run its query, found nothing to list and is gone again; the global
    // pointer must be null so that later code does not use a dead form.
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
    // This branch leaves the dialog's texts alone.
    EXPECT_EQ(F_Erro->Memo1->text(), "anterior traduzida");
    EXPECT_EQ(F_Erro->mensagemTecnica(), "anterior");
    F_Erro->Copiarinformaestcnicas1->click();
    EXPECT_EQ(scripted_.clipboard, Clipboard("anterior traduzida", "anterior"));
}

TEST_F(Translate, TwoOnlineAccountingErrorsEachListOnlyTheirOwnRows)
{
    ModalWatcher watcher;
    std::vector<std::vector<std::string>> listed;
    std::vector<std::string> footers;
    std::vector<const void*> forms;
    // Runs while the window is up, the only time its rows can be read: by the time Translate
    // returns, the clean-up block has emptied the table. The walk starts with first() because the
    // cursor may stand anywhere.
    watcher.onInconsistencia = [&](TF_ProcessarContabilizacaoInconsistencia& f) {
        forms.push_back(&f);
        std::vector<std::string> docs;
        db::Query* q = f.Q_Inconsistencia;
        for (q->first(); !q->eof(); q->next()) docs.push_back(q->fieldByName("DOCUMENTO").asString());
        listed.push_back(docs);
        footers.push_back(f.cxGrid1DBTableView1CODIGO_EMPRESA->footerText());
        EXPECT_EQ(f.caption(), "Inconsistências Contábeis");
    };
    // Two rows wait for the first error and one for the second. Were the first two not deleted in
    // between, the second window would list three documents and its footer would say "Total:3".
    addPending(1, 1, "10-01-2024", 100, "DP", "DOC-A1", "Conta contábil inexistente");
    addPending(2, 1, "11-01-2024", 101, "NF", "DOC-A2", "Centro de custo bloqueado");
    F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE"));
    // The DELETE at the end of the branch has run, although the window had already shown these
    // rows.
    EXPECT_EQ(count("ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);

    addPending(3, 1, "12-01-2024", 102, "CH", "DOC-B1", "Período contábil fechado");
    F_Erro->Translate(nullptr, std::runtime_error("erro CTB_ONLINE de novo"));
    EXPECT_EQ(count("ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);

    // Guards the two index accesses below; a window that did not appear would otherwise lead to a
    // read past the end.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], (std::vector<std::string>{"DOC-A1", "DOC-A2"}));
    EXPECT_EQ(listed[1], (std::vector<std::string>{"DOC-B1"}));
    EXPECT_EQ(footers, (std::vector<std::string>{"Total:2", "Total:1"}));
    EXPECT_EQ(watcher.shown.size(), 2u);
    // The first window was released once the pending messages ran.
    orbexfin::Application()->processMessages();
    // The null global pointer alone does not prove that the forms were destroyed. One still owned
    // by the application would be found here by its class name.
    for (ui::Component* c : orbexfin::Application()->components())
        EXPECT_NE(c->className(), "TF_ProcessarContabilizacaoInconsistencia");
}

TEST_F(Translate, NullTranslationGivesAnEmptyMemoAndClipboardLine)
{
    // The company's function returns null for everything.
    replaceRoutine("MENSAGEM_ERRO", "NULL",
                   "CREATE OR REPLACE FUNCTION PKG_ERRO.MENSAGEM_ERRO(p_mensagem TEXT) RETURNS TEXT "
                   "LANGUAGE sql STABLE AS $$ SELECT CAST(NULL AS TEXT) $$");
    ModalWatcher watcher;
    // Starts as "?" so that an empty result proves the callback ran and read an empty memo.
    std::string memo = "?";
    watcher.onErro = [&](TF_Erro& f) { memo = f.Memo1->text(); };
    F_Erro->Translate(nullptr, std::runtime_error("ORA-00942: table or view does not exist"));
    EXPECT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(memo, "");
    F_Erro->Copiarinformaestcnicas1->click();
    // The empty message leaves three line ends in a row: one after the heading, one ending the
    // empty line, one for the separator.
    EXPECT_EQ(scripted_.clipboard, "****** Mensagem Exibida ******\r\n\r\n\r\n****** Mensagem Técnica ******\r\n"
                                   "ORA-00942: table or view does not exist\r\n");
}

TEST_F(Translate, TranslatedTextKeepsItsLineBreaksOnTheClipboard)
{
    // The percent signs let the pattern match anywhere in the raw message, so "TESTE-QUEBRA:
    // falhou" finds this row. The stored text breaks its line with a lone line feed, CHR(10).
    hostExec("INSERT INTO ORBEX.MENSAGEM_ERRO (ID_MENSAGEM_ERRO, PADRAO, MENSAGEM, PRIORIDADE) VALUES "
             "(99, '%TESTE-QUEBRA%', 'Primeira linha' || CHR(10) || 'Segunda linha', 1)");
    ModalWatcher watcher;
    F_Erro->Translate(nullptr, std::runtime_error("TESTE-QUEBRA: falhou"));
    // The lone line feed has become a carriage return and line feed in the memo, and the clipboard
    // must carry that same form.
    EXPECT_EQ(F_Erro->Memo1->text(), "Primeira linha\r\nSegunda linha");
    F_Erro->Copiarinformaestcnicas1->click();
    EXPECT_EQ(scripted_.clipboard, Clipboard("Primeira linha\r\nSegunda linha", "TESTE-QUEBRA: falhou"));
}

// With no translation done yet, the memo and the technical message are both empty, and the copy
// still produces the two headings instead of failing.
TEST_F(Translate, CopyingBeforeAnyErrorCopiesAnEmptyTechnicalMessage)
{
    F_Erro->Copiarinformaestcnicas1->click();
    EXPECT_EQ(scripted_.clipboard, Clipboard("", ""));
}

TEST_F(Translate, FailingMessageQueryLeavesTheMemoAsItWas)
{
    ModalWatcher watcher;
    // A first successful translation fills the memo, which gives the failing one below something
    // it could wrongly overwrite.
    F_Erro->Translate(nullptr, std::runtime_error("UNIQUE constraint failed: X"));
    ASSERT_EQ(watcher.shown.size(), 1u);
    const std::string before = F_Erro->Memo1->text();
    // The function's table disappears.
    database_->exec("DROP TABLE ORBEX.MENSAGEM_ERRO");
    // The failure of the message query goes out to the caller of Translate; it is not turned into
    // a dialog of its own.
    EXPECT_ANY_THROW(F_Erro->Translate(nullptr, std::runtime_error("segunda falha")));
    EXPECT_EQ(watcher.shown.size(), 1u) << "no dialog for the failed translation";
    EXPECT_EQ(F_Erro->Memo1->text(), before);
    // The technical message is stored before the query runs. After this failure it belongs to the
    // second error, while the memo still shows the wording of the first.
    EXPECT_EQ(F_Erro->mensagemTecnica(), "segunda falha");
}

TEST_F(Translate, FailureWhileRecordingLeavesAtOnceWithoutCleanUp)
{
    // The replacement is given twice, as a plain query and as a PostgreSQL function. Both read a
    // table that does not exist, so the recording block itself fails.
    replaceRoutine("GRAVA_INCONSISTENCIA", "SELECT * FROM TABELA_QUE_NAO_EXISTE",
                   "CREATE OR REPLACE FUNCTION PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA() RETURNS INTEGER "
                   "LANGUAGE plpgsql AS $$ BEGIN PERFORM * FROM TABELA_QUE_NAO_EXISTE; RETURN 0; END $$");
    libtest::TraceFile trace;
    ModalWatcher watcher;
    EXPECT_ANY_THROW(F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")));
    // The error leaves before the window and before the clean-up block, so kZera must be absent.
    // The next test is the counterpart: once recording has succeeded, the clean-up runs even if
    // the window fails.
    EXPECT_EQ(Blocks(trace), std::vector<std::string>{kGrava});
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

TEST_F(Translate, FailureOfTheWindowStillRunsTheCleanUp)
{
    // The window's query fails: the creation fails, the clean-up still runs.
    // The connection's work table loses every column but the company's.
    if (orbex::test::OnServer()) {
        // Dropped and created anew because PostgreSQL does not let CREATE OR REPLACE VIEW remove
        // columns. The filter on the backend's process id keeps the rows of other connections out
        // of sight, as the window and the clean-up expect.
        database_->exec("DROP VIEW ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO");
        database_->exec("CREATE VIEW ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO AS SELECT CODIGO_EMPRESA "
                        "FROM ORBEX_FIS.INCONSISTENCIA_CONTABILIZACAO_DATA WHERE PID = pg_backend_pid()");
    } else {
        // Renaming frees the name for a table with a single column. The window's query then fails
        // on the missing columns, while the DELETE of the clean-up, which names no column, still
        // works.
        hostRawExec("ALTER TABLE TEMP.INCONSISTENCIA_CONTABILIZACAO RENAME TO INCONSISTENCIA_RENOMEADA");
        hostRawExec("CREATE TEMP TABLE INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA NUMBER(4,0))");
    }
    // Recording becomes a no-op so that it cannot trip over the reduced table; the failure has to
    // come from the window.
    replaceRoutine("GRAVA_INCONSISTENCIA", "NULL",
                   "CREATE OR REPLACE FUNCTION PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA() RETURNS INTEGER "
                   "LANGUAGE plpgsql AS $$ BEGIN RETURN 0; END $$");
    libtest::TraceFile trace;
    ModalWatcher watcher;
    EXPECT_ANY_THROW(F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")));
    // Both blocks ran although the call ended in an exception: the clean-up is done first and the
    // window's error then reaches the caller.
    EXPECT_EQ(Blocks(trace), (std::vector<std::string>{kGrava, kZera}));
    EXPECT_TRUE(watcher.shown.empty());
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

TEST_F(Translate, EnterInTheMemoClosesTheDialog)
{
    // The memo has the focus and its menu's "Fechar" carries the Enter shortcut.
    bool closedByEnter = false;
    // Translate blocks in the modal loop, so the key has to come from a timer that fires inside
    // it. The timer is declared after the flag it writes and is therefore destroyed before it.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Acts only while the dialog is modal and has no result yet, so a later tick cannot press
        // the key again once the dialog is closing.
        if (F_Erro->modal() && F_Erro->modalResult() == ui::ModalResult::None) {
            EXPECT_EQ(F_Erro->activeControl(), F_Erro->Memo1);
            // Without a focused widget, for instance when the window was not activated, the key
            // goes straight to the memo's own widget.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : F_Erro->Memo1->widget();
            QTest::keyClick(target, Qt::Key_Return);
            closedByEnter = F_Erro->modalResult() == ui::ModalResult::OK;
            if (!closedByEnter) F_Erro->SpeedButton1->click(); // do not hang
        }
    });
    poll.start();
    F_Erro->Translate(nullptr, std::runtime_error("qualquer"));
    EXPECT_TRUE(closedByEnter);
}

TEST_F(Translate, DialogLayout)
{
    EXPECT_EQ(F_Erro->caption(), "Mensagem");
    EXPECT_EQ(F_Erro->borderStyle(), ui::BorderStyle::None);
    EXPECT_EQ(F_Erro->clientWidth(), 479);
    EXPECT_EQ(F_Erro->clientHeight(), 208);
    EXPECT_EQ(F_Erro->position(), ui::FormPosition::ScreenCenter);
    // A control with its expected left, top, width and height, in the order the values are written
    // below.
    struct Box {
        ui::Control* c;
        int l, t, w, h;
    };
    for (const Box& b : {Box{F_Erro->Image2, 164, 14, 53, 57}, Box{F_Erro->Memo1, 159, 71, 305, 90},
                         Box{F_Erro->SpeedButton1, 270, 169, 100, 25}}) {
        // The control's name is added to each message because a failure inside the loop would not
        // otherwise tell which box is wrong.
        EXPECT_EQ(b.c->left(), b.l) << b.c->name();
        EXPECT_EQ(b.c->top(), b.t) << b.c->name();
        EXPECT_EQ(b.c->width(), b.w) << b.c->name();
        EXPECT_EQ(b.c->height(), b.h) << b.c->name();
    }
    EXPECT_EQ(F_Erro->SpeedButton1->caption(), "&OK");
    EXPECT_TRUE(F_Erro->SpeedButton1->font().bold);
    EXPECT_EQ(F_Erro->SpeedButton1->font().color, ui::clNavy);
    EXPECT_EQ(F_Erro->Memo1->font().color, ui::clNavy);
    EXPECT_TRUE(F_Erro->Memo1->readOnly());
    EXPECT_EQ(F_Erro->Memo1->popupMenu(), F_Erro->PopupMenu1);
    EXPECT_EQ(F_Erro->Copiarinformaestcnicas1->caption, "Copiar informações técnicas");
    EXPECT_EQ(F_Erro->Fechar1->caption, "Fechar");
}

} // namespace
