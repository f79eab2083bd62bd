/*
 * Finds the running program's path by reading the /proc/self/exe link, growing the buffer until
 * the whole path fits, and offers it as a string or copied into a caller's fixed buffer.
 * SiblingFilePath builds the name of another file in the same folder.
 */
#include "module_path.h"

#include <unistd.h>

#include <cstring>
#include <vector>

std::string ModuleFilePath()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink neither terminates nor reports truncation; a result filling the whole buffer
        // may be cut, so the buffer doubles (256, 512, and so on) and it reads again.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    const std::string path = ModuleFilePath();
    if (path.empty())
        return 0;
    // A path of exactly `size` characters is cut too, because the terminator needs room: size 10
    // and a 12-character path copy 9 characters and return 10.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

std::string SiblingFilePath(const std::string& path, const std::string& fileName)
{
    const auto slash = path.find_last_of('/');
    // No slash gives `fileName` alone; "/opt/app/prog" with "x.hlp" gives "/opt/app/x.hlp".
    return slash == std::string::npos ? fileName : path.substr(0, slash + 1) + fileName;
}
