// The GDI subset the program draws with: device contexts for painting a window, for
// memory bitmaps and for the screen; logical palettes; device bitmaps made from DIBs;
// stretched and plain copies. Handles are keys into one table of live objects, never
// addresses, and a stale handle is refused. The screen is true-colour, so palettes are
// kept and realised but colours are always exact.
#pragma once

#include "win32_types.h"

#include <cstddef>

class QPainter;
class QImage;

struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// A packed DIB's start, as the drawing functions take it; its bytes are read by field
// offset, never through this type's members.
struct BITMAPINFOHEADER;
struct BITMAPINFO;

inline constexpr DWORD CBM_INIT = 4;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

HPALETTE CreatePalette(const LOGPALETTE* palette);
// Selecting returns what was selected before (a stock palette at first).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// The number of entries mapped; GDI_ERROR for an unknown context.
UINT RealizePalette(HDC dc);

// Decodes the DIB whose header is at `header` and whose pixel rows start at `bits` into
// a new device bitmap. Both must lie inside one locked memory block, which bounds every
// read; a pixel naming a colour the table lacks shows black. Null on failure.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);

HDC CreateCompatibleDC(HDC dc);
// Selects a bitmap into a memory context; returns the one selected before (a stock
// bitmap at first), or null when the bitmap is selected elsewhere or a handle is unknown.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails (FALSE) for an object that is selected into a context.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC dc);

// The screen's context for a null window or the desktop window; give it back with ReleaseDC.
HWND GetDesktopWindow();
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

// Returns the previous mode; COLORONCOLOR stretches by nearest neighbour.
int SetStretchBltMode(HDC dc, int mode);
// Copies from a memory context. Destination parts whose source lies outside the source
// bitmap are left as they were.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop);

// Bridges for the framework: a context that paints through `painter` onto a device of
// `width` x `height` pixels, for the length of one paint.
HDC CreatePaintDC(QPainter* painter, int width, int height);
void DeletePaintDC(HDC dc);
