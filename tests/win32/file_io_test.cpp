/*
 * Tests the _lopen, _lread, _llseek and _lclose file functions. It covers reads in chunks up to
 * end of file, the refusal of anything but a readable regular file opened with OF_READ, seeks from
 * each origin within the range of a LONG, and the rejection of handles that were never opened.
 */
#include "test_support.h"

#include <sys/stat.h>

namespace {

class FileIoTest : public LeakCheckedTest {};

TEST_F(FileIoTest, ReadsWholeChunksThenTheRestThenNothing)
{
    // Each byte holds its own offset, so the buffer contents show where a read started.
    Bytes content(100);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i);
    const auto path = WriteTempFile("io.bin", content);

    HFILE file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    BYTE buffer[64] = {};
    // The 100 bytes read as 64, then the remaining 36, then 0 at end of file.
    EXPECT_EQ(_lread(file, buffer, 64), 64u);
    EXPECT_EQ(buffer[63], 63);
    EXPECT_EQ(_lread(file, buffer, 64), 36u);
    EXPECT_EQ(buffer[0], 64);
    EXPECT_EQ(_lread(file, buffer, 64), 0u);
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(FileIoTest, RefusesWhatIsNotARegularReadableFile)
{
    const auto fifo = TestHome() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto path = WriteTempFile("plain.bin", Bytes{1, 2, 3});

    EXPECT_EQ(_lopen((TestHome() / "missing.bmp").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen(TestHome().c_str(), OF_READ), HFILE_ERROR) << "directory";
    EXPECT_EQ(_lopen(fifo.c_str(), OF_READ), HFILE_ERROR) << "a FIFO would block";
    EXPECT_EQ(_lopen("/dev/zero", OF_READ), HFILE_ERROR) << "a device never ends";
    EXPECT_EQ(_lopen(nullptr, OF_READ), HFILE_ERROR);
    // Mode 1 is not OF_READ, so the open is refused.
    EXPECT_EQ(_lopen(path.c_str(), 1), HFILE_ERROR) << "only reading is supported";
}

TEST_F(FileIoTest, SeeksFromEachOriginWithinWhatALongHolds)
{
    const auto path = WriteTempFile("seek.bin", Bytes(100, 7));
    HFILE file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    // Seek to the end gives 100, 30 back gives 70, and 5 from the start gives 5, leaving 95 bytes
    // to read.
    EXPECT_EQ(_llseek(file, 0, FILE_END), 100);
    EXPECT_EQ(_llseek(file, -30, FILE_CURRENT), 70);
    EXPECT_EQ(_llseek(file, 5, FILE_BEGIN), 5);
    BYTE buffer[200];
    EXPECT_EQ(_lread(file, buffer, 200), 95u) << "reading goes on from the new position";
    // A negative absolute position and the unknown origin 3 are both errors.
    EXPECT_EQ(_llseek(file, -1, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, 3), HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);

    // Sparse, so it costs no disk space.
    const auto large = WriteTempFile("large.bin", Bytes{});
    // 3 << 30 is 3 GiB, more than a LONG's maximum of 2^31 − 1.
    std::filesystem::resize_file(large, std::uint64_t{3} << 30);
    file = _lopen(large.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, FILE_END), HFILE_ERROR) << "3 GB is beyond a LONG";
    EXPECT_EQ(_lclose(file), 0);
    std::filesystem::remove(large);
}

TEST_F(FileIoTest, RefusesUnknownHandles)
{
    BYTE buffer[4];
    // _lread returns UINT, so its error is HFILE_ERROR converted to UINT.
    EXPECT_EQ(_lread(HFILE_ERROR, buffer, 4), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(HFILE_ERROR), HFILE_ERROR);
    // A handle value that was never returned by _lopen.
    EXPECT_EQ(_lclose(12345), HFILE_ERROR);
    EXPECT_EQ(_llseek(HFILE_ERROR, 0, FILE_BEGIN), HFILE_ERROR);
}

} // namespace
