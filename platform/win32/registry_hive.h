// Storage of the per-user registry in one SQLite database: a tree of keys, each with
// named, typed values. Every method is one transaction. Names compare case-insensitively.
#pragma once

#include "win32_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

using KeyId = std::int64_t;

class RegistryHive {
public:
    static constexpr KeyId kRootKey = 1;

    // Opens the hive at `path`, creating it (with "Software") when the file does not
    // exist yet. Fails with a registry error code for a hive that cannot be read or
    // written or is not a hive; such a file is left as it is.
    static LONG Open(const std::string& path, std::unique_ptr<RegistryHive>& hive);
    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    // Walks `names` down from `from`; with `create`, missing keys are made on the way.
    LONG OpenPath(KeyId from, const std::vector<std::string>& names, bool create, KeyId& key, bool& created);
    LONG KeyExists(KeyId key);
    LONG QueryValue(KeyId key, const std::string& name, DWORD& type, std::vector<BYTE>& data);
    LONG SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, std::size_t size);
    LONG DeleteValue(KeyId key, const std::string& name);
    // Deletes `key`; without `tree` only when it has no subkeys.
    LONG DeleteKey(KeyId key, bool tree);
    // Removes every subkey and value of `key`, keeping the key itself.
    LONG EmptyKey(KeyId key);
    LONG EnumKey(KeyId key, DWORD index, std::string& name);
    LONG EnumValue(KeyId key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data);

private:
    explicit RegistryHive(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};
