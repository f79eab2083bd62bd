// Where per-user files live: ${XDG_CONFIG_HOME:-$HOME/.config}.
#pragma once

#include <string>

std::string UserConfigFolder();
