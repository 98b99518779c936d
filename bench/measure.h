// What the benchmarks measure with: processor time (user + system, from
// getrusage) with the wall clock beside it, medians over rounds, the process's
// resident memory and its peak, and a comparison of two files that does not
// read them whole.
//
// On a machine shared with other work the processor time is the steadier
// figure: both sides of a comparison pay the same system calls, and time spent
// waiting for a core is not counted. The median of several rounds, with the
// order of the two sides alternating, keeps one disturbed round from deciding.
//
// For the forms' benchmarks: costs in milliseconds (Cost, Stopwatch,
// MeasureMs, CostSamples), and floors that are the database's own cost: the
// statements a form sent, read back from the statement trace
// (ORBEX_SQL_TRACE) and replayed as they were sent through the engine's
// session, reading as many rows as the form read.
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/row.h"
#include "platform/db/session.h"
#include "platform/db/trace.h"
#include "platform/db/value.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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

// ---- Costs ------------------------------------------------------------------------------------

// Milliseconds of processor time and of wall clock.
struct Cost {
    double cpu = 0, wall = 0;
    Cost& operator+=(const Cost& o)
    {
        cpu += o.cpu;
        wall += o.wall;
        return *this;
    }
};
inline Cost operator+(Cost a, const Cost& b) { return a += b; }
inline Cost operator-(const Cost& a, const Cost& b) { return {a.cpu - b.cpu, a.wall - b.wall}; }

// Processor time the process has used so far (user + system), in milliseconds.
inline double ProcessCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_stime.tv_sec)) * 1e3 +
           (static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec)) / 1e3;
}

inline double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The costs since it was started.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        cpu0_ = ProcessCpuMs();
        wall0_ = WallMs();
    }
    Cost elapsed() const { return {ProcessCpuMs() - cpu0_, WallMs() - wall0_}; }

private:
    double cpu0_ = 0, wall0_ = 0;
};

// The cost of `work`.
inline Cost MeasureMs(const std::function<void()>& work)
{
    Stopwatch w;
    work();
    return w.elapsed();
}

// Costs of several rounds; the figure is the median of each clock.
class CostSamples {
public:
    void add(const Cost& c) { v_.push_back(c); }
    bool empty() const { return v_.empty(); }
    Cost median() const
    {
        if (v_.empty()) return {};
        std::vector<double> cpu, wall;
        for (const Cost& c : v_) {
            cpu.push_back(c.cpu);
            wall.push_back(c.wall);
        }
        return {Mid(cpu), Mid(wall)};
    }

private:
    static double Mid(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::vector<Cost> v_;
};

// Peak resident memory of the process so far, in kB.
inline long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The time a dataset spends opening, added up: from its beforeOpen to its
// afterOpen, that is the statement, its first row and what the controls
// bound to it do as it opens (a grid reads its page and lays out its
// columns). The dataset's own handlers run as before, outside the span.
class OpenSpans {
public:
    explicit OpenSpans(db::Dataset& d) : d_(d), before_(d.beforeOpen), after_(d.afterOpen)
    {
        d.beforeOpen = [this](db::Dataset& x) {
            if (before_) before_(x);
            w_.restart();
        };
        d.afterOpen = [this](db::Dataset& x) {
            total_ += w_.elapsed();
            if (after_) after_(x);
        };
    }
    ~OpenSpans()
    {
        d_.beforeOpen = before_;
        d_.afterOpen = after_;
    }
    OpenSpans(const OpenSpans&) = delete;
    OpenSpans& operator=(const OpenSpans&) = delete;
    // The time added up since the last take.
    Cost take()
    {
        const Cost c = total_;
        total_ = {};
        return c;
    }

private:
    db::Dataset& d_;
    db::Dataset::Event before_, after_;
    Stopwatch w_;
    Cost total_;
};

// ---- Statement trace and replay ----------------------------------------------------------------

// Records the statements sent between start() and stop() into a file of its own.
class TraceRecorder {
public:
    explicit TraceRecorder(std::string path) : path_(std::move(path)) {}
    ~TraceRecorder()
    {
        unsetenv("ORBEX_SQL_TRACE");
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    void start()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        setenv("ORBEX_SQL_TRACE", path_.c_str(), 1);
    }
    std::vector<db::TraceRecord> stop()
    {
        unsetenv("ORBEX_SQL_TRACE");
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) return {};
        return db::ReadTrace(path_);
    }

private:
    std::string path_;
};

