// Forms: top-level windows made of controls, with the classic form events.
//
// A derived form creates its components in its constructor,
// as public member pointers, in design order, and binds the form events to its
// virtual member functions:
//
//     onCreate   = [this](ui::Component* s) { FormCreate(s); };
//     onKeyPress = [this](ui::Component* s, char16_t& k) { FormKeyPress(s, k); };
//
// It is created through Application::createForm<T>() or ui::CreateForm<T>(),
// which run onCreate once the object is complete.
//
// Keys. On a key press in the form, in this order:
//   1. shortcuts: the pop-up menus of the focused control and of its
//      containers up to the form (the form's own pop-up menu included) are
//      searched, innermost first; the first with an enabled item of that
//      shortcut runs it and the key is consumed;
//   2. onKeyDown of the form (when keyPreview), then of the focused control
//      (key set to 0: consumed);
//   3. for a character key, onKeyPress of the form (when keyPreview), then of
//      the focused control (0: consumed; another character: typed instead);
//   4. Tab / Shift+Tab move the focus with selectNext; any other key goes to
//      the Qt widget.
//
// Closing: close() asks onCloseQuery, then onClose (action Hide by default;
// None keeps the form open; Free releases it). A modal form closes when its
// modalResult is set (close() sets Cancel), through the same questions.
//
// Stands on component.h and controls.h; used by hosts and by programs built on the toolkit.
#pragma once

#include "platform/ui/component.h"
#include "platform/ui/dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QEventLoop;

namespace ui {

enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };
enum class FormPosition { Designed, Default, ScreenCenter, DesktopCenter, MainFormCenter, OwnerFormCenter };
using BorderIcons = unsigned;
constexpr BorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
enum class CloseAction { None, Hide, Free, Minimize };

using CloseEvent = std::function<void(Component* sender, CloseAction& action)>;
using CloseQueryEvent = std::function<void(Component* sender, bool& canClose)>;

class Form : public Control {
public:
    explicit Form(Component* owner, const std::string& name = {});
    ~Form() override;
    std::string className() const override { return "TForm"; }
    bool windowed() const override { return true; }
    void setVisible(bool v) override;
    void setBounds(int left, int top, int width, int height) override;

    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);

    int clientWidth() const override;
    int clientHeight() const override;
    void setClientWidth(int w);
    void setClientHeight(int h);
    void setClientSize(int w, int h);

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle b);
    BorderIcons borderIcons() const { return borderIcons_; }
    void setBorderIcons(BorderIcons b);
    FormPosition position() const { return position_; }
    void setPosition(FormPosition p) { position_ = p; }

    bool keyPreview = false;

    // The focused control of this form (kept while another window is active).
    Control* activeControl() const;
    // Focuses `c`; nullptr leaves every control (the exit of the one left runs).
    void setActiveControl(Control* c);
    // Focuses the next (or previous) control after `current` in tab order,
    // skipping controls that cannot take the focus and, with `checkTabStop`,
    // those that are not tab stops; wraps around.
    void selectNext(Control* current, bool forward = true, bool checkTabStop = true);
    Control* findNextControl(Control* current, bool forward, bool checkTabStop) const;
    // Every windowed control of the form in tab order (depth first).
    std::vector<Control*> tabOrderList() const;

    // Showing
    void show();
    void hide();
    ModalResult showModal();
    bool modal() const { return modalLoop_ != nullptr; }
    ModalResult modalResult() const { return modalResult_; }
    void setModalResult(ModalResult r);
    void close();
    // Deferred destruction: the form is freed once pending messages are processed.
    void release();
    void bringToFront();
    bool active() const;

    // Events (bound by derived forms to their handlers)
    NotifyEvent onCreate, onShow, onActivate, onDeactivate, onHide, onDestroy, onPaint;
    CloseEvent onClose;
    CloseQueryEvent onCloseQuery;
    // Inherited from Control and used as form events: onKeyPress, onKeyDown, onKeyUp, onResize, onClick, onDblClick.

    // Runs onCreate (called once by CreateForm / Application::createForm).
    void created();
    // Asks onCloseQuery; true when the form may close.
    bool closeQuery();

    // Key dispatch entry point (used by the toolkit's key filter). Returns true
    // when the key was consumed. `qtKeyEvent` is the QKeyEvent.
    bool dispatchKey(Control* focused, QEvent* qtKeyEvent);
    // Runs the first enabled menu item with this shortcut in the pop-up menus of
    // `focused`'s chain up to the form; true when one ran.
    bool dispatchShortCut(Control* focused, unsigned short shortCut);

protected:
    void beforeDestruction() override;
    bool widgetEvent(QObject* watched, QEvent* e) override;

private:
    friend class FocusTracker;
    void focusMovedTo(Control* c);
    void applyWindowFlags();
    void placeOnScreen();
    bool closeModal();
    void postRelease();
    bool doClose();
    void doShow();

    std::string caption_;
    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    BorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    FormPosition position_ = FormPosition::Designed;
    Control* activeControl_ = nullptr;
    std::weak_ptr<void> activeToken_;
    ModalResult modalResult_ = ModalResult::None;
    QEventLoop* modalLoop_ = nullptr;
    bool created_ = false;
    bool placed_ = false;
    bool releasing_ = false;
    bool closing_ = false;
    bool wasActive_ = false;
    bool shownOnce_ = false;
    // The window that had the keyboard when this one was shown (not modally):
    // it gets the keyboard back when this one is hidden with it.
    QPointer<QWidget> opener_;
};

} // namespace ui
