// The application object, the handler guard, form life and modal showing.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/base/exceptions.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/unitsloader.h"

#include <QTimer>
#include <QToolButton>

using namespace uitest;

namespace {

class AppTest : public UiTest {};

// A click handler that fails in one of three ways: with a normal exception, with the silent abort,
// or with something that is not a std::exception.
struct Thrower {
    enum Kind { Std, Abort, Other } kind;
    void operator()(ui::Component*) const
    {
        switch (kind) {
        case Std:
            throw orbex::Exception("Falhou o botão");
        case Abort:
            // There is no break because Abort() leaves by throwing. If it ever returned, control
            // would fall through to the next case and throw 42.
            orbex::Abort();
        case Other:
            throw 42;
        }
    }
};

} // namespace

TEST_F(AppTest, ExceptionInAHandlerReachesTheInstalledHandlerAndAbortReachesNothing)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* b = new ui::SpeedButton(f, f, "B_Teste");
    ASSERT_TRUE(ShowActive(*f));
    std::vector<std::string> seen;
    ui::Component* sender = nullptr;
    app.onException = [&](ui::Component* s, const std::exception& e) {
        sender = s;
        seen.push_back(e.what());
    };

    b->onClick = Thrower{Thrower::Std};
    // A real mouse event takes the path on which the application catches what a handler throws.
    // Without that guard the exception would run into Qt's event handling.
    QTest::mouseClick(b->button(), Qt::LeftButton);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Falhou o botão");
    EXPECT_EQ(sender, b);

    b->onClick = Thrower{Thrower::Abort};
    QTest::mouseClick(b->button(), Qt::LeftButton);
    EXPECT_EQ(seen.size(), 1u) << "the silent abort reaches nothing";
    EXPECT_TRUE(dialogs.shown.empty());

    b->onClick = Thrower{Thrower::Other};
    QTest::mouseClick(b->button(), Qt::LeftButton);
    // An int cannot be passed on as a const std::exception&, so the installed handler is bypassed
    // and an error box is shown instead.
    EXPECT_EQ(seen.size(), 1u) << "non-std exceptions never reach the handler";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ui::MsgKind::Error);

    // No handler installed: a plain error message box.
    app.onException = nullptr;
    b->onClick = Thrower{Thrower::Std};
    QTest::mouseClick(b->button(), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    // The box adds a full stop to the message, whereas the handler above received the text
    // unchanged.
    EXPECT_EQ(dialogs.shown[1].text, "Falhou o botão.");
    EXPECT_EQ(dialogs.shown[1].kind, ui::MsgKind::Error);
    EXPECT_EQ(dialogs.shown[1].buttons, ui::MsgButtons::OK);
    delete f;
}

TEST_F(AppTest, ExceptionsGoToTheApplicationThatOwnsTheSender)
{
    ui::Application plugin("Plugin");
    int hostCalls = 0, pluginCalls = 0;
    // Both applications get a handler, so the test shows which one is chosen as well as that one
    // is called. The choice follows the owner: the menu item belongs to a form that the plugin
    // created.
    app.onException = [&](ui::Component*, const std::exception&) { ++hostCalls; };
    plugin.onException = [&](ui::Component*, const std::exception&) { ++pluginCalls; };
    auto* f = plugin.createForm<ui::Form>();
    auto* m = new ui::PopupMenu(f, "PM");
    auto* item = m->add("Item1", "Item", ui::TextToShortCut("F5"), Thrower{Thrower::Std});
    f->setPopupMenu(m);
    ASSERT_TRUE(ShowActive(*f));
    // The shortcut works while the popup menu is closed, because setPopupMenu() has attached the
    // menu to the form.
    Key(*f, Qt::Key_F5);
    EXPECT_EQ(pluginCalls, 1);
    EXPECT_EQ(hostCalls, 0);
    // click() called from code has no guard around it: the exception reaches the caller, and
    // neither handler is told.
    EXPECT_THROW(item->click(), orbex::Exception) << "a direct click lets the caller see the error";
}

