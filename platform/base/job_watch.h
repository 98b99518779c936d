// Watching a long file job from outside: the routine that reads or writes a
// big file tells whoever installed a watcher how far it got (every
// `step()` lines, so that a job without a watcher, or with one, pays one
// comparison per line), and asks it whether to run as a preview.
//
// A watcher is installed by the program that runs the job (a host's progress
// dialog, its preview of an import) for the duration of one call; the job's
// code looks it up with CurrentJobWatch(). Without one nothing is reported
// and nothing changes.
//
// Cancelling: a watcher's progress() may throw; the job lets the exception
// travel and leaves its work undone, as after any other failure (the caller
// rolls back).
#pragma once

#include <string>

namespace orbex {

class JobWatch {
public:
    virtual ~JobWatch() = default;

    // How many lines between two calls of progress().
    virtual long long step() const { return 4096; }
    // `done` lines of the file handled so far.
    virtual void progress(long long done) { (void)done; }

    // A preview: the job runs every check it would run and stores what it
    // would store, but draws no value from a database sequence (it numbers
    // what it stores with keys below zero instead); the caller rolls back.
    virtual bool preview() const { return false; }

    // A line of a return file matched to the stored item `item`, by the
    // item key the remittance wrote (byKey) or by the check's magnetic code.
    virtual void matched(long long line, bool byKey, long long item)
    {
        (void)line;
        (void)byKey;
        (void)item;
    }
    // How the job ended: `refused` with its text at `line`, or done after
    // reading `line` lines.
    virtual void finished(bool refused, const std::string& text, long long line)
    {
        (void)refused;
        (void)text;
        (void)line;
    }
};

// The watcher installed, or null.
JobWatch* CurrentJobWatch();
// Installs `w` (null: none) and returns the one it replaces.
JobWatch* SetJobWatch(JobWatch* w);

// Installs a watcher for the lifetime of the scope.
class JobWatchScope {
public:
    explicit JobWatchScope(JobWatch* w) : prev_(SetJobWatch(w)) {}
    ~JobWatchScope() { SetJobWatch(prev_); }
    JobWatchScope(const JobWatchScope&) = delete;
    JobWatchScope& operator=(const JobWatchScope&) = delete;

private:
    JobWatch* prev_;
};

} // namespace orbex
