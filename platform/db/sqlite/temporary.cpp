// Session-private tables of the embedded backend (see temporary.h): their
// declarations in a database script, their catalogue, and each connection's
// copies.
#include "platform/db/sqlite/temporary.h"

#include "platform/db/sqlite/error.h"
#include "platform/db/sqlite/handles.h"
#include "platform/db/sqlite/sqlite_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace db::sqlite {

namespace {

// One row per declared table, holding its owner, name and bracketed column list.
// DeclareTemporaryTable writes the rows, CreateTemporaryTables turns them into tables on a
// connection, and TemporaryTableOwner looks a name up in them.
const char* const kCatalogue = "ORBEX.DB_TEMPORARY_TABLE";

bool IsIdentChar(char c)
{
    // std::isalnum is undefined for negative values, which a plain char outside ASCII can have.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_' || u == '$' || u == '#';
}

// Folds ASCII letters only, whatever the locale, so the bytes of a UTF-8 character pass through
// unchanged.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// `name` must hold no double quote, as none is doubled here; names read by Reader::word() cannot
// contain one. The quotes are needed for names with # in them, which SQLite rejects bare.
std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// A cursor over the declaration's text: blanks and comments between its words.
struct Reader {
    const char* p;

    void skip()
    {
        // Blanks and comments may alternate, so each comment skipped starts the search over.
        for (;;) {
            while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
            if (p[0] == '-' && p[1] == '-') {
                while (*p && *p != '\n') ++p;
                continue;
            }
            if (p[0] == '/' && p[1] == '*') {
                const char* e = std::strstr(p + 2, "*/");
                // A comment that is never closed takes the rest of the text, leaving `p` on the
                // terminating zero.
                p = e ? e + 2 : p + std::strlen(p);
                continue;
            }
            return;
        }
    }
    // The next word (letters, digits, _ $ #), upper case; "" when none.
    std::string word()
    {
        skip();
        const char* b = p;
        while (IsIdentChar(*p)) ++p;
        return Upper(std::string(b, p));
    }
    // Moves past the next word only when it equals `w`, which must be upper case; otherwise `p`
    // returns to where it was, before any blanks. Whole words are compared, so CREATED does not
    // match CREATE.
    bool keyword(const char* w)
    {
        const char* save = p;
        if (word() == w) return true;
        p = save;
        return false;
    }
};

// The text of the bracketed list that starts at `p` ('(' included), through
// its matching ')'. Quotes and comments inside are skipped over.
std::string BracketedList(const char*& p, const std::string& context)
{
    const char* b = p;
    // Brackets nest through types and checks: in "(A NUMBER(9,0), B DATE)" the depth runs 1, 2, 1,
    // 0, and the list ends at the 0.
    int depth = 0;
    for (; *p; ++p) {
        const char c = *p;
        if (c == '\'' || c == '"') {
            for (++p; *p && !(*p == c && p[1] != c); ++p)
                if (*p == c) ++p; // a doubled quote
            if (!*p) break;
        } else if (c == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
            if (!*p) break;
        } else if (c == '/' && p[1] == '*') {
            const char* e = std::strstr(p + 2, "*/");
            if (!e) break;
            // Stops on the comment's closing slash, which the loop's own ++p then steps over.
            p = e + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            // `p` is the caller's position: it is left just after the bracket, where the ON COMMIT
            // clause is read next.
            ++p;
            return std::string(b, p);
        }
    }
    // Reached when the text ends inside a quote, a comment or an open bracket.
    throw Error(context + ": the column list of the temporary table has no closing bracket");
}

} // namespace

bool IsTemporaryTableDeclaration(const char* text)
{
    Reader r{text};
    return r.keyword("CREATE") && r.keyword("GLOBAL") && r.keyword("TEMPORARY") && r.keyword("TABLE");
}

