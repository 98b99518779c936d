// The server backend's connection (see session.h).
#include "platform/db/postgres/session.h"

#include "platform/base/strutils.h"
#include "platform/db/postgres/error.h"
#include "platform/db/postgres/statement.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace db::postgres {

namespace {

ResultHandle Exec(PGconn* conn, const char* sql)
{
    ResultHandle r(PQexec(conn, sql));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw ToError(conn, r.get());
    return r;
}

std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string t = orbex::AsciiUpper(orbex::Trim(list.substr(start, comma - start)));
        if (!t.empty()) out.push_back(t);
        start = comma + 1;
    }
    return out;
}

// A name as the server holds it: folded to lower case unless written with
// lower-case letters, quoted.
std::string ServerName(const std::string& name)
{
    bool lower = false;
    for (char c : name)
        if (c >= 'a' && c <= 'z') lower = true;
    std::string out = "\"";
    for (char c : lower ? name : orbex::AsciiLower(name)) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// A column type as the server names it (format_type) in Oracle's words.
std::string OracleType(const std::string& type)
{
    auto starts = [&](const char* p) { return type.rfind(p, 0) == 0; };
    auto args = [&]() {
        size_t lp = type.find('(');
        return lp == std::string::npos ? std::string() : type.substr(lp, type.find(')') - lp + 1);
    };
    if (starts("numeric")) return "NUMBER" + args();
    if (starts("character varying")) return "VARCHAR2" + args();
    if (starts("character")) return "CHAR" + args();
    if (starts("timestamp") || starts("date")) return "DATE";
    if (starts("integer") || starts("bigint") || starts("smallint")) return "INTEGER";
    if (starts("double precision") || starts("real")) return "FLOAT";
    if (starts("text")) return "CLOB";
    if (starts("bytea")) return "BLOB";
    return orbex::AsciiUpper(type);
}

bool ChangesSchema(const std::string& sql)
{
    size_t i = sql.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return false;
    for (const char* verb : {"CREATE", "ALTER", "DROP", "RENAME"}) {
        const size_t n = std::char_traits<char>::length(verb);
        if (orbex::SameText(sql.substr(i, n), verb)) return true;
    }
    return false;
}

} // namespace

bool IsConnectionUri(const std::string& path)
{
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

PgSession::PgSession(const std::string& uri, const std::string& userName) : user_(userName)
{
    conn_ = PQconnectdb(uri.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = conn_ ? orbex::Trim(PQerrorMessage(conn_)) : "out of memory";
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        throw Error("ORA-12541: cannot connect to the database server (" + msg + ")", SqlStateCode("08001"));
    }
    PQsetClientEncoding(conn_, "UTF8");
    const char* values[] = {user_.c_str()};
    ResultHandle r(PQexecParams(conn_, "SELECT orbex_rt.orbex_session_start($1)", 1, nullptr, values, nullptr,
                                nullptr, 0));
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        Error e = ToError(conn_, r.get(), "Not a database of this system");
        PQfinish(conn_);
        conn_ = nullptr;
        throw e;
    }
    lookup_ = [this](const std::string& o, const std::string& p, const std::string& n) { return routine(o, p, n); };
    columns_ = [this](const std::string& s, const std::string& t, const std::string& c) {
        return columnType(s, t, c);
    };
}

PgSession::~PgSession()
{
    if (conn_) PQfinish(conn_);
}

void PgSession::exec(const char* sql)
{
    if (!conn_) throw Error("The connection is closed");
    Exec(conn_, sql);
}

void PgSession::startTransaction()
{
    if (inTransaction_) throw Error("A transaction is already active");
    exec("BEGIN");
    inTransaction_ = true;
    savepointOpen_ = false;
}

void PgSession::commit()
{
    if (!inTransaction_) throw Error("No transaction is active");
    inTransaction_ = false;
    savepointOpen_ = false;
    exec("COMMIT");
}

void PgSession::rollback()
{
    if (!inTransaction_) throw Error("No transaction is active");
    inTransaction_ = false;
    savepointOpen_ = false;
    exec("ROLLBACK");
}

