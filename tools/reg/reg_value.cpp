/*
 * Converts registry value data between raw bytes and three text forms: the data column of `reg
 * query`, the `/d` argument of `reg add`, and value lines of registry editor files. The
 * anonymous-namespace helpers (hex formatting, number parsing, little-endian packing, hex-list and
 * string handling) serve the public functions. EditorLine writes the quoted, dword:, hex: and
 * hex(type): forms that ParseEditorData reads back. EditorQuoted and ParseEditorQuoted form a
 * matching escape and unescape pair.
 */
#include "reg_value.h"

#include "byte_order.h"

#include <cctype>
#include <cstdio>

namespace {

struct TypeEntry {
    DWORD type;
    const char* name;
};

// Both lookups scan this table linearly and compare names case-sensitively; a type missing here
// still displays, as REG_UNKNOWN(n).
constexpr TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// Two digits per byte joined by the separator, so {0xA0,0x0F} with "," in lower case gives
// "a0,0f"; empty data gives "". The buffer holds two digits and the terminator.
std::string Hex(const ValueBytes& data, const char* separator, bool upper)
{
    std::string text;
    char byte[3];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            text += separator;
        std::snprintf(byte, sizeof byte, upper ? "%02X" : "%02x", data[i]);
        text += byte;
    }
    return text;
}

// Accepts decimal or 0x-prefixed hex with no sign or blanks; a bare "0x" is not taken as a prefix,
// so its 'x' fails as a digit.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max)
{
    if (text.empty())
        return std::nullopt;
    int base = 10;
    std::size_t at = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    }
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int c = std::tolower(static_cast<unsigned char>(text[at]));
        int digit = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        // Rejects before multiplying when value*base+digit would pass max. For max 0xFFFFFFFF,
        // "4294967296" has value 429496729 at its last digit, above (4294967295-6)/10 = 429496728,
        // so it fails; "4294967295" passes.
        if (digit < 0 || value > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Lowest byte first: 0x12345678 with 4 bytes gives 78 56 34 12. Bits beyond the requested width
// are dropped.
ValueBytes LittleEndian(std::uint64_t value, std::size_t bytes)
{
    ValueBytes data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(value >> (8 * i));
    return data;
}

// Returns -1 for any character that is not a hex digit.
int HexDigit(char c)
{
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return std::isdigit(lower) ? lower - '0' : (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10 : -1;
}

// Bytes written as "a0,ff,..." with blanks allowed around the commas.
std::optional<ValueBytes> ParseHexList(std::string_view text)
{
    ValueBytes data;
    // Each byte takes two digits plus a comma, so a third of the length is a close estimate.
    data.reserve(text.size() / 3 + 1);
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    skipBlanks();
    // Empty or blank-only text is a valid empty list, as in "hex:" with nothing after.
    if (at == text.size())
        return data;
    for (;;) {
        skipBlanks();
        // Every byte needs exactly two digits, so "a,b" fails, and so does a trailing comma, since
        // nothing follows it.
        if (at + 2 > text.size() || HexDigit(text[at]) < 0 || HexDigit(text[at + 1]) < 0)
            return std::nullopt;
        data.push_back(static_cast<BYTE>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1])));
        at += 2;
        skipBlanks();
        if (at == text.size())
            return data;
        if (text[at++] != ',')
            return std::nullopt;
    }
}

// Text of a string value that ends in one terminator and holds no other zero byte.
std::optional<std::string> PlainString(const ValueBytes& data)
{
    // Zero bytes and CR/LF are refused so the text fits inside one quoted editor line; EditorLine
    // falls back to the hex(type) form otherwise.
    if (data.empty() || data.back() != 0)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0 || data[i] == '\r' || data[i] == '\n')
            return std::nullopt;
    return std::string(data.begin(), data.end() - 1);
}

// Each char becomes one byte, then one zero terminator: "ab" gives 61 62 00.
ValueBytes StringBytes(const std::string& text)
{
    ValueBytes data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

} // namespace

std::optional<DWORD> TypeFromName(const std::string& name)
{
    for (const TypeEntry& entry : kTypes)
        if (name == entry.name)
            return entry.type;
    return std::nullopt;
}

std::string TypeName(DWORD type)
{
    for (const TypeEntry& entry : kTypes)
        if (type == entry.type)
            return entry.name;
    return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

std::string DisplayData(DWORD type, const ValueBytes& data)
{
    char number[32];
    // Numbers show as 0x-hex only when the size is exact; other sizes fall through to the hex
    // dump.
    if (type == REG_DWORD && data.size() == 4) {
        std::snprintf(number, sizeof number, "0x%x", ReadLE32(data.data()));
        return number;
    }
    if (type == REG_QWORD && data.size() == 8) {
        // The QWORD is built from two 32-bit little-endian halves, low half first.
        const std::uint64_t value = ReadLE32(data.data()) | (std::uint64_t{ReadLE32(data.data() + 4)} << 32);
        std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(value));
        return number;
    }
    // REG_SZ and REG_EXPAND_SZ stop at the first zero. For REG_MULTI_SZ a zero followed by a
    // nonzero byte shows as "\0" and other zeros are dropped, so "a\0b\0\0" shows as a\0b.
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        std::string text;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] != 0)
                text += static_cast<char>(data[i]);
            else if (type == REG_MULTI_SZ && i + 1 < data.size() && data[i + 1] != 0)
                text += "\\0";
            else if (type != REG_MULTI_SZ)
                break;
        }
        return text;
    }
    // Every other type is shown as upper-case hex with no separators.
    return Hex(data, "", true);
}

