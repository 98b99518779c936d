// The plug-in's boundary: the five entry points with C linkage (the only
// symbols liborbexfin.so exports), the load-time start-up when the host
// loads the library and the release of what is left when it unloads it.
//
// This file is linked after the system's static library, so every static
// initialiser of the system has run when the start-up below runs.
#pragma GCC visibility push(default)
#include "contracts/orbexfin.h"
#pragma GCC visibility pop

#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"
#include "plugin/OrbexFin.h"

#include <cstdio>

extern "C" {

void DBSync(void* /*unused1*/, void* handle, void* /*unused2*/) { orbexfin::DBSync(static_cast<db::Session*>(handle)); }

void LibExit(void) { orbexfin::LibExit(); }

void ex_especie_titulo(void* /*unused*/, unsigned char modal) { orbexfin::ex_especie_titulo(modal != 0); }

void ex_remessa_custodia_cheque_bradesco(void* hostVar)
{
    orbexfin::CheckAvailable();
    GeraArquivoRemessa(hostVar);
}

void ex_retorno_custodia_cheque_bradesco(void* hostVar)
{
    orbexfin::CheckAvailable();
    ImportaArquivoRetorno(hostVar);
}

} // extern "C"

namespace {

__attribute__((constructor)) void OrbexFinLoad()
{
    orbexfin::Startup();
    // Nothing can be thrown out of the loader: the failure is kept, told on
    // standard error, and every entry point refuses to run.
    if (!orbexfin::StartupError().empty())
        std::fprintf(stderr, "liborbexfin: start-up failed: %s\n", orbexfin::StartupError().c_str());
}

__attribute__((destructor)) void OrbexFinUnload() { orbexfin::Unload(); }

} // namespace
