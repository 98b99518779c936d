// orbex-host check DIR: the host's whole cycle with the plug-in and nothing
// else: opens its session, leaves the session parameters, loads the plug-in,
// binds it (DBSync), then LibExit and unload. Tells whether the plug-in at
// hand works with this database and user, and shows what the hand-over gave:
// the parameters the plug-in's connection read from the session rows and the
// rows left on the host's connection. A LANGUAGE other than the one this host
// left (rows another host wrote or deleted) is an error (exit 3).
#include "host/host_commands.h"
#include "host/host_session.h"

#include "platform/db/database.h"
#include "platform/db/postgres/create.h"
#include "platform/db/dataset.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace host {

namespace {

// A value read from the database as shown on the terminal: control characters escaped.
std::string Shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int RunCheck(const CommandLine& cl)
{
    return RunWithPlugin(cl, [](HostSession& session) {
        std::cout << "Plug-in bound to " << db::postgres::DisplayUri(session.dir()) << " as " << session.user()
                  << " (language " << session.language() << ", company " << session.company() << ")" << std::endl;
        // The plug-in's connection ("Data_Base") lives in the platform both share.
        const db::Database* plugin = db::Database::findByAlias("Data_Base");
        if (!plugin) throw std::runtime_error("the plug-in has no connection \"Data_Base\"");
        for (const std::string& line : plugin->params().lines())
            std::cout << "Plug-in parameter: " << Shown(line) << std::endl;

        db::Query left;
        left.databaseName = HostSession::kAlias;
        left.sql().setText("select count(*) from orbex.orbex_session where name like '*BDE*%'");
        left.open();
        std::cout << "Session rows left: " << left.field(0).asString() << std::endl;

        const std::string read = plugin->params().value("LANGUAGE");
        if (read != std::to_string(session.language()))
            throw std::runtime_error("the plug-in read LANGUAGE=" + Shown(read) + ", this host left " +
                                     std::to_string(session.language()));
        return ExitOk;
    });
}

const RegisterCommand kCheck(
    {"check", "check DIR [--user NAME] [--language N] [--company N] [--plugin PATH]", 1, {}, {}, true, RunCheck});

} // namespace

} // namespace host
