#include "DisplayLog.h"

#include "DisplayError.h"
#include "UniqueFd.h"

#include "codepage/CodePage.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace display {

namespace DisplayLog {

namespace {

[[noreturn]] void throwWriteFailure(const std::string &path, int error)
{
    throw DisplayError("No se puede escribir el archivo " + path + ": " + std::strerror(error));
}

// A last line without its line end (the file was edited by hand) must not swallow the new
// line, so the end is added first.
bool endsWithLineBreak(int fd, off_t size, const std::string &path)
{
    if (size == 0)
        return true;
    char last = 0;
    ssize_t got;
    do {
        got = ::pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throwWriteFailure(path, errno);
    return got == 1 && (last == '\n' || last == '\r');
}

} // namespace

std::string formatLine(std::chrono::system_clock::time_point when, std::string_view message,
                       std::optional<int> code)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        throw DisplayError("localtime_r failed");
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
    std::string line(stamp, length);
    line += " | ";
    line += message;
    if (code) {
        line += " | ";
        line += std::to_string(*code);
    }
    return line;
}

void append(const std::string &path, std::string_view utf8Line)
{
    std::string bytes = codepage::utf8ToWin1252(utf8Line) + "\r\n";
    int fd;
    // Appending, rather than rewriting the whole file, keeps every line when two programs
    // log at once and never leaves a cut file behind. O_NOFOLLOW: the folder is shared by
    // all users, so a planted link must not redirect the writes.
    do {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwWriteFailure(path, errno);
    UniqueFd file(fd);
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        throwWriteFailure(path, errno);
    if (!endsWithLineBreak(fd, status.st_size, path))
        bytes.insert(0, "\r\n");
    if (const int error = writeAll(fd, bytes); error != 0)
        throwWriteFailure(path, error);
}

} // namespace DisplayLog

} // namespace display
