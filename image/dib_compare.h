// Comparing two images pixel by pixel.
#pragma once

#include "block_lock.h"
#include "dib.h"
#include "dib_decoder.h"

#include <functional>
#include <optional>

// A DIB's pixel rows as blue, green, red bytes, whatever its layout, with its pixels where
// DibFindBits puts them. A block stays locked while this lives.
class DibBgrRows {
public:
    explicit DibBgrRows(HDIB dib);
    // A packed DIB of `length` bytes that stays where it is while this lives.
    DibBgrRows(const BYTE* dib, std::size_t length);

    bool Ok() const { return m_ok; }
    std::int32_t Width() const { return m_format.width; }
    std::int32_t Height() const { return m_format.height; }

    // Row y (0 = top): as stored when it already is blue, green, red, else converted into
    // `scratch` (3 bytes a pixel). Null when a pixel cannot be decoded. Safe on several
    // threads at once, each with its own scratch.
    const BYTE* Row(std::int32_t y, BYTE* scratch) const;

private:
    void Open(const BYTE* dib, std::size_t length);

    BlockLock m_lock;
    DibFormat m_format;
    DibRowReader m_rows;
    bool m_ok = false;
};

// Peak signal-to-noise ratio in dB over the blue, green and red channels of two packed
// DIBs of the same size; infinity for identical pixels. Nullopt when either cannot be
// decoded or their sizes differ.
std::optional<double> DibPsnr(HDIB first, HDIB second);

// Called before row y is read with y + 1 (the rows needed from the top); false stops the
// comparison, which then gives nullopt. For images whose rows are still being written.
using RowWait = std::function<bool(std::int32_t rows)>;
std::optional<double> DibPsnr(const DibBgrRows& first, const DibBgrRows& second, const RowWait& wait);
