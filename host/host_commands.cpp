// The host's command table and command-line parsing.
#include "host/host_commands.h"

#include "platform/base/strutils.h"

#include <algorithm>
#include <filesystem>

namespace host {

namespace {

// Holds the registered commands and turns raw arguments into a CommandLine checked against one of
// them. Commands arrive from static objects in other files, before main() runs, so the table is
// created on its first use and does not depend on the order in which those files are initialised.
// Parsing then sorts the arguments into values, flags and positionals but keeps values as text;
// the accessors convert them when a command asks, and report bad text as UsageError.
std::map<std::string, HostCommand>& Table()
{
    static std::map<std::string, HostCommand> table;
    return table;
}

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

std::string CommandLine::value(const std::string& name, const std::string& fallback) const
{
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

int CommandLine::intValue(const std::string& name, int fallback) const
{
    auto it = values.find(name);
    if (it == values.end()) return fallback;
    auto n = orbex::StrToIntOpt(it->second);
    // The range is tested before the cast, so 3000000000 is refused and not wrapped. The lowest
    // accepted value is -2147483647.
    if (!n || *n < -2147483647LL || *n > 2147483647LL)
        throw UsageError("--" + name + " expects a whole number, got '" + it->second + "'");
    return static_cast<int>(*n);
}

long long CommandLine::positiveValue(const std::string& name) const
{
    const std::string text = value(name);
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // An option that was not given arrives as empty text and is refused too. Comparing the used
    // length catches trailing characters: "12x" converts to 12 but uses 2 of 3 characters.
    if (text.empty() || used != text.size() || v <= 0) throw UsageError("--" + name + " needs a positive whole number");
    return v;
}

const std::vector<std::string>& SessionOptions()
{
    static const std::vector<std::string> options = {"user", "language", "company", "plugin"};
    return options;
}

void CommandTable::add(HostCommand command)
{
    std::string name = command.name;
    // A second command of the same name replaces the first without an error.
    Table()[name] = std::move(command);
}

const HostCommand* CommandTable::find(const std::string& name)
{
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : &it->second;
}

std::vector<const HostCommand*> CommandTable::all()
{
    std::vector<const HostCommand*> out;
    for (const auto& [name, command] : Table()) out.push_back(&command);
    return out;
}

CommandLine ParseCommandLine(const HostCommand& command, const std::vector<std::string>& args)
{
    CommandLine cl;
    cl.command = command.name;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "--" and single-dash words such as "-x" fail this test and count as positionals.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2);
            std::string value;
            bool inlineValue = false;
            // Splits at the first "=", so "--out=a=b" gives the name "out" and the value "a=b".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            const bool isValue =
                Contains(command.valueOptions, name) || (command.session && Contains(SessionOptions(), name));
            if (isValue) {
                if (!inlineValue) {
                    if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
                    // Takes the next argument whatever it looks like, even one starting with "--",
                    // and steps past it so that it is not read again as a positional.
                    value = args[++i];
                }
                // When an option is repeated, the last value wins.
                cl.values[name] = value;
            } else if (Contains(command.flagOptions, name) && !inlineValue) {
                cl.flags.insert(name);
            } else {
                throw UsageError("unknown option --" + name + " for '" + command.name + "'");
            }
        } else {
            cl.positionals.push_back(a);
        }
    }
    if (static_cast<int>(cl.positionals.size()) != command.positionals)
        throw UsageError("'" + command.name + "' expects " + std::to_string(command.positionals) +
                         " argument(s): " + command.usage);
    return cl;
}

std::string UsageText()
{
    std::string text = "usage: orbex-host COMMAND ARGS [OPTIONS]\n";
    for (const HostCommand* c : CommandTable::all()) text += "  orbex-host " + c->usage + "\n";
    text += "session options: --user NAME  --language N  --company N  --plugin PATH\n";
    return text;
}

namespace {
int* gArgc = nullptr;
char** gArgv = nullptr;
int gNoArgc = 0;
}

void SetProgramArguments(int* argc, char** argv)
{
    gArgc = argc;
    gArgv = argv;
}

// Returns a reference because QApplication takes argc by reference and needs it for its whole
// life; the zero stands in until main() has set the real one.
int& ProgramArgc() { return gArgc ? *gArgc : gNoArgc; }

char** ProgramArgv() { return gArgv; }

std::string ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

} // namespace host
