#pragma once

#include "UniqueFd.h"
#include "VistaPaths.h"

#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace display {
class TVantrel;
}

namespace display::test {

// A fresh data folder for one test, named through the environment variable the program
// reads; the variable's earlier value comes back at the end.
class DataFolder
{
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    std::string path() const;
    std::string filePath(std::string_view name) const;
    TVistaPaths paths() const { return TVistaPaths(); }
    void writeFile(std::string_view name, std::string_view bytes) const;
    // The whole file, or nothing when it does not exist.
    std::optional<std::string> readFile(std::string_view name) const;
    std::optional<std::string> log() const { return readFile("display.log"); }

private:
    QTemporaryDir m_folder;
    std::optional<std::string> m_previous;
};

// A pseudo-terminal pair standing in for the display: the program opens the slave by its
// path, the test reads what reached the display from the master.
class Pty
{
public:
    Pty();
    std::string slavePath() const { return m_slavePath; }
    // Bytes that arrived since the last call, up to and including `marker`; fails the test
    // when the marker does not come.
    std::string readThrough(std::string_view marker);
    // Hangs the line up, so that the next write to the slave fails.
    void closeMaster() { m_master.reset(); }
    // Whether the terminal refuses further opens (TIOCEXCL), as seen through the test's own
    // slave descriptor, which keeps the terminal alive after the program closes its own.
    bool exclusive() const;

private:
    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
    std::string m_pending;
};

// Runs `action`, then sends a marker through the component, and returns the bytes the
// display received in between: exactly what the action sent, nothing more.
std::string sentBy(TVantrel &vantrel, Pty &pty, const std::function<void()> &action);

std::string bytes(std::initializer_list<int> values);
std::string hex(std::string_view bytes);

// The log line a failure leaves, without its time stamp: "dd/mm/yyyy hh:mm:ss | " is checked
// to be there and taken off; the rest, the CR LF included, is returned. Fails the test on a
// line that does not start with a well-formed time stamp.
std::string withoutTimeStamp(std::string_view line);
// The lines of a log, each still ending with CR LF.
std::vector<std::string> logLines(std::string_view log);

} // namespace display::test
