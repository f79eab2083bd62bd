// The files a run writes: the compressed stream and the preview as a bitmap file.
#pragma once

#include "dib.h"
#include "dib_compare.h"

#include <cstddef>
#include <string>

// False when the file cannot be written in full.
bool WriteBytes(const std::string& path, const BYTE* data, std::size_t size);
// Writes a packed DIB of `length` bytes as a bitmap file while its rows are still being
// written, top row first: each batch of rows once `wait` says it is complete, then the
// file header and the DIB's header (completed as NormalizeDibHeader does) and colour
// table. False, with no file left, when it cannot be written in full or `wait` refuses.
bool WriteBitmapFileFollowing(const std::string& path, const BYTE* dib, std::size_t length, const RowWait& wait);
