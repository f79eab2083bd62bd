// Anonymous mappings for large blocks, placed so that transparent huge pages can back
// them: filling a block then faults once per 2 MiB instead of once per page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

inline std::size_t PageRounded(std::size_t bytes)
{
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// A zero-filled mapping of `length` bytes (a whole number of pages) starting on a 2 MiB
// boundary, so that every whole 2 MiB stretch of it can be one huge page (the tail stays
// in small pages: nothing is taken beyond the length); null when there is no room.
inline void* MapForHugePages(std::size_t length)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    void* wide = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(wide);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(wide, aligned - start);
    if (const std::size_t tail = start + length + kHugePage - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
