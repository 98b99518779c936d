// Database fixtures for the test programs (see testdb.h).
#include "tests/support/testdb.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/postgres/create.h"
#include "platform/db/sqlite/create.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace orbex::test {

namespace {

// Creates a new, uniquely named folder in the system's temporary directory and returns its path,
// or throws when that fails. The folder is the caller's to remove: TempDir does it in its
// destructor, Templates when the program ends or a build fails.
std::string MakeTempDir(const std::string& prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, NUL-terminated copy
    // instead of the string itself. "orbex-test-XXXXXX" comes back with the X's replaced by
    // characters that make the name unique.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("Cannot create a temporary folder from " + tmpl);
    return buf.data();
}

// One database of each kind per test program, copied for every TempDatabase.
class Templates {
public:
    // Runs when the static instance is destroyed at program exit. The error_code overload reports
    // a failed removal without throwing, so the loop goes on to the next folder.
    ~Templates()
    {
        std::error_code ec;
        for (const std::string& root : roots_) fs::remove_all(root, ec);
    }

    // The lock is held through the whole build, so a second thread asking for the same content
    // waits and then finds the finished folder. The returned reference stays valid after the lock
    // is released, because a std::map doesn't move its elements when others are added.
    const std::string& get(TempDatabase::Content content)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = dirs_.find(content);
        if (it != dirs_.end()) return it->second;
        std::string root = MakeTempDir("orbex-testdb-template");
        std::string folder = root + "/db";
        std::string scripts = ScriptsDir();
        std::vector<std::string> files = {scripts + "/schema.sql"};
        if (content == TempDatabase::Content::Demo) files.push_back(scripts + "/demo.sql");
        // A failed build leaves neither a folder nor a map entry, so the next call starts again
        // from nothing.
        try {
            db::sqlite::CreateDatabase(folder, files);
        } catch (...) {
            std::error_code ec;
            fs::remove_all(root, ec);
            throw;
        }
        // The parent folder is recorded, not its "db" subfolder, so the destructor removes both
        // levels.
        roots_.push_back(root);
        return dirs_.emplace(content, folder).first->second;
    }

    static Templates& instance()
    {
        static Templates t;
        return t;
    }

private:
    std::mutex mutex_;
    std::map<TempDatabase::Content, std::string> dirs_;
    std::vector<std::string> roots_;
};

// The server the fixtures use, or "" for the embedded backend.
std::string ServerUri()
{
    // Read again at each call. An unset variable and an empty one both come out as "", which
    // OnServer() takes as the embedded backend.
    const char* uri = std::getenv("ORBEX_TEST_DB");
    return uri ? std::string(uri) : std::string();
}

// The raw SQL of a test's arrangement (written for SQLite with Oracle's type
// names) as PostgreSQL reads it: type names, blob literals, GROUP_CONCAT and
// IFNULL.
std::string ForServer(std::string sql)
{
    // Built once, then applied in order, each rule to the result of the one before. "CREATED DATE"
    // becomes "CREATED TIMESTAMP(0)": the DATE rule wants a word and a space in front and puts
    // them back through $1. X'0AFF' becomes '\x0AFF'::BYTEA. The GROUP_CONCAT rule takes only
    // arguments without parentheses, so a call nested inside it is left as written.
    static const std::vector<std::pair<std::regex, std::string>> rules = {
        {std::regex(R"(\bNUMBER\b)", std::regex::icase), "NUMERIC"},
        {std::regex(R"(\bVARCHAR2\b)", std::regex::icase), "VARCHAR"},
        {std::regex(R"(\bCLOB\b)", std::regex::icase), "TEXT"},
        {std::regex(R"(\bBLOB\b)", std::regex::icase), "BYTEA"},
        {std::regex(R"(([A-Za-z_]\w*\s+)DATE\b)", std::regex::icase), "$1TIMESTAMP(0)"},
        {std::regex(R"(\bX'([0-9A-Fa-f]*)')"), "'\\x$1'::BYTEA"},
        {std::regex(R"(\bGROUP_CONCAT\(([^()]*)\))", std::regex::icase), "STRING_AGG(CAST($1 AS TEXT), ',')"},
        {std::regex(R"(\bIFNULL\()", std::regex::icase), "COALESCE("},
    };
    for (const auto& [re, to] : rules) sql = std::regex_replace(sql, re, to);
    return sql;
}

