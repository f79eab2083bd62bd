// Key names as the `reg` tool and registry editor files write them: "HKCU\Software\X" or
// "HKEY_CURRENT_USER\Software\X", with the path below the root kept apart.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kRootKeyName = "HKEY_CURRENT_USER";

// "HKCU\Software\X\" -> "Software\X"; nullopt for another root. Only the current user's
// hive exists here.
std::optional<std::string> SubKeyOf(const std::string& key);
// "Software\X" -> "HKEY_CURRENT_USER\Software\X".
std::string FullKeyName(const std::string& subKey);
// The root and "Software" are never deleted: every program expects them.
bool IsProtectedKey(const std::string& subKey);
// Case-insensitive, as the registry compares names.
bool SameKeyName(const std::string& a, const std::string& b);
std::string UpperCase(std::string text);
