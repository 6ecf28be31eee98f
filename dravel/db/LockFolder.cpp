#include "LockFolder.h"

#include "FbApi.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel::fb {

namespace {

// Where Debian's build of Firebird 3 keeps its lock files when FIREBIRD_LOCK is not set.
constexpr char sharedFolder[] = "/tmp/firebird";

std::string g_ownFolder;
std::string g_problem;

bool usable(const char *folder)
{
    struct stat info
    {
    };
    return ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder, W_OK | X_OK) == 0;
}

// A folder of this user alone: no link, nobody else may write into it.
bool ownedFolder(const std::string &folder)
{
    struct stat info
    {
    };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ownFolderPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info
    {
    };
    if (runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid())
        return std::string(runtime) + "/firebird";
    return "/tmp/firebird-" + std::to_string(::geteuid());
}

std::string userName()
{
    const char *user = std::getenv("USER");
    return user && *user ? user : "uid " + std::to_string(::geteuid());
}

// The engine's server mode, as the engine itself reads its configuration. Asking fixes the
// lock folder for the process, so it comes after the choice.
bool engineKeepsFilesToItself()
{
    Firebird::IFirebirdConf *config = master()->getConfigManager()->getFirebirdConf();
    const unsigned key = config->getKey("ServerMode");
    const char *mode = key == ~0u ? nullptr : config->asString(key);
    const bool super = !mode || !*mode || ::strcasecmp(mode, "Super") == 0 ||
                       ::strcasecmp(mode, "ThreadedDedicated") == 0;
    config->release();
    return super;
}

} // namespace

void prepareLockFolder()
{
    if (std::getenv("FIREBIRD_LOCK"))
        return;
    struct stat info
    {
    };
    // A missing folder is made by the engine, for this user.
    if (::stat(sharedFolder, &info) != 0 || usable(sharedFolder))
        return;
    const std::string own = ownFolderPath();
    if ((::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) || !ownedFolder(own)) {
        g_problem = "La carpeta de bloqueos de Firebird " + std::string(sharedFolder) +
                    " no admite escritura para " + userName() + ", y " + own +
                    " no es una carpeta propia: indique una en FIREBIRD_LOCK";
        return;
    }
    ::setenv("FIREBIRD_LOCK", own.c_str(), 0);
    g_ownFolder = own;
}

void checkLockFolder(bool remote)
{
    // The choice is made with the first use of the client library.
    master();
    if (remote)
        return;
    if (!g_problem.empty())
        throw Error(g_problem);
    if (g_ownFolder.empty())
        return;
    static std::once_flag checked;
    static bool safe = false;
    std::call_once(checked, [] { safe = engineKeepsFilesToItself(); });
    if (!safe)
        throw Error("La carpeta de bloqueos de Firebird " + std::string(sharedFolder) +
                    " no admite escritura para " + userName() +
                    ", y con el ServerMode de firebird.conf una carpeta propia dejar\xED"
                    "a abrir un mismo archivo a dos procesos: a\xF1"
                    "ada el usuario al grupo de " +
                    sharedFolder + " o use el modo Super");
}

} // namespace dravel::fb
