// Forms: window settings, showing (modal and not), closing, the active
// control and tab order, and the key dispatch described in form.h.
#include "platform/ui/form.h"

#include "platform/base/exceptions.h"
#include "platform/ui/activation.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui_private.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

using detail::qs;

namespace {

// The forms shown not modally and not hidden since, in the order they were shown.
std::vector<QPointer<QWidget>>& ShownWindows()
{
    // Binds a Form to a top-level QWidget and runs its life: window flags and placement, showing
    // and hiding, closing, focus and key dispatch. A modeless form closes through close() and
    // doClose(), while showModal() spins a nested event loop that setModalResult() stops and
    // closeModal() may send round again. The list kept here is filled by doShow() and read by
    // hide() to pick the window that gets the keyboard next. Handlers can free controls or the
    // form itself while its code is still running, so life tokens are checked after several of
    // these calls, and release() postpones the actual free to the message queue.
    static std::vector<QPointer<QWidget>> shown;
    return shown;
}

} // namespace

Form::Form(Component* owner, const std::string& name) : Control(owner, nullptr, name, new QWidget(nullptr, Qt::Window))
{
    // Calls the base version directly, because Form::setVisible() would go through hide().
    Control::setVisible(false);
    // A closed window must not delete the widget under the form; the form's end is decided by
    // release() and free().
    widget()->setAttribute(Qt::WA_DeleteOnClose, false);
    // Keeps Tab and clicks from focusing the bare window; setActiveControl(nullptr) can still
    // focus it by an explicit setFocus().
    widget()->setFocusPolicy(Qt::NoFocus);
    Font f; // 8-point "MS Sans Serif", as the classic forms
    setFont(f);
    setParentFont(false);
    setBounds(0, 0, 320, 240);
    applyWindowFlags();
}

Form::~Form()
{
    // Lets a showModal() still waiting in its loop return. It finds its token expired and leaves
    // without touching the form.
    if (modalLoop_) modalLoop_->quit();
}

void Form::beforeDestruction()
{
    // onDestroy runs while the components still exist, so the handler can read them one last time.
    Guard(this, [this] {
        if (onDestroy) onDestroy(this);
    });
    // The components go first, while the derived form's own members are still alive.
    destroyComponents();
    if (widget()) widget()->hide();
}

// The token guards the raw pointer: once the control is freed it expires, and the stale pointer
// reads as null instead of being followed. Other methods should therefore ask here and not read
// activeControl_ directly.
Control* Form::activeControl() const { return activeToken_.expired() ? nullptr : activeControl_; }

void Form::setCaption(const std::string& c)
{
    caption_ = c;
    widget()->setWindowTitle(qs(c));
}

// The size given to QWidget::resize() excludes the frame, so the form's width already is its
// client width.
int Form::clientWidth() const { return width(); }

int Form::clientHeight() const { return height(); }

void Form::setClientWidth(int w) { setBounds(left(), top(), w, height()); }

void Form::setClientHeight(int h) { setBounds(left(), top(), width(), h); }

void Form::setClientSize(int w, int h) { setBounds(left(), top(), w, h); }

void Form::setBounds(int l, int t, int w, int h)
{
    // Only Sizeable and SizeToolWin let the user resize; the other styles get minimum and maximum
    // pinned to the same size.
    bool fixed = borderStyle_ != BorderStyle::Sizeable && borderStyle_ != BorderStyle::SizeToolWin;
    Control::setBounds(l, t, w, h);
    QWidget* win = widget();
    if (fixed)
        win->setFixedSize(w, h);
    else {
        // Lifts the limits an earlier fixed style may have left. Without this, a form switched
        // from Dialog to Sizeable would stay locked at its old size.
        win->setMinimumSize(0, 0);
        win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        win->resize(w, h);
    }
    // For the other positions the coordinates are stored but the window is not moved;
    // placeOnScreen() deals with them at the first show.
    if (position_ == FormPosition::Designed) win->move(l, t);
}

