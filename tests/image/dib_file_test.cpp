/*
 * Checks ReadDibFile, which loads a .bmp file and returns a global memory block holding everything
 * after the 14-byte file header, or null when it refuses the file. The fixture's Read turns each
 * result into a byte vector and frees the block, so every test compares plain bytes. Parameterised
 * cases cover sizes around the 32768 and 65536 byte marks and bfOffBits values that leave a gap,
 * point into the table or point past the file. Others cover wrong marks, truncations, and the
 * good, bad and questionable files of a BMP collection. The rest cover missing, unreadable and
 * failing files.
 */
#include "bmp_builder.h"
#include "byte_order.h"
#include "dib_file.h"

namespace {

namespace fs = std::filesystem;

class ReadDibFileTest : public LeakCheckedTest {
protected:
    // Reads the file and returns its block's bytes, or nullopt for a null result.
    std::optional<Bytes> Read(const fs::path& path)
    {
        HDIB dib = ReadDibFile(path.c_str());
        if (!dib)
            return std::nullopt;
        Bytes bytes = BytesOfBlock(dib);
        // GlobalFree returns null on success, so this also checks that the result is a block the
        // caller can free the usual way.
        EXPECT_EQ(GlobalFree(dib), nullptr);
        return bytes;
    }
};

// A 24-bit image whose DIB is exactly `dibBytes` long: rows of 4 bytes after the header.
Bytes DibOfSize(std::size_t dibBytes)
{
    // At 1 pixel wide and 24 bits every row takes 4 bytes (3 padded to 4); whole rows fill what
    // they can and extraBytes takes the remainder. For 32767: 32727 / 4 gives 8181 rows or 32724
    // bytes, and with 3 extra bytes and the 40-byte header that makes 32767. dibBytes must be at
    // least 40; 40 gives zero rows.
    DibSpec spec;
    spec.width = 1;
    spec.height = static_cast<std::int32_t>((dibBytes - 40) / 4);
    spec.extraBytes = (dibBytes - 40) % 4;
    Bytes dib = MakeDib(spec);
    // The i * 13 pattern makes a byte dropped, doubled or shifted at a read boundary show as a
    // mismatch instead of matching zeros.
    for (std::size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<std::uint8_t>(i * 13);
    return dib;
}

class ReadDibFileChunkTest : public ReadDibFileTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ReadDibFileChunkTest, BlockHoldsExactlyTheBytesAfterTheFileHeader)
{
    const Bytes dib = DibOfSize(GetParam());
    // bfSize and bfOffBits say nonsense; the reader ignores both.
    Bytes file = MakeBmpFile(dib, 0xFFFFFFFF);
    // bfSize sits at byte 2 of the file header; 3 is smaller than that header itself.
    WriteLE32(&file[2], 3);
    const auto read = Read(WriteTempFile("chunk.bmp", file));
    ASSERT_TRUE(read.has_value());
    // The length is checked on its own so a size mismatch is reported plainly before the byte
    // comparison.
    EXPECT_EQ(read->size(), dib.size());
    EXPECT_TRUE(*read == dib);
}

// The sizes sit just below, on and above 32768 and 65536 bytes; 40 holds only the header and
// 300001 spans several such marks.
INSTANTIATE_TEST_SUITE_P(ChunkBoundaries, ReadDibFileChunkTest,
                         ::testing::Values(40, 32766, 32767, 32768, 65534, 65535, 65536, 300001));

struct GapCase {
    const char* name;
    DibSpec spec;
    std::int64_t offBitsBeyondTable; // relative to the end of header, masks and table
    // Whether the gap bytes are really written; when false the rows follow the table at once and
    // only bfOffBits claims an offset.
    bool packed;
};

class ReadDibFileGapTest : public ReadDibFileTest, public ::testing::WithParamInterface<GapCase> {};

// The rows follow the colour table in the block whatever bfOffBits says; a gap it leaves
// is dropped, an offset into the table or beyond the file is ignored.
TEST_P(ReadDibFileGapTest, RowsFollowTheTable)
{
    const auto& c = GetParam();
    const Bytes dib = MakeDib(c.spec);
    // tableEnd is the length of header, masks and colour table, where the rows begin in the DIB
    // MakeDib built.
    const std::size_t tableEnd = dib.size() - c.spec.pixels.size();
    const Bytes gap(c.packed ? static_cast<std::size_t>(c.offBitsBeyondTable) : 0, 0xAB);
    Bytes withGap(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(tableEnd));
    withGap.insert(withGap.end(), gap.begin(), gap.end());
    withGap.insert(withGap.end(), c.spec.pixels.begin(), c.spec.pixels.end());
    // For Pal8Gap the table ends at 40 + 1024 = 1064, so bfOffBits is 14 + 1064 + 16 = 1094 with
    // 16 bytes of 0xAB before the rows; for Pal8Understated it comes to 78, inside the table.
    const auto offBits = static_cast<std::uint32_t>(kFileHeaderSize + tableEnd + c.offBitsBeyondTable);

    const auto read = Read(WriteTempFile("gap.bmp", MakeBmpFile(withGap, offBits)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, dib);
    EXPECT_EQ(DibFindBits(read->data()) - read->data(), static_cast<std::ptrdiff_t>(tableEnd));
}

// 3 x 2 pixels give rows of 4 bytes at 4 or 8 bits and 12 bytes at 24 bits; the i * 29 + 3 pattern
// makes rows taken from the gap or the table fail the comparison.
DibSpec GapImage(std::uint32_t headerSize, std::uint16_t bits, std::size_t palette)
{
    DibSpec spec;
    spec.headerSize = headerSize;
    spec.bitCount = bits;
    spec.paletteEntries = palette;
    spec.width = 3;
    spec.height = 2;
    spec.pixels.resize(DibRowStride(bits, 3) * 2);
    for (std::size_t i = 0; i < spec.pixels.size(); ++i)
        spec.pixels[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return spec;
}

// Core 12-byte and V5 124-byte headers check that the table end is found for other header kinds;
// the last three cases write no gap at all.
INSTANTIATE_TEST_SUITE_P(Offsets, ReadDibFileGapTest,
                         ::testing::Values(GapCase{"Pal8Gap", GapImage(40, 8, 256), 16, true},
                                           GapCase{"Rgb24Gap", GapImage(40, 24, 0), 3, true},
                                           GapCase{"CorePal4Gap", GapImage(12, 4, 16), 100, true},
                                           GapCase{"V5Pal8Gap", GapImage(124, 8, 256), 2, true},
                                           GapCase{"Pal8Exact", GapImage(40, 8, 256), 0, false},
                                           GapCase{"Pal8Understated", GapImage(40, 8, 256), -1000, false},
                                           GapCase{"Pal8BeyondFile", GapImage(40, 8, 256), 1 << 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Bytes file;
};

class ReadDibFileRefusesTest : public ReadDibFileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ReadDibFileRefusesTest, GivesNullAndLeavesNothingBehind)
{
    EXPECT_FALSE(Read(WriteTempFile("refused.bmp", GetParam().file)).has_value());
}

// Overwrites the two signature bytes at the start of the file; the cases show that only 'B'
// followed by 'M' is taken.
Bytes WithMark(Bytes file, char first, char second)
{
    file[0] = static_cast<std::uint8_t>(first);
    file[1] = static_cast<std::uint8_t>(second);
    return file;
}

Bytes Truncated(Bytes file, std::size_t size)
{
    file.resize(size);
    return file;
}

// A 52-byte DIB is the 40-byte header plus 3 rows of 4 bytes, so with bfOffBits 54 (14 + 40) the
// file is 66 bytes.
const Bytes kGood = MakeBmpFile(DibOfSize(52), 54);

// 13 bytes is one short of the file header, 14 + 39 one short of the info header, and size - 1
// drops the last row byte; BareDib starts with the header size 40 instead of a mark.
INSTANTIATE_TEST_SUITE_P(Files, ReadDibFileRefusesTest,
                         ::testing::Values(RefusedCase{"LowerCaseMark", WithMark(kGood, 'b', 'm')},
                                           RefusedCase{"SwappedMark", WithMark(kGood, 'M', 'B')},
                                           RefusedCase{"BareDib", DibOfSize(52)}, RefusedCase{"Empty", Bytes{}},
                                           RefusedCase{"ShorterThanFileHeader", Truncated(kGood, 13)},
                                           RefusedCase{"OnlyFileHeader", Truncated(kGood, 14)},
                                           RefusedCase{"LessThanDibHeader", Truncated(kGood, 14 + 39)},
                                           RefusedCase{"RowsCutShort", Truncated(kGood, kGood.size() - 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadDibFileTest, MissingFileAndDirectoryGiveNull)
{
    EXPECT_FALSE(Read(TestHome() / "no-such.bmp").has_value());
    EXPECT_FALSE(Read(TestHome()).has_value());
    EXPECT_EQ(ReadDibFile(nullptr), nullptr);
}

TEST_F(ReadDibFileTest, ReadErrorGivesNull)
{
    // A regular file whose reads fail.
    EXPECT_FALSE(Read("/proc/self/mem").has_value());
}

TEST_F(ReadDibFileTest, UnreadableFileGivesNull)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const auto path = WriteTempFile("locked.bmp", kGood);
    // With every permission bit cleared the open fails for anyone but root.
    fs::permissions(path, fs::perms::none);
    EXPECT_FALSE(Read(path).has_value());
}

// Every truncation of a valid uncompressed file lacks part of its rows and is refused;
// under the sanitizers an over-read anywhere would stop the test.
TEST_F(ReadDibFileTest, EveryTruncationIsRefusedOrWellFormed)
{
    // 8 bits with a full table at 3 x 3: 14 + 40 + 1024 + 3 rows of 4 bytes make 1090 bytes, so
    // each size from 0 to 1089 is tried.
    DibSpec spec;
    spec.bitCount = 8;
    spec.paletteEntries = 256;
    spec.width = 3;
    spec.height = 3;
    const Bytes file = MakeBmpFile(spec);
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_FALSE(Read(WriteTempFile("cut.bmp", Truncated(file, size))).has_value()) << size;
    }
}

class BmpSuiteReadTest : public ReadDibFileTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(BmpSuiteReadTest, GoodFilesReadToWellFormedBlocks)
{
    const auto read = Read(GetParam());
    ASSERT_TRUE(read.has_value());
    // The block is exactly the file minus its 14-byte header.
    EXPECT_EQ(read->size(), fs::file_size(GetParam()) - 14);
    EXPECT_TRUE(IsWellFormedDib(read->data(), read->size()));
}

INSTANTIATE_TEST_SUITE_P(Good, BmpSuiteReadTest, ::testing::ValuesIn(BmpSuiteFiles("g")),
                         [](const auto& info) { return TestNameOf(info.param); });

class BmpSuiteHostileTest : public ReadDibFileTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(BmpSuiteHostileTest, RefusedOrWellFormed)
{
    const auto read = Read(GetParam());
    // A hostile file may be refused; when read, its block must describe nothing outside itself.
    if (read) {
        EXPECT_TRUE(IsWellFormedDib(read->data(), read->size()));
    }
}

std::vector<fs::path> HostileFiles()
{
    // Files of group "b" and group "q" go through the same check.
    auto files = BmpSuiteFiles("b");
    const auto questionable = BmpSuiteFiles("q");
    files.insert(files.end(), questionable.begin(), questionable.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(BadAndQuestionable, BmpSuiteHostileTest, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return TestNameOf(info.param); });

} // namespace
