// The host's connection, its session-parameter rows, and the plug-in's binding.
#include "host/host_session.h"

#include "platform/db/dataset.h"
#include "platform/db/postgres/session.h"

#include "platform/base/exceptions.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace host {

// Opens the host's database connection, leaves the session parameters in a table, then loads the
// plug-in and hands it the connection. The order is fixed: the rows must be written before DBSync,
// and the plug-in is unloaded before the connection closes. RunWithPlugin puts this cycle around a
// command's body and turns its exceptions into exit statuses.
const char* const kDemoUser = "ORBEX";

HostSession::HostSession(const CommandLine& cl)
    : dir_(cl.dir()), user_(cl.value("user", kDemoUser)), pluginPath_(cl.value("plugin", Plugin::defaultPath())),
      language_(cl.intValue("language", 1)), company_(cl.intValue("company", 1))
{
    if (user_.empty()) throw UsageError("--user needs a name");
    std::error_code ec;
    const bool server = db::postgres::IsConnectionUri(dir_);
    // A server URI has no folder to test. Passing ec makes a path that cannot be examined count as
    // missing instead of throwing a filesystem error.
    if (!server && !std::filesystem::is_directory(dir_, ec)) throw std::runtime_error("no database folder " + dir_);
    database_.setDatabaseName(kAlias);
    database_.driverName = server ? "POSTGRES" : "SQLITE";
    database_.params().add("PATH=" + dir_);
    database_.params().add("USER NAME=" + user_);
    database_.open();
}

HostSession::~HostSession()
{
    // Two separate blocks, so a failed unload does not keep the connection from being closed; an
    // exception leaving the destructor would end the process.
    try {
        stopPlugin();
    } catch (...) {}
    try {
        database_.close();
    } catch (...) {}
}

void HostSession::writeSessionParameters()
{
    db::Query q;
    q.databaseName = kAlias;
    // Rows a crashed earlier run may have left behind would be read again.
    q.sql().setText("delete orbex.orbex_session where name like '*BDE*%'");
    q.execSQL();

    q.sql().setText("insert into orbex.orbex_session (name, c_value, n_value) values (:name, :c_value, :n_value)");
    const std::pair<const char*, int> rows[] = {
        {"*BDE*LANGUAGE", language_},
        {"*BDE*DEFAULT COMPANY", company_},
    };
    int order = 0;
    for (const auto& [name, value] : rows) {
        q.paramByName("name").setAsString(name);
        q.paramByName("c_value").setAsString(std::to_string(value));
        // n_value is the row's position, not the parameter: with language 3 the first row holds
        // c_value "3" and n_value 1.
        q.paramByName("n_value").setAsInteger(++order);
        q.execSQL();
    }
}

void HostSession::startPlugin()
{
    writeSessionParameters();
    // For tests of two hosts on one database: stop here, with the rows
    // written and not yet read, until the test lets the process go on.
    if (const char* stop = std::getenv("ORBEX_HOST_STOP_BEFORE_DBSYNC"); stop && *stop) ::raise(SIGSTOP);
    plugin_.load(pluginPath_);
    plugin_.DBSync(nullptr, handle(), nullptr);
}

void HostSession::stopPlugin() { plugin_.unload(); }

int RunWithPlugin(const CommandLine& cl, const std::function<int(HostSession&)>& body)
{
    // Stands outside the try, so a failure to open the database goes to the caller and not into a
    // status.
    HostSession session(cl);
    int status = ExitOk;
    try {
        session.startPlugin();
        status = body(session);
    } catch (const orbex::EAbort&) {
        status = ExitRefused;
    } catch (const UsageError&) {
        // Passed on for main() to print with the usage; the session's destructor then does the
        // unloading.
        throw;
    } catch (const std::exception& e) {
        std::cerr << "orbex-host: " << e.what() << std::endl;
        status = ExitError;
    } catch (...) {
        std::cerr << "orbex-host: unknown error" << std::endl;
        status = ExitError;
    }
    try {
        session.stopPlugin();
    } catch (const std::exception& e) {
        std::cerr << "orbex-host: " << e.what() << std::endl;
        // A failed unload changes only a success, so a refusal keeps its status 1.
        if (status == ExitOk) status = ExitError;
    }
    return status;
}

} // namespace host
