// The per-user settings store: named integers in sections, kept under
// HKEY_CURRENT_USER\Software\<company>\<product>\<section> as REG_DWORD values, or, when
// no company key name is set, in the private profile file named after the product.
//
// Nothing is cached and no key stays open between operations: every read or write opens
// the chain of keys, does its one query or store and closes every key again, so a value
// another program changed is seen by the next read. Failures show only as the default
// returned by a read or 0 returned by a write.
#pragma once

#include "win32.h"

#include <optional>
#include <string>

struct SettingsStore {
    // Null selects profile-file mode.
    std::optional<std::string> companyKeyName;
    // The product key's name, or the profile file's name in profile-file mode.
    std::optional<std::string> productName;
};

extern SettingsStore settingsStore;

inline constexpr const char* kProgramSection = "Program";

// Replaces both names with copies; a null argument leaves its field null.
void SetSettingsKeys(LPCSTR companyKeyName, LPCSTR productName);
// HKEY_CURRENT_USER\Software\<company>\<product>, creating the last two; null on failure.
// The caller closes the key.
HKEY OpenProductKey();
// The section key below the product key, created when missing; null on failure.
HKEY OpenSectionKey(LPCSTR section);

// Any stored value of at most 4 bytes is taken as a little-endian integer, missing high
// bytes as zero; a longer one, or none, gives the default.
LONG GetSettingInt(LPCSTR section, LPCSTR entry, LONG defaultValue);
// Non-zero on success.
BOOL WriteSettingInt(LPCSTR section, LPCSTR entry, LONG value);

// Section "Program", narrowed to (or widened from) 16 bits with sign.
short GetProgramInt(LPCSTR entry, short defaultValue);
BOOL WriteProgramInt(LPCSTR entry, short value);
