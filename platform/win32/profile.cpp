/*
 * Reads and writes INI-style profile files. Each call loads the whole file into a Profile as
 * lines, finds sections and entries by case-insensitive name, and for a write changes the lines
 * and saves the file whole through a temporary file renamed over it. Lines that are neither
 * headers nor entries are kept as they are, so comments and blank lines survive a rewrite. A bare
 * file name is looked up in the user's configuration folder; a name with a slash is used as given.
 */
#include "profile.h"

#include "user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A profile larger than this is not one of ours; it reads as missing and is not rewritten.
constexpr std::uintmax_t kMaxProfileBytes = 16 * 1024 * 1024;

std::string ProfilePath(LPCSTR fileName)
{
    const std::string name(fileName);
    // Any slash means a path, relative or absolute, used as given.
    if (name.find('/') != std::string::npos)
        return name;
    // No home folder: "" names no file, so reads give defaults and writes fail.
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    // Sizes are compared first; the letters then match ignoring ASCII case, so "Window" equals
    // "WINDOW".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file as lines, with enough structure to find sections and entries in them.
class Profile {
public:
    // Nullopt when the file cannot be read or is too large; an empty profile when absent.
    static std::optional<Profile> Load(const std::string& path)
    {
        Profile profile;
        std::error_code error;
        // An absent file is an empty profile, so reads fall back to defaults and a write creates
        // the file.
        if (!std::filesystem::exists(path, error))
            return profile;
        // The error check covers a size that could not be read.
        if (std::filesystem::file_size(path, error) > kMaxProfileBytes || error)
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        for (std::string line; std::getline(in, line);) {
            // CRLF line ends are accepted; Save writes every line back with a plain "\n".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            profile.m_lines.push_back(line);
        }
        return profile;
    }

    std::optional<std::string> Value(const std::string& section, const std::string& entry) const
    {
        const auto range = SectionRange(section);
        if (!range)
            return std::nullopt;
        // Only the first section with that name is searched, and its first matching entry wins;
        // later duplicates are never read.
        for (std::size_t i = range->first + 1; i < range->second; ++i)
            if (const auto [name, value] = EntryOf(m_lines[i]); name && SameName(*name, entry))
                return value;
        return std::nullopt;
    }

    void Set(const std::string& section, const std::string& entry, const std::string& value)
    {
        const std::string line = entry + "=" + value;
        auto range = SectionRange(section);
        if (!range) {
            // A blank line separates a new section, except at the start of the file or after a
            // blank last line.
            if (!m_lines.empty() && !Trimmed(m_lines.back()).empty())
                m_lines.emplace_back();
            m_lines.push_back("[" + section + "]");
            m_lines.push_back(line);
            return;
        }
        // The new entry goes after the section's last non-blank line, so blank lines before the
        // next header stay there: for "[S]", "a=1", "", "[T]" it lands right after "a=1".
        std::size_t insertAt = range->first + 1;
        for (std::size_t i = range->first + 1; i < range->second; ++i) {
            const auto [name, ignored] = EntryOf(m_lines[i]);
            if (name && SameName(*name, entry)) {
                // The stored name keeps its existing spelling and case; spaces around "=" are
                // dropped.
                m_lines[i] = *name + "=" + value;
                return;
            }
            if (!Trimmed(m_lines[i]).empty())
                insertAt = i + 1;
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }

    void RemoveEntry(const std::string& section, const std::string& entry)
    {
        const auto range = SectionRange(section);
        if (!range)
            return;
        for (std::size_t i = range->first + 1; i < range->second; ++i)
            if (const auto [name, ignored] = EntryOf(m_lines[i]); name && SameName(*name, entry)) {
                // Only the first matching entry is removed; a duplicate further down then becomes
                // the one read.
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    void RemoveSection(const std::string& section)
    {
        // Removes the header and every line up to the next header, comments included.
        if (const auto range = SectionRange(section))
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                          m_lines.begin() + static_cast<std::ptrdiff_t>(range->second));
    }

    // Writes a temporary file beside the profile and renames it over the profile.
    bool Save(const std::string& path) const
    {
        std::error_code ignored;
        // Errors are ignored here; a missing folder then makes mkstemp fail.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // The temporary file sits in the same folder, so the rename replaces the profile in one
        // step.
        std::string temp = path + ".XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0)
            return false;
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        bool written = true;
        // Repeats partial writes; a write returning 0 or an error stops the loop and fails the
        // save.
        for (std::size_t done = 0; written && done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            written = n > 0;
            done += written ? static_cast<std::size_t>(n) : 0;
        }
        struct stat existing {};
        // The temporary file gets the old profile's permission bits; a new profile keeps mkstemp's
        // owner-only mode.
        if (stat(path.c_str(), &existing) == 0)
            fchmod(fd, existing.st_mode & 07777);
        // The contents reach the disk before the rename, so the profile is never replaced by a
        // partly written file.
        written = written && fsync(fd) == 0;
        // Closing always happens, even after a failed write.
        written = close(fd) == 0 && written;
        if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
            unlink(temp.c_str());
            return false;
        }
        return true;
    }

private:
    static std::optional<std::string> SectionOf(const std::string& line)
    {
        const std::string text = Trimmed(line);
        // Only a trimmed line starting with '[' is a header; text after the first ']' is ignored,
        // and "[ Name ]" gives "Name".
        if (text.size() < 2 || text.front() != '[')
            return std::nullopt;
        const auto close = text.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        return Trimmed(text.substr(1, close - 1));
    }

    static std::pair<std::optional<std::string>, std::string> EntryOf(const std::string& line)
    {
        // The first '=' splits, so a value may itself contain '='; lines without one are not
        // entries.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return {std::nullopt, {}};
        return {Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1))};
    }

    // [header line, end) of the first section with that name.
    std::optional<std::pair<std::size_t, std::size_t>> SectionRange(const std::string& section) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const auto name = SectionOf(m_lines[i]);
            if (!name || !SameName(*name, section))
                continue;
            std::size_t end = i + 1;
            // A section runs until the next header line or the end of the file.
            while (end < m_lines.size() && !SectionOf(m_lines[end]))
                ++end;
            return std::make_pair(i, end);
        }
        return std::nullopt;
    }

    std::vector<std::string> m_lines;
};

