/*
 * Tests the GlobalAlloc family of functions. It covers live block counts, lock counting, zero
 * fill, the refusal of null, freed and foreign handles, handles never reused after a free, the
 * size cap, empty blocks, content kept across resizes, the alignment of large blocks and the
 * return of their address space, and in-place-only resizing while locked.
 */
#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Every allocation here asks to be moveable and zero-filled, and AllZero checks the zero fill.
constexpr UINT kFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Checks the half-open range [from, to); an empty range is true.
bool AllZero(const BYTE* data, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

class GlobalMemoryTest : public LeakCheckedTest {};

TEST_F(GlobalMemoryTest, AllocLockUnlockFreeCountsLiveBlocks)
{
    // Counts relative to the starting number, so other live blocks do not affect the result.
    const std::size_t before = GlobalLiveBlockCount();
    HGLOBAL block = GlobalAlloc(kFlags, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLiveBlockCount(), before + 1);
    EXPECT_EQ(GlobalSize(block), 100u);

    auto* data = static_cast<BYTE*>(GlobalLock(block));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(AllZero(data, 0, 100));
    // A second lock returns the same address and raises the lock count to two.
    EXPECT_EQ(GlobalLock(block), data) << "a locked block never moves";
    // GlobalUnlock returns TRUE while locks remain, and FALSE for the last one or when nothing is
    // locked.
    EXPECT_EQ(GlobalUnlock(block), TRUE) << "one lock still held";
    EXPECT_EQ(GlobalUnlock(block), FALSE) << "last lock released";
    EXPECT_EQ(GlobalUnlock(block), FALSE) << "not locked any more";

    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLiveBlockCount(), before);
}

TEST_F(GlobalMemoryTest, RefusesNullFreedAndForeignHandles)
{
    HGLOBAL freed = GlobalAlloc(kFlags, 16);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    int local = 0;
    const HGLOBAL foreign = reinterpret_cast<HGLOBAL>(&local);

    for (HGLOBAL bad : {HGLOBAL{}, freed, foreign}) {
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalUnlock(bad), FALSE);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalReAlloc(bad, 32, kFlags), nullptr);
        EXPECT_EQ(GlobalFree(bad), bad) << "failure returns the handle";
    }
    EXPECT_EQ(local, 0);
}

TEST_F(GlobalMemoryTest, NewHandlesNeverRepeatAFreedOne)
{
    HGLOBAL first = GlobalAlloc(kFlags, 8);
    GlobalFree(first);
    HGLOBAL second = GlobalAlloc(kFlags, 8);
    EXPECT_NE(first, second);
    // The freed handle stays invalid even after a new allocation.
    EXPECT_EQ(GlobalSize(first), 0u);
    GlobalFree(second);
}

