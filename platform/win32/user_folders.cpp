/*
 * Picks the per-user configuration folder from the environment, falling back to the password entry
 * for the current user id.
 */
#include "user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::string HomeFromPasswordDatabase()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r reports ERANGE when the buffer is too small, so the buffer doubles, e.g. from
    // 4096 to 8192, until the call stops failing that way or the size reaches 1 MiB.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

} // namespace

std::string UserConfigFolder()
{
    // A set but empty XDG_CONFIG_HOME is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return config;
    const char* home = std::getenv("HOME");
    const std::string folder = home && *home ? std::string(home) : HomeFromPasswordDatabase();
    // A relative home would again put the files wherever the program was started.
    if (folder.empty() || folder.front() != '/')
        return {};
    return folder + "/.config";
}
