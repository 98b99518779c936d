// The document species screens under injected faults: each statement, and
// each commit, of a save (a new species, a changed one), a delete, and adding
// and removing an authorised user is made to fail in turn, from the first
// until the operation completes. After each failure the database holds none
// of the operation, the clerk has seen the error dialog with Oracle's code,
// and the screen is as after any error: the editor still open with what the
// clerk typed, the row still selected. Once the walk gets past the last
// point, the operation is whole.
#include "especie_fixture.h"

#include "platform/base/fault.h"

namespace especietest {
namespace {

using orbex::fault::Point;

ui::Form* Editor(TF_Especie_Titulo_Novo* t) { return t->Detalhe(); }

bool Aberto(ui::Form* f) { return f->modal() && f->widget()->isVisible(); }

// More points than any of these operations has: a walk that goes past it never ends.
constexpr long long kLimite = 200;

} // namespace
} // namespace especietest

namespace orbex::fault {
void PrintTo(Point p, std::ostream* os) { *os << Name(p); }
} // namespace orbex::fault

namespace especietest {
namespace {

class EspecieFaults : public EspecieTest, public ::testing::WithParamInterface<Point> {
protected:
    // Oracle's code of the injected fault.
    static std::string codigo() { return GetParam() == Point::Commit ? "ORA-01114" : "ORA-01115"; }

    void TearDown() override
    {
        orbex::fault::Disarm();
        EspecieTest::TearDown();
    }

    // Arms the fault for the `n`th point of this walk.
    static void arma(long long n) { orbex::fault::Arm(GetParam(), n); }
    // True when the armed fault fired; disarms it.
    static bool desarma()
    {
        const bool fired = orbex::fault::Fired();
        orbex::fault::Disarm();
        return fired;
    }

    // The error dialogs seen since `desde`, one, naming the fault's code.
    void esperaErro(size_t desde)
    {
        const std::vector<std::string>& e = roteiro().erros;
        std::string vistos;
        for (size_t i = desde; i < e.size(); ++i) vistos += "\n  " + e[i];
        ASSERT_EQ(e.size(), desde + 1) << "one error dialog:" << vistos;
        EXPECT_NE(e.back().find("F_Erro: "), std::string::npos) << e.back();
        EXPECT_NE(e.back().find(codigo()), std::string::npos) << e.back();
    }

    std::string um(const std::string& sql) { return coluna(sql).at(0); }
};

TEST_P(EspecieFaults, ANewSpeciesIsSavedWholeOrNotAtAllAndTheEditorKeepsWhatWasTyped)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    long long n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE("point " + std::to_string(n));
        const size_t erros = roteiro().erros.size();
        scripted_.answers.clear();
        bool falhou = false, aberto = false;
        std::string codigo, descricao, gravado;
        db::DataSetState estado = db::DataSetState::Inactive;
        roteiro().quando("editor", [t] { return Editor(t); }, [&] {
            digita(d->DBEdit1, "tx");
            digita(d->DBEdit2, "taxa de teste");
            arma(n);
            clica(d->B_Grava);
            falhou = desarma();
            if (!falhou) return;
            aberto = Aberto(d);
            codigo = d->DBEdit1->text();
            descricao = d->DBEdit2->text();
            estado = t->Q_Titulo->state();
            gravado = um("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'TX'");
            scripted_.answers.push_back(ui::ModalResult::No); // "Dados alterados..." -> No
            clica(d->B_Sair);
        });
        clica(t->B_Novo);
        ASSERT_TRUE(roteiro().terminou()) << roteiro().pendente();
        if (!falhou) break;
        esperaErro(erros);
        EXPECT_TRUE(aberto);
        EXPECT_EQ(codigo, "TX");
        EXPECT_EQ(descricao, "TAXA DE TESTE");
        EXPECT_NE(estado, db::DataSetState::Browse);
        EXPECT_EQ(gravado, "0");
        EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
        EXPECT_EQ(t->Q_Titulo->recordCount(), 5);
        EXPECT_EQ(um("select count(*) from ORBEX_FIN.ESPECIE_TITULO"), "5");
        if (HasFatalFailure() || HasFailure()) return;
    }
    EXPECT_GT(n, 1) << "the save reaches at least one point";
    EXPECT_EQ(roteiro().erros.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(coluna("select DESCRICAO || '|' || CONTABILIZAR from ORBEX_FIN.ESPECIE_TITULO "
                     "where CODIGO_ESPECIE = 'TX'"),
              std::vector<std::string>{"TAXA DE TESTE|1"});
    EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
    EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "TX");
}

