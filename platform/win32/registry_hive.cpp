/*
 * Keeps the registry tree in a SQLite database: a keys table of id, parent and name, and a vals
 * table keyed by key and name, with names compared without case. Open inspects the file at the
 * hive path, creates it under a folder lock when it is absent or empty, then opens a connection
 * read-write or read-only. A read-only hive whose normal open fails falls back to an immutable
 * URI. Each method runs its SQL through Statement, which borrows the connection's cached prepared
 * statement and resets it when done. Writing methods wrap their work in WriteScope, which begins
 * its own immediate transaction or a savepoint inside one opened by BeginTransaction, and rolls
 * back unless Commit succeeds. One cursor for keys and one for values let consecutive enumeration
 * indices continue from the last name; writes and new transactions invalidate them.
 */
#include "registry_hive.h"

#include "registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// How long a call waits for another process's transaction, or for another process that
// is creating the hive, before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Only the low byte, the primary result code, is looked at. An extended code such as
// SQLITE_BUSY_SNAPSHOT (517, low byte 5) maps like SQLITE_BUSY to ERROR_BUSY.
LONG ErrorOf(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_READONLY: return ERROR_WRITE_PROTECT;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return ERROR_BADDB;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

// Runs each statement in `sql` in turn, stops at the first error, and discards any rows.
int Execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The root row gets id 1 explicitly, with a NULL parent and an empty name. The NOCASE columns make
// the unique index and the value key treat "software" and "Software" as one name while the stored
// text keeps its case. They also set the order enumeration uses.
constexpr const char* kSchema = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE);
CREATE UNIQUE INDEX keys_by_parent ON keys(parent, name);
CREATE TABLE vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, name)) WITHOUT ROWID;
INSERT INTO keys(id, parent, name) VALUES(1, NULL, '');
INSERT INTO keys(parent, name) VALUES(1, 'Software');
)sql";

// Empty is a zero-length regular file.
enum class HiveFile { Absent, Empty, ReadOnly, ReadWrite };

// What is at the hive path. Permission bits count too, so that a hive marked read-only
// stays untouched even for root.
LONG InspectHiveFile(const std::string& path, HiveFile& file)
{
    struct stat info {};
    // stat follows links, so a link is judged by its target.
    if (stat(path.c_str(), &info) != 0) {
        switch (errno) {
        case ENOENT:
            file = HiveFile::Absent;
            // A link to nothing: creating the hive would replace the link.
            return lstat(path.c_str(), &info) == 0 ? ERROR_BAD_FILE_TYPE : ERROR_SUCCESS;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        case EACCES: return ERROR_ACCESS_DENIED;
        default: return ERROR_REGISTRY_IO_FAILED;
        }
    }
    if (!S_ISREG(info.st_mode))
        return ERROR_BAD_FILE_TYPE;
    // Both the owner permission bit and access() must allow it. access() alone passes for root, so
    // the bit keeps a hive marked read-only from being written.
    const bool readable = (info.st_mode & S_IRUSR) && access(path.c_str(), R_OK) == 0;
    const bool writable = (info.st_mode & S_IWUSR) && access(path.c_str(), W_OK) == 0;
    if (!readable)
        return ERROR_ACCESS_DENIED;
    if (info.st_size == 0) {
        // Left by a creator that stopped before its first write; nothing in it to lose.
        file = HiveFile::Empty;
        // An empty file that cannot be written can never be filled, so it counts as a broken hive.
        return writable ? ERROR_SUCCESS : ERROR_BADDB;
    }
    file = writable ? HiveFile::ReadWrite : HiveFile::ReadOnly;
    return ERROR_SUCCESS;
}

