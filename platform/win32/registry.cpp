/*
 * Implements the registry entry points over one RegistryHive connection per process. Each entry
 * point builds a Call, which holds the Registry mutex for its whole body. When the Call ends, it
 * drops the hive if no handle is open and no transaction is running. Resolve turns an HKEY into a
 * key id and the rights it was granted, checks the rights the call needs, and opens the hive on
 * first need. The matching RegistryHive method then does the work, and its status is returned
 * unchanged. Handles are plain numbers in a table and carry nothing beyond the key id and the
 * rights asked for at opening.
 */
#include "registry.h"

#include "registry_hive.h"
#include "user_folders.h"
#include "win32_test_hooks.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The key a handle refers to and the rights asked for when it was opened; Resolve checks these
// against what each call needs.
struct OpenKey {
    KeyId id;
    REGSAM access;
};

// The open handles and the hive connection they share. The connection is made for the
// first handle (or a call on HKEY_CURRENT_USER itself) and closed with the last handle.
class Registry {
public:
    // One instance per process, built on first use; the language rules make that first
    // construction thread-safe.
    static Registry& Instance()
    {
        static Registry registry;
        return registry;
    }

    std::mutex& Mutex() { return m_mutex; }

    // Resolves a handle to its key and checks that it grants `needed`. Opens the hive.
    LSTATUS Resolve(HKEY handle, REGSAM needed, OpenKey& key)
    {
        // The predefined root handle is never in the table. It always means kRootKey with every
        // right, so it works with no handle open and needs no closing.
        if (handle == HKEY_CURRENT_USER) {
            key = {RegistryHive::kRootKey, KEY_ALL_ACCESS};
        } else {
            const auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
            if (it == m_handles.end())
                return ERROR_INVALID_HANDLE;
            key = it->second;
        }
        // A call needing 0 always passes. With KEY_READ (0x20019), KEY_QUERY_VALUE (0x1) is
        // present, so queries pass; KEY_SET_VALUE (0x2) is absent, so writes get
        // ERROR_ACCESS_DENIED.
        if ((key.access & needed) != needed)
            return ERROR_ACCESS_DENIED;
        // The hive is opened only after the handle and rights pass, so a bad handle never touches
        // the file. A failed open leaves m_hive null, and its status goes back to the caller.
        return m_hive ? ERROR_SUCCESS : RegistryHive::Open(RegistryHivePath(), m_hive);
    }

    // Precondition: Resolve returned ERROR_SUCCESS in this same Call, so m_hive is set.
    RegistryHive& Hive() { return *m_hive; }

    HKEY AddHandle(KeyId id, REGSAM access)
    {
        // Handles count up from 0x20000 in steps of 16, and each open gets a new number. A handle
        // used after RegCloseKey therefore gets ERROR_INVALID_HANDLE instead of reaching a newer
        // key.
        const std::uintptr_t handle = m_nextHandle;
        m_nextHandle += 16;
        m_handles.emplace(handle, OpenKey{id, access});
        return reinterpret_cast<HKEY>(handle);
    }

    // False for a handle that is unknown or already closed.
    bool RemoveHandle(HKEY handle) { return m_handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1; }

    // Called at the end of every entry point.
    void CloseHiveWhenUnused()
    {
        // The hive stays open across a transaction even with no handles, because the transaction
        // lives on that connection and the hive's destructor would roll it back. A call made only
        // on HKEY_CURRENT_USER opens the hive, and this releases it again.
        if (m_handles.empty() && !m_inTransaction)
            m_hive.reset();
    }

    bool InTransaction() const { return m_inTransaction; }
    void SetInTransaction(bool inTransaction) { m_inTransaction = inTransaction; }

    std::size_t HandleCount() const { return m_handles.size(); }

private:
    std::mutex m_mutex;
    std::unique_ptr<RegistryHive> m_hive;
    std::unordered_map<std::uintptr_t, OpenKey> m_handles;
    std::uintptr_t m_nextHandle = 0x20000;
    bool m_inTransaction = false;
};

