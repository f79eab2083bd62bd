// A fresh hive per test with the store pointed at the sibling product's key, plus raw
// access to the "Program" key for setting up and checking stored values.
#pragma once

#include "settings_store.h"
#include "test_support.h"

#include <optional>

// The same key path that the two names passed to SetSettingsKeys make up, so raw reads and writes
// here hit the entries the code under test uses.
inline constexpr const char* kProgramKeyPath = "Software\\Halvern\\Kivo Verbolt 1.95\\Program";

class SettingsTest : public IsolatedConfigTest {
protected:
    void SetUp() override
    {
        IsolatedConfigTest::SetUp();
        // Points the settings store at the names inside kProgramKeyPath; without this the raw
        // helpers and the loader would use different keys.
        SetSettingsKeys("Halvern", "Kivo Verbolt 1.95");
    }

    // Creates the key if needed and writes the bytes with the given type unchanged. Because ASSERT
    // is used inside a void function, a failure stops only this helper, not the calling test.
    static void StoreRaw(const char* entry, DWORD type, const Bytes& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, entry, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Builds the four bytes low byte first, e.g. 65541 becomes 05 00 01 00.
    static void StoreDword(const char* entry, DWORD value)
    {
        StoreRaw(entry, REG_DWORD,
                 Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    }

    // One stored value as type plus bytes. The defaulted == lets tests compare a read-back entry
    // directly with Dword(...).
    struct Stored {
        DWORD type;
        Bytes data;
        bool operator==(const Stored&) const = default;
    };

    // The value as stored, or nullopt when the key or the value is missing.
    static std::optional<Stored> ReadRaw(const char* entry, const char* keyPath = kProgramKeyPath)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        // A 64-byte buffer with size in/out: on success the size holds the real length and the
        // data is cut to it. A value longer than 64 bytes makes the query fail, so it reads as
        // nullopt.
        Stored stored{REG_NONE, Bytes(64)};
        DWORD size = 64;
        const LSTATUS status = RegQueryValueExA(key, entry, nullptr, &stored.type, stored.data.data(), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        stored.data.resize(size);
        return stored;
    }

    // The expected form of a stored DWORD, built with the same byte order as StoreDword so the two
    // compare equal.
    static Stored Dword(DWORD value)
    {
        return {REG_DWORD, Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
    }

    // True only when the key opens for reading; the handle is closed straight away.
    static bool KeyExists(const char* keyPath)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
};
