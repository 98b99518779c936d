// Windows beside the host's: releasing a modal form, keys in the host's own
// windows, the answer Enter and Esc give in message boxes, and windows that
// take the keyboard when they are shown (also on a real X display without a
// window manager: see UnderX below).
#include "tests/platform/ui/ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/qtdialogs.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>

using namespace uitest;

namespace {

class WindowsTest : public UiTest {};

// Counts the queued calls delivered in the process.
class QueuedCalls : public QObject {
public:
    QueuedCalls() { qApp->installEventFilter(this); }
    ~QueuedCalls() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall) ++count;
        return false;
    }
};

// Ends the modal dialog or form that is open, as a refusal.
void CloseModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
    else if (modal)
        modal->close();
}

// Runs `fn` on the modal window once it is up (the active modal widget), or
// gives up after `ms` and closes whatever modal window is open.
void WhenModal(std::function<void(QWidget*)> fn, int ms = 3000)
{
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, fn, ms] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->isActiveWindow()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            fn(modal);
        } else if (clock->elapsed() > ms) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            CloseModal();
        }
    });
    timer->start(10);
}

// A key typed where the focus is inside `w`.
void KeyIn(QWidget* w, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : w, key);
}

} // namespace

TEST_F(WindowsTest, ReleasingAModalFormWaitsForTheEndOfItsLoopWithoutPolling)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto token = f->lifeToken();
    QueuedCalls calls;
    int during = -1;
    QTimer::singleShot(0, [&] {
        f->release();
        calls.count = 0;
        QTimer::singleShot(150, [&] {
            during = calls.count;
            EXPECT_FALSE(token.expired()) << "not freed while its loop runs";
            f->setModalResult(ui::ModalResult::OK);
        });
    });
    EXPECT_EQ(f->showModal(), ui::ModalResult::OK);
    EXPECT_GE(during, 0);
    EXPECT_LT(during, 5) << "queued calls while the released form's loop ran";
    EXPECT_FALSE(token.expired()) << "freed after showModal returns, with the pending messages";
    app.processMessages();
    EXPECT_TRUE(token.expired());
}

TEST_F(WindowsTest, HostWindowKeepsPlainQtKeysBesideAnOpenForm)
{
    // The plug-in's form, open non-modally: key preview eats Enter, Esc and Ctrl+N are menu shortcuts.
    auto* f = ui::CreateForm<ui::Form>(&app);
    f->keyPreview = true;
    int formKeys = 0, formMenu = 0;
    f->onKeyPress = [&](ui::Component*, char16_t& k) {
        ++formKeys;
        if (k == 13) k = 0;
    };
    auto* pm = new ui::PopupMenu(f, "PopupMenu1");
    pm->add("Sair1", "&Sair", ui::TextToShortCut("Esc"), [&](ui::Component*) { ++formMenu; });
    pm->add("Novo1", "&Novo", ui::TextToShortCut("Ctrl+N"), [&](ui::Component*) { ++formMenu; });
    f->setPopupMenu(pm);
    auto* edit = new ui::Edit(f, f, "Edit1");
    edit->setBounds(8, 8, 100, 21);
    ASSERT_TRUE(ShowActive(*f));

    // The host's dialog: a line edit, a default button, a shortcut of its own.
    QDialog host;
    auto* layout = new QVBoxLayout(&host);
    auto* line = new QLineEdit(&host);
    auto* ok = new QPushButton("OK", &host);
    layout->addWidget(line);
    layout->addWidget(ok);
    ok->setDefault(true);
    int okClicks = 0, hostShortcut = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    auto* novo = new QAction(&host);
    novo->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    host.addAction(novo);
    QObject::connect(novo, &QAction::triggered, [&] { ++hostShortcut; });
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, 2000));
    line->setFocus();
    QApplication::processEvents();

    QTest::keyClicks(line, "abc");
    EXPECT_EQ(line->text(), "abc");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1) << "Enter in the host's line edit presses its default button";
    QTest::keyClick(line, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(hostShortcut, 1) << "the host's own shortcut";
    ASSERT_TRUE(host.isVisible());
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(host.isVisible()) << "Esc rejects the host's dialog";
    EXPECT_EQ(formKeys, 0);
    EXPECT_EQ(formMenu, 0);

    // The form itself still has its pipeline.
    ASSERT_TRUE(ShowActive(*f));
    edit->setFocus();
    QApplication::processEvents();
    Key(*f, Qt::Key_Return);
    EXPECT_EQ(formKeys, 1);
    Key(*f, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(formMenu, 1);
    delete f;
}

TEST_F(WindowsTest, EnterAnswersTheFirstButtonAndEscTheLast)
{
    ui::QtDialogs qt;
    struct Case {
        ui::MsgButtons buttons;
        Qt::Key key;
        ui::ModalResult want;
    } cases[] = {
        {ui::MsgButtons::YesNo, Qt::Key_Return, ui::ModalResult::Yes},
        {ui::MsgButtons::YesNo, Qt::Key_Escape, ui::ModalResult::No},
        {ui::MsgButtons::YesNoCancel, Qt::Key_Enter, ui::ModalResult::Yes},
        {ui::MsgButtons::YesNoCancel, Qt::Key_Escape, ui::ModalResult::Cancel},
        {ui::MsgButtons::OKCancel, Qt::Key_Return, ui::ModalResult::OK},
        {ui::MsgButtons::OKCancel, Qt::Key_Escape, ui::ModalResult::Cancel},
        {ui::MsgButtons::OK, Qt::Key_Return, ui::ModalResult::OK},
    };
    for (const Case& c : cases) {
        QString focused; // the text of the button that has the focus
        WhenModal([&](QWidget* box) {
            if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget())) focused = b->text();
            KeyIn(box, c.key);
        });
        EXPECT_EQ(qt.messageBox("Deseja excluir registro?", ui::MsgKind::Confirmation, c.buttons), c.want)
            << static_cast<int>(c.buttons) << " key " << c.key;
        const bool yes = c.buttons == ui::MsgButtons::YesNo || c.buttons == ui::MsgButtons::YesNoCancel;
        EXPECT_TRUE(focused.contains(yes ? QStringLiteral("Yes") : QStringLiteral("OK"), Qt::CaseInsensitive))
            << "the first button has the focus: " << focused.toStdString();
    }
}

