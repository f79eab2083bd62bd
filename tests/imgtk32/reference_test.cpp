// Every good file of the BMP suite whose colour count the program compresses goes
// through the whole road of an opened file (read, header completed, round trip at the
// best quality without colour reduction) and its preview must show what the suite's
// reference rendering shows.
#include "block_lock.h"
#include "codec_fixtures.h"
#include "dib_decoder.h"
#include "dib_file.h"
#include "preview_pipeline.h"

#include <QImage>

#include <map>

namespace {

namespace fs = std::filesystem;

fs::path ReferenceFor(const fs::path& file)
{
    // Suite images that share another image's reference rendering, keyed by file stem. Any stem
    // not listed uses its own name.
    static const std::map<std::string, std::string> shared = {{"pal1wb", "pal1"},
                                                              {"pal4rle", "pal4"},
                                                              {"pal8-0", "pal8"},
                                                              {"pal8rle", "pal8"},
                                                              {"pal8topdown", "pal8"},
                                                              {"pal8os2", "pal8"},
                                                              {"pal8v4", "pal8"},
                                                              {"pal8v5", "pal8"},
                                                              {"pal8nonsquare", "pal8nonsquare-e"},
                                                              {"rgb16-565pal", "rgb16-565"},
                                                              {"rgb24pal", "rgb24"},
                                                              {"rgb32", "rgb24"},
                                                              {"rgb32bf", "rgb24"}};
    const std::string stem = file.stem().string();
    const auto it = shared.find(stem);
    // For example pal8rle.bmp maps to html/pal8.png, while pal4.bmp maps to html/pal4.png.
    return BmpSuiteDir() / "html" / ((it == shared.end() ? stem : it->second) + ".png");
}

// PSNR of a preview DIB against a reference picture.
double PsnrAgainst(HDIB preview, const QImage& reference)
{
    BlockLock lock(preview);
    DibFormat format;
    DibRowReader rows;
    // A preview that cannot be read, or whose size differs from the reference, scores 0, which
    // fails the 38 dB threshold.
    if (ReadDibFormat(lock.Data(), lock.Size(), 0, format) != DibError::None ||
        rows.Open(format, lock.Data() + format.pixelOffset, lock.Size() - format.pixelOffset) != DibError::None ||
        format.width != reference.width() || format.height != reference.height())
        return 0;
    // One row of converted BGR pixels, reused for every row.
    std::vector<BYTE> row(static_cast<std::size_t>(format.width) * 3);
    double squares = 0;
    for (int y = 0; y < format.height; ++y) {
        if (rows.ConvertRow(y, PixelLayout::Bgr24, row.data()) != DibError::None)
            return 0;
        for (int x = 0; x < format.width; ++x) {
            const QRgb expected = reference.pixel(x, y);
            // The converted row is in B, G, R order, so each channel is paired with the matching
            // QRgb component.
            const double db = row[3 * x] - qBlue(expected);
            const double dg = row[3 * x + 1] - qGreen(expected);
            const double dr = row[3 * x + 2] - qRed(expected);
            squares += db * db + dg * dg + dr * dr;
        }
    }
    // The mean is over all three channels of every pixel.
    const double mse = squares / (3.0 * format.width * format.height);
    // Identical images have no finite PSNR, so 99 stands in for a perfect match.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class BmpSuiteReferenceTest : public LeakCheckedTestWithParam<fs::path> {};

TEST_P(BmpSuiteReferenceTest, PreviewMatchesTheReferenceRendering)
{
    HDIB original = ReadDibFile(GetParam().c_str());
    ASSERT_NE(original, nullptr);
    // Completes the header fields before the round trip, as an opened file goes through.
    NormalizeDibHeader(original);
    const CompressionSettings settings{2, 10, 24, 1};
    LONG length = 0;
    // The round trip reports its stream length through length, which must come back positive.
    HDIB preview = RoundTripDib(original, settings, &length);
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(length, 0);
    const QImage reference(QString::fromStdString(ReferenceFor(GetParam()).string()));
    ASSERT_FALSE(reference.isNull()) << ReferenceFor(GetParam());
    // The reference is converted to RGB32 so that pixel() reads every source format the same way.
    EXPECT_GT(PsnrAgainst(preview, reference.convertToFormat(QImage::Format_RGB32)), 38.0);
    GlobalFree(preview);
    GlobalFree(original);
}

// Images of 1 to 15 colours are never compressed.
std::vector<fs::path> CompressibleGoodFiles()
{
    std::vector<fs::path> files;
    for (const fs::path& file : BmpSuiteFiles("g")) {
        const Bytes bytes = ReadWholeFile(file);
        // The colour count is read from the info header, which starts right after the 14-byte file
        // header.
        const WORD colors = DibNumColors(bytes.data() + 14);
        // A count of 0 is kept along with 16 and up.
        if (colors == 0 || colors >= 16)
            files.push_back(file);
    }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Good, BmpSuiteReferenceTest, ::testing::ValuesIn(CompressibleGoodFiles()),
                         [](const auto& info) { return TestNameOf(info.param); });

} // namespace
