#include "support/TempDatabase.h"

#include "model/AtomicFile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entries(const fs::path &folder)
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

mode_t modeOf(const fs::path &path)
{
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
    chmod(target.c_str(), 0600);
    AtomicFile::replace(target, "new");
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);

    // A link stays a link; its target gets the new content.
    fs::path link = dir.file("link.vmd");
    fs::create_symlink("out.vmd", link);
    AtomicFile::replace(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), "through the link");
    EXPECT_EQ(modeOf(target), 0600u);

    // A new file gets the usual permissions.
    mode_t mask = umask(022);
    AtomicFile::replace(dir.file("fresh.vmd"), "x");
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("fresh.vmd")), 0644u);
    EXPECT_EQ(entries(dir.path()), 3u);
}

TEST(AtomicFile, NothingIsLeftWhenTheWriterDiesOrGivesUp)
{
    test::TempDir dir;
    fs::path target = dir.file("out.vmd");
    std::ofstream(target) << "old";
    {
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
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}
