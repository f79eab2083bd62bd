#include "registry_hive.h"

#include "registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// How long a call waits for another process's transaction before it gives up.
constexpr int kBusyTimeoutMs = 10000;

LONG ErrorOf(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return ERROR_BADDB;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(std::int64_t value)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_int64(m_stmt, ++m_index, value);
        return *this;
    }
    Statement& Bind(const std::string& text)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_text(m_stmt, ++m_index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(const BYTE* data, std::size_t size)
    {
        static const BYTE kEmpty = 0;
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_blob64(m_stmt, ++m_index, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step()
    {
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW)
            return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    // Runs a statement that returns no row; an error code or SQLITE_OK.
    int Run()
    {
        const int rc = Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string Text(int column) const
    {
        const auto* text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_stmt, column)) : std::string();
    }
    std::vector<BYTE> Blob(int column) const
    {
        const auto* blob = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        return blob ? std::vector<BYTE>(blob, blob + sqlite3_column_bytes(m_stmt, column)) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
    int m_index = 0;
};

// A write transaction, rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : m_db(db)
    {
        m_rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~WriteTransaction()
    {
        if (m_rc == SQLITE_OK && !m_committed)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    int Begun() const { return m_rc; }
    int Commit()
    {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_committed = rc == SQLITE_OK;
        return rc;
    }

private:
    sqlite3* m_db;
    int m_rc;
    bool m_committed = false;
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, name);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, name)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, NULL, '');
INSERT OR IGNORE INTO keys(parent, name) VALUES(1, 'Software');
)sql";