void Form::setBorderStyle(BorderStyle b)
{
    borderStyle_ = b;
    applyWindowFlags();
    // Applies the unchanged bounds again so that the size limits follow the new style;
    // borderStyle_ must be set before this.
    setBounds(left(), top(), width(), height());
}

void Form::setBorderIcons(BorderIcons b)
{
    borderIcons_ = b;
    applyWindowFlags();
}

void Form::applyWindowFlags()
{
    QWidget* w = widget();
    // setWindowFlags() hides a visible window, so the state is noted here and the window is shown
    // again at the end.
    bool wasVisible = w->isVisible();
    Qt::WindowFlags f = Qt::Window;
    switch (borderStyle_) {
    case BorderStyle::None:
        f |= Qt::FramelessWindowHint;
        break;
    case BorderStyle::Dialog:
        // Assigned, not or-ed, because Qt::Dialog is a window type of its own. CustomizeWindowHint
        // switches off the default decorations, leaving only those named.
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    case BorderStyle::ToolWindow:
    case BorderStyle::SizeToolWin:
        f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    case BorderStyle::Single:
    case BorderStyle::Sizeable:
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        break;
    }
    // Without biSystemMenu there is no close, minimize or maximize button. A Single form with
    // biSystemMenu and biMinimize gets close and minimize; a Dialog gets close at most.
    if (borderStyle_ != BorderStyle::None && (borderIcons_ & biSystemMenu)) {
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderStyle_ != BorderStyle::Dialog) {
            if (borderIcons_ & biMinimize) f |= Qt::WindowMinimizeButtonHint;
            if (borderIcons_ & biMaximize) f |= Qt::WindowMaximizeButtonHint;
        }
    }
    w->setWindowFlags(f);
    if (wasVisible) w->show();
}

void Form::placeOnScreen()
{
    QWidget* w = widget();
    if (position_ == FormPosition::Designed) {
        w->move(left(), top());
        return;
    }
    // Default leaves the placing to the window system.
    if (position_ == FormPosition::Default) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QSize frame = w->frameGeometry().size();
    // A frame smaller than the form itself is no usable measure, so the form's own size is centred
    // instead.
    if (frame.width() < width() || frame.height() < height()) frame = QSize(width(), height());
    // With an area of 1920 x 1040 at 0,0 and a frame of 320 x 240, x is 800 and y is 400.
    int x = area.left() + (area.width() - frame.width()) / 2;
    int y = area.top() + (area.height() - frame.height()) / 2;
    // A window larger than the area would start off screen: 1000 wide in 800 gives -100, raised to
    // the left edge so that the title bar stays reachable.
    w->move(std::max(area.left(), x), std::max(area.top(), y));
}

void Form::setVisible(bool v)
{
    // Goes through show() and hide() so that setting the property also runs the events and the
    // keyboard handover.
    if (v)
        show();
    else
        hide();
}

void Form::doShow()
{
    QWidget* w = widget();
    // Showing a form that is already visible skips this block, so onShow does not fire again and
    // the list gets no second entry.
    if (!visible()) {
        // Modal forms stay out of the list and remember no opener, since showModal() returns the
        // keyboard itself.
        if (!modalLoop_) {
            QWidget* active = QApplication::activeWindow();
            opener_ = active != w ? active : nullptr;
            ShownWindows().push_back(w);
        }
        Control::setVisible(true);
        realign();
        Guard(this, [this] {
            if (onShow) onShow(this);
        });
    }
    // Placed once, after onShow, so a size set in that handler counts. Later shows leave the
    // window where the user moved it.
    if (!shownOnce_) {
        shownOnce_ = true;
        w->ensurePolished();
        placeOnScreen();
    }
    w->show();
    TakeKeyboard(w);
}

void Form::show() { doShow(); }

