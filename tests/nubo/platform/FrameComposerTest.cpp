#include <gtest/gtest.h>

#include <functional>

#include <SDL.h>

#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/host/SdlRuntime.h"
#include "nubo/platform/vector/FrameComposer.h"

using namespace nubo;

namespace {

constexpr int kW = 40, kH = 70;

// A vector layer held in a buffer the test paints; `changed` tells the composer to look again.
class LayerClient : public RuntimeClient {
public:
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kW * kH, 0);
    bool changed = true;

    void touch(const TouchRecord&) override {}
    void activate() override {}
    void deactivate() override {}
    void backKey() override {}
    void frameEvent() override {}
    VectorFrame vectorLayer(int, int) override {
        VectorFrame f{pixels.data(), kW, kH, kW * 4, changed};
        changed = false;
        return f;
    }
    void fill(int x0, int y0, int w, int h, std::uint32_t premultiplied) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) pixels[static_cast<std::size_t>(y) * kW + x] = premultiplied;
        changed = true;
    }
};

// The window path, on a software renderer drawing into a surface that stands for the window;
// or, with `headless`, the composer's own surface.
struct Window {
    // `direct`: the layer is composited straight into the surface, as on a software window.
    // `format`: the surface's; an X11 window's is RGB888. `on_cpu`: the frame is composed on
    // the composer's own surface and copied to the window, as for OpenGL drawn on the CPU.
    explicit Window(bool keeps_pixels = false, bool direct = false, Uint32 format = SDL_PIXELFORMAT_ARGB8888,
                    bool headless = false, bool on_cpu = false)
        : own(headless ? nullptr : SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format)),
          own_sdl(own ? SDL_CreateSoftwareRenderer(own) : nullptr),
          owned(own ? std::make_unique<FrameComposer>(own_sdl, kW, kH, on_cpu) : std::make_unique<FrameComposer>(kW, kH)),
          composer(*owned), surface(own ? own : composer.surface()), sdl(own ? own_sdl : composer.renderer()) {
        composer.setTargetKeepsPixels(keeps_pixels);
        if (direct && own) composer.setSoftwareTarget(surface);
    }
    SDL_Surface* own;
    SDL_Renderer* own_sdl;
    std::unique_ptr<FrameComposer> owned;
    FrameComposer& composer;
    SDL_Surface* surface;
    SDL_Renderer* sdl;
    ~Window() {
        owned.reset();
        if (own_sdl) SDL_DestroyRenderer(own_sdl);
        if (own) SDL_FreeSurface(own);
    }
    std::uint32_t at(int x, int y) const {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFF;
    }
    void compose(LayerClient& client) {
        composer.compose(&client);
        SDL_RenderFlush(sdl);
    }
};

} // namespace

TEST(FrameComposer, AWindowGetsOnlyWhatChangedAndShowsTheWholeLayer) {
    Window window;
    LayerClient client;
    // Painted far apart: a band near the top, a block at the bottom right.
    client.fill(0, 2, kW, 3, 0xFF102030);
    client.fill(30, 60, 6, 5, 0xFF405060);
    window.compose(client);
    EXPECT_EQ(window.composer.uploadedPixels(), static_cast<std::size_t>(kW * kH));
    EXPECT_EQ(window.at(5, 3), 0x102030u);
    EXPECT_EQ(window.at(33, 62), 0x405060u);
    EXPECT_EQ(window.at(5, 30), 0u);

    // An unchanged layer is not sent again; a redrawn one with one pixel new sends that pixel.
    window.compose(client);
    EXPECT_EQ(window.composer.uploadedPixels(), static_cast<std::size_t>(kW * kH));
    client.changed = true;
    window.compose(client);
    EXPECT_EQ(window.composer.uploadedPixels(), static_cast<std::size_t>(kW * kH));
    client.fill(7, 40, 1, 1, 0xFF00FF00);
    window.compose(client);
    EXPECT_EQ(window.composer.uploadedPixels(), static_cast<std::size_t>(kW * kH + 1));
    EXPECT_EQ(window.at(7, 40), 0x00FF00u);

    // A block that moves: its old place clears, its new place shows, the rest stays.
    client.fill(30, 60, 6, 5, 0);
    client.fill(2, 61, 6, 5, 0xFF405060);
    window.compose(client);
    EXPECT_EQ(window.at(33, 62), 0u);
    EXPECT_EQ(window.at(4, 63), 0x405060u);
    EXPECT_EQ(window.at(5, 3), 0x102030u);
    EXPECT_EQ(window.at(7, 40), 0x00FF00u);
}

