// The lookup dialogs in real windows, worked from the keyboard the way a clerk
// works them: real key presses sent through the X server with xdotool, on an
// X server without a window manager. tests/lookup/run-xvfb.sh starts an Xvfb
// server of its own and runs these tests there with ORBEX_UNDER_X set; without
// it they are skipped.
//
// A session is a list of steps. Each step waits (at most kStepMs) until the
// screen is as it expects - which window holds the X keyboard focus (asked of
// the X server), which control has the focus, what the dialog shows and what
// the code box holds - and then presses its keys. A step that waits in vain
// fails the test with its number, what it expected and what the screen showed,
// and every open dialog is cancelled so that the test ends.
#include "tests/lookup/lookup_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <cstdlib>
#include <optional>
#include <sstream>

using namespace lktest;

namespace {

constexpr int kStepMs = 15000;

bool UnderX() { return std::getenv("ORBEX_UNDER_X") != nullptr; }

// Runs xdotool (or another X tool) and returns what it printed, trimmed;
// empty when it failed or did not finish within 5 seconds.
std::string X(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toStdString();
}

std::string XDo(const QStringList& args) { return X(QStringLiteral("xdotool"), args); }

void Keys(const QStringList& keys)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    XDo(args + keys);
}

void Typed(const char* text)
{
    XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QString::fromUtf8(text)});
}

// The window that holds the X keyboard focus, as the X server says.
struct XFocus {
    std::string id, name;
};

XFocus FocusedXWindow()
{
    XFocus f;
    f.id = XDo({QStringLiteral("getwindowfocus")});
    if (!f.id.empty()) f.name = XDo({QStringLiteral("getwindowname"), QString::fromStdString(f.id)});
    return f;
}

std::string Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// `form`'s window holds the X keyboard focus (the server's focus window is
// its native window, with its caption as the window's name) and is Qt's
// active window, and `control` has the focus inside it.
bool Holds(ui::Form* form, ui::Control* control)
{
    if (!form->widget()->isVisible() || !form->widget()->isActiveWindow()) return false;
    QWidget* fw = QApplication::focusWidget();
    if (!fw || (fw != control->widget() && !control->widget()->isAncestorOf(fw))) return false;
    const XFocus x = FocusedXWindow();
    return x.id == std::to_string(form->widget()->winId()) && Trimmed(x.name) == Trimmed(form->caption());
}

// What the screen shows, for a failure message.
std::string Screen()
{
    std::ostringstream o;
    const XFocus x = FocusedXWindow();
    o << "X focus: window " << (x.id.empty() ? "?" : x.id) << " \"" << x.name << "\"";
    QWidget* aw = QApplication::activeWindow();
    o << "; Qt active window: " << (aw ? aw->windowTitle().toStdString() : "none");
    QWidget* fw = QApplication::focusWidget();
    ui::Control* c = fw ? ui::Control::fromWidget(fw) : nullptr;
    while (!c && fw && (fw = fw->parentWidget())) c = ui::Control::fromWidget(fw);
    o << "; focus control: " << (c ? c->name() : "none");
    QWidget* modal = QApplication::activeModalWidget();
    o << "; modal window: " << (modal ? modal->windowTitle().toStdString() : "none");
    return o.str();
}

// A screenshot of the whole screen into $ORBEX_SHOTS/name.png, when asked for.
void Shot(const std::string& name)
{
    const char* dir = std::getenv("ORBEX_SHOTS");
    if (!dir) return;
    QApplication::processEvents();
    X(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                 QString::fromStdString(std::string(dir) + "/" + name + ".png")});
}

struct Step {
    std::string expected;
    std::function<bool()> ready;
    std::function<void()> keys; // pressed once ready; none for the last check
};

// Plays the steps while events are served (inside the dialogs' modal loops
// too). Returns the failure, if a step waited in vain.
std::optional<std::string> Play(std::vector<Step> steps, const std::vector<ui::Form*>& dialogs)
{
    std::optional<std::string> failure;
    size_t next = 0;
    bool busy = false;
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (busy || next >= steps.size() || failure) return;
        busy = true;
        Step& s = steps[next];
        if (s.ready()) {
            if (s.keys) s.keys();
            ++next;
            waited.restart();
            if (next == steps.size()) loop.quit();
        } else if (waited.elapsed() > kStepMs) {
            failure = "step " + std::to_string(next + 1) + " of " + std::to_string(steps.size()) + " failed: " +
                      s.expected + " (not so after " + std::to_string(kStepMs / 1000) + " s; " + Screen() + ")";
            // Close whatever is open, so that the test ends.
            for (ui::Form* d : dialogs)
                if (d->modal()) d->setModalResult(ui::ModalResult::Cancel);
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        }
        busy = false;
    });
    timer.start();
    loop.exec();
    timer.stop();
    // A dialog still open here was left by a failed step: wait for it to close.
    QElapsedTimer t;
    t.start();
    auto open = [&] {
        for (ui::Form* d : dialogs)
            if (d->modal()) return true;
        return false;
    };
    while (open() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return failure;
}

