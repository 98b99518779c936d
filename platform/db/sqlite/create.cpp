// Creating an embedded database from scripts (see create.h).
#include "platform/db/sqlite/create.h"

#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/handles.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/db/sqlite/temporary.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace db::sqlite {

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Cannot read the database script " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first character of the statement at `p`: past blanks and "--" comments.
const char* StatementStart(const char* p)
{
    while (*p && (static_cast<unsigned char>(*p) <= ' ' || (*p == '-' && p[1] == '-'))) {
        if (*p == '-')
            while (*p && *p != '\n') ++p;
        else
            ++p;
    }
    return p;
}

// Runs every statement of `text`; on failure throws with the line of the
// statement. Declarations of session-private tables go to their catalogue
// (temporary.h).
void RunScript(sqlite3* conn, const std::string& text, const std::string& name)
{
    const char* begin = text.c_str();
    const char* p = begin;
    while (*p) {
        const char* start = StatementStart(p);
        auto where = [&]() {
            long n = 1;
            for (const char* q = begin; q < start; ++q)
                if (*q == '\n') ++n;
            return "Creating the database: " + name + ", statement at line " + std::to_string(n);
        };
        if (IsTemporaryTableDeclaration(start)) {
            p = DeclareTemporaryTable(conn, start, where());
            continue;
        }
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(conn, p, -1, &raw, &tail);
        StatementHandle st(raw);
        if (rc != SQLITE_OK) Throw(conn, rc, where());
        if (st) {
            while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {}
            if (rc != SQLITE_DONE) Throw(conn, rc, where());
        }
        if (!tail || tail == p) break;
        p = tail;
    }
}

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// SQLite stores any text or number in any column; Oracle refuses a text
// longer than its column and a number with more digits than its precision.
// Every table the scripts created gets two triggers (insert and update) that
// refuse such values with Oracle's error. The dictionary tables of the ORBEX
// schema (DB_*), which stand in for Oracle's own catalog, are left out.
void DeclareColumnLimits(sqlite3* conn)
{
    for (const std::string& schema : SchemaNames()) {
        std::vector<std::string> tables;
        {
            StatementHandle st = Prepare(conn, "SELECT name FROM " + Quote(schema) +
                                                   ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                                   "ORDER BY name");
            while (sqlite3_step(st.get()) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        for (const std::string& table : tables) {
            if (schema == "ORBEX" && table.rfind("DB_", 0) == 0) continue;
            const std::string body = ColumnLimitChecks(conn, schema, table, schema);
            if (body.empty()) continue;
            for (const char* event : {"INSERT", "UPDATE"}) {
                std::string sql = "CREATE TRIGGER " + Quote(schema) + "." + Quote(table + "_LIMITS_" + event) +
                                  " BEFORE " + event + " ON " + Quote(table) + " BEGIN\n" + body + "END";
                Exec(conn, sql, "Creating the database: column limits of " + schema + "." + table);
            }
        }
    }
}

} // namespace

bool DatabaseExists(const std::string& folder)
{
    std::error_code ec;
    for (const std::string& name : SchemaNames())
        if (fs::exists(fs::path(folder) / (name + ".db"), ec)) return true;
    return false;
}

void CreateDatabase(const std::string& folder, const std::vector<std::string>& scriptPaths)
{
    if (folder.empty()) throw Error("Creating the database: no folder given");
    if (DatabaseExists(folder)) throw Error("The folder " + folder + " already holds a database");
    std::vector<std::string> texts;
    for (const std::string& path : scriptPaths) texts.push_back(ReadFile(path));

    std::error_code ec;
    bool createdFolder = !fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) throw Error("Cannot create the database folder " + folder);

    ConnectionHandle conn;
    std::vector<fs::path> files;
    auto cleanUp = [&]() {
        conn.reset();
        std::error_code e;
        for (const fs::path& f : files) {
            fs::remove(f, e);
            fs::remove(fs::path(f.string() + "-journal"), e);
        }
        if (createdFolder) fs::remove(folder, e);
    };
    try {
        // The main database is a file, so that the scripts' one transaction
        // commits every schema file or none.
        fs::path mainFile = fs::path(folder) / kMainFileName;
        if (!fs::exists(mainFile, ec)) files.push_back(mainFile);
        sqlite3* raw = nullptr;
        int rc = sqlite3_open(mainFile.c_str(), &raw);
        conn.reset(raw);
        if (rc != SQLITE_OK) Throw(raw, rc, "Creating the database: cannot open SQLite");
        for (const std::string& name : SchemaNames()) {
            fs::path file = fs::path(folder) / (name + ".db");
            files.push_back(file);
            StatementHandle st = Prepare(raw, "ATTACH DATABASE ?1 AS \"" + name + "\"");
            std::string path = file.string();
            sqlite3_bind_text(st.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(st.get());
            if (rc != SQLITE_DONE) Throw(raw, rc, "Creating the database: cannot create " + path);
        }
        RegisterFunctions(raw, "ORBEX");
        Exec(raw, "BEGIN", "Creating the database");
        for (size_t i = 0; i < texts.size(); ++i)
            RunScript(raw, texts[i], fs::path(scriptPaths[i]).filename().string());
        DeclareColumnLimits(raw);
        Exec(raw, "COMMIT", "Creating the database");
        if (sqlite3_close(conn.release()) != SQLITE_OK)
            throw Error("Creating the database: cannot close the new files");
    } catch (...) {
        if (conn) sqlite3_exec(conn.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        cleanUp();
        throw;
    }
}

std::string FindScriptsDir()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path() / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
        // Installed: the program in <prefix>/bin, the scripts in <prefix>/share/orbex.
        dir = exe.parent_path().parent_path() / "share" / "orbex" / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
    }
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
    }
    throw Error("Cannot find the database scripts: neither <program folder>/db/sqlite, "
                "<program folder>/../share/orbex/db/sqlite nor $ORBEX_SOURCE_DIR/db/sqlite holds schema.sql");
}

} // namespace db::sqlite
