#include "AtomicFile.h"

#include "db/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path)
{
    throw Error(what + " " + path + ": " + std::strerror(errno));
}

std::string folderOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t bufferLimit = 1 << 16;

} // namespace

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path))
{
    std::string name = m_path.substr(m_path.find_last_of('/') + 1);
    m_tempPath = folderOf(m_path) + "/." + name + ".XXXXXX";
    m_fd = mkstemp(m_tempPath.data());
    if (m_fd < 0)
        fail("No se puede crear el fichero", m_path);
    // Same permissions as a file created the usual way.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) {
        close(m_fd);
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