UINT ParseProfileInt(const std::string& text)
{
    // Blank or empty text parses as 0.
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '-' || text[at] == '+')
        negative = text[at++] == '-';
    UINT value = 0;
    // Digits are read until the first non-digit, so "12abc" gives 12 and "abc" gives 0; overflow
    // wraps around.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = value * 10 + static_cast<UINT>(text[at] - '0');
    // A minus sign negates modulo the type's range, so "-1" gives the value with all bits set.
    return negative ? 0u - value : value;
}

} // namespace

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR entry, int defaultValue, LPCSTR fileName)
{
    const auto fallback = static_cast<UINT>(defaultValue);
    // A negative default converts the same way, so -1 also comes back with all bits set.
    if (!section || !entry || !fileName || !*fileName)
        return fallback;
    const auto profile = Profile::Load(ProfilePath(fileName));
    // An unreadable or oversized file gives the default; an absent one reaches Value and gives it
    // there.
    if (!profile)
        return fallback;
    const auto value = profile->Value(section, entry);
    return value ? ParseProfileInt(*value) : fallback;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR entry, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::string text = defaultValue ? defaultValue : "";
    // Any missing name keeps the default text without touching the file.
    if (section && entry && fileName && *fileName) {
        if (const auto profile = Profile::Load(ProfilePath(fileName)))
            if (const auto value = profile->Value(section, entry))
                text = *value;
    }
    // Cut to size - 1 characters: size 4 and "hello" give "hel" and return 3, the count without
    // the terminator.
    const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR entry, LPCSTR value, LPCSTR fileName)
{
    // A null entry removes the whole section and a null value removes the entry; the section name
    // is always needed.
    if (!section || !fileName || !*fileName)
        return FALSE;
    // A line break would split the entry and corrupt the file's structure.
    for (LPCSTR text : {section, entry, value})
        if (text && std::strpbrk(text, "\r\n"))
            return FALSE;
    // An '=' in the name would split the line at the wrong place when it is read back.
    if (entry && std::strchr(entry, '='))
        return FALSE;
    const std::string path = ProfilePath(fileName);
    auto profile = Profile::Load(path);
    // With no configuration folder the path is empty; Load treats it as an absent file, so the
    // write is refused here instead.
    if (!profile || path.empty())
        return FALSE;
    if (!entry)
        profile->RemoveSection(section);
    else if (!value)
        profile->RemoveEntry(section, entry);
    else
        profile->Set(section, entry, value);
    // Every change rewrites the whole file.
    return profile->Save(path) ? TRUE : FALSE;
}
