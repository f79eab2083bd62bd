// Registry values as text: the data column of `reg query`, the `/d` argument of
// `reg add`, and the value lines of registry editor files.
#pragma once

#include "win32.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using ValueBytes = std::vector<BYTE>;

struct RegValue {
    std::string name; // "" is the default value
    DWORD type = REG_NONE;
    ValueBytes data;
};

// "REG_DWORD" <-> REG_DWORD; nullopt for a name this tool does not know.
std::optional<DWORD> TypeFromName(const std::string& name);
std::string TypeName(DWORD type);

// The data as `reg query` shows it.
std::string DisplayData(DWORD type, const ValueBytes& data);
// Parses `/d` data for a type; nullopt when it does not fit the type.
std::optional<ValueBytes> ParseAddData(DWORD type, const std::string& text, char multiSeparator);

// One value line of a registry editor file, without the line break: "name"=data.
std::string EditorLine(const RegValue& value);
// Parses the data part of an editor line (after '='); nullopt when malformed. `remove`
// is set for "-", which deletes the value.
std::optional<ValueBytes> ParseEditorData(std::string_view text, DWORD& type, bool& remove);
// Quotes a name or string for an editor file: backslash and double quote escaped.
std::string EditorQuoted(const std::string& text);
// Reads a quoted string starting at text[at] == '"'; `at` ends past the closing quote.
std::optional<std::string> ParseEditorQuoted(std::string_view text, std::size_t& at);
