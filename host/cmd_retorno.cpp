// orbex-host retorno DIR (--return ID | --account SEQUENCIAL_CONTA_CORRENTE) --file PATH:
// imports a custody return file into return record ID, or into a new return
// record of the current account. The host's return screen is built with the
// return-file list positioned on the record (its file name set) and the
// record's return items with cached updates; inside one transaction the
// plug-in imports the file (ex_retorno_custodia_cheque_bradesco) and the host
// commits; a refusal rolls everything back (exit 1).
#include "host/custody_jobs.h"
#include "host/host_commands.h"
#include "host/host_session.h"

#include <iostream>
#include <stdexcept>

namespace host {

namespace {

int RunRetorno(const CommandLine& cl)
{
    if (cl.has("return") == cl.has("account"))
        throw UsageError("retorno needs either --return ID or --account SEQUENCIAL_CONTA_CORRENTE");
    if (!cl.has("file") || cl.value("file").empty()) throw UsageError("retorno needs --file PATH");
    const long long id = cl.has("return") ? cl.positiveValue("return") : 0;
    const long long conta = cl.has("account") ? cl.positiveValue("account") : 0;
    const std::string file = cl.value("file");

    return RunWithPlugin(cl, [&](HostSession& session) {
        RetornoScreen screen(session);
        const RetornoScreen::Result r = screen.import(id, conta, file);
        std::cout << "Return " << r.retorno << " imported: " << file << " (" << r.items << " items stored)"
                  << std::endl;
        return ExitOk;
    });
}

const RegisterCommand kRetorno({"retorno",
                                "retorno DIR (--return ID | --account SEQUENCIAL_CONTA_CORRENTE) --file PATH "
                                "[--user NAME] [--language N] [--company N] [--plugin PATH]",
                                1,
                                {"return", "account", "file"},
                                {},
                                true,
                                RunRetorno});

} // namespace

} // namespace host
