/*
 * Implements the reg command. RunReg handles help and version, then dispatches the upper-cased
 * verb to a RegCommand method. Each method checks its arguments with RequireArgs and Options,
 * turns KEY into a subkey with SubKeyArgument, and works through Key, which holds an open registry
 * handle. Listings and exports walk the tree with WalkTree inside OnOneSnapshot. Import and delete
 * /va run their changes inside RegRunInTransaction. Every error is thrown as Failure, and RunReg
 * turns it into one "ERROR: " line and status 1.
 */
#include "reg_tool.h"

#include "reg_file.h"
#include "reg_key_name.h"
#include "reg_value.h"
#include "scoped_handle.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#ifndef KIVO_VERSION
#error "KIVO_VERSION must name the program's version"
#endif

namespace {

constexpr const char* kEditorHeader = "Windows Registry Editor Version 5.00";

const char* const kUsage = "Usage:\n"
                           "  reg query KEY [/v NAME | /ve] [/s]\n"
                           "  reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
                           "  reg delete KEY [/v NAME | /ve | /va] [/f]\n"
                           "  reg export KEY FILE [/y]\n"
                           "  reg import FILE\n"
                           "  reg --help | --version\n"
                           "\n"
                           "Reads and changes the per-user registry,\n"
                           "${XDG_CONFIG_HOME:-~/.config}/registry/HKEY_CURRENT_USER.sqlite3.\n"
                           "\n"
                           "  query    shows the values and subkeys of KEY; /v NAME or /ve (the default value)\n"
                           "           shows one value, /s every key below KEY\n"
                           "  add      creates KEY and sets a value: /t TYPE, /d DATA, /s SEPARATOR between the\n"
                           "           strings of REG_MULTI_SZ data (default \\0); /f replaces a value unasked\n"
                           "  delete   deletes KEY with everything below it, or one value (/v NAME, /ve), or\n"
                           "           every value of KEY (/va); /f deletes unasked. HKCU and HKCU\\Software are\n"
                           "           never deleted\n"
                           "  export   writes KEY and everything below it to FILE as a registry editor file;\n"
                           "           /y replaces FILE unasked\n"
                           "  import   applies a registry editor file (UTF-16LE with byte-order mark, or 8-bit\n"
                           "           text) as one change: all of it or, on any error, nothing\n"
                           "\n"
                           "KEY is HKCU or HKEY_CURRENT_USER, optionally followed by \\subkey\\path.\n"
                           "TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
                           "REG_BINARY or REG_NONE. Names are case-insensitive; so are verbs and options.\n"
                           "\n"
                           "Exit status: 0 on success, 1 on any error or a confirmation answered with no.\n"
                           "Errors are one line on standard error, starting with \"ERROR: \".\n";

// Carries a message to RunReg; throwing it ends the command with status 1.
class Failure {
public:
    explicit Failure(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

// Maps registry status codes to sentences for the user; a code not listed is shown by its number.
std::string ErrorText(LSTATUS status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND: return "The system was unable to find the specified registry key or value.";
    case ERROR_PATH_NOT_FOUND:
        return "There is no home folder for the registry: HOME is not set and the password database has no home "
               "directory for this user.";
    case ERROR_ACCESS_DENIED: return "Access is denied (the registry hive may not be readable).";
    case ERROR_WRITE_PROTECT: return "The registry hive " + RegistryHivePath() + " is read-only; nothing was changed.";
    case ERROR_BAD_FILE_TYPE:
        return "The registry hive " + RegistryHivePath() + " is not a regular file; it was left untouched.";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "The registry hive " + RegistryHivePath() + " has too many levels of links; it was left untouched.";
    case ERROR_BADDB: return "The registry hive is damaged or is not a registry hive; it was left untouched.";
    case ERROR_BUSY: return "The registry hive is busy; try again.";
    case ERROR_INVALID_PARAMETER: return "A key or value name is invalid.";
    default: return "The registry operation failed (error " + std::to_string(status) + ").";
    }
}

// Turns any non-success status into a Failure, so callers can run registry calls one after another
// without checking each result.
void Check(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throw Failure(ErrorText(status));
}

// Applies the same root rule as SubKeyOf, but raises a violation as a command error.
std::string SubKeyArgument(const std::string& key)
{
    const auto subKey = SubKeyOf(key);
    if (!subKey)
        throw Failure("Invalid key name \"" + key + "\": only HKCU (HKEY_CURRENT_USER) is available.");
    return *subKey;
}

std::string DisplayName(const std::string& valueName)
{
    return valueName.empty() ? std::string("(Default)") : valueName;
}

class Key {
public:
    // Opens `subKey` below `parent`, or creates it when `create` is set. A failure throws before
    // any handle is stored, so a Key exists only with a handle that opened.
    Key(HKEY parent, const std::string& subKey, bool create, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        Check(create ? RegCreateKeyExA(parent, subKey.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr)
                     : RegOpenKeyExA(parent, subKey.c_str(), 0, access, &key));
        m_key.Reset(key);
    }
    explicit Key(const std::string& subKey, bool create = false, REGSAM access = KEY_ALL_ACCESS)
        : Key(HKEY_CURRENT_USER, subKey, create, access)
    {}
    HKEY Get() const { return m_key.Get(); }

