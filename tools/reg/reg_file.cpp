/*
 * Parses a registry editor file held in memory into RegFileKey records, without touching the
 * registry. ParseRegFile narrows the bytes in place. LineReader then yields logical lines, joining
 * backslash-continued lines inside the same buffer. Each line goes to ParseKeyLine or
 * ParseValueLine. Any broken rule throws ParseFailure, which ParseRegFile catches in one place: it
 * drops every key parsed so far and records the message with the number of the line being read, so
 * a result holds either keys or an error.
 */
#include "reg_file.h"

#include "reg_key_name.h"

#include <cstring>

namespace {

constexpr std::string_view kEditorHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldEditorHeader = "REGEDIT4";

// Thrown only inside this file and caught only by ParseRegFile, so parsing stops at the first bad
// line.
class ParseFailure {
public:
    explicit ParseFailure(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

// Strips spaces and tabs at both ends; an all-blank line becomes empty.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// UTF-16LE with a byte-order mark is narrowed; 8-bit text loses only its UTF-8 mark.
void NarrowText(std::string& text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        return;
    }
    // Text without the UTF-16LE mark is taken as 8-bit and left as it is.
    if (text.compare(0, 2, "\xFF\xFE") != 0)
        return;
    // In place: each character takes the room of the two bytes it came from.
    std::size_t narrow = 0;
    // Reading starts after the two mark bytes, and a trailing odd byte is dropped by the loop
    // condition. The write index `narrow` grows by one for every two bytes read, so it stays
    // behind `i`: the bytes 41 00 42 00 after the mark become "AB" in the first two positions.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(text[i]) | (static_cast<unsigned char>(text[i + 1]) << 8);
        // Only code units below 0x100 fit in one char; any other unit, surrogate halves included,
        // stops the parse.
        if (unit >= 0x100)
            throw ParseFailure("The file holds characters outside the narrow character set.");
        text[narrow++] = static_cast<char>(unit);
    }
    text.resize(narrow);
}

// Logical lines: a line ending in a backslash goes on with the next one (long hex data).
// Continued lines are joined in place, moving each part back over the line breaks, so
// a value of any length needs no second copy of its text.
class LineReader {
public:
    explicit LineReader(std::string& text) : m_text(text) {}

    // The next logical line and the number of its first line; false at the end.
    bool Next(std::string_view& line, std::size_t& number)
    {
        if (m_at >= m_text.size())
            return false;
        // A logical line is numbered by its first physical line. Continuation lines still advance
        // m_lineNumber, so the lines after them keep their real numbers.
        number = ++m_lineNumber;
        std::string_view part = Physical();
        // A line without a trailing backslash is returned untrimmed; ParseRegFile trims it later.
        if (part.empty() || part.back() != '\\') {
            line = part;
            return true;
        }
        // A writable pointer to the part inside m_text. `end` starts on the backslash, so the next
        // part is written over it.
        char* const start = m_text.data() + (part.data() - m_text.data());
        char* end = start + part.size() - 1;
        while (m_at < m_text.size()) {
            ++m_lineNumber;
            // Continuation parts are trimmed, so the indentation before wrapped hex data
            // disappears; the first part keeps its own spaces.
            part = Trim(Physical());
            const bool continues = !part.empty() && part.back() == '\\';
            // Each part lies at or after `end`, so copying it back only overwrites bytes already
            // consumed, and memmove handles the overlap.
            const std::size_t length = part.size() - (continues ? 1 : 0);
            // A blank part has no data to move, and may have no address either.
            if (length > 0)
                std::memmove(end, part.data(), length);
            end += length;
            // If the text ends while a line still continues, the outer loop stops and the logical
            // line simply ends there.
            if (!continues)
                break;
        }
        line = std::string_view(start, static_cast<std::size_t>(end - start));
        return true;
    }

private:
    std::string_view Physical()
    {
        // Advances m_at past the newline, or to the end for a last line without one. A CR before
        // the LF is removed, so CRLF and LF files read alike.
        const std::string_view text(m_text);
        const auto end = text.find('\n', m_at);
        std::string_view part = text.substr(m_at, end == std::string_view::npos ? std::string_view::npos : end - m_at);
        m_at = end == std::string_view::npos ? text.size() : end + 1;
        if (!part.empty() && part.back() == '\r')
            part.remove_suffix(1);
        return part;
    }

