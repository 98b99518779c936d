// Windows that take the keyboard: a top-level window the program shows
// becomes the active window, so its focus widget gets the keys at once. Qt
// leaves activation of a newly mapped window to the window manager; on an X
// display without one (a bare Xvfb, a kiosk session) nothing would give the
// new window the keyboard, and the keys would still go to the window below.
//
// Used by Form::show/showModal and by the dialog service's Qt dialogs; hosts
// and programs that show plain Qt windows of their own may use it too.
#pragma once

class QWidget;

namespace ui {

// Raises and activates `window` (a top-level widget, already shown), and asks
// once more when its native window is exposed if it is not active by then.
void TakeKeyboard(QWidget* window);

// The same, done when `window` is next shown: for dialogs shown by exec().
void TakeKeyboardWhenShown(QWidget* window);

} // namespace ui