// Template databases on the server, one per kind and test program, dropped
// at the end.
class ServerTemplates {
public:
    // Each drop has its own try block, so one that fails doesn't keep the others from running and
    // no exception leaves the destructor.
    ~ServerTemplates()
    {
        for (const auto& kv : names_) {
            try {
                db::postgres::ExecOn(ServerUri(), "DROP DATABASE IF EXISTS " + kv.second + " WITH (FORCE)");
            } catch (...) {
            }
        }
    }

    // Builds the template at the first request and returns the stored name afterwards. The process
    // id keeps test programs that share a server apart: process 4321 gets
    // "orbex_template_4321_demo" or "orbex_template_4321_schema".
    std::string get(TempDatabase::Content content)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = names_.find(content);
        if (it != names_.end()) return it->second;
        std::string name = "orbex_template_" + std::to_string(::getpid()) +
                           (content == TempDatabase::Content::Demo ? "_demo" : "_schema");
        const std::string admin = ServerUri();
        // Process ids come round again, so a database left by an earlier program may already have
        // this name.
        db::postgres::ExecOn(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        // template0 lets the encoding be chosen freely, whatever the server's default template
        // uses.
        db::postgres::ExecOn(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
        try {
            db::postgres::CreateSchema(db::postgres::WithDatabase(admin, name),
                                       db::postgres::SchemaScripts(content == TempDatabase::Content::Demo));
        } catch (...) {
            // The name is stored only after the schema is complete, so the destructor would not
            // know of this half-built database; it has to be dropped here.
            db::postgres::ExecOn(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            throw;
        }
        return names_.emplace(content, name).first->second;
    }

    // A new database name, unique on the server.
    std::string nextName()
    {
        // The counter shares the mutex with get(), which must not be holding it at this point,
        // since a std::mutex can't be locked twice by one thread. Process 4321 gets
        // orbex_test_4321_1, then orbex_test_4321_2.
        std::lock_guard<std::mutex> lock(mutex_);
        return "orbex_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
    }

    static ServerTemplates& instance()
    {
        static ServerTemplates t;
        return t;
    }

private:
    std::mutex mutex_;
    std::map<TempDatabase::Content, std::string> names_;
    int counter_ = 0;
};

// A raw connection with every schema of `folder` attached.
sqlite3* RawOpen(const std::string& folder)
{
    sqlite3* c = nullptr;
    if (sqlite3_open(":memory:", &c) != SQLITE_OK) throw std::runtime_error("Cannot open SQLite");
    for (const std::string& name : db::sqlite::SchemaNames()) {
        std::string sql = "ATTACH DATABASE '" + folder + "/" + name + ".db' AS \"" + name + "\"";
        char* err = nullptr;
        if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied before being freed, and the
            // connection is closed before the throw because no one else holds it.
            std::string msg = err ? err : "attach failed";
            sqlite3_free(err);
            sqlite3_close(c);
            throw std::runtime_error(msg);
        }
    }
    db::sqlite::RegisterFunctions(c, "ORBEX");
    return c;
}

} // namespace

TempDir::TempDir(const std::string& prefix) : path_(MakeTempDir(prefix)) {}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Tries the environment variable, then the path compiled in, then the platform's own search. A
// candidate counts only if it contains schema.sql, so a path that no longer fits falls through to
// the next.
std::string ScriptsDir()
{
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql")) return dir.string();
    }
#ifdef ORBEX_SOURCE_DIR
    fs::path dir = fs::path(ORBEX_SOURCE_DIR) / "db" / "sqlite";
    if (fs::exists(dir / "schema.sql")) return dir.string();
#endif
    return db::sqlite::FindScriptsDir();
}

bool OnServer() { return !ServerUri().empty(); }

// Copies the template of the requested content, either as a database on the server or as files in
// dir_. The temporary folder is created in both cases but stays empty on a server. If a step
// throws, the destructor doesn't run, though dir_ still removes its folder.
TempDatabase::TempDatabase(Content content) : dir_("orbex-testdb")
{
    if (OnServer()) {
        auto& templates = ServerTemplates::instance();
        const std::string from = templates.get(content);
        name_ = templates.nextName();
        // PostgreSQL refuses to copy a database while others are connected to it, so nothing may
        // keep a connection open to the template.
        db::postgres::ExecOn(ServerUri(), "CREATE DATABASE " + name_ + " TEMPLATE " + from);
        // From here on path() returns this URI instead of the folder, and the sessions, exec() and
        // scalar() follow it.
        uri_ = db::postgres::WithDatabase(ServerUri(), name_);
        return;
    }
    const std::string& from = Templates::instance().get(content);
    for (const std::string& name : db::sqlite::SchemaNames()) {
        std::string file = name + ".db";
        fs::copy_file(fs::path(from) / file, fs::path(dir_.path()) / file, fs::copy_options::overwrite_existing);
    }
}

