// Every layout read by the program's reader and measured by its helpers lines up with the
// library's own decoding of the same file, and both show the file's colours.
#include "dib_decoder.h"
#include "dib_file.h"
#include "image_statistics.h"
#include "layout_cases.h"

#include "block_lock.h"

#include <cstdlib>

namespace {

// Decodes rows of `size` bytes of DIB as the given start of pixels says, into top-down
// blue, green, red pixels; empty when the decoder refuses.
std::vector<Bgr> Decode(const BYTE* dib, std::size_t size, std::size_t statedOffset, const BYTE* pixels)
{
    DibFormat format;
    if (ReadDibFormat(dib, size, statedOffset, format) != DibError::None)
        return {};
    if (!pixels)
        pixels = dib + format.pixelOffset;
    DibRowReader rows;
    if (rows.Open(format, pixels, static_cast<std::size_t>(dib + size - pixels)) != DibError::None)
        return {};
    std::vector<Bgr> image(static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height));
    for (std::int32_t y = 0; y < format.height; ++y)
        if (rows.ConvertRow(y, PixelLayout::Bgr24, image[static_cast<std::size_t>(y) * format.width].data()) !=
            DibError::None)
            return {};
    return image;
}

class LayoutTest : public LeakCheckedTestWithParam<LayoutCase> {};

TEST_P(LayoutTest, ProgramAndLibraryShowTheFilesColours)
{
    const LayoutCase& c = GetParam();
    const BYTE* file = c.file.data();
    const std::size_t offBits = ReadLE32(file + kBfOffBits) - kFileHeaderSize;
    const auto library = Decode(file + kFileHeaderSize, c.file.size() - kFileHeaderSize, offBits, nullptr);
    EXPECT_EQ(library, c.expected) << "the library's decoding";

    HDIB dib = ReadDibFile(WriteTempFile("layout.bmp", c.file).c_str());
    ASSERT_NE(dib, nullptr);
    NormalizeDibHeader(dib);
    {
        BlockLock block(dib);
        EXPECT_EQ(block.Size(), c.dibSize);
        // As the renderer hands it over: the rows where DibFindBits puts them.
        EXPECT_EQ(Decode(block.Data(), block.Size(), 0, DibFindBits(block.Data())), c.expected)
            << "the program's reading";
    }
    EXPECT_EQ(DibWidth(dib), c.width);
    EXPECT_EQ(std::abs(DibHeight(dib)), c.height);
    EXPECT_EQ(OriginalColorCount(dib), c.colorCount) << "Image Info's colour resolution";
    GlobalFree(dib);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
