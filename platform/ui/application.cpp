// The application object and the handler guard.
#include "platform/ui/application.h"

#include "platform/base/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ui_private.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

std::vector<Application*>& liveApplications()
{
    static std::vector<Application*> apps;
    return apps;
}

void installFontSubstitutions()
{
    static bool done = false;
    if (done) return;
    done = true;
    // The classic Windows fonts, mapped to installed ones with the same metrics where there are.
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Helvetica", "Liberation Sans");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("Courier New", "Liberation Mono");
    QFont::insertSubstitutions("MS Sans Serif", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Verdana", {"DejaVu Sans", "Liberation Sans"});
    QFont::insertSubstitutions("Segoe UI", {"DejaVu Sans", "Liberation Sans"});
}

// The default presentation of an exception that is not a std::exception.
void showUnknown() { Dialogs().messageBox("Erro desconhecido.", MsgKind::Error, MsgButtons::OK); }

} // namespace

Application::Application(const std::string& name) : Component(nullptr, name)
{
    ensureQApplication();
    detail::ensureGlobalHooks();
    liveApplications().push_back(this);
}

Application::~Application()
{
    destroyComponents();
    auto& v = liveApplications();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Application::ensureQApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "orbex";
        static char* argv[] = {arg0, nullptr};
        // Lives until the process ends; the host normally owns the QApplication.
        new QApplication(argc, argv);
    }
    installFontSubstitutions();
}

Application* Application::current()
{
    auto& v = liveApplications();
    return v.empty() ? nullptr : v.back();
}

void Application::showException(const std::exception& e)
{
    std::string msg = e.what();
    // As the classic default: a full stop is added unless the message ends in punctuation.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    Dialogs().messageBox(msg, MsgKind::Error, MsgButtons::OK, title);
}

void Application::handleException(Component* sender, std::exception_ptr e)
{
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const orbex::EAbort&) {
        // The silent abort: the routine has shown its own message.
    } catch (const std::exception& ex) {
        if (!onException) {
            try {
                showException(ex);
            } catch (...) {}
            return;
        }
        try {
            ExceptionEvent handler = onException; // the handler may replace itself
            handler(sender, ex);
        } catch (const orbex::EAbort&) {
        } catch (const std::exception& again) {
            // The handler failed: its own error gets the default box, once.
            try {
                showException(again);
            } catch (...) {}
        } catch (...) {
            try {
                showUnknown();
            } catch (...) {}
        }
    } catch (...) {
        try {
            showUnknown();
        } catch (...) {}
    }
}

void Application::processMessages()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Guard(Component* sender, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        auto ep = std::current_exception();
        Application* app = sender ? sender->application() : Application::current();
        if (app) {
            app->handleException(sender, ep);
        } else {
            try {
                std::rethrow_exception(ep);
            } catch (const orbex::EAbort&) {
            } catch (const std::exception& e) {
                try {
                    Dialogs().messageBox(e.what(), MsgKind::Error, MsgButtons::OK);
                } catch (...) {}
            } catch (...) {
                try {
                    showUnknown();
                } catch (...) {}
            }
        }
        return false;
    }
}

bool Guard(const std::function<void()>& fn) { return Guard(nullptr, fn); }

} // namespace ui
