/*
 * Runs a command through the shell and reads its output to the end before pclose() collects the
 * exit status.
 */
#include "Process.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace dravel::test {

ProcessRun runProcess(const std::string &commandLine)
{
    FILE *pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    // A shell ended by a signal has no exit code, so it gives -1 too.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace dravel::test
