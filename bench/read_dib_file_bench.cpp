// Reading a large bitmap chunk by chunk into a growing block, against one read() of the
// whole file into one buffer. Growth must stay linear for the ratio to hold.
#include "dib_file.h"
#include "ratio_reporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test file is written once per process, the first time it is asked for, and reused by every
// iteration; nothing here removes it afterwards.
const std::string& LargeBitmapPath()
{
    // About 72 MB: a 24-bit 4900 x 4900 image.
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "kivo-bench-large.bmp";
        const std::uint32_t width = 4900, height = 4900;
        // Each row is 4900 x 3 = 14700 bytes, already a multiple of four, so the pixel data is
        // 14700 x 4900 = 72,030,000 bytes.
        const auto row = static_cast<std::uint32_t>(DibRowStride(24, width));
        std::vector<char> header(kFileHeaderSize + kInfoHeaderSize, 0);
        auto* bytes = reinterpret_cast<BYTE*>(header.data());
        // The file size counts both headers and all rows; the pixel offset is the end of the two
        // headers, as there is no colour table.
        WriteBitmapFileHeader(bytes, static_cast<DWORD>(header.size() + row * height),
                              static_cast<DWORD>(header.size()));
        BYTE* info = bytes + kFileHeaderSize;
        WriteLE32(info, kInfoHeaderSize);
        WriteLE32(info + kBiWidth, width);
        WriteLE32(info + kBiHeight, height);
        WriteLE16(info + kBiPlanes, 1);
        WriteLE16(info + kBiBitCount, 24);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::vector<char> pixels(row);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < row; ++x)
                pixels[x] = static_cast<char>(x * 3 + y);
            out.write(pixels.data(), row);
        }
        return file.string();
    }();
    return path;
}

void BM_ReadDibFile(benchmark::State& state)
{
    const std::string& path = LargeBitmapPath();
    for (auto _ : state) {
        HDIB dib = ReadDibFile(path.c_str());
        if (!dib)
            state.SkipWithError("ReadDibFile failed");
        benchmark::DoNotOptimize(dib);
        GlobalFree(dib);
    }
}

void BM_SingleReadReference(benchmark::State& state)
{
    const std::string& path = LargeBitmapPath();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat info {};
        fstat(fd, &info);
        // The reference sizes one buffer from fstat and reads the whole file in a single call; the
        // chunked reader is measured against this.
        std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(info.st_size)]);
        if (read(fd, buffer.get(), static_cast<std::size_t>(info.st_size)) != info.st_size)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.get());
        close(fd);
    }
}

// Five repetitions reported as aggregates only, so the reporter takes each benchmark's median for
// the 1.3 goal in main.
BENCHMARK(BM_SingleReadReference)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadDibFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv, {{"BM_ReadDibFile", "BM_SingleReadReference", 1.3}});
}
