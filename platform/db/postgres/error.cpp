// PostgreSQL failures as db::Error (see error.h).
#include "platform/db/postgres/error.h"

#include "platform/base/strutils.h"

#include <libpq-fe.h>

#include <utility>

namespace db::postgres {

namespace {

// Turns a failed libpq result, or a failed connection, into one db::Error whose text leads with an
// Oracle code. ToError reads the diagnostic fields, upper-cases object names in the server's
// message, then tries in turn a message already in ORA- form, a dead connection, a missing
// sequence and last the table in OracleMessage; the first to give a text wins. No state is kept
// between calls. A diagnostic field that is absent, or a null result, reads as an empty string,
// and the later steps test for that.
std::string Field(const PGresult* r, int code)
{
    const char* v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? v : "";
}

std::string Qualified(const std::string& schema, const std::string& name)
{
    std::string s = orbex::AsciiUpper(schema), n = orbex::AsciiUpper(name);
    return s.empty() ? n : s + "." + n;
}

// PostgreSQL's names of undeclared keys as Oracle's are written here: T_PK, T_C_FK.
std::string KeyName(std::string name)
{
    // The strict size test keeps a name that is nothing but the suffix as it is, and keeps the
    // unsigned subtraction from wrapping.
    auto ends = [&](const std::string& suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Both suffixes are five characters long: cliente_pkey becomes cliente_pk, which Qualified
    // later writes in upper case.
    if (ends("_pkey")) name = name.substr(0, name.size() - 5) + "_pk";
    else if (ends("_fkey")) name = name.substr(0, name.size() - 5) + "_fk";
    return name;
}

std::string QuotedColumn(const std::string& schema, const std::string& table, const std::string& column)
{
    return "(\"" + orbex::AsciiUpper(schema) + "\".\"" + orbex::AsciiUpper(table) + "\".\"" + orbex::AsciiUpper(column) +
           "\")";
}

// The server's own words about a missing object name it as folded (lower
// case); Oracle names it as the statement's unquoted names are, upper case.
std::string NamesUpper(const std::string& state, std::string native)
{
    // Only these states name a missing object. In others the quoted part may be the user's data,
    // as in an invalid number "abc", and must keep its case.
    if (state != "42P01" && state != "42703" && state != "42883" && state != "3F000" && state != "42704")
        return native;
    // Each quote toggles the flag, so only quoted text changes: relation "cliente" does not exist
    // becomes relation "CLIENTE" does not exist.
    bool quoted = false;
    for (char& c : native) {
        if (c == '"') quoted = !quoted;
        else if (quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return native;
}

// The connection is gone: the server ended it (57P01 administrator command,
// 57P02 crash of another backend, 57P03 shutting down) or it failed (08xxx).
bool LostConnection(const std::string& state)
{
    return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

} // namespace

// Digits count 0 to 9 and letters A to Z 10 to 35; other characters count as 0. "23505" gives
// 3505685, and the five characters of a SQLSTATE stay below 36^5 = 60466176, so an int holds them.
int SqlStateCode(const std::string& sqlState)
{
    int code = 0;
    for (char c : sqlState) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 0;
        code = code * 36 + d;
    }
    return code;
}

std::string OracleMessage(const std::string& state, const std::string& message, const std::string& detail,
                          const std::string& constraint, const std::string& schema, const std::string& table,
                          const std::string& column, const std::string& statement)
{
    if (message.rfind("ORA-", 0) == 0) return message;
    const std::string name = constraint.empty() ? "" : " (" + Qualified(schema, KeyName(constraint)) + ")";
    const std::string col = QuotedColumn(schema, table, column);
    if (state == "23505") return "ORA-00001: unique constraint" + name + " violated";
    if (state == "23502") {
        // The comparison is exact, so the verb must arrive in upper case; every other verb, or
        // none, gets the insert wording.
        if (statement == "UPDATE") return "ORA-01407: cannot update " + col + " to NULL";
        return "ORA-01400: cannot insert NULL into " + col;
    }
    if (state == "2201F") return "ORA-01428: argument is out of range";
    if (state == "23503") {
        // One SQLSTATE covers both directions of a foreign key; only the detail text tells a
        // parent that still has children from a child without a parent.
        if (detail.find("is still referenced") != std::string::npos)
            return "ORA-02292: integrity constraint" + name + " violated - child record found";
        return "ORA-02291: integrity constraint" + name + " violated - parent key not found";
    }
    if (state == "23514") return "ORA-02290: check constraint" + name + " violated";
    if (state == "22001") return "ORA-12899: value too large for column";
    if (state == "22003") return "ORA-01438: value larger than specified precision allowed for this column";
    if (state == "22P02" || state == "22018") return "ORA-01722: invalid number";
    if (state == "22012") return "ORA-01476: divisor is equal to zero";
    if (state == "21000") return "ORA-01427: single-row subquery returns more than one row";
    if (state == "42P01") return "ORA-00942: table or view does not exist";
    if (state == "42703") return "ORA-00904: invalid identifier";
    if (state == "42883") return "ORA-00904: invalid identifier";
    if (state == "42601") return "ORA-00900: invalid SQL statement";
    if (state == "55P03" || state == "40P01") return "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
    if (state == "57014") return "ORA-01013: user requested cancel of current operation";
    // 55000 covers more than sequences, so without currval in the message it falls through to
    // ORA-00604.
    if (state == "55000" && message.find("currval") != std::string::npos)
        return "ORA-08002: sequence CURRVAL is not yet defined in this session";
    if (state == "22008" || state == "22007") return "ORA-01830: date format picture ends before converting entire input string";
    if (state == "42501") return "ORA-01031: insufficient privileges";
    if (LostConnection(state)) return "ORA-03113: end-of-file on communication channel";
    return "ORA-00604: error occurred at recursive SQL level 1";
}

Error ToError(PGconn* conn, const PGresult* r, const std::string& context, const std::string& sql)
{
    std::string verb;
    // Takes the first run of letters, at most six, enough for UPDATE; clearing bit 0x20 makes them
    // upper case, so "  update t" gives UPDATE.
    for (size_t i = 0; i < sql.size() && verb.size() < 6; ++i) {
        const char c = sql[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) verb += static_cast<char>(c & ~0x20);
        else if (!verb.empty()) break;
    }
    std::string state = Field(r, PG_DIAG_SQLSTATE);
    std::string native = Field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (native.empty()) native = orbex::Trim(conn ? PQerrorMessage(conn) : "PostgreSQL error");
    native = NamesUpper(state, std::move(native));
    std::string message;
    if (native.rfind("ORA-", 0) == 0) message = native;
    // A connection that is gone, as Oracle names it: lost during this call
    // (ORA-03113), or already lost before it (ORA-03114).
    if (message.empty() && conn && PQstatus(conn) == CONNECTION_BAD && !LostConnection(state)) {
        // Reached only when the result carries no connection-loss SQLSTATE; with one,
        // OracleMessage gives ORA-03113 itself.
        message = std::string(native.find("no connection to the server") != std::string::npos
                                  ? "ORA-03114: not connected to ORACLE"
                                  : "ORA-03113: end-of-file on communication channel") +
                  " (" + native + ")";
    }
    if (message.empty() && state == "42P01") {
        // A sequence that does not exist, read through NEXTVAL or CURRVAL.
        const std::string lowerSql = orbex::AsciiLower(sql);
        // Without a first quote the second search is skipped, and the name stays empty.
        const size_t a = native.find('"'), b = a == std::string::npos ? a : native.find('"', a + 1);
        const std::string name =
            b == std::string::npos ? "" : orbex::AsciiLower(native.substr(a + 1, b - a - 1)); // named upper case above
        // A missing sequence and a missing table share 42P01, so the statement text decides: the
        // name must stand in it as the quoted argument of nextval or currval.
        if (!name.empty() && (lowerSql.find("nextval('" + name + "')") != std::string::npos ||
                              lowerSql.find("currval('" + name + "')") != std::string::npos))
            message = "ORA-02289: sequence does not exist: " + orbex::AsciiUpper(name) + " (" + native +
                      " [SQLSTATE " + state + "])";
    }
    if (message.empty()) {
        message = OracleMessage(state, native, Field(r, PG_DIAG_MESSAGE_DETAIL), Field(r, PG_DIAG_CONSTRAINT_NAME),
                                Field(r, PG_DIAG_SCHEMA_NAME), Field(r, PG_DIAG_TABLE_NAME),
                                Field(r, PG_DIAG_COLUMN_NAME), verb) +
                  " (" + native + (state.empty() ? "" : " [SQLSTATE " + state + "]") + ")";
    }
    // Set only after the message is built: earlier, it would pass for a state sent by the server,
    // skip the ORA-03114 test and show in the brackets. An error without a SQLSTATE thus carries
    // the connection-failure code, 373254.
    if (state.empty()) state = "08006";
    return Error(context.empty() ? message : context + ": " + message, SqlStateCode(state));
}

} // namespace db::postgres
