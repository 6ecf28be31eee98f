#include "support/Process.h"
#include "support/TempDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}

} // namespace

// Installed under a prefix of its own, the command finds its library and
// works on the installed samples.
TEST(Install, PutsEverythingUnderAnyPrefixAndTheCommandRuns)
{
    test::TempDir prefix;
    test::ProcessRun install =
        test::runProcess(std::string(CMAKE_COMMAND) + " --install " + DRAVEL_BUILD_DIR +
                         " --prefix " + quoted(prefix.path()));
    ASSERT_EQ(install.status, 0) << install.output;

    const fs::path &p = prefix.path();
    std::vector<fs::path> expected = {
        p / "bin/dravel",
        // Where dravel window looks: next to bin, in the library folder.
        p / DRAVEL_INSTALL_LIBDIR / "libDravelLib.so",
        p / "share/dravel/samples/schema.sql",
        p / "share/dravel/samples/demo.vmt",
        p / "share/dravel/samples/DEC.ini",
        p / "share/dravel/scripts/make-sample-db",
        p / "share/dravel/scripts/firebird-lock",
        p / "share/doc/dravel/README.md",
        p / "share/doc/dravel/copyright",
        p / "include/dravel/DravelLib.h",
        p / "include/dravel/dravellib_export.h",
    };
    if (DRAVEL_WITH_DISPLAY)
        expected.push_back(p / "bin/Display");
    for (const fs::path &file : expected)
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_FALSE(fs::exists(p / "bin/screenshots"));
    // A host program compiles against the installed header alone.
    test::ProcessRun host = test::runProcess(
        "printf '#include <dravel/DravelLib.h>\\nint main() { return DV_ShowTemplateBuilder == "
        "nullptr; }\\n' | c++ -std=c++20 -fsyntax-only -I " +
        quoted(p / "include") + " -x c++ -");
    EXPECT_EQ(host.status, 0) << host.output;

    fs::path database = p / "sample.fdb";
    test::ProcessRun make = test::runProcess(quoted(p / "share/dravel/scripts/make-sample-db") +
                                             " " + quoted(database));
    ASSERT_EQ(make.status, 0) << make.output;
    test::ProcessRun tables =
        test::runProcess(quoted(p / "bin/dravel") + " tables --database " + quoted(database));
    EXPECT_EQ(tables.status, 0) << tables.output;
    EXPECT_NE(tables.output.find("CLIENTES\n"), std::string::npos) << tables.output;
    test::ProcessRun version = test::runProcess(quoted(p / "bin/dravel") + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
}

// The Debian package holds the same files and depends on Debian's Firebird
// client and Qt packages.
TEST(Install, DebianPackageDependsOnFirebirdAndQt)
{
    test::TempDir out;
    test::ProcessRun pack =
        test::runProcess("cd " + quoted(out.path()) + " && " + CPACK_COMMAND + " -G DEB --config " +
                         DRAVEL_BUILD_DIR + "/CPackConfig.cmake");
    ASSERT_EQ(pack.status, 0) << pack.output;
    fs::path deb;
    for (const auto &entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty()) << pack.output;

    test::ProcessRun depends = test::runProcess("dpkg-deb -f " + quoted(deb) + " Depends");
    for (const char *package : {"libfbclient2", "libqt6widgets6", "libqt6gui6", "libqt6core6"})
        EXPECT_NE(depends.output.find(package), std::string::npos) << depends.output;
    test::ProcessRun contents = test::runProcess("dpkg-deb -c " + quoted(deb));
    // The library in the GNU library folder, where the README says and dravel looks.
    const std::string library = "./usr/lib/" DRAVEL_MULTIARCH "/libDravelLib.so";
    for (const std::string &file :
         {std::string("./usr/bin/dravel"), library, std::string("./usr/include/dravel/DravelLib.h"),
          std::string("./usr/share/doc/dravel/README.md"),
          std::string("./usr/share/doc/dravel/copyright"),
          std::string("./usr/share/doc/dravel/changelog.gz")})
        EXPECT_NE(contents.output.find(file), std::string::npos) << file << "\n" << contents.output;

    // What Debian's own checker calls an error (a missing copyright file, a library without
    // the loader's cache trigger, ...).
    test::ProcessRun lintian = test::runProcess("lintian --fail-on error " + quoted(deb));
    EXPECT_EQ(lintian.status, 0) << lintian.output;

    if (DRAVEL_WITH_DISPLAY) {
        // The display's all-users folder is made on installation.
        test::TempDir control;
        test::ProcessRun extract = test::runProcess("dpkg-deb -e " + quoted(deb) + " " +
                                                    quoted(control.path() / "DEBIAN"));
        ASSERT_EQ(extract.status, 0) << extract.output;
        fs::path postinst = control.path() / "DEBIAN" / "postinst";
        ASSERT_TRUE(fs::exists(postinst)) << extract.output;
        EXPECT_NE(fs::status(postinst).permissions() & fs::perms::owner_exec, fs::perms::none);
        std::ifstream in(postinst);
        std::string script((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(script.find("folder=\"/var/lib/display\""), std::string::npos) << script;
        EXPECT_EQ(test::runProcess("sh -n " + quoted(postinst)).status, 0);
    }
}
