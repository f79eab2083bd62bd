/*
 * Converts between JPEG streams and Windows bitmaps through libjpeg, writing into movable
 * global-memory blocks. Each entry point installs ErrorManager and calls setjmp before any libjpeg
 * work. Every failure after that comes back to the setjmp point by longjmp: libjpeg's error exit,
 * a warning, too many scans, or a check made here through FailWith. The handler destroys the codec
 * object, frees the block and returns the recorded code. EncodeJpeg feeds rows from a DibRowReader
 * into BlockDestination, which doubles as it fills. DecodeJpeg sizes one block up front, writes
 * the BMP headers and colour table into it, then lets ReadRows place scanlines bottom-up.
 */
#include "jpeg_codec.h"

#include "bitmap_layout.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// A progressive stream can ask for any number of scans; each costs a pass over the image.
constexpr int kMaxScans = 500;

// libjpeg reports failures by calling error_exit, which must not return: it jumps back
// to the setjmp of the function that started the work, with the result code to give.
struct ErrorManager {
    // Must stay the first member: libjpeg holds only &pub, and the callbacks cast cinfo->err back
    // to ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // The code the setjmp handler returns; UseErrorManager sets the default and FailWith may
    // replace it.
    LONG failure;
};

// Used for failures detected here rather than by libjpeg, so a specific code replaces the default
// before the jump.
[[noreturn]] void FailWith(j_common_ptr cinfo, LONG failure)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->failure = failure;
    std::longjmp(errors->jump, 1);
}

// libjpeg's own fatal errors keep the default code set by UseErrorManager, for example
// IMGTK_E_JPEG_CORRUPT while decoding.
[[noreturn]] void ExitOnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

// Warnings mean corrupt data; going on would only paint grey over what is missing.
void StopOnWarning(j_common_ptr cinfo, int level)
{
    // libjpeg passes level -1 for warnings and 0 or more for trace messages, so only warnings stop
    // the work and trace messages are dropped.
    if (level < 0)
        ExitOnError(cinfo);
}

// Replaces the standard output_message so nothing is written to stderr.
void Silent(j_common_ptr) {}

void UseErrorManager(ErrorManager& errors, LONG failure)
{
    // jpeg_std_error fills every field, so it must run before the three handlers are overridden.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ExitOnError;
    errors.pub.emit_message = StopOnWarning;
    errors.pub.output_message = Silent;
    errors.failure = failure;
}

void LimitScans(j_common_ptr cinfo)
{
    // The progress monitor serves both directions, so the cast is made only for a decompressor;
    // scan 501 of a progressive stream fails with IMGTK_E_JPEG_TOO_LARGE.
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        FailWith(cinfo, IMGTK_E_JPEG_TOO_LARGE);
}

// Compressed data goes straight into a movable block that doubles as it fills.
struct BlockDestination {
    // First member, so DestinationOf can cast cinfo->dest back.
    jpeg_destination_mgr pub;
    HGLOBAL block;
    BYTE* data;
    // Bytes in the block; set by the caller before compression starts and doubled by each
    // GrowDestination.
    std::size_t capacity;
};

BlockDestination* DestinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<BlockDestination*>(cinfo->dest);
}

void StartDestination(j_compress_ptr cinfo)
{
    BlockDestination* dest = DestinationOf(cinfo);
    // If allocation succeeds but the lock fails, block stays set and data null, so
    // ReleaseDestination frees it without unlocking.
    dest->block = GlobalAlloc(GMEM_MOVEABLE, dest->capacity);
    dest->data = dest->block ? static_cast<BYTE*>(GlobalLock(dest->block)) : nullptr;
    if (!dest->data)
        FailWith(reinterpret_cast<j_common_ptr>(cinfo), IMGTK_E_NO_MEMORY);
    dest->pub.next_output_byte = dest->data;
    dest->pub.free_in_buffer = dest->capacity;
}