TEST(FrameComposer, TranslucentLayerPixelsBlendOverTheFrameInTheWindow) {
    Window window;
    LayerClient client;
    // Premultiplied half-transparent white over the black the frame is cleared to.
    client.fill(10, 10, 4, 4, 0x80808080);
    window.compose(client);
    const std::uint32_t p = window.at(11, 11);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((p >> shift) & 255), 128, 2);
    EXPECT_EQ(window.at(20, 20), 0u);
}

TEST(FrameComposer, TheWindowLaysOnlyPaintedRunsYetShowsTheSamePicture) {
    Window window;
    FrameComposer headless(kW, kH);
    LayerClient client;
    const auto samePicture = [&] {
        headless.compose(&client);
        client.changed = true;
        window.compose(client);
        const auto* h = static_cast<const std::uint32_t*>(headless.surface()->pixels);
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differing += (h[y * (headless.surface()->pitch / 4) + x] & 0xFFFFFF) != window.at(x, y);
        return differing;
    };
    // Two blocks in the first band with a wide clear gap between; one in the short last band.
    client.fill(0, 2, 4, 3, 0xFF102030);
    client.fill(30, 20, 6, 5, 0xFF405060);
    client.fill(10, 66, 3, 2, 0xFF708090);
    EXPECT_EQ(samePicture(), 0);
    EXPECT_EQ(window.composer.laidPixels(), static_cast<std::size_t>((4 + 6) * 32 + 3 * 6));

    // A narrow gap is laid with its run; a block moved into the wide gap joins the runs.
    client.fill(6, 8, 2, 2, 0xFFA0B0C0);
    EXPECT_EQ(samePicture(), 0);
    EXPECT_EQ(window.composer.laidPixels(), static_cast<std::size_t>((8 + 6) * 32 + 3 * 6));
    client.fill(30, 20, 6, 5, 0);
    client.fill(16, 40, 6, 5, 0xFF405060);
    EXPECT_EQ(samePicture(), 0);
    EXPECT_EQ(window.composer.laidPixels(), static_cast<std::size_t>(8 * 32 + 6 * 32 + 3 * 6));
    EXPECT_EQ(window.at(17, 41), 0x405060u);
    EXPECT_EQ(window.at(33, 22), 0u);
}

namespace {

// Opaque pixels that differ from each other, so a misplaced or stale piece shows.
std::vector<std::uint32_t> pattern(int w, int h, std::uint32_t alpha) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * w + x] = alpha << 24 | (x * 37 % 256) << 16 | (y * 53 % 256) << 8 | 0x40;
    return px;
}

int differing(const Window& a, const Window& b) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// The client's layer composed by `partial` as it stands and by `whole` as new; pixels differing.
int composedApart(Window& partial, Window& whole, LayerClient& client) {
    LayerClient same;
    same.pixels = client.pixels;
    partial.compose(client);
    whole.compose(same);
    return differing(partial, whole);
}

} // namespace

// A window that keeps its pixels is drawn again only where the frame changed, and the picture
// is the one a whole redraw gives, frame after frame.
// The layer through a texture, straight into an ARGB8888 surface, straight into a window's
// RGB888, headless into the composer's own surface (where every blit goes straight in), and
// composed on that surface then copied to the window where it changed.
enum class Way { Texture, Direct, DirectWindowFormat, Headless, OnCpu };

class FrameComposerWays : public ::testing::TestWithParam<Way> {
protected:
    Window make(bool keeps_pixels) const {
        return Window(keeps_pixels, GetParam() != Way::Texture && GetParam() != Way::OnCpu,
                      GetParam() == Way::DirectWindowFormat ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
                      GetParam() == Way::Headless, GetParam() == Way::OnCpu);
    }
};

