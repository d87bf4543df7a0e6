/*
 * Checks AlphaBlit against SDL's own blitter, pixel for pixel. Both blit the same generated source
 * onto identical targets under varied offsets, clip rectangles and alpha modulation, and the
 * results must match exactly. A second test covers settings that AlphaBlit must decline, leaving
 * the target as it was.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "nubo/platform/gpu/AlphaBlit.h"

using namespace nubo;

namespace {

// Varied colours at every alpha, over targets opaque and not.
std::vector<std::uint32_t> noise(int w, int h, std::uint32_t seed, bool opaque) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Unsigned arithmetic wraps, so a seed gives the same pixels on every run.
        seed = seed * 1664525u + 1013904223u;
        // As 7 and 256 share no factor, alphas do not repeat within 256 pixels: pixel 36 gets 252
        // and pixel 37 gets 259 % 256 = 3. The shift leaves the top byte free for alpha.
        px[i] = opaque ? (0xFF000000u | (seed >> 8)) : (static_cast<std::uint32_t>(i * 7 % 256) << 24) | (seed >> 8);
    }
    return px;
}

// The SDL surface borrows the vector's memory rather than copying it, so pixels must not be
// resized while s exists. Members initialise in declaration order, which is why pixels and w come
// before s.
struct Surface {
    Surface(std::vector<std::uint32_t> px, int width)
        : pixels(std::move(px)), w(width),
          s(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, static_cast<int>(pixels.size()) / w, 32, w * 4,
                                               SDL_PIXELFORMAT_ARGB8888)) {}
    ~Surface() { SDL_FreeSurface(s); }
    std::vector<std::uint32_t> pixels;
    int w;
    SDL_Surface* s;
};

} // namespace

TEST(AlphaBlit, GivesSdlsBlendAndClipping) {
    // Exact equality below only makes sense if this SDL blends as AlphaBlit expects, so the test
    // stops here otherwise.
    ASSERT_TRUE(AlphaBlit::matchesSdl()) << "SDL blends differently here";
    const struct Case {
        const char* what;
        SDL_Rect src;  // w 0: the whole source
        SDL_Rect dst;
        SDL_Rect clip;  // w 0: the whole target
        bool opaque_target;
        int alpha_mod;
    } cases[] = {
        {"whole source inside", {0, 0, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}, true, 255},
        {"a part, odd width", {2, 1, 7, 5}, {10, 2, 0, 0}, {0, 0, 0, 0}, true, 255},
        {"over the left and top edges", {0, 0, 0, 0}, {-5, -3, 0, 0}, {0, 0, 0, 0}, true, 255},
        {"over the right and bottom edges", {0, 0, 0, 0}, {20, 15, 0, 0}, {0, 0, 0, 0}, false, 255},
        {"source rectangle past its surface", {-2, -1, 40, 40}, {1, 1, 0, 0}, {0, 0, 0, 0}, true, 255},
        {"inside a clip rectangle", {0, 0, 0, 0}, {2, 2, 0, 0}, {5, 6, 9, 7}, false, 255},
        {"missing the clip rectangle", {0, 0, 0, 0}, {2, 2, 0, 0}, {24, 19, 3, 2}, true, 255},
        {"faded, over an opaque target", {0, 0, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}, true, 128},
        {"faded a little, a part over an edge", {1, 2, 11, 9}, {-3, 15, 0, 0}, {0, 0, 0, 0}, false, 254},
        {"faded nearly away, clipped", {0, 0, 0, 0}, {2, 2, 0, 0}, {5, 6, 9, 7}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface from(noise(13, 11, 7, false), 13);
        // The second target copies the first one's pixels before any blit, so a later difference
        // comes from the blitting alone.
        Surface ours(noise(27, 21, 99, c.opaque_target), 27), theirs(ours.pixels, 27);
        SDL_SetSurfaceBlendMode(from.s, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(from.s, static_cast<Uint8>(c.alpha_mod));
        for (Surface* t : {&ours, &theirs}) SDL_SetClipRect(t->s, c.clip.w ? &c.clip : nullptr);
        const SDL_Rect* src = c.src.w ? &c.src : nullptr;
        // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it
        // gets a copy and the case table stays const.
        SDL_Rect s = c.src, d = c.dst;
        ASSERT_TRUE(AlphaBlit::blit(from.s, src, ours.s, c.dst));
        SDL_BlitSurface(from.s, src ? &s : nullptr, theirs.s, &d);
        EXPECT_EQ(ours.pixels, theirs.pixels);
    }
}

TEST(AlphaBlit, LeavesToSdlWhatItDoesNotBlendTheSame) {
    Surface from(noise(8, 8, 3, false), 8), to(noise(8, 8, 5, true), 8);
    const auto before = to.pixels;
    const SDL_Rect at{0, 0, 8, 8};
    SDL_SetSurfaceBlendMode(from.s, SDL_BLENDMODE_NONE);
    EXPECT_FALSE(AlphaBlit::blit(from.s, nullptr, to.s, at));
    // Blending is restored so that the colour modulation alone is the reason for the second
    // refusal.
    SDL_SetSurfaceBlendMode(from.s, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceColorMod(from.s, 255, 200, 255);
    EXPECT_FALSE(AlphaBlit::blit(from.s, nullptr, to.s, at));
    // A refusal must come before any pixel is written, or a fallback to SDL would blend over a
    // half-changed target.
    EXPECT_EQ(to.pixels, before);
}
