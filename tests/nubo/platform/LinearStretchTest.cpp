/*
 * Compares LinearStretch pixel by pixel with SDL_SoftStretchLinear on the same region of a larger
 * image. For each pair of sizes SDL fills the wanted picture, then rows() builds it in bands and
 * window() cuts pieces out of it, and no pixel may differ.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "nubo/platform/gpu/LinearStretch.h"

using namespace nubo;

// Stretched in bands from a region inside a larger image, the pixels are SDL's own stretch of
// that region, up and down, at the sizes the game's x4 art is drawn at and at tiny ones.
TEST(LinearStretch, BandsGiveTheRenderersStretchOfARegion) {
    // The comparison below means something only where this holds, so the test stops here
    // otherwise.
    ASSERT_TRUE(LinearStretch::matchesRenderer()) << "the renderer stretches differently here";
    struct Case {
        int src_w, src_h, dst_w, dst_h;
    };
    const Case cases[] = {{301, 385, 254, 324}, {64, 48, 216, 162}, {2, 2, 9, 7},   {1, 5, 3, 11},
                          {40, 1, 13, 4},       {17, 23, 17, 23},   {90, 60, 1, 1}, {255, 3, 256, 500}};
    // The region starts inside the atlas, so reading past its edges would bring in foreign pixels.
    // The largest case still fits: 5 + 301 is within 320 and 7 + 385 within 400.
    const int atlas_w = 320, atlas_h = 400, at_x = 5, at_y = 7;
    std::vector<std::uint32_t> atlas(static_cast<std::size_t>(atlas_w) * atlas_h);
    std::uint32_t seed = 99;
    // Unsigned overflow wraps, which gives the same noise on every run, in the alpha byte as well.
    for (auto& p : atlas) p = seed = seed * 1103515245u + 12345u;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(atlas.data(), atlas_w, atlas_h, 32, atlas_w * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " to " + std::to_string(c.dst_w) + "x" +
                     std::to_string(c.dst_h));
        std::vector<std::uint32_t> want(static_cast<std::size_t>(c.dst_w) * c.dst_h), got(want.size(), 0);
        // SDL draws straight into want, and freeing the surface leaves that memory to the vector.
        SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(want.data(), c.dst_w, c.dst_h, 32, c.dst_w * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
        SDL_Rect src{at_x, at_y, c.src_w, c.src_h};
        ASSERT_EQ(SDL_SoftStretchLinear(from, &src, to, nullptr), 0);
        SDL_FreeSurface(to);
        const LinearStretch stretch(atlas.data() + at_y * atlas_w + at_x, c.src_w, c.src_h, atlas_w * 4, c.dst_w,
                                    c.dst_h);
        const int a = c.dst_h / 3, b = 2 * c.dst_h / 3;
        // The last band goes first, so a band cannot lean on rows made earlier. The end row is
        // exclusive: a height of 324 gives 216 to 324, 0 to 108 and 108 to 216. A height of 1
        // gives two empty bands.
        for (auto [from_row, to_row] : {std::pair{b, c.dst_h}, std::pair{0, a}, std::pair{a, b}})
            stretch.rows(got.data(), c.dst_w * 4, from_row, to_row);
        int differing = 0;
        for (std::size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0);
        // A window of it alone (the part of a draw inside the screen), edges included.
        for (auto [c0, c1] : {std::pair{c.dst_w / 4, 3 * c.dst_w / 4 + 1}, std::pair{0, 1}, std::pair{c.dst_w - 1, c.dst_w}}) {
            // The extra row keeps the window from being empty at a height of 1, where a and b are
            // both 0.
            const int ww = c1 - c0, wh = b - a + 1;
            std::vector<std::uint32_t> part(static_cast<std::size_t>(ww) * wh, 0);
            stretch.window(part.data(), ww * 4, a, a + wh, c0, c1);
            int wrong = 0;
            for (int y = 0; y < wh && a + y < c.dst_h; ++y)
                for (int x = 0; x < ww; ++x) wrong += part[y * ww + x] != want[(a + y) * c.dst_w + c0 + x];
            EXPECT_EQ(wrong, 0) << "columns " << c0 << " to " << c1;
        }
    }
    SDL_FreeSurface(from);
}