    std::vector<std::string> SubKeys() const
    {
        std::vector<std::string> names;
        // Key names are bounded by kMaxKeyNameLength, so the buffer holds one name plus its
        // terminator; `length` comes back as the name's length.
        char name[kMaxKeyNameLength + 1];
        // Index i counts up until ERROR_NO_MORE_ITEMS; any other failure throws.
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            const LSTATUS status = RegEnumKeyExA(m_key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                return names;
            Check(status);
            names.emplace_back(name, length);
        }
    }

    // Every value with its data, one call each while the data fits the buffer.
    void ForEachValue(const std::function<void(const RegValue&)>& visit) const
    {
        // The name buffer fits the longest value name. The data buffer starts at 256 bytes and
        // only grows.
        std::string name(kMaxValueNameLength + 1, '\0');
        RegValue value;
        ValueBytes buffer(256);
        for (DWORD i = 0;;) {
            DWORD length = static_cast<DWORD>(name.size());
            DWORD size = static_cast<DWORD>(buffer.size());
            const LSTATUS status =
                RegEnumValueA(m_key.Get(), i, name.data(), &length, nullptr, &value.type, buffer.data(), &size);
            if (status == ERROR_NO_MORE_ITEMS)
                return;
            // The data did not fit: `size` now holds the bytes needed, so the buffer grows and the
            // same index is read again. Only a successful read advances i, and `length` and `size`
            // are reset on every pass.
            if (status == ERROR_MORE_DATA) {
                buffer.resize(size);
                continue;
            }
            Check(status);
            value.name.assign(name.data(), length);
            // Only the first `size` bytes are this value's data; the buffer keeps its larger size
            // for later values.
            value.data.assign(buffer.begin(), buffer.begin() + size);
            visit(value);
            ++i;
        }
    }

    std::vector<RegValue> Values() const
    {
        std::vector<RegValue> values;
        ForEachValue([&](const RegValue& value) { values.push_back(value); });
        return values;
    }

