// Arbitrary file contents through the bitmap reader and the header completion; any
// block that comes back is walked end to end as the rest of the program would.
#include "dib_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("fuzz.bmp", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    if (HDIB dib = ReadDibFile(path)) {
        NormalizeDibHeader(dib);
        const auto* block = static_cast<const BYTE*>(GlobalLock(dib));
        if (!IsWellFormedDib(block, GlobalSize(dib)))
            std::abort();
        volatile unsigned sum = 0;
        const BYTE* bits = DibFindBits(block);
        for (const BYTE* at = bits; at < block + GlobalSize(dib); ++at)
            sum = sum + *at;
        sum = sum + DibNumColors(block) + static_cast<unsigned>(DibWidth(dib)) + static_cast<unsigned>(DibHeight(dib));
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    close(fd);
    if (GlobalLiveBlockCount() != 0)
        std::abort();
    return 0;
}
