// The registry at scale, each against a plain SQLite query of the same rows on the same
// hive in the same run: one value of a 40,000-value key, the listing of that key, the
// walk, listing and deletion of a 20,000-deep tree, and an import of 100,000 keys. A
// ratio that stays flat means the registry adds a constant cost per row, not a factor
// that grows with the key or the depth.
#include "ratio_reporter.h"
#include "reg_tool.h"
#include "registry.h"
#include "temporary_home.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Fixture sizes: values in the wide key, keys in the deep chain, and keys written by the import
// file.
constexpr int kValueCount = 40000;
constexpr int kTreeDepth = 20000;
constexpr int kImportKeys = 100000;
constexpr const char* kWideKey = "Software\\Wide";
constexpr const char* kDeepTop = "Software\\Deep";
constexpr const char* kImportTop = "Software\\Imported";

// A private home for the hive, removed when the program ends.
const TemporaryHome& Home()
{
    // Made on first use and shared by every benchmark; the Database constructor calls it first so
    // that the hive lands in this home.
    static const TemporaryHome home({"/tmp/kivo-registry-bench-XXXXXX"});
    return home;
}

// A second connection to the hive, for the references and for building fixtures fast.
class Database {
public:
    Database()
    {
        Home();
        // Creating a key through the registry makes the hive file and its tables exist before
        // SQLite opens the same path.
        RegCloseKey(CreateKey("Software")); // makes the hive
        if (sqlite3_open(RegistryHivePath().c_str(), &m_db) != SQLITE_OK)
            std::abort();
        // Both connections use the same file, so a lock held by the registry's connection is
        // waited on for up to ten seconds instead of failing at once.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Execute(const std::string& sql)
    {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    std::int64_t Integer(const std::string& sql)
    {
        sqlite3_stmt* stmt = Prepare(sql);
        // Only the first column of the first row is read; a query that returns no row gives -1.
        const std::int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return value;
    }
    sqlite3_stmt* Prepare(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            std::abort();
        return stmt;
    }

    static HKEY CreateKey(const char* path)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            std::abort();
        return key;
    }
    std::int64_t KeyId(const char* path)
    {
        // Creating the key first makes every component exist, so each lookup finds a row. The walk
        // starts from id 1 and follows one name per backslash: for Software\Wide it looks up
        // Software under 1, then Wide under that result.
        RegCloseKey(CreateKey(path));
        std::int64_t id = 1;
        std::string rest = path;
        // The last component has no backslash after it, so find returns npos and end becomes the
        // size; at then moves past the size and the loop stops.
        for (std::size_t at = 0; at <= rest.size();) {
            const std::size_t end = std::min(rest.find('\\', at), rest.size());
            id = Integer("SELECT id FROM keys WHERE parent = " + std::to_string(id) + " AND name = '" +
                         rest.substr(at, end - at) + "'");
            at = end + 1;
        }
        return id;
    }

private:
    sqlite3* m_db = nullptr;
};

Database& Hive()
{
    static Database database;
    return database;
}

std::int64_t WideKeyId()
{
    // Built once: the key and its 40,000 values Value00000 to Value39999, each of type 4 with four
    // bytes of data; OR IGNORE leaves rows that already exist.
    static const std::int64_t id = [] {
        const std::int64_t key = Hive().KeyId(kWideKey);
        Hive().Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                       std::to_string(kValueCount) + ") INSERT OR IGNORE INTO vals(key, name, type, data) SELECT " +
                       std::to_string(key) + ", printf('Value%05d', i), 4, x'01000000' FROM n");
        return key;
    }();
    return id;
}

// A chain of keys named "k" below kDeepTop, each with one value; ids from kFirstDeepId.
constexpr std::int64_t kFirstDeepId = 1000000;

// In one transaction, inserts 20,000 keys with ids 1000000 to 1019999. The first goes under
// kDeepTop and each later key under the id before it, so id 1000001 has parent 1000000. It then
// adds one value per key.
void BuildDeepTree()
{
    const std::int64_t top = Hive().KeyId(kDeepTop);
    Hive().Execute("BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                   std::to_string(kTreeDepth) + ") INSERT INTO keys(id, parent, name) SELECT " +
                   std::to_string(kFirstDeepId) + " + i, CASE i WHEN 0 THEN " + std::to_string(top) + " ELSE " +
                   std::to_string(kFirstDeepId - 1) + " + i END, 'k' FROM n; " +
                   "INSERT INTO vals(key, name, type, data) SELECT id, 'v', 4, x'01000000' FROM keys WHERE id >= " +
                   std::to_string(kFirstDeepId) + "; COMMIT");
}

void EnsureDeepTree()
{
    // The chain counts as present exactly when its first id exists; the delete benchmarks remove
    // it, so later benchmarks rebuild it.
    if (Hive().Integer("SELECT count(*) FROM keys WHERE id = " + std::to_string(kFirstDeepId)) == 0)
        BuildDeepTree();
}

