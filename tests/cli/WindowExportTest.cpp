#include "support/TempDatabase.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct WindowRun
{
    int status;
    std::string output; // stdout and stderr together
};

// "dravel window export ..." as a host program runs it; `environment` holds
// assignments ("A=1") or removals ("-u NAME") for the command.
WindowRun runWindowExport(const std::string &args, const std::string &environment)
{
    const std::string command = "env -u DRAVEL_DATABASE " + environment + " " +
                                std::string(DRAVEL_BINARY) + " window export " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

// A window that cannot be created is one line on stderr and status 2: a
// template that does not read, or no display to show it on.
TEST(WindowExport, CreationFailureIsOneLineAndStatusTwo)
{
    dravel::test::TempDir dir;
    const std::string broken = dir.file("broken.vmt").string();
    std::ofstream(broken, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=x\r\nCreationDate=no es fecha\r\n";
    // A desktop session has a runtime folder; without one Qt warns on stderr.
    const std::string session = "XDG_RUNTIME_DIR=" + dir.path().string();
    struct Case
    {
        std::string environment;
        std::string message;
    } cases[] = {
        {session + " QT_QPA_PLATFORM=offscreen", "fecha"},
        {"-u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + session, "no hay pantalla"},
    };
    const std::string args =
        "--database " + dir.file("none.fdb").string() + " --template " + broken;
    for (const Case &c : cases) {
        const WindowRun run = runWindowExport(args, c.environment);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(run.output.rfind("dravel: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    }
}
