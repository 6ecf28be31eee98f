#include "support/Process.h"
#include "support/TempDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

struct WindowRun
{
    int status;
    std::string out;
    std::string err;
};

// Runs "dravel window ..." as a host program would, on the offscreen
// platform, with stdout and stderr apart.
WindowRun runWindow(const std::string &args, const dravel::test::TempDir &dir)
{
    const std::string errFile = dir.file("stderr.txt").string();
    // A desktop session has a runtime folder; without one Qt warns on stderr.
    const dravel::test::ProcessRun run = dravel::test::runProcess(
        "(env -u DRAVEL_DATABASE QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + dir.path().string() +
        " " + DRAVEL_BINARY + " window " + args + " 2>" + errFile + ")");
    std::ifstream errStream(errFile);
    std::string err((std::istreambuf_iterator<char>(errStream)), std::istreambuf_iterator<char>());
    return {run.status, run.output, err};
}

} // namespace

// The builder cannot be shown without its database: the entry point's
// failure reaches the command as one line on stderr and status 2.
TEST(WindowCommand, BuilderConnectionFailureIsOneLineAndStatusTwo)
{
    dravel::test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    const std::string missing = dir.file("missing.fdb").string();
    for (const std::string &args : {"builder --database " + missing, std::string("builder")}) {
        const WindowRun run = runWindow(args, dir);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        ASSERT_FALSE(run.err.empty()) << args;
        EXPECT_EQ(run.err.rfind("dravel: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}
