// Windows that take the keyboard: a top-level window the program shows
// becomes the active window, so its focus widget gets the keys at once. Qt
// leaves activation of a newly mapped window to the window manager; on an X
// display without one (a bare Xvfb, a kiosk session) nothing would give the
// new window the keyboard, and the keys would still go to the window below.
//
// The same holds when a modal window closes: nothing hands the keyboard back
// to the window that opened it, so the keys would go nowhere. KeyboardReturn
// does that for every modal window (Form::showModal, the dialog service's Qt
// dialogs, the report preview).
//
// Used by Form::show/showModal and by the dialog service's Qt dialogs; hosts
// and programs that show plain Qt windows of their own may use it too.
#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {

// Raises and activates `window` (a top-level widget, already shown), and asks
// once more when its native window is exposed if it is not active by then.
void TakeKeyboard(QWidget* window);

// The same, done when `window` is next shown: for dialogs shown by exec().
void TakeKeyboardWhenShown(QWidget* window);

// Notes the active window when made; when it goes, once the modal window
// shown meanwhile has closed, gives that window the keyboard back (if it is
// still shown and not the active one by then).
class KeyboardReturn {
public:
    KeyboardReturn();
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;

private:
    QPointer<QWidget> previous_;
};

} // namespace ui
