/*
 * Checks how the GDI layer builds and uses bitmaps. It covers four things: DIBs of each depth
 * decode to known colours, pixel pointers outside a locked global block are refused, blits copy
 * and stretch by nearest neighbour, and selected objects cannot be deleted. Each bitmap is made
 * the same way: the DIB bytes go into a global block, which is locked for CreateDIBitmap and then
 * unlocked and freed. TearDown fails any test that leaves a drawing object alive, so each test
 * restores earlier selections and deletes all it makes.
 */
#include "bmp_builder.h"
#include "byte_order.h"
#include "gdi.h"
#include "gui_test_support.h"

#include <QImage>

#include <algorithm>
#include <array>

namespace {

class GdiTest : public GuiTest {
protected:
    void TearDown() override
    {
        EXPECT_EQ(GdiLiveObjectCount(), 0u) << "drawing objects left behind";
        GuiTest::TearDown();
    }

    // Decodes a DIB (as a locked block) into a device bitmap and returns its pixels.
    static QImage Decode(const Bytes& dib)
    {
        HGLOBAL block = BlockFromBytes(dib);
        auto* start = static_cast<BYTE*>(GlobalLock(block));
        // The bits follow the header and its colour table. For a 40-byte header at 1 bit with no
        // used-colour count, that is 40 + 2 × 4 = 48.
        const std::size_t bitsOffset = ReadLE32(start) + PaletteBytes(start);
        HDC screen = GetDC(nullptr);
        // Header, colour table and bits are all read from the locked block, as pointers outside
        // one are refused.
        HBITMAP bitmap = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(start), CBM_INIT,
                                        start + bitsOffset, reinterpret_cast<const BITMAPINFO*>(start), DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // The block is freed before the bitmap is read, so these tests rely on the bitmap holding
        // pixels of its own.
        GlobalUnlock(block);
        GlobalFree(block);
        QImage image = bitmap ? BitmapImage(bitmap)->copy() : QImage();
        DeleteObject(bitmap);
        return image;
    }

    // A core header keeps its bit count at another offset and uses 3-byte entries. An info header
    // takes its used-colour count when that is nonzero, else 2^bits entries up to 8 bits and none
    // above. So 4 bits gives 16 × 4 = 64 bytes, and a core header at 8 bits gives 256 × 3 = 768.
    static std::size_t PaletteBytes(const BYTE* dib)
    {
        const bool core = ReadLE32(dib) == kCoreHeaderSize;
        const WORD bits = ReadLE16(dib + (core ? kBcBitCount : kBiBitCount));
        const DWORD used = core ? 0 : ReadLE32(dib + kBiClrUsed);
        const std::size_t entries = used ? used : bits <= 8 ? (1u << bits) : 0;
        return entries * (core ? 3 : 4);
    }
};

struct DecodeCase {
    const char* name;
    Bytes dib;
    std::vector<QRgb> topRow; // expected colours of the first row, left to right
};

class GdiDecodeTest : public GdiTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(GdiDecodeTest, DibPixelsBecomeKnownColours)
{
    const QImage image = Decode(GetParam().dib);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), static_cast<int>(GetParam().topRow.size()));
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(image.pixel(x, 0) & 0xFFFFFF, GetParam().topRow[static_cast<std::size_t>(x)] & 0xFFFFFF) << "x " << x;
}

// Two rows, stored bottom-up: the first stored row is the image's bottom row.
Bytes Dib(std::uint32_t headerSize, std::uint16_t bits, int width, Bytes palette, Bytes topRow, Bytes bottomRow,
          std::uint32_t compression = 0)
{
    DibSpec spec;
    spec.headerSize = headerSize;
    spec.bitCount = bits;
    spec.width = width;
    spec.height = 2;
    spec.compression = compression;
    spec.pixels = bottomRow;
    spec.pixels.insert(spec.pixels.end(), topRow.begin(), topRow.end());
    Bytes dib = MakeDib(spec);
    // The palette is spliced in at offset headerSize, between the header and the pixels, where
    // Decode expects the colour table to sit.
    dib.insert(dib.begin() + headerSize, palette.begin(), palette.end());
    return dib;
}

