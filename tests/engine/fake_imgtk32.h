// A scripted stand-in for the imaging library, linked into the pipeline tests in place
// of the real one: it records every call and answers as the script says.
#pragma once

#include "win32.h"

#include <cstdint>
#include <vector>

struct FakeCodecScript {
    LONG compressResult = 0;
    bool compressGivesBlock = true;
    std::size_t streamBlockSize = 100;
    DWORD streamLength = 80;

    LONG decompressResult = 0;
    bool decompressGivesBlock = true;
    std::vector<std::uint8_t> bmpFile; // content of the decompressed block
    std::size_t bmpBlockSize = 0;      // 0: the content's size
    DWORD bmpLength = 0;               // 0: the content's size
    // The packed-DIB entry gives the same less the first 14 bytes (none when shorter).
};

struct FakeCodecCalls {
    int compressCalls = 0;
    HGLOBAL compressInputHandle = nullptr;
    bool compressPackedDib = false;          // through CodecCompressDib
    std::vector<std::uint8_t> compressInput; // the in-memory BMP file (or DIB) as passed
    std::size_t compressInputBlockSize = 0;
    DWORD compressLength = 0;
    LONG scheme = 0;
    LONG qFactor = 0;
    bool compressOutputsPreset = false; // handle none and length 0 on entry

    int decompressCalls = 0;
    int previewCalls = 0;             // CodecPreviewDib, which also fills in the compression fields
    bool decompressPackedDib = false; // through CodecDecompressDib
    bool rowsListener = false;        // given one
    HGLOBAL decompressInput = nullptr;
    DWORD decompressLength = 0;
    LONG colorRes = 0;
    bool decompressOutputPreset = false;
};

FakeCodecScript& FakeScript();
FakeCodecCalls& FakeCalls();
void ResetFakeCodec();
