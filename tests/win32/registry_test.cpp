/*
 * Tests the HKEY_CURRENT_USER registry, which is stored in an SQLite hive file under an isolated
 * config folder. Single-process tests cover creating keys along paths and names that compare
 * case-insensitively but keep their case. They also cover typed values with exact bytes, access
 * masks, handle validity, deleting keys and trees, and enumeration. Multi-process tests fork
 * children and coordinate them through pipes, to show that concurrent, racing or killed writers
 * lose no committed data and leave a sound database. Further cases cover damaged, read-only or odd
 * hive files, the home-folder lookup, and RegRunInTransaction and RegRunInSnapshot.
 */
#include "test_support.h"

#include "user_folders.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Helpers that call the registry with fixed arguments and report failures as non-fatal
// expectations, so a test keeps running with whatever handle came back.
class RegistryTest : public IsolatedConfigTest {
protected:
    // Creates or opens path under parent. On failure an expectation fails and the returned key
    // stays null, which later calls refuse as an invalid handle.
    HKEY Create(HKEY parent, LPCSTR path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, disposition), ERROR_SUCCESS);
        return key;
    }

    static LSTATUS SetDword(HKEY key, LPCSTR name, DWORD value)
    {
        // Stores the four bytes of value as they lie in memory, and the tests compare them with
        // {n, 0, 0, 0}, the little-endian layout.
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }

    // Reads in two steps: the first call, with a null buffer, only reports the size, and the
    // second fills a buffer of exactly that size. A missing value gives an empty vector, the same
    // as an existing empty value.
    static Bytes Query(HKEY key, LPCSTR name, DWORD* type = nullptr)
    {
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
            return {};
        Bytes data(size);
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
        return data;
    }
};

