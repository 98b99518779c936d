// SQLite failures as db::Error (see error.h), and the two small helpers that
// run SQL through them.
#include "platform/db/sqlite/error.h"

#include "platform/db/sqlite/handles.h"

#include <sqlite3.h>

#include <cstring>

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

} // namespace

Error ToError(const std::string& message, int nativeCode, const std::string& context)
{
    return Error(context.empty() ? message : context + ": " + message, nativeCode);
}

Error ToError(sqlite3* conn, int rc, const std::string& context)
{
    return ToError(NativeMessage(conn, rc), NativeCode(conn, rc), context);
}

void Throw(sqlite3* conn, int rc, const std::string& context) { throw ToError(conn, rc, context); }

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
    if (rc != SQLITE_OK) {
        if (message) throw ToError(message.get(), NativeCode(conn, rc), context);
        Throw(conn, rc, context);
    }
}

} // namespace db::sqlite
