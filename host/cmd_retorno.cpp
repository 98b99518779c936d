// orbex-host retorno DIR (--return ID | --account SEQUENCIAL_CONTA_CORRENTE) --file PATH [--dry-run]:
// imports a custody return file into return record ID, or into a new return
// record of the current account. The host's return screen is built with the
// return-file list positioned on the record (its file name set) and the
// record's return items with cached updates; inside one transaction the
// plug-in imports the file (ex_retorno_custodia_cheque_bradesco) and the host
// commits; a refusal rolls everything back (exit 1).
//
// --dry-run runs the same import in a transaction that is always rolled back
// and prints what it would do (RetornoScreen::preview); the exit status is the
// import's verdict (0 it would import, 1 it would refuse).
//
// Ctrl-C (SIGINT) or SIGTERM during the import cancels it at the next
// progress report: everything is rolled back, exit 130.
#include "host/custody_jobs.h"
#include "host/host_commands.h"
#include "host/host_session.h"
#include "host/job_progress.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace host {

namespace {

std::string Amount(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

void PrintPreview(const RetornoScreen::Preview& p, const std::string& file)
{
    std::cout << "Dry run of " << file << " (nothing stored)\n";
    std::cout << "Lines read: " << p.lines << "\n";
    std::cout << "Checks matched: " << (p.byKey + p.byCode) << " (" << p.byKey << " by item key, " << p.byCode
              << " by magnetic code)\n";
    int checks = 0;
    double total = 0;
    for (const RetornoScreen::Preview::Batch& b : p.batches) {
        std::cout << "Batch " << b.batch << ": " << b.checks << " checks, " << Amount(b.amount) << "\n";
        checks += b.checks;
        total += b.amount;
    }
    if (p.refused)
        std::cout << "Verdict: refused at line " << p.refusalLine << ": " << p.refusal << std::endl;
    else
        std::cout << "Verdict: would import " << checks << " items, total " << Amount(total) << ", into "
                  << (p.retorno > 0 ? "return " + std::to_string(p.retorno) : std::string("a new return record"))
                  << std::endl;
}

int RunRetorno(const CommandLine& cl)
{
    if (cl.has("return") == cl.has("account"))
        throw UsageError("retorno needs either --return ID or --account SEQUENCIAL_CONTA_CORRENTE");
    if (!cl.has("file") || cl.value("file").empty()) throw UsageError("retorno needs --file PATH");
    const long long id = cl.has("return") ? cl.positiveValue("return") : 0;
    const long long conta = cl.has("account") ? cl.positiveValue("account") : 0;
    const std::string file = cl.value("file");
    const bool dryRun = cl.has("dry-run");

    // Watching from before the plug-in is loaded: a cancel that comes early
    // takes effect at the first report.
    TerminalProgress progress("retorno", CountLines(file));
    return RunWithPlugin(cl, [&](HostSession& session) {
        RetornoScreen screen(session);
        try {
            if (dryRun) {
                const RetornoScreen::Preview p = screen.preview(id, conta, file, &progress);
                PrintPreview(p, file);
                return p.refused ? ExitRefused : ExitOk;
            }
            orbex::JobWatchScope watching(&progress);
            const RetornoScreen::Result r = screen.import(id, conta, file);
            std::cout << "Return " << r.retorno << " imported: " << file << " (" << r.items << " items stored)"
                      << std::endl;
            return ExitOk;
        } catch (const JobCancelled& e) {
            std::cerr << "orbex-host: retorno " << e.what() << std::endl;
            return ExitCancelled;
        }
    });
}

const RegisterCommand kRetorno({"retorno",
                                "retorno DIR (--return ID | --account SEQUENCIAL_CONTA_CORRENTE) --file PATH "
                                "[--dry-run] [--user NAME] [--language N] [--company N] [--plugin PATH]",
                                1,
                                {"return", "account", "file"},
                                {"dry-run"},
                                true,
                                RunRetorno});

} // namespace

} // namespace host
