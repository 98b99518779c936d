// The installed job watcher (see job_watch.h).
#include "platform/base/job_watch.h"

namespace orbex {

namespace {
JobWatch* g_watch = nullptr;
}

JobWatch* CurrentJobWatch() { return g_watch; }

JobWatch* SetJobWatch(JobWatch* w)
{
    JobWatch* prev = g_watch;
    g_watch = w;
    return prev;
}

} // namespace orbex
