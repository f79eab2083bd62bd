// libjpeg takes its large blocks (the whole-image coefficient buffers of optimised and
// progressive coding, a few bytes a pixel) from two functions of its system layer, which
// it calls through the dynamic linker. Defined here, they take the place of the plain
// malloc it ships with: a block of a few megabytes or more gets a mapping of its own in
// huge pages, so filling it faults 512 times less often. Smaller blocks stay on the heap.
#include "imgtk32_test_hooks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

struct jpeg_common_struct; // only passed through

namespace {

constexpr std::size_t kMappedBlock = 4u << 20;

std::atomic<std::size_t> g_mappedMade{0};
std::atomic<std::size_t> g_mappedLive{0};

// Whole pages only: rounded up to a huge page, the tail could take one that is hardly used.
std::size_t MappedLength(std::size_t size)
{
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

extern "C" void* jpeg_get_large(jpeg_common_struct*, std::size_t size)
{
    if (size < kMappedBlock)
        return std::malloc(size);
    void* block = mmap(nullptr, MappedLength(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr; // libjpeg reports the failure as out of memory
    madvise(block, MappedLength(size), MADV_HUGEPAGE);
    ++g_mappedMade;
    ++g_mappedLive;
    return block;
}

extern "C" void jpeg_free_large(jpeg_common_struct*, void* block, std::size_t size)
{
    if (size < kMappedBlock)
        std::free(block);
    else if (block && munmap(block, MappedLength(size)) == 0)
        --g_mappedLive;
}

MappedCodingBlocks MappedCodingBlockCounts()
{
    return {g_mappedMade.load(), g_mappedLive.load()};
}