TEST_F(WindowsTest, FormShownTakesTheKeyboardWithItsFocusControl)
{
    // Another window (the host's) is active first.
    QWidget hostWindow;
    hostWindow.resize(200, 100);
    hostWindow.show();
    hostWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&hostWindow, 2000));

    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* e1 = new ui::Edit(f, f, "Edit1");
    e1->setBounds(8, 8, 100, 21);
    auto* e2 = new ui::Edit(f, f, "Edit2");
    e2->setBounds(8, 40, 100, 21);
    f->setActiveControl(e2);
    f->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->active(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), e2->widget());
    Type(*f, "abc");
    EXPECT_EQ(e2->text(), "abc");
    f->hide();

    // Modal: the same, with the first control when none was chosen.
    auto* g = ui::CreateForm<ui::Form>(&app);
    auto* g1 = new ui::Edit(g, g, "Edit1");
    g1->setBounds(8, 8, 100, 21);
    bool active = false;
    QWidget* focus = nullptr;
    WhenModal([&](QWidget*) {
        active = g->active();
        focus = QApplication::focusWidget();
        g->setModalResult(ui::ModalResult::OK);
    });
    EXPECT_EQ(g->showModal(), ui::ModalResult::OK);
    EXPECT_TRUE(active);
    EXPECT_EQ(focus, g1->widget());
    delete g;
    delete f;
}

// ---- Real windows ---------------------------------------------------------------
//
// The UnderX tests run only in a child process of RealWindows (on the xcb
// platform of an Xvfb server without a window manager, ORBEX_UNDER_X set).
// Keys are sent by xdotool through the X server, so they reach the window
// that really has the keyboard.

namespace {

bool UnderX() { return std::getenv("ORBEX_UNDER_X") != nullptr; }

// Types through the X server (xdotool), then lets the events arrive.
void XType(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
    QTest::qWait(100);
}

class UnderXTest : public UiTest {
protected:
    void SetUp() override
    {
        if (!UnderX()) GTEST_SKIP() << "runs under Xvfb from RealWindows";
        // The host's main window is up and active before the plug-in shows anything,
        // in the screen's bottom-right corner with the pointer on it (an X server
        // without a window manager may give the keys to the window under the pointer).
        hostWindow.setGeometry(880, 724, 400, 300);
        hostWindow.show();
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("1275"), QStringLiteral("1019")});
        hostWindow.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&hostWindow, 2000));
    }
    QWidget hostWindow;
};

} // namespace

TEST_F(UnderXTest, FormTakesTheKeyboard)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* e1 = new ui::Edit(f, f, "Edit1");
    e1->setBounds(8, 8, 100, 21);
    auto* e2 = new ui::Edit(f, f, "Edit2");
    e2->setBounds(8, 40, 100, 21);
    f->setActiveControl(e2);
    f->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->active(); }, 3000)) << "the form is the active window";
    XType({"type", "--delay", "20", "abc"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return e2->text() == "abc"; }, 2000)) << "typed: " << e2->text();
    delete f;
}

TEST_F(UnderXTest, ModalFormTakesTheKeyboard)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* e1 = new ui::Edit(f, f, "Edit1");
    e1->setBounds(8, 8, 100, 21);
    std::string typed;
    WhenModal([&](QWidget*) {
        XType({"type", "--delay", "20", "xyz"});
        (void)QTest::qWaitFor([&] { return e1->text() == "xyz"; }, 2000);
        typed = e1->text();
        f->setModalResult(ui::ModalResult::OK);
    });
    f->showModal();
    EXPECT_EQ(typed, "xyz");
    delete f;
}