TempDatabase::~TempDatabase()
{
    // An empty name means the embedded backend, where dir_ removes the files after this body. On a
    // server, FORCE ends sessions that are still connected, which would otherwise block the drop.
    if (name_.empty()) return;
    try {
        db::postgres::ExecOn(ServerUri(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
        // The server goes away with its folder at the end of the run.
    }
}

// openSession() and openDatabase() both take their login from here, so the two ways of connecting
// can't drift apart. On a server PATH carries the connection URI.
std::vector<std::string> TempDatabase::params(const std::string& user) const
{
    return {"PATH=" + path(), "USER NAME=" + user};
}

std::unique_ptr<db::Session> TempDatabase::openSession(const std::string& user) const
{
    return db::Session::open(params(user));
}

std::unique_ptr<db::Database> TempDatabase::openDatabase(const std::string& alias, const std::string& user,
                                                         bool connect) const
{
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(alias);
    // The parameters have to be in place before open(); with `connect` false the component is
    // returned with them set, ready for the test to open.
    for (const std::string& p : params(user)) database->params().add(p);
    if (connect) database->open();
    return database;
}

// Opens a connection for this call alone and closes it before returning or throwing. On SQLite the
// text may hold several statements; execution stops at the first that fails, and earlier ones stay
// in effect unless the text opened a transaction itself.
void TempDatabase::exec(const std::string& sql) const
{
    if (OnServer()) {
        try {
            db::postgres::ExecOn(uri_, ForServer(sql));
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("TempDatabase::exec: ") + e.what());
        }
        return;
    }
    sqlite3* c = RawOpen(path());
    char* err = nullptr;
    int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(c);
    if (rc != SQLITE_OK) throw std::runtime_error("TempDatabase::exec: " + msg);
}

std::string TempDatabase::scalar(const std::string& sql) const
{
    if (OnServer()) {
        try {
            return db::postgres::ScalarOn(uri_, ForServer(sql));
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("TempDatabase::scalar: ") + e.what());
        }
    }
    sqlite3* c = RawOpen(path());
    sqlite3_stmt* st = nullptr;
    std::string out;
    int rc = sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr);
    // The error text lives in the connection, so it is copied before the close. From here a
    // non-empty msg is what marks failure; no row at all is not an error and leaves `out` empty.
    std::string msg = rc == SQLITE_OK ? "" : sqlite3_errmsg(c);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // The text belongs to the statement and is gone after finalize, hence the copy. A null
            // column gives a null pointer and leaves "".
            if (t) out = reinterpret_cast<const char*>(t);
        } else if (rc != SQLITE_DONE) {
            msg = sqlite3_errmsg(c);
        }
    }
    // The statement goes first, since sqlite3_close refuses a connection with open statements.
    // After a failed prepare `st` is null, which finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(c);
    if (!msg.empty()) throw std::runtime_error("TempDatabase::scalar: " + msg);
    return out;
}

// Text passes through unchanged, so a string that reads "<null>" looks the same as a real null. A
// blob shows only its size: three bytes give "<blob 3>", whatever they contain.
std::string Cell(const db::Value& v)
{
    switch (v.kind()) {
    case db::Value::Kind::Null:
        return "<null>";
    case db::Value::Kind::Integer:
        return std::to_string(std::get<int64_t>(v.raw()));
    case db::Value::Kind::Float:
        return orbex::FloatToStr(std::get<double>(v.raw()));
    case db::Value::Kind::Text:
        return std::get<std::string>(v.raw());
    case db::Value::Kind::DateTime:
        return orbex::ToIsoDateTime(std::get<db::DateTimeValue>(v.raw()).days);
    case db::Value::Kind::Blob:
        return "<blob " + std::to_string(std::get<db::BlobValue>(v.raw()).bytes.size()) + ">";
    }
    return {};
}

