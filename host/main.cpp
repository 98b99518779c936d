// orbex-host: the reference host. It plays the ERP's part: opens its own
// connection to the embedded database, leaves the session parameters for the
// plug-in, loads liborbexfin.so, binds it with DBSync and calls its entry
// points from a main window (gui) or from the command line.
//
//   orbex-host COMMAND ARGS [OPTIONS]      (see UsageText() for the commands)
//
// Exit status: 0 done, 1 refused by the plug-in (its message was shown),
// 2 usage error, 3 any other error (its message on standard error).
#include "host/cli_dialogs.h"
#include "host/help.h"
#include "host/host_commands.h"

#include "platform/base/exceptions.h"

#include <QtGlobal>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

// On the command line Qt's own chatter (warnings about the offscreen
// platform, the runtime folder...) would mix with the messages of the
// dialog service on standard error: only Qt's critical errors get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "orbex-host: " << message.toStdString() << std::endl;
}

bool IsGuiCommand(const std::string& name) { return name == "gui"; }

} // namespace

int main(int argc, char** argv)
{
    using namespace host;
    // A file-size limit (ulimit -f) must fail the write with an error the
    // command reports, not kill the host half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    SetProgramArguments(&argc, argv);
    if (argc < 2) {
        std::cerr << UsageText();
        return ExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::cout << GeneralHelp();
        return ExitOk;
    }
    const HostCommand* command = CommandTable::find(name);
    if (!command) {
        std::cerr << "orbex-host: unknown command '" << name << "'\n" << UsageText();
        return ExitUsage;
    }
    if (AsksForHelp(argc, argv)) {
        std::cout << CommandHelp(*command);
        return ExitOk;
    }

    // On the command line nothing is drawn: the plug-in's windows live on the
    // offscreen platform and every message becomes a line on standard error.
    CliDialogs cliDialogs(std::cerr);
    std::unique_ptr<ui::DialogsScope> dialogsScope;
    if (!IsGuiCommand(name)) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        qInstallMessageHandler(QuietQtMessages);
        dialogsScope = std::make_unique<ui::DialogsScope>(&cliDialogs);
    }

    try {
        const CommandLine cl = ParseCommandLine(*command, std::vector<std::string>(argv + 2, argv + argc));
        return command->run(cl);
    } catch (const UsageError& e) {
        std::cerr << "orbex-host: " << e.what() << "\n" << UsageText();
        return ExitUsage;
    } catch (const orbex::EAbort&) {
        // The plug-in refused and has already said why.
        return ExitRefused;
    } catch (const std::exception& e) {
        std::cerr << "orbex-host: " << e.what() << std::endl;
        return ExitError;
    } catch (...) {
        std::cerr << "orbex-host: unknown error" << std::endl;
        return ExitError;
    }
}
