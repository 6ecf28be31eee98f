/*
 * Provides what the display tests share: a temporary data folder announced through the
 * environment, a pseudo-terminal in place of the serial display, and helpers for bytes and log
 * lines. The code under test writes to the slave side by its path, and the test reads the master
 * side. sentBy() ties the two together by sending a marker after the action and reading up to it,
 * so no test has to guess how long to wait.
 */
#include "Fixtures.h"

#include "HexText.h"
#include "Vantrel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace display::test {

namespace {

// A guard against hanging forever, not a measure: every byte is normally there at once.
constexpr int readGuardMilliseconds = 10000;
// The array also holds the closing NUL, so the marker itself is sizeof marker - 1, or 8 bytes.
constexpr char marker[] = "\xFE\xEDMARK\xFE\xED";

} // namespace

DataFolder::DataFolder()
{
    if (const char *previous = std::getenv(dataDirEnvironmentVariable))
        m_previous = previous;
    // Not an ASSERT, which returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(m_folder.isValid());
    setenv(dataDirEnvironmentVariable, path().c_str(), 1);
}

// A variable that was not set before is removed again rather than left empty.
DataFolder::~DataFolder()
{
    if (m_previous)
        setenv(dataDirEnvironmentVariable, m_previous->c_str(), 1);
    else
        unsetenv(dataDirEnvironmentVariable);
}

std::string DataFolder::path() const
{
    return m_folder.path().toStdString();
}

std::string DataFolder::filePath(std::string_view name) const
{
    return path() + "/" + std::string(name);
}

void DataFolder::writeFile(std::string_view name, std::string_view bytes) const
{
    std::ofstream file(filePath(name), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
}

std::optional<std::string> DataFolder::readFile(std::string_view name) const
{
    std::ifstream file(filePath(name), std::ios::binary);
    // A missing file gives nullopt, an empty one an empty string.
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

Pty::Pty()
{
    // Raw mode passes bytes unchanged; otherwise the terminal could turn a line feed into CR LF or
    // echo input.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    m_master.reset(master);
    // Kept open because on Linux reading the master fails once no slave is open; exclusive() asks
    // through it as well.
    m_slave.reset(slave);
    m_slavePath = name;
}

bool Pty::exclusive() const
{
    int mark = 0;
    // Exclusive mode belongs to the terminal, not to one descriptor, so it is visible here even
    // when set through another.
    EXPECT_EQ(ioctl(m_slave.get(), TIOCGEXCL, &mark), 0) << std::strerror(errno);
    return mark != 0;
}

std::string Pty::readThrough(std::string_view wanted)
{
    for (;;) {
        // Searches all that is pending, so a text split over two reads is still found. What
        // follows it stays for the next call.
        if (const auto found = m_pending.find(wanted); found != std::string::npos) {
            std::string result = m_pending.substr(0, found + wanted.size());
            m_pending.erase(0, found + wanted.size());
            return result;
        }
        pollfd readable{m_master.get(), POLLIN, 0};
        const int ready = poll(&readable, 1, readGuardMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ADD_FAILURE() << "the display never received " << hex(wanted) << "; got "
                          << hex(m_pending);
            // Hands over what did arrive and empties the buffer, so the next call does not see it
            // again.
            return std::exchange(m_pending, {});
        }
        char buffer[4096];
        const ssize_t got = read(m_master.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ADD_FAILURE() << "reading the pty master: " << std::strerror(errno);
            return std::exchange(m_pending, {});
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string sentBy(TVantrel &vantrel, Pty &pty, const std::function<void()> &action)
{
    action();
    vantrel.Send(marker);
    std::string received = pty.readThrough(marker);
    // After a failed read the result may be shorter than the marker, and the subtraction would
    // wrap around to a huge size.
    if (received.size() >= sizeof marker - 1)
        received.resize(received.size() - (sizeof marker - 1));
    return received;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (const int value : values)
        result += static_cast<char>(value);
    return result;
}

std::string hex(std::string_view bytes)
{
    return bytes.empty() ? "(no bytes)" : hexText(bytes);
}

std::string withoutTimeStamp(std::string_view line)
{
    // Checks the form and the ranges, not the calendar: 31/02 would pass. It is static so that the
    // pattern is compiled only once.
    static const std::regex stamp(R"(^(0[1-9]|[12][0-9]|3[01])/(0[1-9]|1[0-2])/[0-9]{4} )"
                                  R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] \| )");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(line.begin(), line.end(), match, stamp)) {
        ADD_FAILURE() << "no time stamp in the log line \"" << line << "\"";
        return std::string(line);
    }
    return std::string(line.substr(static_cast<std::size_t>(match.length(0))));
}

std::vector<std::string> logLines(std::string_view log)
{
    std::vector<std::string> lines;
    while (!log.empty()) {
        const auto end = log.find("\r\n");
        // Lines keep their CR LF, and an unfinished last line is returned as it is: "a\r\nb" gives
        // "a\r\n" and "b", so a missing line end shows.
        const std::size_t length = end == std::string_view::npos ? log.size() : end + 2;
        lines.emplace_back(log.substr(0, length));
        log.remove_prefix(length);
    }
    return lines;
}

} // namespace display::test
