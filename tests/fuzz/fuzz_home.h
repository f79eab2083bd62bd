// A private config folder for targets that touch per-user files, so a fuzzing run never
// reads or writes the real user's registry or profiles. Removed when the process exits.
// In memory where the system offers it: the registry syncs every write to disk, which
// would otherwise cap a target at a few runs a second.
#pragma once

#include "temporary_home.h"

#include <string>

inline const std::string& FuzzConfigFolder()
{
    static const TemporaryHome home({"/dev/shm/kivo-fuzz-XXXXXX", "/tmp/kivo-fuzz-XXXXXX"});
    static const std::string folder = home.ConfigFolder().string();
    return folder;
}