TEST_F(GlobalMemoryTest, RefusesBlocksBeyondTheCap)
{
    EXPECT_EQ(GlobalAlloc(kFlags, kGlobalMaxBlockSize + 1), nullptr);
    HGLOBAL block = GlobalAlloc(kFlags, 4);
    // A refused reallocation leaves the block at its old size of 4.
    EXPECT_EQ(GlobalReAlloc(block, kGlobalMaxBlockSize + 1, kFlags), nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    GlobalFree(block);
}

TEST_F(GlobalMemoryTest, EmptyBlockExistsButCannotBeLocked)
{
    // A zero-byte block gets a handle and can be freed, but it has no memory to lock.
    HGLOBAL block = GlobalAlloc(kFlags, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

struct ResizeCase {
    const char* name;
    std::vector<std::size_t> sizes; // allocate the first, then reallocate to each in turn
};

class GlobalReAllocTest : public LeakCheckedTestWithParam<ResizeCase> {};

// Content survives every resize and every byte beyond the old size reads as zero, also
// after a shrink left old bytes in place, across the heap/mapping boundary and within
// the room a growing mapping reserves. The whole block is written after each resize.
TEST_P(GlobalReAllocTest, KeepsContentAndZeroFillsGrowth)
{
    // Allocates at the first size and fills it. Each later step reallocates, checks the kept
    // prefix and the zeroed tail, then refills the whole block.
    const auto& sizes = GetParam().sizes;
    HGLOBAL block = GlobalAlloc(kFlags, sizes.front());
    ASSERT_NE(block, nullptr);
    std::size_t previous = sizes.front();
    // Writes the pattern i·7+1 over the first size bytes, which the next step checks.
    auto fill = [&](std::size_t size) {
        auto* data = static_cast<BYTE*>(GlobalLock(block));
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<BYTE>(i * 7 + 1);
        GlobalUnlock(block);
    };
    fill(previous);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const std::size_t size = sizes[i];
        ASSERT_EQ(GlobalReAlloc(block, size, kFlags), block);
        ASSERT_EQ(GlobalSize(block), size);
        // Only bytes that both sizes cover must keep the pattern. For 1000→10→1000, 10 bytes are
        // kept, and bytes 10 to 999 must read zero even though the shrink left pattern bytes
        // there.
        const std::size_t intact = std::min(previous, size);
        auto* data = static_cast<BYTE*>(GlobalLock(block));
        // A resize to zero is skipped, because an empty block cannot be locked.
        if (size) {
            ASSERT_NE(data, nullptr);
            for (std::size_t b = 0; b < intact; ++b)
                ASSERT_EQ(data[b], static_cast<BYTE>(b * 7 + 1)) << "byte " << b;
            EXPECT_TRUE(AllZero(data, intact, size));
            GlobalUnlock(block);
            // Refills the whole new size so the next step checks all of it.
            fill(size);
        }
        previous = size;
    }
    GlobalFree(block);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlobalReAllocTest,
                         ::testing::Values(ResizeCase{"GrowSmall", {1, 2, 100, 32767}},
                                           ResizeCase{"ShrinkThenGrow", {1000, 10, 1000}},
                                           ResizeCase{"HeapToMapping", {32767, 65534, 300000, 2000000}},
                                           ResizeCase{"MappingShrinkThenGrow", {3000000, 5, 3000000}},
                                           ResizeCase{"MappingToHeap", {1000000, 100, 200}},
                                           ResizeCase{"MappingGrowsInSteps", {300000, 332767, 365534, 398301}},
                                           ResizeCase{"MappingShrinksWithinAPage", {300000, 400000, 350000, 352000}},
                                           ResizeCase{"ThroughEmpty", {50, 0, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process's address space in KiB.
std::size_t VirtualSize()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoul(line.substr(7));
    return 0;
}

// A large block starts on a 2 MiB boundary (so huge pages can back it), and freeing it
// gives back all the address space its placing took.
TEST_F(GlobalMemoryTest, LargeBlocksStartOnHugePagesAndGiveEverythingBack)
{
    const auto cycle = [] {
        // Allocates a 3 MiB block and returns the address its lock gave.
        HGLOBAL block = GlobalAlloc(kFlags, 3u << 20);
        const auto address = reinterpret_cast<std::uintptr_t>(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
        return address;
    };
    EXPECT_EQ(cycle() % (2u << 20), 0u);
    const std::size_t before = VirtualSize();
    for (int i = 0; i < 50; ++i)
        cycle();
    // Fifty 3 MiB cycles would add about 150 MiB if nothing were given back; less than 1024 KiB of
    // growth is allowed.
    EXPECT_LT(VirtualSize(), before + 1024) << "KiB";
}

TEST_F(GlobalMemoryTest, LockedBlockResizesOnlyInPlace)
{
    HGLOBAL block = GlobalAlloc(kFlags, 64);
    auto* data = static_cast<BYTE*>(GlobalLock(block));
    data[0] = 0xAB;
    // Still locked, so any resize must happen in place.
    EXPECT_EQ(GlobalReAlloc(block, 32, kFlags), block) << "shrinking never moves";
    EXPECT_EQ(GlobalReAlloc(block, 64, kFlags), block) << "growth within the old size stays";
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, kFlags), nullptr) << "would have to move";
    // The refused growth leaves the size at 64.
    EXPECT_EQ(GlobalSize(block), 64u);
    // The second lock, so two unlocks follow.
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(block)), data);
    EXPECT_EQ(data[0], 0xAB);
    GlobalUnlock(block);
    GlobalUnlock(block);
    // With no lock held, the block may move to grow, and the first byte comes along.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, kFlags), block) << "unlocked, it may move";
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(block))[0], 0xAB);
    GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace
