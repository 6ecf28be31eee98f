#pragma once

#include <string_view>
#include <utility>

namespace display {

// Owns one file descriptor; -1 is the invalid value ("not open").
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

    // Closes the descriptor held, if any, and takes fd.
    void reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

// Writes every byte, in order: partial writes are continued, EINTR is retried, and a
// descriptor someone left non-blocking is waited on. Returns 0, or the errno value of the
// call that failed. Writing no bytes makes no call and succeeds.
int writeAll(int fd, std::string_view bytes);

} // namespace display