// What one operation of a form sent: the statements in order, and how many
// rows the form read of each (a dataset reads one as it opens; the grid's
// statement as many as the grid fetched).
struct Sent {
    std::vector<db::TraceRecord> statements;
    std::vector<int> rows;
};

// The statements of `records` with one row read of each, except the last one
// whose text is `gridSql`: `gridRows` rows of that one.
inline Sent WithGridRows(std::vector<db::TraceRecord> records, const std::string& gridSql, int gridRows)
{
    Sent s;
    s.rows.assign(records.size(), 1);
    for (size_t i = records.size(); i-- > 0;)
        if (records[i].sql == gridSql) {
            s.rows[i] = gridRows;
            break;
        }
    s.statements = std::move(records);
    return s;
}

// The statements sent more than once (same text, same values), each once.
inline std::vector<std::string> SentTwice(const std::vector<db::TraceRecord>& records)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            if (records[i].sql == records[j].sql && records[i].params == records[j].params) {
                if (std::find(out.begin(), out.end(), records[i].sql) == out.end()) out.push_back(records[i].sql);
                break;
            }
    return out;
}

// The parameters of a traced statement as the session takes them (values as text).
inline std::vector<db::BoundParam> TracedParams(const db::TraceRecord& r)
{
    std::vector<db::BoundParam> out;
    for (const auto& p : r.params) {
        db::BoundParam b;
        b.name = p.first;
        if (p.second != "<null>") b.value = db::Value(p.second);
        out.push_back(std::move(b));
    }
    return out;
}

// Runs the statements through the session as they were sent, reading the
// given number of rows of each; returns the rows read in all.
inline long Replay(db::Session& session, const Sent& sent)
{
    long read = 0;
    db::RowBuilder row;
    for (size_t i = 0; i < sent.statements.size(); ++i) {
        const db::TraceRecord& r = sent.statements[i];
        std::unique_ptr<db::Cursor> c = session.execute(r.sql, TracedParams(r));
        for (int n = 0; n < sent.rows[i] && c->fetchRow(row); ++n) ++read;
    }
    return read;
}

// One line: a statement shortened for printing.
inline std::string Shown(const std::string& sql, size_t max = 110)
{
    std::string s;
    bool space = false;
    for (char ch : sql) {
        const bool ws = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
        if (ws) {
            space = !s.empty();
            continue;
        }
        if (space) s += ' ';
        space = false;
        s += ch;
    }
    return s.size() > max ? s.substr(0, max - 3) + "..." : s;
}

// ---- Figures of a form's operation -----------------------------------------------------------

// One operation of a form, over the rounds: its database work (the part that
// sends the statements and reads the rows, grid included), the window's own
// cost (showing, laying out, painting a page: it has no database
// counterpart, so it stays out of the ratio) and the floor.
struct Operation {
    std::string name;
    CostSamples work, window, floor;
    CostSamples gridOpen; // of the work, the grid's dataset opening (OpenSpans)
    int rows = 0;                   // rows the form read of the grid's statement
    size_t statements = 0;          // statements it sent
    std::vector<std::string> twice; // statements it sent twice

    double ratio() const
    {
        const double f = floor.median().cpu;
        return f > 0 ? work.median().cpu / f : 0.0;
    }
    void print() const
    {
        const Cost w = work.median(), f = floor.median(), win = window.median();
        std::printf("  %-22s database work %8.2f ms cpu (%8.2f wall), floor %8.2f ms cpu (%8.2f wall), ratio %.2f "
                    "(wall %.2f)\n",
                    name.c_str(), w.cpu, w.wall, f.cpu, f.wall, ratio(), f.wall > 0 ? w.wall / f.wall : 0.0);
        std::printf("  %-22s window %8.2f ms cpu (%8.2f wall); %zu statement(s), %d row(s) read of the grid's\n", "",
                    win.cpu, win.wall, statements, rows);
        if (!gridOpen.empty()) {
            const Cost g = gridOpen.median();
            std::printf("  %-22s of the work, the grid's query opening (statement, first rows, the grid's page and "
                        "columns) %8.2f ms cpu (%8.2f wall)\n",
                        "", g.cpu, g.wall);
        }
        for (const std::string& s : twice) std::printf("  %-22s SENT TWICE: %s\n", "", Shown(s).c_str());
    }
};

} // namespace bench
