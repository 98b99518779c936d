// The host's help texts (see help.h).
#include "host/help.h"

#include "host/host_commands.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace host {

namespace {

// Builds the host's help by joining two sources on the command's name: the prose kept here and the
// command table, where each command registers its own usage line and session flag. The general
// help walks the command table and looks up a summary for each entry; the help of one command adds
// the details and exit statuses to its usage line. Because the table leads, a command with no text
// here is still listed, while a text whose command is not registered does not show up in the
// general list.
struct Help {
    const char* summary;
    const char* details;
    const char* exits;
};

// Used by both kinds of help, so the options are described once. The names must be kept in step
// with SessionOptions(), which decides what the parser accepts, and the defaults for user,
// language and company with the HostSession constructor; nothing checks either.
const char* const kSessionOptions = "  --user NAME       log in as NAME (default ORBEX)\n"
                                    "  --language N      language of the session: 1 Portuguese, 2 Spanish, 3 English\n"
                                    "  --company N       the session's company (default 1)\n"
                                    "  --plugin PATH     the plug-in to load (default: liborbexfin.so beside the host,\n"
                                    "                    or in the installed library folder)\n";

// The keys must equal HostCommand::name exactly, since Find() compares nothing else. A key with a
// typing error raises no error: the command just loses its summary, details and exit statuses.
const std::map<std::string, Help>& Texts()
{
    // Each entry holds summary, details and exits, in that order. A summary has no capital and no
    // full stop, because it is printed bare in the command list and CommandHelp() adds the stop
    // itself. Details and exits end with a newline, because the section that follows starts with
    // one to make the blank line between them.
    static const std::map<std::string, Help> texts = {
        {"init",
         {"creates a database",
          "DIR is the embedded database's folder (created; it must not hold a database yet) or a\n"
          "postgresql:// URI of an empty database.\n\n"
          "  --demo            also load the demo data (banks, accounts, checks, custody batches)\n",
          "  0 created   2 usage error   3 any other error (the database could not be created)\n"}},
        {"sql",
         {"runs SQL statements from standard input",
          "Statements in the system's Oracle dialect, separated SQL*Plus-style (\";\" or \"/\" on a line of\n"
          "its own), run on one connection; each result set is printed as it comes,\n"
          "as tab-separated text (one row a line).\n\n"
          "  --user NAME       log in as NAME\n",
          "  0 every statement ran   2 usage error   3 a statement failed (its error on standard error)\n"}},
        {"gui",
         {"opens the main window",
          "The ERP's main window: \"&Cadastros\" opens the document species screen, \"C&ustodia\" the\n"
          "custody remittance and return windows (the return window's \"Conferir\" previews an import).\n"
          "Amounts and dates are written in the session's language.\n",
          "  0 closed   2 usage error   3 the session could not be opened\n"}},
        {"remessa",
         {"sends a custody batch to a remittance file",
          "Writes the remittance file of batch ID through the plug-in and records the batch as sent, in\n"
          "one transaction with putting the file in place.\n\n"
          "  --batch ID        the custody batch (ID_CUSTODIA_CHEQUE)\n"
          "  --out PATH        the remittance file to write\n"
          "  --sent-at 'YYYY-MM-DD HH:MM:SS'   the sending date and time (default: now)\n"
          "  --resend          send again a batch already sent\n\n"
          "On a terminal, batches of 5000 lines or more show their progress on standard error;\n"
          "Ctrl-C cancels the send and leaves the batch as it was.\n",
          "  0 sent   1 refused by the plug-in (its message on standard error)   2 usage error\n"
          "  3 any other error (e.g. the batch was already sent)   130 cancelled\n"}},
        {"bank-return",
         {"plays the bank: answers a remittance with a return file",
          "REMITTANCE is a remittance file written by remessa.\n\n"
          "  --out PATH        the return file to write\n"
          "  --without-keys N  the last N check lines without the item key (matched by magnetic code)\n",
          "  0 written   2 usage error   3 the remittance could not be read or the file written\n"}},
        {"retorno",
         {"imports a custody return file",
          "Imports PATH (a regular file) into return record ID, or into a new return record of the\n"
          "current account; only items of this account's sent batches are accepted. Everything or\n"
          "nothing is stored. On a terminal, files of 5000 lines or more show their progress on\n"
          "standard error; Ctrl-C cancels the import and rolls it back.\n\n"
          "  --return ID       the return record (ID_CUSTODIA_CHEQUE_RETORNO)\n"
          "  --account N       a new record for current account N (SEQUENCIAL_CONTA_CORRENTE)\n"
          "  --file PATH       the return file\n"
          "  --dry-run         only tell what the import would do: lines read, checks matched by item\n"
          "                    key and by magnetic code, their batches and amounts, and the refusal\n"
          "                    with its line; nothing is stored and no sequence value is drawn\n",
          "  0 imported (with --dry-run: would be imported)\n"
          "  1 refused by the plug-in (with --dry-run: would be refused)\n"
          "  2 usage error   3 any other error   130 cancelled (nothing stored)\n"}},
        {"check",
         {"loads, binds, releases and unloads the plug-in",
          "The host's whole cycle with the plug-in and nothing else; prints the parameters the plug-in\n"
          "read from the session rows and the rows left.\n",
          "  0 the plug-in works with this database and user   2 usage error\n"
          "  3 any other error, also when the plug-in's LANGUAGE is not the one this host left\n"}},
    };
    return texts;
}

// Null when the command has no text, so a caller must test the result. The pointer stays good
// until the program ends, as the map is not changed after it is built.
const Help* Find(const std::string& name)
{
    auto it = Texts().find(name);
    return it == Texts().end() ? nullptr : &it->second;
}

} // namespace

