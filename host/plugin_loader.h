// Loads liborbexfin.so the way an ERP host does: dlopen, look up the five
// entry points, and at the end LibExit followed by dlclose.
#pragma once

#include "contracts/orbexfin.h"

#include <string>

namespace host {

class Plugin {
public:
    Plugin() = default;
    ~Plugin(); // LibExit (when still loaded) and dlclose
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Loads the library; throws std::runtime_error with dlerror() on failure
    // or when an entry point is missing.
    void load(const std::string& path);
    bool loaded() const { return handle_ != nullptr; }

    // LibExit then dlclose; safe to call twice.
    void unload();

    // Default path: liborbexfin.so next to the running executable, or, when the
    // host is installed and it is not there, in the package's library folder
    // (<prefix>/<libdir>/orbex, found relative to the executable).
    static std::string defaultPath();

    orbexfin_DBSync_fn DBSync = nullptr;
    orbexfin_LibExit_fn LibExit = nullptr;
    orbexfin_ex_especie_titulo_fn ex_especie_titulo = nullptr;
    orbexfin_ex_custodia_fn ex_remessa_custodia_cheque_bradesco = nullptr;
    orbexfin_ex_custodia_fn ex_retorno_custodia_cheque_bradesco = nullptr;

private:
    void* handle_ = nullptr;
};

} // namespace host
