// The numbers the Image Information dialog reports about an image.
#pragma once

#include "dib.h"

// 2 to the power of the bits per pixel, from whichever field the header kind holds them
// in; 16777216 above 24 bits, since the count must stay a valid colour count. 0 when
// the block cannot be locked.
LONG OriginalColorCount(HDIB dib);

// compressed / original × 100 in double precision, truncated toward zero; 0 for an
// original size of 0.
DWORD CompressedPercentage(LONG originalSize, LONG compressedSize);
