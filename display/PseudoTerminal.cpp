#include "PseudoTerminal.h"

#include "DisplayError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace display {

namespace {

[[noreturn]] void fail(const char *what, int error)
{
    throw DisplayError(std::string("Simulador: ") + what + ": " + std::strerror(error));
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
    m_master.reset(master);
    m_slave.reset(slave);
    m_devicePath = name;
    for (const int fd : {master, slave}) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
            fail("fcntl", errno);
    }
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
        fail("fcntl", errno);
}

std::string PseudoTerminal::readAvailable()
{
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
            return bytes;
        fail("read", errno);
    }
}

void PseudoTerminal::releaseExclusive()
{
    [[maybe_unused]] const int result = ::ioctl(m_slave.get(), TIOCNXCL);
}

} // namespace display
