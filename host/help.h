// The host's help: `orbex-host --help` (every command, one line each, the
// session options and the exit statuses) and `orbex-host COMMAND --help`
// (what the command does, its arguments and options, its exit statuses).
// The manual page docs/orbex-host.1 says the same at more length.
#pragma once

#include <string>

namespace host {

struct HostCommand;

std::string GeneralHelp();
std::string CommandHelp(const HostCommand& command);

// Whether the arguments after the command's name ask for its help.
bool AsksForHelp(int argc, char** argv);

} // namespace host
