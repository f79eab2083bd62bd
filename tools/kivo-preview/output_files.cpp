/*
 * Writes the files a run asks for: plain bytes through a stream, and a bitmap file filled in while
 * its DIB is still being decoded. The bitmap's rows go straight to their final offsets in batches,
 * each once the wait allows it. The file and DIB headers are checked first and written last, at
 * offset zero. Until Keep succeeds, the file is removed when its writer goes out of scope, so a
 * refused wait or a failed write leaves no partial bitmap behind.
 */
#include "output_files.h"

#include "bitmap_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

// An output file written at offsets, removed again unless Keep() is called.
class PositionedFile {
public:
    // O_TRUNC empties an older file of that name; a failed open leaves m_fd negative, which Ok
    // reports.
    explicit PositionedFile(const std::string& path)
        : m_path(path), m_fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
    {}
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    ~PositionedFile()
    {
        // Both a failed open and Keep leave m_fd at -1, so such a file is neither closed again nor
        // removed here.
        if (m_fd < 0)
            return;
        close(m_fd);
        if (!m_kept)
            unlink(m_path.c_str());
    }

    bool Ok() const { return m_fd >= 0; }

    // pwrite moves no shared file position, so batches can be written in any order; a short write
    // carries on from where it stopped, and a zero or negative count gives false.
    bool WriteAt(std::uint64_t offset, const BYTE* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = pwrite(m_fd, data, size, static_cast<off_t>(offset));
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<std::size_t>(written);
            offset += static_cast<std::uint64_t>(written);
        }
        return true;
    }

    // The file counts as kept only when closing it succeeds.
    bool Keep()
    {
        m_kept = close(m_fd) == 0;
        m_fd = -1;
        return m_kept;
    }

private:
    std::string m_path;
    int m_fd;
    bool m_kept = false;
};

} // namespace

bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size)
{
    // A failure at open or write sticks in the stream's state, so the result of the flush reports
    // any of them.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file.flush());
}

bool WriteBitmapFileFollowing(const std::string& path, const BYTE* dib, std::size_t length, const RowWait& wait)
{
    // Only an uncompressed DIB with an info header is taken, since the stride worked out from the
    // bit count describes only uncompressed rows.
    if (!IsWellFormedDib(dib, length) || !IsInfoHeader(dib) || ReadLE32(dib + kBiCompression) != BI_RGB)
        return false;
    const auto bitsOffset = static_cast<std::size_t>(DibFindBits(dib) - dib);
    const std::int32_t width = ReadLE32Signed(dib + kBiWidth);
    const std::int32_t storedHeight = ReadLE32Signed(dib + kBiHeight);
    // A negative stored height means the rows run top-down; widening to 64 bits before negating
    // keeps the most negative int32 from overflowing.
    const std::int64_t height = storedHeight < 0 ? -std::int64_t{storedHeight} : storedHeight;
    if (width <= 0 || height <= 0)
        return false;
    const std::uint64_t stride = DibRowStride(ReadLE16(dib + kBiBitCount), static_cast<std::uint64_t>(width));
    const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(height);
    // All rows must lie inside the block, or the copies below would read past its end.
    if (bitsOffset + imageSize > length)
        return false;
    PositionedFile file(path);
    if (!file.Ok())
        return false;
    // Rows in batches, each one stretch of the block and of the file whichever way up.
    constexpr std::int64_t kBatch = 64;
    const BYTE* bits = dib + bitsOffset;
    // Rows sit in the file at the same offsets as in the block, moved on by the file header that
    // comes before the DIB.
    const std::uint64_t fileBits = kFileHeaderSize + bitsOffset;
    for (std::int64_t top = 0; top < height; top += kBatch) {
        const std::int64_t count = std::min(kBatch, height - top);
        // wait is given the count of top rows needed so far, e.g. 64, then 128; a false answer
        // gives up, and the file is removed with it.
        if (wait && !wait(static_cast<std::int32_t>(top + count)))
            return false;
        // For a bottom-up image of 150 rows, the batches from the top start at stored index
        // 150-0-64 = 86, then 150-64-64 = 22, then 150-128-22 = 0.
        const std::int64_t first = storedHeight > 0 ? height - top - count : top; // lowest stored index
        const std::uint64_t at = static_cast<std::uint64_t>(first) * stride;
        if (!file.WriteAt(fileBits + at, bits + at, static_cast<std::size_t>(count) * stride))
            return false;
    }
    // The DIB is read-only here, so its header and colour table are copied into a buffer and
    // normalized there, after the file header's space.
    std::vector<BYTE> head(fileBits);
    std::copy(dib, dib + bitsOffset, head.begin() + kFileHeaderSize);
    NormalizeDibHeader(head.data() + kFileHeaderSize, bitsOffset);
    // The file header records the whole file's size and the offset where the rows begin.
    WriteBitmapFileHeader(head.data(), static_cast<DWORD>(fileBits + imageSize), static_cast<DWORD>(fileBits));
    // The header goes in last, and the file stays only when this write and the close both succeed.
    return file.WriteAt(0, head.data(), head.size()) && file.Keep();
}
