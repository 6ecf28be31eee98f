#include "support/TempDatabase.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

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
    const std::string command =
        "env -u DRAVEL_DATABASE QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + dir.path().string() +
        " " + std::string(DRAVEL_BINARY) + " window " + args + " 2>" + errFile;
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    std::ifstream errStream(errFile);
    std::string err((std::istreambuf_iterator<char>(errStream)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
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