TEST_F(RegistryTest, NewHiveHoldsSoftwareAndCreatesKeysAlongAPath)
{
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(RegistryHivePath()));

    DWORD disposition = 0;
    HKEY created = Create(HKEY_CURRENT_USER, "Software\\Halvern\\Kivo Verbolt 1.95", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Opening through the Software handle, with different letter case, must find the key that was
    // made through HKEY_CURRENT_USER.
    HKEY again = Create(software, "HALVERN\\kivo verbolt 1.95", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "names compare case-insensitively";

    char name[64];
    DWORD length = sizeof name;
    // Index 0 of Software is the only subkey made here, and length comes back as its 7 characters
    // without the terminator.
    ASSERT_EQ(RegEnumKeyExA(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Halvern") << "and keep their case";
    EXPECT_EQ(length, 7u);

    // The sentinel 1 shows that a failed open writes null into the output rather than leaving it
    // untouched.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(software, "Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    // An empty component between two backslashes is refused, and so is a single 256-character
    // component below.
    EXPECT_EQ(RegCreateKeyExA(software, "a\\\\b", 0, nullptr, 0, KEY_READ, nullptr, &missing, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExA(software, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_READ, nullptr, &missing, nullptr),
        ERROR_INVALID_PARAMETER);
    for (HKEY key : {software, created, again})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// One stored value: the type it is written with and the raw bytes that must come back unchanged.
struct ValueCase {
    const char* name;
    DWORD type;
    Bytes data;
};

class RegistryValueTest : public RegistryTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTest, KeepsTypeAndExactBytes)
{
    const auto& c = GetParam();
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Values");
    // Written as Value, then queried as VALUE and value, so the lookup must ignore case.
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);

    DWORD type = REG_NONE;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "VALUE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    EXPECT_EQ(Query(key, "value"), c.data);
    // The empty case is skipped because a buffer one byte short would need size 0 - 1, which wraps
    // to a huge DWORD.
    if (!c.data.empty()) {
        Bytes shortBuffer(c.data.size(), 0xEE);
        DWORD shortSize = static_cast<DWORD>(c.data.size() - 1);
        // A buffer one byte too small fails with ERROR_MORE_DATA and rewrites shortSize to the
        // full size, for example 4 for the Dword case.
        EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, shortBuffer.data(), &shortSize), ERROR_MORE_DATA);
        EXPECT_EQ(shortSize, c.data.size()) << "the size needed";
    }
    RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryValueTest,
    ::testing::Values(ValueCase{"Dword", REG_DWORD, {0x80, 0, 0, 0}}, ValueCase{"Text", REG_SZ, {'1', '2', '8', 0}},
                      ValueCase{"Binary", REG_BINARY, {0, 1, 2, 0xFF, 0}}, ValueCase{"Empty", REG_BINARY, {}},
                      ValueCase{"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}, ValueCase{"UnknownType", 0x1234, {9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, MissingValuesAndReplacedValues)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Values");
    DWORD size = 4;
    BYTE buffer[4];
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    // COUNT replaces the existing Count rather than adding a second value, as the single entry in
    // the enumeration below shows.
    EXPECT_EQ(SetDword(key, "COUNT", 2), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "count"), (Bytes{2, 0, 0, 0}));

    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Count") << "a replaced value keeps its first name";
    length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A null name with 2 bytes stores 'd' and its terminator.
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("d"), 2), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, ""), (Bytes{'d', 0})) << "null and empty both name the default value";
    EXPECT_EQ(RegDeleteValueA(key, "count"), ERROR_SUCCESS);
    // A second delete finds nothing to remove.
    EXPECT_EQ(RegDeleteValueA(key, "count"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessMaskIsHonoured)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Masked"));
    HKEY readOnly = nullptr;
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Masked", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Masked", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
    // Masks are checked per handle: a KEY_READ handle can neither set values nor create subkeys,
    // and a KEY_WRITE handle cannot query.
    EXPECT_EQ(SetDword(readOnly, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(writeOnly, "x", 1), ERROR_SUCCESS);
    DWORD size = 4;
    BYTE buffer[4];
    EXPECT_EQ(RegQueryValueExA(writeOnly, "x", nullptr, nullptr, buffer, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExA(readOnly, "x", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(readOnly, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);
    RegCloseKey(writeOnly);
}

TEST_F(RegistryTest, ClosedAndUnknownHandlesAreRefused)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Handles");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    int local = 0;
    // Three kinds of bad handle are tried: one already closed, the address of a local int, and
    // null. Each must be refused, and local staying 0 shows that nothing was written through the
    // pointer.
    for (HKEY bad : {key, reinterpret_cast<HKEY>(&local), HKEY{}}) {
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetDword(bad, "x", 1), ERROR_INVALID_HANDLE);
        HKEY child = nullptr;
        EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
        char name[8];
        DWORD length = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(local, 0);
}

TEST_F(RegistryTest, DeletedKeysAndTrees)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Tree");
    HKEY leaf = Create(parent, "A\\B");
    EXPECT_EQ(SetDword(leaf, "v", 1), ERROR_SUCCESS);
    // A key that still has a subkey cannot be removed with RegDeleteKeyA. Naming the leaf by path
    // in another letter case removes it.
    EXPECT_EQ(RegDeleteKeyA(parent, "A"), ERROR_ACCESS_DENIED) << "still has a subkey";
    EXPECT_EQ(RegDeleteKeyA(parent, "a\\b"), ERROR_SUCCESS);
    // The leaf handle stays open but now refers to a deleted key, so writes through it report
    // ERROR_KEY_DELETED.
    EXPECT_EQ(SetDword(leaf, "v", 2), ERROR_KEY_DELETED) << "an open handle of a deleted key";
    RegCloseKey(Create(parent, "A\\C\\D"));
    // RegDeleteTreeA removes A together with C and D below it.
    EXPECT_EQ(RegDeleteTreeA(parent, "A"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(parent, "A\\C", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(parent, "A"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(leaf);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, EnumerationWithShortBuffers)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Enum");
    // The keys are created out of alphabetical order, so the order seen comes from sorting, not
    // from insertion.
    for (LPCSTR name : {"beta", "Alpha", "gamma"})
        RegCloseKey(Create(key, name));
    char name[6];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Alpha") << "case-insensitive order";
    // Alpha needs 6 bytes with its terminator, so a length of 5 gives ERROR_MORE_DATA, while
    // sizeof name, 6, is just enough.
    length = 5;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "gamma");
    length = sizeof name;
    // Index 3 is one past the three subkeys.
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

// One way to spoil the hive: replacement bytes for the file (left empty to keep the valid hive)
// and the permissions it has during the calls.
struct DamagedHive {
    const char* name;
    Bytes content;
    fs::perms permissions;
};

class RegistryDamagedHiveTest : public RegistryTest, public ::testing::WithParamInterface<DamagedHive> {};

// Every call fails with an error code and the file is never written.
TEST_P(RegistryDamagedHiveTest, EveryCallFailsAndTheFileStaysAsItWas)
{
    const auto& c = GetParam();
    {
        // A valid hive with a value in it, unless the case brings content of its own.
        RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Kept"));
    }
    const fs::path hive = RegistryHivePath();
    // Stale -wal and -shm files are removed first, since SQLite would otherwise read them together
    // with the replacement bytes.
    if (!c.content.empty()) {
        fs::remove(hive.string() + "-wal");
        fs::remove(hive.string() + "-shm");
        WriteTempFile("damaged", c.content);
        fs::copy_file(TestHome() / "damaged", hive, fs::copy_options::overwrite_existing);
    }
    // The snapshot is taken before the permissions change, while the file can still be read.
    const Bytes before = ReadWholeFile(hive);
    fs::permissions(hive, c.permissions);

    HKEY key = nullptr;
    // Only inequality with ERROR_SUCCESS is checked, so the exact error each case gives is left
    // open.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_NE(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // A value set directly on HKEY_CURRENT_USER must fail as well.
    EXPECT_NE(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              ERROR_SUCCESS);

    // Owner read and write are restored so the file can be read back for the comparison.
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(hive), before);
}

// Returns 8192 bytes from a fixed formula, i * 31 + 7 cut to a byte, so every run gets the same
// content that is not a database. For example, byte 0 is 7, byte 1 is 38 and byte 9 is 286 mod 256
// = 30.
Bytes Garbage()
{
    Bytes bytes(8192);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// Builds a valid SQLite file with one table named other and nothing else, then returns its bytes.
// The return codes of the SQLite calls are not checked.
Bytes ForeignDatabase()
{
    const auto path = TestHome() / "foreign.sqlite3";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadWholeFile(path);
}

// Keeps the first 100 bytes, the SQLite file header, and overwrites every later byte with 0xFF.
// The file then still opens as a database but its pages are ruined.
Bytes DamagedDatabase()
{
    Bytes bytes = ForeignDatabase();
    std::memset(&bytes[100], 0xFF, bytes.size() - 100);
    return bytes;
}

const auto kReadWrite = fs::perms::owner_read | fs::perms::owner_write;

// The argument lists are built when the suite is instantiated, so Garbage and ForeignDatabase run
// outside any test body.
INSTANTIATE_TEST_SUITE_P(Hives, RegistryDamagedHiveTest,
                         ::testing::Values(DamagedHive{"Unreadable", {}, fs::perms::owner_write},
                                           DamagedHive{"NotADatabase", Garbage(), kReadWrite},
                                           DamagedHive{"SomeoneElsesDatabase", ForeignDatabase(), kReadWrite},
                                           DamagedHive{"CorruptPages", DamagedDatabase(), kReadWrite}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives a value name unique per process and index; for example, process 2 and index 15 give p2v15.
std::string ValueName(int process, int index)
{
    return "p" + std::to_string(process) + "v" + std::to_string(index);
}

// Several processes write at the same time; every committed value is there afterwards.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // 4 processes times 40 values makes 160 values to find afterwards.
    constexpr int kProcesses = 4;
    constexpr int kValues = 40;
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Shared"));
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child creates or opens the key afresh for every write, so opening and writing
        // interleave with the other processes.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                HKEY key = nullptr;
                failures += RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &key, nullptr) != ERROR_SUCCESS;
                failures += SetDword(key, ValueName(p, i).c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS;
                RegCloseKey(key);
            }
            // _exit leaves without running the destructors and exit handlers inherited from the
            // test process, and status 1 signals that at least one call failed.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashed or reported any failed call fails the test.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(Query(key, ValueName(p, i).c_str()), (Bytes{static_cast<std::uint8_t>(i), 0, 0, 0}));
    RegCloseKey(key);
}

// A child process that tells its parent through a pipe how far it got.
struct ReportingChild {
    pid_t pid = -1;
    // Left at -1 when no pipe could be made, which callers catch with ASSERT_GE on pid.
    int reports = -1; // the pipe's read end, the parent's to close
};

// Forks a child that runs `body` with the pipe's write end and then exits.
ReportingChild ForkReporting(const std::function<void(int out)>& body)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        body(ends[1]);
        _exit(0);
    }
    // Each side closes the end it does not use, so once the child dies the parent's reads see end
    // of file instead of blocking.
    close(ends[1]);
    return {pid, ends[0]};
}

// A writer killed in the middle of its writes leaves a sound hive with every value that
// it had reported committed.
TEST_F(RegistryTest, KilledWriterLeavesASoundHive)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Killed"));
    const ReportingChild child = ForkReporting([](int out) {
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Killed", 0, KEY_ALL_ACCESS, &key);
        // Each value is 4096 bytes, so a write lasts long enough for the kill to land in the
        // middle of one.
        const Bytes big(4096, 0x5A);
        for (int i = 0;; ++i) {
            // A number is reported only after its call returned ERROR_SUCCESS, so every reported
            // number is committed.
            if (RegSetValueExA(key, ValueName(0, i).c_str(), 0, REG_BINARY, big.data(),
                               static_cast<DWORD>(big.size())) == ERROR_SUCCESS)
                if (write(out, &i, sizeof i) != sizeof i)
                    _exit(1);
        }
    });
    ASSERT_GE(child.pid, 0);
    int committed = -1;
    // Waits for up to 150 reports before the kill, keeping the last number read.
    for (int received = 0; received < 150 && read(child.reports, &committed, sizeof committed) == sizeof committed;)
        ++received;
    // SIGKILL cannot be caught, so the child stops wherever it is, possibly mid-write.
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    // Values reported after the ones read are committed too; drain them.
    for (int more; read(child.reports, &more, sizeof more) == sizeof more;)
        committed = more;
    close(child.reports);
    ASSERT_GE(committed, 0);

    sqlite3* db = nullptr;
    // The hive is opened with SQLite directly, bypassing the registry calls, and its integrity
    // check returns the single row ok for a sound file.
    ASSERT_EQ(sqlite3_open(RegistryHivePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Killed");
    // Every value from 0 up to the last reported number must be present at full size.
    for (int i = 0; i <= committed; ++i)
        EXPECT_EQ(Query(key, ValueName(0, i).c_str()).size(), 4096u) << i;
    RegCloseKey(key);
}

// Removes the hive and its -wal and -shm files, leaving the state in which no hive exists yet.
void RemoveHiveFiles()
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(RegistryHivePath() + suffix);
}

// Runs `body` in `count` child processes that all start at the same moment; returns their
// exit statuses.
std::vector<int> RunTogether(int count, const std::function<int(int)>& body)
{
    int gate[2];
    if (pipe(gate) != 0)
        return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child closes its own copy of the write end, or that copy would keep its read
            // from ever seeing end of file.
            close(gate[1]);
            char ignored;
            // Blocks until the parent closes its end: then every child goes at once.
            (void)!read(gate[0], &ignored, 1);
            // The body's result becomes the exit code, so only its low 8 bits reach the parent.
            _exit(body(i));
        }
        children.push_back(pid);
    }
    // Closing the parent's ends leaves no write end open anywhere, so every waiting read returns 0
    // at once.
    close(gate[0]);
    close(gate[1]);
    std::vector<int> statuses;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal is reported as 128 plus the signal number, so it cannot look
        // like a clean 0.
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return statuses;
}

// Rows of the hive read directly, to see what the registry calls cannot show.
std::int64_t CountRows(const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open(RegistryHivePath().c_str(), &db);
    sqlite3_stmt* count = nullptr;
    // The table name is joined into the SQL text, and -1 comes back when the step yields no row.
    sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &count, nullptr);
    const std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// Processes that open a hive which does not exist yet, all at once, share one sound hive
// and lose no write; none of them calls it damaged or gives up as busy.
TEST_F(RegistryTest, ProcessesCreatingTheHiveTogetherLoseNothing)
{
    // 5 rounds of 8 processes, each round starting with no hive files at all.
    constexpr int kRounds = 5;
    constexpr int kProcesses = 8;
    for (int round = 0; round < kRounds; ++round) {
        RemoveHiveFiles();
        const auto statuses = RunTogether(kProcesses, [](int p) {
            HKEY key = nullptr;
            LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr);
            if (status == ERROR_SUCCESS)
                status = SetDword(key, ValueName(p, 0).c_str(), static_cast<DWORD>(p));
            RegCloseKey(key);
            // The status is cut to its low 8 bits to fit an exit code, and ERROR_SUCCESS is 0.
            return static_cast<int>(status % 256);
        });
        EXPECT_EQ(statuses, std::vector<int>(kProcesses, 0)) << "round " << round;
        HKEY key = Create(HKEY_CURRENT_USER, "Software\\Race");
        for (int p = 0; p < kProcesses; ++p)
            EXPECT_EQ(Query(key, ValueName(p, 0).c_str()), (Bytes{static_cast<std::uint8_t>(p), 0, 0, 0}));
        RegCloseKey(key);
    }
    std::vector<std::string> files;
    // Lists the whole folder that holds the hive, so any side file or temporary file left after
    // the last round would show up.
    for (const auto& entry : fs::directory_iterator(fs::path(RegistryHivePath()).parent_path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"HKEY_CURRENT_USER.sqlite3"}) << "nothing of the creation is left behind";
}

