#pragma once

#include <string>
#include <vector>

namespace dravel {
class TExportTemplate;
}

namespace dravel::cli {

class Options;

// Each verb takes its arguments (after the verb) and returns the exit status.
// Failures leave as dravel::Error or UsageError; main reports them.
int runTables(const std::vector<std::string> &args);
int runFields(const std::vector<std::string> &args);
int runExport(const std::vector<std::string> &args);
int runImport(const std::vector<std::string> &args);
// dravel import FILE --databases LIST: the verb's options already read.
int runImportToMany(const Options &options);
int runVerify(const std::vector<std::string> &args);
int runTemplate(const std::vector<std::string> &args);

// Loads --template and applies --select and --filter to it, as an export
// does. Throws dravel::Error or UsageError.
void loadRunTemplate(TExportTemplate &tpl, const Options &options);
// Loads libDravelLib.so and opens one of its windows as a host program would.
int runWindow(const std::vector<std::string> &args);

// Texts of the model are Windows-1252; the terminal speaks UTF-8.
void printLine(const std::string &win1252);
// A one-line message: the server's messages may span several lines.
std::string oneLine(std::string text);

} // namespace dravel::cli
