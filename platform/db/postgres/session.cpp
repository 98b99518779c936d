// The server backend's connection (see session.h).
#include "platform/db/postgres/session.h"

#include "platform/base/strutils.h"
#include "platform/db/postgres/emitter.h"
#include "platform/db/postgres/error.h"
#include "platform/db/postgres/statement.h"
#include "platform/db/injected_fault.h"
#include "platform/db/trace.h"

#include <libpq-fe.h>

#include <cassert>
#include <cstdlib>
#include <optional>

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
    if (streaming_) streaming_->orphan();
    streaming_ = nullptr;
    if (conn_) PQfinish(conn_);
}

pg_conn* PgSession::connection()
{
    settle();
    return conn_;
}

void PgSession::exec(const char* sql)
{
    if (!conn_) throw Error("The connection is closed");
    settle();
    Exec(conn_, sql);
}

ResultHandle PgSession::nextRow(PgCursor& cursor)
{
    assert(streaming_ == &cursor);
    (void)cursor;
    ResultHandle r(PQgetResult(conn_));
    if (!r) endStream(ToError(conn_, nullptr)); // the connection broke
    switch (PQresultStatus(r.get())) {
    case PGRES_SINGLE_TUPLE:
        return r;
    case PGRES_TUPLES_OK: // the end of the rows (a result of none)
        endStream(std::nullopt);
        return nullptr;
    default:
        endStream(ToError(conn_, r.get(), {}, streamSql_));
        return nullptr; // not reached: endStream() threw
    }
}

void PgSession::endStream(std::optional<Error> failure)
{
    assert(streaming_);
    streaming_->streamEnded();
    streaming_ = nullptr;
    streamSql_.clear();
    const bool broken = PQstatus(conn_) != CONNECTION_OK;
    if (!broken) {
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest); // the end of the step's results
        for (int i = 0; i < streamTail_; ++i) {
            ResultHandle r(PQgetResult(conn_));
            if (!r) {
                if (!failure) failure = ToError(conn_, nullptr);
                break;
            }
            const ExecStatusType st = PQresultStatus(r.get());
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_PIPELINE_ABORTED && !failure)
                failure = ToError(conn_, r.get());
            while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
        }
        for (int i = 0; i < 2 * streamTail_ + 4 && PQstatus(conn_) == CONNECTION_OK; ++i) {
            ResultHandle r(PQgetResult(conn_));
            if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
        }
    }
    PQexitPipelineMode(conn_);
    if (failure) {
        if (streamUndo_ && PQstatus(conn_) == CONNECTION_OK) ResultHandle undone(PQexec(conn_, streamUndo_));
        throw *failure;
    }
}

void PgSession::dropStream(PgCursor& cursor) noexcept
{
    assert(streaming_ == &cursor);
    (void)cursor;
    try {
        // What has arrived is read; a query still sending rows is asked to stop.
        // More input is taken only once what has arrived is used up: libpq
        // moves its whole unread buffer on every PQconsumeInput, so taking
        // input per row would cost the square of a large result.
        bool cancelled = false;
        while (streaming_) {
            if (!cancelled && PQisBusy(conn_) && PQconsumeInput(conn_) && PQisBusy(conn_)) {
                cancelled = true;
                if (PGcancel* c = PQgetCancel(conn_)) {
                    char message[256];
                    PQcancel(c, message, sizeof message);
                    PQfreeCancel(c);
                }
            }
            ResultHandle r = nextRow(*streaming_);
            (void)r;
        }
    } catch (...) {
        // The query ended with a failure (its cancellation): the statement was undone; nobody wants its rows.
    }
    streaming_ = nullptr;
}

void PgSession::startTransaction()
{
    if (inTransaction_) throw Error("A transaction is already active");
    settle();
    exec("BEGIN");
    inTransaction_ = true;
}

void PgSession::commit()
{
    if (!inTransaction_) throw Error("No transaction is active");
    InjectedFault(orbex::fault::Point::Commit);
    settle();
    inTransaction_ = false;
    exec("COMMIT");
}

void PgSession::rollback()
{
    if (!inTransaction_) throw Error("No transaction is active");
    settle();
    inTransaction_ = false;
    exec("ROLLBACK");
}

