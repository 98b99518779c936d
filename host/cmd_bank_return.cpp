// orbex-host bank-return REMITTANCE --out PATH [--without-keys N]: the bank's
// part, for demonstrations and tests: the custody return file that answers a
// remittance file (see WriteBankReturn). With --without-keys N the last N
// check lines carry no custody item key, so the importer finds them by their
// magnetic code. No database.
#include "host/custody_jobs.h"
#include "host/host_commands.h"

#include <iostream>

namespace host {

namespace {

int RunBankReturn(const CommandLine& cl)
{
    if (!cl.has("out") || cl.value("out").empty()) throw UsageError("bank-return needs --out PATH");
    const int withoutKeys = cl.intValue("without-keys", 0);
    if (withoutKeys < 0) throw UsageError("--without-keys needs a whole number of at least 0");
    const int checks = WriteBankReturn(cl.positionals.at(0), cl.value("out"), withoutKeys);
    std::cout << "Return file written: " << cl.value("out") << " (" << checks << " checks)" << std::endl;
    return ExitOk;
}

const RegisterCommand kBankReturn({"bank-return",
                                   "bank-return REMITTANCE --out PATH [--without-keys N]",
                                   1,
                                   {"out", "without-keys"},
                                   {},
                                   false,
                                   RunBankReturn});

} // namespace

} // namespace host
