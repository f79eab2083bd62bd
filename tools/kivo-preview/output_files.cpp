#include "output_files.h"

#include "block_lock.h"

#include <algorithm>
#include <fstream>

namespace {

bool WriteAll(std::ofstream& file, const BYTE* data, std::size_t size)
{
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

} // namespace

bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return WriteAll(file, data, size) && file.flush();
}

bool WriteBitmapFile(const std::string& path, HDIB dib)
{
    BlockLock lock(dib);
    if (!IsWellFormedDib(lock.Data(), lock.Size()) || !IsInfoHeader(lock.Data()))
        return false;
    const auto bitsOffset = static_cast<std::size_t>(DibFindBits(lock.Data()) - lock.Data());
    const std::size_t size = std::min<std::size_t>(lock.Size(), bitsOffset + DibImageSize(lock.Data()));
    BYTE header[kFileHeaderSize];
    WriteBitmapFileHeader(header, static_cast<DWORD>(kFileHeaderSize + size),
                          static_cast<DWORD>(kFileHeaderSize + bitsOffset));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return WriteAll(file, header, sizeof header) && WriteAll(file, lock.Data(), size) && file.flush();
}