std::optional<dialect::Routine> PgSession::routine(const std::string& owner, const std::string& package,
                                                   const std::string& name)
{
    if (!routinesRead_) {
        settle();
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
        settle();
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
                                           bool wantCursor, bool stream)
{
    try {
        return runPlanOnce(plan, params, wantCursor, stream);
    } catch (const StalePrepared&) {
        // A kept statement whose rows changed shape (its table was made
        // anew): the failure undid the statement and forgot it; it is
        // prepared again from its text.
        return runPlanOnce(plan, params, wantCursor, stream);
    }
}

std::unique_ptr<Cursor> PgSession::runPlanOnce(const dialect::Plan& plan, const std::vector<BoundParam>& params,
                                               bool wantCursor, bool stream)
{
    if (!conn_) throw Error("The connection is closed");
    settle();
    // Oracle undoes a failed statement alone: inside a transaction each
    // statement runs under a savepoint released after it; outside one, a
    // statement of several steps is a transaction of its own. The savepoint
    // (or BEGIN), the steps and the release (or COMMIT) go to the server in
    // one round trip (a pipeline); only a failure costs one more, to undo.
    const bool ownTransaction = !inTransaction_ && plan.steps.size() > 1;
    const char* before = inTransaction_ ? "SAVEPOINT orbex_statement" : ownTransaction ? "BEGIN" : nullptr;
    const char* after = inTransaction_ ? "RELEASE SAVEPOINT orbex_statement" : ownTransaction ? "COMMIT" : nullptr;
    const char* undo = inTransaction_ ? "ROLLBACK TO SAVEPOINT orbex_statement; RELEASE SAVEPOINT orbex_statement"
                                      : ownTransaction ? "ROLLBACK" : nullptr;
    std::vector<PgParams> bound(plan.steps.size());
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        if (plan.steps[i].secrets.empty()) {
            BuildParams(plan.steps[i].paramNames, params, bound[i]);
            continue;
        }
        // The values the step binds itself (a role's password) join the caller's.
        std::vector<BoundParam> withSecrets = params;
        for (const auto& [name, text] : plan.steps[i].secrets)
            withSecrets.push_back({name, Value(text), FieldType::String});
        BuildParams(plan.steps[i].paramNames, withSecrets, bound[i]);
    }

    // Each step runs as a statement prepared on the server, kept per text and
    // parameter types; one not prepared yet is prepared in the same round trip.
    if (prepared_.size() + plan.steps.size() > kMaxPreparedStatements) {
        exec("DEALLOCATE ALL");
        prepared_.clear();
    }
    struct Sent {
        enum Kind { Around, Prepare, Step } kind;
        size_t step = 0;
    };
    std::vector<Sent> sent;
    std::vector<std::string> keys(plan.steps.size()), names(plan.steps.size());
    if (!PQenterPipelineMode(conn_)) throw ToError(conn_, nullptr);
    bool ok = true;
    auto around = [&](const char* sql) {
        if (!sql || !ok) return;
        ok = PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        sent.push_back({Sent::Around});
    };
    around(before);
    for (size_t i = 0; ok && i < plan.steps.size(); ++i) {
        const PgParams& p = bound[i];
        keys[i] = plan.steps[i].sql;
        keys[i].push_back('\0');
        keys[i].append(reinterpret_cast<const char*>(p.types.data()), p.types.size() * sizeof(unsigned int));
        auto it = prepared_.find(keys[i]);
        if (it != prepared_.end()) {
            names[i] = it->second;
        } else {
            names[i] = "orbex_" + std::to_string(++preparedCount_);
            ok = PQsendPrepare(conn_, names[i].c_str(), plan.steps[i].sql.c_str(), static_cast<int>(p.types.size()),
                               p.types.data()) == 1;
            sent.push_back({Sent::Prepare, i});
        }
        ok = ok && PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(p.values.size()), p.values.data(),
                                       p.lengths.data(), p.formats.data(), 0) == 1;
        sent.push_back({Sent::Step, i});
    }
    around(after);
    ok = ok && PQpipelineSync(conn_) == 1;
    if (!ok) {
        Error e = ToError(conn_, nullptr);
        PQexitPipelineMode(conn_);
        throw e;
    }

    // The results in the order sent: the first failure is the statement's
    // error; what follows it the server skipped (PGRES_PIPELINE_ABORTED).
    std::unique_ptr<Cursor> result;
    int64_t changes = 0;
    std::optional<Error> failure;
    bool stale = false;
    std::string forget; // a stale statement's name
    // A query of one step streams its rows (single-row mode): the cursor
    // reads them, then the rest of the pipeline (see endStream()).
    stream = stream && wantCursor && plan.steps.size() == 1 && plan.steps[0].returnsRows;
    for (size_t k = 0; k < sent.size(); ++k) {
        const Sent& q = sent[k];
        const bool streamed = stream && q.kind == Sent::Step && !failure;
        if (streamed) PQsetSingleRowMode(conn_);
        ResultHandle r(PQgetResult(conn_));
        if (streamed && r && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
            auto cursor = std::make_unique<PgCursor>(std::move(r), *this);
            cursor->setRowsAffected(changes);
            streaming_ = cursor.get();
            streamTail_ = static_cast<int>(sent.size() - k - 1);
            streamUndo_ = undo;
            streamSql_ = plan.steps[q.step].sql;
            return cursor;
        }
        if (!r) { // the connection broke
            if (!failure) failure = ToError(conn_, nullptr);
            break;
        }
        const ExecStatusType st = PQresultStatus(r.get());
        if ((st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && !failure) {
            if (q.kind == Sent::Prepare) {
                prepared_[keys[q.step]] = names[q.step];
            } else if (q.kind == Sent::Step) {
                const char* affected = PQcmdTuples(r.get());
                if (st == PGRES_COMMAND_OK && affected && *affected) changes += std::strtoll(affected, nullptr, 10);
                if (wantCursor && plan.steps[q.step].returnsRows)
                    result = std::make_unique<PgCursor>(std::move(r), changes);
            }
        } else if (st != PGRES_PIPELINE_ABORTED && !failure) {
            failure = ToError(conn_, r.get(), {}, q.kind == Sent::Around ? std::string() : plan.steps[q.step].sql);
            // "cached plan must not change result type": the kept statement is stale.
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            if (q.kind == Sent::Step && state && std::string(state) == "0A000" &&
                prepared_.count(keys[q.step])) {
                stale = true;
                prepared_.erase(keys[q.step]);
                forget = names[q.step];
            }
        }
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest); // the end of this query's results
    }
    // Up to the pipeline's end (its sync), unless the connection broke.
    for (size_t i = 0; i < 2 * sent.size() + 4 && PQstatus(conn_) == CONNECTION_OK; ++i) {
        ResultHandle r(PQgetResult(conn_));
        if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
    }
    PQexitPipelineMode(conn_);
    if (failure) {
        result.reset();
        if (undo) ResultHandle undone(PQexec(conn_, undo));
        if (!forget.empty()) ResultHandle gone(PQexec(conn_, ("DEALLOCATE " + forget).c_str()));
        if (stale) throw StalePrepared{};
        throw *failure;
    }
    if (!result && wantCursor) result = std::make_unique<PgCursor>(ResultHandle(), changes);
    if (result) {
        auto* c = static_cast<PgCursor*>(result.get());
        c->setRowsAffected(changes);
    }
    return result;
}

