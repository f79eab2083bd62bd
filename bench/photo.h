// A photo-like 24-bit test image made in code, for the benchmarks.
#pragma once

#include "dib.h"

// A bottom-up 24-bit packed DIB of gradients with texture, so that its JPEG stream has
// the statistics of a photograph; the caller frees it. Null when memory runs out.
HDIB MakePhotoDib(int width, int height);
