// The host's command table. Each command lives in its own file and registers
// itself with a static RegisterCommand object:
//
//     static RegisterCommand reg({"init", "init DIR [--demo]", 1, {}, {"demo"}, false, RunInit});
//
// main() parses the command line against the entry, then runs it. Exit
// statuses: 0 done, 1 refused (the plug-in showed its message and aborted),
// 2 usage error, 3 any other error (message on standard error), 130 cancelled
// by the user (Ctrl-C; everything rolled back).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

enum ExitStatus { ExitOk = 0, ExitRefused = 1, ExitUsage = 2, ExitError = 3, ExitCancelled = 130 };

// A malformed command line; main() prints the message and the usage, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    std::string command;
    std::vector<std::string> positionals;      // in order (DIR first for database commands)
    std::map<std::string, std::string> values; // --name VALUE
    std::set<std::string> flags;               // --name

    bool has(const std::string& name) const { return values.count(name) || flags.count(name); }
    std::string value(const std::string& name, const std::string& fallback = {}) const;
    // An integer option; UsageError when it is not a whole number.
    int intValue(const std::string& name, int fallback) const;
    // A key option (--batch, --return, ...): a positive whole number; UsageError otherwise.
    long long positiveValue(const std::string& name) const;
    // The first positional: the embedded database folder of database commands.
    const std::string& dir() const { return positionals.at(0); }
};

struct HostCommand {
    std::string name;
    std::string usage;                     // e.g. "init DIR [--demo]"
    int positionals = 1;                   // exact number of positional arguments
    std::vector<std::string> valueOptions; // accepted --name VALUE options
    std::vector<std::string> flagOptions;  // accepted --name options
    bool session = false;                  // also accepts the session options (SessionOptions())
    std::function<int(const CommandLine&)> run;
};

// The options of every command that opens a session and loads the plug-in:
// --user NAME, --language N, --company N, --plugin PATH.
const std::vector<std::string>& SessionOptions();

class CommandTable {
public:
    static void add(HostCommand command);
    static const HostCommand* find(const std::string& name);
    static std::vector<const HostCommand*> all(); // sorted by name
};

struct RegisterCommand {
    explicit RegisterCommand(HostCommand command) { CommandTable::add(std::move(command)); }
};

// Parses argv[2..] for `command` (argv[1] is its name). Throws UsageError.
CommandLine ParseCommandLine(const HostCommand& command, const std::vector<std::string>& args);

// The full usage text (every command).
std::string UsageText();

// The folder of the running executable (with no trailing separator).
std::string ExecutableDir();

// The process's argc/argv, kept by main() for a QApplication.
void SetProgramArguments(int* argc, char** argv);
int& ProgramArgc();
char** ProgramArgv();

} // namespace host
