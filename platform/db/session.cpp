// Opening a session from NAME=VALUE parameters, and the traced entry point
// through which every statement goes down to its backend.
#include "platform/db/session.h"

#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/injected_fault.h"
#include "platform/db/postgres/session.h"
#include "platform/db/sqlite/session.h"
#include "platform/db/trace.h"

#include <functional>

namespace db {

namespace {

// Opens a session on the backend that the NAME=VALUE lines select, and passes statements from the
// public calls down to it. Each public execute or run traces the statement, lets fault injection
// throw, and then calls its do... counterpart, so an injected failure is traced but never reaches
// the backend. The fallbacks here lead into one another: a range becomes a vector, doRun goes
// through doExecute, and a prepared statement calls the session's doRun.
std::string Param(const std::vector<std::string>& params, const std::string& name)
{
    for (const auto& line : params) {
        // Only the first '=' splits the line, so "PATH=a=b" gives "a=b". The first matching name
        // wins, and its value keeps its spaces; a missing name and an empty value look the same to
        // the caller.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (orbex::SameText(orbex::Trim(line.substr(0, eq)), name)) return line.substr(eq + 1);
    }
    return {};
}

} // namespace

std::unique_ptr<Session> Session::open(const std::vector<std::string>& params)
{
    std::string backend = orbex::AsciiLower(orbex::Trim(Param(params, "BACKEND")));
    std::string path = Param(params, "PATH");
    if (path.empty()) path = Param(params, "SERVER NAME");
    // Oracle keeps unquoted user names in upper case, and so does USER.
    std::string user = orbex::AsciiUpper(orbex::Trim(Param(params, "USER NAME")));
    if (user.empty()) user = "ORBEX";
    // A connection URI picks the server backend only when BACKEND is empty; an explicit "sqlite"
    // keeps its backend whatever the path. This test has to precede the next one, which takes
    // every remaining empty BACKEND.
    if (backend == "postgres" || backend == "postgresql" || (backend.empty() && postgres::IsConnectionUri(path)))
        return std::make_unique<postgres::PgSession>(path, user);
    if (backend.empty() || backend == "sqlite") return std::make_unique<sqlite::SqliteSession>(path, user);
    throw Error("Database backend not available: " + backend);
}

std::unique_ptr<Cursor> Session::execute(const std::string& sql, const std::vector<BoundParam>& params)
{
    TraceStatement(sql, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doExecute(sql, params);
}

int64_t Session::run(const std::string& sql, const std::vector<BoundParam>& params)
{
    TraceStatement(sql, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doRun(sql, params);
}

std::unique_ptr<Cursor> Session::execute(const std::string& sql, ParamRange params)
{
    TraceStatement(sql, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doExecuteRange(sql, params);
}

int64_t Session::run(const std::string& sql, ParamRange params)
{
    TraceStatement(sql, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doRunRange(sql, params);
}

// Does nothing unless the fault point is hit. A commit fails with code 1114 and any other point
// with 1115, each carrying the count in its text so that the failing call can be found.
void InjectedFault(orbex::fault::Point point)
{
    if (!orbex::fault::Hit(point)) return;
    const std::string n = std::to_string(orbex::fault::Counted());
    if (point == orbex::fault::Point::Commit)
        throw Error("ORA-01114: IO error writing block to file (fault injected at commit " + n + ")", 1114);
    throw Error("ORA-01115: IO error reading block from file (fault injected at statement " + n + ")", 1115);
}

std::vector<BoundParam> ParamRange::toVector() const
{
    std::vector<BoundParam> v;
    v.reserve(size_);
    for (size_t i = 0; i < size_; ++i) v.push_back((*this)[i]);
    return v;
}

std::unique_ptr<Cursor> Session::doExecuteRange(const std::string& sql, ParamRange params)
{
    // Goes to doExecute, not the public execute, which would trace the statement and test the
    // fault point a second time.
    return doExecute(sql, params.toVector());
}

int64_t Session::doRunRange(const std::string& sql, ParamRange params) { return doRun(sql, params.toVector()); }

int64_t PreparedStatement::run(const std::vector<BoundParam>& params)
{
    TraceStatement(sql_, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doRun(params);
}

int64_t PreparedStatement::run(ParamRange params)
{
    TraceStatement(sql_, params);
    InjectedFault(orbex::fault::Point::Statement);
    return doRunRange(params);
}

int64_t PreparedStatement::doRunRange(ParamRange params) { return doRun(params.toVector()); }

std::unique_ptr<PreparedStatement> Session::prepare(const std::string& sql) { return doPrepare(sql); }

// Prepares nothing ahead: the returned object keeps the SQL text and hands it to the session again
// on each run. It holds a plain pointer to the session, so it must not be run after the session is
// gone.
std::unique_ptr<PreparedStatement> Session::doPrepare(const std::string& sql)
{
    class EachTime : public PreparedStatement {
    public:
        EachTime(std::string sql, std::function<int64_t(const std::string&, const std::vector<BoundParam>&)> run)
            : PreparedStatement(std::move(sql)), run_(std::move(run))
        {}

    protected:
        int64_t doRun(const std::vector<BoundParam>& params) override { return run_(sql(), params); }

    private:
        std::function<int64_t(const std::string&, const std::vector<BoundParam>&)> run_;
    };
    // Calls doRun because PreparedStatement::run has already traced the statement and tested for a
    // fault.
    return std::make_unique<EachTime>(
        sql, [this](const std::string& s, const std::vector<BoundParam>& p) { return doRun(s, p); });
}

// Fetches the row as Values and repacks them, at the cost of a temporary vector per row. At the
// end of the rows the builder is left as it was.
bool Cursor::fetchRow(RowBuilder& row)
{
    std::vector<Value> values;
    if (!fetch(values)) return false;
    row.setRow(values);
    return true;
}

int64_t Session::doRun(const std::string& sql, const std::vector<BoundParam>& params)
{
    // The cursor is a temporary: the count is read first, then the cursor is destroyed with any
    // rows it still has.
    return doExecute(sql, params)->rowsAffected();
}

} // namespace db
