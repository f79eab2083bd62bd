// What the imaging library lets tests and leak checks observe.
#pragma once

#include <cstddef>

// libjpeg's large blocks given a mapping of their own: how many so far, how many live.
struct MappedCodingBlocks {
    std::size_t made = 0;
    std::size_t live = 0;
};
MappedCodingBlocks MappedCodingBlockCounts();
