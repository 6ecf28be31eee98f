// The layers stay apart in the build: a layer's include root holds only the
// layers below it, and the fence names every upward include by file and
// line, whatever its spelling.
#include "support/Process.h"
#include "support/TempDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

// Single quotes make the path one literal word for the shell, whatever spaces or dollar signs it
// holds. The path itself must hold no single quote, which would end the word early.
std::string quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}

// Compiles `source` as a file of the model layer with that layer's include
// root only.
test::ProcessRun compileInModel(const test::TempDir &dir, const std::string &source)
{
    const fs::path file = dir.file("Probe.cpp");
    // The unnamed stream is destroyed at the end of this statement, so the source is flushed and
    // closed before the compiler opens it.
    std::ofstream(file) << source;
    // Only the front end runs, so an include that cannot be found gives a non-zero status and no
    // object file is written. Joining stderr to stdout puts the diagnostics where the assertions
    // print them.
    return test::runProcess(std::string(DRAVEL_CXX) + " -std=c++20 -fsyntax-only -I " +
                            quoted(fs::path(DRAVEL_BUILD_DIR) / "layers" / "model") + " " +
                            quoted(file) + " 2>&1");
}

} // namespace

TEST(LayerFence, ALayerCompilesWithTheLayersBelowItOnly)
{
    test::TempDir dir;
    // This has to succeed first: with a wrong include root or compiler, the failures expected
    // below would come about for the wrong reason.
    EXPECT_EQ(compileInModel(dir, "#include \"db/Value.h\"\n#include <model/ValueText.h>\n").status,
              0);
    // One include per compilation, since a single failing include would hide that another one was
    // found.
    for (const char *upward : {"#include <transfer/Runs.h>\n", "#include \"transfer/Runs.h\"\n",
                               "#include \"ui/FMain.h\"\n", "#include \"HostApplication.h\"\n"}) {
        test::ProcessRun run = compileInModel(dir, upward);
        EXPECT_NE(run.status, 0) << upward << run.output;
    }
}

TEST(LayerFence, NamesEachUpwardIncludeByFileAndLine)
{
    test::TempDir dir;
    fs::create_directories(dir.file("dravel/model"));
    std::ofstream(dir.file("dravel/HostApplication.h")) << "#pragma once\n";
    std::ofstream(dir.file("dravel/model/Own.h")) << "#pragma once\n";
    std::ofstream(dir.file("dravel/model/Probe.cpp")) << "// a[ comment; with brackets\n"
                                                         "#include \"Own.h\"\n"
                                                         "#include \"db/Value.h\"\n"
                                                         "#include <transfer/Runs.h>\n"
                                                         "\n"
                                                         "#include \"../transfer/Runs.h\"\n"
                                                         "#  include \"transfer/Runs.h\"\n"
                                                         "#include \"HostApplication.h\"\n"
                                                         "#include <QString>\n"
                                                         "#include <vector>\n";
    test::ProcessRun run = test::runProcess(
        std::string(CMAKE_COMMAND) + " -DLAYER=model -DDIR=" + quoted(dir.file("dravel/model")) +
        " -DALLOWED=db,model -DQT=OFF -DROOT=" + quoted(dir.path()) + " -P " +
        quoted(fs::path(DRAVEL_SOURCE_DIR) / "cmake" / "LayerFence.cmake") + " 2>&1");
    EXPECT_NE(run.status, 0) << run.output;
    for (const char *fault : {"dravel/model/Probe.cpp:4: #include <transfer/Runs.h>",
                              "dravel/model/Probe.cpp:6: #include \"../transfer/Runs.h\"",
                              "dravel/model/Probe.cpp:7: #  include \"transfer/Runs.h\"",
                              "dravel/model/Probe.cpp:8: #include \"HostApplication.h\"",
                              "dravel/model/Probe.cpp:9: #include <QString>"})
        EXPECT_NE(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
    // The search covers the whole output, so an allowed include must not be mentioned at all, not
    // even as accepted.
    for (const char *allowed : {"Own.h", "db/Value.h", "<vector>"})
        EXPECT_EQ(run.output.find(allowed), std::string::npos) << allowed << "\n" << run.output;
}
