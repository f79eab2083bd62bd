// Small hostile bitmap files: each is refused by the program's reader, by the imaging
// library and by kivo-preview, and none of them makes anything large be allocated on the
// way. ctest runs every case in a process of its own, so the peak figures are the case's.
#include "bmp_builder.h"
#include "dib_file.h"
#include "imgtk32.h"
#include "preview_tool.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

namespace {

std::atomic<std::size_t> largestRequest{0};

} // namespace

// Every allocation through operator new (the decoder's buffers among them) is recorded,
// so a refused file can be shown to allocate nothing large.
void* operator new(std::size_t size)
{
    std::size_t seen = largestRequest.load();
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

constexpr std::size_t kLargeRequest = std::size_t{1} << 20;
constexpr long kMemoryGoalKb = 100 * 1024;

long PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct HostileCase {
    const char* name;
    Bytes file;
};

DibSpec Rle(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes stream)
{
    DibSpec spec;
    spec.bitCount = compression == BI_RLE4 ? 4 : 8;
    spec.compression = compression;
    spec.paletteEntries = compression == BI_RLE4 ? 16 : 256;
    spec.width = width;
    spec.height = height;
    spec.pixels = std::move(stream);
    return spec;
}

Bytes Repeated(Bytes code, std::size_t times)
{
    Bytes stream;
    for (std::size_t i = 0; i < times; ++i)
        stream.insert(stream.end(), code.begin(), code.end());
    return stream;
}

// One fully described row of a wide image, then the end of the bitmap.
Bytes OneRow(std::int32_t width)
{
    Bytes stream;
    for (std::int32_t left = width; left > 0; left -= 255)
        stream.insert(stream.end(), {static_cast<std::uint8_t>(std::min(left, 255)), 9});
    stream.insert(stream.end(), {0, 1});
    return stream;
}

DibSpec Plain(std::uint32_t headerSize, std::uint16_t bits, std::int32_t width, std::int32_t height,
              std::size_t dataBytes)
{
    DibSpec spec;
    spec.headerSize = headerSize;
    spec.bitCount = bits;
    spec.paletteEntries = bits <= 8 ? std::size_t{1} << bits : 0;
    spec.width = width;
    spec.height = height;
    spec.pixels = Bytes(dataBytes, 0x5A);
    return spec;
}

DibSpec BitFieldsOneByteShort()
{
    DibSpec spec;
    spec.bitCount = 16;
    spec.compression = BI_BITFIELDS;
    spec.width = 5;
    spec.height = 3;
    spec.pixels = Bytes(12 + DibRowStride(16, 5) * 3 - 1, 0);
    WriteLE32(&spec.pixels[0], 0xF800);
    WriteLE32(&spec.pixels[4], 0x07E0);
    WriteLE32(&spec.pixels[8], 0x001F);
    return spec;
}

DibSpec WithClrUsed(DibSpec spec, std::uint32_t clrUsed)
{
    spec.clrUsed = clrUsed;
    return spec;
}

Bytes File(const DibSpec& spec)
{
    return MakeBmpFile(spec);
}

// A 24-bit file whose header claims another size.
Bytes WithHeaderSize(std::uint32_t headerSize)
{
    Bytes file = MakeBmpFile(Plain(40, 24, 2, 2, 100));
    WriteLE32(&file[kFileHeaderSize], headerSize);
    return file;
}

class HostileFileTest : public IsolatedConfigTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Runs the file through the program's reader, the library and kivo-preview.
    void ExpectRefusedCheaply(const std::filesystem::path& path, const Bytes* bytes)
    {
        const long residentBefore = PeakResidentKb();
        largestRequest = 0;

        EXPECT_EQ(ReadDibFile(path.c_str()), nullptr) << "the program's reader";
        if (bytes) {
            HGLOBAL file = BlockFromBytes(*bytes);
            HGLOBAL stream = nullptr;
            DWORD length = 0;
            EXPECT_LT(CodecCompress(file, static_cast<DWORD>(bytes->size()), &stream, &length, 10, 40), 0)
                << "the library";
            EXPECT_EQ(stream, nullptr);
            GlobalFree(file);
        }
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunPreviewTool({path.string()}, out, err), 2) << "kivo-preview: " << err.str();

        EXPECT_LT(largestRequest.load(), kLargeRequest) << "a refused file allocates nothing large";
        EXPECT_LT(PeakResidentKb() - residentBefore, kMemoryGoalKb);
    }
};

TEST_P(HostileFileTest, RefusedWithoutLargeAllocations)
{
    const Bytes& bytes = GetParam().file;
    ASSERT_LT(bytes.size(), 64u * 1024) << "the set is of small files";
    ExpectRefusedCheaply(WriteTempFile("hostile.bmp", bytes), &bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Small, HostileFileTest,
    ::testing::Values(
        HostileCase{"Rle8HugeEndOfBitmapOnly", File(Rle(BI_RLE8, 16384, 16384, {0, 1}))},
        HostileCase{"Rle4HugeEndOfBitmapOnly", File(Rle(BI_RLE4, 16384, 16384, {0, 1}))},
        HostileCase{"Rle8WideOfLineEnds", File(Rle(BI_RLE8, 65536, 4096, Repeated({0, 0}, 500)))},
        HostileCase{"Rle8TallOfLineEnds", File(Rle(BI_RLE8, 1, 1 << 28, Repeated({0, 0}, 500)))},
        HostileCase{"Rle8HugeOfDeltas", File(Rle(BI_RLE8, 16384, 16384, Repeated({0, 2, 255, 255}, 100)))},
        HostileCase{"Rle8HugeOneRowDescribed", File(Rle(BI_RLE8, 16384, 16384, OneRow(16384)))},
        HostileCase{"Rle4LongRunsClippedToOnePixel", File(Rle(BI_RLE4, 1, 1 << 24, Repeated({255, 0x12}, 2000)))},
        HostileCase{"Rgb24HugeAndShort", File(Plain(40, 24, 30000, 30000, 100))},
        HostileCase{"CorePal8HugeAndShort", File(Plain(12, 8, 65535, 65535, 100))},
        HostileCase{"V5Rgb32HugeAndShort", File(Plain(124, 32, 0x7FFFFFFF, 2, 100))},
        HostileCase{"BitFieldsOneByteShort", File(BitFieldsOneByteShort())},
        HostileCase{"ColourTableWrapsThirtyTwoBits", File(WithClrUsed(Plain(40, 24, 2, 2, 16), 0x40000001))},
        HostileCase{"ColourTableBeyondFile", File(WithClrUsed(Plain(40, 24, 2, 2, 16), 0x00FFFFFF))},
        HostileCase{"HeaderSizeUnknown", WithHeaderSize(16)},
        HostileCase{"HeaderSizeHuge", WithHeaderSize(0x7FFFFFF0)}),
    [](const auto& info) { return std::string(info.param.name); });

// A file larger than any block is refused before it is read. Sparse, so it costs no disk.
TEST_F(HostileFileTest, FileLargerThanABlockIsRefusedUnread)
{
    const auto path = WriteTempFile("huge.bmp", MakeBmpFile(Plain(40, 24, 2, 2, 16)));
    std::filesystem::resize_file(path, std::uint64_t{3} << 30);
    ExpectRefusedCheaply(path, nullptr);
}

} // namespace
