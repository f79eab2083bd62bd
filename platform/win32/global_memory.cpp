#include "global_memory.h"
#include "huge_page_mapping.h"
#include "win32_test_hooks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Large blocks get a mapping of their own, so that growing them is a remap of pages
// rather than a copy: reading a file chunk by chunk then stays linear in its size.
constexpr std::size_t kMappedThreshold = 256 * 1024;

class BlockStorage {
public:
    BlockStorage() = default;
    BlockStorage(const BlockStorage&) = delete;
    BlockStorage& operator=(const BlockStorage&) = delete;
    ~BlockStorage() { Release(); }

    std::byte* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

    // Bytes beyond the old size read as zero afterwards. Without mayMove the data stays
    // at its address or the call fails.
    bool Resize(std::size_t bytes, bool mayMove)
    {
        if (bytes == 0) {
            if (!mayMove && m_data)
                return Shrink(0);
            Release();
            return true;
        }
        if (bytes < m_size)
            return Shrink(bytes);
        if (bytes <= m_capacity) {
            m_size = bytes; // the spare capacity is zero already
            return true;
        }
        if (m_mapped)
            return GrowMapping(bytes, mayMove);
        if (!mayMove && m_data)
            return false;
        return bytes >= kMappedThreshold ? MoveToMapping(bytes) : GrowOnHeap(bytes);
    }

private:
    // Everything between the size and the capacity is kept zero, so that growing within
    // the capacity costs nothing.
    bool Shrink(std::size_t bytes)
    {
        if (m_mapped && bytes > 0 && PageRounded(bytes) < m_capacity) {
            // Give surplus pages back; a shrinking remap never moves.
            void* kept = mremap(m_data, m_capacity, PageRounded(bytes), 0);
            if (kept != MAP_FAILED)
                m_capacity = PageRounded(bytes);
        }
        std::memset(m_data + bytes, 0, std::min(m_size, m_capacity) - bytes);
        m_size = bytes;
        return true;
    }

    // The mapping is reserved at twice its capacity or more, so that a block grown step
    // by step (a file read in chunks) is remapped a logarithmic number of times rather
    // than once per step; pages never touched cost no memory.
    bool GrowMapping(std::size_t bytes, bool mayMove)
    {
        const int flags = mayMove ? MREMAP_MAYMOVE : 0;
        const std::size_t needed = PageRounded(bytes);
        std::size_t reserved = std::max(needed, std::min(2 * m_capacity, PageRounded(kGlobalMaxBlockSize)));
        void* grown = mremap(m_data, m_capacity, reserved, flags);
        if (grown == MAP_FAILED && reserved > needed) {
            reserved = needed;
            grown = mremap(m_data, m_capacity, reserved, flags);
        }
        if (grown == MAP_FAILED)
            return false;
        m_data = static_cast<std::byte*>(grown);
        m_capacity = reserved;
        m_size = bytes;
        return true;
    }

    bool MoveToMapping(std::size_t bytes)
    {
        void* mapping = MapForHugePages(PageRounded(bytes));
        if (!mapping)
            return false;
        if (m_size)
            std::memcpy(mapping, m_data, m_size);
        Release();
        m_data = static_cast<std::byte*>(mapping);
        m_capacity = PageRounded(bytes);
        m_size = bytes;
        m_mapped = true;
        return true;
    }

    bool GrowOnHeap(std::size_t bytes)
    {
        void* grown = std::realloc(m_data, bytes);
        if (!grown)
            return false;
        m_data = static_cast<std::byte*>(grown);
        std::memset(m_data + m_size, 0, bytes - m_size);
        m_capacity = m_size = bytes;
        return true;
    }

    void Release()
    {
        if (m_mapped)
            munmap(m_data, m_capacity);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_mapped = false;
    }

    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
};

struct Block {
    BlockStorage storage;
    unsigned lockCount = 0;
};

class BlockTable {
public:
    HGLOBAL Add(std::size_t bytes)
    {
        std::lock_guard guard(m_mutex);
        const std::uintptr_t key = m_nextKey;
        auto [it, inserted] = m_blocks.try_emplace(key);
        if (!it->second.storage.Resize(bytes, true)) {
            m_blocks.erase(it);
            return nullptr;
        }
        m_nextKey += kKeyStep;
        return reinterpret_cast<HGLOBAL>(key);
    }

    template <typename Action>
    auto With(HGLOBAL mem, Action action, decltype(action(std::declval<Block&>())) unknown)
    {
        std::lock_guard guard(m_mutex);
        auto it = m_blocks.find(reinterpret_cast<std::uintptr_t>(mem));
        return it == m_blocks.end() ? unknown : action(it->second);
    }

    bool Remove(HGLOBAL mem)
    {
        std::lock_guard guard(m_mutex);
        return m_blocks.erase(reinterpret_cast<std::uintptr_t>(mem)) == 1;
    }

    const BYTE* LockedBlockEnd(const void* address)
    {
        std::lock_guard guard(m_mutex);
        const auto* at = static_cast<const std::byte*>(address);
        for (const auto& [key, block] : m_blocks) {
            const std::byte* start = block.storage.Data();
            if (block.lockCount > 0 && start && at >= start && at < start + block.storage.Size())
                return reinterpret_cast<const BYTE*>(start + block.storage.Size());
        }
        return nullptr;
    }

    std::size_t Count()
    {
        std::lock_guard guard(m_mutex);
        return m_blocks.size();
    }

private:
    // Keys start far from address 0 and step by 16; they are never reused.
    static constexpr std::uintptr_t kKeyStep = 16;
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, Block> m_blocks;
    std::uintptr_t m_nextKey = 0x10000;
};

BlockTable& Table()
{
    static BlockTable table;
    return table;
}

} // namespace

HGLOBAL GlobalAlloc(UINT /*flags*/, SIZE_T bytes)
{
    if (bytes > kGlobalMaxBlockSize)
        return nullptr;
    return Table().Add(bytes);
}

LPVOID GlobalLock(HGLOBAL mem)
{
    return Table().With(
        mem,
        [](Block& block) -> LPVOID {
            if (block.storage.Size() == 0)
                return nullptr;
            ++block.lockCount;
            return block.storage.Data();
        },
        nullptr);
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    return Table().With(
        mem,
        [](Block& block) -> BOOL {
            if (block.lockCount == 0)
                return FALSE;
            --block.lockCount;
            return block.lockCount > 0 ? TRUE : FALSE;
        },
        FALSE);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT /*flags*/)
{
    if (bytes > kGlobalMaxBlockSize)
        return nullptr;
    return Table().With(
        mem,
        [mem, bytes](Block& block) -> HGLOBAL {
            return block.storage.Resize(bytes, block.lockCount == 0) ? mem : nullptr;
        },
        nullptr);
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    return Table().With(
        mem, [](Block& block) -> SIZE_T { return block.storage.Size(); }, SIZE_T{0});
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    return Table().Remove(mem) ? nullptr : mem;
}

const BYTE* GlobalLockedBlockEnd(const void* address)
{
    return Table().LockedBlockEnd(address);
}

std::size_t GlobalLiveBlockCount()
{
    return Table().Count();
}