TEST_P(EspecieFaults, AChangedSpeciesIsSavedWholeOrNotAtAllAndTheEditorKeepsWhatWasTyped)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    long long n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE("point " + std::to_string(n));
        const size_t erros = roteiro().erros.size();
        scripted_.answers.clear();
        posiciona(t, "CH");
        bool falhou = false, aberto = false;
        std::string descricao, gravado;
        db::DataSetState estado = db::DataSetState::Inactive;
        roteiro().quando("editor", [t] { return Editor(t); }, [&] {
            d->DBEdit2->setFocus();
            QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_End);
            QTest::keyClicks(d->DBEdit2->lineEdit(), " x");
            arma(n);
            clica(d->B_Grava);
            falhou = desarma();
            if (!falhou) return;
            aberto = Aberto(d);
            descricao = d->DBEdit2->text();
            estado = t->Q_Titulo->state();
            gravado = um("select DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'");
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_Sair);
        });
        clica(t->B_Altera);
        ASSERT_TRUE(roteiro().terminou()) << roteiro().pendente();
        if (!falhou) break;
        esperaErro(erros);
        EXPECT_TRUE(aberto);
        EXPECT_EQ(descricao, "CHEQUE PRÉ-DATADO X");
        EXPECT_EQ(estado, db::DataSetState::Edit);
        EXPECT_EQ(gravado, "CHEQUE PRÉ-DATADO");
        EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
        EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "CH") << "the row stays selected";
        EXPECT_EQ(t->Q_Titulo->fieldByName("DESCRICAO").asString(), "CHEQUE PRÉ-DATADO");
        if (HasFailure()) return;
    }
    EXPECT_GT(n, 1);
    EXPECT_EQ(roteiro().erros.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(coluna("select DESCRICAO from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'"),
              std::vector<std::string>{"CHEQUE PRÉ-DATADO X"});
    EXPECT_EQ(t->Q_Titulo->fieldByName("DESCRICAO").asString(), "CHEQUE PRÉ-DATADO X");
}

TEST_P(EspecieFaults, ADeletedSpeciesGoesWholeOrStaysSelected)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    long long n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE("point " + std::to_string(n));
        const size_t erros = roteiro().erros.size();
        scripted_.answers.clear();
        posiciona(t, "CH");
        scripted_.answers.push_back(ui::ModalResult::Yes); // "Deseja excluir registro?"
        arma(n);
        clica(t->B_Exclui);
        if (!desarma()) break;
        // Let the error dialog come and go.
        QTRY_COMPARE_WITH_TIMEOUT(roteiro().erros.size(), erros + 1, 15000);
        esperaErro(erros);
        EXPECT_EQ(um("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'"), "1");
        EXPECT_EQ(t->Q_Titulo->state(), db::DataSetState::Browse);
        EXPECT_EQ(t->Q_Titulo->recordCount(), 5);
        EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "CH") << "the row stays selected";
        if (HasFailure()) return;
    }
    EXPECT_GT(n, 1);
    EXPECT_EQ(um("select count(*) from ORBEX_FIN.ESPECIE_TITULO where CODIGO_ESPECIE = 'CH'"), "0");
    EXPECT_EQ(um("select count(*) from ORBEX_FIN.ESPECIE_TITULO"), "4");
    EXPECT_EQ(t->Q_Titulo->recordCount(), 4);
}

