#include "bmp_builder.h"
#include "dib_compare.h"
#include "row_gate.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 9;
constexpr std::size_t kStride = 24; // 21 bytes of pixels, padded

Bytes Image(int seed)
{
    return MakeDib(
        Rgb24Spec(kWidth, kHeight, [seed](int x, int y, int c) { return (x * 31 + y * 17 + c * seed) % 256; }));
}

// A reader comparing row by row behind a writer that fills in one row at a time, top
// row first, gets what it gets once the image is whole: no row is read before it is
// written.
TEST(RowGateTest, ReadersFollowTheWriter)
{
    const Bytes original = Image(5);
    const Bytes finished = Image(11);
    Bytes growing = finished;
    const std::size_t bits = growing.size() - kStride * kHeight;
    std::memset(growing.data() + bits, 0, kStride * kHeight);
    RowGate gate;
    auto reader = std::async(std::launch::async, [&] {
        const RowGate::Image image = gate.WaitForImage();
        const DibBgrRows rows(image.bytes, image.length);
        return DibPsnr(DibBgrRows(original.data(), original.size()), rows,
                       [&](std::int32_t needed) { return gate.WaitFor(needed); });
    });
    for (int y = 0; y < kHeight; ++y) {
        if (y == 0)
            gate.Advance(growing.data(), growing.size(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::size_t at = bits + static_cast<std::size_t>(kHeight - 1 - y) * kStride;
        std::memcpy(growing.data() + at, finished.data() + at, kStride);
        gate.Advance(growing.data(), growing.size(), y + 1);
    }
    gate.Finish();
    const auto followed = reader.get();
    const auto after =
        DibPsnr(DibBgrRows(original.data(), original.size()), DibBgrRows(finished.data(), finished.size()), {});
    ASSERT_TRUE(after);
    EXPECT_EQ(followed, after);
}

// Giving the image up, or finishing short of a row, stops every reader waiting for rows.
TEST(RowGateTest, ReadersStopWhenTheImageIsGivenUpOrEndsShort)
{
    const Bytes image = Image(3);
    for (const bool givenUp : {true, false}) {
        RowGate gate;
        gate.Advance(image.data(), image.size(), 4);
        auto waiting = std::async(std::launch::async, [&] { return gate.WaitFor(6); });
        EXPECT_TRUE(gate.WaitFor(4));
        if (givenUp)
            gate.Advance(nullptr, 0, -1);
        else
            gate.Finish();
        EXPECT_FALSE(waiting.get());
        EXPECT_EQ(gate.WaitFor(4), !givenUp) << "rows already written stay readable unless the image is given up";
        EXPECT_EQ(gate.WaitForImage().bytes == nullptr, givenUp);
    }
    RowGate never;
    never.Finish();
    EXPECT_EQ(never.WaitForImage().bytes, nullptr);
    EXPECT_FALSE(never.WaitFor(1));
}

} // namespace
