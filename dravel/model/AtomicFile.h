#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravel {

// Writes a file that replaces another only once it is complete: the bytes go
// to an unnamed temporary file in the target's folder, which commit() names
// and renames over the target. Destroyed uncommitted, or killed, it leaves
// nothing and the old target stays whole (a name of ours left by a kill in
// the instant between naming and renaming is removed by the next writer of
// the same target). The new file keeps the old one's permissions and group,
// and its owner when we may set it; a symbolic link stays and its target is
// replaced. A device or a FIFO is never replaced: commit() writes the
// bytes into it, waiting for a reader of a FIFO and for room in it while
// the run on this thread is not cancelled (see Cancellation.h). Anything
// else that is not a regular file (a folder, a socket, a block device) is
// refused. Every failure throws dravel::Error naming the path.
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
    // Makes the bytes durable without naming them yet; commit() then only
    // renames (a last chance to give up between the two).
    void sync();
    void commit();

    // Writes `content` to `path` in one go.
    static void replace(const std::string &path, std::string_view content);

private:
    void flush();
    void linkIn();
    void writeInto();
    void removeStaleTemporaries() const;

    std::string m_path;
    std::string m_tempPath; // empty while the file has no name
    std::string m_buffer;
    int m_fd = -1;
    bool m_synced = false;
    size_t m_unsynced = 0; // written since the disk was last asked to start
    bool m_stream = false; // a device or FIFO: written into, never replaced
};

} // namespace dravel
