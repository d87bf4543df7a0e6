#include <gtest/gtest.h>

#include <SDL.h>

#include "nubo/platform/vector/GlSubBufferPresenter.h"

using namespace nubo;

// Picture rectangles become window pixels counted from the lower left, covering every pixel
// the renderer may have drawn for them and nothing outside the window.
TEST(GlSubBufferPresenter, PictureRectanglesBecomeTheWindowPixelsTheyCover) {
    struct Case {
        const char* what;
        SDL_Rect rect, viewport;
        float scale;
        int out_w, out_h;
        SDL_Rect want;
    };
    const Case cases[] = {
        {"pixel for pixel", {10, 20, 30, 40}, {0, 0, 1136, 640}, 1, 1136, 640, {9, 579, 32, 42}},
        {"a high-DPI window, twice the pixels", {10, 20, 30, 40}, {0, 0, 1136, 640}, 2, 2272, 1280, {19, 1159, 62, 82}},
        {"bars left and right", {0, 0, 10, 10}, {82, 0, 1136, 640}, 1, 1300, 640, {81, 629, 12, 11}},
        {"scaled by a fraction", {1, 1, 3, 3}, {10, 0, 100, 100}, 1.5f, 165, 150, {15, 143, 7, 7}},
        {"the top left corner", {0, 0, 5, 5}, {0, 0, 1136, 640}, 1, 1136, 640, {0, 634, 6, 6}},
        {"the bottom right corner", {1130, 635, 6, 5}, {0, 0, 1136, 640}, 1, 1136, 640, {1129, 0, 7, 6}},
        {"outside the window", {2000, 0, 5, 5}, {0, 0, 1136, 640}, 1, 1136, 640, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SDL_Rect got = GlSubBufferPresenter::toWindowPixels(c.rect, c.viewport, c.scale, c.scale, c.out_w, c.out_h);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
    }
}

// A renderer that is not OpenGL's, or has no window, swaps or updates as before.
TEST(GlSubBufferPresenter, OnlyAnOpenGlWindowGetsOne) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface);
    EXPECT_EQ(GlSubBufferPresenter::open(software), nullptr);
    EXPECT_EQ(GlSubBufferPresenter::open(nullptr), nullptr);
    SDL_DestroyRenderer(software);
    SDL_FreeSurface(surface);
}
