/*
 * Checks how TVistaPaths takes its folders from environment variables and joins file names to
 * them. A test::DataFolder comes first in each test and supplies a temporary data folder;
 * variables that a test changes must be set before the TVistaPaths is built.
 */
#include "VistaPaths.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace display;

namespace fs = std::filesystem;

namespace {

TEST(VistaPaths, CreatesTheDataFolderNamedByTheEnvironment)
{
    test::DataFolder folder;
    const std::string wanted = folder.path() + "/shop/display";
    // Two missing levels have to be created, and the trailing slash dropped, or joined names would
    // contain a double slash.
    setenv(dataDirEnvironmentVariable, (wanted + "/").c_str(), 1);

    const TVistaPaths paths;
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_EQ(paths.GetCommonAppData(), wanted);
    EXPECT_EQ(paths.SubFolder, "");
    EXPECT_EQ(paths.dataFolder(), wanted);
    EXPECT_EQ(paths.dataFilePath("DEC.ini"), wanted + "/DEC.ini");
    EXPECT_EQ(paths.dataFilePath("display.log"), wanted + "/display.log");
}

TEST(VistaPaths, SubFolderGoesBetweenTheFolderAndTheFile)
{
    test::DataFolder folder;
    TVistaPaths paths;
    // Brings its own leading slash, as the parts are joined without adding one before it.
    paths.SubFolder = "/counter";
    EXPECT_EQ(paths.dataFilePath("display.log"), folder.path() + "/counter/display.log");
}

TEST(VistaPaths, AFolderThatCannotBeMadeLeavesTheBareFileName)
{
    test::DataFolder folder;
    // A regular file where a parent folder is needed makes creation fail, even for root.
    folder.writeFile("plain", "not a folder");
    setenv(dataDirEnvironmentVariable, folder.filePath("plain/display").c_str(), 1);

    const TVistaPaths paths;
    EXPECT_EQ(paths.GetCommonAppData(), "");
    // Not "/display.log": nothing is written into the root of the file system.
    EXPECT_EQ(paths.dataFilePath("display.log"), "display.log");
}

// Sets an environment variable for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::string &value) : m_name(name)
    {
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char *previous = std::getenv(name))
            m_previous = previous;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // A variable that was unset is removed again, not left empty.
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a literal does.
    const char *m_name;
    std::optional<std::string> m_previous;
};

TEST(VistaPaths, UserFoldersFollowXdg)
{
    test::DataFolder folder;
    const ScopedVariable data("XDG_DATA_HOME", folder.path() + "/data");
    const ScopedVariable documents("XDG_DOCUMENTS_DIR", folder.path() + "/docs");
    const TVistaPaths paths;
    EXPECT_EQ(paths.UserAppData, folder.path() + "/data");
    EXPECT_EQ(paths.MyDocuments, folder.path() + "/docs");
    EXPECT_EQ(paths.CommonDocuments, "");
}

TEST(VistaPaths, TheProgramHasOneInstance)
{
    test::DataFolder folder;
    TVistaPaths &first = GetVistaPaths();
    // Compares addresses: equal contents would not prove a single object.
    EXPECT_EQ(&first, &GetVistaPaths());
}

} // namespace
