#pragma once

#include <string>
#include <vector>

namespace dravel::bench {

struct ChildRun
{
    int exitCode = -1;  // 128 + signal number when a signal ended it
    long maxRssKb = 0;  // ru_maxrss from wait4
    double seconds = 0; // wall time from fork to reaping
};

// Forks, execs `argv` (searched on PATH) and waits for it. `stdoutPath`,
// when given, receives the child's standard output. Throws
// std::runtime_error when the fork fails; a program that cannot be executed
// ends with exit code 127.
//
// At exec Linux carries the forking process's high-water mark into the
// child's ru_maxrss, which is then at least the caller's peak: the figure is
// the child's own only when the caller is small (a wrapper). A big caller
// has the child report its VmHWM instead.
ChildRun runChild(const std::vector<std::string> &argv, const std::string &stdoutPath = {});

// This process's resident high-water mark (VmHWM), in kB.
long ownPeakRssKb();

} // namespace dravel::bench
