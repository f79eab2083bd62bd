/*
 * Tests how LoadCompressionSettings fills the global compressionSettings from the stored "Program"
 * entries, and how ReadQFactorForDialog reads the quality factor. Every test starts from a fresh
 * hive through SettingsTest and from a value-initialized struct, so nothing carries over between
 * tests. The loader is checked on four points: missing entries get defaults written back, certain
 * stored values count as markers that also become defaults, other values load as stored, and an
 * unreadable or unwritable store still gives usable values. The dialog reader is checked to clamp
 * into 1..255 without writing anything.
 */
#include "compression_settings.h"
#include "settings_fixture.h"

namespace {

class CompressionSettingsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        compressionSettings = CompressionSettings{};
    }
};

TEST_F(CompressionSettingsTest, EmptyStoreGetsTheDefaultsWrittenBack)
{
    // The struct is filled with junk first so the checks prove the load overwrote every field
    // instead of leaving values from SetUp.
    compressionSettings = {1, 2, 3, 4};
    LoadCompressionSettings();
    EXPECT_EQ(compressionSettings.compressionOn, 1);
    EXPECT_EQ(compressionSettings.qFactor, 128);
    EXPECT_EQ(compressionSettings.format, 10);
    EXPECT_EQ(compressionSettings.colorRes, 8);
    EXPECT_EQ(ReadRaw("Compression On"), Dword(1));
    EXPECT_EQ(ReadRaw("QFactor"), Dword(128));
    EXPECT_EQ(ReadRaw("Format"), Dword(10));
    EXPECT_EQ(ReadRaw("ColorRes"), Dword(8));
}

struct LoadCase {
    const char* name;
    const char* entry;
    DWORD stored;
    LONG CompressionSettings::*field;
    LONG loaded;
    DWORD storedAfter;
};

class CompressionSettingsLoadTest : public CompressionSettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(CompressionSettingsLoadTest, MarkersBecomeDefaultsAndOtherValuesStay)
{
    const auto& c = GetParam();
    // A binary value shows whether the load rewrote it: a write-back stores a REG_DWORD.
    StoreRaw(c.entry, REG_BINARY,
             Bytes{static_cast<std::uint8_t>(c.stored), static_cast<std::uint8_t>(c.stored >> 8), 0, 0});
    LoadCompressionSettings();
    EXPECT_EQ(compressionSettings.*c.field, c.loaded);
    const auto after = ReadRaw(c.entry);
    ASSERT_TRUE(after.has_value());
    // When the table expects the stored value to survive, the entry must still be the binary one.
    // Otherwise it must now be a 4-byte REG_DWORD holding the default.
    if (c.storedAfter == c.stored)
        EXPECT_EQ(after->type, REG_BINARY) << "not rewritten";
    else
        EXPECT_EQ(*after, Dword(c.storedAfter));
}

