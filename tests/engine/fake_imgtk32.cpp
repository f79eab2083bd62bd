#include "fake_imgtk32.h"

#include "imgtk32.h"

#include <cstring>

namespace {

FakeCodecScript g_script;
FakeCodecCalls g_calls;

HGLOBAL BlockWith(const std::vector<std::uint8_t>& content, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block && size && !content.empty()) {
        std::memcpy(GlobalLock(block), content.data(), std::min(size, content.size()));
        GlobalUnlock(block);
    }
    return block;
}

} // namespace

FakeCodecScript& FakeScript()
{
    return g_script;
}

FakeCodecCalls& FakeCalls()
{
    return g_calls;
}

void ResetFakeCodec()
{
    g_script = FakeCodecScript{};
    g_calls = FakeCodecCalls{};
}

extern "C" LONG CodecCompress(HGLOBAL bmpFile, DWORD bmpLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                              LONG qFactor)
{
    ++g_calls.compressCalls;
    g_calls.compressOutputsPreset = *stream == nullptr && *streamLength == 0;
    g_calls.compressInputHandle = bmpFile;
    g_calls.compressInputBlockSize = GlobalSize(bmpFile);
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(bmpFile));
    g_calls.compressInput.assign(data, data + GlobalSize(bmpFile));
    GlobalUnlock(bmpFile);
    g_calls.compressLength = bmpLength;
    g_calls.scheme = scheme;
    g_calls.qFactor = qFactor;
    if (g_script.compressGivesBlock) {
        *stream = BlockWith({}, g_script.streamBlockSize);
        *streamLength = g_script.streamLength;
    }
    return g_script.compressResult;
}

extern "C" LONG CodecDecompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* bmpFile, DWORD* bmpLength, LONG colorRes)
{
    ++g_calls.decompressCalls;
    g_calls.decompressOutputPreset = *bmpFile == nullptr;
    g_calls.decompressInput = stream;
    g_calls.decompressLength = streamLength;
    g_calls.colorRes = colorRes;
    if (g_script.decompressGivesBlock) {
        const std::size_t size = g_script.bmpBlockSize ? g_script.bmpBlockSize : g_script.bmpFile.size();
        *bmpFile = BlockWith(g_script.bmpFile, size);
        *bmpLength = g_script.bmpLength ? g_script.bmpLength : static_cast<DWORD>(g_script.bmpFile.size());
    }
    return g_script.decompressResult;
}
