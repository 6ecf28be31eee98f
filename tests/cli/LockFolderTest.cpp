// The embedded engine's lock folder. A user who may not write into the machine's one
// (/tmp/firebird) gets a folder of their own; that is only safe because the engine refuses
// a database file another process holds open, whatever lock folder either uses.

#include "support/Process.h"
#include "support/TempDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace dravel;

namespace {

constexpr char sharedLockFolder[] = "/tmp/firebird";
// Who the locked-out user is when the tests run as root.
constexpr uid_t nobody = 65534;

std::string quoted(const std::string &text)
{
    return "'" + text + "'";
}

std::string tablesCommand(const std::string &database)
{
    return std::string(DRAVEL_BINARY) + " tables --database " + quoted(database);
}

// The lock folder this test process's engine uses.
std::string ourLockFolder()
{
    const char *folder = std::getenv("FIREBIRD_LOCK");
    return folder ? folder : sharedLockFolder;
}

bool isAlreadyOpenRefusal(const test::ProcessRun &run)
{
    return run.status != 0 && run.output.find("already opened") != std::string::npos;
}

} // namespace

TEST(LockFolder, ADatabaseFileHeldOpenIsRefusedThroughAnyLockFolder)
{
    test::TempDatabase database({"CREATE TABLE T (N INTEGER)"});
    test::TempDir otherFolder;
    // This process holds the file open (TempDatabase stays attached).
    const std::pair<const char *, std::string> folders[] = {
        {"the same lock folder", ourLockFolder()},
        {"a lock folder of its own", otherFolder.path().string()},
    };
    for (const auto &[which, folder] : folders) {
        const auto run = test::runProcess("FIREBIRD_LOCK=" + quoted(folder) + " " +
                                          tablesCommand(database.name()));
        EXPECT_TRUE(isAlreadyOpenRefusal(run)) << which << ": " << run.status << " " << run.output;
    }
    // Released, the same file opens through the other folder: the refusal was the hold.
    database.connection().close();
    const auto run = test::runProcess("FIREBIRD_LOCK=" + quoted(otherFolder.path().string()) + " " +
                                      tablesCommand(database.name()));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "T\n");
}

TEST(LockFolder, AUserLockedOutOfTheSharedFolderOpensFilesThroughAFolderOfTheirOwn)
{
    test::TempDatabase database({"CREATE TABLE T (N INTEGER)"});
    test::TempDir runtime;
    // As root, the locked-out user is nobody; otherwise this user, when the machine's folder
    // already belongs to someone else.
    std::string as;
    if (::geteuid() == 0) {
        as = "setpriv --reuid=" + std::to_string(nobody) + " --regid=" + std::to_string(nobody) +
             " --clear-groups ";
        for (const auto &path :
             {runtime.path(), database.dir().path(), std::filesystem::path(database.name())})
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0) << path;
    }
    const auto usable =
        test::runProcess(as + "test -w " + sharedLockFolder + " -a -x " + sharedLockFolder);
    if (usable.status == 0)
        GTEST_SKIP() << sharedLockFolder << " is usable by the user: nothing to fall back from";
    if (test::runProcess(as + "test -x " + DRAVEL_BINARY).status != 0)
        GTEST_SKIP() << "the locked-out user cannot run " << DRAVEL_BINARY;
    const std::string command =
        as + "env -u FIREBIRD_LOCK XDG_RUNTIME_DIR=" + quoted(runtime.path().string()) + " " +
        tablesCommand(database.name());

    // Held open by this process: refused, as through any other folder.
    const auto refused = test::runProcess(command);
    EXPECT_TRUE(isAlreadyOpenRefusal(refused)) << refused.status << " " << refused.output;

    database.connection().close();
    const auto run = test::runProcess(command);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "T\n");
    const auto own = runtime.path() / "firebird";
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(own / "fb_init"));
}