// Per the table, 170 is a marker for "Compression On" and "ColorRes" (giving 1 and 8) and 0 is a
// marker for "QFactor" and "Format" (giving 128 and 10). Any other value, even 99 for Format,
// loads unchanged and is not rewritten.
INSTANTIATE_TEST_SUITE_P(
    Entries, CompressionSettingsLoadTest,
    ::testing::Values(LoadCase{"CompressionOff", "Compression On", 0, &CompressionSettings::compressionOn, 0, 0},
                      LoadCase{"CompressionTwo", "Compression On", 2, &CompressionSettings::compressionOn, 2, 2},
                      LoadCase{"CompressionMarker", "Compression On", 170, &CompressionSettings::compressionOn, 1, 1},
                      LoadCase{"ColorResNone", "ColorRes", 0, &CompressionSettings::colorRes, 0, 0},
                      LoadCase{"ColorResMarker", "ColorRes", 170, &CompressionSettings::colorRes, 8, 8},
                      LoadCase{"QFactorMarker", "QFactor", 0, &CompressionSettings::qFactor, 128, 128},
                      LoadCase{"QFactorOne", "QFactor", 1, &CompressionSettings::qFactor, 1, 1},
                      LoadCase{"FormatUnknown", "Format", 99, &CompressionSettings::format, 99, 99},
                      LoadCase{"FormatMarker", "Format", 0, &CompressionSettings::format, 10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// The loaded struct is a snapshot: a later write to the store leaves it at the default 10 until
// LoadCompressionSettings runs again and picks up 21.
TEST_F(CompressionSettingsTest, RecordChangesOnlyWithTheNextLoad)
{
    LoadCompressionSettings();
    WriteProgramInt("Format", 21);
    EXPECT_EQ(compressionSettings.format, 10);
    LoadCompressionSettings();
    EXPECT_EQ(compressionSettings.format, 21);
}

TEST_F(CompressionSettingsTest, UnavailableStoreGivesTheDefaults)
{
    // Removing the whole "Software" tree takes away the key the loader opens, so every field must
    // fall back to its default.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
    compressionSettings = {1, 2, 3, 4};
    LoadCompressionSettings();
    EXPECT_EQ(compressionSettings.compressionOn, 1);
    EXPECT_EQ(compressionSettings.qFactor, 128);
    EXPECT_EQ(compressionSettings.format, 10);
    EXPECT_EQ(compressionSettings.colorRes, 8);
}

// A hive that can only be read still steers compression with what it holds; the
// write-backs of missing values fail without a word, as any failed write does.
TEST_F(CompressionSettingsTest, ReadOnlyHiveKeepsItsStoredValues)
{
    StoreDword(kQFactorEntry, 40);
    StoreDword(kFormatEntry, 21);
    const std::filesystem::path hive = RegistryHivePath();
    // Dropping write permission on the hive file makes the store read-only, and the byte copy
    // taken next proves nothing writes to it.
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const Bytes before = ReadWholeFile(hive);

    LoadCompressionSettings();
    EXPECT_EQ(compressionSettings.qFactor, 40);
    EXPECT_EQ(compressionSettings.format, 21);
    EXPECT_EQ(compressionSettings.compressionOn, 1);
    EXPECT_EQ(compressionSettings.colorRes, 8);
    // A read still works while a write reports FALSE, and the hive's bytes stay as they were.
    EXPECT_EQ(GetProgramInt(kQFactorEntry, 0), 40);
    EXPECT_EQ(WriteProgramInt(kQFactorEntry, 50), FALSE);
    EXPECT_EQ(ReadWholeFile(hive), before);
    // Owner write is given back before the test ends. The checks above are EXPECTs, so even a
    // failed one still reaches this line.
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

struct DialogFactorCase {
    const char* name;
    std::optional<DWORD> stored;
    LONG shown;
};

class DialogQFactorTest : public CompressionSettingsTest, public ::testing::WithParamInterface<DialogFactorCase> {};

// 128 is the value returned when the entry is missing.
TEST_P(DialogQFactorTest, ReadsAllThirtyTwoBitsThenClampsIntoRange)
{
    const auto& c = GetParam();
    if (c.stored)
        StoreDword("QFactor", *c.stored);
    EXPECT_EQ(ReadQFactorForDialog(128), c.shown);
    // The raw entry exists after the read only if the test stored it, which shows the read wrote
    // nothing.
    EXPECT_EQ(ReadRaw("QFactor").has_value(), c.stored.has_value()) << "reading writes nothing";
}

// Clamping uses the full 32-bit value. 65541 has low 16 bits of 5 but still shows 255, 256 and
// 70000 clamp down to 255, and 0 and 0xFFFFFFFB (-5 as a signed 32-bit value) clamp up to 1.
INSTANTIATE_TEST_SUITE_P(Stored, DialogQFactorTest,
                         ::testing::Values(DialogFactorCase{"Missing", std::nullopt, 128},
                                           DialogFactorCase{"InRange", 40, 40}, DialogFactorCase{"Lowest", 1, 1},
                                           DialogFactorCase{"Highest", 255, 255},
                                           DialogFactorCase{"JustAbove", 256, 255},
                                           DialogFactorCase{"Above16Bits", 70000, 255},
                                           DialogFactorCase{"LowBitsFive", 65541, 255}, DialogFactorCase{"Zero", 0, 1},
                                           DialogFactorCase{"Negative", 0xFFFFFFFB, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
