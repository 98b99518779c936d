// Progress of the host's long file jobs: the number of lines of a file, a
// job watcher for the command line (a progress line on standard error when
// it is a terminal; Ctrl-C cancels) and the cancellation both the command
// line and the windows raise.
#pragma once

#include "platform/base/job_watch.h"

#include <stdexcept>
#include <string>

namespace host {

// From this number of lines on a job shows its progress.
inline constexpr long long kProgressFromLines = 5000;

// Raised from a watcher's progress() when the user cancels: the job stops,
// the host rolls back and says so.
class JobCancelled : public std::runtime_error {
public:
    JobCancelled(long long line, long long total)
        : std::runtime_error("cancelled at line " + std::to_string(line) + " of " + std::to_string(total) +
                             ": nothing was stored"),
          line(line), total(total)
    {}
    long long line;
    long long total;
};

// The lines of a file as the custody readers count them (a last line
// without its line end counts); 0 for a file that cannot be read.
long long CountLines(const std::string& path);

// The lines of the remittance file of custody batch `batch`: its checks, a
// header and a trailer (on the host's connection).
long long RemittanceLines(long long batch);

// The command line's watcher: on a terminal, a line "LABEL: N/T linhas"
// rewritten in place on standard error for files of kProgressFromLines lines
// or more. While it is alive SIGINT and SIGTERM cancel the job at its next
// report (JobCancelled) instead of ending the process.
class TerminalProgress : public orbex::JobWatch {
public:
    TerminalProgress(std::string label, long long total);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void progress(long long done) override;

private:
    std::string label_;
    long long total_;
    bool show_;
    bool shown_ = false;
};

} // namespace host
