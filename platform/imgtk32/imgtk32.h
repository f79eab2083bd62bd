// The imaging library: a Windows bitmap file in memory to a JPEG stream and back.
//
// Both entries return 0 on success and one of the negative codes below on failure. They
// never free or change their input block. On success the output handle holds a new
// movable memory block (from the Win32 core's allocator) that the caller owns and frees
// with GlobalFree, and the output length holds the length of its content; on failure
// the output handle is left null.
//
// CodecCompress(bmpFile, bmpLength, &stream, &streamLength, scheme, qFactor)
//   bmpFile   a "BM" file: 14-byte file header, then a DIB (core, info, OS/2 2.x, v4 or
//             v5 header; 1/4/8/16/24/32 bits; RLE4, RLE8, colour masks; top-down rows;
//             for 1, 4 and 8 bits at most 2^bits colour-table entries count). The pixels
//             start at bfOffBits, or right after the colour table when bfOffBits points
//             into the header or the table.
//   bmpLength bytes of the file that may be read; at most GlobalSize(bmpFile).
//   scheme    10  baseline JPEG, 4:4:4 chroma
//             23  baseline JPEG, 4:2:2 chroma
//             21  baseline JPEG, 4:2:0 chroma
//             20  progressive JPEG, 4:2:0 chroma
//             All use optimised Huffman tables. Images whose colours are all grey are
//             coded with one component.
//   qFactor   low = best quality. Schemes 10, 23, 21: 1..255, JPEG quality
//             round(100 - (qFactor - 2) * 99 / 253) clamped to 1..100.
//             Scheme 20: 1..100, JPEG quality 101 - qFactor.
//   The stream is a standard JFIF stream; its block is exactly streamLength bytes.
//
// CodecDecompress(stream, streamLength, &bmpFile, &bmpLength, colorRes)
//   streamLength bytes of the block that may be read (trailing bytes after the end of
//                the stream are ignored); at most GlobalSize(stream).
//   colorRes  0   the stream's own: 24-bit, or 8-bit grey for a one-component stream
//             8   at most 256 colours, by a two-pass quantiser with Floyd-Steinberg
//                 dithering
//             24  24-bit
//   The result is a bottom-up "BM" file with a 40-byte info header, exact biSizeImage,
//   biClrUsed = the number of colour-table entries and biClrImportant = 0; its block is
//   exactly bmpLength bytes.
//
// CodecCompressDib(dib, dibLength, &stream, &streamLength, scheme, qFactor)
//   The same from a packed DIB (no file header; the pixels right after the colour table
//   or masks), so that a caller holding one neither copies nor moves it.
//
// CodecDecompressDib(stream, streamLength, &dib, &dibLength, colorRes, onRows, context)
//   The same, giving the packed DIB that CodecDecompress's file holds after its file
//   header, so that the caller need not move it out. onRows, when not null, lets the
//   caller read the image while it is decoded: it is called on the decoding thread as
//   rows are completed, onRows(context, image, imageLength, rows), with the image being
//   filled (header and colour table written, locked in place) and how many of its rows,
//   counted from the top, are complete. When decoding fails once the image is made, it
//   is called once more with a null image and rows = -1 before the image is freed: the
//   caller must have stopped reading it when that call returns.
//
// CodecPreviewDib(dib, dibLength, &preview, &previewLength, scheme, qFactor, colorRes,
//                 onRows, context)
//   The packed DIB that CodecDecompressDib makes of the stream CodecCompressDib makes,
//   without making that stream: the same coefficients are coded baseline in one pass with
//   standard Huffman tables, which decodes without a whole-image buffer (a progressive
//   stream needs one, and decodes several times slower). Takes what those two take and
//   tells onRows likewise.
//
// CodecJpegQuality(scheme, qFactor)
//   The JPEG quality (1..100) CodecCompress codes the factor with; 0 when it would refuse
//   the scheme or the factor. Neighbouring factors that share a quality give one stream.
#pragma once

#include "win32.h"

enum ImgtkResult : LONG {
    IMGTK_OK = 0,
    IMGTK_E_ARGUMENT = -1,           // a null handle or output pointer
    IMGTK_E_HANDLE = -2,             // the input block cannot be locked, or the length exceeds it
    IMGTK_E_SCHEME = -3,             // scheme not 10, 23, 21 or 20
    IMGTK_E_QFACTOR = -4,            // quality factor outside the scheme's range
    IMGTK_E_COLORRES = -5,           // colour resolution not 0, 8 or 24
    IMGTK_E_NOT_BMP = -6,            // no "BM" mark, or shorter than a file header and a header size
                                     // (a packed DIB too short for its header size: IMGTK_E_BMP_HEADER)
    IMGTK_E_BMP_HEADER = -7,         // header size, plane count, bit count or compression not supported
    IMGTK_E_BMP_DIMENSIONS = -8,     // width or height of zero or less
    IMGTK_E_BMP_TOO_LARGE = -9,      // more than 2^28 pixels
    IMGTK_E_BMP_LAYOUT = -10,        // colour table, masks or bfOffBits beyond the file, or masks not contiguous
    IMGTK_E_BMP_TRUNCATED = -11,     // pixel rows beyond the file, or run-length data that
                                     // describes under a quarter of a large image
    IMGTK_E_BMP_PALETTE_INDEX = -12, // a pixel names a colour the table does not have
    IMGTK_E_JPEG_ENCODE = -13,       // the JPEG encoder failed
    IMGTK_E_JPEG_CORRUPT = -14,      // not a JPEG stream, or a corrupt or truncated one
    IMGTK_E_JPEG_TOO_LARGE = -15,    // a stream of more than 2^28 pixels or too many scans
    IMGTK_E_NO_MEMORY = -16,
};

extern "C" {
LONG CodecCompress(HGLOBAL bmpFile, DWORD bmpLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme, LONG qFactor);
LONG CodecDecompress(HGLOBAL stream, DWORD streamLength, HGLOBAL* bmpFile, DWORD* bmpLength, LONG colorRes);
LONG CodecCompressDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* stream, DWORD* streamLength, LONG scheme, LONG qFactor);
typedef void (*CodecRowsDone)(void* context, const BYTE* image, DWORD imageLength, LONG rows);
LONG CodecDecompressDib(HGLOBAL stream, DWORD streamLength, HGLOBAL* dib, DWORD* dibLength, LONG colorRes,
                        CodecRowsDone onRows, void* context);
LONG CodecPreviewDib(HGLOBAL dib, DWORD dibLength, HGLOBAL* preview, DWORD* previewLength, LONG scheme, LONG qFactor,
                     LONG colorRes, CodecRowsDone onRows, void* context);
LONG CodecJpegQuality(LONG scheme, LONG qFactor);
}
