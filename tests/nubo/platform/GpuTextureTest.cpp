/*
 * Checks what GpuTexture::look() reports about a region cut from a larger picture: whether its
 * pixels are opaque, whether they are one colour, and which. Each case builds an atlas by
 * fromPixels, cuts the left half out by fromTexture and compares the answer with the table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nubo/platform/gpu/GpuTexture.h"

using namespace nubo;

namespace {

// Alpha is the top byte, then red, green, blue. kClear keeps its red bits under alpha 0, so it
// differs from kRed in alpha alone.
constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kHalf = 0x80FF0000u, kClear = 0x00FF0000u;

// A 6 x 3 picture whose right half (x >= 3) is the filler; the region looked at is the left
// half, so anything that leaks out of it shows.
TEST(GpuTexture, LookReadsOnlyItsRegion) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> left;  // 3 x 3, row by row
        std::uint32_t filler;
        bool opaque, uniform;
    };
    const std::vector<std::uint32_t> red(9, kRed);
    // The clear region holds nine equal pixels and is still expected not to be uniform.
    std::vector<std::uint32_t> mixed = red, last_half = red, clear(9, kClear);
    mixed[4] = kBlue;
    last_half[8] = kHalf;
    for (const Case& c : {Case{"one colour", red, kBlue, true, true}, Case{"one colour, clear beside", red, kClear, true, true},
                          Case{"two colours", mixed, kRed, true, false},
                          Case{"last pixel translucent", last_half, kRed, false, false},
                          Case{"all clear", clear, kRed, false, false}}) {
        std::vector<std::uint32_t> px(18, c.filler);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) px[static_cast<std::size_t>(y * 6 + x)] = c.left[static_cast<std::size_t>(y * 3 + x)];
        auto atlas = GpuTexture::fromPixels(6, 3, std::move(px), 1.0);
        auto region = GpuTexture::fromTexture(atlas, GpuRect{0, 0, 3, 3});
        ASSERT_TRUE(region) << c.what;
        const auto& look = region->look();
        EXPECT_EQ(look.opaque, c.opaque) << c.what;
        EXPECT_EQ(look.uniform, c.uniform) << c.what;
        // The colour is compared for uniform regions only.
        if (c.uniform) {
            EXPECT_EQ(look.colour, c.left[0]) << c.what;
        }
    }
}

} // namespace
