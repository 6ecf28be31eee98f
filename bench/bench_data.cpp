// The fixtures the shell benchmarks need, made with the project's own code
// so that they match what the product reads and writes.

#include "BenchTable.h"
#include "IsqlScript.h"

#include "db/Error.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char usage[] = "usage: bench_data create DATABASE ROWS\n"
                     "       bench_data template FILE.vmt\n"
                     "       bench_data isql-script FILE.vmd SCRIPT.sql\n"
                     "       bench_data count DATABASE\n";

int run(const std::vector<std::string> &args)
{
    using namespace dravel::bench;
    if (args.size() == 3 && args[0] == "create") {
        // stoll throws on text that is no number or does not fit, and main turns that into exit
        // code 1.
        createBenchDatabase(args[1], std::stoll(args[2]));
    } else if (args.size() == 2 && args[0] == "template") {
        writeBenchTemplate(args[1]);
    } else if (args.size() == 3 && args[0] == "isql-script") {
        std::printf("%lld\n", writeIsqlScript(args[1], args[2]));
    } else if (args.size() == 2 && args[0] == "count") {
        // int64_t is plain long on 64-bit Linux, while %lld wants long long, hence the cast.
        std::printf("%lld\n", static_cast<long long>(countBenchRows(args[1])));
    } else {
        std::fputs(usage, stderr);
        // 2 marks a wrong command line, apart from the 1 that main returns when a command throws.
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // The program name is dropped, so args[0] is the subcommand and counts in the sizes run
        // tests: create DATABASE ROWS is 3.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_data: %s\n", e.what());
        return 1;
    }
}
