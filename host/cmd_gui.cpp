// orbex-host gui DIR: the main window of the ERP, with a menu that calls the
// plug-in's entry points.
#include "host/host_commands.h"
#include "host/host_menu.h"
#include "host/host_session.h"
#include "host/screen_common.h"

#include "platform/base/exceptions.h"
#include "platform/db/postgres/create.h"
#include "platform/ui/activation.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <map>

namespace host {

namespace {

// Shows a main window whose menu actions call into the plug-in through the open session. Entries
// are registered by constants at namespace scope, so they exist before the window's constructor
// turns them into actions. Each of those actions goes through MainWindow::run, which stops
// exceptions there. RunGui sets the order of lifetimes: the application first, then the session,
// then the window.
void OpenEspecie(HostSession& session, bool modal) { session.plugin().ex_especie_titulo(nullptr, modal ? 1 : 0); }

// The text is put in front of a fixed singular ending, so it must be a singular subject with its
// article, such as "A remessa de custódia".
void NotYet(const std::string& what)
{
    ui::MessageDlg(what + " ainda não está disponível neste host.", ui::MsgKind::Information, ui::MsgButtons::OK);
}

const RegisterMenuEntry kEspecieModal({"especie-modal", "&Cadastros", "Espécie de Documento (&modal)", 10, false,
                                       [](HostSession& s, QWidget*) { OpenEspecie(s, true); }});
const RegisterMenuEntry kEspecie({"especie", "&Cadastros", "Espécie de Documento (&não modal)", 20, false,
                                  [](HostSession& s, QWidget*) { OpenEspecie(s, false); }});
// The custody screens register their own entries under these ids.
const RegisterMenuEntry kRemessa({"remessa", "C&ustódia", "&Remessa de Custódia de Cheques", 10, true,
                                  [](HostSession&, QWidget*) { NotYet("A remessa de custódia"); }});
const RegisterMenuEntry kRetorno({"retorno", "C&ustódia", "R&etorno de Custódia de Cheques", 20, true,
                                  [](HostSession&, QWidget*) { NotYet("O retorno de custódia"); }});

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(HostSession& session) : session_(session)
    {
        SetListLanguage(session.language());
        setWindowTitle(
            QString::fromStdString("ORBEX - " + session.user() + " - " + db::postgres::DisplayUri(session.dir())));
        std::map<std::string, QMenu*> menus;
        for (const HostMenuEntry* entry : HostMenu::all()) {
            // A reference into the map: a new menu name yields a null slot, which the next line
            // fills. Later entries with the same name reuse that menu, as both "&Cadastros"
            // entries do.
            QMenu*& menu = menus[entry->menu];
            if (!menu) menu = menuBar()->addMenu(QString::fromStdString(entry->menu));
            QAction* action = menu->addAction(QString::fromStdString(entry->caption));
            action->setObjectName(QString::fromStdString(entry->id));
            // The action keeps only this pointer, so the registered entry must live as long as the
            // window.
            const HostMenuEntry* e = entry;
            connect(action, &QAction::triggered, this, [this, e] { run(*e); });
        }
        // Added after the loop, so it stands to the right of the registered menus.
        QMenu* file = menuBar()->addMenu(QStringLiteral("&Sistema"));
        // Leaving through close() runs closeEvent, the same path as the window's own close button.
        connect(file->addAction(QStringLiteral("&Sair")), &QAction::triggered, this, &QWidget::close);

        auto* label = new QLabel(QString::fromStdString(
            "Banco de dados: " + db::postgres::DisplayUri(session.dir()) + "\nUsuário: " + session.user() +
            "\nIdioma: " + std::to_string(session.language()) + "\nEmpresa: " + std::to_string(session.company())));
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        resize(800, 500);
    }

protected:
    // Closing the main window ends the program, whatever library windows are open.
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        // Makes exec() in RunGui return, which lets the window and then the session be torn down
        // in order.
        QApplication::quit();
    }

private:
    // Nothing thrown by the plug-in may cross the event loop.
    void run(const HostMenuEntry& entry)
    {
        // Handlers are tried in order, so EAbort must stay ahead of the general one, which could
        // otherwise show a second message for an error already reported.
        try {
            entry.run(session_, this);
        } catch (const orbex::EAbort&) {
            // The plug-in has shown its message.
        } catch (const std::exception& e) {
            ui::MessageDlg(e.what(), ui::MsgKind::Error, ui::MsgButtons::OK);
        } catch (...) {
            ui::MessageDlg("Erro desconhecido.", ui::MsgKind::Error, ui::MsgButtons::OK);
        }
    }

    // Borrowed, not owned: the session must outlive the window, as it does in RunGui.
    HostSession& session_;
};

int RunGui(const CommandLine& cl)
{
    // Qt needs the application object before any widget is made. Built outside the lambda, it also
    // outlasts everything RunWithPlugin does.
    QApplication app(ProgramArgc(), ProgramArgv());
    return RunWithPlugin(cl, [](HostSession& session) {
        MainWindow window(session);
        window.show();
        // The clerk types in it at once, also where no window manager activates it.
        ui::TakeKeyboard(&window);
        // Blocks until the main window closes; the local window is destroyed on return, while the
        // session reference is still valid.
        return QApplication::exec();
    });
}

const RegisterCommand
    kGui({"gui", "gui DIR [--user NAME] [--language N] [--company N] [--plugin PATH]", 1, {}, {}, true, RunGui});

} // namespace

} // namespace host
