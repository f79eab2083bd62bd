/*
 * Stands in for the codec's C entry points. Each call records its arguments in a global
 * FakeCodecCalls and answers from a global FakeCodecScript. Tests set answers through FakeScript,
 * read calls through FakeCalls, and ResetFakeCodec sets both back to default values. The file and
 * DIB variants share Compress and Decompress and differ only in the packedDib flag.
 * CodecPreviewDib records the compression settings and then answers through CodecDecompressDib.
 */
#include "fake_imgtk32.h"

#include "imgtk32.h"

#include <algorithm>
#include <cstring>

namespace {

FakeCodecScript g_script;
FakeCodecCalls g_calls;

// The block is movable and zero-filled. Only min(size, content.size()) bytes are copied, so short
// content leaves trailing zeros and long content is cut off.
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

namespace {

LONG Compress(HGLOBAL input, DWORD length, HGLOBAL* stream, DWORD* streamLength, LONG scheme, LONG qFactor,
              bool packedDib)
{
    ++g_calls.compressCalls;
    g_calls.compressPackedDib = packedDib;
    // This is true only if the caller passed in a null stream and a zero length.
    g_calls.compressOutputsPreset = *stream == nullptr && *streamLength == 0;
    g_calls.compressInputHandle = input;
    g_calls.compressInputBlockSize = GlobalSize(input);
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(input));
    // The copy takes the whole block (GlobalSize bytes) rather than `length`, so tests can compare
    // the two.
    g_calls.compressInput.assign(data, data + GlobalSize(input));
    GlobalUnlock(input);
    g_calls.compressLength = length;
    g_calls.scheme = scheme;
    g_calls.qFactor = qFactor;
    if (g_script.compressGivesBlock) {
        *stream = BlockWith({}, g_script.streamBlockSize);
        *streamLength = g_script.streamLength;
    }
    return g_script.compressResult;
}

LONG Decompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* output, DWORD* outputLength, LONG colorRes, bool packedDib)
{
    ++g_calls.decompressCalls;
    g_calls.decompressPackedDib = packedDib;
    g_calls.decompressOutputPreset = *output == nullptr;
    g_calls.decompressInput = stream;
    g_calls.decompressLength = streamLength;
    g_calls.colorRes = colorRes;
    if (g_script.decompressGivesBlock) {
        // Packed-DIB output drops the scripted file's 14-byte file header. less() subtracts that
        // without going below 0: a 1078-byte file gives a 1064-byte block, and a size of 10 gives
        // 0.
        const std::size_t skipped = packedDib ? 14 : 0;
        const auto less = [skipped](std::size_t n) { return n > skipped ? n - skipped : 0; };
        const std::vector<std::uint8_t>& file = g_script.bmpFile;
        // A zero block size or length in the script means "use the file's size".
        const std::size_t size = g_script.bmpBlockSize ? g_script.bmpBlockSize : file.size();
        const DWORD length = g_script.bmpLength ? g_script.bmpLength : static_cast<DWORD>(file.size());
        *output = BlockWith({file.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, file.size())), file.end()},
                            less(size));
        *outputLength = static_cast<DWORD>(less(length));
    }
    return g_script.decompressResult;
}

} // namespace

extern "C" LONG CodecCompress(HGLOBAL bmpFile, DWORD bmpLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                              LONG qFactor)
{
    return Compress(bmpFile, bmpLength, stream, streamLength, scheme, qFactor, false);
}

extern "C" LONG CodecCompressDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme,
                                 LONG qFactor)
{
    return Compress(dib, dibLength, stream, streamLength, scheme, qFactor, true);
}

extern "C" LONG CodecDecompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* bmpFile, DWORD* bmpLength, LONG colorRes)
{
    return Decompress(stream, streamLength, bmpFile, bmpLength, colorRes, false);
}

// The quick preview answers as decompression does, for the same settings as compression.
extern "C" LONG CodecPreviewDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* preview, DWORD* previewLength, LONG scheme,
                                LONG qFactor, LONG colorRes, CodecRowsDone onRows, void* context)
{
    ++g_calls.previewCalls;
    // The preview overwrites the recorded input and settings but not compressCalls. The
    // decompression that follows gets a null stream and 0 length, and counts in decompressCalls.
    g_calls.compressInputHandle = dib;
    g_calls.compressLength = dibLength;
    g_calls.scheme = scheme;
    g_calls.qFactor = qFactor;
    return CodecDecompressDib(nullptr, 0, preview, previewLength, colorRes, onRows, context);
}

extern "C" LONG CodecDecompressDib(HGLOBAL stream, DWORD streamLength, HGLOBAL* dib, DWORD* dibLength, LONG colorRes,
                                   CodecRowsDone onRows, void* context)
{
    // This is recorded before decompressing, whether or not a block comes back.
    g_calls.rowsListener = onRows != nullptr;
    const LONG result = Decompress(stream, streamLength, dib, dibLength, colorRes, true);
    // A block handed out was being filled: its one row is announced.
    if (onRows && *dib) {
        const auto* image = static_cast<const BYTE*>(GlobalLock(*dib));
        // This runs whatever result was scripted, as long as *dib is non-null, and it passes the
        // reported length, not the block size.
        onRows(context, image, *dibLength, 1);
        GlobalUnlock(*dib);
    }
    return result;
}
