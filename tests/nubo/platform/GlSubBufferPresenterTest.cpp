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

namespace {

// A stand-in X server: the drawable's size, the back buffer's (taken on a swap), and what the
// presenter asked and copied.
struct FakeServer {
    unsigned int w = 0, h = 0;
    int back_w = 0, back_h = 0;
    int queries = 0, copies = 0, outside = 0;
};
FakeServer server;

void fakeCopy(void*, unsigned long, int x, int y, int w, int h) {
    ++server.copies;
    if (x < 0 || y < 0 || x + w > server.back_w || y + h > server.back_h) ++server.outside;
}
void* fakeDisplay() { return &server; }
unsigned long fakeDrawable() { return 1; }
void fakeQuery(void*, unsigned long, int attribute, unsigned int* value) {
    ++server.queries;
    *value = attribute == 0x801D ? server.w : server.h;
}

} // namespace

// The server is asked for the drawable's size only while SDL's is new, and no copy ever
// reaches past the back buffer, whatever size the window has on the server meanwhile.
TEST(GlSubBufferPresenter, TheServerIsAskedOnlyWhileTheSizeIsNew) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    // A render target stands for a window SDL has seen resized.
    SDL_Texture* wider = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 12, 6);
    SDL_Texture* widest = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 16, 6);
    server = FakeServer{8, 6};
    GlSubBufferPresenter presenter(sdl, fakeCopy, fakeDisplay, fakeDrawable, fakeQuery);
    const struct Step {
        const char* what;
        SDL_Texture* sdl_size;
        unsigned int server_w;
        bool copied, asked;
    } steps[] = {
        {"the first frame is swapped", nullptr, 8, false, true},
        {"then copied", nullptr, 8, true, true},
        {"SDL's size stays: the server is not asked", nullptr, 8, true, false},
        {"a resize SDL has not seen changes nothing yet", nullptr, 12, true, false},
        {"SDL's new size is swapped", wider, 12, false, true},
        {"and copied once the back buffer has it", wider, 12, true, true},
        {"then not asked again", wider, 12, true, false},
        {"SDL ahead of the server keeps swapping", widest, 12, false, true},
        {"as long as they differ", widest, 12, false, true},
        {"until the server has it too", widest, 16, false, true},
        {"then copied", widest, 16, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SDL_SetRenderTarget(sdl, step.sdl_size);
        server.w = step.server_w;
        const int queries = server.queries, copies = server.copies;
        const bool copied = presenter.present({SDL_Rect{0, 0, 4, 3}, SDL_Rect{2, 3, 6, 3}}, false);
        EXPECT_EQ(copied, step.copied);
        EXPECT_EQ(server.queries > queries, step.asked);
        EXPECT_EQ(server.copies - copies, copied ? 2 : 0);
        // A swap gives the back buffer the server's size.
        if (!copied) server.back_w = static_cast<int>(server.w), server.back_h = static_cast<int>(server.h);
    }
    EXPECT_EQ(server.outside, 0);
    SDL_SetRenderTarget(sdl, nullptr);
    SDL_DestroyTexture(widest);
    SDL_DestroyTexture(wider);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