// The window the clerk types codes in: one code box where F3 opens the
// lookup under test, which writes the value it returns into the box.
class CodeBox {
public:
    explicit CodeBox(std::function<std::optional<std::string>()> lookup) : lookup_(std::move(lookup))
    {
        form = ui::CreateForm<ui::Form>(orbexfin::Application(), "F_Codigo");
        form->setCaption("Código do item");
        form->setBounds(40, 40, 320, 90);
        box = new ui::Edit(form, form, "DBEdit3");
        box->setBounds(10, 10, 120, 21);
        box->setTabStop(true);
        box->onKeyDown = [this](ui::Component*, unsigned short& key, ui::ShiftState) {
            if (key != ui::VK_F3) return;
            key = 0;
            ++opened;
            result = lookup_();
            if (result) box->setText(*result);
        };
        // The pointer rests in a corner, away from every window.
        XDo({QStringLiteral("mousemove"), QStringLiteral("1275"), QStringLiteral("1019")});
        form->setActiveControl(box);
        form->show();
    }
    ~CodeBox() { form->free(); }

    // The box holds the keyboard again with `value`, after lookup number `n`
    // returned `returned` (nothing: cancelled).
    bool Back(int n, const std::optional<std::string>& returned, const std::string& value) const
    {
        return opened == n && result == returned && box->text() == value && Holds(form, box);
    }

    ui::Form* form = nullptr;
    ui::Edit* box = nullptr;
    int opened = 0;
    std::optional<std::string> result;

private:
    std::function<std::optional<std::string>()> lookup_;
};

std::optional<std::string> Text(const db::Value& v)
{
    if (v.isNull()) return std::nullopt;
    return v.asString();
}

const char* kItems = "SELECT ID, NOME FROM ORBEX_MAT.LK_ITEM";

// The steps every dialog opened for searching goes through, with Esc
// cancelling wherever the focus is: F3 opens it with the focus in the search
// box; a word and Enter search and move to the grid; Down and Enter accept the
// second row; F3 and Esc in the search box cancel; F3, Enter and Esc in the
// grid cancel. After each closing the code box holds the keyboard again.
std::vector<Step> EscAnywhereSession(CodeBox& code, ui::Form* dialog, ui::Control* search, ui::Control* grid,
                                     db::Dataset& rows, const std::string& shot)
{
    const std::string name = dialog->className();
    auto opened = [=, &code](int n) {
        return [=, &code] { return code.opened == n && dialog->modal() && Holds(dialog, search); };
    };
    return {
        {"the code box holds the keyboard", [&code] { return Holds(code.form, code.box); },
         [] { Keys({"F3"}); }},
        {"F3 opened " + name + ", which holds the keyboard with the focus in the search box", opened(1),
         [] {
             Keys({"ctrl+a"});
             Typed("caneta");
             Keys({"Return"});
         }},
        {"Enter searched (two rows) and moved the focus to the grid",
         [=, &rows] { return rows.active() && rows.recordCount() == 2 && Holds(dialog, grid); },
         [=] {
             Shot(shot);
             Keys({"Down", "Return"});
         }},
        {"Enter in the grid accepted the second row and closed; the code box holds the keyboard with 2",
         [&code] { return code.Back(1, "2", "2"); }, [] { Keys({"F3"}); }},
        {"F3 opened " + name + " again with the focus in the search box", opened(2), [] { Keys({"Escape"}); }},
        {"Esc in the search box cancelled; the code box holds the keyboard, still with 2",
         [&code] { return code.Back(2, std::nullopt, "2"); }, [] { Keys({"F3"}); }},
        {"F3 opened " + name + " a third time with the focus in the search box", opened(3),
         [] { Keys({"Return"}); }},
        {"Enter in the search box moved the focus to the grid", [=] { return Holds(dialog, grid); },
         [] { Keys({"Escape"}); }},
        {"Esc in the grid cancelled; the code box holds the keyboard, still with 2",
         [&code] { return code.Back(3, std::nullopt, "2"); }, {}},
    };
}