std::optional<dialect::Routine> PgSession::routine(const std::string& owner, const std::string& package,
                                                   const std::string& name)
{
    if (!routinesRead_) {
        routinesRead_ = true;
        ResultHandle r(PQexec(conn_, "SELECT owner, COALESCE(package_name, ''), routine_name, routine_kind, "
                                     "COALESCE(parameter_names, ''), body FROM orbex.db_routine"));
        if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                dialect::Routine rt;
                rt.owner = orbex::AsciiUpper(PQgetvalue(r.get(), i, 0));
                rt.package = orbex::AsciiUpper(PQgetvalue(r.get(), i, 1));
                rt.name = orbex::AsciiUpper(PQgetvalue(r.get(), i, 2));
                rt.kind = orbex::SameText(PQgetvalue(r.get(), i, 3), "FUNCTION") ? dialect::Routine::Kind::Function
                                                                                  : dialect::Routine::Kind::Procedure;
                rt.params = SplitNames(PQgetvalue(r.get(), i, 4));
                rt.body = PQgetvalue(r.get(), i, 5);
                routines_[{rt.owner, rt.package, rt.name}] = rt;
            }
        }
    }
    auto it = routines_.find({owner, package, name});
    if (it == routines_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> PgSession::columnType(const std::string& schema, const std::string& table,
                                                 const std::string& column)
{
    const std::string key = schema + "." + table;
    auto it = columnTypes_.find(key);
    if (it == columnTypes_.end()) {
        if (table.empty() || !conn_) return std::nullopt;
        std::map<std::string, std::string> types;
        const std::string name =
            (schema.empty() ? "" : (orbex::SameText(schema, "TEMP") ? std::string("pg_temp") : ServerName(schema)) + ".") +
            ServerName(table);
        const char* values[] = {name.c_str()};
        ResultHandle r(PQexecParams(conn_,
                                    "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                                    "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped",
                                    1, nullptr, values, nullptr, nullptr, 0));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) return std::nullopt;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            types[orbex::AsciiUpper(PQgetvalue(r.get(), i, 0))] = OracleType(PQgetvalue(r.get(), i, 1));
        it = columnTypes_.emplace(key, std::move(types)).first;
    }
    auto c = it->second.find(orbex::AsciiUpper(column));
    if (c == it->second.end()) return std::nullopt;
    return c->second;
}

std::unique_ptr<Cursor> PgSession::runPlan(const dialect::Plan& plan, const std::vector<BoundParam>& params,
                                           bool wantCursor)
{
    if (!conn_) throw Error("The connection is closed");
    // Oracle undoes a failed statement alone: inside a transaction each
    // statement has its savepoint; outside one, a statement of several steps
    // is a transaction of its own.
    const bool ownTransaction = !inTransaction_ && plan.steps.size() > 1;
    if (inTransaction_) {
        exec(savepointOpen_ ? "RELEASE SAVEPOINT orbex_statement; SAVEPOINT orbex_statement"
                            : "SAVEPOINT orbex_statement");
        savepointOpen_ = true;
    } else if (ownTransaction) {
        exec("BEGIN");
    }
    std::unique_ptr<Cursor> result;
    int64_t changes = 0;
    PgParams p;
    try {
        for (const dialect::Step& step : plan.steps) {
            BuildParams(step.paramNames, params, p);
            ResultHandle r(PQexecParams(conn_, step.sql.c_str(), static_cast<int>(p.values.size()), p.types.data(),
                                        p.values.data(), p.lengths.data(), p.formats.data(), 0));
            const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw ToError(conn_, r.get(), {}, step.sql);
            const char* affected = PQcmdTuples(r.get());
            if (st == PGRES_COMMAND_OK && affected && *affected) changes += std::strtoll(affected, nullptr, 10);
            if (wantCursor && step.returnsRows) result = std::make_unique<PgCursor>(std::move(r), changes);
        }
    } catch (...) {
        if (inTransaction_) {
            ResultHandle undo(PQexec(conn_, "ROLLBACK TO SAVEPOINT orbex_statement"));
        } else if (ownTransaction) {
            ResultHandle undo(PQexec(conn_, "ROLLBACK"));
        }
        throw;
    }
    if (ownTransaction) exec("COMMIT");
    if (!result && wantCursor) result = std::make_unique<PgCursor>(ResultHandle(), changes);
    if (result) {
        auto* c = static_cast<PgCursor*>(result.get());
        c->setRowsAffected(changes);
    }
    return result;
}

std::unique_ptr<Cursor> PgSession::doExecute(const std::string& sql, const std::vector<BoundParam>& params)
{
    dialect::Plan plan = dialect::Translate(sql, dialect::Backend::PostgreSQL, lookup_, columns_);
    std::unique_ptr<Cursor> c = runPlan(plan, params, true);
    if (ChangesSchema(sql)) columnTypes_.clear();
    return c;
}

int64_t PgSession::doRun(const std::string& sql, const std::vector<BoundParam>& params)
{
    dialect::Plan plan = dialect::Translate(sql, dialect::Backend::PostgreSQL, lookup_, columns_);
    std::unique_ptr<Cursor> c = runPlan(plan, params, true);
    if (ChangesSchema(sql)) columnTypes_.clear();
    return c->rowsAffected();
}

} // namespace db::postgres
