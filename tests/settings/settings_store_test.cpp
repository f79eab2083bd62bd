/*
 * Tests the integer settings store: reading a missing entry, writing and reading back, how stored
 * values of each type and size become integers, and how the 16-bit program variants narrow and
 * widen. The last tests remove the Software key, pass null names to SetSettingsKeys, switch to a
 * profile file, and count registry handles left open. Each test gets a fresh registry and config
 * folder from its fixture, so no state carries from one test to the next.
 */
#include "settings_fixture.h"

namespace {

// A read of a missing value still creates the section key on its way to the value, so the key
// exists but holds no values.
TEST_F(SettingsTest, ReadOfAMissingEntryLeavesTheEmptyKeysBehind)
{
    EXPECT_EQ(GetSettingInt("Program", "QFactor", 7), 7);
    EXPECT_TRUE(KeyExists(kProgramKeyPath));
    EXPECT_FALSE(ReadRaw("QFactor").has_value());
    HKEY key = OpenSectionKey("Program");
    ASSERT_NE(key, nullptr);
    char name[32];
    DWORD length = sizeof name;
    // Enumerating index 0 of an empty key gives ERROR_NO_MORE_ITEMS, which proves the read added
    // no value.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(SettingsTest, WriteStoresADwordThatReadsBack)
{
    // The write returns 1 on success and 0 on failure, as the later tests show.
    EXPECT_EQ(WriteSettingInt("Program", "Format", 21), 1);
    EXPECT_EQ(ReadRaw("Format"), Dword(21));
    EXPECT_EQ(GetSettingInt("Program", "Format", 0), 21);
}

// One stored value: its registry type and raw bytes, and the integer a read should give.
struct StoredCase {
    const char* name;
    DWORD type;
    Bytes data;
    LONG expected; // read with the default -7
};

class SettingsStoredValueTest : public SettingsTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SettingsStoredValueTest, AnyValueOfAtMostFourBytesIsTheInteger)
{
    StoreRaw("Value", GetParam().type, GetParam().data);
    EXPECT_EQ(GetSettingInt("Program", "Value", -7), GetParam().expected);
}

// Bytes are read as a little-endian integer whatever the type: {0x34, 0x12} gives 0x1234, no bytes
// give 0, and more than four bytes fall back to the default -7.
INSTANTIATE_TEST_SUITE_P(Values, SettingsStoredValueTest,
                         ::testing::Values(StoredCase{"Dword", REG_DWORD, {0x80, 0, 0, 0}, 128},
                                           StoredCase{"NegativeDword", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                           // "128" and its terminator are four bytes: the integer of those bytes.
                                           StoredCase{"TextOfFourBytes", REG_SZ, {'1', '2', '8', 0}, 0x00383231},
                                           StoredCase{"TextOfFiveBytes", REG_SZ, {'1', '2', '8', '0', 0}, -7},
                                           StoredCase{"OneByte", REG_BINARY, {5}, 5},
                                           StoredCase{"TwoBytes", REG_BINARY, {0x34, 0x12}, 0x1234},
                                           StoredCase{"NoBytes", REG_BINARY, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NarrowCase {
    const char* name;
    DWORD stored;
    short expected;
};

class ProgramIntTest : public SettingsTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(ProgramIntTest, KeepsTheLowSixteenBitsWithSign)
{
    StoreDword("QFactor", GetParam().stored);
    EXPECT_EQ(GetProgramInt("QFactor", 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgramIntTest,
                         ::testing::Values(NarrowCase{"Small", 128, 128}, NarrowCase{"AboveShort", 40000, -25536},
                                           NarrowCase{"Wrapped", 65536 + 5, 5}, NarrowCase{"AllBits", 0xFFFFFFFF, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, WriteProgramIntWidensWithSign)
{
    // The short -1 is widened with its sign, so it is stored as the DWORD 0xFFFFFFFF.
    EXPECT_EQ(WriteProgramInt("QFactor", -1), 1);
    EXPECT_EQ(ReadRaw("QFactor"), Dword(0xFFFFFFFF));
    EXPECT_EQ(GetProgramInt("Missing", 12), 12);
}

TEST_F(SettingsTest, WithoutSoftwareEveryReadDefaultsAndEveryWriteFails)
{
    // Removing the whole Software tree leaves no parent key for the product, so every call must
    // fall back or fail.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
    EXPECT_EQ(GetSettingInt("Program", "QFactor", 7), 7);
    EXPECT_EQ(WriteSettingInt("Program", "QFactor", 1), 0);
    EXPECT_FALSE(KeyExists("Software")) << "Software is opened, never created";
}

TEST_F(SettingsTest, NullProductNameInRegistryModeDefaultsAndFails)
{
    // With a registry name but a null second name, no product key can be opened, so reads give the
    // default and writes give 0.
    SetSettingsKeys("Halvern", nullptr);
    EXPECT_EQ(OpenProductKey(), nullptr);
    EXPECT_EQ(GetSettingInt("Program", "QFactor", 7), 7);
    EXPECT_EQ(WriteSettingInt("Program", "QFactor", 1), 0);
    EXPECT_FALSE(KeyExists("Software\\Halvern"));
}

TEST_F(SettingsTest, ProfileModeWritesSignedDecimalText)
{
    // A null first name and a file name select profile mode, and the file is written under the
    // test's config folder.
    SetSettingsKeys(nullptr, "kivo-profile.ini");
    EXPECT_NE(WriteSettingInt("Program", "QFactor", -5), 0);
    const Bytes text = ReadWholeFile(ConfigFolder() / "kivo-profile.ini");
    EXPECT_EQ(std::string(text.begin(), text.end()), "[Program]\nQFactor=-5\n");
    EXPECT_EQ(GetSettingInt("Program", "QFactor", 0), -5);
    EXPECT_EQ(GetProgramInt("Format", 9), 9);
    EXPECT_FALSE(KeyExists("Software\\Halvern")) << "the registry is not touched";

    // With both names null there is no store at all: reads default and writes return 0.
    SetSettingsKeys(nullptr, nullptr);
    EXPECT_EQ(GetSettingInt("Program", "QFactor", 3), 3);
    EXPECT_EQ(WriteSettingInt("Program", "QFactor", 3), 0);
}

TEST_F(SettingsTest, EachCallOpensAndClosesItsKeys)
{
    WriteSettingInt("Program", "A", 1);
    GetSettingInt("Program", "A", 0);
    // Write and read both close every key they opened; only the two keys opened below may stay
    // open until the test closes them.
    EXPECT_EQ(RegistryOpenKeyCount(), 0u);
    HKEY product = OpenProductKey();
    HKEY section = OpenSectionKey("Program");
    EXPECT_EQ(RegistryOpenKeyCount(), 2u) << "only the keys handed to the caller stay open";
    RegCloseKey(product);
    RegCloseKey(section);
}

} // namespace