// Output that goes nowhere, so a listing's cost is the registry's and the formatting's.
class NullBuffer : public std::streambuf {
protected:
    // Accepts and drops every character, so stream writes succeed without storing anything.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

int RunRegQuietly(const std::vector<std::string>& args)
{
    NullBuffer sink;
    std::ostream out(&sink);
    std::istringstream in;
    // Input is an empty stream, and both output and errors go to the sink; only the exit status is
    // checked.
    return RunReg(args, in, out, out);
}

void BM_RegistryOneValueOfWideKey(benchmark::State& state)
{
    WideKeyId();
    HKEY key = Database::CreateKey(kWideKey);
    BYTE data[4];
    for (auto _ : state) {
        // The size is reset on each pass because the call writes the returned length back into it.
        DWORD size = sizeof data;
        // Value20000 lies halfway through the key's 40,000 names.
        if (RegQueryValueExA(key, "Value20000", nullptr, nullptr, data, &size) != ERROR_SUCCESS)
            state.SkipWithError("query failed");
    }
    RegCloseKey(key);
}

void BM_SqliteOneValueOfWideKey(benchmark::State& state)
{
    sqlite3_stmt* stmt = Hive().Prepare("SELECT data FROM vals WHERE key = ? AND name = 'Value20000'");
    sqlite3_bind_int64(stmt, 1, WideKeyId());
    for (auto _ : state) {
        if (sqlite3_step(stmt) != SQLITE_ROW)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 0));
        // Reset rewinds the statement so the same prepared query runs again each iteration with
        // its binding kept.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

void BM_RegistryListWideKey(benchmark::State& state)
{
    WideKeyId();
    HKEY key = Database::CreateKey(kWideKey);
    for (auto _ : state) {
        char name[32];
        BYTE data[16];
        DWORD index = 0;
        for (;; ++index) {
            // Both lengths are in-out and are restored before every call. The loop ends at the
            // first failure, normally when the index passes the last value, so the index is then
            // the number of values listed.
            DWORD length = sizeof name;
            DWORD size = sizeof data;
            if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
                break;
        }
        if (index != kValueCount)
            state.SkipWithError("listing incomplete");
    }
    RegCloseKey(key);
}

void BM_SqliteListWideKey(benchmark::State& state)
{
    sqlite3_stmt* stmt = Hive().Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY name");
    sqlite3_bind_int64(stmt, 1, WideKeyId());
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 2));
            ++rows;
        }
        sqlite3_reset(stmt);
        if (rows != kValueCount)
            state.SkipWithError("listing incomplete");
    }
    sqlite3_finalize(stmt);
}

void BM_RegQueryDeepTree(benchmark::State& state)
{
    EnsureDeepTree();
    for (auto _ : state)
        if (RunRegQuietly({"query", std::string("HKCU\\") + kDeepTop, "/s"}) != 0)
            state.SkipWithError("query failed");
}

// The same keys and values, walked down the tree by the reference.
void BM_SqliteWalkDeepTree(benchmark::State& state)
{
    EnsureDeepTree();
    // Starts at kDeepTop and follows parent links down: kDeepTop's own row plus one row per chain
    // key, 20,001 in all. The LEFT JOIN keeps kDeepTop, which has no value.
    sqlite3_stmt* stmt =
        Hive().Prepare("WITH RECURSIVE below(id) AS (SELECT ? UNION ALL SELECT keys.id FROM keys JOIN below ON "
                       "keys.parent = below.id) "
                       "SELECT keys.name, vals.name, vals.data FROM below JOIN keys ON keys.id = below.id "
                       "LEFT JOIN vals ON vals.key = below.id");
    sqlite3_bind_int64(stmt, 1, Hive().KeyId(kDeepTop));
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 2));
            ++rows;
        }
        sqlite3_reset(stmt);
        if (rows != kTreeDepth + 1)
            state.SkipWithError("walk incomplete");
    }
    sqlite3_finalize(stmt);
}

void BM_RegExportDeepTree(benchmark::State& state)
{
    EnsureDeepTree();
    // Each iteration overwrites the same file, with /y accepting the overwrite; the file is
    // removed afterwards.
    const std::string file = (Home().Folder() / "deep.reg").string();
    for (auto _ : state)
        if (RunRegQuietly({"export", std::string("HKCU\\") + kDeepTop, file, "/y"}) != 0)
            state.SkipWithError("export failed");
    std::filesystem::remove(file);
}

void BM_RegDeleteDeepTree(benchmark::State& state)
{
    for (auto _ : state) {
        // The rebuild is left out of the timing; after the first iteration the chain is gone, so
        // each later iteration builds it anew.
        state.PauseTiming();
        EnsureDeepTree();
        state.ResumeTiming();
        if (RunRegQuietly({"delete", std::string("HKCU\\") + kDeepTop, "/f"}) != 0)
            state.SkipWithError("delete failed");
    }
}

void BM_SqliteDeleteDeepTree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EnsureDeepTree();
        state.ResumeTiming();
        // Covers every chain id; the upper bound 1020000 is one past the last id. kDeepTop itself
        // is not in the range and keeps its row.
        const std::string range =
            " BETWEEN " + std::to_string(kFirstDeepId) + " AND " + std::to_string(kFirstDeepId + kTreeDepth);
        Hive().Execute("BEGIN; DELETE FROM vals WHERE key" + range + "; DELETE FROM keys WHERE id" + range +
                       "; COMMIT");
    }
}

