/*
 * Checks on real files that AtomicFile changes its target only when a write is completed, either
 * in one call through replace or by write followed by commit. Each test works in its own temporary
 * folder, and several count the folder's entries afterwards, so that a forgotten temporary file
 * shows up as well as wrong content. Child processes play the writer that is killed and the reader
 * at the other end of a FIFO.
 */
#include "support/Files.h"
#include "support/TempDatabase.h"

#include "db/Error.h"
#include "model/AtomicFile.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

using test::slurp;

// Names that begin with a dot are counted too; only "." and ".." are skipped.
size_t entries(const fs::path &folder)
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

mode_t modeOf(const fs::path &path)
{
    // stat follows links, so a link would report its target's mode. The mask drops the file type
    // and keeps the permission, setuid, setgid and sticky bits.
    struct stat st;
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacingKeepsTheOldFilesModeAndLinks)
{
    test::TempDir dir;
    fs::path target = dir.file("out.vmd");
    std::ofstream(target) << "old";
    // 0600 differs from the 0644 a new file gets under the common umask 022, so a mode that was
    // not carried over is noticed.
    chmod(target.c_str(), 0600);
    AtomicFile::replace(target, "new");
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);

    // A link stays a link; its target gets the new content.
    fs::path link = dir.file("link.vmd");
    // The relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("out.vmd", link);
    AtomicFile::replace(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), "through the link");
    EXPECT_EQ(modeOf(target), 0600u);

    // A new file gets the usual permissions.
    mode_t mask = umask(022);
    // 0666 without the bits of 022 gives 0644. The umask belongs to the whole process, so it is
    // put back at once.
    AtomicFile::replace(dir.file("fresh.vmd"), "x");
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("fresh.vmd")), 0644u);
    // The target, the link and the fresh file.
    EXPECT_EQ(entries(dir.path()), 3u);
}

TEST(AtomicFile, NothingIsLeftWhenTheWriterDiesOrGivesUp)
{
    test::TempDir dir;
    fs::path target = dir.file("out.vmd");
    std::ofstream(target) << "old";
    {
        // The block ends without a commit, so the destructor has to discard the megabyte written.
        AtomicFile file(target);
        file.write(std::string(1 << 20, 'x'));
    }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file(target);
        file.write(std::string(1 << 20, 'x'));
        // SIGKILL cannot be caught, so no destructor runs in the child. The single entry counted
        // below means the unfinished data had no name in the folder.
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, StaleNamesOfOursGoOthersStay)
{
    test::TempDir dir;
    fs::path target = dir.file("out.vmd");
    // A writer killed between naming its file and renaming it left a whole
    // file under a temporary name: the next writer of that target removes it.
    fs::path stale = dir.file(".out.vmd.a1b2c3");
    fs::path fresh = dir.file(".out.vmd.d4e5f6"); // another writer's, this instant
    fs::path other = dir.file(".other.vmd.a1b2c3");
    fs::path near = dir.file(".out.vmd.a1b2c3.keep");
    for (const fs::path &path : {stale, fresh, other, near})
        std::ofstream(path) << "x";
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The fresh file alone keeps its recent time and must survive by its age; the other two are as
    // old as the stale one and must survive by their names.
    for (const fs::path &path : {stale, other, near})
        fs::last_write_time(path, old);
    AtomicFile::replace(target.string(), "new");
    EXPECT_EQ(slurp(target), "new");
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path &path : {fresh, other, near})
        EXPECT_TRUE(fs::exists(path)) << path;
}

TEST(AtomicFile, DevicesAndFifosAreWrittenIntoOtherKindsRefused)
{
    test::TempDir dir;
    fs::path fifo = dir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t reader = fork();
    if (reader == 0) {
        // The child copies what the FIFO brings to a file and ends.
        std::ifstream in(fifo, std::ios::binary);
        // Opening a FIFO waits for the other end, hence the second process; the copy ends when the
        // writer closes.
        std::ofstream(dir.file("got"), std::ios::binary) << in.rdbuf();
        _exit(0);
    }
    {
        AtomicFile file(fifo.string());
        file.write("abc");
        // "abc" is cut to "ab" and "Z" follows. A FIFO cannot take bytes back, so "abZ" arrives
        // only if nothing is sent before the cut.
        file.truncate(2);
        file.write("Z");
        file.commit();
    }
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(slurp(dir.file("got")), "abZ");
    EXPECT_EQ(entries(dir.path()), 2u);

    fs::create_directory(dir.file("folder"));
    // The constructor itself must refuse, before anything is written.
    EXPECT_THROW(AtomicFile(dir.file("folder").string()), Error);
}

TEST(AtomicFile, RootKeepsTheReplacedFilesOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    test::TempDir dir;
    fs::path target = dir.file("shop.vmd");
    std::ofstream(target) << "old";
    // Numeric ids need no matching accounts, and two different numbers would reveal a swapped user
    // and group.
    ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
    AtomicFile::replace(target.string(), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(slurp(target), "new");
}
