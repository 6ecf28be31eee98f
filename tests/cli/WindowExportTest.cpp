#include "support/TempDatabase.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Ctrl+C (or SIGTERM) with the window open and idle closes it as a person
// would, its placement saved, and the command ends by the signal: status
// 130 or 143 in a shell.
TEST(WindowExport, SignalClosesTheIdleWindowAndEndsByIt)
{
    for (int signal : {SIGINT, SIGTERM}) {
        dravel::test::TempDir dir;
        const std::string templateFile = dir.file("demo.vmt").string();
        std::filesystem::copy_file(std::string(DRAVEL_SAMPLES) + "/demo.vmt", templateFile);
        // The window has read its template once the file is closed again.
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, templateFile.c_str(), IN_CLOSE_NOWRITE), 0);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
            unsetenv("DRAVEL_DATABASE");
            const std::string database = dir.file("none.fdb").string();
            execl(DRAVEL_BINARY, DRAVEL_BINARY, "window", "export", "--database",
                  database.c_str(), "--template", templateFile.c_str(), nullptr);
            _exit(127);
        }
        pollfd ready{watch, POLLIN, 0};
        const bool read = poll(&ready, 1, 60000) == 1;
        close(watch);
        if (read)
            kill(child, signal);
        else
            kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(read) << "the window never read its template";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(std::filesystem::exists(dir.file("DV_IB.ini"))) << "closed without saving";
    }
}