const std::string& ImportFile()
{
    static const std::string file = [] {
        // Written once: 100,000 keys in groups of 1000, Group000 to Group099. Each key holds one
        // dword named v equal to its index in hex; for example Key001234 holds dword:000004d2.
        const std::string path = (Home().Folder() / "keys.reg").string();
        std::ofstream out(path, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\r\n";
        char line[128];
        for (int i = 0; i < kImportKeys; ++i) {
            std::snprintf(line, sizeof line, "\r\n[HKEY_CURRENT_USER\\%s\\Group%03d\\Key%06d]\r\n\"v\"=dword:%08x\r\n",
                          kImportTop, i / 1000, i, i);
            out << line;
        }
        return path;
    }();
    return file;
}

// Everything below kImportTop, which itself stays.
void RemoveImported()
{
    // The recursion starts from kImportTop's children, so the top key survives. The CTE is
    // repeated because each statement needs its own, and values are deleted first while the key
    // rows still give their ids.
    const std::string below =
        "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = " + std::to_string(Hive().KeyId(kImportTop)) +
        " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) ";
    Hive().Execute("BEGIN; " + below + "DELETE FROM vals WHERE key IN (SELECT id FROM below); " + below +
                   "DELETE FROM keys WHERE id IN (SELECT id FROM below); COMMIT");
}

void BM_RegImportManyKeys(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared outside the timing before each import, so every import creates all its keys
        // afresh.
        RemoveImported();
        state.ResumeTiming();
        if (RunRegQuietly({"import", ImportFile()}) != 0)
            state.SkipWithError("import failed");
    }
    // Cleared at the end so that the next benchmark starts without imported keys.
    RemoveImported();
}

// The same rows written by hand: one transaction, prepared inserts.
void BM_SqliteInsertManyKeys(benchmark::State& state)
{
    const std::int64_t top = Hive().KeyId(kImportTop);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveImported();
        state.ResumeTiming();
        Hive().Execute("BEGIN");
        sqlite3_stmt* key = Hive().Prepare("INSERT INTO keys(parent, name) VALUES(?, ?)");
        sqlite3_stmt* value = Hive().Prepare("INSERT INTO vals(key, name, type, data) VALUES(?, 'v', 4, ?)");
        std::int64_t group = 0;
        char name[16];
        for (int i = 0; i < kImportKeys; ++i) {
            // Every 1000th key first inserts its group under the top key and keeps that row id as
            // the parent of the next 1000 keys; for example, i = 2000 makes Group002.
            if (i % 1000 == 0) {
                std::snprintf(name, sizeof name, "Group%03d", i / 1000);
                sqlite3_bind_int64(key, 1, top);
                sqlite3_bind_text(key, 2, name, -1, SQLITE_TRANSIENT);
                sqlite3_step(key);
                sqlite3_reset(key);
                group = sqlite3_last_insert_rowid(sqlite3_db_handle(key));
            }
            std::snprintf(name, sizeof name, "Key%06d", i);
            sqlite3_bind_int64(key, 1, group);
            sqlite3_bind_text(key, 2, name, -1, SQLITE_TRANSIENT);
            sqlite3_step(key);
            sqlite3_reset(key);
            // The value is tied to the key row just inserted; its data is the four bytes of i as
            // they lie in memory.
            sqlite3_bind_int64(value, 1, sqlite3_last_insert_rowid(sqlite3_db_handle(key)));
            sqlite3_bind_blob(value, 2, &i, 4, SQLITE_TRANSIENT);
            sqlite3_step(value);
            sqlite3_reset(value);
        }
        sqlite3_finalize(key);
        sqlite3_finalize(value);
        Hive().Execute("COMMIT");
    }
    RemoveImported();
}

// Each reference is registered before the benchmarks compared with it; the deep-tree delete and
// the import cases run three iterations because each one rebuilds its fixture.
BENCHMARK(BM_SqliteOneValueOfWideKey);
BENCHMARK(BM_RegistryOneValueOfWideKey);
BENCHMARK(BM_SqliteListWideKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryListWideKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWalkDeepTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegQueryDeepTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExportDeepTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteDeleteDeepTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegDeleteDeepTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertManyKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegImportManyKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The goals allow the registry between 5 and 60 times its plain-query reference; query and
    // export share the walk as their reference.
    return RunWithRatios(argc, argv,
                         {
                             {"BM_RegistryOneValueOfWideKey", "BM_SqliteOneValueOfWideKey", 10},
                             {"BM_RegistryListWideKey", "BM_SqliteListWideKey", 40},
                             {"BM_RegQueryDeepTree", "BM_SqliteWalkDeepTree", 40},
                             {"BM_RegExportDeepTree", "BM_SqliteWalkDeepTree", 60},
                             {"BM_RegDeleteDeepTree", "BM_SqliteDeleteDeepTree", 5},
                             {"BM_RegImportManyKeys", "BM_SqliteInsertManyKeys", 10},
                         });
}
