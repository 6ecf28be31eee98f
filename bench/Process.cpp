/*
 * Runs a program as a child and reports its exit code, wall time and peak memory; it can also read
 * this process's own peak from /proc. The argument array is built first, then come the fork, the
 * exec in the child and wait4 in the parent, which yields status and resource usage in one call.
 */
#include "Process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel::bench {

ChildRun runChild(const std::vector<std::string> &argv, const std::string &stdoutPath)
{
    // Built before the fork: the child may only call async-signal-safe
    // functions until exec.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        if (!stdoutPath.empty()) {
            int fd = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                _exit(127);
        }
        execvp(args[0], args.data());
        // Unlike exit, _exit leaves the stdio buffers copied by the fork unflushed, so the
        // parent's pending output is not written twice.
        _exit(127);
    }

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    // Exit code 3 stays 3; death by SIGKILL, signal 9, becomes 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

long ownPeakRssKb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        // Other lines do not match and leave kb at 0, which is also the answer when there is no
        // VmHWM line.
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

} // namespace dravel::bench
