// What the embedded backend needs from the dialect layer on each connection:
// the Oracle built-ins as SQL functions (sqlite/functions.h), the
// per-session preparation stored in the database, and the routine catalog.
//
// The database defines the rest itself, in tables of the ORBEX schema
// (db/sqlite/schema.sql documents them):
//   DB_SEQUENCE      sequences as data: NEXTVAL adds INCREMENT_BY to LAST_NUMBER
//   DB_ROLE          roles with a salted PBKDF2 hash of their password
//   DB_CLOCK         the server clock's offset from the local clock, in seconds
//   DB_SESSION_INIT  statements run on every new connection (temporary tables)
//   DB_ROUTINE       package routines: owner, package, name, kind, parameters, body
#include "platform/db/sqlite/sqlite_support.h"

#include "platform/db/sqlite/functions.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/handles.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace db::sqlite {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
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

} // namespace

const std::vector<std::string>& SchemaNames()
{
    static const std::vector<std::string> names = {"ORBEX",     "ORBEX_FIN", "ORBEX_MAT",
                                                   "ORBEX_GER", "ORBEX_FIS", "ORBEX_RH"};
    return names;
}

void RegisterFunctions(sqlite3* conn, const std::string& userName)
{
    if (!conn) throw Error("RegisterFunctions: no connection");
    // A double-quoted name is always an identifier, never a string (as in Oracle).
    sqlite3_db_config(conn, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(conn, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    dialect::sqlite::RegisterOracleFunctions(conn, userName);
}

void PrepareSession(sqlite3* conn)
{
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT STATEMENT_TEXT FROM ORBEX.DB_SESSION_INIT ORDER BY SEQ";
    if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::string msg =
            std::string("The database has no session catalog (ORBEX.DB_SESSION_INIT): ") + sqlite3_errmsg(conn);
        int code = sqlite3_errcode(conn);
        sqlite3_finalize(st);
        throw Error(msg, code);
    }
    std::vector<std::string> statements;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (t) statements.emplace_back(reinterpret_cast<const char*>(t));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(std::string("Cannot read ORBEX.DB_SESSION_INIT: ") + sqlite3_errmsg(conn), rc);
    for (const std::string& s : statements) {
        char* err = nullptr;
        if (sqlite3_exec(conn, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg =
                "Session preparation failed (ORBEX.DB_SESSION_INIT): " + std::string(err ? err : "unknown error");
            sqlite3_free(err);
            throw Error(msg, sqlite3_errcode(conn));
        }
    }
}

std::string ColumnLimitChecks(sqlite3* conn, const std::string& schema, const std::string& table,
                              const std::string& owner)
{
    std::vector<ColumnLimit> limits;
    StatementHandle cols = Prepare(conn, "SELECT name, type FROM pragma_table_info(?1, ?2)");
    sqlite3_bind_text(cols.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(cols.get(), 2, schema.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(cols.get()) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(cols.get(), 0);
        const unsigned char* type = sqlite3_column_text(cols.get(), 1);
        ColumnLimit limit;
        if (name && type && ParseLimit(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(type), limit))
            limits.push_back(limit);
    }
    std::string body;
    for (const ColumnLimit& l : limits) {
        std::string where = Quote(owner) + "." + Quote(table) + "." + Quote(l.column);
        std::string value = "NEW." + Quote(l.column);
        if (l.length > 0)
            body += "SELECT RAISE(ABORT, 'ORA-12899: value too large for column " + where +
                    " (maximum: " + std::to_string(l.length) + ")') WHERE length(" + value + ") > " +
                    std::to_string(l.length) + ";\n";
        else
            body += "SELECT RAISE(ABORT, 'ORA-01438: value larger than specified precision allowed for "
                    "this column " +
                    where + "') WHERE typeof(" + value + ") IN ('integer', 'real') AND abs(round(" + value + ", " +
                    std::to_string(l.scale) + ")) >= 1e" + std::to_string(l.precision - l.scale) + ";\n";
    }
    return body;
}

dialect::RoutineLookup MakeRoutineLookup(sqlite3* conn)
{
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Cache {
        std::mutex mutex;
        std::map<Key, std::optional<dialect::Routine>> entries;
    };
    auto cache = std::make_shared<Cache>();
    return [conn, cache](const std::string& owner, const std::string& package,
                         const std::string& name) -> std::optional<dialect::Routine> {
        Key key{owner, package, name};
        {
            std::lock_guard<std::mutex> lock(cache->mutex);
            auto it = cache->entries.find(key);
            if (it != cache->entries.end()) return it->second;
        }
        sqlite3_stmt* st = nullptr;
        const char* sql = "SELECT ROUTINE_KIND, PARAMETER_NAMES, BODY FROM ORBEX.DB_ROUTINE "
                          "WHERE OWNER = ?1 AND COALESCE(PACKAGE_NAME, '') = ?2 AND ROUTINE_NAME = ?3";
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::string msg =
                std::string("The database has no routine catalog (ORBEX.DB_ROUTINE): ") + sqlite3_errmsg(conn);
            sqlite3_finalize(st);
            throw Error(msg);
        }
        sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        std::optional<dialect::Routine> result;
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            auto col = [&](int i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            dialect::Routine r;
            r.owner = owner;
            r.package = package;
            r.name = name;
            std::string kind = Upper(col(0));
            r.kind = kind == "FUNCTION" ? dialect::Routine::Kind::Function : dialect::Routine::Kind::Procedure;
            std::string params = col(1);
            size_t start = 0;
            while (start <= params.size()) {
                size_t comma = params.find(',', start);
                std::string p = params.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t b = p.find_first_not_of(" \t\r\n"), e = p.find_last_not_of(" \t\r\n");
                if (b != std::string::npos) r.params.push_back(Upper(p.substr(b, e - b + 1)));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            r.body = col(2);
            result = std::move(r);
        } else if (rc != SQLITE_DONE) {
            std::string msg = std::string("Cannot read the routine catalog: ") + sqlite3_errmsg(conn);
            sqlite3_finalize(st);
            throw Error(msg);
        }
        sqlite3_finalize(st);
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->entries[key] = result;
        return result;
    };
}

} // namespace db::sqlite
