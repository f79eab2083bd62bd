// Arbitrary registry values under the settings key of a fresh hive, then the settings
// loaded from them. Whatever was stored, loading must leave each entry holding data the
// store can read and the record holding exactly that data as an integer.
#include "compression_settings.h"
#include "fuzz_home.h"
#include "registry.h"
#include "settings_store.h"
#include "win32_test_hooks.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kSettingsKey =
    std::string("Software\\") + kSettingsCompanyKeyName + "\\" + kSettingsProductName + "\\" + kProgramSection;

struct Entry {
    const char* name;
    LONG CompressionSettings::*field;
};

constexpr Entry kEntries[] = {
    {kCompressionOnEntry, &CompressionSettings::compressionOn},
    {kQFactorEntry, &CompressionSettings::qFactor},
    {kFormatEntry, &CompressionSettings::format},
    {kColorResEntry, &CompressionSettings::colorRes},
};

constexpr DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD};

void RemoveHive()
{
    std::error_code ignored;
    const std::string hive = RegistryHivePath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(hive + suffix, ignored);
}

HKEY OpenSettingsKey()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    return key;
}

void StoreFuzzedValues(FuzzedDataProvider& input)
{
    HKEY key = OpenSettingsKey();
    while (input.remaining_bytes() > 0) {
        const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kEntries));
        // One past the table: a name of the fuzzer's own, to try case-insensitive matches.
        const std::string name = pick < std::size(kEntries) ? kEntries[pick].name : input.ConsumeRandomLengthString(24);
        const DWORD type = input.PickValueInArray(kTypes);
        const std::string data = input.ConsumeRandomLengthString(12);
        RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
}

// The stored data of one entry as the record should hold it; aborts when it is missing
// or longer than the store can read.
LONG StoredInteger(HKEY key, const char* name)
{
    BYTE data[8] = {};
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || size > 4)
        std::abort();
    return static_cast<LONG>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzConfigFolder();
    RemoveHive();
    FuzzedDataProvider input(bytes, size);
    StoreFuzzedValues(input);

    SetSettingsKeys(kSettingsCompanyKeyName, kSettingsProductName);
    LoadCompressionSettings();

    HKEY key = OpenSettingsKey();
    for (const Entry& entry : kEntries) {
        const LONG stored = StoredInteger(key, entry.name);
        if (compressionSettings.*entry.field != stored)
            std::abort();
        if (GetProgramInt(entry.name, 0) != static_cast<short>(stored))
            std::abort();
    }
    RegCloseKey(key);
    if (RegistryOpenKeyCount() != 0)
        std::abort();
    return 0;
}