TEST_F(RegistryTest, ReadOnlyHiveIsReadAndRefusesEveryChange)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kept");
    ASSERT_EQ(SetDword(key, "QFactor", 40), ERROR_SUCCESS);
    RegCloseKey(key);
    const fs::path hive = RegistryHivePath();
    // Read for everyone and write for no one, including the owner.
    fs::permissions(hive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Bytes before = ReadWholeFile(hive);

    DWORD disposition = 0;
    // Create on an existing key with KEY_ALL_ACCESS still succeeds and reports an opened existing
    // key; only actual changes are refused.
    key = Create(HKEY_CURRENT_USER, "Software\\Kept", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Query(key, "qfactor"), (Bytes{40, 0, 0, 0}));
    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "QFactor");

    // The handle's mask allows writing, so each change fails with ERROR_WRITE_PROTECT, not the
    // ERROR_ACCESS_DENIED that a read-only mask gives.
    EXPECT_EQ(SetDword(key, "QFactor", 41), ERROR_WRITE_PROTECT);
    EXPECT_EQ(RegDeleteValueA(key, "QFactor"), ERROR_WRITE_PROTECT);
    HKEY child = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_WRITE_PROTECT);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kept"), ERROR_WRITE_PROTECT);
    // Even a transaction that changes nothing is refused on a read-only hive.
    EXPECT_EQ(RegRunInTransaction([] { return ERROR_SUCCESS; }), ERROR_WRITE_PROTECT);
    RegCloseKey(key);

    EXPECT_EQ(ReadWholeFile(hive), before);
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
}