TEST_F(AppTest, HandlerRemovedAndRestored)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    int shows = 0;
    f->onShow = [&](ui::Component*) { ++shows; };
    f->show();
    EXPECT_EQ(shows, 1);
    f->hide();

    // A handler is an ordinary value that can be copied, cleared and assigned again. While it is
    // empty, showing the form calls nothing and is not an error.
    ui::NotifyEvent saved = f->onShow;
    f->onShow = nullptr;
    f->show();
    EXPECT_EQ(shows, 1);
    f->hide();

    f->onShow = saved;
    f->show();
    EXPECT_EQ(shows, 2);
    delete f;
}

TEST_F(AppTest, CreateFormRunsOnCreateAndAFailingOneDestroysTheForm)
{
    struct TF_Probe : ui::Form {
        explicit TF_Probe(ui::Component* owner, bool fail) : ui::Form(owner, "F_Probe"), fail_(fail)
        {
            // The constructor only installs the handler. createForm() runs it after construction,
            // when a virtual call to FormCreate can reach an override in a derived class.
            onCreate = [this](ui::Component* s) { FormCreate(s); };
        }
        virtual void FormCreate(ui::Component*)
        {
            ++createdCount;
            if (fail_) throw orbex::Exception("no");
        }
        int createdCount = 0;
        bool fail_;
    };
    auto* ok = app.createForm<TF_Probe>(false);
    EXPECT_EQ(ok->createdCount, 1);
    // The form is named "F_Probe", so the lookup ignores case.
    EXPECT_EQ(app.findComponent("f_probe"), ok);
    EXPECT_THROW(app.createForm<TF_Probe>(true), orbex::Exception);
    // Only the first form is left. The second had already been built and registered with its owner
    // when its handler threw, so it must be destroyed and taken off the list before the exception
    // goes on to the caller.
    EXPECT_EQ(app.componentCount(), 1);
}

TEST_F(AppTest, ApplicationDestroysItsFormsAndReleaseIsDeferred)
{
    bool destroyed = false;
    {
        // The inner block ends the application's life. Its form is never deleted here, so
        // onDestroy can run only because the owner destroys what it owns.
        ui::Application local("Local");
        auto* f = local.createForm<ui::Form>();
        f->onDestroy = [&](ui::Component*) { destroyed = true; };
    }
    EXPECT_TRUE(destroyed);

    auto* f = app.createForm<ui::Form>();
    // The token tells whether the form is alive without keeping it alive. It is needed because the
    // pointer must not be used once the pending messages have run.
    auto token = f->lifeToken();
    f->release();
    EXPECT_FALSE(token.expired()) << "not before the pending messages run";
    app.processMessages();
    EXPECT_TRUE(token.expired());
}

TEST_F(AppTest, ComponentsKeepCreationOrderAndClassNames)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    new ui::Panel(f, f, "Panel1");
    new ui::SpeedButton(f, f, "B_Sair");
    auto* m = new ui::PopupMenu(f, "PopupMenu1");
    // The item is owned by the form but sits inside the menu. Ownership decides the list, so it
    // appears among the form's components in the order of creation.
    new ui::MenuItem(f, m, "Sair1", "&Sair");
    new ui::Memo(f, f, "Memo1");
    std::vector<std::string> got;
    for (ui::Component* c : f->components()) got.push_back(c->name() + ":" + c->className());
    EXPECT_EQ(got, (std::vector<std::string>{"Panel1:TPanel", "B_Sair:TSpeedButton", "PopupMenu1:TPopupMenu",
                                             "Sair1:TMenuItem", "Memo1:TMemo"}));
    EXPECT_EQ(f->findComponent("SAIR1")->className(), "TMenuItem");
    EXPECT_EQ(f->findComponent("nothing"), nullptr);
    delete f;
}