std::string GeneralHelp()
{
    std::string text = "usage: orbex-host COMMAND ARGS [OPTIONS]\n"
                       "       orbex-host COMMAND --help\n\n"
                       "The reference host of the Orbex financial plug-in: it opens its own session on the\n"
                       "database, loads liborbexfin.so and calls its entry points as the ERP does. DIR is the\n"
                       "embedded database's folder or a postgresql:// URI.\n\ncommands:\n";
    // The entries come sorted by name, so the list is alphabetical whatever order the commands
    // registered in.
    for (const HostCommand* c : CommandTable::all()) {
        const Help* h = Find(c->name);
        std::string name = c->name;
        // Pads the name to a column of 13: "init" gets nine spaces and "bank-return" two. The
        // max() is needed because resize() would cut a longer name short. A name of 13 characters
        // or more is followed by its summary with no space between, so such a command needs a
        // wider column.
        name.resize(std::max<size_t>(name.size(), 13), ' ');
        text += "  " + name + (h ? h->summary : "") + "\n";
    }
    text += "\nsession options (commands that load the plug-in):\n";
    text += kSessionOptions;
    text += "\nOn the command line every message of the plug-in goes to standard error as one line\n"
            "\"ERROR|WARNING|INFORMATION|CONFIRMATION: text\".\n\n"
            "exit status: 0 done, 1 refused by the plug-in, 2 usage error, 3 any other error,\n"
            "130 cancelled by the user.\n\nSee orbex-host(1).\n";
    return text;
}

// Puts the parts in a fixed order: usage, summary and details, session options, exit statuses. The
// usage and the session options depend on the command alone, so they are printed even when no text
// is found.
std::string CommandHelp(const HostCommand& command)
{
    const Help* h = Find(command.name);
    std::string text = "usage: orbex-host " + command.usage + "\n\n";
    if (h) text += std::string(command.name) + ": " + h->summary + ".\n\n" + h->details;
    // The same flag makes ParseCommandLine() accept these options, so the help shows them just
    // where they work. The std::string() is needed here and below because two character pointers
    // cannot be joined with +.
    if (command.session) text += std::string("\nsession options:\n") + kSessionOptions;
    if (h) text += std::string("\nexit status:\n") + h->exits;
    return text;
}

bool AsksForHelp(int argc, char** argv)
{
    // Starts at 2 because argv[0] is the program and argv[1] the command: "orbex-host sql -h"
    // matches at index 2, while "orbex-host --help" gives false here. The whole argument must
    // match, so "--help=x" does not count.
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

} // namespace host