namespace {

// Derives each parameter's field type from the kind of its value, so tests can write plain name
// and value pairs. A null has no kind to derive from and is bound as Unknown.
std::vector<db::BoundParam> Bind(const std::vector<std::pair<std::string, db::Value>>& params)
{
    std::vector<db::BoundParam> out;
    for (const auto& [name, value] : params) {
        db::BoundParam p;
        p.name = name;
        p.value = value;
        switch (value.kind()) {
        case db::Value::Kind::Integer:
            p.dataType = db::FieldType::Integer;
            break;
        case db::Value::Kind::Float:
            p.dataType = db::FieldType::Float;
            break;
        case db::Value::Kind::Text:
            p.dataType = db::FieldType::String;
            break;
        case db::Value::Kind::DateTime:
            p.dataType = db::FieldType::DateTime;
            break;
        case db::Value::Kind::Blob:
            p.dataType = db::FieldType::Blob;
            break;
        default:
            p.dataType = db::FieldType::Unknown;
            break;
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

std::vector<Row> QueryRows(db::Session& session, const std::string& sql,
                           const std::vector<std::pair<std::string, db::Value>>& params,
                           std::vector<std::string>* columns)
{
    auto cursor = session.execute(sql, Bind(params));
    // Names are filled in before fetching, so they are there even when the query returns no rows.
    // The vector is cleared first and can be reused between calls.
    if (columns) {
        columns->clear();
        for (const auto& c : cursor->columns()) columns->push_back(c.name);
    }
    std::vector<Row> rows;
    std::vector<db::Value> values;
    while (cursor->fetch(values)) {
        Row r;
        for (const auto& v : values) r.push_back(Cell(v));
        rows.push_back(std::move(r));
    }
    return rows;
}

long long Execute(db::Session& session, const std::string& sql,
                  const std::vector<std::pair<std::string, db::Value>>& params)
{
    auto cursor = session.execute(sql, Bind(params));
    std::vector<db::Value> values;
    // Any rows are read and discarded, so the count is taken only once the cursor has run to its
    // end.
    while (cursor->fetch(values)) {}
    return cursor->rowsAffected();
}

std::vector<Row> QueryRows(const TempDatabase& database, const std::string& sql)
{
    // The session is a local variable so that it outlives the cursor; the rows returned are plain
    // strings and don't depend on it.
    auto session = database.openSession();
    return QueryRows(*session, sql);
}

std::string Joined(const TempDatabase& database, const std::string& sql)
{
    std::string out;
    // The comma depends on whether `out` has text yet: "A" and "B" give "A,B", while empty values
    // at the start add nothing. Nulls appear as "<null>", and no rows give "".
    for (const Row& row : QueryRows(database, sql)) out += (out.empty() ? "" : ",") + row.at(0);
    return out;
}

// Connects, then runs BEGIN and `sql` on the same connection, leaving the transaction open. It
// needs a database on a server, as path() is handed to libpq as a connection string.
ServerTransaction::ServerTransaction(const TempDatabase& database, const std::string& sql)
{
    PGconn* conn = PQconnectdb(database.path().c_str());
    conn_ = conn;
    if (PQstatus(conn) != CONNECTION_OK) {
        // A constructor that throws gets no destructor call, so the connection is released here.
        // The message is copied first because PQfinish frees it.
        std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        conn_ = nullptr;
        throw std::runtime_error("ServerTransaction: " + msg);
    }
    for (const std::string& step : {std::string("BEGIN"), sql}) {
        PGresult* r = PQexec(conn, step.c_str());
        // Both outcomes count as success: a command such as UPDATE reports COMMAND_OK, while
        // SELECT ... FOR UPDATE returns rows and reports TUPLES_OK.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) {
            std::string msg = PQerrorMessage(conn);
            PQfinish(conn);
            conn_ = nullptr;
            throw std::runtime_error("ServerTransaction: " + msg);
        }
    }
}

ServerTransaction::~ServerTransaction()
{
    // The rollback gives up the locks and undoes whatever `sql` changed, so the test's database
    // keeps nothing of it.
    if (!conn_) return;
    PQclear(PQexec(static_cast<PGconn*>(conn_), "ROLLBACK"));
    PQfinish(static_cast<PGconn*>(conn_));
}

// With 250, env_ is "PGOPTIONS=-c lock_timeout=250". The value passed to setenv starts after the
// first '=', so the second one stays part of it. The new value replaces any earlier PGOPTIONS for
// the lifetime of the object; the two aren't merged.
ServerLockTimeout::ServerLockTimeout(int ms) : env_("PGOPTIONS=-c lock_timeout=" + std::to_string(ms))
{
    if (const char* old = std::getenv("PGOPTIONS")) {
        // The flag tells a variable that was set but empty from one that wasn't set, which
        // previous_ alone could not.
        hadPrevious_ = true;
        previous_ = old;
    }
    ::setenv("PGOPTIONS", env_.substr(env_.find('=') + 1).c_str(), 1);
}

ServerLockTimeout::~ServerLockTimeout()
{
    // Puts back exactly what the constructor found, so nested objects must be destroyed in reverse
    // order, as local variables are.
    if (hadPrevious_)
        ::setenv("PGOPTIONS", previous_.c_str(), 1);
    else
        ::unsetenv("PGOPTIONS");
}

} // namespace orbex::test
