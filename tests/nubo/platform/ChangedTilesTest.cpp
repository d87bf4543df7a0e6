/*
 * Checks which 16-pixel tiles ChangedTiles reports when a frame is compared with what it took in
 * before. The tests reset it to a 40 by 21 frame, hand it the whole picture once as the base, then
 * edit the pixel buffer or leave it alone and compare the rectangles from the next update. The
 * order of updates matters, since one update changes what the following one finds.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "nubo/platform/vector/ChangedTiles.h"

using namespace nubo;

namespace {

// Not whole tiles either way: the right-hand column and the bottom row of tiles are cut short.
constexpr int kW = 40, kH = 21;
static_assert(ChangedTiles::kTile == 16, "the cases below are laid out for 16-pixel tiles");

// Gives neighbouring pixels different colours. The unsigned product wraps, and its upper 24 bits
// become the colour under full alpha: i = 0 gives 0xFF000000 and i = 1 gives 0xFF9E3779.
std::vector<std::uint32_t> picture() {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * kH);
    for (int i = 0; i < kW * kH; ++i) px[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return px;
}


::testing::AssertionResult same(const std::vector<SDL_Rect>& got, const std::vector<SDL_Rect>& want) {
    bool ok = got.size() == want.size();
    // Unequal sizes have already cleared ok, so want is never read past its end. The same
    // rectangles in another order count as different.
    for (std::size_t i = 0; ok && i < got.size(); ++i)
        ok = got[i].x == want[i].x && got[i].y == want[i].y && got[i].w == want[i].w && got[i].h == want[i].h;
    if (ok) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure() << "got";
    for (const SDL_Rect& r : got) result << " {" << r.x << "," << r.y << "," << r.w << "," << r.h << "}";
    return result;
}

} // namespace

TEST(ChangedTiles, AFirstFrameIsNewEverywhereToTheCutEdges) {
    ChangedTiles tiles;
    tiles.reset(kW, kH);
    const auto px = picture();
    EXPECT_TRUE(same(tiles.update(px.data(), kW * 4, {SDL_Rect{0, 0, kW, kH}}), {{0, 0, kW, kH}}));
    EXPECT_TRUE(same(tiles.update(px.data(), kW * 4, {SDL_Rect{0, 0, kW, kH}}), {}));
}

TEST(ChangedTiles, OnlyTilesWithADifferentPixelInsideTheAreasAreFound) {
    const SDL_Rect all{0, 0, kW, kH};
    const struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changed;
        std::vector<SDL_Rect> areas;
        std::vector<SDL_Rect> want;
        // Found by looking at the whole frame next, with nothing changed meanwhile.
        std::vector<SDL_Rect> later;
    } cases[] = {
        {"nothing changed", {}, {all}, {}, {}},
        {"one pixel", {{20, 5}}, {all}, {{16, 0, 16, 16}}, {}},
        {"the corner tile, cut short both ways", {{39, 20}}, {all}, {{32, 16, 8, 5}}, {}},
        {"tiles side by side join", {{3, 3}, {20, 3}}, {all}, {{0, 0, 32, 16}}, {}},
        {"the same columns one above the other grow down", {{3, 3}, {3, 18}}, {all}, {{0, 0, 16, kH}}, {}},
        {"tiles apart stay apart", {{3, 3}, {35, 18}}, {all}, {{0, 0, 16, 16}, {32, 16, 8, 5}}, {}},
        {"a change outside the areas waits until looked at", {{3, 3}, {35, 5}}, {{20, 0, 20, kH}},
         {{32, 0, 8, 16}}, {{0, 0, 16, 16}}},
        {"overlapping areas find a pixel once", {{33, 17}}, {{30, 15, 10, 6}, {0, 10, kW, 11}}, {{32, 16, 8, 5}}, {}},
        {"an area reaching past the frame is cut to it", {{39, 0}}, {{30, -5, 20, 40}}, {{32, 0, 8, 16}}, {}},
        {"an area narrower than its tile still marks it", {{17, 19}}, {{17, 19, 1, 1}}, {{16, 16, 16, 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangedTiles tiles;
        tiles.reset(kW, kH);
        auto px = picture();
        tiles.update(px.data(), kW * 4, {all});
        // Flips the lowest bit only, the smallest difference a pixel can have. Pixel (39, 20) is
        // in tile column 39 / 16 = 2 and row 20 / 16 = 1, hence the expected tile at (32, 16), cut
        // to 8 by 5.
        for (const auto& [x, y] : c.changed) px[static_cast<std::size_t>(y) * kW + x] ^= 0x00000001u;
        EXPECT_TRUE(same(tiles.update(px.data(), kW * 4, c.areas), c.want));
        // With areas starting at x = 20, the change at (3, 3) must come out only here, and the one
        // at (35, 5) must not come out again.
        EXPECT_TRUE(same(tiles.update(px.data(), kW * 4, {all}), c.later));
    }
}

TEST(ChangedTiles, RowsAreReadWithTheirPitch) {
    // Rows padded to 48 pixels: the padding changes but is never part of the frame.
    constexpr int kPitch = 48;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kPitch) * kH, 0xFF000000u);
    ChangedTiles tiles;
    tiles.reset(kW, kH);
    tiles.update(px.data(), kPitch * 4, {SDL_Rect{0, 0, kW, kH}});
    // If rows were taken as 40 pixels apart, column 45 of row 0 would be read as x = 5 of row 1
    // and mark a tile.
    for (int y = 0; y < kH; ++y) px[static_cast<std::size_t>(y) * kPitch + 45] = 0xFFFFFFFFu;
    px[static_cast<std::size_t>(18) * kPitch + 2] = 0xFF00FF00u;
    EXPECT_TRUE(same(tiles.update(px.data(), kPitch * 4, {SDL_Rect{0, 0, kW, kH}}), {{0, 16, 16, 5}}));
}
