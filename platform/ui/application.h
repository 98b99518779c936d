// The application object: owner of long-lived forms, holder of the exception
// handler, and the guard every dispatched event handler runs in.
//
// ui::Application is not the QApplication: the process has one QApplication
// (the host's, or one made by ensureQApplication()) and any number of
// application objects (the host's, the plug-in's). Each owns its forms and
// destroys them in its destructor.
//
// Exceptions never cross the Qt event loop. Every handler the toolkit calls
// (form and control events, menu items, grid events, timers) runs inside
// Guard(sender, fn): the silent abort (orbex::EAbort) is dropped, any other
// std::exception goes to the owning application's onException, or to a plain
// error message box (dialog service) when none is installed; anything else
// gets the default message box.
//
// Stands on Qt only; used by every part of the toolkit, by hosts and by programs built on it.
#pragma once

#include "platform/ui/component.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace ui {

using ExceptionEvent = std::function<void(Component* sender, const std::exception& e)>;

class Application : public Component {
public:
    explicit Application(const std::string& name = "Application");
    ~Application() override;
    std::string className() const override { return "TApplication"; }

    // Makes a QApplication when the process has none (and installs the font
    // substitutions for the classic Windows fonts).
    static void ensureQApplication();
    // The most recently created application object that is still alive (nullptr when none).
    static Application* current();

    // The installed exception handler (empty: the default message box).
    ExceptionEvent onException;
    // Routes an exception caught from a handler (see the file comment). Never throws.
    void handleException(Component* sender, std::exception_ptr e);
    // The default presentation of an exception: an error message box with its message.
    void showException(const std::exception& e);

    // Runs the pending window messages once (posted events, deferred releases).
    void processMessages();
    // Creates the native window handle (nothing to do on Qt; kept for callers).
    void handleNeeded() {}

    std::string title;

    // Creates a form owned by this application and runs its onCreate.
    // If onCreate throws, the form is destroyed and the exception propagates.
    template <class T, class... A>
    T* createForm(A&&... args);

private:
    Application* previous_ = nullptr;
};

// Runs `fn`; an exception it throws goes to the application of `sender`
// (Component::application()) as described above. Returns false when `fn` threw.
bool Guard(Component* sender, const std::function<void()>& fn);
// The same for code with no component at hand (uses Application::current()).
bool Guard(const std::function<void()>& fn);

// Creates a form with the given owner (nullptr: the creator owns it and frees
// it with free()) and runs its onCreate, like Application::createForm.
template <class T, class... A>
T* CreateForm(Component* owner, A&&... args);

} // namespace ui

#include "platform/ui/form.h"

namespace ui {

template <class T, class... A>
T* CreateForm(Component* owner, A&&... args)
{
    T* f = new T(owner, std::forward<A>(args)...);
    try {
        f->created();
    } catch (...) {
        f->free();
        throw;
    }
    return f;
}

template <class T, class... A>
T* Application::createForm(A&&... args)
{
    return CreateForm<T>(this, std::forward<A>(args)...);
}

} // namespace ui
