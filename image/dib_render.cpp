/*
 * Turns a packed DIB into GDI objects and paints them. CreateDibPalette copies the colour table
 * into a logical palette. DibToBitmap realises that palette on the screen DC and builds a device
 * bitmap from the header and bits. PaintDib makes both, selects them into a memory DC and copies
 * to the target, stretched or one to one, then undoes each selection before deleting anything.
 */
#include "dib_render.h"

#include "byte_order.h"

#include <cstdlib>

namespace {

enum class Fit { Stretched, Actual };

void PaintDib(HDC dc, LPRECT rect, HDIB dib, Fit fit)
{
    HPALETTE palette = CreateDibPalette(dib);
    HBITMAP bitmap = DibToBitmap(dib, palette);
    // Rows stored top-down have a negative height; the image is as tall either way.
    const int sourceHeight = fit == Fit::Stretched ? std::abs(DibHeight(dib)) : 0;
    const int sourceWidth = fit == Fit::Stretched ? DibWidth(dib) : 0;

    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    HPALETTE previousTargetPalette = nullptr;
    HPALETTE previousMemoryPalette = nullptr;
    if (palette) {
        // The palette is selected and realised in both contexts so that the memory bitmap's
        // colours and the target's map through the same entries.
        previousTargetPalette = SelectPalette(dc, palette, FALSE);
        previousMemoryPalette = SelectPalette(memory, palette, FALSE);
        RealizePalette(dc);
        RealizePalette(memory);
    }

    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (fit == Fit::Stretched) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    } else {
        BitBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, SRCCOPY);
    }

    // Selections are undone before deletion, since GDI does not delete an object still selected
    // into a context. SelectPalette on the target hands back this palette, which is deleted there.
    SelectObject(memory, previousBitmap);
    if (palette) {
        SelectPalette(memory, previousMemoryPalette, FALSE);
        DeleteObject(SelectPalette(dc, previousTargetPalette, FALSE));
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
}

} // namespace

HPALETTE CreateDibPalette(HDIB dib)
{
    if (!dib)
        return nullptr;
    auto* header = static_cast<const BYTE*>(GlobalLock(dib));
    if (!header)
        return nullptr;
    // A block that fails IsWellFormedDib is treated as having no colour table, so no palette is
    // made.
    const WORD entries = IsWellFormedDib(header, GlobalSize(dib)) ? DibNumColors(header) : 0;
    HGLOBAL block =
        entries ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 + 4 * static_cast<SIZE_T>(entries)) : nullptr;
    auto* logical = block ? static_cast<LOGPALETTE*>(GlobalLock(block)) : nullptr;
    HPALETTE palette = nullptr;
    if (logical) {
        logical->palVersion = 0x300;
        logical->palNumEntries = entries;
        const bool info = IsInfoHeader(header);
        // Colour-table entries are stored blue, green, red.
        const BYTE* table = header + (info ? kInfoHeaderSize : kCoreHeaderSize);
        for (WORD i = 0; i < entries; ++i) {
            const BYTE* entry = table + static_cast<std::size_t>(i) * (info ? 4 : 3);
            // PALETTEENTRY orders red, green, blue, flags. Stored bytes 0x10, 0x20, 0x30 give red
            // 0x30, green 0x20 and blue 0x10.
            logical->palPalEntry[i] = {entry[2], entry[1], entry[0], 0};
        }
        palette = CreatePalette(logical);
        GlobalUnlock(block);
    }
    if (block)
        GlobalFree(block);
    GlobalUnlock(dib);
    return palette;
}

HBITMAP DibToBitmap(HDIB dib, HPALETTE palette)
{
    if (!dib)
        return nullptr;
    auto* header = static_cast<const BYTE*>(GlobalLock(dib));
    if (!header)
        return nullptr;
    const BYTE* bits = DibFindBits(header);
    HDC screen = GetDC(nullptr);
    if (!screen) {
        GlobalUnlock(dib);
        return nullptr;
    }
    // The palette is realised on the screen DC before CreateDIBitmap so that the device bitmap's
    // colours are matched through it. The previous palette is put back afterwards.
    HPALETTE previous = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
    RealizePalette(screen);
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header);
    HBITMAP bitmap =
        CreateDIBitmap(screen, info, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    if (previous)
        SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    // With CBM_INIT the bits are taken into the bitmap during the call, so the block can be
    // unlocked now.
    GlobalUnlock(dib);
    return bitmap;
}

void PaintDibStretched(HDC dc, LPRECT rect, HDIB dib)
{
    PaintDib(dc, rect, dib, Fit::Stretched);
}

void PaintDibActual(HDC dc, LPRECT rect, HDIB dib)
{
    PaintDib(dc, rect, dib, Fit::Actual);
}
