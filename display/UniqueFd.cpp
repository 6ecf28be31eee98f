#include "UniqueFd.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace display {

void UniqueFd::reset(int fd) noexcept
{
    const int old = std::exchange(m_fd, fd);
    if (old >= 0) {
        // Linux releases the descriptor even when close fails (EINTR included), so a retry
        // could close a descriptor another part of the program has just been given.
        [[maybe_unused]] const int result = ::close(old);
    }
}

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        pollfd waitFor{fd, POLLOUT, 0};
        while (::poll(&waitFor, 1, -1) < 0) {
            if (errno != EINTR)
                return errno;
        }
    }
    return 0;
}

} // namespace display
