// The statement trace. When the environment variable ORBEX_SQL_TRACE names a
// file, every statement the system sends is appended to it before translation,
// one JSON object per line: {"sql": "...", "params": [["NAME", "value"], ...]}.
// Values are written as text (null as JSON null, dates as "YYYY-MM-DD HH:MM:SS",
// blobs as "<blob N bytes>"). Passwords are masked: the password after every
// IDENTIFIED BY (SET ROLE, ALTER USER) and the value of every parameter whose
// name contains PASSWORD or SENHA (or is PWD).
#pragma once

#include "platform/db/session.h"

#include <string>
#include <utility>
#include <vector>

namespace db {

struct TraceRecord {
    std::string sql;
    std::vector<std::pair<std::string, std::string>> params; // null values as "<null>"
};

// Appends one record when tracing is on (the variable as it stands at each call).
void TraceStatement(const std::string& sql, const std::vector<BoundParam>& params);
void TraceStatement(const std::string& sql, ParamRange params);

// Reads a trace file back (for tests and tools).
std::vector<TraceRecord> ReadTrace(const std::string& path);

// The text with the SET ROLE password masked.
std::string MaskSecrets(const std::string& sql);

} // namespace db