std::optional<ValueBytes> ParseAddData(DWORD type, const std::string& text, char multiSeparator)
{
    switch (type) {
    case REG_DWORD:
        if (const auto value = ParseUnsigned(text, 0xFFFFFFFFu))
            return LittleEndian(*value, 4);
        return std::nullopt;
    case REG_QWORD:
        if (const auto value = ParseUnsigned(text, ~std::uint64_t{0}))
            return LittleEndian(*value, 8);
        return std::nullopt;
    case REG_BINARY:
    // An even count of hex digits with no separators; "" gives empty data.
    case REG_NONE: {
        if (text.size() % 2 != 0)
            return std::nullopt;
        ValueBytes data;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            if (HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0)
                return std::nullopt;
            data.push_back(static_cast<BYTE>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        }
        return data;
    }
    case REG_MULTI_SZ: {
        ValueBytes data;
        for (char c : text)
            data.push_back(c == multiSeparator ? BYTE{0} : static_cast<BYTE>(c));
        data.push_back(0);
        data.push_back(0);
        return data;
    }
    // REG_SZ, REG_EXPAND_SZ and any type without its own case are stored as text plus one
    // terminator.
    default: return StringBytes(text);
    }
}

// A backslash is doubled and a quote gets a backslash, so C:\a is written as "C:\\a".
std::string EditorQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A backslash takes the next character literally, which undoes EditorQuoted. Text that is
// unterminated or ends in a lone backslash gives nullopt.
std::optional<std::string> ParseEditorQuoted(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::string value;
    for (++at; at < text.size(); ++at) {
        if (text[at] == '"') {
            ++at;
            return value;
        }
        if (text[at] == '\\') {
            if (++at >= text.size())
                return std::nullopt;
        }
        value += text[at];
    }
    return std::nullopt;
}

std::string EditorLine(const RegValue& value)
{
    // The default value, with an empty name, is written as @.
    std::string line = (value.name.empty() ? std::string("@") : EditorQuoted(value.name)) + "=";
    if (value.type == REG_SZ) {
        if (const auto text = PlainString(value.data))
            return line + EditorQuoted(*text);
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char number[16];
        std::snprintf(number, sizeof number, "dword:%08x", ReadLE32(value.data.data()));
        return line + number;
    }
    // The type number of the hex(...) form is written in lower-case hex.
    line += value.type == REG_BINARY ? std::string("hex:") : "hex(" + [&] {
        char type[16];
        std::snprintf(type, sizeof type, "%x", value.type);
        return std::string(type);
    }() + "):";
    // Long data continues on further lines, as the registry editor writes it.
    const std::string bytes = Hex(value.data, ",", false);
    std::size_t column = line.size();
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Once the column passes 76, a continuation starts with two blanks. The last byte is never
        // moved alone to a new line, since its chunk "xx" has no comma and i+2 equals the length.
        if (column > 76 && i + 2 < bytes.size()) {
            line += "\\\r\n  ";
            column = 2;
        }
        line += bytes.substr(i, 3);
        column += 3;
    }
    return line;
}

// type is written only when a form is recognised, and "-" leaves it untouched.
std::optional<ValueBytes> ParseEditorData(std::string_view text, DWORD& type, bool& remove)
{
    remove = false;
    if (text == "-") {
        remove = true;
        return ValueBytes{};
    }
    if (!text.empty() && text[0] == '"') {
        std::size_t at = 0;
        const auto value = ParseEditorQuoted(text, at);
        // Only blanks or tabs may follow the closing quote.
        if (!value || text.find_first_not_of(" \t", at) != std::string_view::npos)
            return std::nullopt;
        type = REG_SZ;
        return StringBytes(*value);
    }
    if (text.rfind("dword:", 0) == 0) {
        const std::string_view digits = text.substr(6);
        // From one to eight hex digits, so "dword:ffffffff" parses and nine digits fail.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        const auto value = ParseUnsigned("0x" + std::string(digits), 0xFFFFFFFFu);
        if (!value)
            return std::nullopt;
        type = REG_DWORD;
        return LittleEndian(*value, 4);
    }
    if (text.rfind("hex:", 0) == 0) {
        type = REG_BINARY;
        return ParseHexList(text.substr(4));
    }
    if (text.rfind("hex(", 0) == 0) {
        const auto close = text.find("):");
        if (close == std::string::npos)
            return std::nullopt;
        // The type is read as hex, so hex(7): gives type 7. An empty "hex():" yields "0x", which
        // fails to parse.
        const auto value = ParseUnsigned("0x" + std::string(text.substr(4, close - 4)), 0xFFFFFFFFu);
        if (!value)
            return std::nullopt;
        type = static_cast<DWORD>(*value);
        return ParseHexList(text.substr(close + 2));
    }
    return std::nullopt;
}
