// SQLite failures as db::Error (see error.h), and the two small helpers that
// run SQL through them.
//
// The message starts with Oracle's code and wording, because the system and
// the host's message table (ORBEX.MENSAGEM_ERRO) recognise errors by it; SQLite's
// own text follows in brackets, and the native code is SQLite's extended result
// code. A message that already starts with "ORA-" (raised by the Oracle
// built-ins and by the schema's triggers) is Oracle's already and stays as it is.
#include "platform/db/sqlite/error.h"

#include "platform/base/strutils.h"
#include "platform/db/sqlite/handles.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/db/sqlite/temporary.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace db::sqlite {

namespace {

std::string NativeMessage(sqlite3* conn, int rc)
{
    const char* m = conn ? sqlite3_errmsg(conn) : nullptr;
    if (!m || !*m || std::strcmp(m, "not an error") == 0) m = sqlite3_errstr(rc);
    return m ? m : "SQLite error";
}

// The connection's extended code when it belongs to this failure, else `rc`.
int NativeCode(sqlite3* conn, int rc)
{
    if (!conn) return rc;
    int extended = sqlite3_extended_errcode(conn);
    return (extended & 0xff) == (rc & 0xff) ? extended : rc;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Unquote(std::string s)
{
    s = orbex::Trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '[' || s.front() == '`')) s = s.substr(1, s.size() - 2);
    return s;
}

// Rows of one text column of a catalog query (errors give no rows: this runs
// while another failure is being reported).
std::vector<std::vector<std::string>> CatalogRows(sqlite3* conn, const std::string& sql,
                                                  const std::vector<std::string>& binds = {})
{
    std::vector<std::vector<std::string>> rows;
    if (!conn) return rows;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return rows;
    }
    StatementHandle st(raw);
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(raw, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(raw); ++i) {
            const unsigned char* t = sqlite3_column_text(raw, i);
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Where SQLite keeps `table` (an unqualified name): the schema to ask its
// catalogue, and the owner errors name. The connection's copy of a
// session-private table (temporary.h), found first as SQLite finds it, is
// kept in TEMP and named after its declared owner; any other table is its
// schema file's. Both empty when unknown.
struct Home {
    std::string schema, owner;
};

Home HomeOf(sqlite3* conn, const std::string& table)
{
    std::string owner = TemporaryTableOwner(conn, table);
    if (!owner.empty()) return {kTemporarySchema, owner};
    for (const std::string& schema : SchemaNames())
        if (!CatalogRows(conn, "SELECT 1 FROM " + Quoted(schema) + ".sqlite_master WHERE type = 'table' AND name = ?1",
                         {table})
                 .empty())
            return {schema, schema};
    return {};
}

// The statement's target: the table an INSERT, UPDATE or DELETE changes.
struct Target {
    std::string verb; // INSERT, UPDATE, DELETE, or "" when unknown
    std::string schema, table;
    std::string owner; // the schema errors name (see HomeOf)
};

Target TargetOf(sqlite3* conn, sqlite3_stmt* stmt)
{
    Target t;
    const char* sql = stmt ? sqlite3_sql(stmt) : nullptr;
    if (!sql) return t;
    std::string text = orbex::AsciiUpper(sql);
    // Words and quoted names in order; enough to find the target.
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size() && words.size() < 12;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) break;
            words.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (std::isalnum(c) || c == '_' || c == '$' || c == '#') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' ||
                                       text[j] == '$' || text[j] == '#'))
                ++j;
            words.push_back(text.substr(i, j - i));
            i = j;
        } else if (c == '.') {
            words.push_back(".");
            ++i;
        } else {
            break;
        }
    }
    size_t at = 0;
    if (words.empty()) return t;
    if (words[0] == "INSERT" || words[0] == "REPLACE") {
        t.verb = "INSERT";
        while (at < words.size() && words[at] != "INTO") ++at;
        ++at;
    } else if (words[0] == "UPDATE") {
        t.verb = "UPDATE";
        at = 1;
        if (at + 1 < words.size() && words[at] == "OR") at += 2;
    } else if (words[0] == "DELETE") {
        t.verb = "DELETE";
        at = words.size() > 1 && words[1] == "FROM" ? 2 : 1;
    } else {
        return t;
    }
    if (at >= words.size()) return t;
    if (at + 2 < words.size() && words[at + 1] == ".") {
        t.schema = words[at];
        t.table = words[at + 2];
        t.owner = t.schema;
        if (t.schema == kTemporarySchema) {
            std::string owner = TemporaryTableOwner(conn, t.table);
            if (!owner.empty()) t.owner = owner;
        }
    } else {
        t.table = words[at];
        Home home = HomeOf(conn, t.table);
        t.schema = home.schema;
        t.owner = home.owner;
    }
    return t;
}

