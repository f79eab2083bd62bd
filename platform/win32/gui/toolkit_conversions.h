// Win32 values as the toolkit's: colours and icon images.
#pragma once

#include "resource_table.h"

#include <QColor>
#include <QImage>

inline QColor ToQColor(COLORREF color)
{
    // Only the red, green and blue channels are taken; the colour is fully opaque.
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

inline QImage ToQImage(const IconImage& icon)
{
    QImage picture(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            picture.setPixel(x, y, icon.argb[static_cast<std::size_t>(y) * icon.width + x]);
    return picture;
}
