// orbex-host init DIR [--demo]: creates the embedded database in DIR (the
// schema, and with --demo the demo data). A folder that already holds a
// database is refused. DIR may be a PostgreSQL connection URI
// (postgresql://...): the schema is then created in that database.
#include "host/host_commands.h"

#include "platform/db/postgres/create.h"
#include "platform/db/postgres/session.h"
#include "platform/db/sqlite/create.h"

#include <iostream>

namespace host {

namespace {

int RunInit(const CommandLine& cl)
{
    if (db::postgres::IsConnectionUri(cl.dir())) {
        db::postgres::CreateSchema(cl.dir(), db::postgres::SchemaScripts(cl.flags.count("demo") > 0));
        std::cout << "Database created on " << db::postgres::DisplayUri(cl.dir())
                  << (cl.flags.count("demo") ? " (with demo data)" : "") << std::endl;
        return ExitOk;
    }
    const std::string scripts = db::sqlite::FindScriptsDir();
    std::vector<std::string> paths = {scripts + "/schema.sql"};
    if (cl.flags.count("demo")) paths.push_back(scripts + "/demo.sql");
    db::sqlite::CreateDatabase(cl.dir(), paths);
    std::cout << "Database created in " << cl.dir() << (cl.flags.count("demo") ? " (with demo data)" : "") << std::endl;
    return ExitOk;
}

const RegisterCommand kInit({"init", "init DIR [--demo]", 1, {}, {"demo"}, false, RunInit});

} // namespace

} // namespace host
