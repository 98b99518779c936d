// The update object's statements (see update_statement.h).
#include "platform/db/update_statement.h"

namespace db::detail {

void RunUpdate(Dataset& ds, UpdateSQL* u, UpdateKind kind, const Row& values, const Row* asRead)
{
    UpdateStatement(ds, u, kind).run(values, asRead);
}

} // namespace db::detail
