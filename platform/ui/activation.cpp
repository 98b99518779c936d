// Activation of windows as they are shown (see activation.h).
#include "platform/ui/activation.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// Watches the native window of `w` until it is exposed, then activates `w`
// once more unless it became active meanwhile; goes away after that.
class ActivateWhenExposed : public QObject {
public:
    ActivateWhenExposed(QWidget* w, QWindow* handle) : QObject(handle), w_(w) { handle->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Expose) return false;
        auto* handle = static_cast<QWindow*>(o);
        if (!handle->isExposed()) return false;
        handle->removeEventFilter(this);
        if (w_ && w_->isVisible() && !w_->isActiveWindow()) {
            w_->raise();
            handle->requestActivate();
        }
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> w_;
};

// Activates a widget on its next show event, then goes away.
class ActivateOnShow : public QObject {
public:
    explicit ActivateOnShow(QWidget* w) : QObject(w) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o == parent()) {
            auto* w = static_cast<QWidget*>(o);
            w->removeEventFilter(this);
            TakeKeyboard(w);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void TakeKeyboard(QWidget* window)
{
    if (!window) return;
    QWidget* w = window->window();
    if (!w->isVisible()) return;
    if (!Offscreen()) w->raise();
    w->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Offscreen activates late; make it active now.
    if (Offscreen()) QApplication::setActiveWindow(w);
#endif
    QWindow* handle = w->windowHandle();
    if (handle && !handle->isExposed() && !Offscreen()) new ActivateWhenExposed(w, handle);
}

void TakeKeyboardWhenShown(QWidget* window)
{
    if (window) new ActivateOnShow(window);
}

KeyboardReturn::KeyboardReturn() : previous_(QApplication::activeWindow()) {}

KeyboardReturn::~KeyboardReturn()
{
    QWidget* w = previous_.data();
    if (!w || !w->isVisible() || w->isActiveWindow()) return;
    // Another modal window still up (one that opened before us and is not
    // ours to cover) keeps the keyboard.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != w && !modal->isAncestorOf(w) && modal->isVisible()) return;
    TakeKeyboard(w);
}

} // namespace ui