// libjpeg calls this only once free_in_buffer is zero, so all capacity bytes hold output and
// writing resumes just past them; at 64 KiB the block becomes 128 KiB, next_output_byte points at
// offset 65536 and 65536 bytes are free.
boolean GrowDestination(j_compress_ptr cinfo)
{
    BlockDestination* dest = DestinationOf(cinfo);
    // The lock is dropped before GlobalReAlloc because the block may move; data is cleared at once
    // so a failure jump does not unlock it again.
    GlobalUnlock(dest->block);
    dest->data = nullptr;
    // The half-limit test keeps capacity * 2 within kGlobalMaxBlockSize and from overflowing; when
    // GlobalReAlloc fails the old block remains valid and ReleaseDestination frees it.
    if (dest->capacity > kGlobalMaxBlockSize / 2 || !GlobalReAlloc(dest->block, dest->capacity * 2, GMEM_MOVEABLE))
        FailWith(reinterpret_cast<j_common_ptr>(cinfo), IMGTK_E_NO_MEMORY);
    dest->data = static_cast<BYTE*>(GlobalLock(dest->block));
    if (!dest->data)
        FailWith(reinterpret_cast<j_common_ptr>(cinfo), IMGTK_E_NO_MEMORY);
    dest->pub.next_output_byte = dest->data + dest->capacity;
    dest->pub.free_in_buffer = dest->capacity;
    // Doubled last, because the two lines above use the old capacity as both offset and free
    // space.
    dest->capacity *= 2;
    return TRUE;
}

// Nothing to flush: the bytes are already in the block, and EncodeJpeg derives the length from
// free_in_buffer.
void FinishDestination(j_compress_ptr) {}

void ReleaseDestination(BlockDestination& dest)
{
    // data is non-null only while the block is locked.
    if (dest.data)
        GlobalUnlock(dest.block);
    if (dest.block)
        GlobalFree(dest.block);
}

void SetSampling(jpeg_compress_struct& cinfo, ChromaSampling sampling)
{
    // Sampling is set through luma's factors: Full gives 1x1, Horizontal 2x1, Both 2x2, while
    // every chroma component stays 1x1, so chroma keeps all, half or a quarter of luma's samples.
    cinfo.comp_info[0].h_samp_factor = sampling == ChromaSampling::Full ? 1 : 2;
    cinfo.comp_info[0].v_samp_factor = sampling == ChromaSampling::Both ? 2 : 1;
    for (int c = 1; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
}

// Writes the headers of a bottom-up image: the file header first when `form` asks for
// one, then the info header. Returns where the colour table goes.
BYTE* WriteBmpHeaders(BYTE* output, BmpForm form, std::size_t total, std::uint32_t width, std::uint32_t height,
                      WORD bitCount, std::uint32_t entries, std::uint32_t imageBytes)
{
    BYTE* info = output;
    if (form == BmpForm::File) {
        // The pixel-data offset counts both headers plus 4 bytes per colour-table entry.
        WriteBitmapFileHeader(output, static_cast<DWORD>(total), kFileHeaderSize + kInfoHeaderSize + entries * 4);
        info += kFileHeaderSize;
    }
    WriteLE32(info, kInfoHeaderSize);
    WriteLE32(info + kBiWidth, width);
    // A positive height marks the rows as bottom-up, matching where ReadRows puts them.
    WriteLE32(info + kBiHeight, height);
    WriteLE16(info + kBiPlanes, 1);
    WriteLE16(info + kBiBitCount, bitCount);
    WriteLE32(info + kBiSizeImage, imageBytes);
    WriteLE32(info + kBiXPelsPerMeter, 2835); // 72 dots per inch
    WriteLE32(info + kBiYPelsPerMeter, 2835);
    WriteLE32(info + kBiClrUsed, entries);
    return info + kInfoHeaderSize;
}

// Where decoded rows go: the pixel rows of a bottom-up image, and who hears of them.
struct RowTarget {
    BYTE* bits;
    std::uint64_t stride;
    JDIMENSION height;
    const BYTE* image;
    std::size_t imageLength;
    const RowsListener& listener;
};

void ReadRows(jpeg_decompress_struct& cinfo, const RowTarget& target)
{
    JSAMPROW rows[16];
    // jpeg_read_scanlines may return fewer rows than asked, so the loop follows output_scanline
    // rather than count and recomputes each batch.
    while (cinfo.output_scanline < target.height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, target.height - first);
        for (JDIMENSION k = 0; k < count; ++k)
            rows[k] = target.bits + (target.height - 1 - (first + k)) * target.stride;
        jpeg_read_scanlines(&cinfo, rows, count);
        // After each batch the listener gets the whole block, its length and the number of
        // scanlines done so far.
        if (target.listener.onRows)
            target.listener.onRows(target.listener.context, target.image, static_cast<DWORD>(target.imageLength),
                                   static_cast<LONG>(cinfo.output_scanline));
    }
}

} // namespace

