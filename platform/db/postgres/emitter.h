// The server backend's spelling of the rewritten statements (see
// dialect/emitter.h and emitter.cpp): PostgreSQL's SQL, with the Oracle
// built-ins as PostgreSQL's own functions or the ORBEX_... functions of
// runtime.sql.
#pragma once

#include "platform/db/dialect/emitter.h"

namespace db::postgres {

// The emitter of the server backend, for dialect::Translate.
const dialect::Emitter& Dialect();

} // namespace db::postgres