class RealWindow : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        if (HasFatalFailure()) return;
        if (!UnderX()) GTEST_SKIP() << "runs under Xvfb from tests/lookup/run-xvfb.sh";
        ASSERT_NE(QGuiApplication::platformName(), QLatin1String("offscreen")) << "needs the xcb platform";
    }
    std::vector<ui::Form*> dialogs() const
    {
        return {F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5, F_PesquisaGlobal5Report};
    }
};

} // namespace

TEST_F(RealWindow, PesquisaGlobal)
{
    TF_PesquisaGlobal& f = *F_PesquisaGlobal;
    CodeBox code([&] {
        f.Query->sql().assign({"SELECT ID \"Código\", NOME AS \"Nome\" FROM ORBEX_MAT.LK_ITEM",
                               " WHERE upper(NOME) like :wordsearch"});
        f.ResultField = 1;
        f.WordSearch = true;
        return Text(f.Open());
    });
    auto wordSearch = [&] { return f.Query->paramByName("wordsearch").asString(); };
    std::vector<Step> steps = {
        {"the code box holds the keyboard", [&] { return Holds(code.form, code.box); }, [] { Keys({"F3"}); }},
        {"F3 opened TF_PesquisaGlobal, which holds the keyboard with the focus in the search box",
         [&] { return code.opened == 1 && f.modal() && Holds(&f, f.Word_Search); },
         [] {
             Typed("cane");
             Keys({"Escape", "F3"});
             Typed("ta");
         }},
        {"Esc and F3 in the search box did nothing: the dialog is open, the box holds caneta, nothing was searched",
         [&] {
             return f.modal() && f.Word_Search->text() == "caneta" && wordSearch() == "%%" &&
                    Holds(&f, f.Word_Search);
         },
         [] { Keys({"Return"}); }},
        {"Enter searched (two rows) and moved the focus to the grid",
         [&] { return wordSearch() == "%CANETA%" && f.Query->recordCount() == 2 && Holds(&f, f.DBGrid1); },
         [] {
             Shot("TF_PesquisaGlobal");
             Keys({"Down", "Return"});
         }},
        {"Enter in the grid accepted the second row and closed; the code box holds the keyboard with 2",
         [&] { return code.Back(1, "2", "2"); }, [] { Keys({"F3"}); }},
        {"F3 opened it again, emptied, with the focus in the search box",
         [&] { return code.opened == 2 && f.modal() && f.Word_Search->text().empty() && Holds(&f, f.Word_Search); },
         [] { Keys({"Return"}); }},
        {"Enter searched every row and moved the focus to the grid",
         [&] { return f.Query->recordCount() == 5 && Holds(&f, f.DBGrid1); }, [] { Keys({"Escape"}); }},
        {"Esc in the grid cancelled; the code box holds the keyboard, still with 2",
         [&] { return code.Back(2, std::nullopt, "2"); }, {}},
    };
    const std::optional<std::string> failure = Play(std::move(steps), dialogs());
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(RealWindow, PesquisaGlobal2)
{
    TF_PesquisaGlobal2& f = *F_PesquisaGlobal2;
    CodeBox code([&] { return Text(f.Open(kItems, 1, 2, 1, pgWordSearch)); });
    const std::optional<std::string> failure =
        Play(EscAnywhereSession(code, &f, f.Word_Search, f.DBGrid1, *f.Query, "TF_PesquisaGlobal2"), dialogs());
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(RealWindow, PesquisaGlobal5)
{
    TF_PesquisaGlobal5& f = *F_PesquisaGlobal5;
    CodeBox code([&] { return Text(f.Open(kItems, 1, 2, 3, pgWordSearch, "")); });
    const std::optional<std::string> failure =
        Play(EscAnywhereSession(code, &f, f.Word_Search, f.DBGrid1, *f.Query, "TF_PesquisaGlobal5"), dialogs());
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(RealWindow, PesquisaGlobal5Report)
{
    TF_PesquisaGlobal5Report& f = *F_PesquisaGlobal5Report;
    CodeBox code([&]() -> std::optional<std::string> {
        f.parametrosPesquisa.Sql = kItems;
        f.parametrosPesquisa.ResultField = 1;
        f.parametrosPesquisa.DefaultField = 2;
        f.parametrosPesquisa.DefaultOperator = 3;
        const std::optional<std::vector<std::string>> list = f.Open();
        if (!list) return std::nullopt;
        return list->empty() ? std::string() : list->front();
    });
    const std::optional<std::string> failure =
        Play(EscAnywhereSession(code, &f, f.Word_Search, f.cxGrid1, *f.Query, "TF_PesquisaGlobal5Report"),
             dialogs());
    EXPECT_FALSE(failure) << *failure;
}
