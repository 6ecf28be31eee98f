/*
 * Runs programs for the tests and gathers what they print. A fork sends the child's stdout and
 * stderr into one pipe; readSome moves what has arrived into the output buffer, which
 * waitForOutput searches and wait fills until the child has ended. PrivateServer drives the server
 * script through such children and reads the server's address, password and process id from the
 * script's export lines.
 */
#include "ChildProcess.h"

#include "TempDatabase.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dravel::test {

// The program is started by execv, which does not search PATH, so argv[0] must be a path. The
// variables are added to the inherited environment, in the child alone.
ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::map<std::string, std::string> &environment)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // The child starts with the default dispositions and no blocked signals.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio flushing that the child copied from the test
        // process. 127 is what a shell reports for a command it cannot find.
        _exit(127);
    }
    // With its own write end open, the parent would never see the end of the pipe.
    close(fds[1]);
    m_pipe = fds[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_pipe >= 0)
        close(m_pipe);
}

bool ChildProcess::readSome(std::chrono::milliseconds timeout)
{
    pollfd p{m_pipe, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    std::array<char, 4096> buffer;
    ssize_t n = read(m_pipe, buffer.data(), buffer.size());
    if (n <= 0)
        return false;
    m_output.append(buffer.data(), static_cast<size_t>(n));
    return true;
}

bool ChildProcess::waitForOutput(const std::string &text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_output.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!readSome(left) && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return true;
}

void ChildProcess::signal(int signal)
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Emptying the pipe keeps a child that prints a lot from blocking on it and never ending.
        while (readSome(std::chrono::milliseconds(0))) {
        }
        int status = 0;
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // The id is free for reuse once reaped, so signal and the destructor must not use it
            // again.
            m_pid = -1;
            // Fetches what was printed between the last read and the end, without waiting for the
            // pipe to close, as a process left behind by the child may still hold it open.
            while (readSome(std::chrono::milliseconds(0))) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        readSome(std::chrono::milliseconds(50));
    }
}

namespace {

// From "export FB_SERVER_PID=4242" and a line end this returns "4242".
std::string valueOf(const std::string &output, const std::string &name)
{
    std::string key = "export " + name + "=";
    size_t at = output.find(key);
    if (at == std::string::npos)
        throw std::runtime_error("the private server did not start: " + output);
    at += key.size();
    return output.substr(at, output.find('\n', at) - at);
}

} // namespace

PrivateServer::PrivateServer(const std::string &scriptsFolder) : m_scripts(scriptsFolder)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dravel-server-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    ChildProcess start({"/bin/bash", m_scripts + "/firebird-test-server", "start", m_folder});
    if (start.wait(std::chrono::seconds(60)) != 0)
        throw std::runtime_error("the private server did not start: " + start.output());
    m_address = valueOf(start.output(), "DRAVEL_TEST_SERVER");
    m_password = valueOf(start.output(), "ISC_PASSWORD");
    m_pid = std::stoi(valueOf(start.output(), "FB_SERVER_PID"));
}

PrivateServer::~PrivateServer()
{
    stop();
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void PrivateServer::stop()
{
    if (m_pid <= 0)
        return;
    // A frozen server must be able to end.
    kill(m_pid, SIGCONT);
    ChildProcess stop(
        {"/bin/bash", m_scripts + "/firebird-test-server", "stop", std::to_string(m_pid)});
    stop.wait(std::chrono::seconds(30));
    m_pid = -1;
}

void PrivateServer::crash()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // Makes a later stop, also the one in the destructor, return at once.
    m_pid = -1;
}

} // namespace dravel::test