// Checks one declaration and records it in the catalogue; the table itself is not left on `conn`,
// as copies come from CreateTemporaryTables. Returns the position in `text` after the declaration
// and its optional semicolon, so a script can be read on from there. It opens no transaction, so
// the new row stands or falls with the caller's.
const char* DeclareTemporaryTable(sqlite3* conn, const char* text, const std::string& context)
{
    Reader r{text};
    // The test reads through a Reader of its own, so `r` is still at the start and the four words
    // are consumed again below.
    if (!IsTemporaryTableDeclaration(r.p)) throw Error(context + ": not a CREATE GLOBAL TEMPORARY TABLE statement");
    r.keyword("CREATE");
    r.keyword("GLOBAL");
    r.keyword("TEMPORARY");
    r.keyword("TABLE");
    const std::string owner = r.word();
    r.skip();
    if (owner.empty() || *r.p != '.') throw Error(context + ": a temporary table is named OWNER.NAME");
    ++r.p;
    const std::string name = r.word();
    const auto& schemas = SchemaNames();
    if (name.empty() || std::find(schemas.begin(), schemas.end(), owner) == schemas.end())
        throw Error(context + ": a temporary table is named OWNER.NAME, OWNER one of the database's schemas");
    r.skip();
    if (*r.p != '(') throw Error(context + ": the temporary table " + owner + "." + name + " has no column list");
    const std::string columns = BracketedList(r.p, context);
    // Oracle's default is ON COMMIT DELETE ROWS; only rows kept until the
    // session ends are offered here, so the clause must say so.
    if (!(r.keyword("ON") && r.keyword("COMMIT") && r.keyword("PRESERVE") && r.keyword("ROWS")))
        throw Error(context + ": the temporary table " + owner + "." + name +
                    " must be declared ON COMMIT PRESERVE ROWS (the only kind this database keeps)");
    r.skip();
    if (*r.p == ';')
        ++r.p;
    else if (*r.p)
        throw Error(context + ": unexpected text after the declaration of " + owner + "." + name);

    // The column list must make a table: try it on a copy of this connection's own.
    Exec(conn, "CREATE TEMP TABLE " + Quote(name) + " " + columns, context);
    // The schema is named so that the drop can only reach the trial table, not a shared table of
    // the same name.
    Exec(conn, "DROP TABLE " + std::string(kTemporarySchema) + "." + Quote(name), context);

    // Copies of all owners share one temporary schema, where the owner is not part of the name. A
    // table name can therefore be declared once only, even under different owners.
    StatementHandle taken = Prepare(conn, std::string("SELECT OWNER FROM ") + kCatalogue + " WHERE TABLE_NAME = ?1");
    sqlite3_bind_text(taken.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(taken.get()) == SQLITE_ROW)
        throw Error(context + ": the temporary table name " + name + " is already declared for " +
                    reinterpret_cast<const char*>(sqlite3_column_text(taken.get(), 0)));
    // DEFINITION keeps the brackets, so it can follow the name in a CREATE as it stands: for S.T1
    // (ID NUMBER(9,0)) the row is S, T1, "(ID NUMBER(9,0))".
    StatementHandle add = Prepare(conn, std::string("INSERT INTO ") + kCatalogue +
                                            " (OWNER, TABLE_NAME, DEFINITION) VALUES (?1, ?2, ?3)");
    sqlite3_bind_text(add.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add.get(), 3, columns.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(add.get());
    if (rc != SQLITE_DONE) Throw(conn, rc, context);
    return r.p;
}

// Gives `conn` its own copy of each catalogued table and returns the names by owner. Either all
// copies are made or none; the result is empty when nothing is declared.
TemporaryTables CreateTemporaryTables(sqlite3* conn)
{
    TemporaryTables tables;
    struct Declared {
        std::string owner, name, columns;
    };
    // The list is read out in full inside the block below, so both statements are finalized before
    // any table is created.
    std::vector<Declared> declared;
    {
        // A database created before the catalogue existed has only shared tables.
        StatementHandle has = Prepare(conn, "SELECT 1 FROM \"ORBEX\".sqlite_master "
                                            "WHERE type = 'table' AND name = 'DB_TEMPORARY_TABLE'");
        if (sqlite3_step(has.get()) != SQLITE_ROW) return tables;
        StatementHandle st = Prepare(conn, std::string("SELECT OWNER, TABLE_NAME, DEFINITION FROM ") + kCatalogue +
                                               " ORDER BY OWNER, TABLE_NAME");
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            auto col = [&](int i) {
                const unsigned char* t = sqlite3_column_text(st.get(), i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            // Only the names are folded: the definition may hold quoted literals, whose case
            // matters.
            declared.push_back({Upper(col(0)), Upper(col(1)), col(2)});
        }
        // Without this check, a read that failed midway would pass for a shorter catalogue.
        if (rc != SQLITE_DONE) Throw(conn, rc, std::string("Cannot read ") + kCatalogue);
    }
    if (declared.empty()) return tables;
    const std::string context = "Creating the session's temporary tables";
    // A savepoint, unlike BEGIN, also works when a transaction is already open.
    Exec(conn, "SAVEPOINT ORBEX_TEMPORARY_TABLES", context);
    try {
        for (const Declared& d : declared) {
            const std::string copy = std::string(kTemporarySchema) + "." + Quote(d.name);
            Exec(conn, "CREATE TEMP TABLE " + Quote(d.name) + " " + d.columns, context + " (" + d.owner + "." + d.name + ")");
            const std::string body = ColumnLimitChecks(conn, kTemporarySchema, d.name, d.owner);
            // A trigger needs at least one statement in its body, so a table without checks gets
            // none. SQLite ties a trigger to one event, hence two: T1_LIMITS_INSERT and
            // T1_LIMITS_UPDATE for T1.
            if (!body.empty())
                for (const char* event : {"INSERT", "UPDATE"})
                    Exec(conn,
                         "CREATE TEMP TRIGGER " + Quote(d.name + "_LIMITS_" + event) + " BEFORE " + event + " ON " +
                             copy + " BEGIN\n" + body + "END",
                         context);
            tables.emplace(d.owner, d.name);
        }
        Exec(conn, "RELEASE ORBEX_TEMPORARY_TABLES", context);
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it must be released as
        // well. The result is ignored so that the exception being handled is the one the caller
        // sees.
        sqlite3_exec(conn, "ROLLBACK TO ORBEX_TEMPORARY_TABLES; RELEASE ORBEX_TEMPORARY_TABLES", nullptr, nullptr,
                     nullptr);
        throw;
    }
    return tables;
}

// Finds the schema a temporary table was declared for, given its bare name in any case. Returns ""
// when there is no connection, no such declaration, or no copy on this connection, as the EXISTS
// test demands.
std::string TemporaryTableOwner(sqlite3* conn, const std::string& table)
{
    if (!conn || table.empty()) return {};
    sqlite3_stmt* raw = nullptr;
    const std::string sql = std::string("SELECT C.OWNER FROM ") + kCatalogue +
                            " C WHERE C.TABLE_NAME = ?1 COLLATE NOCASE AND EXISTS (SELECT 1 FROM temp.sqlite_master M "
                            "WHERE M.type = 'table' AND M.name = C.TABLE_NAME COLLATE NOCASE)";
    // No catalogue (an older database) means no copies: this runs while
    // another failure is being reported, so it never raises.
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    // From here the handle owns the statement, so every return below finalizes it.
    StatementHandle st(raw);
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_ROW) return {};
    const unsigned char* t = sqlite3_column_text(raw, 0);
    // SQLite's text lives only as long as the statement's row; Upper works on a copy made before
    // `st` goes.
    return t ? Upper(reinterpret_cast<const char*>(t)) : std::string();
}

} // namespace db::sqlite
