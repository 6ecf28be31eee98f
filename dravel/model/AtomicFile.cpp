#include "AtomicFile.h"

#include "db/CodePage.h"
#include "db/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path)
{
    throw Error(what + " " + utf8ToWin1252(path) + ": " + std::strerror(errno));
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link is kept and its target replaced, as an editor saving through the
// link would; a dangling link gets its target created.
std::string followLinks(std::string path)
{
    namespace fs = std::filesystem;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::error_code error;
        fs::path target = fs::read_symlink(path, error);
        if (error)
            return path;
        path =
            target.is_absolute() ? target.string() : (fs::path(folderOf(path)) / target).string();
    }
    return path;
}

std::string tempName(const std::string &path)
{
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%06llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFF));
    return folderOf(path) + "/." + path.substr(path.find_last_of('/') + 1) + "." + suffix;
}

constexpr size_t bufferLimit = 1 << 16;

} // namespace

AtomicFile::AtomicFile(std::string path) : m_path(followLinks(std::move(path)))
{
    mode_t mask = umask(0);
    umask(mask);
    // Unnamed until commit(): a process killed meanwhile leaves nothing
    // behind. Where the file system has no unnamed files, a named one.
    m_fd = open(folderOf(m_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        m_tempPath =
            folderOf(m_path) + "/." + m_path.substr(m_path.find_last_of('/') + 1) + ".XXXXXX";
        m_fd = mkstemp(m_tempPath.data());
    }
    if (m_fd < 0)
        fail("No se puede crear el fichero", m_path);
    // The replaced file keeps its permissions (and its group where the
    // owner may set it); a new file gets those of a file created the usual way.
    struct stat old;
    if (stat(m_path.c_str(), &old) == 0) {
        fchmod(m_fd, old.st_mode & 07777);
        if (fchown(m_fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of that group: the file keeps the user's.
        }
    } else {
        fchmod(m_fd, 0666 & ~mask);
    }
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) {
        close(m_fd);
        if (!m_tempPath.empty())
            unlink(m_tempPath.c_str());
    }
}

void AtomicFile::write(std::string_view bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= bufferLimit)
        flush();
}

void AtomicFile::flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Error escribiendo el fichero", m_path);
        }
        done += static_cast<size_t>(n);
    }
    m_buffer.clear();
}

void AtomicFile::linkIn()
{
    // The unnamed file gets a name beside the target only for the instant
    // before the rename.
    std::string procPath = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = tempName(m_path);
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tempPath = name;
            return;
        }
        if (errno != EEXIST)
            fail("No se puede escribir el fichero", m_path);
    }
    fail("No se puede escribir el fichero", m_path);
}

void AtomicFile::truncate(int64_t size)
{
    flush();
    if (ftruncate(m_fd, size) != 0 || lseek(m_fd, size, SEEK_SET) < 0)
        fail("Error escribiendo el fichero", m_path);
}

void AtomicFile::commit()
{
    flush();
    if (fsync(m_fd) != 0)
        fail("Error escribiendo el fichero", m_path);
    if (m_tempPath.empty())
        linkIn();
    if (close(m_fd) != 0) {
        m_fd = -1;
        unlink(m_tempPath.c_str());
        fail("Error escribiendo el fichero", m_path);
    }
    m_fd = -1;
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        int saved = errno;
        unlink(m_tempPath.c_str());
        errno = saved;
        fail("No se puede escribir el fichero", m_path);
    }
}

void AtomicFile::replace(const std::string &path, std::string_view content)
{
    AtomicFile file(path);
    file.write(content);
    file.commit();
}

} // namespace dravel
