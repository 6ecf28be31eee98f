#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace display {

namespace SerialPort {

std::string devicePath(std::string_view portName)
{
    if (!portName.empty() && portName.front() == '/')
        return std::string(portName);
    if (portName.size() < 4)
        return {};
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    if (upper(portName[0]) != 'C' || upper(portName[1]) != 'O' || upper(portName[2]) != 'M')
        return {};
    unsigned number = 0;
    const char *first = portName.data() + 3;
    const char *last = portName.data() + portName.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number == 0)
        return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

namespace {

// The number that ends a name such as "ttyUSB12", when all that follows `prefix` is digits.
std::optional<unsigned> deviceNumber(std::string_view name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    unsigned number = 0;
    const char *last = name.data() + name.size();
    const auto [end, error] = std::from_chars(name.data() + prefix.size(), last, number);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

} // namespace

std::vector<std::string> listDevices(const std::string &deviceFolder)
{
    namespace fs = std::filesystem;
    static constexpr std::string_view numberedKinds[] = {"ttyUSB", "ttyACM"};
    std::vector<std::tuple<std::size_t, unsigned, std::string>> numbered;
    std::error_code error;
    for (fs::directory_iterator it(deviceFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (std::size_t kind = 0; kind < std::size(numberedKinds); ++kind) {
            if (const auto number = deviceNumber(name, numberedKinds[kind]))
                numbered.emplace_back(kind, *number, it->path().string());
        }
    }
    std::sort(numbered.begin(), numbered.end());

    std::vector<std::string> byId;
    error.clear();
    for (fs::directory_iterator it(fs::path(deviceFolder) / "serial" / "by-id", error), end;
         !error && it != end; it.increment(error))
        byId.push_back(it->path().string());
    std::sort(byId.begin(), byId.end());

    std::vector<std::string> devices;
    for (auto &entry : numbered)
        devices.push_back(std::move(std::get<2>(entry)));
    devices.insert(devices.end(), std::make_move_iterator(byId.begin()),
                   std::make_move_iterator(byId.end()));
    return devices;
}

int openExclusive(const std::string &devicePath, UniqueFd &port)
{
    if (devicePath.empty())
        return ENOENT;
    int fd;
    // O_NONBLOCK only for the open itself: without it a port whose carrier line is down can
    // block here until the carrier comes.
    do {
        fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    UniqueFd opened(fd);
    // The flock comes first: root passes the exclusive mark of another holder, and a
    // descriptor that then failed here must not clear a mark it never set.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    // Also refuses anything that is no terminal (ENOTTY), such as a plain file.
    if (::ioctl(fd, TIOCEXCL) != 0)
        return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        closeExclusive(opened);
        return error;
    }
    port = std::move(opened);
    return 0;
}

void closeExclusive(UniqueFd &port)
{
    // The kernel keeps the mark as long as anything holds the terminal open (another
    // program, the other side of a pseudo-terminal), not only this descriptor, and then
    // refuses every later open but root's: the mark goes with our hold on the port.
    if (port.isValid())
        ::ioctl(port.get(), TIOCNXCL);
    port.reset();
}

int configure(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return errno;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B9600) != 0 || ::cfsetospeed(&settings, B9600) != 0)
        return errno;
    while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace SerialPort

} // namespace display
