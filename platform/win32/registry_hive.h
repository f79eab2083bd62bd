// Storage of the per-user registry in one SQLite database: a tree of keys, each with
// named, typed values. Every method is one transaction, or part of the caller's when one
// is open (BeginTransaction). Names compare case-insensitively.
#pragma once

#include "win32_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

using KeyId = std::int64_t;

class RegistryHive {
public:
    static constexpr KeyId kRootKey = 1;

    // Opens the hive at `path`. A missing file is created whole (schema, WAL mode,
    // "Software") under another name and moved into place, so any number of processes may
    // do it at once and none ever sees half a hive. A hive that can be read but not
    // written opens read-only: reads work and writes give ERROR_WRITE_PROTECT. Fails with
    // a registry error code for a path that is not a regular file (ERROR_BAD_FILE_TYPE),
    // a loop of links (ERROR_CANT_RESOLVE_FILENAME), an unreadable file, or one that is not
    // a hive; such a file is left as it is. An empty `path` (no home folder) gives
    // ERROR_PATH_NOT_FOUND and creates nothing.
    static LONG Open(const std::string& path, std::unique_ptr<RegistryHive>& hive);
    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    // Walks `names` down from `from`; with `create`, missing keys are made on the way.
    LONG OpenPath(KeyId from, const std::vector<std::string>& names, bool create, KeyId& key, bool& created);
    LONG KeyExists(KeyId key);
    // `storedName` (may be null) receives the name in its stored case.
    LONG QueryValue(KeyId key, const std::string& name, DWORD& type, std::vector<BYTE>& data,
                    std::string* storedName = nullptr);
    LONG SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, std::size_t size);
    LONG DeleteValue(KeyId key, const std::string& name);
    // Deletes `key` with its values; without `tree` only when it has no subkeys.
    LONG DeleteKey(KeyId key, bool tree);
    // Removes every subkey and value of `key`, keeping the key itself.
    LONG EmptyKey(KeyId key);
    // Enumeration in name order. Walking the indexes upwards costs one index seek per
    // call, so listing a large key is linear; other orders are served too, more slowly.
    LONG EnumKey(KeyId key, DWORD index, std::string& name);
    LONG EnumValue(KeyId key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data);

    // One transaction around many calls; End commits or rolls back. A read transaction
    // sees one snapshot of the hive throughout and is for reads only.
    LONG BeginTransaction(bool write);
    LONG EndTransaction(bool commit);

private:
    // Where the last enumeration of one kind stopped.
    struct EnumCursor {
        KeyId key = 0;
        DWORD index = 0;
        std::string name;
        bool valid = false;
    };
    class Statement;
    class WriteScope;

    RegistryHive(sqlite3* db, bool readOnly) : m_db(db), m_readOnly(readOnly) {}
    sqlite3_stmt* Prepared(const char* sql);
    LONG DeleteSubtree(KeyId top, bool keepTop);
    // Finds the entry at `index` below `key` by the statements given for the first, the
    // next and the index-th entry; keeps the cursor.
    LONG Enumerate(EnumCursor& cursor, KeyId key, DWORD index, const char* const sql[3],
                   const std::function<void(Statement&)>& take);

    sqlite3* m_db;
    bool m_readOnly;
    std::map<const char*, sqlite3_stmt*> m_prepared;
    EnumCursor m_keyCursor;
    EnumCursor m_valueCursor;
};
