// Comparing two images pixel by pixel.
#pragma once

#include "dib.h"

#include <optional>

// Peak signal-to-noise ratio in dB over the blue, green and red channels of two packed
// DIBs of the same size; infinity for identical pixels. Nullopt when either cannot be
// decoded or their sizes differ.
std::optional<double> DibPsnr(HDIB first, HDIB second);
