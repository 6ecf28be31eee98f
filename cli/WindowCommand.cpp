#include "Commands.h"
#include "Options.h"

#include <dlfcn.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace dravel::cli {

namespace {

const char *windowHelp = R"(usage: dravel window export [--database DB] [--template FILE]
       dravel window builder [--database DB]

Opens one of the library's windows the way a host program does: loads
libDravelLib.so, resolves its entry point by name, calls it and prints the
window's modal result. The export window opens on the database and the
template given when both are given and the template exists; otherwise it
takes both from "export.ini" beside this program ("TemplateFile" and
"RutaBDExport"), with --database still standing in for the latter. Without
--database the builder takes its database from "RutaBDExport". A window
that cannot be created is one line on stderr and exit status 2. Ctrl+C or
SIGTERM closes the window as its exit button does (a run under way is
cancelled first) and ends the command by the signal (status 130 or 143).
)";

// Qt ends the process when it cannot reach a display; say so in one line.
void requireDisplay()
{
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char *value = std::getenv(variable); value && *value)
            return;
    throw std::runtime_error("no hay pantalla: defina DISPLAY (o QT_QPA_PLATFORM=offscreen)");
}

// Where the library is: beside the build output of this program, in the
// installed library folder, else wherever the dynamic loader finds it.
void *openLibrary()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", error).parent_path();
    const fs::path candidates[] = {
        exeDir / ".." / "dravel" / "libDravelLib.so",
        exeDir / ".." / DRAVEL_INSTALL_LIBDIR / "libDravelLib.so",
    };
    for (const fs::path &candidate : candidates)
        if (fs::exists(candidate, error))
            if (void *handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
                return handle;
    if (void *handle = dlopen("libDravelLib.so", RTLD_NOW | RTLD_LOCAL))
        return handle;
    throw std::runtime_error(std::string("no se puede cargar libDravelLib.so: ") + dlerror());
}

void *entryPoint(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    if (!symbol)
        throw std::runtime_error(std::string("libDravelLib.so no exporta ") + name);
    return symbol;
}

// The client library takes SIGINT and SIGTERM for itself when it loads, if
// they are at their default: a signal then shuts the database down under an
// open window, and Ctrl+C seems to do nothing. The windows' own handling
// (they close, then the process ends by the signal) needs the default back;
// a signal the command was started with ignored stays ignored.
void defaultSignals()
{
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal(signal, SIG_DFL);
    }
}

} // namespace

int runWindow(const std::vector<std::string> &args)
{
    Options options(args, {"database", "template"});
    if (options.has("help") || options.positional().empty()) {
        (options.has("help") ? std::cout : std::cerr) << windowHelp;
        return options.has("help") ? 0 : 2;
    }
    const std::string which = options.positional().front();
    if (options.positional().size() > 1)
        throw options.unexpected(1);

    int result = 0;
    if (which == "export") {
        // Stands in for the "RutaBDExport" key when the window falls back
        // on its own settings.
        if (options.has("database"))
            setenv("DRAVEL_DATABASE", options.value("database").c_str(), 1);
        requireDisplay();
        defaultSignals();
        void *library = openLibrary();
        using ShowMainForm = int (*)(void *, const char *, const char *);
        auto show = reinterpret_cast<ShowMainForm>(entryPoint(library, "DV_ShowMainForm"));
        const std::string database = options.value("database", "");
        const std::string templateFile = options.value("template", "");
        result = show(nullptr, options.has("database") ? database.c_str() : nullptr,
                      options.has("template") ? templateFile.c_str() : nullptr);
    } else if (which == "builder") {
        if (options.has("template"))
            throw UsageError("--template es solo para la ventana de exportación");
        // Stands in for the "RutaBDExport" key of the host's "export.ini".
        if (options.has("database"))
            setenv("DRAVEL_DATABASE", options.value("database").c_str(), 1);
        requireDisplay();
        defaultSignals();
        void *library = openLibrary();
        using ShowTemplateBuilder = int (*)();
        auto show =
            reinterpret_cast<ShowTemplateBuilder>(entryPoint(library, "DV_ShowTemplateBuilder"));
        result = show();
    } else {
        // Not repeated, as no stray argument is: it may be a password.
        throw UsageError("ventana desconocida (export o builder)");
    }
    std::cout << result << '\n';
    return 0;
}

} // namespace dravel::cli
