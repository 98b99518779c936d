// The engine's side of the injected faults (platform/base/fault.h): the
// session raises the fault armed for a statement or a commit as the database
// error a real failure there would raise.
//
// Used by the session's entry points and the backends' commits only.
#pragma once

#include "platform/base/fault.h"

namespace db {

// Raises the injected fault when this statement or commit is the one armed: a
// db::Error with Oracle's code for a failed read (a statement: ORA-01115) or
// write (a commit: ORA-01114) of the database's files, so that callers meet
// it as they would meet a real failure of the database.
void InjectedFault(orbex::fault::Point point);

} // namespace db
