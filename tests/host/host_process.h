// Runs the orbex-host program as a separate process, as a user or a script
// would, and collects its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hosttest {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string HostPath() { return std::string(ORBEX_BUILD_DIR) + "/bin/orbex-host"; }

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// In a forked child: standard input from inPath, output and errors to their
// files, `env` added, then orbex-host with `args`. Never returns.
[[noreturn]] inline void ExecHost(const std::string& inPath, const std::string& outPath, const std::string& errPath,
                                  const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    const std::string program = HostPath();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Runs orbex-host with `args`, `input` on standard input and the extra
// environment entries ("NAME=value").
inline Result RunHost(const std::vector<std::string>& args, const std::string& input = {},
                      const std::vector<std::string>& env = {})
{
    namespace fs = std::filesystem;
    const std::string base = (fs::temp_directory_path() / ("orbex_host_run_" + std::to_string(getpid()))).string();
    const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    Result r;
    pid_t pid = fork();
    if (pid == 0) { ExecHost(inPath, outPath, errPath, args, env); }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    fs::remove(inPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

// An orbex-host process started and not yet waited for (several may run at
// once, each with its own output files).
struct Running {
    pid_t pid = -1;
    std::string outPath, errPath;
};

inline Running StartHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    namespace fs = std::filesystem;
    static int started = 0;
    const std::string base = (fs::temp_directory_path() /
                              ("orbex_host_started_" + std::to_string(getpid()) + "_" + std::to_string(++started)))
                                 .string();
    Running r{-1, base + ".out", base + ".err"};
    r.pid = fork();
    if (r.pid == 0) { ExecHost("/dev/null", r.outPath, r.errPath, args, env); }
    return r;
}

// Waits until the process has stopped itself (SIGSTOP); false when it ended instead.
inline bool WaitUntilStopped(const Running& r)
{
    int status = 0;
    return waitpid(r.pid, &status, WUNTRACED) == r.pid && WIFSTOPPED(status);
}

// Waits for the end of the process and collects what it wrote.
inline Result WaitHost(const Running& r)
{
    Result result;
    int status = 0;
    waitpid(r.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(r.outPath);
    result.err = ReadAll(r.errPath);
    std::filesystem::remove(r.outPath);
    std::filesystem::remove(r.errPath);
    return result;
}

} // namespace hosttest