// Entries are blue, green, red, reserved. With Pal1's top byte 0b10100000, the three high bits 1,
// 0, 1 pick blue, red, blue.
const Bytes kTwoColours = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0}; // red, blue
// Pal4's top byte 0x59 names entry 5 (green) in its high nibble and entry 9 (dark red) in its low
// one.
Bytes Sixteen()
{
    Bytes table(64, 0);
    table[4 * 5 + 1] = 0xFF; // entry 5 green
    table[4 * 9 + 2] = 0x80; // entry 9 dark red
    return table;
}

// A black 256-entry table (entries of 3 or 4 bytes) with one entry set to a blue, green, red colour.
Bytes TableWithOneColour(std::size_t entrySize, std::size_t index, std::array<std::uint8_t, 3> bgr)
{
    Bytes table(256 * entrySize, 0);
    std::copy(bgr.begin(), bgr.end(), table.begin() + static_cast<std::ptrdiff_t>(entrySize * index));
    return table;
}

// Rows are padded to 4 bytes. Rgb16 reads little-endian 5-5-5 words: 0x7C00 is full red and 0x001F
// full blue. The 24- and 32-bit cases store blue, green, red, so bytes 1, 2, 3 read back as
// 0x030201.
INSTANTIATE_TEST_SUITE_P(
    Depths, GdiDecodeTest,
    ::testing::Values(
        DecodeCase{
            "Pal1", Dib(40, 1, 3, kTwoColours, {0b10100000, 0, 0, 0}, {0, 0, 0, 0}), {0x0000FF, 0xFF0000, 0x0000FF}},
        DecodeCase{"Pal4", Dib(40, 4, 2, Sixteen(), {0x59, 0, 0, 0}, {0, 0, 0, 0}), {0x00FF00, 0x800000}},
        DecodeCase{"Pal8",
                   Dib(40, 8, 2, TableWithOneColour(4, 200, {0x11, 0x22, 0x33}), {200, 0, 0, 0}, {0, 0, 0, 0}),
                   {0x332211, 0x000000}},
        DecodeCase{"Core8",
                   Dib(12, 8, 1, TableWithOneColour(3, 7, {0x10, 0x20, 0x30}), {7, 0, 0, 0}, {0, 0, 0, 0}),
                   {0x302010}},
        DecodeCase{"Rgb16", Dib(40, 16, 2, {}, {0x00, 0x7C, 0x1F, 0x00}, {0, 0, 0, 0}), {0xFF0000, 0x0000FF}},
        DecodeCase{"Rgb24", Dib(40, 24, 1, {}, {0x01, 0x02, 0x03, 0}, {0, 0, 0, 0}), {0x030201}},
        DecodeCase{"Rgb32",
                   Dib(40, 32, 2, {}, {0x01, 0x02, 0x03, 0, 0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0, 0, 0, 0, 0}),
                   {0x030201, 0xFFFFFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, PointersOutsideALockedBlockAreRefused)
{
    const Bytes dib = Dib(40, 24, 1, {}, {1, 2, 3, 0}, {0, 0, 0, 0});
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), CBM_INIT, dib.data() + 40,
                             nullptr, DIB_RGB_COLORS),
              nullptr);
    ReleaseDC(nullptr, screen);
}

// A memory context holding a 4x2 bitmap with a distinct colour per pixel.
struct Source {
    HDC dc;
    HBITMAP bitmap;
    // The object the bitmap displaced; it is selected back before the bitmap can be deleted.
    HGDIOBJ previous;
};

Source MakeSource(HDC screen)
{
    DibSpec spec;
    spec.width = 4;
    spec.height = 2;
    // Two rows of 12 bytes: four 3-byte pixels need no padding. Pixel i gets blue 10 × (i + 1), so
    // stored row 0 holds 10..40. Being the bottom row, it leaves 50..80 as the image's top row.
    spec.pixels.assign(2 * 12, 0);
    for (int i = 0; i < 8; ++i)
        spec.pixels[static_cast<std::size_t>(i * 3)] = static_cast<std::uint8_t>(10 * (i + 1)); // blue = 10..80
    HGLOBAL block = BlockFromBytes(MakeDib(spec));
    auto* start = static_cast<BYTE*>(GlobalLock(block));
    HBITMAP bitmap = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(start), CBM_INIT, start + 40,
                                    nullptr, DIB_RGB_COLORS);
    GlobalUnlock(block);
    GlobalFree(block);
    HDC dc = CreateCompatibleDC(screen);
    return {dc, bitmap, SelectObject(dc, bitmap)};
}

