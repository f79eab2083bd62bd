#include "bmp_builder.h"
#include "output_files.h"

#include <filesystem>

namespace {

class OutputFilesTest : public IsolatedConfigTest {};

DibSpec Pattern(int height)
{
    return Rgb24Spec(5, height, [](int x, int y, int c) { return (x * 40 + y * 3 + c * 70) % 256; });
}

// A DIB stored top-down is written as it is stored, a stretch of rows at a time; the file
// is the one the builder makes of the same DIB.
TEST_F(OutputFilesTest, WritesTopDownRowsAsStored)
{
    DibSpec spec = Pattern(130);
    spec.height = -130;
    const Bytes dib = MakeDib(spec);
    const auto path = (ConfigFolder() / "top-down.bmp").string();
    ASSERT_TRUE(WriteBitmapFileFollowing(path, dib.data(), dib.size(), {}));
    spec.sizeImage = 16 * 130; // completed on the way out
    EXPECT_EQ(ReadWholeFile(path), MakeBmpFile(spec));
}

// Rows that never come leave no file behind, nor does a DIB that cannot be written.
TEST_F(OutputFilesTest, LeavesNothingWhenTheRowsDoNotCome)
{
    const Bytes dib = MakeDib(Pattern(130));
    const auto path = ConfigFolder() / "never.bmp";
    int asked = 0;
    EXPECT_FALSE(WriteBitmapFileFollowing(path.string(), dib.data(), dib.size(), [&](std::int32_t rows) {
        ++asked;
        return rows <= 64;
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(WriteBitmapFileFollowing(path.string(), dib.data(), dib.size() - 1, {})) << "rows beyond the block";
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
