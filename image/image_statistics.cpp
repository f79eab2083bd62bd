/*
 * Computes the colour count and the compression ratio that the information dialog shows.
 */
#include "image_statistics.h"

#include "block_lock.h"

LONG OriginalColorCount(HDIB dib)
{
    BlockLock lock(dib);
    if (lock.Size() < kCoreHeaderSize || (IsInfoHeader(lock.Data()) && lock.Size() < kInfoHeaderSize))
        return 0;
    const WORD bits = DibBitCount(lock.Data());
    // For example, 8 bits gives 256, 1 bit gives 2 and 32 bits gives 16777216.
    return bits > 24 ? LONG{1} << 24 : LONG{1} << bits;
}

DWORD CompressedPercentage(LONG originalSize, LONG compressedSize)
{
    if (originalSize == 0)
        return 0;
    // For example, 300 of 1200 gives 25, and 1199 of 1200 gives 99.92, truncated to 99.
    const double percent = static_cast<double>(compressedSize) / static_cast<double>(originalSize) * 100.0;
    return static_cast<DWORD>(static_cast<std::int64_t>(percent));
}