    // The value with its name as stored, whatever the case of `name`.
    std::optional<RegValue> Value(const std::string& name) const
    {
        // The first call passes no buffer, so it only asks for the size. ERROR_FILE_NOT_FOUND
        // means there is no such value, which is returned as nullopt instead of thrown.
        RegValue value;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExA(m_key.Get(), name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        Check(status);
        value.data.resize(size);
        Check(RegQueryValueExA(m_key.Get(), name.c_str(), nullptr, &value.type, value.data.data(), &size));
        // Trimmed again to the byte count that the second read reports.
        value.data.resize(size);
        // The lookup ignores case, so the name is fetched again with its stored spelling for
        // display.
        Check(RegQueryValueStoredNameA(m_key.Get(), name.c_str(), value.name));
        return value;
    }

private:
    ScopedKey m_key;
};

// Visits `subKey` and every key below it, parents first and subkeys in name order.
// Iterative, with each key opened from its parent, so depth costs neither stack nor
// walks from the root. `leave` runs when a key's subtree is done.
void WalkTree(const std::string& subKey, const std::function<void(const std::string& path, const Key& key)>& enter,
              const std::function<void()>& leave)
{
    // One entry for each open key on the current path: its handle, its subkey names, the next
    // child to visit, and the length of `path` at that key, used to cut `path` back on return.
    struct Level {
        std::unique_ptr<Key> key;
        std::vector<std::string> children;
        std::size_t next = 0;
        std::size_t pathLength = 0;
    };
    std::string path = FullKeyName(subKey);
    std::vector<Level> levels;
    // `enter` runs before the key's children are listed and pushed, which puts parents first.
    auto visit = [&](std::unique_ptr<Key> key) {
        enter(path, *key);
        auto children = key->SubKeys();
        levels.push_back({std::move(key), std::move(children), 0, path.size()});
    };
    // The starting key is opened read-only from HKEY_CURRENT_USER; if it is missing, this throws
    // before anything is visited.
    visit(std::make_unique<Key>(subKey, false, KEY_READ));
    while (!levels.empty()) {
        // `level` and `name` are used only before `visit` pushes a new level, and that push may
        // move the vector's elements.
        Level& level = levels.back();
        // All children are done. `leave` runs for this key, popping closes its handle, and `path`
        // is cut back to the parent's length. For A with children B and C the calls are: enter A,
        // enter A\B, leave, enter A\C, leave, leave.
        if (level.next == level.children.size()) {
            leave();
            levels.pop_back();
            if (!levels.empty())
                path.resize(levels.back().pathLength);
            continue;
        }
        const std::string& name = level.children[level.next++];
        path += "\\" + name;
        // Each child is opened read-only relative to its parent's open handle.
        visit(std::make_unique<Key>(level.key->Get(), name, false, KEY_READ));
    }
}

// Runs `work` on one snapshot of the hive, so a listing or an export shows the tree as it
// was at one moment; failures inside come out as they would without the snapshot.
void OnOneSnapshot(const std::function<void()>& work)
{
    // The callback returns a status, so an exception must not cross it. The exception is caught,
    // the snapshot is told of a failure, and the exception is rethrown afterwards.
    std::exception_ptr failure;
    const LSTATUS status = RegRunInSnapshot([&] {
        try {
            work();
            return ERROR_SUCCESS;
        } catch (...) {
            failure = std::current_exception();
            return ERROR_REGISTRY_IO_FAILED;
        }
    });
    // Rethrowing before Check keeps the original message instead of the generic one that
    // ERROR_REGISTRY_IO_FAILED would give.
    if (failure)
        std::rethrow_exception(failure);
    Check(status);
}

// Options after the positional arguments: "/v NAME", "/f" ... Names are case-insensitive.
class Options {
public:
    // Scans args from `from`. An option listed in `withValue` takes the next argument as its value
    // even if that looks like an option: "/v /f" names a value "/f". Options are stored
    // upper-cased, so lookups use upper case.
    Options(const std::vector<std::string>& args, std::size_t from, const std::vector<std::string>& withValue,
            const std::vector<std::string>& flags)
    {
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string option = UpperCase(args[i]);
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
    // An absent option reads as empty; Has tells an absent option from an empty value.
    std::string Get(const std::string& option) const { return Has(option) ? m_values.at(option) : std::string(); }

private:
    void Store(const std::string& option, const std::string& value)
    {
        // Each option may appear once in any case: "/v a /V b" fails.
        if (!m_values.emplace(option, value).second)
            throw Failure("Option " + option + " is given twice.");
    }
    std::map<std::string, std::string> m_values;
};

// Writes a file under a temporary name beside it and moves it into place when complete,
// so a failed export leaves any earlier file as it was.
class ReplacedFile {
public:
    // The temporary name is the target plus ".new-" and the process id, e.g. out.reg.new-1234, so
    // two runs writing the same path use different files.
    explicit ReplacedFile(const std::string& path)
        : m_path(path), m_temporary(path + ".new-" + std::to_string(getpid()))
    {
        m_out.open(m_temporary, std::ios::binary | std::ios::trunc);
        if (!m_out)
            throw Failure("Cannot write " + path + ".");
    }
    // Without Complete, the temporary file is closed and removed and the target is left as it was;
    // errors while removing are ignored.
    ~ReplacedFile()
    {
        if (!m_done) {
            m_out.close();
            std::error_code ignored;
            std::filesystem::remove(m_temporary, ignored);
        }
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    std::ostream& Stream() { return m_out; }

    void Complete()
    {
        m_out.close();
        std::error_code error;
        // A stream error during writing or closing, or a failed rename, throws while m_done is
        // still false, so the destructor removes the temporary file.
        if (m_out.fail() || (std::filesystem::rename(m_temporary, m_path, error), error))
            throw Failure("Cannot write " + m_path + ".");
        m_done = true;
    }

private:
    std::string m_path;
    std::string m_temporary;
    std::ofstream m_out;
    bool m_done = false;
};

std::string ReadImportFile(const std::string& file)
{
    std::error_code error;
    // The size is checked before reading, so an oversized file is refused without loading it.
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        throw Failure("Cannot read " + file + ".");
    if (size > kMaxRegFileBytes)
        throw Failure(file + " is too large to be a registry file.");
    // The buffer is sized from the file's length and read whole; a short read fails.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw Failure("Cannot read " + file + ".");
    return bytes;
}

// Open handles for each name along the path of the key opened last, so that the next
// key opens from the deepest ancestor the two share: one step per key for a deep chain
// and for a long run of siblings alike.
class KeyChain {
public:
    // Splits `subKey` on backslashes; the empty path gives no names and yields HKEY_CURRENT_USER
    // itself. For example, with A\B\C open, Open("A\B\D") shares two names, closes C's handle, and
    // creates only D from B's handle.
    LSTATUS Open(const std::string& subKey, HKEY& key)
    {
        std::vector<std::string> names;
        for (std::size_t at = 0; !subKey.empty() && at <= subKey.size();) {
            const std::size_t end = std::min(subKey.find('\\', at), subKey.size());
            names.push_back(subKey.substr(at, end - at));
            at = end + 1;
        }
        std::size_t shared = 0;
        // Names match case-insensitively, as the registry compares them.
        while (shared < m_names.size() && shared < names.size() && SameKeyName(m_names[shared], names[shared]))
            ++shared;
        // Drops handles past the shared prefix before opening new ones, so m_keys[i] is the key
        // named by m_names[0] through m_names[i].
        Truncate(shared);
        for (std::size_t i = shared; i < names.size(); ++i) {
            HKEY child = nullptr;
            // RegCreateKeyExA opens a key that exists and creates one that does not, so an import
            // creates the whole path. The first name opens from HKEY_CURRENT_USER.
            const LSTATUS status = RegCreateKeyExA(i ? m_keys[i - 1].Get() : HKEY_CURRENT_USER, names[i].c_str(), 0,
                                                   nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
            // On failure, the handles opened so far stay in the chain together with their names.
            if (status != ERROR_SUCCESS)
                return status;
            m_names.push_back(names[i]);
            m_keys.emplace_back(child);
        }
        key = m_keys.empty() ? HKEY_CURRENT_USER : m_keys.back().Get();
        return ERROR_SUCCESS;
    }

    void Truncate(std::size_t count)
    {
        // Never grows the chain: only the first `count` entries are kept, and the names follow the
        // handles.
        m_keys.resize(std::min(count, m_keys.size()));
        m_names.resize(m_keys.size());
    }

private:
    std::vector<std::string> m_names;
    std::vector<ScopedKey> m_keys;
};

// Applies parsed keys inside the caller's transaction; `failedLine` tells where it stopped.
LSTATUS ApplyRegFile(const std::vector<RegFileKey>& keys, std::size_t& failedLine)
{
    // The chain is shared across keys, so consecutive keys under one parent reuse its handle.
    KeyChain chain;
    for (const RegFileKey& key : keys) {
        // Set before each step, so a failing status names the line of the key or value that caused
        // it; it is reset to 0 once everything succeeds.
        failedLine = key.line;
        if (key.remove) {
            // Handles below a deleted key would refer to nothing.
            chain.Truncate(0);
            // The tree is deleted by its full path below HKEY_CURRENT_USER; a key that is already
            // absent is not an error.
            const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, key.subKey.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                return status;
            continue;
        }
        HKEY opened = nullptr;
        if (const LSTATUS status = chain.Open(key.subKey, opened); status != ERROR_SUCCESS)
            return status;
        for (const RegFileValue& value : key.values) {
            failedLine = value.line;
            // Deleting a value that does not exist is accepted; any other failure status is
            // returned at once to the caller's transaction.
            const LSTATUS status = value.remove
                                       ? RegDeleteValueA(opened, value.name.c_str())
                                       : RegSetValueExA(opened, value.name.c_str(), 0, value.type, value.data.data(),
                                                        static_cast<DWORD>(value.data.size()));
            if (status != ERROR_SUCCESS && !(value.remove && status == ERROR_FILE_NOT_FOUND))
                return status;
        }
    }
    failedLine = 0;
    return ERROR_SUCCESS;
}

class RegCommand {
public:
    RegCommand(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

    void Query(const std::vector<std::string>& args)
    {
        // Query needs the verb and KEY; options start at args[2].
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V"}, {"/VE", "/S"});
        const std::string subKey = SubKeyArgument(args[1]);
        // /v or /ve prints one value; /s walks the whole tree; otherwise the key's values and the
        // names of its direct subkeys are printed. If both /v and /ve are given, /ve wins in
        // ValueNameOf.
        if (options.Has("/V") || options.Has("/VE")) {
            const Key key(subKey, false, KEY_READ);
            const auto value = key.Value(ValueNameOf(options));
            if (!value)
                throw Failure(ErrorText(ERROR_FILE_NOT_FOUND));
            m_out << "\n" << FullKeyName(subKey) << "\n";
            PrintValue(*value);
            m_out << "\n";
            return;
        }
        if (options.Has("/S")) {
            // The walk runs on one snapshot; `leave` prints a blank line after each key's subtree.
            OnOneSnapshot([&] {
                WalkTree(
                    subKey, [&](const std::string& path, const Key& key) { PrintKeyValues(path, key); },
                    [&] { m_out << "\n"; });
            });
            return;
        }
        const Key key(subKey, false, KEY_READ);
        PrintKeyValues(FullKeyName(subKey), key);
        for (const std::string& name : key.SubKeys())
            m_out << "\n" << FullKeyName(subKey) << "\\" << name;
        m_out << "\n";
    }

    void Add(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V", "/T", "/D", "/S"}, {"/VE", "/F"});
        const std::string subKey = SubKeyArgument(args[1]);
        if (options.Has("/V") && options.Has("/VE"))
            throw Failure("Give either /v or /ve, not both.");
        // Without /v or /ve only the key is created, so /t and /d would have nothing to apply to
        // and are refused.
        const bool hasValue = options.Has("/V") || options.Has("/VE");
        if (!hasValue && (options.Has("/T") || options.Has("/D")))
            throw Failure("/t and /d need a value name (/v NAME or /ve).");
        // The type defaults to REG_SZ and is matched upper-cased, so "reg_dword" works.
        const std::string typeName = options.Has("/T") ? UpperCase(options.Get("/T")) : "REG_SZ";
        const auto type = TypeFromName(typeName);
        if (!type)
            throw Failure("Invalid type \"" + options.Get("/T") + "\".");
        // The separator is one character, or the two-character text \0, which means a NUL between
        // strings and is also the default.
        const std::string separator = options.Has("/S") ? options.Get("/S") : "\\0";
        if (separator.size() != 1 && separator != "\\0")
            throw Failure("The separator must be one character.");
        // The data is parsed before the key is created, so invalid data leaves the registry
        // unchanged. Without /d, the empty text is parsed for the type.
        const auto data = ParseAddData(*type, options.Get("/D"), separator == "\\0" ? '\0' : separator[0]);
        if (!data)
            throw Failure("The data \"" + options.Get("/D") + "\" is not valid for " + typeName + ".");

        // Creating also opens the key when it already exists.
        const Key key(subKey, true);
        if (hasValue) {
            const std::string name = ValueNameOf(options);
            // Asks only when the value exists and /f is absent; a "no" or the end of input throws
            // and leaves the value unchanged.
            if (!options.Has("/F") && key.Value(name) &&
                !Confirm("Value " + DisplayName(name) + " exists, overwrite (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            Check(RegSetValueExA(key.Get(), name.c_str(), 0, *type, data->data(), static_cast<DWORD>(data->size())));
        }
        m_out << "The operation completed successfully.\n";
    }

    void Delete(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        const Options options(args, 2, {"/V"}, {"/VE", "/VA", "/F"});
        const std::string subKey = SubKeyArgument(args[1]);
        // Value deletion: /va empties the key, and /v or /ve deletes one value; the key itself
        // stays.
        if (options.Has("/V") || options.Has("/VE") || options.Has("/VA")) {
            const Key key(subKey);
            const bool all = options.Has("/VA");
            const std::string name = ValueNameOf(options);
            // /va needs no existing value, but a single named value must exist before the question
            // is asked.
            if (!all && !key.Value(name))
                throw Failure(ErrorText(ERROR_FILE_NOT_FOUND));
            const std::string what =
                all ? "all values under " + FullKeyName(subKey) : "the registry value " + DisplayName(name);
            if (!options.Has("/F") && !Confirm("Delete " + what + " (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            if (all) {
                // One change, so a large key is emptied fast and never half.
                const std::vector<RegValue> values = key.Values();
                Check(RegRunInTransaction([&] {
                    for (const RegValue& value : values)
                        if (const LSTATUS status = RegDeleteValueA(key.Get(), value.name.c_str());
                            status != ERROR_SUCCESS)
                            return status;
                    return ERROR_SUCCESS;
                }));
            } else {
                Check(RegDeleteValueA(key.Get(), name.c_str()));
            }
        } else {
            // Key deletion refuses the root and Software before asking anything.
            if (IsProtectedKey(subKey))
                throw Failure("Refusing to delete " + FullKeyName(subKey) + ".");
            {
                // Opening read-only and closing at once checks that the key exists, so a missing
                // key fails before the confirmation.
                const Key exists(subKey, false, KEY_READ);
            }
            if (!options.Has("/F") &&
                !Confirm("Permanently delete the registry key " + FullKeyName(subKey) + " (Yes/No)? "))
                throw Failure("The operation was cancelled.");
            // Removes the key and everything below it.
            Check(RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str()));
        }
        m_out << "The operation completed successfully.\n";
    }

    void Export(const std::vector<std::string>& args)
    {
        // Export needs KEY and FILE; only /y may follow.
        RequireArgs(args, 3);
        const Options options(args, 3, {}, {"/Y"});
        const std::string subKey = SubKeyArgument(args[1]);
        const std::string& file = args[2];
        {
            const Key exists(subKey, false, KEY_READ);
        }
        // The question comes before ReplacedFile opens its temporary file, so answering no creates
        // nothing.
        if (std::filesystem::exists(file) && !options.Has("/Y") &&
            !Confirm("File " + file + " already exists. Overwrite (Yes/No)? "))
            throw Failure("The operation was cancelled.");
        ReplacedFile output(file);
        std::ostream& out = output.Stream();
        // The stream is binary, so each line ends in exactly CR LF.
        out << kEditorHeader << "\r\n";
        // Each key is written as a blank line, its bracketed full name, and one EditorLine for
        // each value.
        OnOneSnapshot([&] {
            WalkTree(
                subKey,
                [&](const std::string& path, const Key& key) {
                    out << "\r\n[" << path << "]\r\n";
                    key.ForEachValue([&](const RegValue& value) { out << EditorLine(value) << "\r\n"; });
                },
                [] {});
        });
        // After the final blank line, Complete renames the file into place; a failure thrown
        // before this point leaves the destructor to remove the temporary file.
        out << "\r\n";
        output.Complete();
        m_out << "The operation completed successfully.\n";
    }

    void Import(const std::vector<std::string>& args)
    {
        RequireArgs(args, 2);
        // Import takes FILE only; any further argument is refused.
        if (args.size() > 2)
            throw Failure("Invalid option \"" + args[2] + "\".");
        // The file is read and parsed completely before the registry is touched, so a parse error
        // reports its line and changes nothing.
        const RegFileParse parsed = ParseRegFile(ReadImportFile(args[1]));
        if (!parsed.error.empty())
            throw Failure(parsed.error);
        std::size_t failedLine = 0;
        // All keys are applied inside one RegRunInTransaction call; on failure, the line recorded
        // by ApplyRegFile prefixes the message.
        const LSTATUS status = RegRunInTransaction([&] { return ApplyRegFile(parsed.keys, failedLine); });
        if (status != ERROR_SUCCESS)
            throw Failure((failedLine ? "Line " + std::to_string(failedLine) + ": " : std::string()) +
                          ErrorText(status) + " Nothing was imported.");
        m_out << "The operation completed successfully.\n";
    }

private:
    static void RequireArgs(const std::vector<std::string>& args, std::size_t count)
    {
        if (args.size() < count)
            throw Failure("Too few arguments.");
    }

    // /ve selects the default value, named by the empty string; otherwise the argument of /v,
    // which is empty when neither option is given.
    static std::string ValueNameOf(const Options& options)
    {
        return options.Has("/VE") ? std::string() : options.Get("/V");
    }

    // Only y or yes, in any case, confirms; any other answer or the end of input counts as no.
    bool Confirm(const std::string& question)
    {
        m_out << question << std::flush;
        std::string answer;
        if (!std::getline(m_in, answer))
            return false;
        answer = UpperCase(answer);
        return answer == "Y" || answer == "YES";
    }

    void PrintValue(const RegValue& value)
    {
        // Name, type and data are separated by four spaces each.
        m_out << "    " << DisplayName(value.name) << "    " << TypeName(value.type) << "    "
              << DisplayData(value.type, value.data) << "\n";
    }

    void PrintKeyValues(const std::string& path, const Key& key)
    {
        m_out << "\n" << path << "\n";
        key.ForEachValue([&](const RegValue& value) { PrintValue(value); });
    }

    std::istream& m_in;
    std::ostream& m_out;
};

} // namespace

int RunReg(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    // With no arguments the usage goes to `err` with status 1; the help options print it on `out`
    // with status 0.
    if (args.empty()) {
        err << kUsage;
        return 1;
    }
    if (args[0] == "/?" || args[0] == "-h" || args[0] == "--help") {
        out << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        out << "reg " KIVO_VERSION "\n";
        return 0;
    }
    RegCommand command(in, out);
    // Verbs are matched upper-cased, so "query" and "Query" both work; the help and version
    // options above are matched exactly.
    const std::string verb = UpperCase(args[0]);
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
            throw Failure("Unknown operation \"" + args[0] + "\"; see reg --help.");
    } catch (const Failure& failure) {
        // Only Failure is caught here; other exceptions pass out of RunReg.
        err << "ERROR: " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}
