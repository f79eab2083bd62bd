// The compress-then-decompress round trip that gives an image's compressed size and
// its preview, through the imaging library's CodecCompress and CodecDecompress.
#pragma once

#include "compression_settings.h"
#include "dib.h"

#include <functional>

// Sees the compressed stream of a round trip before it is decompressed.
using StreamObserver = std::function<void(const BYTE* stream, std::size_t length)>;
// Sees a packed DIB's rows as they are decoded (see CodecDecompressDib): the image being
// filled and how many rows from the top are complete; a null image and -1 when no
// preview comes of it, after which the image may not be read.
using RowsObserver = std::function<void(const BYTE* image, std::size_t length, LONG rows)>;

// How images pass to and from the imaging library.
enum class CodecForm {
    // As bitmap files (CodecCompress, CodecDecompress): the original is copied behind a
    // file header, and the preview moved out of the file the library makes.
    BitmapFile,
    // As packed DIBs (CodecCompressDib, CodecDecompressDib): neither image is copied or
    // moved.
    PackedDib,
};

// Reloads the compression settings record from the store, then runs RoundTripDib with
// it. The original is neither changed nor freed; the caller owns the preview.
HDIB MakePreviewDib(HDIB original, LONG* compressedLength);
// The round trip with `settings`: the preview (header completed) or null.
// *compressedLength is the stream's length once compression succeeded, else 0.
// `onStream`, when given, sees the stream before it is decompressed.
HDIB RoundTripDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                  const StreamObserver& onStream = {}, CodecForm form = CodecForm::BitmapFile,
                  const RowsObserver& onRows = {});

// Compresses the original's whole block with the settings' format and qFactor; as a
// bitmap file, it is wrapped behind a file header (bfSize = block size + 14, bfOffBits
// where DibFindBits places the pixels). Null, with *compressedLength 0, when compression
// is off, the image has 1 to 15 colours, or anything fails. The original is not changed.
HGLOBAL CompressDib(HDIB original, const CompressionSettings& settings, LONG* compressedLength,
                    CodecForm form = CodecForm::BitmapFile);
// Decompresses a stream at `colorRes` into a packed DIB (as a bitmap file, moved to the
// start of the same block). Null when anything fails; the stream is not freed. `onRows`
// sees the rows as they come, with the packed DIB form only.
HDIB DecompressToDib(HGLOBAL stream, LONG colorRes, CodecForm form = CodecForm::BitmapFile,
                     const RowsObserver& onRows = {});
// The preview of the packed DIB form's round trip without its stream (CodecPreviewDib):
// the same picture, quicker to come by for a progressive scheme. Null when compression is
// off, the image has 1 to 15 colours, or anything fails; `onRows` as for DecompressToDib.
HDIB QuickPreviewDib(HDIB original, const CompressionSettings& settings, const RowsObserver& onRows = {});