// A failure before the user's row is written leaves it out, of the database
// and of the list; one after it (the list read again) leaves it written, and
// the list either closed by the failed reading or showing it.
TEST_P(EspecieFaults, AnAuthorisedUserIsAddedWholeOrNotAtAll)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    long long n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE("point " + std::to_string(n));
        const size_t erros = roteiro().erros.size();
        scripted_.answers.clear();
        posiciona(t, "NF"); // JOAO and MARIA authorised
        bool falhou = false, aberto = false, listaAberta = false;
        std::vector<std::string> lista;
        std::string gravado;
        roteiro().quando("editor", [t] { return Editor(t); }, [&] {
            clica(d->B_AddUsuario);
            falhou = desarma();
            aberto = Aberto(d);
            listaAberta = d->Q_Usuario->active();
            if (listaAberta)
                for (d->Q_Usuario->first(); !d->Q_Usuario->eof(); d->Q_Usuario->next())
                    lista.push_back(d->Q_Usuario->fieldByName("USUARIO").asString());
            gravado = um("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO where USUARIO = 'CARLA'");
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_Sair);
        });
        roteiro().quando("user look-up", [] { return F_PesquisaGlobal5; }, [&] {
            F_PesquisaGlobal5->Query->first(); // CARLA, the only one offered
            arma(n);
            F_PesquisaGlobal5->B_OK->click();
        });
        clica(t->B_Altera);
        ASSERT_TRUE(roteiro().terminou()) << roteiro().pendente();
        EXPECT_TRUE(aberto);
        EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "NF") << "the row stays selected";
        if (!falhou) {
            EXPECT_EQ(gravado, "1");
            EXPECT_EQ(lista, (std::vector<std::string>{"JOAO", "MARIA", "CARLA"}));
            break;
        }
        esperaErro(erros);
        if (gravado == "0") {
            EXPECT_EQ(lista, (std::vector<std::string>{"JOAO", "MARIA"})) << "what was not written is not listed";
        } else {
            EXPECT_EQ(gravado, "1");
            if (listaAberta) { EXPECT_EQ(lista, (std::vector<std::string>{"JOAO", "MARIA", "CARLA"})); }
            hostExec("delete from ORBEX_FIN.ESPECIE_TITULO_USUARIO where USUARIO = 'CARLA'");
        }
        if (HasFailure()) return;
    }
    if (GetParam() == Point::Statement) { EXPECT_GT(n, 1); }
    EXPECT_EQ(roteiro().erros.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(coluna("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO U, ORBEX_FIN.ESPECIE_TITULO E "
                     "where U.ID_ESPECIE_TITULO = E.SEQUENCIAL_ESPECIE_TITULO and E.CODIGO_ESPECIE = 'NF' "
                     "and U.USUARIO = 'CARLA'"),
              std::vector<std::string>{"1"});
}

// The same for a removal: before the row is deleted it stays, listed; after
// it (the list read again) it is gone.
TEST_P(EspecieFaults, AnAuthorisedUserIsRemovedWholeOrStaysListed)
{
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    long long n = 1;
    for (;; ++n) {
        ASSERT_LE(n, kLimite);
        SCOPED_TRACE("point " + std::to_string(n));
        const size_t erros = roteiro().erros.size();
        scripted_.answers.clear();
        posiciona(t, "DP"); // JOAO only
        bool falhou = false, aberto = false, listaAberta = false;
        std::vector<std::string> lista;
        std::string gravado;
        roteiro().quando("editor", [t] { return Editor(t); }, [&] {
            scripted_.answers.push_back(ui::ModalResult::Yes); // "Deseja excluir o registro?"
            arma(n);
            clica(d->B_RemoveUsuario);
            falhou = desarma();
            aberto = Aberto(d);
            listaAberta = d->Q_Usuario->active();
            if (listaAberta)
                for (d->Q_Usuario->first(); !d->Q_Usuario->eof(); d->Q_Usuario->next())
                    lista.push_back(d->Q_Usuario->fieldByName("USUARIO").asString());
            gravado = um("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO where ID_ESPECIE_TITULO = 1");
            scripted_.answers.push_back(ui::ModalResult::No);
            clica(d->B_Sair);
        });
        clica(t->B_Altera);
        ASSERT_TRUE(roteiro().terminou()) << roteiro().pendente();
        EXPECT_TRUE(aberto);
        EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "DP") << "the row stays selected";
        if (!falhou) {
            EXPECT_EQ(gravado, "0");
            EXPECT_EQ(lista, std::vector<std::string>{});
            break;
        }
        esperaErro(erros);
        if (gravado == "1") {
            EXPECT_EQ(lista, std::vector<std::string>{"JOAO"}) << "the row comes back";
        } else {
            EXPECT_EQ(gravado, "0");
            EXPECT_EQ(lista, std::vector<std::string>{});
            hostExec("insert into ORBEX_FIN.ESPECIE_TITULO_USUARIO (ID_ESPECIE_TITULO_USUARIO, ID_ESPECIE_TITULO, "
                     "USUARIO) values (" +
                     std::to_string(100 + n) + ", 1, 'JOAO')");
        }
        if (HasFailure()) return;
    }
    if (GetParam() == Point::Statement) { EXPECT_GT(n, 1); }
    EXPECT_EQ(roteiro().erros.size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(um("select count(*) from ORBEX_FIN.ESPECIE_TITULO_USUARIO"), "2");
}

