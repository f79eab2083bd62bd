// A temporary home folder: HOME points at it and XDG_CONFIG_HOME at its .config for as
// long as it lives, so tests, fuzz targets and benchmarks never touch the real user's
// settings. It is removed, with everything in it, at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <unistd.h>

class TemporaryHome {
public:
    // The folder comes from the first mkdtemp pattern that works, so a caller may prefer
    // memory ("/dev/shm/...-XXXXXX") where the registry's synced writes would be slow.
    explicit TemporaryHome(std::initializer_list<const char*> patterns)
    {
        for (const char* pattern : patterns) {
            std::string folder = pattern;
            if (mkdtemp(folder.data())) {
                m_folder = folder;
                break;
            }
        }
        if (m_folder.empty()) {
            std::perror("cannot create a temporary home folder");
            std::abort();
        }
        std::filesystem::create_directories(ConfigFolder());
        setenv("HOME", m_folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path ConfigFolder() const { return m_folder / ".config"; }

private:
    std::filesystem::path m_folder;
};
