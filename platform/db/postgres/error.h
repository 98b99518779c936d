// PostgreSQL failures as db::Error: the message leads with Oracle's code and
// wording for the failures the system recognises (ORA-00001 for a unique key,
// ORA-01400 for a missing value, ORA-02291/02292 for foreign keys, ORA-03113
// for a connection lost during the call and ORA-03114 for one already lost
// before it, ...), then
// the server's own message in brackets with its SQLSTATE. The native code of
// the error is the SQLSTATE read as a base-36 number (see SqlStateCode()). A
// message that already starts with "ORA-" (raised by the schema's own
// functions) stays as it is.
#pragma once

#include "platform/db/error.h"

#include <string>

struct pg_result;
struct pg_conn;

namespace db::postgres {

// The SQLSTATE "23505" as the number that Error::nativeCode() carries.
int SqlStateCode(const std::string& sqlState);

// The engine's error for a failed result (or, without one, the connection's
// message); `sql` is the statement that failed (its verb picks the wording).
Error ToError(pg_conn* conn, const pg_result* result, const std::string& context = {}, const std::string& sql = {});

// The Oracle message for a SQLSTATE and the server's message (exposed for tests).
std::string OracleMessage(const std::string& sqlState, const std::string& message, const std::string& detail,
                          const std::string& constraint, const std::string& schema, const std::string& table,
                          const std::string& column, const std::string& statement = {});

} // namespace db::postgres