LONG EncodeJpeg(const DibFormat& format, const DibRowReader& rows, const JpegSettings& settings, HGLOBAL* stream,
                DWORD* streamLength)
{
    // Grey sources encode as Gray8; others use the reader's native layout when it has one, else
    // each row is converted to Bgr24 in scratch.
    const bool gray = rows.IsGray();
    const std::optional<PixelLayout> native = gray ? std::nullopt : rows.NativeLayout();
    const PixelLayout layout = gray ? PixelLayout::Gray8 : native.value_or(PixelLayout::Bgr24);
    std::vector<BYTE> scratch;
    if (!native)
        scratch.resize(static_cast<std::size_t>(format.width) * BytesPerPixel(layout));

    jpeg_compress_struct cinfo{};
    ErrorManager errors;
    BlockDestination dest{};
    // Typical streams are a small fraction of the raw pixels; the block doubles if not.
    dest.capacity = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(format.width) * format.height / 8);
    UseErrorManager(errors, IMGTK_E_JPEG_ENCODE);
    cinfo.err = &errors.pub;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        ReleaseDestination(dest);
        return errors.failure;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = StartDestination;
    dest.pub.empty_output_buffer = GrowDestination;
    dest.pub.term_destination = FinishDestination;
    cinfo.dest = &dest.pub;

    cinfo.image_width = static_cast<JDIMENSION>(format.width);
    cinfo.image_height = static_cast<JDIMENSION>(format.height);
    cinfo.input_components = static_cast<int>(BytesPerPixel(layout));
    cinfo.in_color_space = layout == PixelLayout::Gray8    ? JCS_GRAYSCALE
                           : layout == PixelLayout::Bgrx32 ? JCS_EXT_BGRX
                                                           : JCS_EXT_BGR;
    // jpeg_set_defaults resets quality, sampling and progression, so it must come before the
    // settings below.
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline quantisation tables, keeping every table value within 8 bits.
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    cinfo.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
    if (!gray)
        SetSampling(cinfo, settings.sampling);
    if (settings.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);

    for (std::int32_t y = 0; y < format.height; ++y) {
        JSAMPROW row = nullptr;
        if (native) {
            // jpeg_write_scanlines takes non-const rows but only reads them.
            row = const_cast<JSAMPROW>(rows.NativeRow(y));
        } else {
            if (rows.ConvertRow(y, layout, scratch.data()) != DibError::None)
                FailWith(reinterpret_cast<j_common_ptr>(&cinfo), IMGTK_E_BMP_PALETTE_INDEX);
            row = scratch.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // term_destination does not touch the buffer, so the stream length is the capacity minus the
    // unused tail.
    const std::size_t length = dest.capacity - dest.pub.free_in_buffer;
    jpeg_destroy_compress(&cinfo);

    // The block leaves unlocked and becomes the caller's to free.
    GlobalUnlock(dest.block);
    GlobalReAlloc(dest.block, length, GMEM_MOVEABLE); // shrinking never fails or moves data
    *stream = dest.block;
    *streamLength = static_cast<DWORD>(length);
    return IMGTK_OK;
}

LONG DecodeJpeg(const BYTE* data, std::size_t size, LONG colorRes, BmpForm form, HGLOBAL* output, DWORD* outputLength,
                const RowsListener& listener)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    // Volatile: assigned after setjmp and read again after a jump back to it.
    HGLOBAL volatile block = nullptr;
    UseErrorManager(errors, IMGTK_E_JPEG_CORRUPT);
    cinfo.err = &errors.pub;
    // If the block already exists, the listener is told with a null image, zero length and -1 rows
    // before the block is freed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (block) {
            if (listener.onRows)
                listener.onRows(listener.context, nullptr, 0, -1);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return errors.failure;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // TRUE requires an image, so a tables-only stream fails through error_exit.
    jpeg_read_header(&cinfo, TRUE);
    // Checked in 64 bits, before start_decompress allocates anything for the image.
    if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kDibMaxPixels)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), IMGTK_E_JPEG_TOO_LARGE);

    const bool grayStream = cinfo.num_components == 1;
    // colorRes 8 gives a palette of up to 256 colours chosen over two passes with Floyd-Steinberg
    // dithering; colorRes 0 keeps a grey stream grey; any other case gives 24-bit BGR, so a grey
    // stream with colorRes 24 decodes to 24-bit.
    if (colorRes == 8) {
        cinfo.out_color_space = grayStream ? JCS_GRAYSCALE : JCS_RGB;
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = 256;
        cinfo.two_pass_quantize = TRUE;
        cinfo.dither_mode = JDITHER_FS;
    } else {
        cinfo.out_color_space = grayStream && colorRes == 0 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    }
    jpeg_start_decompress(&cinfo);

    // 8-bit with a palette when quantised or grey: grey gets a 256-entry ramp, a quantised image
    // as many entries as libjpeg chose.
    const bool indexed = cinfo.quantize_colors || cinfo.out_color_space == JCS_GRAYSCALE;
    const WORD bitCount = indexed ? 8 : 24;
    const std::uint32_t entries = cinfo.quantize_colors ? static_cast<std::uint32_t>(cinfo.actual_number_of_colors)
                                  : indexed             ? 256u
                                                        : 0u;
    const std::uint64_t stride = DibRowStride(bitCount, cinfo.output_width);
    const std::uint64_t imageBytes = stride * cinfo.output_height;
    const std::uint64_t fileHeader = form == BmpForm::File ? kFileHeaderSize : 0;
    // Sizes are summed in 64 bits and checked against kGlobalMaxBlockSize before the size_t and
    // DWORD casts below.
    const std::uint64_t total = fileHeader + kInfoHeaderSize + entries * 4 + imageBytes;
    if (total > kGlobalMaxBlockSize)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), IMGTK_E_JPEG_TOO_LARGE);
    block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(total));
    BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        GlobalFree(block);
        // Cleared before the jump so the handler does not unlock or free it a second time.
        block = nullptr;
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), IMGTK_E_NO_MEMORY);
    }
    BYTE* table = WriteBmpHeaders(bytes, form, static_cast<std::size_t>(total), cinfo.output_width, cinfo.output_height,
                                  bitCount, entries, static_cast<std::uint32_t>(imageBytes));
    for (std::uint32_t i = 0; i < entries; ++i) {
        BYTE* entry = table + 4 * i;
        if (cinfo.quantize_colors) {
            // A grey quantised image has one colormap row, so last is 0 and all three bytes come
            // from it; a colour one has three rows in R, G, B order.
            const int last = cinfo.out_color_components - 1;
            entry[0] = cinfo.colormap[last][i];             // blue
            entry[1] = cinfo.colormap[last > 0 ? 1 : 0][i]; // green
            entry[2] = cinfo.colormap[0][i];                // red
        } else {
            // Grey ramp: entry 0 black, entry 255 white.
            entry[0] = entry[1] = entry[2] = static_cast<BYTE>(i);
        }
    }

    // Rows go straight into the block, bottom row last in the stream, first in the image.
    ReadRows(cinfo,
             {table + entries * 4, stride, cinfo.output_height, bytes, static_cast<std::size_t>(total), listener});
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Handed back unlocked; the caller owns the block.
    GlobalUnlock(block);
    *output = block;
    *outputLength = static_cast<DWORD>(total);
    return IMGTK_OK;
}
