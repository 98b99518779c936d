// Creating an embedded database from scripts (see create.h).
#include "platform/db/sqlite/create.h"

#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/handles.h"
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
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(conn, p, -1, &raw, &tail);
        StatementHandle st(raw);
        // The statement starts at the first non-blank, non-comment character after p.
        const char* start = p;
        while (start < (tail ? tail : p) &&
               (static_cast<unsigned char>(*start) <= ' ' || (*start == '-' && start[1] == '-'))) {
            if (*start == '-')
                while (*start && *start != '\n') ++start;
            else
                ++start;
        }
        auto where = [&]() {
            long n = 1;
            for (const char* q = begin; q < start; ++q)
                if (*q == '\n') ++n;
            return "Creating the database: " + name + ", statement at line " + std::to_string(n);
        };
        if (rc != SQLITE_OK) Throw(conn, rc, where());
        if (st) {
            while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {}
            if (rc != SQLITE_DONE) Throw(conn, rc, where());
        }
        if (!tail || tail == p) break;
        p = tail;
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
    }
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
    }
    throw Error("Cannot find the database scripts: neither <program folder>/db/sqlite nor $ORBEX_SOURCE_DIR/db/sqlite "
                "holds schema.sql");
}

} // namespace db::sqlite
