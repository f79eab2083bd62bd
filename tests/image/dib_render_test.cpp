// The read and paint path: every layout, read by the program and painted through a
// memory context, shows the file's colours at actual size and fitted; the preview of an
// image lines up with its original.
#include "bmp_builder.h"
#include "dib_file.h"
#include "dib_render.h"
#include "gui_test_support.h"
#include "layout_cases.h"
#include "preview_pipeline.h"

#include <QImage>

namespace {

// The Canvas fills its bitmap with bytes of 0xEE, so any pixel left unpainted reads back as this
// opaque grey.
constexpr QRgb kBackground = 0xFFEEEEEE;

// A memory context holding a bitmap of one colour, as a window's back buffer would.
class Canvas {
public:
    // The bitmap is made against the screen's context; a fresh memory context holds only a 1 x 1
    // monochrome bitmap, and one made against it would lose the colours.
    Canvas(int width, int height) : m_width(width), m_height(height)
    {
        DibSpec spec;
        spec.width = width;
        spec.height = height;
        spec.pixels.assign(DibRowStride(24, width) * height, 0xEE);
        HGLOBAL block = BlockFromBytes(MakeDib(spec));
        auto* header = static_cast<const BYTE*>(GlobalLock(block));
        HDC screen = GetDC(nullptr);
        m_bitmap =
            CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(header), CBM_INIT,
                           header + kInfoHeaderSize, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // CBM_INIT copies the bits into the bitmap, so the block can be freed at once.
        GlobalUnlock(block);
        GlobalFree(block);
        m_dc = CreateCompatibleDC(nullptr);
        // The context's own bitmap is kept so the destructor can select it back; a bitmap still
        // selected into a context cannot be deleted.
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    // Each call paints over whatever earlier calls left in the same bitmap and returns a copy of
    // its contents at that moment.
    QImage Paint(HDIB dib, bool fitted) const
    {
        RECT rect{0, 0, m_width, m_height};
        if (fitted)
            PaintDibStretched(m_dc, &rect, dib);
        else
            PaintDibActual(m_dc, &rect, dib);
        return BitmapImage(m_bitmap)->copy();
    }

private:
    int m_width;
    int m_height;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

class DibRenderTest : public GuiTest {
protected:
    void TearDown() override
    {
        // Every Canvas here lives in an inner scope, so its bitmap and context are gone before
        // TearDown counts.
        EXPECT_EQ(GdiLiveObjectCount(), 0u) << "drawing objects left behind";
        GuiTest::TearDown();
    }
};

// Bgr holds the channels in the DIB's blue, green, red order.
QRgb Colour(const Bgr& bgr)
{
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

class DibRenderLayoutTest : public DibRenderTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DibRenderLayoutTest, ShowsTheFilesColoursActualAndFitted)
{
    const LayoutCase& c = GetParam();
    HDIB dib = ReadDibFile(WriteTempFile("layout.bmp", c.file).c_str());
    ASSERT_NE(dib, nullptr);
    NormalizeDibHeader(dib);
    {
        // Two spare columns and rows let the checks below confirm that the column and row just
        // past the image keep the background.
        const Canvas canvas(c.width + 2, c.height + 2);
        const QImage actual = canvas.Paint(dib, false);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(actual.pixel(x, y), Colour(c.expected[static_cast<std::size_t>(y * c.width + x)]))
                    << x << "," << y;
        EXPECT_EQ(actual.pixel(c.width, 0), kBackground) << "beyond the image";
        EXPECT_EQ(actual.pixel(0, c.height), kBackground);
    }
    {
        // At twice the size each image pixel covers a 2 x 2 block, and (2x + 1, 2y + 1) lies
        // inside the block of pixel (x, y).
        const Canvas canvas(2 * c.width, 2 * c.height);
        const QImage fitted = canvas.Paint(dib, true);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(fitted.pixel(2 * x + 1, 2 * y + 1),
                          Colour(c.expected[static_cast<std::size_t>(y * c.width + x)]))
                    << x << "," << y;
    }
    GlobalFree(dib);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DibRenderLayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return info.param.name; });

struct AlignmentCase {
    const char* name;
    std::uint16_t bitCount;
    bool topDown;
    std::uint32_t clrUsed = 0; // a 24-bit image may carry a colour table of any length
};

// 32 x 24 in four quadrants: red and green on top, blue and yellow below.
Bytes QuadrantFile(const AlignmentCase& c)
{
    // By quadrant index: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    DibSpec spec;
    spec.width = 32;
    spec.height = c.topDown ? -24 : 24;
    spec.bitCount = c.bitCount;
    const auto stride = static_cast<std::size_t>(DibRowStride(c.bitCount, 32));
    spec.clrUsed = c.clrUsed;
    // At 24 bits the table is clrUsed zeroed entries of 4 bytes, 262164 bytes for 65541; at 8 bits
    // it becomes 256 entries whose first four are the quadrant colours.
    Bytes table(4 * static_cast<std::size_t>(c.clrUsed), 0);
    if (c.bitCount == 8) {
        table.assign(1024, 0);
        for (int i = 0; i < 4; ++i) {
            table[4 * i] = static_cast<std::uint8_t>(qBlue(colours[i]));
            table[4 * i + 1] = static_cast<std::uint8_t>(qGreen(colours[i]));
            table[4 * i + 2] = static_cast<std::uint8_t>(qRed(colours[i]));
        }
    }
    spec.pixels.assign(stride * 24, 0);
    for (int stored = 0; stored < 24; ++stored) {
        // A bottom-up file stores its bottom row first, so stored row 0 is y = 23 unless the
        // height is negative.
        const int y = c.topDown ? stored : 23 - stored;
        for (int x = 0; x < 32; ++x) {
            const int quadrant = (y < 12 ? 0 : 2) + (x < 16 ? 0 : 1);
            std::uint8_t* p = &spec.pixels[static_cast<std::size_t>(stored) * stride];
            if (c.bitCount == 8) {
                p[x] = static_cast<std::uint8_t>(quadrant);
            } else {
                p[3 * x] = static_cast<std::uint8_t>(qBlue(colours[quadrant]));
                p[3 * x + 1] = static_cast<std::uint8_t>(qGreen(colours[quadrant]));
                p[3 * x + 2] = static_cast<std::uint8_t>(qRed(colours[quadrant]));
            }
        }
    }
    Bytes dib = MakeDib(spec);
    // MakeDib wrote no table here, so the table goes in right after the 40-byte header and
    // bfOffBits counts it.
    dib.insert(dib.begin() + kInfoHeaderSize, table.begin(), table.end());
    return MakeBmpFile(dib, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + table.size()));
}

bool Near(QRgb a, QRgb b)
{
    // Each channel may be off by up to 40; what matters is which quadrant's colour appears, not
    // its exact value.
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

class DibRenderAlignmentTest : public DibRenderTest, public ::testing::WithParamInterface<AlignmentCase> {};

// Toggling between original and preview must not move or flip the picture.
TEST_P(DibRenderAlignmentTest, PreviewLinesUpWithTheOriginal)
{
    HDIB original = ReadDibFile(WriteTempFile("quadrants.bmp", QuadrantFile(GetParam())).c_str());
    ASSERT_NE(original, nullptr);
    NormalizeDibHeader(original);
    LONG compressed = 0;
    HDIB preview = MakePreviewDib(original, &compressed);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(DibWidth(preview), DibWidth(original));
    // Heights are compared as absolute values, so the preview may store its rows in either order.
    EXPECT_EQ(std::abs(DibHeight(preview)), std::abs(DibHeight(original)));
    {
        const Canvas canvas(40, 30);
        const QImage shownOriginal = canvas.Paint(original, false);
        const QImage shownPreview = canvas.Paint(preview, false);
        // One point inside each quadrant, clear of the borders at x 16 and y 12; a flipped or
        // shifted preview shows another quadrant's colour there.
        for (const auto& [x, y] : {std::pair{4, 4}, std::pair{27, 4}, std::pair{4, 19}, std::pair{27, 19}})
            EXPECT_TRUE(Near(shownPreview.pixel(x, y), shownOriginal.pixel(x, y))) << x << "," << y;
        // The image is 32 x 24, so (33, 26) lies outside it on the 40 x 30 canvas.
        EXPECT_EQ(shownPreview.pixel(33, 26), kBackground) << "no larger than the original";
    }
    GlobalFree(preview);
    GlobalFree(original);
}

INSTANTIATE_TEST_SUITE_P(Images, DibRenderAlignmentTest,
                         ::testing::Values(AlignmentCase{"Rgb24", 24, false}, AlignmentCase{"Rgb24TopDown", 24, true},
                                           AlignmentCase{"Pal8", 8, false}, AlignmentCase{"Pal8TopDown", 8, true},
                                           // A colour count beyond 16 bits must not read as 5 colours.
                                           AlignmentCase{"Rgb24TableOf65541", 24, false, 65541}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
