// Measuring helpers shared by the benchmarks.
//
// Costs are taken as processor time (user + system of the process, from
// getrusage) with the wall clock beside it: the machine may be loaded by
// other work, which the wall clock feels and the processor time does not.
// Figures are medians over rounds. A floor is the database's own cost: the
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
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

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
inline Cost Measure(const std::function<void()>& work)
{
    Stopwatch w;
    work();
    return w.elapsed();
}

// Costs of several rounds; the figure is the median of each clock.
class Samples {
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
    Samples work, window, floor;
    Samples gridOpen; // of the work, the grid's dataset opening (OpenSpans)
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
