#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravel {

// Writes a file that replaces another only once it is complete: the bytes go
// to an unnamed temporary file in the target's folder, which commit() names
// and renames over the target. Destroyed uncommitted, or killed, it leaves
// nothing and the old target stays whole. The new file keeps the old one's
// permissions and group; a symbolic link stays and its target is replaced.
// Every failure throws dravel::Error naming the path.
class AtomicFile
{
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(std::string_view bytes);
    // Drops what was written after the first `size` bytes.
    void truncate(int64_t size);
    void commit();

    // Writes `content` to `path` in one go.
    static void replace(const std::string &path, std::string_view content);

private:
    void flush();
    void linkIn();

    std::string m_path;
    std::string m_tempPath; // empty while the file has no name
    std::string m_buffer;
    int m_fd = -1;
};

} // namespace dravel
