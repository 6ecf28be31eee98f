#include "Commands.h"
#include "Options.h"

#include "db/CodePage.h"
#include "db/Error.h"

#include <csignal>
#include <iostream>
#include <map>

namespace {

const char *usage = R"(usage: dravel VERB [OPTIONS]
       dravel help [VERB]
       dravel --version

Moves table data between Firebird databases.

verbs:
  tables   list the user tables of a database
  fields   list the columns of a table with their type codes and keys
  export   export the rows of a template's tables to a data file
  import   run a data file's statements against a database
  verify   compare a template's rows in two databases
  template write a template of a database's tables, every field of each
  window   open the export/import window or the template builder

Run "dravel help VERB" (or "dravel VERB --help") for the options of each verb.
)";

} // namespace

int main(int argc, char **argv)
{
    using namespace dravel::cli;
    const std::map<std::string, int (*)(const std::vector<std::string> &)> verbs = {
        {"tables", runTables},     {"fields", runFields}, {"export", runExport},
        {"import", runImport},     {"verify", runVerify}, {"window", runWindow},
        {"template", runTemplate},
    };
    // A reader of our output that goes away (`dravel import ... | head -1`)
    // must not end a run between its commit and its error log: writes to
    // it fail instead, and the run finishes.
    std::signal(SIGPIPE, SIG_IGN);
    dravel::useUtf8Locale();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usage;
        return 2;
    }
    if (args[0] == "--version" || args[0] == "-V" || args[0] == "version") {
        std::cout << "dravel " << DRAVEL_VERSION << '\n';
        return 0;
    }
    // "dravel help export" is "dravel export --help".
    if (args[0] == "help" && args.size() > 1 && verbs.count(args[1]))
        args = {args[1], "--help"};
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << usage;
        return 0;
    }
    auto verb = verbs.find(args[0]);
    try {
        if (verb == verbs.end())
            // Not repeated, as no stray argument is: it may be a password
            // typed where the verb goes.
            throw UsageError("verbo desconocido (dravel --help)");
        return verb->second(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const UsageError &e) {
        std::cerr << "dravel: " << e.what() << '\n';
    } catch (const dravel::Error &e) {
        std::cerr << "dravel: " << oneLine(dravel::win1252ToUtf8(e.what())) << '\n';
    } catch (const std::exception &e) {
        std::cerr << "dravel: " << oneLine(e.what()) << '\n';
    }
    return 2;
}