// "UNIQUE constraint failed: T.A, T.B" -> table T, columns {A, B}.
bool ParseColumns(const std::string& native, const char* prefix, std::string& table, std::vector<std::string>& cols)
{
    size_t p = native.find(prefix);
    if (p == std::string::npos) return false;
    std::string list = native.substr(p + std::strlen(prefix));
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            orbex::Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        size_t dot = item.rfind('.');
        if (dot != std::string::npos) {
            table = item.substr(0, dot);
            cols.push_back(item.substr(dot + 1));
        } else if (!item.empty()) {
            cols.push_back(item);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !table.empty() && !cols.empty();
}

// The name of the unique key of `schema`.`table` over exactly `cols`.
std::string UniqueKeyName(sqlite3* conn, const std::string& schema, const std::string& table,
                          std::vector<std::string> cols)
{
    std::sort(cols.begin(), cols.end());
    for (const auto& index :
         CatalogRows(conn, "SELECT name, \"unique\", origin FROM pragma_index_list(?1, ?2)", {table, schema})) {
        if (index.size() < 3 || index[1] != "1") continue;
        std::vector<std::string> indexCols;
        for (const auto& c : CatalogRows(conn, "SELECT name FROM pragma_index_info(?1, ?2)", {index[0], schema}))
            indexCols.push_back(orbex::AsciiUpper(c.at(0)));
        std::sort(indexCols.begin(), indexCols.end());
        std::vector<std::string> wanted;
        for (const auto& c : cols) wanted.push_back(orbex::AsciiUpper(c));
        if (indexCols != wanted) continue;
        // Keys declared without a name are named after their table, as the schema's convention goes.
        if (StartsWith(index[0], "sqlite_autoindex_")) return table + (index[2] == "pk" ? "_PK" : "_UK");
        return index[0];
    }
    return table + "_UK";
}

// The foreign keys between `schema`.`table` and other tables: the parents it
// names (as child) or the children naming it (as parent).
std::vector<std::string> ForeignKeyNames(sqlite3* conn, const std::string& schema, const std::string& table,
                                         bool asChild)
{
    std::vector<std::string> names;
    auto children =
        asChild ? std::vector<std::vector<std::string>>{{table}}
                : CatalogRows(conn, "SELECT name FROM " + Quoted(schema) + ".sqlite_master WHERE type = 'table'");
    for (const auto& child : children) {
        for (const auto& fk :
             CatalogRows(conn, "SELECT DISTINCT \"table\", \"from\" FROM pragma_foreign_key_list(?1, ?2)",
                         {child.at(0), schema})) {
            if (!asChild && !orbex::SameText(fk.at(0), table)) continue;
            names.push_back(child.at(0) + "_" + fk.at(1) + "_FK");
        }
    }
    return names;
}

std::string Qualified(const std::string& schema, const std::string& name)
{
    return schema.empty() ? name : schema + "." + name;
}

// Oracle's code and wording for SQLite's failure, or nullopt when there is none.
std::optional<std::string> OracleText(sqlite3* conn, int code, const std::string& native, sqlite3_stmt* stmt)
{
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        std::string table;
        std::vector<std::string> cols;
        if (!ParseColumns(native, "constraint failed:", table, cols)) return "ORA-00001: unique constraint violated";
        Home home = HomeOf(conn, table);
        return "ORA-00001: unique constraint (" +
               Qualified(home.owner, UniqueKeyName(conn, home.schema, table, cols)) + ") violated";
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
        std::string table;
        std::vector<std::string> cols;
        if (!ParseColumns(native, "constraint failed:", table, cols)) return "ORA-01400: cannot insert NULL";
        const std::string owner = HomeOf(conn, table).owner;
        std::string column =
            "(" + (owner.empty() ? "" : Quoted(owner) + ".") + Quoted(table) + "." + Quoted(cols.front()) + ")";
        if (TargetOf(conn, stmt).verb == "UPDATE") return "ORA-01407: cannot update " + column + " to NULL";
        return "ORA-01400: cannot insert NULL into " + column;
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY: {
        // SQLite does not say which key failed nor on which side: the
        // statement tells. Deleting a parent, or changing its key, leaves
        // children without it; inserting or changing a child names a parent
        // that is missing.
        Target t = TargetOf(conn, stmt);
        bool childSide =
            t.verb == "INSERT" || (t.verb == "UPDATE" && !ForeignKeyNames(conn, t.schema, t.table, true).empty());
        auto names = t.table.empty() ? std::vector<std::string>() : ForeignKeyNames(conn, t.schema, t.table, childSide);
        std::string name = names.size() == 1 ? " (" + Qualified(t.owner, names.front()) + ")" : std::string();
        if (childSide) return "ORA-02291: integrity constraint" + name + " violated - parent key not found";
        return "ORA-02292: integrity constraint" + name + " violated - child record found";
    }
    case SQLITE_CONSTRAINT_CHECK: {
        Target t = TargetOf(conn, stmt);
        std::string name = t.table.empty() ? std::string() : " (" + Qualified(t.owner, t.table + "_CK") + ")";
        return "ORA-02290: check constraint" + name + " violated";
    }
    default:
        break;
    }
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
    if (StartsWith(native, "no such table: ")) return "ORA-00942: table or view does not exist";
    if (StartsWith(native, "no such column: ")) {
        std::string name = Unquote(native.substr(std::strlen("no such column: ")));
        size_t dot = name.rfind('.');
        return "ORA-00904: " + Quoted(orbex::AsciiUpper(dot == std::string::npos ? name : name.substr(dot + 1))) +
               ": invalid identifier";
    }
    if (StartsWith(native, "no such function: "))
        return "ORA-00904: " + Quoted(orbex::AsciiUpper(Unquote(native.substr(std::strlen("no such function: "))))) +
               ": invalid identifier";
    return std::nullopt;
}

} // namespace

Error ToError(const std::string& message, int nativeCode, const std::string& context)
{
    return Error(context.empty() ? message : context + ": " + message, nativeCode);
}

Error ToError(sqlite3* conn, int rc, const std::string& context, sqlite3_stmt* stmt)
{
    const std::string native = NativeMessage(conn, rc);
    const int code = NativeCode(conn, rc);
    if (StartsWith(native, "ORA-")) return ToError(native, code, context);
    if (auto oracle = OracleText(conn, code, native, stmt))
        return ToError(*oracle + " [" + native + "]", code, context);
    return ToError(native, code, context);
}

void Throw(sqlite3* conn, int rc, const std::string& context, sqlite3_stmt* stmt)
{
    throw ToError(conn, rc, context, stmt);
}

StatementHandle Prepare(sqlite3* conn, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(conn, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    StatementHandle holder(st);
    if (rc != SQLITE_OK) Throw(conn, rc);
    return holder;
}

void Exec(sqlite3* conn, const std::string& sql, const std::string& context)
{
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err);
    SqliteString message(err);
    if (rc != SQLITE_OK) Throw(conn, rc, context);
}

} // namespace db::sqlite