TEST_F(UnderXTest, ClosedModalWindowsGiveTheKeyboardBackToTheirOpener)
{
    // The opener: a form with a code box, active, typed in.
    auto* opener = ui::CreateForm<ui::Form>(&app);
    opener->setBounds(40, 40, 300, 100);
    auto* box = new ui::Edit(opener, opener, "Edit1");
    box->setBounds(8, 8, 120, 21);
    opener->setActiveControl(box);
    opener->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener->active(); }, 3000)) << "the opener is the active window";

    // Each modal window, closed from the keyboard, then keys typed on the keyboard.
    struct Modal {
        const char* what;
        std::function<void()> run;
    };
    auto* dialog = ui::CreateForm<ui::Form>(&app);
    dialog->setBounds(100, 100, 200, 80);
    auto* inside = new ui::Edit(dialog, dialog, "Edit1");
    inside->setBounds(8, 8, 120, 21);
    ui::QtDialogs qt;
    const std::vector<Modal> modals = {
        {"a modal form", [&] {
             WhenModal([&](QWidget*) { dialog->setModalResult(ui::ModalResult::OK); });
             dialog->showModal();
         }},
        {"a message box", [&] {
             // The timers go with `scope` once the box has closed.
             QObject scope;
             QTimer::singleShot(300, &scope, [] { XType({"key", "Return"}); });
             QTimer::singleShot(4000, &scope, [] { CloseModal(); });
             qt.messageBox("Confirma?", ui::MsgKind::Confirmation, ui::MsgButtons::YesNo);
         }},
    };
    std::string expected;
    for (const Modal& m : modals) {
        m.run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return opener->active(); }, 3000)) << "after " << m.what;
        XType({"type", "--delay", "20", "ab"});
        expected += "ab";
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == expected; }, 2000))
            << "typed after " << m.what << ": " << box->text();
    }
    delete dialog;
    delete opener;
}

TEST_F(UnderXTest, MessageBoxAnswersEnterTypedOnTheKeyboard)
{
    ui::QtDialogs qt;
    // The timers go with `scope` when the test ends, not in a later test's dialog.
    QObject scope;
    QTimer::singleShot(300, &scope, [] { XType({"key", "Return"}); });
    // Not answered within the time: closed, which answers No.
    QTimer::singleShot(4000, &scope, [] { CloseModal(); });
    EXPECT_EQ(qt.messageBox("Deseja excluir registro?", ui::MsgKind::Confirmation, ui::MsgButtons::YesNo),
              ui::ModalResult::Yes);
}

TEST_F(UnderXTest, InputBoxTakesTheKeyboard)
{
    ui::QtDialogs qt;
    QObject scope;
    QTimer::singleShot(300, &scope, [] {
        XType({"key", "ctrl+a"});
        XType({"type", "--delay", "20", "lote 815"});
        XType({"key", "Return"});
    });
    QTimer::singleShot(5000, &scope, [] { CloseModal(); });
    EXPECT_EQ(qt.inputBox("Remessa", "Lote:", "0"), "lote 815");
}

TEST_F(UnderXTest, SaveDialogTakesTheKeyboard)
{
    ui::QtDialogs qt;
    const QString dir = QDir::tempPath();
    QObject scope;
    QTimer::singleShot(500, &scope, [] {
        XType({"key", "ctrl+a"});
        XType({"type", "--delay", "20", "orbex-ui-save.txt"});
        XType({"key", "Return"});
    });
    QTimer::singleShot(6000, &scope, [] { CloseModal(); });
    ui::FileDialogRequest req;
    req.title = "Salvar";
    req.initialDir = dir.toStdString();
    std::string path;
    ASSERT_TRUE(qt.saveFile(req, path));
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName(), QStringLiteral("orbex-ui-save.txt"));
}

// Starts an Xvfb server of its own (on a display it picks) and runs the
// UnderX tests of this program there.
TEST(RealWindows, WindowsTakeTheKeyboardUnderXvfb)
{
    if (UnderX()) GTEST_SKIP() << "already under X";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";

    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QString display;
    for (int i = 0; i < 100 && display.isEmpty(); ++i) {
        server.waitForReadyRead(100);
        display = QString::fromLatin1(server.readAllStandardOutput()).trimmed();
    }
    if (display.isEmpty()) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "Xvfb did not start";
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORBEX_UNDER_X"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UnderXTest.*")});
    const bool finished = child.waitForFinished(120000);
    if (!finished) child.kill();
    const QString out = QString::fromLocal8Bit(child.readAll());
    server.terminate();
    if (!server.waitForFinished(3000)) server.kill();

    ASSERT_TRUE(finished) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 6 tests"))) << out.toStdString();
}
