#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravel {

// Writes a file that replaces another only once it is complete: the bytes go
// to a temporary file in the target's folder, which commit() renames over
// the target. Destroyed uncommitted, it removes the temporary file and the
// old target stays whole. Every failure throws dravel::Error naming the path.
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

    std::string m_path;
    std::string m_tempPath;
    std::string m_buffer;
    int m_fd = -1;
};

} // namespace dravel
