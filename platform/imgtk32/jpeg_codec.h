// The libjpeg-turbo side of the library. Every libjpeg call lives in jpeg_codec.cpp,
// where its error exits are caught and turned into result codes.
#pragma once

#include "dib_decoder.h"
#include "imgtk32.h"

enum class ChromaSampling { Full, Horizontal, Both }; // 4:4:4, 4:2:2, 4:2:0

struct JpegSettings {
    int quality = 75; // 1..100
    ChromaSampling sampling = ChromaSampling::Full;
    bool progressive = false;
    // Huffman tables fitted to the image, at the cost of a whole-image buffer and a
    // second pass; the coefficients, and so the decoded picture, are the same either way.
    bool optimizeCoding = true;
};

// Encodes the image into a new block of exactly the stream's length.
LONG EncodeJpeg(const DibFormat& format, const DibRowReader& rows, const JpegSettings& settings, HGLOBAL* stream,
                DWORD* streamLength);
// A decoded image: a bottom-up BMP file, or the packed DIB such a file holds after its
// file header (see imgtk32.h).
enum class BmpForm { File, PackedDib };

// Who is told of the rows as they are decoded (see CodecDecompressDib); none when null.
struct RowsListener {
    CodecRowsDone onRows = nullptr;
    void* context = nullptr;
};

// Decodes a stream into a new block holding the image in `form`.
LONG DecodeJpeg(const BYTE* data, std::size_t size, LONG colorRes, BmpForm form, HGLOBAL* output, DWORD* outputLength,
                const RowsListener& listener = {});
