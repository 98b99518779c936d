// The dialogs in a real window, driven by real key presses from outside the
// process (tests/lookup/run-xvfb.sh runs these under Xvfb with xdotool). Skipped
// unless ORBEX_REAL_KEYS names a folder: the tests write a marker file there
// when a window waits for keys ("ready-N"), and the script answers.
#include "tests/lookup/lookup_fixture.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>

using namespace lktest;

namespace {

const char* MarkerDir() { return std::getenv("ORBEX_REAL_KEYS"); }

void Marker(const std::string& name) { std::ofstream(std::string(MarkerDir()) + "/" + name) << name << "\n"; }

// Serves events until `done` or 30 seconds.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Marks `name` once `form` is shown modally and holds the keyboard focus.
class ReadyWhenModal {
public:
    ReadyWhenModal(ui::Form* form, std::string name) : form_(form), name_(std::move(name))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done_ || !form_->modal() || !form_->widget()->isActiveWindow()) return;
            done_ = true;
            QWidget* fw = QApplication::focusWidget();
            focus = fw ? ui::Control::fromWidget(fw) : nullptr;
            Marker(name_);
        });
        timer_.start();
    }
    ui::Control* focus = nullptr;

private:
    ui::Form* form_;
    std::string name_;
    QTimer timer_;
    bool done_ = false;
};

} // namespace

using RealWindow = LookupTest;

TEST_F(RealWindow, F3InACodeBoxOpensTheLookupTypingSearchesEnterAcceptsEscCancels)
{
    if (!MarkerDir() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a real display and ORBEX_REAL_KEYS";
    // A code box as the species editor has it: F3 opens the supplier lookup.
    ui::Form* form = ui::CreateForm<ui::Form>(orbexfin::Application(), "F_Codigo");
    form->setCaption("Fornecedor");
    form->setBounds(40, 40, 300, 80);
    auto* code = new ui::Edit(form, form, "DBEdit3");
    code->setBounds(10, 10, 120, 21);
    code->setTabStop(true);
    int opened = 0;
    code->onKeyDown = [&](ui::Component*, unsigned short& key, ui::ShiftState) {
        if (key != ui::VK_F3) return;
        ++opened;
        db::Query& q = *F_PesquisaGlobal->Query;
        q.sql().assign({"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                        "  FROM ORBEX_MAT.Fornecedor", " WHERE codigo_fornecedor like :wordsearch ",
                        " AND situacao = 'A' "});
        F_PesquisaGlobal->ResultField = 1;
        F_PesquisaGlobal->WordSearch = true;
        const db::Value v = F_PesquisaGlobal->Open();
        if (!v.isNull()) code->setText(v.asString());
    };
    form->show();
    form->setActiveControl(code);
    ASSERT_TRUE(WaitFor([&] { return form->widget()->isActiveWindow(); }));

    ReadyWhenModal first(F_PesquisaGlobal, "ready-1");
    Marker("ready-0"); // the script presses F3, types 12, Enter, Enter
    ASSERT_TRUE(WaitFor([&] { return code->text() == "12"; })) << "code box holds '" << code->text() << "'";
    EXPECT_EQ(first.focus, F_PesquisaGlobal->Word_Search);
    EXPECT_TRUE(WaitFor([&] { return form->widget()->isActiveWindow(); }));

    ReadyWhenModal second(F_PesquisaGlobal, "ready-3");
    Marker("ready-2"); // the script presses F3, then Esc
    ASSERT_TRUE(WaitFor([&] { return opened == 2 && !F_PesquisaGlobal->modal(); }));
    EXPECT_EQ(second.focus, F_PesquisaGlobal->Word_Search);
    EXPECT_EQ(code->text(), "12");
    form->free();
}

TEST_F(RealWindow, EachDialogShownForItsScreenshot)
{
    if (!MarkerDir() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a real display and ORBEX_REAL_KEYS";
    // Each dialog waits for the script's screenshot and its Esc.
    {
        ReadyWhenModal r(F_PesquisaGlobal, "shot-PesquisaGlobal");
        F_PesquisaGlobal->Query->sql().assign({"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                                               "  FROM ORBEX_MAT.Fornecedor",
                                               " WHERE codigo_fornecedor like :wordsearch "});
        F_PesquisaGlobal->ResultField = 1;
        F_PesquisaGlobal->WordSearch = true;
        EXPECT_TRUE(F_PesquisaGlobal->Open().isNull());
    }
    {
        ReadyWhenModal r(F_PesquisaGlobal2, "shot-PesquisaGlobal2");
        EXPECT_TRUE(
            F_PesquisaGlobal2->Open("SELECT ROWID, ID, NOME, ATIVO FROM ORBEX_MAT.LK_ITEM", 1, 3, 1, pgWordSearch)
                .isNull());
    }
    {
        ReadyWhenModal r(F_PesquisaGlobal5, "shot-PesquisaGlobal5");
        EXPECT_TRUE(
            F_PesquisaGlobal5
                ->Open("SELECT ID_TIPO_ALCADA \"Código\", DESCRICAO AS \"Descrição\" FROM ORBEX_GER.TIPO_ALCADA", 1, 2,
                       3, pgWordSearch, "Código")
                .isNull());
    }
    {
        ReadyWhenModal r(F_PesquisaGlobal5Report, "shot-PesquisaGlobal5Report");
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        p.Sql = "SELECT 0 SEL, ID, NOME, ATIVO FROM ORBEX_MAT.LK_ITEM";
        p.utilizaMultiplasSelecao = true;
        p.ResultField = 2;
        // Both states, some rows ticked, the second row focused: the colours show.
        QTimer prep;
        prep.setInterval(20);
        bool done = false;
        QObject::connect(&prep, &QTimer::timeout, [&] {
            if (done || !F_PesquisaGlobal5Report->modal()) return;
            done = true;
            F_PesquisaGlobal5Report->chkInativos->setChecked(true);
            F_PesquisaGlobal5Report->b_InverterSelecao->click();
            F_PesquisaGlobal5Report->Query->first();
            F_PesquisaGlobal5Report->Query->edit();
            F_PesquisaGlobal5Report->Query->field(0).setValue(db::Value(0));
            F_PesquisaGlobal5Report->Query->post();
            F_PesquisaGlobal5Report->Query->moveToRow(2);
        });
        prep.start();
        EXPECT_FALSE(F_PesquisaGlobal5Report->Open().has_value());
    }
}
