#include "AtomicFile.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dravel {

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path)
{
    throw Error(what + " " + utf8ToWin1252(path) + ": " + systemErrorText(errno));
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
constexpr size_t writeBackBytes = 2 << 20;

// A temporary name of ours is only ever that for an instant; one this old
// was left by a process that died between naming it and renaming it.
constexpr time_t staleSeconds = 60;

// ".name.XXXXXX": the names tempName() and mkstemp() give for `base`.
bool isTemporaryNameOf(const std::string &entry, const std::string &base)
{
    std::string prefix = "." + base + ".";
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix))
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

[[noreturn]] void refuseNotRegular(const std::string &path)
{
    throw Error("No se puede escribir " + utf8ToWin1252(path) +
                ": no es un fichero normal (solo se reemplazan ficheros, y en dispositivos y "
                "tuber\xED"
                "as se escribe sin reemplazarlos)");
}

} // namespace

void AtomicFile::removeStaleTemporaries() const
{
    std::string folder = folderOf(m_path);
    std::string base = m_path.substr(m_path.find_last_of('/') + 1);
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    time_t now = std::time(nullptr);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!isTemporaryNameOf(name, base))
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            now - st.st_mtime > staleSeconds)
            unlink(path.c_str());
    }
    closedir(dir);
}

AtomicFile::AtomicFile(std::string path) : m_path(followLinks(std::move(path)))
{
    mode_t mask = umask(0);
    umask(mask);
    struct stat old;
    bool exists = stat(m_path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        if (!S_ISCHR(old.st_mode) && !S_ISFIFO(old.st_mode))
            refuseNotRegular(m_path);
        // Its bytes wait in a temporary file of the system's until commit().
        m_stream = true;
        std::FILE *spool = std::tmpfile();
        m_fd = spool ? dup(fileno(spool)) : -1;
        if (spool)
            std::fclose(spool);
        if (m_fd < 0)
            fail("No se puede crear el fichero temporal para", m_path);
        return;
    }
    removeStaleTemporaries();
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
    // owner may set it, its owner too when we may: run as root on another
    // user's file); a new file gets those of a file created the usual way.
    if (exists) {
        uid_t owner = geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
        if (fchown(m_fd, owner, old.st_gid) != 0) {
            // Not a member of that group: the file keeps the user's.
        }
        fchmod(m_fd, old.st_mode & 07777);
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
    // The disk starts on what is written while the rest is still being
    // made, a few megabytes at a time, so that the sync before the rename
    // waits for little: a long export would otherwise end in seconds of
    // waiting for its whole file.
    m_unsynced += done;
    if (m_unsynced >= writeBackBytes && !m_stream) {
        sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsynced = 0;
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

void AtomicFile::sync()
{
    flush();
    if (!m_stream && fsync(m_fd) != 0)
        fail("Error escribiendo el fichero", m_path);
    m_synced = true;
}

namespace {

constexpr int waitStepMs = 50;

// Opens a device or FIFO to write into without blocking: a FIFO that
// nobody reads yet refuses (ENXIO), and is tried again while the run goes
// on, so that a cancel still ends the wait.
int openStream(const std::string &path)
{
    for (;;) {
        int out = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (out >= 0 || errno != ENXIO)
            return out;
        throwIfCancelled();
        poll(nullptr, 0, waitStepMs);
    }
}

// Writes all of `bytes` into a descriptor opened without blocking, waiting
// while it is full (a reader that reads slowly, or not at all) and looking
// at the run's cancel meanwhile.
bool writeAll(int out, const char *bytes, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t w = ::write(out, bytes + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            throwIfCancelled();
            pollfd ready{out, POLLOUT, 0};
            poll(&ready, 1, waitStepMs);
            continue;
        }
        if (w < 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Closes the descriptor when the writing ends early, keeping errno.
struct ClosedAtEnd
{
    int fd;
    ~ClosedAtEnd()
    {
        if (fd >= 0) {
            int error = errno;
            close(fd);
            errno = error;
        }
    }
};

} // namespace

void AtomicFile::writeInto()
{
    ClosedAtEnd out{openStream(m_path)};
    if (out.fd < 0)
        fail("No se puede escribir el fichero", m_path);
    if (lseek(m_fd, 0, SEEK_SET) < 0)
        fail("Error leyendo el fichero temporal para", m_path);
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Error leyendo el fichero temporal para", m_path);
        if (n == 0)
            break;
        if (!writeAll(out.fd, chunk, static_cast<size_t>(n)))
            fail("Error escribiendo el fichero", m_path);
    }
    if (close(std::exchange(out.fd, -1)) != 0)
        fail("Error escribiendo el fichero", m_path);
    close(m_fd);
    m_fd = -1;
}

void AtomicFile::commit()
{
    if (!m_synced)
        sync();
    if (m_stream) {
        writeInto();
        return;
    }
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
