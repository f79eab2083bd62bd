// Where per-user files live: ${XDG_CONFIG_HOME:-$HOME/.config}. Without HOME the home
// directory comes from the password database; when there is none either, the folder is
// "" and callers must create nothing rather than fall back to the working folder.
#pragma once

#include <string>

std::string UserConfigFolder();
