// The compress-then-decompress round trip that gives an image's compressed size and
// its preview, through the imaging library's CodecCompress and CodecDecompress.
#pragma once

#include "compression_settings.h"
#include "dib.h"

#include <functional>

// Reloads the compression settings, then runs RoundTripDib. The original is neither
// changed nor freed; the caller owns the preview.
HDIB MakePreviewDib(HDIB original, LONG* compressedLength);
// The round trip with the settings record as it stands: the preview (header completed)
// or null. *compressedLength is the stream's length once compression succeeded, else 0.
// `onStream`, when given, sees the compressed stream before it is decompressed.
HDIB RoundTripDib(HDIB original, LONG* compressedLength,
                  const std::function<void(const BYTE* stream, std::size_t length)>& onStream = {});

// Wraps the original into an in-memory BMP file (block size + 14 bytes, bfOffBits where
// DibFindBits places the pixels) and compresses it with `format` and `qFactor`. Null,
// with *compressedLength 0, when compression is off, the image has 1 to 15 colours, or
// anything fails.
HGLOBAL CompressDib(HDIB original, LONG* compressedLength);
// Decompresses a stream at `colorRes` and turns the BMP file into a packed DIB in place,
// in the same block. Null when anything fails; the stream is not freed.
HDIB DecompressToDib(HGLOBAL stream);
