// A private config folder for targets that touch per-user files, so a fuzzing run never
// reads or writes the real user's registry or profiles. Removed when the process exits.
// In memory where the system offers it: the registry syncs every write to disk, which
// would otherwise cap a target at a few runs a second.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class FuzzHome {
public:
    FuzzHome()
    {
        char inMemory[] = "/dev/shm/kivo-fuzz-XXXXXX";
        char onDisk[] = "/tmp/kivo-fuzz-XXXXXX";
        const char* folder = mkdtemp(inMemory);
        if (!folder && !(folder = mkdtemp(onDisk)))
            std::abort();
        m_folder = folder;
        setenv("HOME", folder, 1);
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
    ~FuzzHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

inline const std::string& FuzzConfigFolder()
{
    static const FuzzHome home;
    return home.Folder();
}
