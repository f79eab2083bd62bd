// The compress-then-decompress round trip that gives an image's compressed size and
// its preview, through the imaging library's CodecCompress and CodecDecompress.
#pragma once

#include "compression_settings.h"
#include "dib.h"

#include <functional>

// Sees the compressed stream of a round trip before it is decompressed.
using StreamObserver = std::function<void(const BYTE* stream, std::size_t length)>;

// Where the in-memory BMP file handed to the library is built.
enum class FileWrapping {
    // In a new block holding a copy of the original's: the original is never touched.
    Copy,
    // In the original's own block, grown by the file header and restored afterwards: no
    // second copy of the image. The block must not be locked by anyone else meanwhile;
    // afterwards it holds the same bytes at the same size. Falls back to Copy when the
    // block cannot grow.
    InPlace,
};

// Reloads the compression settings record from the store, then runs RoundTripDib with
// it. The original is neither changed nor freed; the caller owns the preview.
HDIB MakePreviewDib(HDIB original, LONG* compressedLength);
// The round trip with `settings`: the preview (header completed) or null.
// *compressedLength is the stream's length once compression succeeded, else 0.
// `onStream`, when given, sees the stream before it is decompressed.
HDIB RoundTripDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                  const StreamObserver& onStream = {}, FileWrapping wrapping = FileWrapping::Copy);

// Wraps the original's whole block behind a file header (bfSize = block size + 14,
// bfOffBits where DibFindBits places the pixels) and compresses that file with the
// settings' format and qFactor. Null, with *compressedLength 0, when compression is off,
// the image has 1 to 15 colours, or anything fails.
HGLOBAL CompressDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                    FileWrapping wrapping = FileWrapping::Copy);
// Decompresses a stream at `colorRes` and turns the BMP file into a packed DIB in place,
// in the same block. Null when anything fails; the stream is not freed.
HDIB DecompressToDib(HGLOBAL stream, LONG colorRes);