    std::string& m_text;
    std::size_t m_at = 0;
    std::size_t m_lineNumber = 0;
};

// Each backslash-separated name must have 1 to kMaxKeyNameLength characters, so a leading or
// doubled backslash fails. The empty path is the root and passes.
bool ValidKeyPath(const std::string& subKey)
{
    if (subKey.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const auto end = subKey.find('\\', start);
        const std::size_t length = (end == std::string::npos ? subKey.size() : end) - start;
        if (length == 0 || length > kMaxKeyNameLength)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

RegFileKey ParseKeyLine(std::string_view line)
{
    // ParseRegFile passes only trimmed, non-empty lines that start with '[', so line.back()
    // exists.
    if (line.back() != ']')
        throw ParseFailure("A key line must end with ']'.");
    RegFileKey key;
    // "[-" marks a deletion. The name is what lies between the brackets and the optional minus:
    // "[-HKCU\X]" gives "HKCU\X". "[]" and "[-]" give an empty name, which SubKeyOf rejects.
    key.remove = line.size() > 2 && line[1] == '-';
    const std::string name(line.substr(key.remove ? 2 : 1, line.size() - (key.remove ? 3 : 2)));
    const auto subKey = SubKeyOf(name);
    if (!subKey)
        throw ParseFailure("Invalid key name \"" + name + "\": only HKCU (HKEY_CURRENT_USER) is available.");
    if (subKey->find('\0') != std::string::npos)
        throw ParseFailure("A key name holds a NUL character.");
    if (!ValidKeyPath(*subKey))
        throw ParseFailure("Invalid key name \"" + name + "\": a name in it is empty or longer than " +
                           std::to_string(kMaxKeyNameLength) + " characters.");
    // Only deleting the root or Software is refused; keys and values may still be set in them.
    if (key.remove && IsProtectedKey(*subKey))
        throw ParseFailure("Refusing to delete " + FullKeyName(*subKey) + ".");
    key.subKey = *subKey;
    return key;
}

RegFileValue ParseValueLine(std::string_view line)
{
    RegFileValue value;
    std::size_t at = 0;
    // '@' is the default value, whose name stays empty. Otherwise ParseEditorQuoted reads the
    // quoted name, and `at` must then point at the '='.
    if (line[0] == '@') {
        at = 1;
    } else {
        auto quoted = ParseEditorQuoted(line, at);
        if (!quoted)
            throw ParseFailure("Malformed value name.");
        value.name = std::move(*quoted);
    }
    if (value.name.find('\0') != std::string::npos)
        throw ParseFailure("A value name holds a NUL character.");
    if (value.name.size() > kMaxValueNameLength)
        throw ParseFailure("A value name is longer than " + std::to_string(kMaxValueNameLength) + " characters.");
    if (at >= line.size() || line[at] != '=')
        throw ParseFailure("Expected '=' after the value name.");
    // The data after '=' is trimmed; ParseEditorData also sets the value's type and whether the
    // line deletes it.
    auto data = ParseEditorData(Trim(line.substr(at + 1)), value.type, value.remove);
    if (!data)
        throw ParseFailure("Malformed value data.");
    value.data = std::move(*data);
    return value;
}

} // namespace

RegFileParse ParseRegFile(std::string bytes)
{
    RegFileParse result;
    std::size_t number = 0;
    try {
        // Checked before narrowing, so an oversized input is refused without any work. `number` is
        // still 0 here, so the message gets no line prefix.
        if (bytes.size() > kMaxRegFileBytes)
            throw ParseFailure("The file is too large to be a registry file.");
        NarrowText(bytes);
        LineReader lines(bytes);
        std::string_view line;
        // The header is compared untrimmed after narrowing; an empty file fails here too.
        if (!lines.Next(line, number) || (line != kEditorHeader && line != kOldEditorHeader))
            throw ParseFailure("Not a registry file: the first line must be \"" + std::string(kEditorHeader) + "\".");
        // False before the first key and after a deletion key, so a value under "[-key]" is
        // refused as coming before any key.
        bool inKey = false;
        while (lines.Next(line, number)) {
            line = Trim(line);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                result.keys.push_back(ParseKeyLine(line));
                result.keys.back().line = number;
                inKey = !result.keys.back().remove;
            } else {
                if (!inKey)
                    throw ParseFailure("A value comes before any key.");
                result.keys.back().values.push_back(ParseValueLine(line));
                result.keys.back().values.back().line = number;
            }
        }
    } catch (const ParseFailure& failure) {
        // Keys parsed before the failure are dropped, so a caller cannot apply part of a file.
        result.keys.clear();
        result.error = number > 0 ? "Line " + std::to_string(number) + ": " + failure.Message() : failure.Message();
    }
    return result;
}
