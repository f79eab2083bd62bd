// The per-user registry: HKEY_CURRENT_USER kept in a SQLite database,
// ${XDG_CONFIG_HOME:-$HOME/.config}/registry/HKEY_CURRENT_USER.sqlite3.
//
// Keys form a tree; key and value names compare case-insensitively and keep their case;
// values keep their type and exact bytes. A new hive holds the key "Software". Every call
// is one short transaction, so several processes can share the hive. A hive that can be
// read but not written (no owner-write permission bit) is read as usual, and every change
// fails with ERROR_WRITE_PROTECT. A hive that cannot be read, or is not a hive at all,
// makes every call fail; such a file is never written. Odd hive paths have codes of their
// own: ERROR_BAD_FILE_TYPE (not a regular file), ERROR_CANT_RESOLVE_FILENAME (a loop of
// links), ERROR_PATH_NOT_FOUND (no home folder; nothing is created).
//
// HKEY handles are keys into a handle table; closed and unknown handles are refused with
// ERROR_INVALID_HANDLE. The database stays open only while a handle is open.
#pragma once

#include "win32_types.h"

#include <functional>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_PATH_NOT_FOUND = 3; // no home folder to keep the hive in
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
inline constexpr LSTATUS ERROR_WRITE_PROTECT = 19; // a write to a read-only hive
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_BUSY = 170;
inline constexpr LSTATUS ERROR_BAD_FILE_TYPE = 222; // the hive path is not a regular file
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_BADDB = 1009;
inline constexpr LSTATUS ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;
inline constexpr LSTATUS ERROR_CANT_RESOLVE_FILENAME = 1921; // a loop of links at the hive path

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name and value name accepted, in characters.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// `subKey` may name a path of keys separated by backslashes; null or "" opens `key` again.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates every missing key along the path. `disposition` (may be null) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. On failure *result is null.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        const void* security, PHKEY result, DWORD* disposition);
// With `data` null only the size is reported. A short buffer gives ERROR_MORE_DATA and
// the needed size in *dataSize; nothing is copied then.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it; null `subKey` empties `key` itself.
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
// Subkeys and values are enumerated in case-insensitive name order. *nameLength is the
// buffer size in characters on entry and the name length without terminator on return.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, LPSTR keyClass,
                      DWORD* classLength, void* lastWriteTime);
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LSTATUS RegCloseKey(HKEY key);

// Beyond the Win32 subset, for the `reg` tool:
// The name of a value in its stored case, whatever the case of `valueName`.
LSTATUS RegQueryValueStoredNameA(HKEY key, LPCSTR valueName, std::string& storedName);
// Runs `work` as one write transaction of the hive: the registry calls it makes (from any
// thread of this process) all take effect when it returns ERROR_SUCCESS, and none
// otherwise; other processes see nothing of them until then. Transactions do not nest
// (ERROR_BUSY). `work` must not throw.
LSTATUS RegRunInTransaction(const std::function<LSTATUS()>& work);
// Runs `work`, which only reads, on one snapshot of the hive: changes that other
// processes commit meanwhile are not seen, and the reads cost less. Does not nest.
LSTATUS RegRunInSnapshot(const std::function<LSTATUS()>& work);

// The file that holds HKEY_CURRENT_USER.
std::string RegistryHivePath();
