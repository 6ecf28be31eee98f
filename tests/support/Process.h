#pragma once

#include <string>

namespace dravel::test {

struct ProcessRun
{
    int status;         // the exit status, -1 when the process did not exit
    std::string output; // stdout and stderr together
};

// Runs a shell command line and waits for it.
ProcessRun runProcess(const std::string &commandLine);

} // namespace dravel::test
