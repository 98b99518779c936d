// The host's job progress (see job_progress.h).
#include "host/job_progress.h"

#include "host/host_session.h"

#include "platform/db/dataset.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

// Counts a job's lines beforehand and, while it runs, redraws one progress line and turns a signal
// into an exception. The handler only sets g_cancel; the next progress() call sees it and throws
// from ordinary code, so the job's stack unwinds normally. The flag and the handlers belong to the
// whole process, so two watchers must not be alive together.
volatile std::sig_atomic_t g_cancel = 0;

extern "C" void OnCancelSignal(int) { g_cancel = 1; }

} // namespace

long long CountLines(const std::string& path)
{
    // O_NONBLOCK keeps open() from hanging on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    static char buf[1 << 16];
    long long lines = 0;
    // Starting as a line end makes an empty file count 0.
    char last = '\n';
    bool cr = false; // the previous byte was CR: a following LF ends no line
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n' && !cr) ++lines;
            cr = c == '\r';
            if (cr) ++lines;
            last = c;
        }
    }
    ::close(fd);
    // For "a\r\nb" the CR counts one, the LF is skipped and the unfinished "b" adds one: 2.
    if (last != '\n' && last != '\r') ++lines;
    return lines;
}

long long RemittanceLines(long long batch)
{
    db::Query q;
    q.databaseName = HostSession::kAlias;
    q.sql().setText("SELECT COUNT(1) QUANTIDADE FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM WHERE ID_CUSTODIA_CHEQUE = :ID");
    q.paramByName("ID").setAsFloat(static_cast<double>(batch));
    q.open();
    const long long n = q.fieldByName("QUANTIDADE").asInteger();
    q.close();
    return n + 2;
}

TerminalProgress::TerminalProgress(std::string label, long long total)
    : label_(std::move(label)), total_(total), show_(total >= kProgressFromLines && ::isatty(STDERR_FILENO))
{
    g_cancel = 0;
    struct sigaction sa {};
    sa.sa_handler = OnCancelSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

TerminalProgress::~TerminalProgress()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (shown_) std::fputs("\n", stderr);
}

void TerminalProgress::progress(long long done)
{
    if (show_) {
        std::fprintf(stderr, "\r%s: %lld/%lld linhas", label_.c_str(), done, total_);
        std::fflush(stderr);
        shown_ = true;
    }
    // Tested even when nothing is drawn, so short or redirected jobs can be cancelled too.
    if (g_cancel) throw JobCancelled(done, total_);
}

} // namespace host
