// libjpeg takes its large blocks (the whole-image coefficient buffers of optimised and
// progressive coding, a few bytes a pixel) from two functions of its system layer, which
// it calls through the dynamic linker. Defined here, they take the place of the plain
// malloc it ships with: a block of a few megabytes or more gets a mapping of its own in
// huge pages, so filling it faults 512 times less often. Smaller blocks stay on the heap.
#include "huge_page_mapping.h"
#include "imgtk32_test_hooks.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

struct jpeg_common_struct; // only passed through

namespace {

constexpr std::size_t kMappedBlock = 4u << 20;

std::atomic<std::size_t> g_mappedMade{0};
std::atomic<std::size_t> g_mappedLive{0};

} // namespace

extern "C" void* jpeg_get_large(jpeg_common_struct*, std::size_t size)
{
    if (size < kMappedBlock)
        return std::malloc(size);
    void* block = MapForHugePages(PageRounded(size));
    if (!block)
        return nullptr; // libjpeg reports the failure as out of memory
    ++g_mappedMade;
    ++g_mappedLive;
    return block;
}

extern "C" void jpeg_free_large(jpeg_common_struct*, void* block, std::size_t size)
{
    if (size < kMappedBlock)
        std::free(block);
    else if (block && munmap(block, PageRounded(size)) == 0)
        --g_mappedLive;
}

MappedCodingBlocks MappedCodingBlockCounts()
{
    return {g_mappedMade.load(), g_mappedLive.load()};
}