void Form::hide()
{
    if (!visible() && !widget()->isVisible()) return;
    QWidget* w = widget();
    // A modal window's opener gets the keyboard back from showModal.
    const bool giveBack = w->isActiveWindow() && !modalLoop_ && w->windowModality() == Qt::NonModal;
    Control::setVisible(false);
    w->hide();
    if (giveBack) {
        // Nothing else hands the keyboard on (there may be no window manager):
        // the window below, the one that had it when this one was shown, or
        // else the last other window still shown.
        QWidget* next = nullptr;
        // No break, so the last match wins, which is the window shown most recently: with A, B and
        // C shown in that order, hiding C picks B.
        for (const QPointer<QWidget>& shown : ShownWindows())
            if (shown && shown != w && shown->isVisible()) next = shown;
        if (!next && opener_ && opener_->isVisible()) next = opener_.data();
        if (!next)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != w && top->isVisible() && top->isWindow() && !top->windowFlags().testFlag(Qt::Popup) &&
                    !top->windowFlags().testFlag(Qt::ToolTip))
                    next = top;
        // While a modal window is up it keeps the keyboard.
        if (next && !QApplication::activeModalWidget()) TakeKeyboard(next);
    }
    opener_ = nullptr;
    auto& shown = ShownWindows();
    // Also sweeps out entries whose widgets have been destroyed, which QPointer has turned to
    // null.
    shown.erase(std::remove_if(shown.begin(), shown.end(), [w](const QPointer<QWidget>& p) { return !p || p == w; }),
                shown.end());
    // Runs last, when the list and opener_ are settled, so a handler that shows the form again
    // starts from a consistent state.
    Guard(this, [this] {
        if (onHide) onHide(this);
    });
}

void Form::bringToFront()
{
    widget()->raise();
    widget()->activateWindow();
}

bool Form::active() const { return widget()->isActiveWindow(); }

ModalResult Form::showModal()
{
    // A form can run only one modal loop at a time, and one already on screen cannot turn modal.
    if (modalLoop_) throw orbex::Exception("Cannot make a visible window modal");
    if (visible() && widget()->isVisible()) throw orbex::Exception("Cannot make a visible window modal");
    modalResult_ = ModalResult::None;
    QWidget* w = widget();
    // Set before doShow(), because Qt applies a change of modality only when the window is next
    // shown.
    w->setWindowModality(Qt::ApplicationModal);
    // When it closes, the window that opened it gets the keyboard back.
    const KeyboardReturn giveBack;
    QEventLoop loop;
    // Points at a local variable, so it must be cleared before returning while the form lives.
    // Being non-null, it also tells the other methods that the form is modal.
    modalLoop_ = &loop;
    auto token = lifeToken();
    doShow();
    for (;;) {
        // The result may already be set, for example by onShow inside doShow(). Quitting a loop
        // that is not yet running has no effect, so entering exec() then would wait for a second
        // answer.
        if (modalResult_ == ModalResult::None) loop.exec(QEventLoop::DialogExec);
        // The form is gone: from here only locals may be used, hence the fixed Cancel.
        if (token.expired()) return ModalResult::Cancel;
        // The loop was stopped without an answer, so it is entered again.
        if (modalResult_ == ModalResult::None) continue;
        if (closeModal()) break;
        // The close was refused. Clearing the result makes the next pass wait for a new answer.
        modalResult_ = ModalResult::None;
    }
    modalLoop_ = nullptr;
    // Copied before hide(), whose onHide handler could change the member.
    ModalResult r = modalResult_;
    hide();
    // Reset only after hide(), which reads the modality to see that the keyboard is not its to
    // give back.
    w->setWindowModality(Qt::NonModal);
    // closeModal() may have called release() while the loop was still set, which only marked the
    // form; the actual free is queued now.
    if (releasing_) postRelease();
    return r;
}

void Form::setModalResult(ModalResult r)
{
    modalResult_ = r;
    // Storing None never ends the loop. On a form that is not modal the value is just kept.
    if (modalLoop_ && r != ModalResult::None) modalLoop_->quit();
}