INSTANTIATE_TEST_SUITE_P(EachPoint, EspecieFaults, ::testing::Values(Point::Statement, Point::Commit),
                         [](const ::testing::TestParamInfo<Point>& i) {
                             return std::string(orbex::fault::Name(i.param));
                         });

} // namespace
} // namespace especietest

namespace especietest {
namespace {

// The server ends the session's connection while the clerk edits a species:
// the save fails and the clerk is told with Oracle's code for a lost
// connection, nothing of it is written, the editor keeps what was typed; the
// next operation says the same. (The error dialog reads its wording from the
// database: with the connection gone that reading fails too, and its own
// error, ORA-03114, reaches the clerk in the default box instead.)
TEST_F(EspecieTest, ASaveWhoseServerConnectionEndsSaysSoAndKeepsWhatWasTyped)
{
    if (!orbex::test::OnServer()) GTEST_SKIP() << "the server backend's connection";
    TF_Especie_Titulo_Novo* t = abreTela();
    ASSERT_NE(t, nullptr);
    TF_Especie_Titulo_Novo_Detalhe* d = t->Detalhe();
    posiciona(t, "CH");
    bool aberto = false;
    std::string descricao, encerradas;
    db::DataSetState estado = db::DataSetState::Inactive;
    std::vector<std::string> vistos; // error dialogs and message boxes, in order
    const auto visto = [&] {
        std::vector<std::string> v = roteiro().erros;
        for (const std::string& m : mensagens()) v.push_back(m);
        return v;
    };
    roteiro().quando("editor", [t] { return Editor(t); }, [&] {
        d->DBEdit2->setFocus();
        QTest::keyClick(d->DBEdit2->lineEdit(), Qt::Key_End);
        QTest::keyClicks(d->DBEdit2->lineEdit(), " x");
        encerradas = database_->scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                       "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        clica(d->B_Grava);
        aberto = Aberto(d);
        descricao = d->DBEdit2->text();
        estado = t->Q_Titulo->state();
        vistos = visto();
        scripted_.answers.push_back(ui::ModalResult::No);
        clica(d->B_Sair);
    });
    clica(t->B_Altera);
    ASSERT_TRUE(roteiro().terminou()) << roteiro().pendente();
    EXPECT_EQ(encerradas, "1");
    ASSERT_EQ(vistos.size(), 1u) << ::testing::PrintToString(vistos);
    EXPECT_TRUE(vistos[0].find("ORA-03113") != std::string::npos || vistos[0].find("ORA-03114") != std::string::npos)
        << vistos[0];
    EXPECT_TRUE(aberto);
    EXPECT_EQ(descricao, "CHEQUE PRÉ-DATADO X");
    EXPECT_EQ(estado, db::DataSetState::Edit);
    EXPECT_EQ(database_->scalar("SELECT DESCRICAO FROM ORBEX_FIN.ESPECIE_TITULO WHERE CODIGO_ESPECIE = 'CH'"),
              "CHEQUE PRÉ-DATADO");
    EXPECT_EQ(t->Q_Titulo->fieldByName("CODIGO_ESPECIE").asString(), "CH") << "the row stays selected";

    // The next operation says the connection is gone (the editor, were it to
    // open, would be closed unsaved).
    roteiro().erros.clear();
    scripted_.shown.clear();
    roteiro().quando("editor again (if it opens)", [t] { return Editor(t); }, [&] {
        scripted_.answers.push_back(ui::ModalResult::No);
        clica(d->B_Sair);
    });
    clica(t->B_Altera);
    const bool abriu = roteiro().terminou();
    vistos = visto();
    roteiro_.reset();
    EXPECT_FALSE(abriu) << "the editor does not open on a lost connection";
    ASSERT_FALSE(vistos.empty());
    EXPECT_NE(vistos[0].find("ORA-03114"), std::string::npos) << ::testing::PrintToString(vistos);
}

} // namespace
} // namespace especietest
