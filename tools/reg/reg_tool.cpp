#include "reg_tool.h"

#include "reg_value.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

namespace {

constexpr const char* kEditorHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRootName = "HKEY_CURRENT_USER";
constexpr std::uintmax_t kMaxImportBytes = 64 * 1024 * 1024;

const char* const kUsage =
    "Usage:\n"
    "  reg query KEY [/v NAME | /ve] [/s]\n"
    "  reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  reg export KEY FILE [/y]\n"
    "  reg import FILE\n"
    "KEY is HKCU or HKEY_CURRENT_USER, optionally followed by \\subkey\\path.\n"
    "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "REG_BINARY or REG_NONE.\n";

class Failure {
public:
    explicit Failure(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string ErrorText(LSTATUS status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND: return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED: return "Access is denied (the registry hive may be read-only or not readable).";
    case ERROR_BADDB: return "The registry hive is damaged or is not a registry hive; it was left untouched.";
    case ERROR_BUSY: return "The registry hive is busy; try again.";
    case ERROR_INVALID_PARAMETER: return "A key or value name is invalid.";
    default: return "The registry operation failed (error " + std::to_string(status) + ").";
    }
}

void Check(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throw Failure(ErrorText(status));
}

// "HKCU\Software\X" -> "Software\X". Only the current user's hive exists here.
std::string SubKeyOf(const std::string& key)
{
    const auto slash = key.find('\\');
    const std::string root = Upper(key.substr(0, slash));
    if (root != "HKCU" && root != kRootName)
        throw Failure("Invalid key name \"" + key + "\": only HKCU (HKEY_CURRENT_USER) is available.");
    std::string sub = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    return sub;
}

std::string FullName(const std::string& subKey)
{
    return subKey.empty() ? std::string(kRootName) : std::string(kRootName) + "\\" + subKey;
}

class Key {
public:
    Key(const std::string& subKey, bool create, REGSAM access = KEY_ALL_ACCESS)
    {
        const LSTATUS status =
            create ? RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, access, nullptr, &m_key, nullptr)
                   : RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, access, &m_key);
        Check(status);
    }
    ~Key() { RegCloseKey(m_key); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return m_key; }

    std::vector<std::string> SubKeys() const
    {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[kMaxKeyNameLength + 1];
            DWORD length = sizeof name;
            const LSTATUS status = RegEnumKeyExA(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                return names;
            Check(status);
            names.emplace_back(name, length);
        }
    }

    std::vector<RegValue> Values() const
    {
        std::vector<RegValue> values;
        for (DWORD i = 0;; ++i) {
            std::string name(kMaxValueNameLength + 1, '\0');
            DWORD length = static_cast<DWORD>(name.size());
            DWORD size = 0;
            RegValue value;
            LSTATUS status = RegEnumValueA(m_key, i, name.data(), &length, nullptr, &value.type, nullptr, &size);
            if (status == ERROR_NO_MORE_ITEMS)
                return values;
            Check(status);
            value.name.assign(name.data(), length);
            value.data.resize(size);
            Check(RegQueryValueExA(m_key, value.name.c_str(), nullptr, &value.type, value.data.data(), &size));
            values.push_back(std::move(value));
        }
    }

    // The value with its name as stored, whatever the case of `name`.
    std::optional<RegValue> Value(const std::string& name) const
    {
        for (RegValue& value : Values())
            if (Upper(value.name) == Upper(name))
                return std::move(value);
        return std::nullopt;
    }

private:
    HKEY m_key = nullptr;
};

// Options after the positional arguments: "/v NAME", "/f" ... Names are case-insensitive.
class Options {
public:
    Options(const std::vector<std::string>& args, std::size_t from, const std::vector<std::string>& withValue,
            const std::vector<std::string>& flags)
    {
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string option = Upper(args[i]);
            if (std::find(withValue.begin(), withValue.end(), option) != withValue.end()) {
                if (i + 1 >= args.size())
                    throw Failure("Option " + args[i] + " needs a value.");
                Store(option, args[++i]);
            } else if (std::find(flags.begin(), flags.end(), option) != flags.end()) {
                Store(option, "");
            } else {
                throw Failure("Invalid option \"" + args[i] + "\".");
            }
        }
    }
    bool Has(const std::string& option) const { return m_values.count(option) != 0; }
    std::string Get(const std::string& option) const { return Has(option) ? m_values.at(option) : std::string(); }

private:
    void Store(const std::string& option, const std::string& value)
    {
        if (!m_values.emplace(option, value).second)
            throw Failure("Option " + option + " is given twice.");
    }
    std::map<std::string, std::string> m_values;
};

