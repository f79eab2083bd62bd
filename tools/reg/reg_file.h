// Registry editor files ("Windows Registry Editor Version 5.00" or "REGEDIT4", UTF-16LE
// with a byte-order mark or 8-bit text) parsed into plain records, without touching any
// hive, so that a file is checked whole before anything of it is applied.
//
// Every failure names the line it was found on ("Line 4: ..."); lines continued with a
// trailing backslash count from their first line.
#pragma once

#include "reg_value.h"

#include <string>
#include <vector>

struct RegFileValue {
    std::size_t line = 0;
    std::string name;    // "" is the default value
    bool remove = false; // "name"=-
    DWORD type = REG_NONE;
    ValueBytes data;
};

struct RegFileKey {
    std::size_t line = 0;
    std::string subKey;  // the path below HKEY_CURRENT_USER
    bool remove = false; // [-key]: the key and everything below it
    std::vector<RegFileValue> values;
};

struct RegFileParse {
    std::vector<RegFileKey> keys;
    std::string error; // empty when the whole file parsed
};

// Files larger than this are not registry files of ours.
inline constexpr std::size_t kMaxRegFileBytes = 64 * 1024 * 1024;

// Parses the bytes of a whole file, which it takes over and reuses as working room (pass
// them moved to keep one copy in memory). Refused: a missing header, another root than
// HKEY_CURRENT_USER, deleting the root or "Software", empty or overlong key and value
// names, names holding a NUL character, values before any key, malformed data.
RegFileParse ParseRegFile(std::string bytes);