bool Form::closeQuery()
{
    // Without a handler the answer is yes.
    bool canClose = true;
    if (onCloseQuery) onCloseQuery(this, canClose);
    return canClose;
}

// The close questions of a modal form. An exception in them keeps the form open.
bool Form::closeModal()
{
    bool canClose = false;
    if (!Guard(this, [&] { canClose = closeQuery(); }) || !canClose) return false;
    CloseAction action = CloseAction::Hide;
    if (!Guard(this, [&] {
            if (onClose) onClose(this, action);
        }))
        return false;
    // Only None and Free are told apart here; Minimize ends the modal run just as Hide does.
    if (action == CloseAction::None) return false;
    if (action == CloseAction::Free) release();
    return true;
}

bool Form::doClose()
{
    // Unlike in closeModal(), exceptions from the handlers pass through to the caller;
    // widgetEvent() catches them when the user closes the window.
    if (!closeQuery()) return false;
    CloseAction action = CloseAction::Hide;
    if (onClose) onClose(this, action);
    switch (action) {
    case CloseAction::None:
        return false;
    case CloseAction::Hide:
        hide();
        break;
    // Counts as closed, with a true result, although the form stays in the list of shown windows.
    case CloseAction::Minimize:
        widget()->showMinimized();
        break;
    case CloseAction::Free:
        hide();
        release();
        break;
    }
    return true;
}

void Form::close()
{
    if (modalLoop_) {
        // Only asks the loop to end; the close questions follow in closeModal(), run by
        // showModal().
        setModalResult(ModalResult::Cancel);
        return;
    }
    // Stops a handler that calls close() again from recursing. The rollback resets the flag even
    // when a handler throws, and with CloseAction::Free the form is still alive then because the
    // free is queued.
    if (closing_) return;
    const QScopedValueRollback<bool> rollback(closing_, true);
    doClose();
}

void Form::release()
{
    // Repeated calls queue a single free.
    if (releasing_) return;
    releasing_ = true;
    // While its own modal loop runs, showModal posts the release when the loop ends.
    if (!modalLoop_) postRelease();
}

// Frees the form once the pending messages have been processed. Should a modal
// loop of the form be running by then, nothing is done: showModal posts the
// release again when its loop ends.
void Form::postRelease()
{
    std::weak_ptr<void> token = lifeToken();
    QMetaObject::invokeMethod(
        qApp,
        [this, token] {
            // The token is tested first, since modalLoop_ may be read only if the form still
            // exists. The weak pointer does not itself keep the form alive.
            if (!token.expired() && !modalLoop_) free();
        },
        Qt::QueuedConnection);
}

void Form::created()
{
    if (created_) return;
    // Set before the handler runs, so neither a nested call nor an exception can make onCreate
    // fire twice.
    created_ = true;
    if (onCreate) onCreate(this);
}

std::vector<Control*> Form::tabOrderList() const
{
    std::vector<Control*> list;
    // Depth first, each parent before its children: a panel P holding E1 and E2, followed by a
    // button B, gives P, E1, E2, B. A control that is not windowed is skipped together with
    // whatever it holds. std::function is what allows the lambda to call itself.
    std::function<void(const Control*)> walk = [&](const Control* p) {
        for (Control* c : p->controls()) {
            if (!c->windowed()) continue;
            list.push_back(c);
            walk(c);
        }
    };
    walk(this);
    return list;
}

Control* Form::findNextControl(Control* current, bool forward, bool checkTabStop) const
{
    std::vector<Control*> list = tabOrderList();
    int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == current) start = i;
    // Without a known current control the walk starts one step outside: forward from n - 1, so
    // index 0 is tried first, and backward from 0, so n - 1 is tried first.
    if (start < 0) start = forward ? n - 1 : 0;
    int i = start;
    do {
        if (forward) {
            if (++i == n) i = 0;
        } else {
            if (i == 0) i = n;
            --i;
        }
        Control* c = list[static_cast<size_t>(i)];
        // The starting entry is tested last, when the walk has come full circle. That matters if
        // `current` is not in the list: a lone focusable control is still found.
        if (c != current && c->canFocus() && (!checkTabStop || c->tabStop())) return c;
    } while (i != start);
    return nullptr;
}

