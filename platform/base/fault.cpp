// Injected faults (see fault.h).
#include "platform/base/fault.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orbex::fault {

namespace {

// -1 when no fault is armed, else the Point armed.
std::atomic<int> armed{-1};
std::atomic<long long> target{0};
std::atomic<long long> counted{0};
std::atomic<bool> fired{false};
std::atomic<bool> environmentArmed{false};
std::once_flag fromEnvironment;

void ReadEnvironment()
{
    const char* setting = std::getenv("ORBEX_FAULT");
    if (!setting) return;
    const char* colon = std::strchr(setting, ':');
    if (!colon) return;
    const std::string kind(setting, colon);
    char* end = nullptr;
    const long long n = std::strtoll(colon + 1, &end, 10);
    if (n < 1 || !end || *end) return;
    for (Point p : {Point::Statement, Point::Commit, Point::Write})
        if (kind == Name(p)) {
            armed = -1;
            counted = 0;
            fired = false;
            target = n;
            armed = static_cast<int>(p);
            environmentArmed = true;
        }
}

} // namespace

void Arm(Point point, long long n)
{
    std::call_once(fromEnvironment, [] {}); // an explicit arming wins over the environment
    environmentArmed = false;
    armed = -1;
    counted = 0;
    fired = false;
    target = n;
    armed = static_cast<int>(point);
}

void Disarm()
{
    std::call_once(fromEnvironment, [] {});
    armed = -1;
    counted = 0;
    fired = false;
}

bool Fired() { return fired; }

long long Counted() { return counted; }

bool Hit(Point point)
{
    std::call_once(fromEnvironment, ReadEnvironment);
    if (armed.load(std::memory_order_relaxed) != static_cast<int>(point)) return false;
    if (++counted != target) return false;
    int expected = static_cast<int>(point);
    if (!armed.compare_exchange_strong(expected, -1)) return false;
    fired = true;
    // A child process armed by its environment tells the test that armed it
    // that the fault was reached (a run that fails no point is the walk's end).
    if (environmentArmed)
        std::fprintf(stderr, "orbex: injected fault at %s %lld\n", Name(point), counted.load());
    return true;
}

const char* Name(Point point)
{
    switch (point) {
    case Point::Statement: return "statement";
    case Point::Commit: return "commit";
    case Point::Write: return "write";
    }
    return "";
}

} // namespace orbex::fault
