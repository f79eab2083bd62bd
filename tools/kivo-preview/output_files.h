// The files a run writes: the compressed stream and the preview as a bitmap file.
#pragma once

#include "dib.h"

#include <cstddef>
#include <string>

// False when the file cannot be written in full.
bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size);
// Writes a packed DIB as a bitmap file: a file header, then header, table and rows
// straight from the block.
bool WriteBitmapFile(const std::string& path, HDIB dib);
