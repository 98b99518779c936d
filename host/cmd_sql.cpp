// orbex-host sql DIR [--user NAME]: runs the statements on standard input on
// one connection of the host (see sqlscript.h for separation and output).
// Exit status 0, or 3 with the failing statement's error on standard error.
#include "host/host_commands.h"
#include "host/host_session.h"
#include "host/sqlscript.h"

#include <iostream>

namespace host {

namespace {

int RunSql(const CommandLine& cl)
{
    HostSession session(cl);
    return RunSqlScript(session.database(), std::cin, std::cout, std::cerr);
}

const RegisterCommand
    kSql({"sql", "sql DIR [--user NAME]  (statements on standard input)", 1, {"user"}, {}, false, RunSql});

} // namespace

} // namespace host