class RegCommand {
public:
    RegCommand(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

    void Query(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V"}, {"/VE", "/S"});
        const std::string subKey = SubKeyOf(args[1]);
        const Key key(subKey, false, KEY_READ);
        if (options.Has("/V") || options.Has("/VE")) {
            const auto value = key.Value(ValueNameOf(options));
            if (!value)
                throw Failure(ErrorText(ERROR_FILE_NOT_FOUND));
            m_out << "\n" << FullName(subKey) << "\n";
            PrintValue(*value);
            m_out << "\n";
            return;
        }
        PrintKey(subKey, key, options.Has("/S"));
    }

    void Add(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V", "/T", "/D", "/S"}, {"/VE", "/F"});
        const std::string subKey = SubKeyOf(args[1]);
        if (options.Has("/V") && options.Has("/VE"))
            throw Failure("Give either /v or /ve, not both.");
        const bool hasValue = options.Has("/V") || options.Has("/VE");
        if (!hasValue && (options.Has("/T") || options.Has("/D")))
            throw Failure("/t and /d need a value name (/v NAME or /ve).");
        const std::string typeName = options.Has("/T") ? Upper(options.Get("/T")) : "REG_SZ";
        const auto type = TypeFromName(typeName);
        if (!type)
            throw Failure("Invalid type \"" + options.Get("/T") + "\".");
        const std::string separator = options.Has("/S") ? options.Get("/S") : "\\0";
        if (separator.size() != 1 && separator != "\\0")
            throw Failure("The separator must be one character.");
        const auto data = ParseAddData(*type, options.Get("/D"), separator == "\\0" ? '\0' : separator[0]);
        if (!data)
            throw Failure("The data \"" + options.Get("/D") + "\" is not valid for " + typeName + ".");

        const Key key(subKey, true);
        if (hasValue) {
            const std::string name = ValueNameOf(options);
            if (!options.Has("/F") && key.Value(name) &&
                !Confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            Check(RegSetValueExA(key.Get(), name.c_str(), 0, *type, data->data(), static_cast<DWORD>(data->size())));
        }
        m_out << "The operation completed successfully.\n";
    }

    void Delete(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V"}, {"/VE", "/VA", "/F"});
        const std::string subKey = SubKeyOf(args[1]);
        if (options.Has("/V") || options.Has("/VE") || options.Has("/VA")) {
            const Key key(subKey, false);
            const bool all = options.Has("/VA");
            const std::string name = ValueNameOf(options);
            if (!all && !key.Value(name))
                throw Failure(ErrorText(ERROR_FILE_NOT_FOUND));
            const std::string what = all ? "all values under " + FullName(subKey) : "the registry value " + (name.empty() ? std::string("(Default)") : name);
            if (!options.Has("/F") && !Confirm("Delete " + what + " (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            if (all) {
                for (const RegValue& value : key.Values())
                    Check(RegDeleteValueA(key.Get(), value.name.c_str()));
            } else {
                Check(RegDeleteValueA(key.Get(), name.c_str()));
            }
        } else {
            if (subKey.empty() || Upper(subKey) == "SOFTWARE")
                throw Failure("Refusing to delete " + FullName(subKey) + ".");
            { const Key exists(subKey, false, KEY_READ); }
            if (!options.Has("/F") && !Confirm("Permanently delete the registry key " + FullName(subKey) + " (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            Check(RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str()));
        }
        m_out << "The operation completed successfully.\n";
    }

    void Export(const std::vector<std::string>& args)
    {
        RequireArgs(args, 3);
        const Options options(args, 3, {}, {"/Y"});
        const std::string subKey = SubKeyOf(args[1]);
        const std::string& file = args[2];
        std::string text = std::string(kEditorHeader) + "\r\n";
        AppendExport(subKey, text);
        if (std::filesystem::exists(file) && !options.Has("/Y") &&
            !Confirm("File " + file + " already exists. Overwrite (Yes/No)? "))
            throw Failure("The operation was cancelled.");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text << "\r\n";
        if (!out.flush())
            throw Failure("Cannot write " + file + ".");
        m_out << "The operation completed successfully.\n";
    }

    void Import(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        if (args.size() > 2)
            throw Failure("Invalid option \"" + args[2] + "\".");
        ImportText(ReadImportFile(args[1]));
        m_out << "The operation completed successfully.\n";
    }

private:
    static void RequireArgs(const std::vector<std::string>& args, std::size_t count)
    {
        if (args.size() < count)
            throw Failure("Too few arguments.");
    }

    static std::string ValueNameOf(const Options& options) { return options.Has("/VE") ? std::string() : options.Get("/V"); }

    bool Confirm(const std::string& question)
    {
        m_out << question << std::flush;
        std::string answer;
        if (!std::getline(m_in, answer))
            return false;
        answer = Upper(answer);
        return answer == "Y" || answer == "YES";
    }

    void PrintValue(const RegValue& value)
    {
        m_out << "    " << (value.name.empty() ? "(Default)" : value.name) << "    " << TypeName(value.type) << "    "
              << DisplayData(value.type, value.data) << "\n";
    }

    void PrintKey(const std::string& subKey, const Key& key, bool recursive)
    {
        m_out << "\n" << FullName(subKey) << "\n";
        for (const RegValue& value : key.Values())
            PrintValue(value);
        for (const std::string& name : key.SubKeys()) {
            const std::string child = subKey.empty() ? name : subKey + "\\" + name;
            if (recursive)
                PrintKey(child, Key(child, false, KEY_READ), true);
            else
                m_out << "\n" << FullName(child);
        }
        m_out << "\n";
    }

    void AppendExport(const std::string& subKey, std::string& text)
    {
        const Key key(subKey, false, KEY_READ);
        text += "\r\n[" + FullName(subKey) + "]\r\n";
        for (const RegValue& value : key.Values())
            text += EditorLine(value) + "\r\n";
        for (const std::string& name : key.SubKeys())
            AppendExport(subKey.empty() ? name : subKey + "\\" + name, text);
    }

    static std::string ReadImportFile(const std::string& file)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (error)
            throw Failure("Cannot read " + file + ".");
        if (size > kMaxImportBytes)
            throw Failure(file + " is too large to be a registry file.");
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof())
            throw Failure("Cannot read " + file + ".");
        return Narrowed(bytes);
    }

    // Registry editor files come as UTF-16LE with a byte-order mark or as plain text.
    static std::string Narrowed(const std::string& bytes)
    {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            return bytes.substr(3);
        if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0)
            return bytes;
        std::string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (unit >= 0x100)
                throw Failure("The file holds characters outside the narrow character set.");
            text += static_cast<char>(unit);
        }
        return text;
    }

    void ImportText(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        std::string pending;
        for (std::string line; std::getline(stream, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string part = pending.empty() ? line : Trim(line);
            // A trailing backslash continues hex data on the next line.
            if (!part.empty() && part.back() == '\\') {
                pending += part.substr(0, part.size() - 1);
                continue;
            }
            lines.push_back(pending + part);
            pending.clear();
        }
        if (!pending.empty())
            lines.push_back(pending);
        if (lines.empty() || (lines[0] != kEditorHeader && lines[0] != "REGEDIT4"))
            throw Failure("Not a registry file: the first line must be \"" + std::string(kEditorHeader) + "\".");

        std::optional<Key> key;
        for (std::size_t n = 1; n < lines.size(); ++n) {
            const std::string line = Trim(lines[n]);
            if (line.empty() || line[0] == ';')
                continue;
            try {
                if (line.front() == '[') {
                    key.reset();
                    ImportKeyLine(line, key);
                } else {
                    ImportValueLine(line, key);
                }
            } catch (const Failure& failure) {
                throw Failure("Line " + std::to_string(n + 1) + ": " + failure.Message());
            }
        }
    }

    static std::string Trim(const std::string& text)
    {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    static void ImportKeyLine(const std::string& line, std::optional<Key>& key)
    {
        if (line.back() != ']')
            throw Failure("A key line must end with ']'.");
        const bool remove = line.size() > 2 && line[1] == '-';
        const std::string subKey = SubKeyOf(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)));
        if (remove) {
            const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
            if (status != ERROR_FILE_NOT_FOUND)
                Check(status);
            return;
        }
        key.emplace(subKey, true);
    }

    static void ImportValueLine(const std::string& line, const std::optional<Key>& key)
    {
        if (!key)
            throw Failure("A value comes before any key.");
        std::size_t at = 0;
        std::string name;
        if (line[0] == '@') {
            at = 1;
        } else {
            const auto quoted = ParseEditorQuoted(line, at);
            if (!quoted)
                throw Failure("Malformed value name.");
            name = *quoted;
        }
        if (at >= line.size() || line[at] != '=')
            throw Failure("Expected '=' after the value name.");
        DWORD type = REG_NONE;
        bool remove = false;
        const auto data = ParseEditorData(Trim(line.substr(at + 1)), type, remove);
        if (!data)
            throw Failure("Malformed value data.");
        if (remove) {
            const LSTATUS status = RegDeleteValueA(key->Get(), name.c_str());
            if (status != ERROR_FILE_NOT_FOUND)
                Check(status);
            return;
        }
        Check(RegSetValueExA(key->Get(), name.c_str(), 0, type, data->data(), static_cast<DWORD>(data->size())));
    }

    std::istream& m_in;
    std::ostream& m_out;
};

} // namespace

int RunReg(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args[0] == "/?" || args[0] == "-h" || args[0] == "--help") {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 1 : 0;
    }
    RegCommand command(in, out);
    const std::string verb = Upper(args[0]);
    try {
        if (verb == "QUERY")
            command.Query(args);
        else if (verb == "ADD")
            command.Add(args);
        else if (verb == "DELETE")
            command.Delete(args);
        else if (verb == "EXPORT")
            command.Export(args);
        else if (verb == "IMPORT")
            command.Import(args);
        else
            throw Failure("Unknown operation \"" + args[0] + "\".\n" + kUsage);
    } catch (const Failure& failure) {
        err << "ERROR: " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}