// An exclusive lock on the hive's folder, held by whoever creates the hive.
class FolderLock {
public:
    // Opens the folder itself; flock on it serialises hive creators across processes.
    explicit FolderLock(const std::string& folder) : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0) {
            m_status = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        // Polls every 2 ms instead of blocking, so a creator that never lets go makes this give up
        // with ERROR_BUSY after kBusyTimeoutMs.
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks still has link(), which never replaces a hive.
            if (errno != EWOULDBLOCK)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                m_status = ERROR_BUSY;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Also reached when flock fails for a reason other than contention; creation then goes
        // ahead without the lock.
        m_status = ERROR_SUCCESS;
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    LONG Status() const { return m_status; }

private:
    int m_fd;
    // Stays a failure unless the constructor reaches its end.
    LONG m_status = ERROR_REGISTRY_IO_FAILED;
};

// Removes the database file and the companion files SQLite may leave beside it. Errors, such as an
// absent file, are ignored.
void RemoveDatabaseFiles(const std::string& path)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix, ignored);
}

// Writes a complete new hive to `path`.
LONG WriteNewHive(const std::string& path)
{
    // Clears anything a failed earlier attempt left under this name.
    RemoveDatabaseFiles(path);
    sqlite3* db = nullptr;
    // Each step runs only if every earlier one succeeded, so rc holds the first failure.
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // WAL lets readers in other processes go on while one writes; the mode stays with the file.
    if (rc == SQLITE_OK)
        rc = Execute(db, "PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK)
        rc = Execute(db, "BEGIN");
    if (rc == SQLITE_OK)
        rc = Execute(db, kSchema);
    if (rc == SQLITE_OK)
        rc = Execute(db, "COMMIT");
    // Closing the only connection folds the log into the file and removes it.
    const int closed = sqlite3_close(db);
    if (rc == SQLITE_OK)
        rc = closed;
    // On failure the partial files are removed, so no half-written hive stays under the temporary
    // name.
    if (rc != SQLITE_OK)
        RemoveDatabaseFiles(path);
    return ErrorOf(rc);
}

// Puts a new hive at `path` unless another process got there first.
LONG CreateHiveFile(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // Succeeds when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error)
        return error == std::errc::permission_denied ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
    FolderLock lock(folder.string());
    if (lock.Status() != ERROR_SUCCESS)
        return lock.Status();
    HiveFile file = HiveFile::Absent;
    // Checked again under the lock, because another process may have created the hive while this
    // one waited.
    if (const LONG status = InspectHiveFile(path, file); status != ERROR_SUCCESS)
        return status;
    if (file != HiveFile::Absent && file != HiveFile::Empty)
        return ERROR_SUCCESS;
    // Named for this process, should another creator go on without the lock.
    const std::string fresh = path + ".new-" + std::to_string(getpid());
    if (const LONG status = WriteNewHive(fresh); status != ERROR_SUCCESS)
        return status;
    // link() fails with EEXIST rather than replace a hive that appeared in the meantime. An empty
    // file holds nothing, so rename() may replace it.
    const int moved =
        file == HiveFile::Absent ? link(fresh.c_str(), path.c_str()) : rename(fresh.c_str(), path.c_str());
    // Saved before the removal below can change errno.
    const int moveError = errno;
    // After a successful link the hive lives on under `path`; this only drops the temporary name
    // and its companion files.
    RemoveDatabaseFiles(fresh);
    // Another kind of program may have put a file there meanwhile; it is judged on opening.
    return moved == 0 || moveError == EEXIST ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG CheckSchema(sqlite3* db)
{
    sqlite3_stmt* tables = nullptr;
    int rc =
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')",
                           -1, &tables, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(tables);
    // Both tables must exist. A file that is not a database fails at prepare with SQLITE_NOTADB,
    // which maps to ERROR_BADDB.
    const bool complete = rc == SQLITE_ROW && sqlite3_column_int(tables, 0) == 2;
    sqlite3_finalize(tables);
    if (rc != SQLITE_ROW)
        return ErrorOf(rc);
    return complete ? ERROR_SUCCESS : ERROR_BADDB;
}

// `name` is a path, or a URI with SQLITE_OPEN_URI among `flags`.
LONG OpenHiveFile(const std::string& name, int flags, sqlite3*& db)
{
    const bool readOnly = flags & SQLITE_OPEN_READONLY;
    // With NOMUTEX, SQLite does not serialise use of this connection; the callers must.
    int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Deep trees are deleted by the hive itself; cascades would stop at the trigger depth.
    if (rc == SQLITE_OK)
        rc = Execute(db, "PRAGMA foreign_keys=OFF");
    // Skipped when read-only, since only a writing connection has commits to make durable.
    if (rc == SQLITE_OK && !readOnly)
        rc = Execute(db, "PRAGMA synchronous=NORMAL");
    LONG status = ErrorOf(rc);
    if (status == ERROR_SUCCESS)
        status = CheckSchema(db);
    // sqlite3_open_v2 can return a connection even when it fails, so every failure closes it and
    // hands back null.
    if (status != ERROR_SUCCESS) {
        sqlite3_close(db);
        db = nullptr;
    }
    return status;
}

// The hive as a file that nobody changes while it is open.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (char c : path) {
        // These three characters would start an escape, a query or a fragment in a URI. For
        // "/h/a#b", where '#' is 0x23, the result is "file:/h/a%23b?immutable=1".
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789abcdef";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += c;
        }
    }
    // With immutable=1, SQLite takes no locks and needs no shared-memory file, so the file must
    // not change while this connection is open.
    return uri + "?immutable=1";
}

} // namespace

