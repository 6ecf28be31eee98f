/*
 * Opens a raw terminal pair and hands what programs write to its device to a receiver, on a thread
 * that sleeps in poll. A pipe serves only to end that thread: the destructor closes its writing
 * end, then joins, so the descriptors stay open until the last read is over. Failed system calls
 * in the constructor become DisplayError, while those of the reading loop reach the receiver as
 * text.
 */
#include "PseudoTerminal.h"

#include "DisplayError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace display {

namespace {

std::string describe(const char *what, int error)
{
    return std::string("Simulador: ") + what + ": " + std::strerror(error);
}

[[noreturn]] void fail(const char *what, int error)
{
    throw DisplayError(describe(what, error));
}

void setCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
        fail("fcntl", errno);
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        fail("openpty", errno);
    // Owned from here on, so a failure further down closes both sides.
    m_master.reset(master);
    m_slave.reset(slave);
    m_devicePath = name;
    setCloseOnExec(master);
    setCloseOnExec(slave);
    // The reading loop empties the terminal completely, which needs a read that returns EAGAIN
    // instead of blocking.
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("fcntl", errno);
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0)
        fail("pipe", errno);
    m_stopRead.reset(stop[0]);
    m_stopWrite.reset(stop[1]);
}

PseudoTerminal::~PseudoTerminal()
{
    if (!m_reader.joinable())
        return;
    // Closing the writing end wakes the poll of the reading thread with a hang-up.
    m_stopWrite.reset();
    m_reader.join();
}

void PseudoTerminal::startReading(Receiver receiver)
{
    // A second call keeps the first receiver and drops the new one.
    if (m_reader.joinable())
        return;
    m_reader = std::thread([this, receiver = std::move(receiver)] { readLoop(receiver); });
}

void PseudoTerminal::readLoop(const Receiver &receiver)
{
    for (;;) {
        pollfd waitFor[] = {{m_master.get(), POLLIN, 0}, {m_stopRead.get(), POLLIN, 0}};
        if (::poll(waitFor, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            receiver({}, describe("poll", errno));
            return;
        }
        // Checked before the terminal, so bytes still waiting at shutdown are dropped.
        if (waitFor[1].revents != 0)
            return;
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_master.get(), buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // Bytes read before the failure are delivered ahead of the error text.
            if (!bytes.empty())
                receiver(std::move(bytes), {});
            receiver({}, describe("read", errno));
            return;
        }
        if (!bytes.empty())
            receiver(std::move(bytes), {});
    }
}

void PseudoTerminal::releaseExclusive()
{
    [[maybe_unused]] const int result = ::ioctl(m_slave.get(), TIOCNXCL);
}

} // namespace display
