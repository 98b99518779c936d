// The embedded backend's spelling of the rewritten statements (see
// dialect/emitter.h): SQLite's SQL, with the Oracle built-ins as the
// ORBEX_<NAME> functions of functions.h.
#pragma once

#include "platform/db/dialect/emitter.h"

namespace db::sqlite {

// The emitter of the embedded backend, for dialect::Translate.
const dialect::Emitter& Dialect();

} // namespace db::sqlite
