#pragma once

#include "transfer/Runs.h"

namespace dravel::test {

// Answers the run's file choice with a fixed name (none: the user cancels).
class TestPrompts : public RunPrompts
{
public:
    std::optional<std::string> file;
    bool noResults = false;

    std::optional<std::string> chooseExportFile() override { return file; }
    std::optional<std::string> chooseImportFile() override { return file; }
    void showNoResults() override { noResults = true; }
};

} // namespace dravel::test