void Form::selectNext(Control* current, bool forward, bool checkTabStop)
{
    // If no other control qualifies, the focus stays where it is.
    if (Control* c = findNextControl(current, forward, checkTabStop)) setActiveControl(c);
}

void Form::setActiveControl(Control* c)
{
    Control* prev = activeControl();
    // Already active: the Qt focus is asserted again, but no exit or enter events fire.
    if (c == prev) {
        if (c && c->widget()) c->widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Checked before anything changes, so after the exception the previous control is still the
    // active one.
    if (c && (c->parentForm() != this || !c->canFocus()))
        throw orbex::Exception("Cannot focus a disabled or invisible window");
    // Recorded before setFocus(), so that a focusMovedTo() for the same control finds nothing left
    // to do and the exit and enter events do not fire twice.
    activeControl_ = c;
    activeToken_ = c ? c->lifeToken() : std::weak_ptr<void>();
    if (c)
        c->widget()->setFocus(Qt::OtherFocusReason);
    else if (widget()->isActiveWindow())
        widget()->setFocus(Qt::OtherFocusReason);
    if (prev) prev->doExit();
    // The exit handler may have moved the focus elsewhere or freed `c`; asking activeControl()
    // again covers both.
    if (c && activeControl() == c) c->doEnter();
}

void Form::focusMovedTo(Control* c)
{
    // Follows a focus change that has already happened: same bookkeeping and events as
    // setActiveControl(), but no setFocus() and no check that could throw.
    Control* prev = activeControl();
    if (c == prev) return;
    activeControl_ = c;
    activeToken_ = c ? c->lifeToken() : std::weak_ptr<void>();
    if (prev) prev->doExit();
    if (c && activeControl() == c) c->doEnter();
}

bool Form::widgetEvent(QObject* watched, QEvent* e)
{
    if (watched == widget()) {
        switch (e->type()) {
        case QEvent::Close: {
            // Qt must not hide the window by itself; close() asks the handlers and decides.
            e->ignore();
            Guard(this, [this] { close(); });
            return true;
        }
        case QEvent::WindowActivate: {
            // Coming back to the window restores the control that was active, or else picks the
            // first tab stop.
            Control* ac = activeControl();
            if (ac && ac->canFocus())
                ac->widget()->setFocus(Qt::ActiveWindowFocusReason);
            else if (Control* first = findNextControl(nullptr, true, true))
                Guard(this, [&] { setActiveControl(first); });
            Guard(this, [this] {
                if (onActivate) onActivate(this);
            });
            break;
        }
        case QEvent::WindowDeactivate:
            Guard(this, [this] {
                if (onDeactivate) onDeactivate(this);
            });
            break;
        default:
            break;
        }
    }
    return Control::widgetEvent(watched, e);
}

bool Form::dispatchShortCut(Control* focused, unsigned short shortCut)
{
    if (shortCut == 0) return false;
    // Climbs from the focused control to the form, so the innermost menu that knows the shortcut
    // wins and the form's own menu is tried last.
    for (Control* c = focused ? focused : this; c; c = c->parent()) {
        PopupMenu* pm = c->popupMenu();
        if (pm && pm->isShortCut(shortCut)) return true;
        if (c == this) break;
    }
    return false;
}

namespace {

bool isModifierKey(int k)
{
    // Pressing one of these alone is no shortcut, though dispatchKey() still reports it to
    // onKeyDown.
    return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr ||
           k == Qt::Key_CapsLock || k == Qt::Key_NumLock;
}

} // namespace

bool Form::dispatchKey(Control* focused, QEvent* qtKeyEvent)
{
    auto* ke = static_cast<QKeyEvent*>(qtKeyEvent);
    const int qtKey = ke->key();
    const Qt::KeyboardModifiers mods = ke->modifiers();
    const ShiftState shift = ShiftStateFromQt(static_cast<int>(mods));
    const unsigned short vk = VirtualKeyFromQt(qtKey);
    // Fetched before any handler runs, because replayKey() below needs the widget that received
    // this very key.
    QWidget* receiver = detail::currentKeyReceiver();
    auto token = lifeToken();
    // Null when the form itself or nothing has the focus; the form's key handlers then run even
    // without keyPreview.
    Control* target = (focused && focused != this) ? focused : nullptr;

    // 1. Shortcuts of the pop-up menus in the focused control's chain.
    if (vk && !isModifierKey(qtKey)) {
        ShiftState sc = shift;
        // Qt reports Shift+Tab as Backtab, so the shift state is added to make the shortcut match
        // in either case.
        if (qtKey == Qt::Key_Backtab) sc |= ssShift;
        if (dispatchShortCut(target, MakeShortCut(vk, sc))) return true;
        // The form was freed by the menu's handler. True ends the dispatch without touching a
        // member.
        if (token.expired()) return true;
    }

    // 2. Tab moves the focus (unless a memo takes tabs).
    if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        auto* memo = dynamic_cast<CustomMemo*>(target);
        // dynamic_cast of a null target gives null, so with no focused control Tab moves on as
        // usual.
        if (!(memo && memo->wantTabs)) {
            bool forward = qtKey == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
            selectNext(target, forward, true);
            return true;
        }
    }

    // 3. Key down: the form first (key preview), then the control.
    if (vk) {
        unsigned short key = vk;
        if ((keyPreview || !target) && onKeyDown) {
            onKeyDown(this, key, shift);
            // A handler swallows the key by setting it to 0. A changed value is what the control's
            // handler sees next.
            if (key == 0 || token.expired()) return true;
        }
        if (target && target->onKeyDown) {
            target->onKeyDown(target, key, shift);
            if (key == 0 || token.expired()) return true;
        }
    }

    // 4. Key press (characters only).
    char16_t ch = 0;
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        ch = 13;
    else if (qtKey == Qt::Key_Escape)
        ch = 27;
    else if (qtKey == Qt::Key_Backspace)
        ch = 8;
    else if (qtKey != Qt::Key_Tab && qtKey != Qt::Key_Backtab && qtKey != Qt::Key_Delete) {
        QString t = ke->text();
        // Only a single UTF-16 unit counts, so longer text raises no key press; 127 is the delete
        // character, not a typed one.
        if (t.size() == 1 && t[0].unicode() != 127) ch = t[0].unicode();
    }
    if (ch) {
        const char16_t original = ch;
        if ((keyPreview || !target) && onKeyPress) {
            onKeyPress(this, ch);
            if (ch == 0 || token.expired()) return true;
        }
        if (target && target->onKeyPress) {
            target->onKeyPress(target, ch);
            if (ch == 0 || token.expired()) return true;
        }
        // A handler replaced the character, say '.' (46) by ',' (44). The new one is replayed to
        // the receiver and the original event is consumed, so that only the replacement arrives.
        if (ch != original) {
            detail::replayKey(receiver, ch, mods);
            return true;
        }
    }

    // 5. Default and cancel buttons.
    if (ch == 13 || ch == 27) {
        // Enter belongs to a memo, and a focused button deals with both keys itself. Esc in a memo
        // still reaches the cancel button.
        if (!(ch == 13 && dynamic_cast<CustomMemo*>(target)) && !dynamic_cast<Button*>(target)) {
            for (Control* c : tabOrderList()) {
                auto* b = dynamic_cast<Button*>(c);
                if (b && b->canFocus() && ((ch == 13 && b->isDefault) || (ch == 27 && b->cancel))) {
                    b->click();
                    // Returns at once, since the click may have closed or freed the form. The
                    // first matching button in tab order is the only one clicked.
                    return true;
                }
            }
        }
    }
    // Nothing here consumed the key, as with a plain letter that no handler changed.
    return false;
}

} // namespace ui