uid_t UserWithoutPasswordEntry()
{
    // Finds the first uid from 54321 upward that getpwuid does not know, so the user has no
    // password entry and no home.
    uid_t stranger = 54321;
    while (getpwuid(stranger))
        ++stranger;
    return stranger;
}

// Another user may read the hive but write neither it nor its folder, so there is no room
// for the files SQLite readers share beside it: the hive is still read.
TEST_F(RegistryTest, ReadOnlyHiveInAFolderNobodyMayWriteIsRead)
{
    // Only root can setuid to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kept");
    ASSERT_EQ(SetDword(key, "QFactor", 40), ERROR_SUCCESS);
    RegCloseKey(key);
    const fs::path hive = RegistryHivePath();
    // The side files are removed so that none exists when the other user opens the hive.
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(hive.string() + suffix);
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto traversable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(hive, readable);
    fs::permissions(hive.parent_path(), traversable);
    // Execute permission for everyone is added to each folder from the config folder up to and
    // including the test home, so the other user can reach the hive.
    for (fs::path folder = ConfigFolder(); folder != TestHome().parent_path(); folder = folder.parent_path())
        fs::permissions(folder, traversable, fs::perm_options::add);
    const uid_t stranger = UserWithoutPasswordEntry();

    // Runs one child so that setuid changes that child and not the test process.
    const auto statuses = RunTogether(1, [&](int) {
        if (setuid(stranger) != 0)
            return 100;
        HKEY own = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_ALL_ACCESS, &own) != ERROR_SUCCESS)
            return 101;
        const bool read = Query(own, "QFactor") == Bytes{40, 0, 0, 0};
        const bool refused = SetDword(own, "QFactor", 41) == ERROR_WRITE_PROTECT;
        RegCloseKey(own);
        // Exit codes: 100 means setuid failed, 101 the open failed, 102 the wrong value was read,
        // 103 the write was not refused, and 0 means all passed.
        return read ? (refused ? 0 : 103) : 102;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(hive.string() + "-shm"));
    // Owner rights on the folder and the hive are restored for the rest of the run.
    fs::permissions(hive.parent_path(), fs::perms::owner_all);
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
}