TEST_P(FrameComposerWays, AWindowKeepingItsPixelsRedrawsOnlyWhatChangedToTheSamePicture) {
    auto engine = GpuEngine::launch({0, 0, kW, kH});
    engine->setStageSize(kW, kH);
    // A stretched opaque background, a translucent mirrored piece and an opaque one that move.
    auto background = GpuImage::create(GpuTexture::fromPixels(8, 8, pattern(8, 8, 255), 1.0));
    background->scaleX = kW / 8.0;
    background->scaleY = kH / 8.0;
    auto ghost = GpuImage::create(GpuTexture::fromPixels(6, 6, pattern(6, 6, 128), 1.0));
    ghost->setMirrored(true);
    auto block = GpuImage::create(GpuTexture::fromPixels(5, 5, pattern(5, 5, 255), 1.0));
    // A still translucent veil of one colour over the left half: blended once, wherever drawn.
    auto veil = GpuImage::create(GpuTexture::fromPixels(2, 2, std::vector<std::uint32_t>(4, 0x80FFFFFFu), 1.0));
    veil->scaleX = kW / 4.0;
    veil->scaleY = kH / 2.0;
    auto group = GpuSprite::create();
    group->addChild(ghost);
    group->addChild(block);
    engine->root()->addChild(background);
    engine->root()->addChild(veil);
    engine->root()->addChild(group);
    engine->start();

    Window partial = make(true), whole = make(false);
    LayerClient client, same;
    const auto frame = [&] {
        same.pixels = client.pixels;
        same.changed = client.changed;
        partial.compose(client);
        whole.compose(same);
        return differing(partial, whole);
    };
    const auto drawnArea = [&] {
        int area = 0;
        for (const SDL_Rect& r : partial.composer.drawnRects()) area += r.w * r.h;
        return area;
    };
    block->x = 3;
    block->y = 50;
    ghost->x = 20;
    ghost->y = 10;
    client.fill(25, 30, 4, 4, 0xFF202020);
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(partial.composer.drewWholeFrame());

    // Nothing moved: nothing is drawn or sent again.
    EXPECT_EQ(frame(), 0);
    EXPECT_FALSE(partial.composer.drewWholeFrame());
    EXPECT_TRUE(partial.composer.drawnRects().empty());

    struct Step {
        const char* what;
        double block_x, block_y, ghost_x, ghost_alpha;
        int vector_x;
        // Past half the picture a whole frame is cheaper.
        bool whole;
    };
    const Step steps[] = {
        {"the block moves a pixel", 4, 50, 20, 1, 25, false},
        {"the translucent piece moves", 4, 50, 22, 1, 25, false},
        {"the translucent piece fades", 4, 50, 22, 0.5, 25, false},
        {"the vector block moves", 4, 50, 22, 0.5, 5, false},
        {"all move at once", 9, 44, 15, 1, 12, true},
        {"the block leaves the target", 60, 44, 15, 1, 12, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        block->x = step.block_x;
        block->y = step.block_y;
        ghost->x = step.ghost_x;
        ghost->alpha = step.ghost_alpha;
        if (client.pixels[static_cast<std::size_t>(30) * kW + step.vector_x] == 0) {
            client.pixels.assign(client.pixels.size(), 0);
            client.fill(step.vector_x, 30, 4, 4, 0xFF202020);
        }
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(partial.composer.drewWholeFrame(), step.whole);
        if (!step.whole) {
            EXPECT_GT(drawnArea(), 0);
            EXPECT_LE(drawnArea(), kW * kH / 2);
        }
    }

    // An uncovered window is drawn whole again.
    partial.composer.redrawAll();
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(partial.composer.drewWholeFrame());
    GpuEngine::shutdown();
}

// Changes that keep a block's colours, only move them or touch a single bit, are found as
// surely as any other, in whole blocks and in the narrower ones at the right and bottom edges.
TEST_P(FrameComposerWays, LayerChangesThatKeepTheColoursAreFound) {
    Window partial = make(true), whole = make(false);
    LayerClient client;
    client.fill(0, 0, 8, 16, 0xFF102030);
    client.fill(20, 20, 1, 1, 0xFF00FF00);
    client.fill(21, 20, 1, 1, 0xFFFF0000);
    client.fill(34, 40, 4, 4, 0x80101010);
    const auto frame = [&] { return composedApart(partial, whole, client); };
    ASSERT_EQ(frame(), 0);
    const auto px = [&](int x, int y) -> std::uint32_t& { return client.pixels[static_cast<std::size_t>(y) * kW + x]; };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a piece moves half a block along", [&] { client.fill(0, 0, 8, 16, 0); client.fill(8, 0, 8, 16, 0xFF102030); }},
        {"two pixels swap colours", [&] { std::swap(px(20, 20), px(21, 20)); }},
        {"one bit of a pixel's alpha", [&] { px(35, 41) ^= 0x01000000u; }},
        {"a pixel in the narrow right-hand blocks", [&] { px(39, 5) = 0xFF808080u; }},
        {"a pixel in the short bottom row of blocks", [&] { px(12, 69) = 0xFF304050u; }},
        {"a painted block cleared", [&] { client.fill(8, 0, 8, 16, 0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        client.changed = true;
        EXPECT_EQ(frame(), 0);
    }
}

TEST_P(FrameComposerWays, LayerChangesFarApartAreDrawnApart) {
    Window partial = make(true), whole = make(false);
    LayerClient client;
    client.fill(0, 2, kW, 3, 0xFF102030);
    client.fill(30, 60, 6, 5, 0xFF405060);
    const auto frame = [&] { return composedApart(partial, whole, client); };
    EXPECT_EQ(frame(), 0);
    // One pixel near the top, one near the bottom: their hull would be most of the picture.
    client.fill(3, 3, 1, 1, 0xFF00FF00);
    client.fill(33, 62, 1, 1, 0xFFFF0000);
    EXPECT_EQ(frame(), 0);
    EXPECT_FALSE(partial.composer.drewWholeFrame());
    EXPECT_EQ(partial.composer.drawnRects().size(), 2u);
    EXPECT_EQ(partial.at(3, 3), 0x00FF00u);
    EXPECT_EQ(partial.at(33, 62), 0xFF0000u);
}

// Images that stay put between ones that move are not drawn again, yet the picture is the
// whole redraw's and the headless one, also when two images change places in the drawing order.
TEST_P(FrameComposerWays, StillImagesBetweenMovingOnesAreNotDrawnAgain) {
    auto engine = GpuEngine::launch({0, 0, kW, kH});
    engine->setStageSize(kW, kH);
    auto background = GpuImage::create(GpuTexture::fromPixels(kW, kH, pattern(kW, kH, 255), 1.0));
    auto first = GpuImage::create(GpuTexture::fromPixels(5, 5, pattern(5, 5, 255), 1.0));
    auto still = GpuImage::create(GpuTexture::fromPixels(6, 6, pattern(6, 6, 200), 1.0));
    auto last = GpuImage::create(GpuTexture::fromPixels(4, 4, pattern(4, 4, 128), 1.0));
    still->x = 30;
    still->y = 30;
    for (const auto& image : {background, first, still, last}) engine->root()->addChild(image);
    engine->start();
    Window partial = make(true), whole = make(false);
    FrameComposer headless(kW, kH);
    LayerClient client, same, alone;
    const auto frame = [&] {
        partial.compose(client);
        whole.compose(same);
        headless.compose(&alone);
        const auto* h = static_cast<const std::uint32_t*>(headless.surface()->pixels);
        int n = differing(partial, whole);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += (h[y * (headless.surface()->pitch / 4) + x] & 0xFFFFFF) != whole.at(x, y);
        return n;
    };
    const auto touchesStill = [&] {
        for (const SDL_Rect& r : partial.composer.drawnRects())
            if (r.x < 36 && r.x + r.w > 30 && r.y < 36 && r.y + r.h > 30) return true;
        return false;
    };
    EXPECT_EQ(frame(), 0);
    struct Step {
        const char* what;
        double first_x, last_x;
        bool swap;
        bool redraws_still;
    };
    const Step steps[] = {
        {"both ends move", 2, 10, false, false},
        {"they move again", 3, 12, false, false},
        {"the last one goes under the still one", 3, 31, false, true},
        {"the two change places", 3, 31, true, true},
        {"and back", 3, 31, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        first->x = step.first_x;
        last->x = step.last_x;
        last->y = step.last_x > 20 ? 31 : 2;
        if (step.swap) engine->root()->swapChildren(still.get(), last.get());
        EXPECT_EQ(frame(), 0);
        EXPECT_FALSE(partial.composer.drewWholeFrame());
        EXPECT_EQ(touchesStill(), step.redraws_still);
    }
    GpuEngine::shutdown();
}

INSTANTIATE_TEST_SUITE_P(Ways, FrameComposerWays,
                         ::testing::Values(Way::Texture, Way::Direct, Way::DirectWindowFormat, Way::Headless,
                                           Way::OnCpu),
                         [](const auto& way) {
                             return way.param == Way::Texture                ? "Texture"
                                    : way.param == Way::Direct               ? "Direct"
                                    : way.param == Way::DirectWindowFormat ? "DirectWindowFormat"
                                    : way.param == Way::Headless             ? "Headless"
                                                                              : "OnCpu";
                         });

// Straight into a software target the layer blends as headless does, translucent pixels too.
TEST(FrameComposer, ADirectWindowShowsTheHeadlessPicture) {
    Window window(true, true);
    FrameComposer headless(kW, kH);
    LayerClient client;
    const auto differ = [&] {
        headless.compose(&client);
        client.changed = true;
        window.compose(client);
        const auto* h = static_cast<const std::uint32_t*>(headless.surface()->pixels);
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += (h[y * (headless.surface()->pitch / 4) + x] & 0xFFFFFF) != window.at(x, y);
        return n;
    };
    client.fill(10, 10, 4, 4, 0x80808080);
    client.fill(0, 40, kW, 3, 0x40102030);
    EXPECT_EQ(differ(), 0);
    client.fill(10, 10, 4, 4, 0);
    client.fill(20, 50, 5, 5, 0xC0604020);
    EXPECT_EQ(differ(), 0);
    EXPECT_FALSE(window.composer.drewWholeFrame());
}

// A stretched image that stays put is not drawn again while others move, yet its stretched
// copy is kept as if drawn: the next whole frame does not stretch it again.
TEST(FrameComposer, AStillStretchedImageKeepsItsCopyThroughPartialFrames) {
    auto engine = GpuEngine::launch({0, 0, kW, kH});
    engine->setStageSize(kW, kH);
    auto still = GpuImage::create(GpuTexture::fromPixels(6, 6, pattern(6, 6, 255), 1.0));
    still->scaleX = still->scaleY = 2.5;
    auto block = GpuImage::create(GpuTexture::fromPixels(5, 5, pattern(5, 5, 255), 1.0));
    block->y = 55;
    engine->root()->addChild(still);
    engine->root()->addChild(block);
    engine->start();
    Window partial(true, true, SDL_PIXELFORMAT_ARGB8888, true);
    LayerClient client;
    partial.compose(client);
    const int made = partial.composer.gpu().scaledCopiesMade();
    EXPECT_GT(made, 0);
    for (int frame = 0; frame < 5; ++frame) {
        block->x = 3 + frame * 3;
        partial.compose(client);
        EXPECT_FALSE(partial.composer.drewWholeFrame());
    }
    partial.composer.redrawAll();
    partial.compose(client);
    EXPECT_TRUE(partial.composer.drewWholeFrame());
    EXPECT_EQ(partial.composer.gpu().scaledCopiesMade(), made);
    GpuEngine::shutdown();
}

TEST(SdlRuntime, OpenGlOnTheCpuIsToldFromAGpu) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SdlRuntime::softwareRasteriser(c.renderer), c.software) << c.renderer;
}
