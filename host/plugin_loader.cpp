// dlopen/dlsym/dlclose of the plug-in (see plugin_loader.h).
#include "host/plugin_loader.h"

#include "host/host_commands.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

// Binds a shared library's entry points to function pointers and later releases them. load()
// resolves the names through Lookup, which throws on the first one missing, and stores the handle
// only once all are found. unload() clears the handle and the pointers, runs LibExit and then
// closes the library.
template <typename Fn>
Fn Lookup(void* handle, const char* name)
{
    dlerror();
    void* sym = dlsym(handle, name);
    if (!sym) throw std::runtime_error(std::string("the plug-in does not export ") + name);
    return reinterpret_cast<Fn>(sym);
}

} // namespace

// unload() throws when LibExit fails, and an exception leaving a destructor would end the process,
// so that failure is dropped here.
Plugin::~Plugin()
{
    try {
        unload();
    } catch (...) {
        // Nothing sensible to do while unwinding.
    }
}

std::string Plugin::defaultPath()
{
    const std::string beside = ExecutableDir() + "/liborbexfin.so";
#ifdef ORBEX_PLUGIN_RELDIR
    // Installed: the plug-in in the package's library folder, relative to the host.
    std::error_code ec;
    // The error_code overload reports a failed check as false instead of throwing. If neither file
    // exists, the path beside the host is returned and load() names it in its error.
    if (!std::filesystem::exists(beside, ec)) {
        const std::string installed = ExecutableDir() + "/" ORBEX_PLUGIN_RELDIR "/liborbexfin.so";
        if (std::filesystem::exists(installed, ec)) return installed;
    }
#endif
    return beside;
}

void Plugin::load(const std::string& path)
{
    if (handle_) throw std::runtime_error("the plug-in is already loaded");
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* err = dlerror();
        throw std::runtime_error("cannot load the plug-in " + path + ": " + (err ? err : "unknown error"));
    }
    try {
        DBSync = Lookup<orbexfin_DBSync_fn>(h, "DBSync");
        LibExit = Lookup<orbexfin_LibExit_fn>(h, "LibExit");
        ex_especie_titulo = Lookup<orbexfin_ex_especie_titulo_fn>(h, "ex_especie_titulo");
        ex_remessa_custodia_cheque_bradesco = Lookup<orbexfin_ex_custodia_fn>(h, "ex_remessa_custodia_cheque_bradesco");
        ex_retorno_custodia_cheque_bradesco = Lookup<orbexfin_ex_custodia_fn>(h, "ex_retorno_custodia_cheque_bradesco");
    } catch (...) {
        dlclose(h);
        throw;
    }
    handle_ = h;
}

void Plugin::unload()
{
    if (!handle_) return;
    void* h = handle_;
    // Cleared before LibExit runs, so a later call, such as the destructor's after a failure,
    // returns at once.
    handle_ = nullptr;
    auto libExit = LibExit;
    DBSync = nullptr;
    LibExit = nullptr;
    ex_especie_titulo = nullptr;
    ex_remessa_custodia_cheque_bradesco = nullptr;
    ex_retorno_custodia_cheque_bradesco = nullptr;
    // An exception raised by the plug-in must not outlive its code: keep the
    // message, unload, then report it.
    std::string failure;
    try {
        libExit();
    } catch (const std::exception& e) {
        failure = std::string("LibExit failed: ") + e.what();
    } catch (...) {
        failure = "LibExit failed";
    }
    // The catch blocks have ended, so the plug-in's exception object was destroyed while its code
    // was still mapped.
    dlclose(h);
    if (!failure.empty()) throw std::runtime_error(failure);
}

} // namespace host
