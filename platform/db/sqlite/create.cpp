// Creating an embedded database from scripts (see create.h).
#include "platform/db/sqlite/create.h"

#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/handles.h"
#include "platform/db/sqlite/sqlite_support.h"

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

// One declared column limit: VARCHAR2(n) and CHAR(n) hold at most n
// characters, NUMBER(p,s) with s > 0 at most p-s digits before the decimal point.
struct ColumnLimit {
    std::string column;
    int length = 0;    // text columns
    int precision = 0; // number columns
    int scale = 0;
};

bool ParseLimit(const std::string& column, const std::string& declared, ColumnLimit& limit)
{
    std::string d = declared;
    for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t lp = d.find('('), rp = d.find(')');
    if (lp == std::string::npos || rp == std::string::npos || rp < lp) return false;
    std::string base = d.substr(0, lp);
    base.erase(base.find_last_not_of(' ') + 1);
    std::string args = d.substr(lp + 1, rp - lp - 1);
    int a = 0, b = 0;
    int n = std::sscanf(args.c_str(), "%d , %d", &a, &b);
    if (n < 1 || a <= 0) return false;
    limit.column = column;
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2" || base == "CHAR" || base == "NCHAR") {
        limit.length = a;
        return true;
    }
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        limit.precision = a;
        limit.scale = n > 1 ? b : 0;
        // Whole-number columns (keys, codes, account numbers) are not held
        // to their precision: the host's data has wider ones than this
        // schema declares (14-digit accounts and keys, which the custody
        // files are made to cut). Decimal amounts are.
        return limit.scale > 0 && limit.scale <= limit.precision;
    }
    return false;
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
            std::vector<ColumnLimit> limits;
            StatementHandle cols = Prepare(conn, "SELECT name, type FROM pragma_table_info(?1, ?2)");
            sqlite3_bind_text(cols.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(cols.get(), 2, schema.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(cols.get()) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(cols.get(), 0);
                const unsigned char* type = sqlite3_column_text(cols.get(), 1);
                ColumnLimit limit;
                if (name && type &&
                    ParseLimit(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(type), limit))
                    limits.push_back(limit);
            }
            if (limits.empty()) continue;
            std::string body;
            for (const ColumnLimit& l : limits) {
                std::string where = Quote(schema) + "." + Quote(table) + "." + Quote(l.column);
                std::string value = "NEW." + Quote(l.column);
                if (l.length > 0)
                    body += "SELECT RAISE(ABORT, 'ORA-12899: value too large for column " + where +
                            " (maximum: " + std::to_string(l.length) + ")') WHERE length(" + value + ") > " +
                            std::to_string(l.length) + ";\n";
                else
                    body += "SELECT RAISE(ABORT, 'ORA-01438: value larger than specified precision allowed for "
                            "this column " +
                            where + "') WHERE typeof(" + value + ") IN ('integer', 'real') AND abs(round(" + value +
                            ", " + std::to_string(l.scale) + ")) >= 1e" + std::to_string(l.precision - l.scale) + ";\n";
            }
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
    }
    if (const char* src = std::getenv("ORBEX_SOURCE_DIR")) {
        fs::path dir = fs::path(src) / "db" / "sqlite";
        if (fs::exists(dir / "schema.sql", ec)) return dir.string();
    }
    throw Error("Cannot find the database scripts: neither <program folder>/db/sqlite nor $ORBEX_SOURCE_DIR/db/sqlite "
                "holds schema.sql");
}

} // namespace db::sqlite
