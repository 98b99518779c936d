// Fixture of the document species tests: the library started and bound to a
// fresh demo database (DBSync on the host's connection), the dialog service
// scripted, and a script of modal steps: each step waits until its window is
// shown modally and then acts on it the way a user would (typing into the
// real widgets, clicking the buttons), so the modal loops of the editor and
// of the look-ups run for real.
#pragma once

#include "tests/routines/library_fixture.h"

#include "errors/U_Erro.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "screens/U_Especie_Titulo_Novo.h"
#include "screens/U_Especie_Titulo_Novo_Detalhe.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace especietest {

// Steps run one after the other, each once its window is modal and showing.
class Roteiro {
public:
    using FormFn = std::function<ui::Form*()>;

    Roteiro() : vivo_(std::make_shared<bool>(true)) { agenda(); }
    ~Roteiro() { *vivo_ = false; }
    Roteiro(const Roteiro&) = delete;
    Roteiro& operator=(const Roteiro&) = delete;

    void quando(const std::string& nome, FormFn form, std::function<void()> acao)
    {
        passos_.push_back({nome, std::move(form), std::move(acao)});
    }
    bool terminou() const { return passos_.empty(); }
    std::string pendente() const { return passos_.empty() ? std::string() : passos_.front().nome; }

    // What went wrong on the way: an action that threw, the error dialog shown, a step that never came.
    std::vector<std::string> erros;

private:
    struct Passo {
        std::string nome;
        FormFn form;
        std::function<void()> acao;
    };

    void agenda()
    {
        std::weak_ptr<bool> vivo = vivo_;
        QTimer::singleShot(5, [this, vivo] {
            if (auto v = vivo.lock(); v && *v) tick();
        });
    }

    static bool aberto(ui::Form* f) { return f && f->modal() && f->widget()->isVisible(); }

    void tick()
    {
        agenda(); // first, so the next tick also comes inside a modal loop this step opens
        if (F_Erro && aberto(F_Erro) && F_Erro->modalResult() == ui::ModalResult::None) {
            erros.push_back("F_Erro: " + F_Erro->Memo1->text() + " | " + F_Erro->mensagemTecnica());
            F_Erro->SpeedButton1->click();
            return;
        }
        if (passos_.empty()) {
            fechaEsquecidas();
            return;
        }
        ui::Form* f = passos_.front().form();
        if (!aberto(f)) {
            if (!relogio_.isValid()) relogio_.start();
            if (relogio_.elapsed() > 15000) timeout();
            return;
        }
        relogio_.invalidate();
        Passo p = std::move(passos_.front());
        passos_.pop_front();
        try {
            p.acao();
        } catch (const std::exception& e) {
            erros.push_back(p.nome + ": " + e.what());
        }
    }

    // A modal window still open 15 s after the last step (a refusal where a save
    // was due): it is closed, without questions, so the test ends and reports it.
    void fechaEsquecidas()
    {
        ui::Form* aberta = nullptr;
        for (ui::Form* f : std::vector<ui::Form*>{F_PesquisaGlobal, F_PesquisaGlobal5, F_Especie_Titulo_Novo_Detalhe})
            if (aberto(f)) aberta = f;
        if (!aberta) {
            esquecida_.invalidate();
            return;
        }
        if (!esquecida_.isValid()) esquecida_.start();
        if (esquecida_.elapsed() < 15000) return;
        esquecida_.invalidate();
        erros.push_back("left open after the last step: " + aberta->name());
        if (F_Especie_Titulo_Novo_Detalhe == aberta) F_Especie_Titulo_Novo_Detalhe->NO_Update = true;
        aberta->setModalResult(ui::ModalResult::Cancel);
    }

    // A step that never came: the modal windows are closed so the test ends and reports it.
    void timeout()
    {
        erros.push_back("timeout waiting for: " + passos_.front().nome);
        passos_.clear();
        for (ui::Form* f : std::vector<ui::Form*>{F_PesquisaGlobal, F_PesquisaGlobal5, F_Especie_Titulo_Novo_Detalhe})
            if (aberto(f)) f->setModalResult(ui::ModalResult::Cancel);
    }

    std::deque<Passo> passos_;
    std::shared_ptr<bool> vivo_;
    QElapsedTimer relogio_;
    QElapsedTimer esquecida_;
};

class EspecieTest : public libtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure()) return;
        orbexfin::DBSync(host_.handle());
    }

    void TearDown() override
    {
        roteiro_.reset();
        LibraryTest::TearDown();
    }

    // Logs the host in again as another database user and binds the library to it.
    void entraComo(const std::string& usuario)
    {
        host_.close();
        host_.params().assign({"PATH=" + dir_.string(), "USER NAME=" + usuario});
        host_.open();
        orbexfin::DBSync(host_.handle());
    }

    // Opens a species screen the way the host does (not modal) and waits for its rows.
    TF_Especie_Titulo_Novo* abreTela()
    {
        orbexfin::ex_especie_titulo(false);
        TF_Especie_Titulo_Novo* t = F_Especie_Titulo_Novo;
        EXPECT_NE(t, nullptr);
        if (t) { EXPECT_TRUE(t->Q_Titulo->active()); }
        return t;
    }

    Roteiro& roteiro()
    {
        if (!roteiro_) roteiro_ = std::make_unique<Roteiro>();
        return *roteiro_;
    }

    // A click as the toolkit dispatches it: an exception goes to the application's handler.
    static void clica(ui::SpeedButton* b)
    {
        ui::Guard(b, [b] { b->click(); });
    }

    // Types into a real edit box, as a user does.
    static void digita(ui::CustomEdit* e, const std::string& texto)
    {
        e->setFocus();
        QTest::keyClicks(e->lineEdit(), QString::fromStdString(texto));
    }

    // Leaves an edit box for `proximo` (its exit handler runs).
    static void sai(ui::Form* f, ui::Control* proximo) { f->setActiveControl(proximo); }

    // Positions a screen on the species of that code.
    static void posiciona(TF_Especie_Titulo_Novo* t, const std::string& codigo)
    {
        db::Query& q = *t->Q_Titulo;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("CODIGO_ESPECIE").asString() == codigo) return;
        ADD_FAILURE() << "species " << codigo << " not listed";
    }

    // The messages shown through the dialog service, in order.
    std::vector<std::string> mensagens() const
    {
        std::vector<std::string> out;
        for (const auto& s : scripted_.shown) out.push_back(s.text);
        return out;
    }

    // One column of the host's rows, as text.
    std::vector<std::string> coluna(const std::string& sql) { return hostColumn(sql); }

    // The text a grid shows in one cell of its current row, by field name.
    static std::string celula(ui::DBGrid* g, const std::string& campo)
    {
        ui::Column* c = g->columnByFieldName(campo);
        if (!c) return "<no column>";
        const int row = g->dataSet()->currentRow();
        QAbstractItemModel* m = g->view()->model();
        for (int col = 0; col < m->columnCount(); ++col)
            if (m->headerData(col, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString() == c->titleCaption())
                return m->data(m->index(row, col)).toString().toStdString();
        return "<no cell>";
    }

    std::unique_ptr<Roteiro> roteiro_;
};

} // namespace especietest
