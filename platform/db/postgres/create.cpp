// Creating the host's schema on a server (see create.h).
#include "platform/db/postgres/create.h"

#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/postgres/error.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace db::postgres {

namespace {

// PQfinish is due for a failed connection as well, since libpq still allocates the object.
struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

struct ResDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Res = std::unique_ptr<PGresult, ResDeleter>;

Conn Connect(const std::string& uri)
{
    Conn c(PQconnectdb(uri.c_str()));
    // A null pointer means libpq had no memory; any other failure returns a connection object that
    // holds the message, read here before the object is freed.
    if (!c || PQstatus(c.get()) != CONNECTION_OK)
        throw Error("ORA-12541: cannot connect to the database server (" +
                    orbex::Trim(c ? PQerrorMessage(c.get()) : "out of memory") + ")");
    PQsetClientEncoding(c.get(), "UTF8");
    return c;
}

// Runs the text, which may hold several statements, and returns the result of the last one. Any
// status other than a finished command or a set of rows is thrown, with context passed on to
// ToError.
Res Run(PGconn* c, const std::string& sql, const std::string& context = {})
{
    Res r(PQexec(c, sql.c_str()));
    // PQexec may return null, for instance when memory runs out; that counts as a fatal error.
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw ToError(c, r.get(), context);
    return r;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Encode(const std::string& v)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that c >> 4 stays between 0 and 15. A slash (0x2F) becomes %2F.
    for (unsigned char c : v) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

bool SchemaExists(const std::string& uri)
{
    Conn c = Connect(uri);
    Res r = Run(c.get(), "SELECT count(*) FROM pg_namespace WHERE nspname = 'orbex'");
    // count(*) always gives one row, so reading row 0 needs no check.
    return std::string(PQgetvalue(r.get(), 0, 0)) != "0";
}

// All or nothing: the scripts run in one transaction, in the order given. A script must not begin
// or commit by itself, as that would end the transaction early and leave a part behind if a later
// script failed.
void CreateSchema(const std::string& uri, const std::vector<std::string>& scriptPaths)
{
    Conn c = Connect(uri);
    Res exists = Run(c.get(), "SELECT count(*) FROM pg_namespace WHERE nspname = 'orbex'");
    if (std::string(PQgetvalue(exists.get(), 0, 0)) != "0")
        throw Error("The database already holds a schema of this system");
    // Keeps notices below a warning from being sent while the scripts run.
    Run(c.get(), "SET client_min_messages = warning");
    Run(c.get(), "BEGIN");
    try {
        for (const std::string& path : scriptPaths)
            Run(c.get(), ReadFile(path), fs::path(path).filename().string());
        Run(c.get(), "COMMIT");
    } catch (...) {
        // Calls PQexec directly because Run would throw if the rollback failed too, and the
        // script's own error would be lost.
        Res undo(PQexec(c.get(), "ROLLBACK"));
        throw;
    }
}

std::string WithDatabase(const std::string& uri, const std::string& database)
{
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), nullptr);
    if (!opts) throw Error("Not a valid connection URI");
    std::string query;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        // Options the URI does not set have no value and are left to libpq's defaults; the old
        // database name is dropped in favour of the new one.
        if (!o->val || !*o->val || std::string(o->keyword) == "dbname") continue;
        query += (query.empty() ? "?" : "&") + std::string(o->keyword) + "=" + Encode(o->val);
    }
    PQconninfoFree(opts);
    return "postgresql:///" + Encode(database) + query;
}

std::string DisplayUri(const std::string& uri)
{
    std::string out = uri;
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const size_t at = out.find('@', scheme + 3);
        const size_t colon = out.find(':', scheme + 3);
        // Only a colon before the @ separates user and password; in u@h:5432 it comes later and
        // belongs to the port. With u:pw@h the result is u:***@h.
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            out.replace(colon + 1, at - colon - 1, "***");
    }
    // The password may also stand among the query parameters, where WithDatabase puts it; it
    // reaches to the next & or the end.
    for (const char* key : {"password="}) {
        size_t p = out.find(key);
        if (p == std::string::npos) continue;
        p += std::string(key).size();
        size_t e = out.find('&', p);
        out.replace(p, (e == std::string::npos ? out.size() : e) - p, "***");
    }
    return out;
}

void ExecOn(const std::string& uri, const std::string& sql)
{
    // The connection lasts for this call only, so settings and temporary tables made by the
    // statement end with it.
    Conn c = Connect(uri);
    Run(c.get(), "SET client_min_messages = warning");
    Run(c.get(), sql);
}

std::string ScalarOn(const std::string& uri, const std::string& sql)
{
    Conn c = Connect(uri);
    Res r = Run(c.get(), sql);
    // No rows, a NULL and a command without a result all give an empty string, which the caller
    // cannot tell from an empty value.
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
        return {};
    return PQgetvalue(r.get(), 0, 0);
}

std::string FindScriptsDir()
{
    char buf[4096];
    // readlink adds no terminating zero; one byte is held back for the one written below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        fs::path dir = fs::path(buf).parent_path() / "db" / "postgres";
        // schema.sql marks the right directory. The one beside the program is tried first, then
        // the installed one, then the one named by the environment.
        if (fs::exists(dir / "schema.sql")) return dir.string();
        // Installed: the program in <prefix>/bin, the scripts in <prefix>/share/orbex.
        dir = fs::path(buf).parent_path().parent_path() / "share" / "orbex" / "db" / "postgres";
        if (fs::exists(dir / "schema.sql")) return dir.string();
    }
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "postgres";
        if (fs::exists(dir / "schema.sql")) return dir.string();
    }
    throw Error("The PostgreSQL scripts (db/postgres/schema.sql) were not found");
}

std::vector<std::string> SchemaScripts(bool demo)
{
    const std::string dir = FindScriptsDir();
    // CreateSchema runs the files in this order, with the demo data last.
    std::vector<std::string> files = {dir + "/runtime.sql", dir + "/schema.sql"};
    if (demo) files.push_back(dir + "/demo.sql");
    return files;
}

} // namespace db::postgres
