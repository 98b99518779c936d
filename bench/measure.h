// What the benchmarks measure with: processor time (user + system, from
// getrusage) with the wall clock beside it, medians over rounds, the process's
// resident memory and its peak, and a comparison of two files that does not
// read them whole.
//
// On a machine shared with other work the processor time is the steadier
// figure: both sides of a comparison pay the same system calls, and time spent
// waiting for a core is not counted. The median of several rounds, with the
// order of the two sides alternating, keeps one disturbed round from deciding.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Processor time this process has used so far (user + system), in seconds.
inline double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

inline double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run of something: its processor time and its wall-clock time.
struct Times {
    double cpu = 0, wall = 0;
};

inline Times Measure(const std::function<void()>& f)
{
    const double c0 = CpuSeconds(), w0 = WallSeconds();
    f();
    return {CpuSeconds() - c0, WallSeconds() - w0};
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rounds of one side of a comparison.
struct Samples {
    std::vector<double> cpu, wall;
    void add(const Times& t)
    {
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
    }
    double medianCpu() const { return Median(cpu); }
    double medianWall() const { return Median(wall); }
};

// Resident memory of this process from /proc/self/status, in MB: "VmRSS" now, "VmHWM" the peak.
inline double ResidentMb(const char* which)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kb = -1;
    const size_t n = std::strlen(which);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, which, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
    std::fclose(f);
    return kb / 1024.0;
}

// Starts a new peak (the kernel sets VmHWM back to the present resident size);
// returns that size in MB.
inline double ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return ResidentMb("VmRSS");
}

inline double PeakMb() { return ResidentMb("VmHWM"); }

// Whether two files hold the same bytes, read in 64 KB pieces (a benchmark's
// output may be hundreds of megabytes; reading it whole would be its peak).
// `size` receives the first file's size.
inline bool SameFiles(const std::string& a, const std::string& b, size_t* size = nullptr)
{
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    size_t total = 0;
    std::vector<char> ba(64 * 1024), bb(64 * 1024);
    while (same) {
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        total += na;
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
        if (na < ba.size()) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    if (size) *size = total;
    return same;
}

} // namespace bench
