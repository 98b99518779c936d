// orbex-host check DIR: the host's whole cycle with the plug-in and nothing
// else: opens its session, leaves the session parameters, loads the plug-in,
// binds it (DBSync), then LibExit and unload. Tells whether the plug-in at
// hand works with this database and user.
#include "host/host_commands.h"
#include "host/host_session.h"

#include <iostream>

namespace host {

namespace {

int RunCheck(const CommandLine& cl)
{
    return RunWithPlugin(cl, [](HostSession& session) {
        std::cout << "Plug-in bound to " << session.dir() << " as " << session.user() << " (language "
                  << session.language() << ", company " << session.company() << ")" << std::endl;
        return ExitOk;
    });
}

const RegisterCommand kCheck(
    {"check", "check DIR [--user NAME] [--language N] [--company N] [--plugin PATH]", 1, {}, {}, true, RunCheck});

} // namespace

} // namespace host