// A cached prepared statement, reset for its next use when this goes.
class RegistryHive::Statement {
public:
    // Prepared returns the connection's cached statement for this SQL, or null when preparing
    // fails.
    Statement(RegistryHive& hive, const char* sql) : m_stmt(hive.Prepared(sql))
    {
        if (!m_stmt) {
            const int rc = sqlite3_errcode(hive.m_db);
            // A failed prepare can leave a success code behind, so SQLITE_ERROR is recorded
            // instead. Bind and Step then do nothing, and Step reports the failure.
            m_rc = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_ERROR : rc;
        }
    }
    ~Statement()
    {
        if (m_stmt) {
            // Resetting finishes the statement and readies it for the next Statement with the same
            // SQL. Clearing drops the bound pointers, which were bound without copying.
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered by call order, so binds must follow the placeholders' order. After
    // the first failure the remaining binds are skipped.
    Statement& Bind(std::int64_t value)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_int64(m_stmt, ++m_index, value);
        return *this;
    }
    Statement& Bind(const std::string& text)
    {
        // With SQLITE_STATIC the string must outlive the statement's run, which holds for the
        // names passed in by reference.
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_text64(m_stmt, ++m_index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        return *this;
    }
    // The bytes must stay until the statement has run; they are not copied.
    Statement& BindBlob(const BYTE* data, std::size_t size)
    {
        // A null pointer would bind SQL NULL, which the NOT NULL data column refuses. Pointing at
        // a static byte with size 0 stores an empty blob instead.
        static const BYTE kEmpty = 0;
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_blob64(m_stmt, ++m_index, size ? data : &kEmpty, size, SQLITE_STATIC);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step()
    {
        // A statement that returned a row can be stepped again for the next row. Once it is done
        // or has failed, the same code keeps coming back without stepping.
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW)
            return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    // Runs a statement that returns no row; an error code or SQLITE_OK.
    int Run()
    {
        const int rc = Step();
        // A row counts as success too; only the first row is stepped to.
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string Text(int column) const
    {
        const auto* text = sqlite3_column_text(m_stmt, column);
        // The byte count is used, so text with embedded NULs keeps its full length. A NULL column
        // gives an empty string.
        return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_stmt, column))
                    : std::string();
    }
    std::vector<BYTE> Blob(int column) const
    {
        const auto* blob = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        // A zero-length blob comes back as a null pointer, which gives an empty vector.
        return blob ? std::vector<BYTE>(blob, blob + sqlite3_column_bytes(m_stmt, column)) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* m_stmt;
    int m_rc = SQLITE_OK;
    int m_index = 0;
};

// The transaction of one writing call: a transaction of its own, or a savepoint inside
// the caller's open transaction. Rolled back unless committed.
class RegistryHive::WriteScope {
public:
    explicit WriteScope(RegistryHive& hive) : m_hive(hive)
    {
        // On a read-only hive nothing begins, so the destructor does nothing and the call gets
        // ERROR_WRITE_PROTECT.
        if (hive.m_readOnly) {
            m_status = ERROR_WRITE_PROTECT;
            return;
        }
        // A change may shift what an enumeration index means.
        hive.m_keyCursor.valid = false;
        hive.m_valueCursor.valid = false;
        // Autocommit off means BeginTransaction already opened a transaction. A savepoint then
        // lets a failed call undo only its own changes.
        m_nested = sqlite3_get_autocommit(hive.m_db) == 0;
        // IMMEDIATE takes the write lock at the start, waiting through the busy timeout, instead
        // of trying to upgrade a read lock partway through.
        m_status = ErrorOf(Run(m_nested ? "SAVEPOINT call" : "BEGIN IMMEDIATE"));
        m_begun = m_status == ERROR_SUCCESS;
    }
    ~WriteScope()
    {
        if (!m_begun)
            return;
        // ROLLBACK TO undoes the call's changes but leaves the savepoint open; RELEASE then
        // removes it and keeps the outer transaction going.
        if (m_nested && Run("ROLLBACK TO call") == SQLITE_OK)
            Run("RELEASE call");
        else if (!m_nested)
            Run("ROLLBACK");
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    LONG Status() const { return m_status; }
    LONG Commit()
    {
        // Releasing a nested savepoint folds its changes into the outer transaction, which decides
        // whether they last. A failed commit leaves m_begun set, so the destructor still rolls
        // back.
        const int rc = Run(m_nested ? "RELEASE call" : "COMMIT");
        if (rc == SQLITE_OK)
            m_begun = false;
        return ErrorOf(rc);
    }

private:
    // Prepared once per connection: every writing call goes through here.
    int Run(const char* sql) { return Statement(m_hive, sql).Run(); }

    RegistryHive& m_hive;
    LONG m_status = ERROR_SUCCESS;
    bool m_nested = false;
    bool m_begun = false;
};

LONG RegistryHive::Open(const std::string& path, std::unique_ptr<RegistryHive>& hive)
{
    // An empty path comes from RegistryHivePath when there is no config folder.
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    HiveFile file = HiveFile::Absent;
    LONG status = InspectHiveFile(path, file);
    // A missing or empty hive is created and then inspected again. If it still holds nothing,
    // opening fails rather than retrying.
    if (status == ERROR_SUCCESS && (file == HiveFile::Absent || file == HiveFile::Empty)) {
        status = CreateHiveFile(path);
        if (status == ERROR_SUCCESS)
            status = InspectHiveFile(path, file);
        if (status == ERROR_SUCCESS && (file == HiveFile::Absent || file == HiveFile::Empty))
            status = ERROR_REGISTRY_IO_FAILED;
    }
    if (status != ERROR_SUCCESS)
        return status;
    // Read-only is decided by the file's permissions, not by how the open turns out.
    const bool readOnly = file == HiveFile::ReadOnly;
    sqlite3* db = nullptr;
    LONG opened = OpenHiveFile(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, db);
    // Readers need a shared-memory file beside the hive, which a folder we may not write
    // has no room for. A hive closed cleanly has no log to read, so it reads whole as a
    // file nobody changes.
    std::error_code ignored;
    if ((opened == ERROR_ACCESS_DENIED || opened == ERROR_WRITE_PROTECT) && readOnly &&
        !std::filesystem::exists(path + "-wal", ignored))
        opened = OpenHiveFile(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db);
    if (opened != ERROR_SUCCESS)
        return opened;
    // From here the new RegistryHive owns `db` and closes it when destroyed.
    hive.reset(new RegistryHive(db, readOnly));
    return ERROR_SUCCESS;
}

RegistryHive::~RegistryHive()
{
    // A transaction still open, such as one begun by BeginTransaction, is rolled back, not
    // committed.
    if (sqlite3_get_autocommit(m_db) == 0)
        Execute(m_db, "ROLLBACK");
    // Cached statements are finalised before the close, because a connection with live statements
    // does not close.
    for (const auto& [sql, stmt] : m_prepared)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

sqlite3_stmt* RegistryHive::Prepared(const char* sql)
{
    if (const auto it = m_prepared.find(sql); it != m_prepared.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    // A failed prepare is not cached, so the next use of the same SQL tries again.
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    m_prepared.emplace(sql, stmt);
    return stmt;
}

LONG RegistryHive::KeyExists(KeyId key)
{
    Statement find(*this, "SELECT 1 FROM keys WHERE id = ?");
    const int rc = find.Bind(key).Step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    // No row means the key was deleted after the handle was opened, through another handle or by
    // another process.
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorOf(rc);
}

LONG RegistryHive::OpenPath(KeyId from, const std::vector<std::string>& names, bool create, KeyId& key, bool& created)
{
    created = false;
    // Only creating takes a write transaction. A plain lookup takes no write lock and works on a
    // read-only hive.
    std::optional<WriteScope> scope;
    if (create) {
        scope.emplace(*this);
        if (scope->Status() != ERROR_SUCCESS)
            return scope->Status();
    }
    // Checked first, so a deleted starting key gives ERROR_KEY_DELETED rather than
    // ERROR_FILE_NOT_FOUND.
    if (const LONG status = KeyExists(from); status != ERROR_SUCCESS)
        return status;
    key = from;
    // Walks one name at a time from `from`. For {"Software", "App"} from kRootKey it finds
    // Software, then looks for App below it. If App is missing and `create` is set, it inserts
    // App, takes the new row id and sets `created`.
    for (const std::string& name : names) {
        {
            // `find` lives in a block, so it is reset before the insert below runs.
            Statement find(*this, "SELECT id FROM keys WHERE parent = ? AND name = ?");
            const int rc = find.Bind(key).Bind(name).Step();
            if (rc == SQLITE_ROW) {
                key = find.Int(0);
                continue;
            }
            if (rc != SQLITE_DONE)
                return ErrorOf(rc);
        }
        // On this failure `key` is left at the deepest key found.
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        Statement insert(*this, "INSERT INTO keys(parent, name) VALUES(?, ?)");
        if (const int rc = insert.Bind(key).Bind(name).Run(); rc != SQLITE_OK)
            return ErrorOf(rc);
        key = sqlite3_last_insert_rowid(m_db);
        created = true;
    }
    // An early return leaves the scope uncommitted, so its destructor removes every key this walk
    // inserted.
    return scope ? scope->Commit() : ERROR_SUCCESS;
}

LONG RegistryHive::QueryValue(KeyId key, const std::string& name, DWORD& type, std::vector<BYTE>& data,
                              std::string* storedName)
{
    {
        Statement find(*this, "SELECT type, data, name FROM vals WHERE key = ? AND name = ?");
        const int rc = find.Bind(key).Bind(name).Step();
        // The match ignores case, but the name returned is the stored one.
        if (rc == SQLITE_ROW) {
            type = static_cast<DWORD>(find.Int(0));
            data = find.Blob(1);
            if (storedName)
                *storedName = find.Text(2);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE)
            return ErrorOf(rc);
    }
    // With no matching value, this tells a missing key apart from a missing value.
    const LONG status = KeyExists(key);
    return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

LONG RegistryHive::SetValue(KeyId key, const std::string& name, DWORD type, const BYTE* data, std::size_t size)
{
    WriteScope scope(*this);
    if (scope.Status() != ERROR_SUCCESS)
        return scope.Status();
    // Checked after the write transaction has begun, so the check and the insert see the same
    // state.
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    // An existing value keeps the case of its name.
    Statement upsert(*this, "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                            "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (const int rc = upsert.Bind(key).Bind(name).Bind(type).BindBlob(data, size).Run(); rc != SQLITE_OK)
        return ErrorOf(rc);
    return scope.Commit();
}

LONG RegistryHive::DeleteValue(KeyId key, const std::string& name)
{
    WriteScope scope(*this);
    if (scope.Status() != ERROR_SUCCESS)
        return scope.Status();
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    Statement erase(*this, "DELETE FROM vals WHERE key = ? AND name = ?");
    if (const int rc = erase.Bind(key).Bind(name).Run(); rc != SQLITE_OK)
        return ErrorOf(rc);
    // sqlite3_changes counts the rows the last statement deleted. None means the value did not
    // exist, and the scope then rolls back an empty change.
    if (sqlite3_changes(m_db) == 0)
        return ERROR_FILE_NOT_FOUND;
    return scope.Commit();
}

// Deletes the values of `top` and of every key below it, and those keys; `top` itself
// too unless `keepTop`. One walk of the tree, however deep.
LONG RegistryHive::DeleteSubtree(KeyId top, bool keepTop)
{
    // Both statements use a recursive query to gather `top` and every key below it. Values go
    // first, then keys, because foreign keys are switched off when the hive opens and nothing
    // cascades.
    Statement values(*this, "WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
                            "SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
                            "DELETE FROM vals WHERE key IN (SELECT id FROM below)");
    Statement keys(*this, "WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
                          "SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
                          "DELETE FROM keys WHERE id IN (SELECT id FROM below) AND id <> ?2");
    int rc = values.Bind(top).Run();
    // ?2 is `top` when it is to be kept, otherwise 0. No inserted row gets id 0, so the test then
    // excludes nothing.
    if (rc == SQLITE_OK)
        rc = keys.Bind(top).Bind(keepTop ? top : 0).Run();
    return ErrorOf(rc);
}

LONG RegistryHive::DeleteKey(KeyId key, bool tree)
{
    // kRootKey is refused before any transaction begins, so the refusal also holds on a read-only
    // hive.
    if (key == kRootKey)
        return ERROR_ACCESS_DENIED;
    WriteScope scope(*this);
    if (scope.Status() != ERROR_SUCCESS)
        return scope.Status();
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    if (!tree) {
        // Without `tree`, any subkey makes the delete fail; values alone do not.
        Statement children(*this, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        const int rc = children.Bind(key).Step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return ErrorOf(rc);
    }
    // Removes the key and its values; with `tree`, everything below it too.
    if (const LONG status = DeleteSubtree(key, false); status != ERROR_SUCCESS)
        return status;
    return scope.Commit();
}

LONG RegistryHive::EmptyKey(KeyId key)
{
    WriteScope scope(*this);
    if (scope.Status() != ERROR_SUCCESS)
        return scope.Status();
    if (const LONG status = KeyExists(key); status != ERROR_SUCCESS)
        return status;
    // Keeps `key` itself but removes its values and every key below it.
    if (const LONG status = DeleteSubtree(key, true); status != ERROR_SUCCESS)
        return status;
    return scope.Commit();
}

LONG RegistryHive::Enumerate(EnumCursor& cursor, KeyId key, DWORD index, const char* const sql[3],
                             const std::function<void(Statement&)>& take)
{
    // The cursor remembers the key, index and name of the last entry found. Counting up through a
    // key then costs one index seek per step instead of an OFFSET scan that grows with the index.
    const bool onCursor = cursor.valid && cursor.key == key;
    {
        // sql: [0] the index-th entry, [1] the entry after a name, [2] that name or the next.
        const int which = onCursor && index == cursor.index + 1 ? 1 : onCursor && index == cursor.index ? 2 : 0;
        // With the cursor at index 2 on "Beta", index 3 asks for the first name after "Beta".
        // Index 2 again asks for "Beta", or the next name if it is gone. Any other index falls
        // back to OFFSET.
        Statement find(*this, sql[which]);
        find.Bind(key);
        if (which == 0)
            find.Bind(static_cast<std::int64_t>(index));
        else
            find.Bind(cursor.name);
        const int rc = find.Step();
        if (rc == SQLITE_ROW) {
            take(find);
            // Column 0 is the name in every query passed in.
            cursor = {key, index, find.Text(0), true};
            return ERROR_SUCCESS;
        }
        // Any miss drops the cursor, so the next call counts by OFFSET.
        cursor.valid = false;
        if (rc != SQLITE_DONE)
            return ErrorOf(rc);
    }
    // Past the end, this tells a deleted key apart from a key with no more entries.
    const LONG status = KeyExists(key);
    return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
}

LONG RegistryHive::EnumKey(KeyId key, DWORD index, std::string& name)
{
    // ORDER BY name follows the column's NOCASE collation, so the order ignores case.
    static const char* const kSql[3] = {
        "SELECT name FROM keys WHERE parent = ? ORDER BY name LIMIT 1 OFFSET ?",
        "SELECT name FROM keys WHERE parent = ? AND name > ? ORDER BY name LIMIT 1",
        "SELECT name FROM keys WHERE parent = ? AND name >= ? ORDER BY name LIMIT 1",
    };
    return Enumerate(m_keyCursor, key, index, kSql, [&](Statement& found) { name = found.Text(0); });
}

LONG RegistryHive::EnumValue(KeyId key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    static const char* const kSql[3] = {
        "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name LIMIT 1 OFFSET ?",
        "SELECT name, type, data FROM vals WHERE key = ? AND name > ? ORDER BY name LIMIT 1",
        "SELECT name, type, data FROM vals WHERE key = ? AND name >= ? ORDER BY name LIMIT 1",
    };
    return Enumerate(m_valueCursor, key, index, kSql, [&](Statement& found) {
        name = found.Text(0);
        type = static_cast<DWORD>(found.Int(1));
        data = found.Blob(2);
    });
}

LONG RegistryHive::BeginTransaction(bool write)
{
    // A snapshot is still allowed on a read-only hive.
    if (write && m_readOnly)
        return ERROR_WRITE_PROTECT;
    // Autocommit off means a transaction is already open on this connection.
    if (sqlite3_get_autocommit(m_db) == 0)
        return ERROR_BUSY;
    m_keyCursor.valid = false;
    m_valueCursor.valid = false;
    if (!write) {
        // The snapshot starts with the first read; take it now, not at the caller's first call.
        const int rc = Execute(m_db, "BEGIN; SELECT 1 FROM keys LIMIT 1");
        if (rc != SQLITE_OK && sqlite3_get_autocommit(m_db) == 0)
            Execute(m_db, "ROLLBACK");
        return ErrorOf(rc);
    }
    return ErrorOf(Execute(m_db, "BEGIN IMMEDIATE"));
}

LONG RegistryHive::EndTransaction(bool commit)
{
    // With no transaction open there is nothing to end.
    if (sqlite3_get_autocommit(m_db) != 0)
        return ERROR_INVALID_PARAMETER;
    const int rc = commit ? Execute(m_db, "COMMIT") : SQLITE_OK;
    // A failed COMMIT can leave the transaction open, so it is rolled back. The status returned is
    // the commit's, or success when rolling back by request.
    if (!commit || rc != SQLITE_OK)
        Execute(m_db, "ROLLBACK");
    return ErrorOf(rc);
}