// Serialises one entry point and releases the hive when no handle needs it any more.
class Call {
public:
    // m_registry is declared before m_guard, so the lock is taken after the reference is bound.
    // The destructor body runs before m_guard goes, so CloseHiveWhenUnused still holds the lock.
    Call() : m_registry(Registry::Instance()), m_guard(m_registry.Mutex()) {}
    ~Call() { m_registry.CloseHiveWhenUnused(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    Registry* operator->() { return &m_registry; }

private:
    Registry& m_registry;
    std::lock_guard<std::mutex> m_guard;
};

// Splits "a\b\c" into its names; an empty path gives none. Empty or overlong names fail.
bool SplitKeyPath(LPCSTR path, std::vector<std::string>& names)
{
    // A null or empty path yields no names, which callers treat as the key itself. "Software\App"
    // gives {"Software", "App"}. A leading backslash, a trailing backslash or two backslashes in a
    // row each make an empty name, so the split fails.
    names.clear();
    if (!path || !*path)
        return true;
    const char* start = path;
    for (const char* at = path;; ++at) {
        if (*at == '\\' || *at == '\0') {
            const std::size_t length = static_cast<std::size_t>(at - start);
            // Lengths count bytes; a name of 256 bytes fails against the limit of 255.
            if (length == 0 || length > kMaxKeyNameLength)
                return false;
            names.emplace_back(start, length);
            if (*at == '\0')
                return true;
            start = at + 1;
        }
    }
}

bool ValidValueName(LPCSTR name)
{
    // A null name means the default value and always passes; a named value is refused above
    // kMaxValueNameLength bytes.
    return !name || std::strlen(name) <= kMaxValueNameLength;
}

std::string ValueName(LPCSTR name)
{
    // Null maps to the empty string, which is how the default value is stored.
    return name ? std::string(name) : std::string();
}

LSTATUS OpenOrCreate(HKEY parent, LPCSTR subKey, REGSAM access, bool create, PHKEY result, DWORD* disposition)
{
    // A null result pointer is refused. Otherwise *result is cleared first, so every later failure
    // leaves it null.
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> names;
    // The path is checked before the lock is taken, so a malformed path fails without opening the
    // hive.
    if (!SplitKeyPath(subKey, names))
        return ERROR_INVALID_PARAMETER;
    Call call;
    OpenKey from{};
    // Opening below a handle needs no right on it, so 0 is asked for.
    if (const LSTATUS status = call->Resolve(parent, 0, from); status != ERROR_SUCCESS)
        return status;
    KeyId id = 0;
    bool created = false;
    // First a plain lookup. An existing path opens even on a read-only hive or from a handle
    // without KEY_CREATE_SUB_KEY, and no write lock is taken.
    LSTATUS status = call->Hive().OpenPath(from.id, names, false, id, created);
    if (status == ERROR_FILE_NOT_FOUND && create) {
        // Making a key needs the right to create subkeys; opening one does not.
        if (!(from.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // Runs in a write transaction. If another process made the path in the meantime, this just
        // finds it and `created` stays false.
        status = call->Hive().OpenPath(from.id, names, true, id, created);
    }
    // On success the new handle gets the rights asked for, whatever the parent handle grants.
    // `created` is true when at least one key along the path was made.
    if (status != ERROR_SUCCESS)
        return status;
    *result = call->AddHandle(id, access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *length characters, terminator included.
LSTATUS CopyName(const std::string& name, LPSTR buffer, DWORD* length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    // The name "Run" needs *length of at least 4. With 3 the call fails with ERROR_MORE_DATA and
    // *length stays 3, not the needed size. On success *length becomes 3, the length without the
    // terminator.
    if (name.size() + 1 > *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands value data to a caller: the size alone when `data` is null, ERROR_MORE_DATA
// with the needed size when the buffer is short.
LSTATUS CopyData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataSize)
{
    // There are four cases. Data without dataSize is refused. Neither set just confirms the value
    // exists. dataSize alone reports the size. Both set copies the data.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (!dataSize)
        return ERROR_SUCCESS;
    const DWORD available = *dataSize;
    *dataSize = static_cast<DWORD>(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    // An 8-byte value with a 4-byte buffer leaves *dataSize at 8 and copies nothing.
    if (bytes.size() > available)
        return ERROR_MORE_DATA;
    // An empty vector may have no data pointer, so memcpy is skipped.
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

} // namespace

std::string RegistryHivePath()
{
    // No config folder gives an empty path, which RegistryHive::Open answers with
    // ERROR_PATH_NOT_FOUND.
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/registry/HKEY_CURRENT_USER.sqlite3";
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                        REGSAM access, const void* /*security*/, PHKEY result, DWORD* disposition)
{
    return OpenOrCreate(key, subKey, access, true, result, disposition);
}

// Shared by RegQueryValueExA and RegQueryValueStoredNameA; the stored name is fetched only when
// `storedName` is set.
static LSTATUS QueryStoredValue(HKEY key, LPCSTR valueName, DWORD& type, std::vector<BYTE>& bytes,
                                std::string* storedName)
{
    if (!ValidValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    Call call;
    OpenKey open{};
    if (const LSTATUS status = call->Resolve(key, KEY_QUERY_VALUE, open); status != ERROR_SUCCESS)
        return status;
    return call->Hive().QueryValue(open.id, ValueName(valueName), type, bytes, storedName);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* dataSize)
{
    DWORD storedType = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LSTATUS status = QueryStoredValue(key, valueName, storedType, bytes, nullptr); status != ERROR_SUCCESS)
        return status;
    // The type is written before the data is copied, so a short buffer still reports it.
    if (type)
        *type = storedType;
    return CopyData(bytes, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD dataSize)
{
    // Null data with size 0 sets an empty value, which the hive stores as a zero-length blob.
    if (!ValidValueName(valueName) || (!data && dataSize > 0))
        return ERROR_INVALID_PARAMETER;
    Call call;
    OpenKey open{};
    if (const LSTATUS status = call->Resolve(key, KEY_SET_VALUE, open); status != ERROR_SUCCESS)
        return status;
    return call->Hive().SetValue(open.id, ValueName(valueName), type, data, dataSize);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    if (!ValidValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    Call call;
    OpenKey open{};
    // Deleting a value needs KEY_SET_VALUE, just as setting one does.
    if (const LSTATUS status = call->Resolve(key, KEY_SET_VALUE, open); status != ERROR_SUCCESS)
        return status;
    return call->Hive().DeleteValue(open.id, ValueName(valueName));
}

static LSTATUS DeleteBelow(HKEY key, LPCSTR subKey, bool tree)
{
    std::vector<std::string> names;
    // No names means `key` itself. That is accepted only for a tree delete, where it empties the
    // key; RegDeleteKeyA with a null or empty path is refused.
    if (!SplitKeyPath(subKey, names) || (names.empty() && !tree))
        return ERROR_INVALID_PARAMETER;
    Call call;
    OpenKey open{};
    // Deleting asks for no right on the handle.
    if (const LSTATUS status = call->Resolve(key, 0, open); status != ERROR_SUCCESS)
        return status;
    if (names.empty())
        return call->Hive().EmptyKey(open.id);
    KeyId target = 0;
    bool created = false;
    if (const LSTATUS status = call->Hive().OpenPath(open.id, names, false, target, created); status != ERROR_SUCCESS)
        return status;
    // DeleteKey refuses kRootKey and, unless `tree` is set, any key that has subkeys.
    return call->Hive().DeleteKey(target, tree);
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return DeleteBelow(key, subKey, false);
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    return DeleteBelow(key, subKey, true);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* /*reserved*/, LPSTR keyClass,
                      DWORD* classLength, void* /*lastWriteTime*/)
{
    Call call;
    OpenKey open{};
    if (const LSTATUS status = call->Resolve(key, KEY_ENUMERATE_SUB_KEYS, open); status != ERROR_SUCCESS)
        return status;
    std::string found;
    if (const LSTATUS status = call->Hive().EnumKey(open.id, index, found); status != ERROR_SUCCESS)
        return status;
    // Keys have no class, so the class comes back empty with length 0.
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = '\0';
    if (classLength)
        *classLength = 0;
    return CopyName(found, name, nameLength);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* /*reserved*/, DWORD* type,
                      BYTE* data, DWORD* dataSize)
{
    Call call;
    OpenKey open{};
    if (const LSTATUS status = call->Resolve(key, KEY_QUERY_VALUE, open); status != ERROR_SUCCESS)
        return status;
    std::string found;
    DWORD storedType = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LSTATUS status = call->Hive().EnumValue(open.id, index, found, storedType, bytes);
        status != ERROR_SUCCESS)
        return status;
    // The name is copied first. If its buffer is short, ERROR_MORE_DATA returns before the type
    // and data are written.
    if (const LSTATUS status = CopyName(found, name, nameLength); status != ERROR_SUCCESS)
        return status;
    if (type)
        *type = storedType;
    return CopyData(bytes, data, dataSize);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Closing the predefined root handle always succeeds and takes no lock.
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    Call call;
    return call->RemoveHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueStoredNameA(HKEY key, LPCSTR valueName, std::string& storedName)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    return QueryStoredValue(key, valueName, type, bytes, &storedName);
}

static LSTATUS RunInTransaction(const std::function<LSTATUS()>& work, bool write)
{
    {
        // This first Call ends at the closing brace and releases the mutex, so the registry calls
        // that `work` makes, from any thread, can each take it in turn.
        Call call;
        // The flag, not the hive, decides nesting. It also keeps the hive open between the calls
        // `work` makes.
        if (call->InTransaction())
            return ERROR_BUSY;
        OpenKey root{};
        // Resolving the root opens the hive even when no handle is open.
        if (const LSTATUS status = call->Resolve(HKEY_CURRENT_USER, 0, root); status != ERROR_SUCCESS)
            return status;
        if (const LSTATUS status = call->Hive().BeginTransaction(write); status != ERROR_SUCCESS)
            return status;
        call->SetInTransaction(true);
    }
    const LSTATUS result = work();
    Call call;
    // The flag is cleared before ending, so this Call's destructor drops the hive if no handle
    // remains.
    call->SetInTransaction(false);
    const LSTATUS ended = call->Hive().EndTransaction(result == ERROR_SUCCESS);
    // The work's own failure wins. ERROR_FILE_NOT_FOUND from `work` rolls back and is returned as
    // is; only when `work` succeeds does a failed commit's status come back.
    return result != ERROR_SUCCESS ? result : ended;
}

LSTATUS RegRunInTransaction(const std::function<LSTATUS()>& work)
{
    return RunInTransaction(work, true);
}

LSTATUS RegRunInSnapshot(const std::function<LSTATUS()>& work)
{
    return RunInTransaction(work, false);
}

std::size_t RegistryOpenKeyCount()
{
    // Counts table entries only; HKEY_CURRENT_USER is never among them.
    Call call;
    return call->HandleCount();
}
