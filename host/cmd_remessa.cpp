// orbex-host remessa DIR --batch ID --out PATH [--sent-at 'YYYY-MM-DD HH:MM:SS']:
// sends one custody batch. The host's remittance screen is built with the
// batch list of the batch's own situation, positioned on the batch, its send
// date and time set, and the batch's checks open; the plug-in writes the file
// (ex_remessa_custodia_cheque_bradesco) into a working folder beside the
// target, inside the host's transaction that records the batch as sent; the
// file is put in place once that is committed. A send to the same folder that
// a killed run left unfinished is finished first, and said on standard error
// (a batch whose interrupted send is completed so counts as sent). A batch
// already sent is sent again only with --resend (exit 3 without it, and no
// file). A refused file name is the plug-in's: exit 1.
#include "host/custody_jobs.h"
#include "host/host_commands.h"
#include "host/host_session.h"
#include "host/job_progress.h"

#include "platform/base/datetime.h"
#include "platform/base/strutils.h"
#include "platform/db/dataset.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace host {

namespace {

int RunRemessa(const CommandLine& cl)
{
    if (!cl.has("batch") || !cl.has("out")) throw UsageError("remessa needs --batch ID and --out PATH");
    const long long batch = cl.positiveValue("batch");
    const std::string out = cl.value("out");
    double sentAt = 0;
    if (cl.has("sent-at")) {
        if (!orbex::ParseIsoDateTime(cl.value("sent-at"), sentAt))
            throw UsageError("--sent-at needs 'YYYY-MM-DD HH:MM:SS'");
    } else {
        sentAt = orbex::Now();
    }

    return RunWithPlugin(cl, [&](HostSession& session) {
        // A send to this folder that a killed run left unfinished is finished
        // first: put in place when its batch was recorded as sent, else undone.
        bool finished = false;
        {
            RemessaScreen screen(session);
            for (const RemessaScreen::Interrupted& i : screen.finishInterrupted(out)) {
                if (i.completed)
                    std::cerr << "WARNING: an interrupted send of custody batch " << i.batch
                              << " was completed: its file is now in place at " << i.path << std::endl;
                else
                    std::cerr << "WARNING: an interrupted send of custody batch " << i.batch
                              << " was undone: the batch was not recorded as sent with that file, which was "
                                 "removed (" << i.path << " was not written)" << std::endl;
                if (i.completed && i.batch == batch) finished = true;
            }
        }
        if (finished && !cl.has("resend")) {
            std::cout << "Batch " << batch << " sent: the interrupted send was completed" << std::endl;
            return ExitOk;
        }
        std::string situacao;
        {
            db::Query q;
            q.databaseName = HostSession::kAlias;
            q.sql().setText("SELECT SITUACAO FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID");
            q.paramByName("ID").setAsFloat(static_cast<double>(batch));
            q.open();
            if (q.isEmpty()) throw std::runtime_error("custody batch " + std::to_string(batch) + " does not exist");
            situacao = q.fieldByName("SITUACAO").asString();
        }
        RemessaScreen screen(session);
        screen.openBatches(situacao);
        if (!screen.locate(batch))
            throw std::runtime_error("custody batch " + std::to_string(batch) +
                                     " is not listed (its current account is not active)");
        // Progress on a terminal; Ctrl-C cancels and leaves the batch as it was.
        TerminalProgress progress("remessa", RemittanceLines(batch));
        RemessaScreen::Result r;
        try {
            orbex::JobWatchScope watching(&progress);
            r = screen.send(out, sentAt, cl.has("resend"));
        } catch (const JobCancelled& e) {
            std::cerr << "orbex-host: remessa " << e.what() << std::endl;
            return ExitCancelled;
        }
        char total[64];
        std::snprintf(total, sizeof total, "%.2f", r.total);
        std::cout << "Batch " << r.batch << " sent: " << r.path << " (" << r.checks << " checks, total " << total << ")"
                  << std::endl;
        return ExitOk;
    });
}

const RegisterCommand
    kRemessa({"remessa",
              "remessa DIR --batch ID --out PATH [--sent-at 'YYYY-MM-DD HH:MM:SS'] [--resend] [--user NAME] "
              "[--language N] [--company N] [--plugin PATH]",
              1,
              {"batch", "out", "sent-at"},
              {"resend"},
              true,
              RunRemessa});

} // namespace

} // namespace host
