// The host's screen objects as the custody entry points see them: the export
// receives the address of a host variable that refers to the screen, and the
// library reads the screen's members at the byte offsets of the contract
// between host and plug-in (contracts/orbexfin.h, the host remittance and
// return screens), taken from that header, never repeated here.
//
// What may use it: the custody routines and their tests (which play the host's
// screens with raw bytes at these offsets).
#pragma once

#include "contracts/orbexfin.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace custody {

// The member of type T at `offset` bytes from the start of the screen object
// that the host variable at `hostVariable` refers to.
template <class T>
T MemberAt(void* hostVariable, size_t offset)
{
    char* screen = *static_cast<char**>(hostVariable);
    T value;
    std::memcpy(&value, screen + offset, sizeof value);
    return value;
}

// A dataset member of a host screen, which must be there and open.
inline db::Dataset& RequireDataset(db::Dataset* ds, const char* member)
{
    if (!ds) throw db::Error(std::string(member) + ": no dataset");
    if (!ds->active())
        throw db::Error((ds->name.empty() ? std::string(member) : ds->name) +
                        ": Cannot perform this operation on a closed dataset");
    return *ds;
}

// Host remittance screen.
constexpr size_t kRemessaMainTable = offsetof(orbex_remessa_screen, Q_MainTable); // the batch list
constexpr size_t kRemessaCheques = offsetof(orbex_remessa_screen, Q_RemessaChequesCustodia); // the batch's checks
constexpr size_t kRemessaOutputPath = offsetof(orbex_remessa_screen, remessaPath); // const char*, UTF-8, NUL-terminated

// Host return screen.
constexpr size_t kRetornoMainTable = offsetof(orbex_retorno_screen, MainTable); // the return record being edited
constexpr size_t kRetornoItens = offsetof(orbex_retorno_screen, Q_RetornoCustodia); // the return items (cached updates)

} // namespace custody
