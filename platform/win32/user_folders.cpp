#include "user_folders.h"

#include <cstdlib>

std::string UserConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}