// Something other than a regular file placed at the hive's path, and the error both calls must
// give for it.
struct OddPath {
    const char* name;
    std::function<void(const fs::path& hive)> make;
    LSTATUS expected;
};

class RegistryOddPathTest : public RegistryTest, public ::testing::WithParamInterface<OddPath> {};

// Each is reported for what it is and left exactly as it was; a FIFO is never opened.
TEST_P(RegistryOddPathTest, IsNamedAndLeftAlone)
{
    const fs::path hive = RegistryHivePath();
    fs::create_directories(hive.parent_path());
    GetParam().make(hive);
    // symlink_status lists each link as a link without following it, and the sorted lists are
    // compared before and after the calls.
    auto listing = [&] {
        std::vector<std::pair<std::string, fs::file_type>> entries;
        for (const auto& entry : fs::directory_iterator(hive.parent_path()))
            entries.emplace_back(entry.path().filename().string(), entry.symlink_status().type());
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const auto before = listing();

    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), GetParam().expected);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        GetParam().expected);
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryOddPathTest,
    ::testing::Values(OddPath{"Fifo", [](const fs::path& hive) { mkfifo(hive.c_str(), 0600); }, ERROR_BAD_FILE_TYPE},
                      OddPath{"LinkToDevice", [](const fs::path& hive) { fs::create_symlink("/dev/null", hive); },
                              ERROR_BAD_FILE_TYPE},
                      OddPath{"Folder", [](const fs::path& hive) { fs::create_directory(hive); }, ERROR_BAD_FILE_TYPE},
                      OddPath{"LinkToNothing",
                              [](const fs::path& hive) { fs::create_symlink(hive.string() + ".gone", hive); },
                              ERROR_BAD_FILE_TYPE},
                      OddPath{"LoopOfLinks",
                              [](const fs::path& hive) {
                                  fs::create_symlink(hive.string() + ".other", hive);
                                  // The hive links to hive.other and hive.other links back, making
                                  // a loop of two links.
                                  fs::create_symlink(hive, hive.string() + ".other");
                              },
                              ERROR_CANT_RESOLVE_FILENAME}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps an environment variable unset for one scope.
class UnsetVariable {
public:
    // Saves the current value, if there is one, before unsetting it. Only the name's pointer is
    // kept, so the string must outlive the object, as literals do.
    explicit UnsetVariable(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
            m_saved = value;
        unsetenv(name);
    }
    ~UnsetVariable()
    {
        // A variable that was unset to begin with stays unset afterwards.
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
    }
    // Not copyable, so the value is restored only once.
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST_F(RegistryTest, WithoutHomeTheHomeComesFromThePasswordDatabase)
{
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    UnsetVariable home("HOME");
    UnsetVariable config("XDG_CONFIG_HOME");
    // With both HOME and XDG_CONFIG_HOME unset, the folder is the password entry's home with
    // /.config added.
    EXPECT_EQ(UserConfigFolder(), std::string(entry->pw_dir) + "/.config");
}

// A user with no home at all gets a clear failure, and nothing appears in the folder the
// program was started in.
TEST_F(RegistryTest, WithoutAnyHomeNothingIsCreated)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a password entry";
    const uid_t stranger = UserWithoutPasswordEntry();
    // The config folder gets every permission bit, so the other user could create files in it;
    // this makes the emptiness check below meaningful.
    fs::permissions(ConfigFolder(), fs::perms::all);
    const fs::path folder = ConfigFolder();
    const auto statuses = RunTogether(1, [&](int) {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        // The working folder is the checked folder, so a file made under a relative name such as
        // kivo.ini would land there.
        if (chdir(folder.c_str()) != 0 || setuid(stranger) != 0)
            return 100;
        if (!UserConfigFolder().empty())
            return 101;
        HKEY key = nullptr;
        const LSTATUS status =
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // With no home, the registry call must give ERROR_PATH_NOT_FOUND, and the profile write
        // must fail too.
        if (status != ERROR_PATH_NOT_FOUND)
            return 102;
        return WritePrivateProfileStringA("Section", "Entry", "1", "kivo.ini") ? 103 : 0;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_TRUE(fs::is_empty(folder));
}

// Deeper than SQLite's cascades reach: the whole tree goes, and no row of it stays behind.
TEST_F(RegistryTest, TreesOfAnyDepthAreDeletedWhole)
{
    // Builds a chain of 1200 keys, each named k and holding one value v.
    constexpr int kDepth = 1200;
    auto buildChain = [&](HKEY top) {
        // Each step opens the child through the previous handle and then closes the parent, so at
        // most two handles of the chain are open.
        HKEY parent = Create(top, "chain");
        for (int i = 0; i < kDepth; ++i) {
            HKEY child = Create(parent, "k");
            SetDword(child, "v", static_cast<DWORD>(i));
            RegCloseKey(parent);
            parent = child;
        }
        RegCloseKey(parent);
    };
    HKEY top = Create(HKEY_CURRENT_USER, "Software\\Deep");
    // Rows are counted before any chain exists, so afterwards the keys table must be back at this
    // count.
    const std::int64_t keysBefore = CountRows("keys");
    buildChain(top);
    EXPECT_EQ(RegDeleteTreeA(top, "chain"), ERROR_SUCCESS);
    buildChain(top);
    // A null subkey empties top but keeps it, as the enumeration that follows shows with no
    // subkeys.
    EXPECT_EQ(RegDeleteTreeA(top, nullptr), ERROR_SUCCESS) << "emptying a key";
    char name[8];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(top, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(top);
    EXPECT_EQ(CountRows("keys"), keysBefore);
    EXPECT_EQ(CountRows("vals"), 0);
}

std::string EnumeratedValue(HKEY key, DWORD index)
{
    char name[16];
    DWORD length = sizeof name;
    const LSTATUS status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Uses the length the call returns, so the name is taken without its terminator, and any
    // failure is turned into readable text.
    return status == ERROR_SUCCESS ? std::string(name, length) : "status " + std::to_string(status);
}

// Walking upwards is served from where the last call stopped; every other order must
// still give the entry at the index asked for.
TEST_F(RegistryTest, EnumerationInAnyOrderGivesTheEntryAtTheIndex)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
    std::vector<std::string> names;
    // Names run v10, V11, v12 to V21 with alternating case, so sorting must ignore case. They are
    // inserted in the order (i * 5) % 12, which visits all 12 because 5 and 12 share no factor.
    for (int i = 0; i < 12; ++i)
        names.push_back((i % 2 ? "V" : "v") + std::to_string(10 + i));
    for (std::size_t i = 0; i < names.size(); ++i)
        SetDword(key, names[(i * 5) % names.size()].c_str(), 0);
    const std::vector<std::vector<DWORD>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 10, 9, 3, 2, 1, 0}, {4, 4, 5, 5, 0, 0, 1}, {7, 8, 2, 3, 11, 9}};
    for (const auto& order : orders)
        for (DWORD index : order)
            EXPECT_EQ(EnumeratedValue(key, index), names[index]) << "index " << index;
    EXPECT_EQ(EnumeratedValue(key, 12), "status " + std::to_string(ERROR_NO_MORE_ITEMS));

    EXPECT_EQ(EnumeratedValue(key, 0), names[0]);
    ASSERT_EQ(RegDeleteValueA(key, names[0].c_str()), ERROR_SUCCESS);
    // Once v10 is deleted, index 0 gives V11.
    EXPECT_EQ(EnumeratedValue(key, 0), names[1]) << "after a change the index counts the entries left";
    EXPECT_EQ(EnumeratedValue(key, 1), names[2]);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TransactionKeepsAllOrNothing)
{
    // Builds an action that creates path, sets v to 7 and returns result; if the key cannot be
    // created it returns ERROR_REGISTRY_IO_FAILED.
    auto addKey = [](LPCSTR path, LSTATUS result) {
        return [=] {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                ERROR_SUCCESS)
                return ERROR_REGISTRY_IO_FAILED;
            SetDword(key, "v", 7);
            RegCloseKey(key);
            return result;
        };
    };
    // A failing result from the body rolls back everything, so even the parent key Dropped, made
    // along the path, is gone.
    EXPECT_EQ(RegRunInTransaction(addKey("Software\\Dropped\\Child", ERROR_INVALID_PARAMETER)),
              ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Dropped", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegRunInTransaction([&] {
                  // A transaction inside another is refused with ERROR_BUSY and its key is never
                  // created, while the outer one commits.
                  EXPECT_EQ(RegRunInTransaction(addKey("Software\\Nested", ERROR_SUCCESS)), ERROR_BUSY);
                  return addKey("Software\\Kept\\Child", ERROR_SUCCESS)();
              }),
              ERROR_SUCCESS);
    key = Create(HKEY_CURRENT_USER, "Software\\Kept\\Child");
    EXPECT_EQ(Query(key, "v"), (Bytes{7, 0, 0, 0}));
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nested", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SnapshotDoesNotSeeChangesCommittedMeanwhile)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Snap");
    SetDword(key, "v", 1);
    RegCloseKey(key);
    // The writer is forked while no key is open, so it opens the hive on its own.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The writer waits on the go pipe, so its write happens only while the parent is inside the
    // snapshot.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        char signal;
        if (read(go[0], &signal, 1) != 1)
            _exit(1);
        HKEY own = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Snap", 0, KEY_ALL_ACCESS, &own);
        _exit(SetDword(own, "v", 2) == ERROR_SUCCESS ? 0 : 1);
    }
    key = Create(HKEY_CURRENT_USER, "Software\\Snap");
    EXPECT_EQ(RegRunInSnapshot([&] {
                  EXPECT_EQ(write(go[1], "x", 1), 1);
                  int status = 0;
                  waitpid(writer, &status, 0);
                  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                  // The writer has committed 2 and exited, yet the snapshot still reads 1.
                  EXPECT_EQ(Query(key, "v"), (Bytes{1, 0, 0, 0}));
                  // A snapshot inside another is refused with ERROR_BUSY.
                  EXPECT_EQ(RegRunInSnapshot([] { return ERROR_SUCCESS; }), ERROR_BUSY);
                  return ERROR_SUCCESS;
              }),
              ERROR_SUCCESS);
    // Once the snapshot ends, the committed 2 is visible.
    EXPECT_EQ(Query(key, "v"), (Bytes{2, 0, 0, 0}));
    RegCloseKey(key);
    close(go[0]);
    close(go[1]);
}

TEST_F(RegistryTest, KilledTransactionLeavesTheHiveAsItWas)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Before"));
    const ReportingChild child = ForkReporting([](int out) {
        // Inside one transaction the child makes Half with 2000 values and deletes Before, then
        // reports and waits in pause, so it dies with nothing committed.
        RegRunInTransaction([&] {
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Half", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
            for (int i = 0; i < 2000; ++i)
                SetDword(key, ValueName(0, i).c_str(), static_cast<DWORD>(i));
            RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Before");
            (void)!write(out, "x", 1);
            pause();
            return ERROR_SUCCESS;
        });
    });
    ASSERT_GE(child.pid, 0);
    char signal;
    // Waiting for the byte ensures the kill comes after every change was made inside the
    // still-open transaction.
    ASSERT_EQ(read(child.reports, &signal, 1), 1);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.reports);
    HKEY key = nullptr;
    // Neither change survives: Half does not exist and Before is still there.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Half", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Before", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace
