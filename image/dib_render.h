// Putting a packed DIB on a device context: its logical palette, a device bitmap made
// from it, and painting it stretched or at actual size. Every paint makes its palette,
// bitmap and memory context afresh and deletes them before it returns.
#pragma once

#include "dib.h"
#include "gdi.h"

// The DIB's colour table as a logical palette; null without a colour table or on failure.
HPALETTE CreateDibPalette(HDIB dib);
// A bitmap compatible with the screen, made with `palette` (may be null) realised.
HBITMAP DibToBitmap(HDIB dib, HPALETTE palette);
// Scales the whole image to the rectangle, nearest neighbour.
void PaintDibStretched(HDC dc, LPRECT rect, HDIB dib);
// One image pixel per device pixel from the rectangle's top-left corner, cut off at its
// right and bottom edges; beyond the image the target keeps its background.
void PaintDibActual(HDC dc, LPRECT rect, HDIB dib);
