/*
 * Splits key names into root and subkey path, and compares names regardless of ASCII case; all
 * case folding goes through UpperCase.
 */
#include "reg_key_name.h"

#include <algorithm>
#include <cctype>

std::string UpperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool SameKeyName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

std::optional<std::string> SubKeyOf(const std::string& key)
{
    const auto slash = key.find('\\');
    const std::string root = UpperCase(key.substr(0, slash));
    // The root must be HKCU or HKEY_CURRENT_USER, in any case. "HKCU" alone gives the empty
    // subkey, and trailing backslashes are dropped, so "hkcu\X\" gives "X".
    if (root != "HKCU" && root != kRootKeyName)
        return std::nullopt;
    std::string sub = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    return sub;
}

std::string FullKeyName(const std::string& subKey)
{
    return subKey.empty() ? std::string(kRootKeyName) : std::string(kRootKeyName) + "\\" + subKey;
}

bool IsProtectedKey(const std::string& subKey)
{
    return subKey.empty() || SameKeyName(subKey, "Software");
}
