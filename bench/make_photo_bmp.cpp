// Writes the benchmarks' photo-like image as a bitmap file: make_photo_bmp WIDTH HEIGHT FILE.
#include "block_lock.h"
#include "photo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    // Any argument count other than three, or a width or height that atoi reads as zero or
    // negative, ends in the usage message.
    const int width = argc == 4 ? std::atoi(argv[1]) : 0;
    const int height = argc == 4 ? std::atoi(argv[2]) : 0;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: make_photo_bmp WIDTH HEIGHT FILE\n");
        return 1;
    }
    HDIB dib = MakePhotoDib(width, height);
    if (!dib) {
        std::fprintf(stderr, "make_photo_bmp: out of memory\n");
        return 1;
    }
    bool written = false;
    {
        BlockLock bytes(dib);
        BYTE header[kFileHeaderSize];
        // The file is the file header followed by the packed DIB as it lies in memory. The pixel
        // offset points just past the file and info headers, because the 24-bit DIB is written
        // with no colour table.
        WriteBitmapFileHeader(header, static_cast<DWORD>(kFileHeaderSize + bytes.Size()),
                              kFileHeaderSize + kInfoHeaderSize);
        std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        file.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
        // Success is judged from the stream state after flushing, so a failed open or write shows
        // up here; the lock is released before the block is freed.
        written = static_cast<bool>(file.flush());
    }
    GlobalFree(dib);
    if (!written) {
        std::fprintf(stderr, "make_photo_bmp: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
