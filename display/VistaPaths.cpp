#include "VistaPaths.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace display {

#ifndef DISPLAY_COMMON_DATA_DIR
#define DISPLAY_COMMON_DATA_DIR "/var/lib/display"
#endif

namespace fs = std::filesystem;

namespace {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string homeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    // HOME is missing under some service managers; the password database still knows.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// An XDG variable must hold an absolute path to count; otherwise HOME plus the fallback.
std::string xdgFolder(const char *variable, const char *underHome)
{
    std::string value = environment(variable);
    if (!value.empty() && value.front() == '/')
        return withoutTrailingSlash(std::move(value));
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    return withoutTrailingSlash(home + "/" + underHome);
}

std::string commonAppDataFolder()
{
    std::string folder = environment(dataDirEnvironmentVariable);
    if (folder.empty())
        folder = DISPLAY_COMMON_DATA_DIR;
    std::error_code error;
    fs::path path = fs::absolute(folder, error);
    if (error)
        return {};
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error))
        return {};
    return withoutTrailingSlash(path.lexically_normal().string());
}

} // namespace

TVistaPaths::TVistaPaths()
    : UserAppData(xdgFolder("XDG_DATA_HOME", ".local/share")), CommonAppData(commonAppDataFolder()),
      MyDocuments(xdgFolder("XDG_DOCUMENTS_DIR", "Documents"))
// No folder here is both shared by all users and meant for documents: CommonDocuments stays
// empty, as a folder the system cannot report.
{
}

std::string TVistaPaths::dataFolder() const
{
    return GetCommonAppData() + SubFolder;
}

std::string TVistaPaths::dataFilePath(std::string_view fileName) const
{
    const std::string folder = dataFolder();
    if (folder.empty())
        return std::string(fileName);
    const char *separator = folder.back() == '/' ? "" : "/";
    return folder + separator + std::string(fileName);
}

TVistaPaths &GetVistaPaths()
{
    static TVistaPaths paths;
    return paths;
}

} // namespace display