TEST_F(AppTest, ModalResultEndsTheLoopThroughTheCloseQuestions)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* ok = new ui::Button(f, f, "B_OK");
    ok->modalResult = ui::ModalResult::OK;
    int queries = 0;
    bool allow = false;
    f->onCloseQuery = [&](ui::Component*, bool& can) {
        ++queries;
        can = allow;
    };
    // showModal() blocks, so the clicks are queued beforehand and run inside its loop. The second
    // is queued from within the first, which makes it run in a later turn, after the refusal has
    // been dealt with and the form is still open.
    QTimer::singleShot(0, [&] {
        ok->click(); // refused by the close query
        QTimer::singleShot(0, [&] {
            allow = true;
            ok->click();
        });
    });
    EXPECT_EQ(f->showModal(), ui::ModalResult::OK);
    // One question for each click: the refused one leaves the loop running, and the allowed one
    // ends it with the button's result.
    EXPECT_EQ(queries, 2);
    // The form is hidden but not destroyed, so it can be shown again below.
    EXPECT_FALSE(f->widget()->isVisible());

    // close() while modal answers Cancel; an onClose with action None keeps it open.
    int closes = 0;
    f->onClose = [&](ui::Component*, ui::CloseAction& a) {
        // The first close() is turned down here, after the close query has let it pass since allow
        // is still true. The second leaves the action alone, and the loop ends with Cancel.
        if (++closes == 1) a = ui::CloseAction::None;
    };
    QTimer::singleShot(0, [&] {
        f->close();
        QTimer::singleShot(0, [&] { f->close(); });
    });
    EXPECT_EQ(f->showModal(), ui::ModalResult::Cancel);
    EXPECT_EQ(closes, 2);
    delete f;
}

TEST_F(AppTest, SpeedButtonClickRunsEvenWhenDisabledButTheMouseDoesNot)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* b = new ui::SpeedButton(f, f, "B");
    int clicks = 0;
    b->onClick = [&](ui::Component*) { ++clicks; };
    ASSERT_TRUE(ShowActive(*f));
    b->setEnabled(false);
    // Qt delivers no click to a disabled button, so the handler stays quiet. click() called from
    // code does not look at the enabled state.
    QTest::mouseClick(b->button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    b->click();
    EXPECT_EQ(clicks, 1);
    // The button never takes the focus, so clicking it leaves the focus on the control that had
    // it.
    EXPECT_EQ(b->button()->focusPolicy(), Qt::NoFocus);
    delete f;
}

TEST_F(AppTest, CursorScopeRestoresHoweverItEnds)
{
    EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::Default);
    try {
        ui::CursorScope wait;
        EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::HourGlass);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // Scopes nest: the inner one covers the outer cursor, and leaving it brings the wait
            // cursor back, not the default.
            ui::CursorScope sql(ui::CursorShape::SQLWait);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Thrown while the outer scope is alive, so its destructor runs during unwinding. After
        // the catch no override may be left on Qt's stack.
        throw orbex::Exception("x");
    } catch (const orbex::Exception&) {}
    EXPECT_EQ(ui::ScreenCursor(), ui::CursorShape::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(UnitsLoaderTest, RunsPendingInitsAndFinalisesInReverse)
{
    ui::UnitsLoader& l = ui::UnitsLoader::instance();
    // The loader is one shared instance for the whole process, so units added by other code would
    // upset the counts and the log.
    l.clear();
    std::vector<std::string> log;
    l.add(
        "A", [&] { log.push_back("init A"); }, [&] { log.push_back("final A"); });
    l.add(
        "B", [&] { log.push_back("init B"); }, [&] { log.push_back("final B"); });
    EXPECT_EQ(l.pendingCount(), 2);
    l.initialize();
    // The second call must do nothing, as an initialised unit is no longer pending. In the log
    // "init A" and "init B" appear once each.
    l.initialize();
    EXPECT_TRUE(l.initialized("B"));
    // Added late and without a finaliser: the next initialize() runs only this unit, and
    // finalize() passes over it without logging anything.
    l.add("C", [&] { log.push_back("init C"); });
    l.initialize();
    l.finalize();
    EXPECT_EQ(log, (std::vector<std::string>{"init A", "init B", "init C", "final B", "final A"}));
    // Finalising makes the units pending again, including C, which had nothing to run, so a later
    // initialize() would start all three.
    EXPECT_EQ(l.pendingCount(), 3);
    // The registered functions refer to the local log, so they must not stay in the shared loader
    // after this test returns.
    l.clear();
}
