// What the drawing and help layers let tests observe: live drawing objects, a bitmap's
// pixels, and what the help viewer shows.
#pragma once

#include "gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QImage;

// Live palettes, bitmaps and contexts.
std::size_t GdiLiveObjectCount();
const QImage* BitmapImage(HBITMAP bitmap);

struct HelpViewerStatus {
    bool open = false;
    HWND owner = nullptr;
    std::string file;
    std::uintptr_t context = 0; // 0 for the contents page
    bool fileFound = false;
    bool topicFound = false;
    std::string text; // the visible text
};
HelpViewerStatus CurrentHelpViewer();