void Release(const Source& source)
{
    // The bitmap cannot be deleted while selected, so the old object goes back first, then the
    // bitmap is deleted, then the context.
    SelectObject(source.dc, source.previous);
    DeleteObject(source.bitmap);
    DeleteDC(source.dc);
}

void MakeTarget(int width, int height, HDC& dc, HBITMAP& bitmap, HDC screen)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    // Filled with 0xEE so pixels a blit does not reach can be told apart.
    spec.pixels.assign(DibRowStride(24, width) * static_cast<std::size_t>(height), 0xEE);
    HGLOBAL block = BlockFromBytes(MakeDib(spec));
    auto* start = static_cast<BYTE*>(GlobalLock(block));
    bitmap = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(start), CBM_INIT, start + 40, nullptr,
                            DIB_RGB_COLORS);
    GlobalUnlock(block);
    GlobalFree(block);
    dc = CreateCompatibleDC(screen);
    SelectObject(dc, bitmap);
}

TEST_F(GdiTest, BlitsCopyPixelsAndStretchByNearestNeighbour)
{
    HDC screen = GetDC(nullptr);
    const Source source = MakeSource(screen);
    HDC target = nullptr;
    HBITMAP targetBitmap = nullptr;
    MakeTarget(8, 4, target, targetBitmap, screen);

    // Only a 2x2 block overlaps the 4x2 source from (2, 0). Target (1,1) and (2,1) get the top-row
    // source pixels 70 and 80, and the rest of the 10x10 rectangle is left alone.
    EXPECT_TRUE(BitBlt(target, 1, 1, 10, 10, source.dc, 2, 0, SRCCOPY));
    const QImage copied = *BitmapImage(targetBitmap);
    EXPECT_EQ(qBlue(copied.pixel(1, 1)), 70) << "top row of the image: the second stored row";
    EXPECT_EQ(qBlue(copied.pixel(2, 1)), 80);
    EXPECT_EQ(qBlue(copied.pixel(3, 1)), 0xEE) << "beyond the source the target keeps its pixels";
    EXPECT_EQ(qBlue(copied.pixel(1, 3)), 0xEE);

    EXPECT_EQ(SetStretchBltMode(target, COLORONCOLOR), BLACKONWHITE);
    EXPECT_TRUE(StretchBlt(target, 0, 0, 8, 4, source.dc, 0, 0, 4, 2, SRCCOPY));
    const QImage doubled = *BitmapImage(targetBitmap);
    // Doubling makes every source pixel 2x2. Target (5, 0) maps to source (2, 0), blue 10 × (4 + 2
    // + 1) = 70, and rows 2 and 3 come from the bottom row 10..40.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(qBlue(doubled.pixel(x, y)), 10 * ((y / 2 == 0 ? 4 : 0) + x / 2 + 1)) << x << "," << y;
    // Only the first two pixels of row 0 are checked. Halving samples source (0, 0) and (2, 0),
    // blue 50 and 70.
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, source.dc, 0, 0, 4, 2, SRCCOPY));
    const QImage halved = *BitmapImage(targetBitmap);
    EXPECT_EQ(qBlue(halved.pixel(0, 0)), 50);
    EXPECT_EQ(qBlue(halved.pixel(1, 0)), 70) << "every second pixel";

    SelectObject(target, source.previous);
    DeleteObject(targetBitmap);
    DeleteDC(target);
    Release(source);
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, ObjectsSelectedSomewhereCannotBeDeletedAndPalettesRealise)
{
    HDC screen = GetDC(nullptr);
    const Source source = MakeSource(screen);
    EXPECT_FALSE(DeleteObject(source.bitmap)) << "still selected";
    HDC other = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(other, source.bitmap), nullptr) << "a bitmap lives in one context at a time";

    struct {
        LOGPALETTE head;
        PALETTEENTRY more[2];
    } palette{{0x300, 3, {{1, 2, 3, 0}}}, {{4, 5, 6, 0}, {7, 8, 9, 0}}};
    HPALETTE created = CreatePalette(&palette.head);
    HPALETTE old = SelectPalette(other, created, FALSE);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(RealizePalette(other), 3u);
    // Like a bitmap, a palette selected into a context cannot be deleted until the old one is
    // selected back.
    EXPECT_FALSE(DeleteObject(created));
    EXPECT_EQ(SelectPalette(other, old, FALSE), created);
    EXPECT_TRUE(DeleteObject(created));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
    Release(source);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_FALSE(DeleteObject(source.bitmap)) << "already gone";
}

} // namespace
