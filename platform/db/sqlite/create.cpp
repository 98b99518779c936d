// Creating an embedded database from scripts (see create.h).
#include "platform/db/sqlite/create.h"

#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <sqlite3.h>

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

// Runs every statement of `text`; on failure throws with the line of the statement.
void RunScript(sqlite3* conn, const std::string& text, const std::string& name)
{
    const char* begin = text.c_str();
    const char* p = begin;
    while (*p) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(conn, p, -1, &st, &tail);
        // The statement starts at the first non-blank, non-comment character after p.
        const char* start = p;
        while (start < (tail ? tail : p) &&
               (static_cast<unsigned char>(*start) <= ' ' || (*start == '-' && start[1] == '-'))) {
            if (*start == '-')
                while (*start && *start != '\n') ++start;
            else
                ++start;
        }
        auto line = [&]() {
            long n = 1;
            for (const char* q = begin; q < start; ++q)
                if (*q == '\n') ++n;
            return n;
        };
        if (rc != SQLITE_OK) {
            std::string msg = "Creating the database: " + name + ", statement at line " + std::to_string(line()) +
                              ": " + sqlite3_errmsg(conn);
            sqlite3_finalize(st);
            throw Error(msg, rc);
        }
        if (st) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            if (rc != SQLITE_DONE) {
                std::string msg = "Creating the database: " + name + ", statement at line " + std::to_string(line()) +
                                  ": " + sqlite3_errmsg(conn);
                sqlite3_finalize(st);
                throw Error(msg, rc);
            }
            sqlite3_finalize(st);
        }
        if (!tail || tail == p) break;
        p = tail;
    }
}

void Exec(sqlite3* conn, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(conn, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = std::string("Creating the database: ") + (err ? err : "unknown error");
        sqlite3_free(err);
        throw Error(msg, sqlite3_errcode(conn));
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

    sqlite3* conn = nullptr;
    std::vector<fs::path> files;
    auto cleanUp = [&]() {
        if (conn) sqlite3_close(conn);
        conn = nullptr;
        std::error_code e;
        for (const fs::path& f : files) {
            fs::remove(f, e);
            fs::remove(fs::path(f.string() + "-journal"), e);
        }
        if (createdFolder) fs::remove(folder, e);
    };
    try {
        if (sqlite3_open(":memory:", &conn) != SQLITE_OK) throw Error("Creating the database: cannot open SQLite");
        for (const std::string& name : SchemaNames()) {
            fs::path file = fs::path(folder) / (name + ".db");
            files.push_back(file);
            std::string sql = "ATTACH DATABASE ?1 AS \"" + name + "\"";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                throw Error(std::string("Creating the database: ") + sqlite3_errmsg(conn));
            std::string path = file.string();
            sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                throw Error("Creating the database: cannot create " + path + ": " + sqlite3_errmsg(conn), rc);
        }
        RegisterFunctions(conn, "ORBEX");
        Exec(conn, "BEGIN");
        for (size_t i = 0; i < texts.size(); ++i)
            RunScript(conn, texts[i], fs::path(scriptPaths[i]).filename().string());
        Exec(conn, "COMMIT");
        if (sqlite3_close(conn) != SQLITE_OK) throw Error("Creating the database: cannot close the new files");
        conn = nullptr;
    } catch (...) {
        if (conn) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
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
    }
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
    }
    throw Error("Cannot find the database scripts: neither <program folder>/db/sqlite nor $ORBEX_SOURCE_DIR/db/sqlite "
                "holds schema.sql");
}

} // namespace db::sqlite