std::unique_ptr<Cursor> PgSession::runText(const std::string& sql, const std::vector<BoundParam>& params,
                                           bool stream)
{
    settle();
    std::unique_ptr<Cursor> c;
    auto it = plans_.find(sql);
    if (it != plans_.end()) {
        c = runPlan(it->second, params, true, stream);
    } else {
        dialect::Plan p = dialect::Translate(sql, Dialect(), lookup_, columns_);
        if (MaskSecrets(sql) != sql) { // a statement with a password (SET ROLE ... IDENTIFIED BY) is not kept
            c = runPlan(p, params, true, stream);
        } else {
            if (plans_.size() >= kMaxCachedPlans) plans_.clear();
            c = runPlan(plans_.emplace(sql, std::move(p)).first->second, params, true, stream);
        }
    }
    // The plans were made with the column types the session knew.
    if (dialect::ChangesSchema(sql)) {
        columnTypes_.clear();
        plans_.clear();
    }
    return c;
}

std::unique_ptr<Cursor> PgSession::doExecute(const std::string& sql, const std::vector<BoundParam>& params)
{
    return runText(sql, params, true);
}

int64_t PgSession::doRun(const std::string& sql, const std::vector<BoundParam>& params)
{
    return runText(sql, params, false)->rowsAffected();
}

} // namespace db::postgres
