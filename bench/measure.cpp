// Runs a command and records its wall time and peak resident memory. Kept
// free of the project's libraries: the child's ru_maxrss is never below
// this process's own peak, so it must stay far below what it measures.

#include "Process.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fputs("usage: measure REPORT -- COMMAND [ARGS...]\n"
                   "REPORT receives \"seconds peak_kb exit_code\"\n",
                   stderr);
        return 2;
    }
    try {
        auto run = dravel::bench::runChild(std::vector<std::string>(argv + 3, argv + argc));
        std::FILE *report = std::fopen(argv[1], "w");
        if (!report ||
            std::fprintf(report, "%.6f %ld %d\n", run.seconds, run.maxRssKb, run.exitCode) < 0 ||
            std::fclose(report) != 0) {
            std::perror(argv[1]);
            return 2;
        }
        return run.exitCode;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "measure: %s\n", e.what());
        return 2;
    }
}
