// The host's side of a working session: its own connection to the embedded
// database (a login as --user), the session-parameter rows it leaves for the
// plug-in, and the plug-in bound to that connection through DBSync.
//
// Teardown runs in the host's order: LibExit, dlclose, then the host's own
// connection is closed.
#pragma once

#include "host/host_commands.h"
#include "host/plugin_loader.h"
#include "platform/db/database.h"

#include <functional>
#include <string>

namespace host {

// The user a session logs in as when --user is not given.
extern const char* const kDemoUser;

class HostSession {
public:
    // The alias of the host's own connection (the plug-in's is "Data_Base").
    static constexpr const char* kAlias = "Host_Base";

    // Opens the host's connection to the database in cl.dir() as --user.
    explicit HostSession(const CommandLine& cl);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    db::Database& database() { return database_; }
    db::Session* handle() { return database_.handle(); }
    const std::string& dir() const { return dir_; }
    const std::string& user() const { return user_; }
    int language() const { return language_; }
    int company() const { return company_; }

    // Writes "*BDE*LANGUAGE" and "*BDE*DEFAULT COMPANY", loads the plug-in
    // (--plugin or next to the host) and calls DBSync with the session handle.
    // With ORBEX_HOST_STOP_BEFORE_DBSYNC set (tests), the process stops itself
    // (SIGSTOP) between writing the rows and calling DBSync.
    void startPlugin();
    Plugin& plugin() { return plugin_; }

    // LibExit and dlclose (also done by the destructor).
    void stopPlugin();

private:
    void writeSessionParameters();

    std::string dir_;
    std::string user_;
    std::string pluginPath_;
    int language_ = 1;
    int company_ = 1;
    db::Database database_;
    Plugin plugin_;
};

// Runs `body` with a session whose plug-in is started, and turns what escapes
// it into an exit status while the plug-in is still loaded (an exception the
// plug-in raised must not outlive its code): orbex::EAbort gives ExitRefused,
// any other error is printed to standard error and gives ExitError. Then
// LibExit, dlclose and the host's connection are closed, in that order.
int RunWithPlugin(const CommandLine& cl, const std::function<int(HostSession&)>& body);

} // namespace host