// Refuses a file that exists but that the user may not both read and write, judged by
// its permission bits too, so that a hive marked read-only stays untouched even for root.
LONG CheckExistingFile(const std::string& path, bool& exists)
{
    struct stat info {};
    exists = stat(path.c_str(), &info) == 0 && info.st_size > 0;
    if (!exists)
        return ERROR_SUCCESS;
    if (!S_ISREG(info.st_mode))
        return ERROR_BADDB;
    if (!(info.st_mode & S_IRUSR) || !(info.st_mode & S_IWUSR) || access(path.c_str(), R_OK | W_OK) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG CheckSchema(sqlite3* db)
{
    Statement tables(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')");
    const int rc = tables.Step();
    if (rc != SQLITE_ROW)
        return ErrorOf(rc);
    return tables.Int(0) == 2 ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG CreateSchema(sqlite3* db)
{
    // WAL lets readers in other processes go on while one writes.
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    WriteTransaction transaction(db);
    if (transaction.Begun() != SQLITE_OK)
        return ErrorOf(transaction.Begun());
    rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    return ErrorOf(transaction.Commit());
}

} // namespace

LONG RegistryHive::Open(const std::string& path, std::unique_ptr<RegistryHive>& hive)
{
    bool exists = false;
    if (const LONG status = CheckExistingFile(path, exists); status != ERROR_SUCCESS)
        return status;
    if (!exists) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return ErrorOf(rc);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    LONG status = rc == SQLITE_OK ? CheckSchema(db) : ErrorOf(rc);
    if (status == ERROR_BADDB && !exists)
        status = CreateSchema(db);
    if (status == ERROR_SUCCESS)
        status = ErrorOf(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr));
    if (status != ERROR_SUCCESS) {
        sqlite3_close(db);
        return status;
    }
    hive.reset(new RegistryHive(db));
    return ERROR_SUCCESS;
}

RegistryHive::~RegistryHive()
{
    sqlite3_close(m_db);
}

LONG RegistryHive::KeyExists(KeyId key)
{
    Statement find(m_db, "SELECT 1 FROM keys WHERE id = ?");
    const int rc = find.Bind(key).Step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorOf(rc);
}

LONG RegistryHive::OpenPath(KeyId from, const std::vector<std::string>& names, bool create, KeyId& key, bool& created)
{
    created = false;
    std::optional<WriteTransaction> transaction;
    if (create) {
        transaction.emplace(m_db);
        if (transaction->Begun() != SQLITE_OK)
            return ErrorOf(transaction->Begun());
    }
    if (const LONG status = KeyExists(from); status != ERROR_SUCCESS)
        return status;
    key = from;
    for (const std::string& name : names) {
        Statement find(m_db, "SELECT id FROM keys WHERE parent = ? AND name = ?");
        int rc = find.Bind(key).Bind(name).Step();
        if (rc == SQLITE_ROW) {
            key = find.Int(0);
            continue;
        }
        if (rc != SQLITE_DONE)
            return ErrorOf(rc);
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        Statement insert(m_db, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        rc = insert.Bind(key).Bind(name).Run();
        if (rc != SQLITE_OK)
            return ErrorOf(rc);
        key = sqlite3_last_insert_rowid(m_db);
        created = true;
    }
    return transaction ? ErrorOf(transaction->Commit()) : ERROR_SUCCESS;
}

LONG RegistryHive::QueryValue(KeyId key, const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    Statement find(m_db, "SELECT type, data FROM vals WHERE key = ? AND name = ?");
    const int rc = find.Bind(key).Bind(name).Step();
    if (rc == SQLITE_ROW) {
        type = static_cast<DWORD>(find.Int(0));
        data = find.Blob(1);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ErrorOf(rc);
    const LONG status = KeyExists(key);
    return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

LONG RegistryHive::SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, std::size_t size)
{
    WriteTransaction transaction(m_db);
    if (transaction.Begun() != SQLITE_OK)
        return ErrorOf(transaction.Begun());
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    // An existing value keeps the case of its name.
    Statement upsert(m_db, "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                           "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    const int rc = upsert.Bind(key).Bind(name).Bind(type).BindBlob(data, size).Run();
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    return ErrorOf(transaction.Commit());
}

LONG RegistryHive::DeleteValue(KeyId key, const std::string& name)
{
    WriteTransaction transaction(m_db);
    if (transaction.Begun() != SQLITE_OK)
        return ErrorOf(transaction.Begun());
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    Statement erase(m_db, "DELETE FROM vals WHERE key = ? AND name = ?");
    const int rc = erase.Bind(key).Bind(name).Run();
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    if (sqlite3_changes(m_db) == 0)
        return ERROR_FILE_NOT_FOUND;
    return ErrorOf(transaction.Commit());
}

LONG RegistryHive::DeleteKey(KeyId key, bool tree)
{
    if (key == kRootKey)
        return ERROR_ACCESS_DENIED;
    WriteTransaction transaction(m_db);
    if (transaction.Begun() != SQLITE_OK)
        return ErrorOf(transaction.Begun());
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    if (!tree) {
        Statement children(m_db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        const int rc = children.Bind(key).Step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return ErrorOf(rc);
    }
    Statement erase(m_db, "DELETE FROM keys WHERE id = ?");
    const int rc = erase.Bind(key).Run();
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    return ErrorOf(transaction.Commit());
}

LONG RegistryHive::EmptyKey(KeyId key)
{
    WriteTransaction transaction(m_db);
    if (transaction.Begun() != SQLITE_OK)
        return ErrorOf(transaction.Begun());
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    Statement values(m_db, "DELETE FROM vals WHERE key = ?");
    Statement keys(m_db, "DELETE FROM keys WHERE parent = ?");
    int rc = values.Bind(key).Run();
    if (rc == SQLITE_OK)
        rc = keys.Bind(key).Run();
    if (rc != SQLITE_OK)
        return ErrorOf(rc);
    return ErrorOf(transaction.Commit());
}

LONG RegistryHive::EnumKey(KeyId key, DWORD index, std::string& name)
{
    Statement find(m_db, "SELECT name FROM keys WHERE parent = ? ORDER BY name LIMIT 1 OFFSET ?");
    const int rc = find.Bind(key).Bind(static_cast<std::int64_t>(index)).Step();
    if (rc == SQLITE_ROW) {
        name = find.Text(0);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ErrorOf(rc);
    const LONG status = KeyExists(key);
    return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
}

LONG RegistryHive::EnumValue(KeyId key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    Statement find(m_db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name LIMIT 1 OFFSET ?");
    const int rc = find.Bind(key).Bind(static_cast<std::int64_t>(index)).Step();
    if (rc == SQLITE_ROW) {
        name = find.Text(0);
        type = static_cast<DWORD>(find.Int(1));
        data = find.Blob(2);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE)
        return ErrorOf(rc);
    const LONG status = KeyExists(key);
    return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
}
