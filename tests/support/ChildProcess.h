#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravel::test {

// A program run with its stdout and stderr on one pipe, so that a test can
// wait for a line, send it a signal and read how it ended.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string> &argv,
                 const std::map<std::string, std::string> &environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Reads until `text` has appeared; false after `timeout`.
    bool waitForOutput(const std::string &text, std::chrono::milliseconds timeout);
    void signal(int signal);
    // Waits for the end: the exit status, or 128 + the signal that killed it
    // (as a shell reports it); -1 when it is still running after `timeout`
    // (it is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    const std::string &output() const { return m_output; }
    pid_t pid() const { return m_pid; }

private:
    bool readSome(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_pipe = -1;
    std::string m_output;
};

// A Firebird server of one test's own on 127.0.0.1, started like the suite's
// (scripts/firebird-test-server), which the test may stop or freeze without
// harm to other tests.
class PrivateServer
{
public:
    explicit PrivateServer(const std::string &scriptsFolder);
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // "127.0.0.1/<port>:" + path
    std::string databaseName(const std::string &path) const { return m_address + ":" + path; }
    const std::string &password() const { return m_password; }
    pid_t pid() const { return m_pid; }
    // Its root: firebird.conf, databases.conf, the security database.
    const std::string &folder() const { return m_folder; }
    // Stops the server as an administrator does: it may let running work
    // finish first.
    void stop();
    // The server dies at once, as in a crash or a pulled cable.
    void crash();

private:
    std::string m_scripts;
    std::string m_folder;
    std::string m_address;
    std::string m_password;
    pid_t m_pid = -1;
};

} // namespace dravel::test
