#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "nubo/platform/gpu/GpuAtlas.h"
#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuRenderer.h"
#include "nubo/platform/gpu/GpuSprite.h"

using namespace nubo;

namespace {

constexpr std::uint32_t kBack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// A 16 x 8 pixel atlas at scale 2: a red 8 x 8 block on the left, a blue one on the right.
std::shared_ptr<GpuAtlas> makeAtlas() {
    std::vector<std::uint32_t> px(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) px[y * 16 + x] = x < 8 ? kRed : kBlue;
    auto atlas = std::make_shared<GpuAtlas>(GpuTexture::fromPixels(16, 8, std::move(px), 2.0));
    // "red" is anchored at its centre (xy -2, -2, 2, 2); "blue" at its top-left corner (xy 0, 0, 4, 4).
    atlas->addRegion("red", {0, 0, 4, 4}, GpuRect{2, 2, 4, 4});
    atlas->addRegion("blue", {4, 0, 4, 4}, GpuRect{-0.0, -0.0, 4, 4});
    // "pair" straddles both blocks (half red, half blue), anchored at its centre.
    atlas->addRegion("pair", {2, 0, 4, 4}, GpuRect{2, 2, 4, 4});
    return atlas;
}

// A software renderer on a 64 x 64 surface; the engine's stage is 32 x 32 points (2 px a point).
struct Canvas {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    std::shared_ptr<GpuEngine> engine = GpuEngine::launch({0, 0, 64, 64});
    GpuRenderer gpu{sdl};

    Canvas() { engine->setStageSize(32, 32); }
    ~Canvas() {
        GpuEngine::shutdown();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    void draw() {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        gpu.render(*engine);
        SDL_RenderFlush(sdl);
    }
    std::uint32_t at(int x, int y) const {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x];
    }
};

} // namespace

struct Probe {
    int x, y;
    std::uint32_t colour;
};

struct PlacementCase {
    const char* what;
    double x, y, scale, rotation;
    bool mirrored;
    std::vector<Probe> probes;
};

class GpuPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(GpuPlacementTest, RegionDrawsAroundItsAnchor) {
    const auto& c = GetParam();
    Canvas canvas;
    auto atlas = makeAtlas();
    auto image = GpuImage::create(atlas->texture("pair"));
    image->x = c.x;
    image->y = c.y;
    image->setScale(c.scale);
    image->rotation = c.rotation;
    image->setMirrored(c.mirrored);
    canvas.engine->root()->addChild(image);
    canvas.draw();
    for (const auto& p : c.probes)
        EXPECT_EQ(canvas.at(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
}

// "pair" is 4 x 4 points, red left half, blue right half, centred on its origin: at (10, 10)
// it covers device pixels 16..23 both ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuPlacementTest,
    ::testing::Values(
        PlacementCase{"plain", 10, 10, 1, 0, false, {{16, 16, kRed}, {23, 23, kBlue}, {15, 16, kBack}, {24, 23, kBack}, {16, 15, kBack}}},
        PlacementCase{"mirrored about the anchor", 10, 10, 1, 0, true, {{16, 16, kBlue}, {23, 23, kRed}, {15, 16, kBack}, {24, 16, kBack}}},
        PlacementCase{"scaled about the anchor", 10, 10, 2, 0, false, {{12, 12, kRed}, {27, 27, kBlue}, {11, 12, kBack}, {28, 27, kBack}}},
        PlacementCase{"rotated a quarter clockwise", 10, 10, 1, std::numbers::pi / 2, false, {{17, 17, kRed}, {22, 22, kBlue}, {22, 17, kRed}, {17, 25, kBack}}},
        PlacementCase{"mirrored and rotated", 10, 10, 1, std::numbers::pi / 2, true, {{17, 17, kBlue}, {22, 22, kRed}}},
        PlacementCase{"half-point position", 10.5, 10, 1, 0, false, {{17, 16, kRed}, {16, 16, kBack}, {24, 16, kBlue}}}));

TEST(GpuRenderer, TopLeftAnchoredRegionAndChildOrder) {
    Canvas canvas;
    auto atlas = makeAtlas();
    auto layer = GpuSprite::create();
    layer->x = 4;
    layer->y = 2;
    auto blue = GpuImage::create(atlas->texture("blue"));
    auto red = GpuImage::create(atlas->texture("red"));
    red->x = 4; // overlaps the right half of blue
    red->y = 4;
    layer->addChild(blue);
    layer->addChild(red);
    canvas.engine->root()->addChild(layer);
    canvas.draw();
    // blue covers points (4..8, 2..6) of the stage: pixels 8..15 by 4..11.
    EXPECT_EQ(canvas.at(8, 4), kBlue);
    EXPECT_EQ(canvas.at(7, 4), kBack);
    EXPECT_EQ(canvas.at(8, 3), kBack);
    EXPECT_EQ(canvas.at(15, 11), kRed); // red drawn later, on top
    // Reordering puts blue on top.
    layer->setChildIndex(blue.get(), 1);
    canvas.draw();
    EXPECT_EQ(canvas.at(15, 11), kBlue);
}

TEST(GpuRenderer, AlphaAndVisibilityMultiplyDownTheTree) {
    Canvas canvas;
    auto atlas = makeAtlas();
    auto layer = GpuSprite::create();
    auto image = GpuImage::create(atlas->texture("red"));
    image->x = image->y = 10;
    layer->addChild(image);
    canvas.engine->root()->addChild(layer);
    layer->alpha = 0.5;
    canvas.draw();
    const std::uint32_t half = canvas.at(20, 20);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 255), 128, 2);
    EXPECT_EQ(half & 0xFFFF, 0u);
    layer->alpha = 1;
    image->visible = false;
    canvas.draw();
    EXPECT_EQ(canvas.at(20, 20), kBack);
}

TEST(GpuRenderer, TextureSwapResizesTheImage) {
    Canvas canvas;
    std::vector<std::uint32_t> px(32 * 8, kRed);
    auto atlas = std::make_shared<GpuAtlas>(GpuTexture::fromPixels(32, 8, std::move(px), 2.0));
    auto small = atlas->addRegion("small", {0, 0, 2, 2}, GpuRect{-0.0, -0.0, 2, 2});
    auto wide = atlas->addRegion("wide", {0, 0, 12, 4}, GpuRect{-0.0, -0.0, 12, 4});
    auto image = GpuImage::create(small);
    canvas.engine->root()->addChild(image);
    EXPECT_DOUBLE_EQ(image->width(), 2);
    canvas.draw();
    EXPECT_EQ(canvas.at(5, 1), kBack);
    image->setTexture(wide);
    EXPECT_DOUBLE_EQ(image->width(), 12);
    EXPECT_DOUBLE_EQ(image->height(), 4);
    canvas.draw();
    EXPECT_EQ(canvas.at(23, 7), kRed);
    EXPECT_EQ(canvas.at(24, 7), kBack);
}

TEST(GpuRenderer, LostDeviceRebuildsTexturesFromTheKeptBitmaps) {
    Canvas canvas;
    auto atlas = makeAtlas();
    auto a = GpuImage::create(atlas->texture("red"));
    auto b = GpuImage::create(atlas->texture("blue"));
    a->x = a->y = 10;
    canvas.engine->root()->addChild(a);
    canvas.engine->root()->addChild(b);
    canvas.draw();
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 1); // one atlas, one device texture

    for (Uint32 type : {SDL_RENDER_DEVICE_RESET, SDL_RENDER_TARGETS_RESET}) {
        SDL_Event reset{};
        reset.type = type;
        EXPECT_TRUE(canvas.gpu.handleEvent(reset));
    }
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 2);
    EXPECT_EQ(canvas.at(20, 20), kRed);
    EXPECT_EQ(canvas.at(0, 0), kBlue);

    SDL_Event other{};
    other.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(canvas.gpu.handleEvent(other));
}

TEST(GpuRenderer, WithoutRecoveryLostTexturesStayBlank) {
    Canvas canvas;
    auto atlas = makeAtlas();
    canvas.engine->root()->addChild(GpuImage::create(atlas->texture("blue")));
    canvas.gpu.setRecoverLostContext(false);
    canvas.draw();
    canvas.gpu.deviceReset();
    canvas.draw();
    EXPECT_EQ(canvas.at(0, 0), kBack);
    // A texture made after the loss draws normally.
    std::vector<std::uint32_t> px(4, kRed);
    canvas.engine->root()->addChild(GpuImage::create(GpuTexture::fromPixels(2, 2, std::move(px), 2.0)));
    canvas.draw();
    EXPECT_EQ(canvas.at(1, 1), kRed);
}

TEST(GpuTexture, PremultipliedPixelsBecomeStraightAlpha) {
    const std::uint32_t in[2] = {0x80400000, 0x00000000};
    auto t = GpuTexture::fromPixels(2, 1, in, 8, 1.0, true);
    EXPECT_EQ(t->pixels()[0], 0x80800000u);
    EXPECT_EQ(t->pixels()[1], 0u);
}

TEST(GpuTexture, SharedPixelsAreHeldNotCopied) {
    auto px = std::make_shared<const std::vector<std::uint32_t>>(8, kRed);
    auto root = GpuTexture::fromSharedPixels(4, 2, px, 2.0);
    auto region = GpuTexture::fromTexture(root, GpuRect{0, 0, 1, 1});
    EXPECT_EQ(root->pixels().data(), px->data());
    EXPECT_EQ(region->sharedPixels(), px);
    // A buffer that does not match the size is never handed to the device as it is.
    auto shorter = GpuTexture::fromSharedPixels(4, 4, px, 1.0);
    EXPECT_EQ(shorter->pixels().size(), 16u);
    EXPECT_EQ(shorter->pixels()[7], kRed);
    EXPECT_EQ(shorter->pixels()[15], 0u);
    EXPECT_EQ(GpuTexture::fromSharedPixels(2, 2, nullptr, 1.0)->pixels().size(), 4u);
}

namespace {

// A 24 x 8 atlas at scale 1: an opaque gradient, a translucent gradient and a plain
// translucent block, each 8 x 8.
std::shared_ptr<GpuAtlas> makeShadedAtlas() {
    std::vector<std::uint32_t> px(24 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x) {
            const std::uint32_t g = static_cast<std::uint32_t>(x * 9 + y * 20) & 255;
            px[y * 24 + x] = x < 8 ? 0xFF000000u | (g << 16) | (255 - g) : x < 16 ? (0x30u + g / 2) << 24 | (g << 8) | 0x40
                                                                         : 0x80FFFFFFu;
        }
    auto atlas = std::make_shared<GpuAtlas>(GpuTexture::fromPixels(24, 8, std::move(px), 1.0));
    atlas->addRegion("opaque", {0, 0, 8, 8});
    atlas->addRegion("shaded", {8, 0, 8, 8});
    atlas->addRegion("plain", {16, 0, 8, 8});
    return atlas;
}

// The frame as SDL draws a texture with plain blending, for comparison.
std::vector<std::uint32_t> referenceDraw(const GpuTexture& t, const SDL_FRect& dst, int alpha, int flip = 0) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(sdl, 40, 90, 160, 255);
    SDL_RenderClear(sdl);
    SDL_Texture* tex = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.pixelWidth(),
                                         t.pixelHeight());
    SDL_UpdateTexture(tex, nullptr, t.pixels().data(), t.pixelWidth() * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(alpha));
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    const auto r = t.pixelRect();
    const SDL_Rect src{r.x, r.y, r.w, r.h};
    if (flip) SDL_RenderCopyExF(sdl, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    else SDL_RenderCopyF(sdl, tex, &src, &dst);
    SDL_RenderFlush(sdl);
    const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
    std::vector<std::uint32_t> out(p, p + 64 * 64);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    return out;
}

} // namespace

// Opaque regions skip blending, plain ones become filled rectangles and repeated stretches
// come from a copy stretched once: none of it may change the picture.
TEST(GpuRenderer, FastPathsDrawTheSamePixelsAsPlainBlending) {
    struct Case {
        const char* region;
        double scale;
        double alpha;
        int flip = SDL_FLIP_NONE;
    };
    const Case cases[] = {{"opaque", 1, 1},     {"opaque", 2.75, 1},  {"opaque", 2.75, 0.5}, {"shaded", 1, 1},
                          {"shaded", 3.375, 1}, {"shaded", 1.5, 0.4}, {"plain", 1, 1},       {"plain", 4.2, 0.6},
                          {"plain", 70, 0.3},
                          // Mirrored, at odd and even sizes: opaque ones are drawn without blending.
                          {"opaque", 2.75, 1, SDL_FLIP_HORIZONTAL}, {"opaque", 3.375, 1, SDL_FLIP_VERTICAL},
                          {"shaded", 3.375, 1, SDL_FLIP_HORIZONTAL}, {"shaded", 1.5, 0.4, SDL_FLIP_VERTICAL},
                          {"opaque", 4.2, 1, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL},
                          // Mirrored at their own size: blended straight from the sheet, no copy.
                          {"shaded", 1, 1, SDL_FLIP_HORIZONTAL}, {"shaded", 1, 0.4, SDL_FLIP_VERTICAL},
                          {"opaque", 1, 1, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.region) + " at " + std::to_string(c.scale) + " alpha " + std::to_string(c.alpha) +
                     " flip " + std::to_string(c.flip));
        auto atlas = makeShadedAtlas();
        const auto texture = atlas->texture(c.region);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        {
            GpuRenderer gpu(sdl, surface);
            auto root = GpuSprite::create();
            auto image = GpuImage::create(texture);
            const bool flip_x = c.flip & SDL_FLIP_HORIZONTAL, flip_y = c.flip & SDL_FLIP_VERTICAL;
            const double size = 8 * c.scale;
            // A mirrored quad reaches back from its origin.
            image->x = 3.3 + (flip_x ? size : 0);
            image->y = 5.6 + (flip_y ? size : 0);
            image->scaleX = flip_x ? -c.scale : c.scale;
            image->scaleY = flip_y ? -c.scale : c.scale;
            image->alpha = c.alpha;
            root->addChild(image);
            // Drawn pixel for pixel, a quad is placed at the nearest whole pixel.
            const bool whole = c.scale == 1 && c.flip == SDL_FLIP_NONE;
            const SDL_FRect dst{whole ? 3.0f : 3.3f, whole ? 6.0f : 5.6f, static_cast<float>(size),
                                static_cast<float>(size)};
            const auto expected = referenceDraw(*texture, dst, static_cast<int>(std::lround(c.alpha * 255)), c.flip);
            // The first draw stretches as SDL does; from the second on a kept copy is used.
            for (int frame = 0; frame < 3; ++frame) {
                SDL_SetRenderDrawColor(sdl, 40, 90, 160, 255);
                SDL_RenderClear(sdl);
                gpu.render(*root, GpuMatrix{});
                SDL_RenderFlush(sdl);
                const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
                // A filled rectangle blends with SDL's fill arithmetic: at most one step off.
                const int tolerance = std::string(c.region) == "plain" && c.scale != 1 ? 1 : 0;
                int wrong = 0;
                for (int i = 0; i < 64 * 64; ++i)
                    for (int shift : {0, 8, 16}) {
                        const int got = static_cast<int>((p[i] >> shift) & 255);
                        const int want = static_cast<int>((expected[static_cast<std::size_t>(i)] >> shift) & 255);
                        wrong += std::abs(got - want) > tolerance;
                    }
                EXPECT_EQ(wrong, 0) << "frame " << frame;
            }
            if (std::string(c.region) == "plain" && c.scale != 1) {
                EXPECT_EQ(gpu.fillsDrawn(), 1);
            } else if (c.scale != 1) {
                EXPECT_EQ(gpu.scaledCopiesDrawn(), 1);
            } else if (c.flip != SDL_FLIP_NONE) {
                EXPECT_EQ(gpu.scaledCopiesMade(), 0);
                EXPECT_EQ(gpu.keptStretchedBytes(), 0u);
            }
        }
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
}

TEST(GpuRenderer, OnlyAFullOpaqueFirstQuadMakesTheClearNeedless) {
    struct Case {
        const char* what;
        const char* region;
        double x, y, scale, alpha, rotation;
        bool covers;
    };
    // The canvas is 64 x 64 pixels, 2 a point; regions are 8 x 8 pixels at scale 1 (8 points).
    const Case cases[] = {
        {"opaque and over all of it", "opaque", 0, 0, 4, 1, 0, true},
        {"opaque, reaching past the edges", "opaque", -2, -2, 4.5, 1, 0, true},
        {"one pixel short", "opaque", 0.5, 0, 4, 1, 0, false},
        {"faded", "opaque", 0, 0, 4, 0.99, 0, false},
        {"translucent pixels", "shaded", 0, 0, 4, 1, 0, false},
        {"turned", "opaque", 0, 0, 6, 1, 0.3, false},
    };
    Canvas canvas;
    auto atlas = makeShadedAtlas();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = GpuImage::create(atlas->texture(c.region));
        image->x = c.x;
        image->y = c.y;
        image->setScale(c.scale);
        image->alpha = c.alpha;
        image->rotation = c.rotation;
        canvas.engine->root()->addChild(image);
        EXPECT_EQ(canvas.gpu.coversTarget(*canvas.engine, 64, 64), c.covers);
        image->removeFromParent();
    }
}

TEST(GpuRenderer, OpaqueQuadsDrawnFirstCoverTheTargetTogether) {
    struct Piece {
        const char* region;
        double x, scale_x, scale_y;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        bool covers;
    };
    // 2 pixels a point; an 8 x 8 pixel region at scale 1 spans 16 pixels.
    const Case cases[] = {
        {"two halves side by side", {{"opaque", 0, 2, 4}, {"opaque", 16, 2, 4}}, true},
        {"halves a pixel apart", {{"opaque", 0, 2, 4}, {"opaque", 16.5, 2, 4}}, false},
        {"halves meeting inside a pixel", {{"opaque", 0, 2.03125, 4}, {"opaque", 16.25, 2, 4}}, false},
        {"a small piece, then the whole", {{"opaque", 0, 1, 1}, {"opaque", 0, 4, 4}}, true},
        {"a translucent piece first", {{"shaded", 0, 1, 1}, {"opaque", 0, 4, 4}}, false},
        {"a half, then a translucent half", {{"opaque", 0, 2, 4}, {"shaded", 16, 2, 4}}, false},
    };
    Canvas canvas;
    auto atlas = makeShadedAtlas();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<GpuImage>> images;
        for (const auto& p : c.pieces) {
            auto image = GpuImage::create(atlas->texture(p.region));
            image->x = p.x;
            image->scaleX = p.scale_x;
            image->scaleY = p.scale_y;
            canvas.engine->root()->addChild(image);
            images.push_back(image);
        }
        EXPECT_EQ(canvas.gpu.coversTarget(*canvas.engine, 64, 64), c.covers);
        for (auto& image : images) image->removeFromParent();
    }
}

TEST(GpuRenderer, ReleasedPixelsAreReadAgainAfterADeviceReset) {
    Canvas canvas;
    std::vector<std::uint32_t> original(16 * 8);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x020305);
    auto root = GpuTexture::fromPixels(16, 8, original, 2.0);
    int reloads = 0;
    root->setReloader([&] {
        ++reloads;
        return std::make_shared<const std::vector<std::uint32_t>>(original);
    });
    GpuAtlas atlas(root);
    auto image = GpuImage::create(atlas.addRegion("left", {0, 0, 4, 4}));
    // A stretch that needs the pixels after they were let go: the device took them ahead.
    image->setScale(1.5);
    canvas.engine->root()->addChild(image);
    canvas.engine->preload(root);
    auto frame = [&] {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) out.push_back(canvas.at(x, y));
        return out;
    };
    canvas.draw();
    const auto first = frame();
    EXPECT_NE(canvas.at(5, 5), kBack);
    for (int i = 0; i < 2; ++i) canvas.draw();
    EXPECT_FALSE(root->hasPixels());
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(canvas.gpu.scaledCopiesDrawn(), 1);

    canvas.gpu.deviceReset();
    canvas.draw();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(root->hasPixels());
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(canvas.gpu.textureUploads(), 2);

    // Pixels that cannot be read again leave the texture blank, not garbage.
    root->setReloader([&] { return GpuTexture::SharedPixels(); });
    canvas.gpu.deviceReset();
    canvas.draw();
    EXPECT_EQ(canvas.at(5, 5), kBack);
}

// A large atlas asked for ahead goes over a few frames; its pixels stay until the last row
// is on the device, and a draw that needs it sooner finishes the copy at once.
TEST(GpuRenderer, LargeTexturesAskedForAheadGoOverSeveralFrames) {
    const int w = 1024, h = 1600;  // 6.25 MiB
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = y < h / 2 ? kRed : kBlue;
    for (bool drawnEarly : {false, true}) {
        SCOPED_TRACE(drawnEarly ? "drawn before it is all there" : "left to arrive");
        Canvas canvas;
        auto root = GpuTexture::fromPixels(w, h, px, 32.0);
        root->setReloader([&] { return std::make_shared<const std::vector<std::uint32_t>>(px); });
        GpuAtlas atlas(root);
        // The bottom rows: 2 x 2 points of 64 x 64 pixels.
        auto bottom = atlas.addRegion("bottom", {0, 48, 2, 2});
        canvas.engine->preload(root);
        canvas.draw();
        EXPECT_EQ(canvas.gpu.textureUploads(), 0);
        EXPECT_TRUE(root->hasPixels());
        if (drawnEarly) {
            auto image = GpuImage::create(bottom);
            image->setScale(16);  // 64 pixels on the canvas's 2 a point: pixel for pixel, from the device
            canvas.engine->root()->addChild(image);
        }
        canvas.draw();
        EXPECT_EQ(canvas.gpu.textureUploads(), 1);
        EXPECT_FALSE(root->hasPixels());
        if (drawnEarly) {
            EXPECT_EQ(canvas.at(1, 1), kBlue);
        }
        canvas.draw();
        EXPECT_EQ(canvas.gpu.textureUploads(), 1);
    }
}

// On the software renderer a region drawn only stretched is copied from the kept pixels; the
// whole atlas goes to the device only for a draw that needs it (here, pixel for pixel).
TEST(GpuRenderer, StretchedDrawsOnSoftwareNeedNoUpload) {
    Canvas canvas;
    std::vector<std::uint32_t> px(16 * 8);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507);
    auto root = GpuTexture::fromPixels(16, 8, px, 2.0);
    root->setReloader([px] { return std::make_shared<const std::vector<std::uint32_t>>(px); });
    GpuAtlas atlas(root);
    auto image = GpuImage::create(atlas.addRegion("left", {0, 0, 4, 4}));
    image->setScale(1.5);
    canvas.engine->root()->addChild(image);
    for (int i = 0; i < 3; ++i) canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 0);
    EXPECT_EQ(canvas.gpu.scaledCopiesDrawn(), 1);
    EXPECT_TRUE(root->hasPixels());
    const std::uint32_t stretched = canvas.at(5, 5);
    EXPECT_NE(stretched, kBack);

    image->setScale(1);
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 1);
    EXPECT_FALSE(root->hasPixels());
    EXPECT_EQ(canvas.at(0, 0), px[0]);
    // Stretched again: the same picture, with no further upload.
    image->setScale(1.5);
    canvas.draw();
    EXPECT_EQ(canvas.at(5, 5), stretched);
    EXPECT_EQ(canvas.gpu.textureUploads(), 1);
}

TEST(GpuRenderer, TexturesAskedForAheadAreUploadedOneAFrameBeforeUse) {
    Canvas canvas;
    auto first = makeAtlas(), second = makeAtlas();
    canvas.engine->preload(first->atlasTexture());
    canvas.engine->preload(second->atlasTexture());
    {
        // One whose owner is gone is skipped.
        auto gone = makeAtlas();
        canvas.engine->preload(gone->atlasTexture());
    }
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 1);
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 2);
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 2);
    // Drawing from a preloaded atlas needs no upload of its own.
    canvas.engine->root()->addChild(GpuImage::create(second->texture("blue")));
    canvas.draw();
    EXPECT_EQ(canvas.gpu.textureUploads(), 2);
    EXPECT_EQ(canvas.at(0, 0), kBlue);
}

TEST(GpuRenderer, PiecesHiddenUnderLaterOpaquePiecesAreNotCopiedYetThePictureIsTheSame) {
    // Varied opaque pixels, so that the pieces are copied rather than filled.
    std::vector<std::uint32_t> px(96 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            px[y * 96 + x] = 0xFF000000u | static_cast<std::uint32_t>(x * 2) << 16 | static_cast<std::uint32_t>(y * 3) << 8 |
                             (x < 64 ? 0x11u : 0x99u);
    auto atlas = std::make_shared<GpuAtlas>(GpuTexture::fromPixels(96, 64, std::move(px), 1.0));
    atlas->addRegion("back", {0, 0, 64, 64});
    atlas->addRegion("strip", {64, 0, 32, 64});
    atlas->addRegion("bar", {64, 0, 32, 16});
    struct Case {
        const char* what;
        const char* first;
        int first_x, back_x, back_y;
        int copied;
    };
    // Pixel positions; the back (64 x 64) is drawn after the first piece.
    const Case cases[] = {
        {"its right part hidden", "strip", 0, 16, 0, 16 * 64 + 64 * 64},
        {"its left part hidden", "strip", 40, 0, 0, 8 * 64 + 64 * 64},
        {"all of it hidden", "strip", 8, 0, 0, 64 * 64},
        {"its lower part hidden", "bar", 0, 0, 8, 32 * 8 + 64 * 64},
        {"hidden in its middle only", "bar", 0, 8, 4, 32 * 16 + 64 * 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        auto first = GpuImage::create(atlas->texture(c.first));
        auto back = GpuImage::create(atlas->texture("back"));
        // Half a point a pixel at 2 pixels a point: pixel for pixel.
        for (auto* image : {first.get(), back.get()}) image->setScale(0.5);
        first->x = c.first_x / 2.0;
        back->x = c.back_x / 2.0;
        back->y = c.back_y / 2.0;
        canvas.engine->root()->addChild(first);
        canvas.engine->root()->addChild(back);
        canvas.draw();
        std::vector<std::uint32_t> whole(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) whole[y * 64 + x] = canvas.at(x, y);
        canvas.gpu.coversTarget(*canvas.engine, 64, 64);
        canvas.draw();
        EXPECT_EQ(canvas.gpu.copiedPixels(), c.copied);
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) differing += canvas.at(x, y) != whole[y * 64 + x];
        EXPECT_EQ(differing, 0);
    }
}

namespace {

// Stretched, mirrored, pixel-for-pixel and one-colour pieces of the shaded atlas.
std::shared_ptr<GpuSprite> mixedTree(const GpuAtlas& atlas) {
    auto tree = GpuSprite::create();
    struct Piece {
        const char* region;
        double x, y, scale_x, scale_y;
    };
    for (const Piece& p : {Piece{"opaque", 1.3, 2.2, 1.375, 1.375}, Piece{"shaded", 30.1, 4.4, -1.7, 1.7},
                           Piece{"shaded", 20, 20, 0.5, 0.5}, Piece{"plain", 3, 20, 2.1, 2.1}}) {
        auto image = GpuImage::create(atlas.texture(p.region));
        image->x = p.x;
        image->y = p.y;
        image->scaleX = p.scale_x;
        image->scaleY = p.scale_y;
        tree->addChild(image);
    }
    return tree;
}

} // namespace

// Copies made ahead for a tree about to be shown are kept while it is held, and its first
// frame draws from them, with the pixels a first draw making them gives.
TEST(GpuRenderer, CopiesMadeAheadForAPreparedTreeAreUsedOnItsFirstFrame) {
    auto atlas = makeShadedAtlas();
    std::vector<std::uint32_t> expected(64 * 64);
    {
        Canvas plain;
        plain.engine->root()->addChild(mixedTree(*atlas));
        plain.draw();
        EXPECT_EQ(plain.gpu.scaledCopiesMade(), 2);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) expected[y * 64 + x] = plain.at(x, y);
    }
    Canvas canvas;
    auto tree = mixedTree(*atlas);
    canvas.engine->prepare(tree);
    canvas.draw();
    EXPECT_EQ(canvas.gpu.scaledCopiesMadeAhead(), 2);
    // Longer than an undrawn copy is kept.
    for (int i = 0; i < 340; ++i) canvas.draw();
    EXPECT_EQ(canvas.at(10, 10), kBack);
    canvas.engine->root()->addChild(tree);
    canvas.draw();
    EXPECT_EQ(canvas.gpu.scaledCopiesMade(), 2);
    EXPECT_EQ(canvas.gpu.scaledCopiesDrawn(), 2);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differing += canvas.at(x, y) != expected[y * 64 + x];
    EXPECT_EQ(differing, 0);
}

// Large copies made ahead go a band of rows a frame, none once the tree is let go; a draw of
// one still under way finishes it, with the pixels of a copy made at once.
TEST(GpuRenderer, CopiesMadeAheadKeepToAPerFrameBudget) {
    auto atlas = makeShadedAtlas();
    // 8 x 8 pixels stretched to about 1024 x 1024 (4 MiB) at 2 pixels a point, three sizes,
    // upside down so that the rows stretched last show at the canvas's top.
    auto tree = [&] {
        auto t = GpuSprite::create();
        for (double scale : {64.0, 63.5, 63.0}) {
            auto image = GpuImage::create(atlas->texture("shaded"));
            image->scaleX = scale;
            image->scaleY = -scale;
            image->y = 8 * scale;
            t->addChild(image);
        }
        return t;
    };
    std::vector<std::uint32_t> expected(64 * 64);
    {
        Canvas plain;
        plain.engine->root()->addChild(tree());
        plain.draw();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) expected[y * 64 + x] = plain.at(x, y);
    }
    for (bool shown_early : {false, true}) {
        SCOPED_TRACE(shown_early ? "shown while under way" : "shown once made");
        Canvas canvas;
        auto prepared = tree();
        canvas.engine->prepare(prepared);
        const int frames = shown_early ? 1 : 8;
        for (int frame = 1; frame <= frames; ++frame) {
            canvas.draw();
            EXPECT_LE(canvas.gpu.stretchedBytes(), 3u << 19) << "frame " << frame;
            EXPECT_GT(canvas.gpu.stretchedBytes(), 0u) << "frame " << frame;
        }
        EXPECT_EQ(canvas.gpu.scaledCopiesMadeAhead(), shown_early ? 1 : 3);
        canvas.engine->root()->addChild(prepared);
        canvas.draw();
        EXPECT_EQ(canvas.gpu.scaledCopiesDrawn(), 3);
        if (!shown_early) {
            EXPECT_EQ(canvas.gpu.stretchedBytes(), 0u);
        }
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) differing += canvas.at(x, y) != expected[y * 64 + x];
        EXPECT_EQ(differing, 0);
    }

    Canvas canvas;
    auto later = GpuSprite::create();
    auto image = GpuImage::create(atlas->texture("opaque"));
    image->setScale(60);
    later->addChild(image);
    canvas.engine->prepare(later);
    later.reset();
    canvas.draw();
    EXPECT_EQ(canvas.gpu.scaledCopiesMadeAhead(), 0);
    EXPECT_EQ(canvas.gpu.stretchedBytes(), 0u);
}

// A zoom draws a region at a new size each frame: only the part on screen is stretched and
// no copy is kept, yet each frame has the pixels a copy of that size gives.
TEST(GpuRenderer, SizesPassingByStretchOnlyWhatShows) {
    auto atlas = makeShadedAtlas();
    auto picture = [&](GpuRenderer& gpu, SDL_Renderer* sdl, SDL_Surface* surface, const GpuObject& root) {
        SDL_SetRenderDrawColor(sdl, 40, 90, 160, 255);
        SDL_RenderClear(sdl);
        gpu.render(root, GpuMatrix{});
        SDL_RenderFlush(sdl);
        const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
        return std::vector<std::uint32_t>(p, p + 64 * 64);
    };
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    {
        GpuRenderer gpu(sdl, surface);
        auto root = GpuSprite::create();
        auto opaque = GpuImage::create(atlas->texture("opaque"));
        auto shaded = GpuImage::create(atlas->texture("shaded"));
        root->addChild(opaque);
        root->addChild(shaded);
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            // Growing past the canvas's edges, one of them mirrored.
            const double s = 5 + frame * 1.37;
            opaque->x = -9.5;
            opaque->y = 20.25;
            opaque->setScale(s);
            shaded->x = 61.5;
            shaded->y = -7.75;
            shaded->scaleX = -s;
            shaded->scaleY = s * 0.8;
            shaded->alpha = 0.7;
            const auto got = picture(gpu, sdl, surface, *root);
            GpuRenderer fresh(sdl, surface);
            const auto want = picture(fresh, sdl, surface, *root);
            EXPECT_EQ(fresh.scaledCopiesMade(), 2);
            int differing = 0;
            for (std::size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(gpu.scaledCopiesDrawn(), 2);
            // The first sizes were copied as a new scene's are; none after them.
            EXPECT_EQ(gpu.scaledCopiesMade(), 2);
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

namespace {

// A 64 x 64 software target a renderer draws into directly, as headless frames are drawn.
struct OwnTarget {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    std::shared_ptr<GpuEngine> engine = GpuEngine::launch({0, 0, 64, 64});

    ~OwnTarget() {
        GpuEngine::shutdown();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // Clears to black, draws the engine's root with `gpu` and gives the pixels.
    std::vector<std::uint32_t> frame(GpuRenderer& gpu) {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        gpu.render(*engine);
        SDL_RenderFlush(sdl);
        const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
        return std::vector<std::uint32_t>(p, p + 64 * 64);
    }
};

} // namespace

// A stretched draw wholly beside the target draws nothing, so no copy is made for it, ahead
// or at its draw; one reaching in by a pixel has its copy.
TEST(GpuRenderer, StretchedDrawsBesideTheTargetMakeNoCopy) {
    struct Case {
        const char* name;
        double x, y, scale_x, scale_y;
        int copies;
    };
    const Case cases[] = {
        {"left", -30, 10, 2.5, 2.5, 0},          {"mirrored left", -10.5, 10, -2.5, 2.5, 0},
        {"right", 64.5, 10, 2.5, 2.5, 0},        {"below", 10, 64.25, 2.5, 2.5, 0},
        {"upside down above", 10, -0.5, 2.5, -2.5, 0}, {"a pixel in", -19, 10, 2.5, 2.5, 1},
        {"mirrored, a pixel in", 1, 10, -2.5, 2.5, 1},
    };
    auto atlas = makeShadedAtlas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnTarget target;
        GpuRenderer gpu(target.sdl, target.surface);
        auto tree = GpuSprite::create();
        auto image = GpuImage::create(atlas->texture("shaded"));
        image->x = c.x;
        image->y = c.y;
        image->scaleX = c.scale_x;
        image->scaleY = c.scale_y;
        tree->addChild(image);
        target.engine->prepare(tree);
        target.frame(gpu);
        EXPECT_EQ(gpu.scaledCopiesMadeAhead(), c.copies);
        target.engine->root()->addChild(tree);
        const auto got = target.frame(gpu);
        EXPECT_EQ(gpu.scaledCopiesMade(), c.copies);
        EXPECT_EQ(gpu.keptStretchedBytes(), c.copies ? 20u * 20u * 4u : 0u);
        if (c.copies == 0) {
            EXPECT_EQ(std::count(got.begin(), got.end(), 0xFF000000u), 64 * 64);
        }
    }
}

// A mirrored draw at the region's own size, redrawn only inside a draw area (and partly off
// the target), gives there the pixels of the whole frame and leaves the rest as it was.
TEST(GpuRenderer, MirroredDrawsAtTheirOwnSizeKeepToTheDrawArea) {
    auto atlas = makeShadedAtlas();
    const SDL_Rect areas[] = {{0, 0, 64, 64}, {2, 7, 5, 3}, {0, 0, 3, 64}, {60, 58, 4, 6}};
    for (int flip : {int{SDL_FLIP_HORIZONTAL}, int{SDL_FLIP_VERTICAL}, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL}) {
        OwnTarget target;
        GpuRenderer gpu(target.sdl, target.surface);
        for (auto [x, y] : {std::pair{-3.0, 4.0}, std::pair{58.5, 59.25}}) {
            auto image = GpuImage::create(atlas->texture("shaded"));
            image->x = x + ((flip & SDL_FLIP_HORIZONTAL) ? 8 : 0);
            image->y = y + ((flip & SDL_FLIP_VERTICAL) ? 8 : 0);
            image->scaleX = (flip & SDL_FLIP_HORIZONTAL) ? -1 : 1;
            image->scaleY = (flip & SDL_FLIP_VERTICAL) ? -1 : 1;
            target.engine->root()->addChild(image);
        }
        const auto whole = target.frame(gpu);
        EXPECT_NE(std::count(whole.begin(), whole.end(), 0xFF000000u), 64 * 64);
        for (const SDL_Rect& area : areas) {
            SCOPED_TRACE("flip " + std::to_string(flip) + " area " + std::to_string(area.x) + "," + std::to_string(area.y));
            SDL_SetRenderDrawColor(target.sdl, 0, 0, 0, 255);
            SDL_RenderClear(target.sdl);
            SDL_RenderFlush(target.sdl);
            gpu.setDrawArea(&area);
            gpu.redraw(*target.engine);
            gpu.setDrawArea(nullptr);
            SDL_RenderFlush(target.sdl);
            const auto* p = static_cast<const std::uint32_t*>(target.surface->pixels);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
                    ASSERT_EQ(p[y * 64 + x], inside ? whole[static_cast<std::size_t>(y * 64 + x)] : 0xFF000000u)
                        << x << "," << y;
                }
        }
        EXPECT_EQ(gpu.keptStretchedBytes(), 0u);
    }
}

// On our own target a sheet whose every region is drawn from stretched copies lets its
// pixels rest (they are read again from their file only when needed); a sheet with a
// region not copied, or drawn pixel for pixel, keeps them. The pictures never change.
TEST(GpuRenderer, SheetsDrawnOnlyFromCopiesRestTheirPixels) {
    struct Case {
        const char* name;
        double left_scale, right_scale;
        bool right_drawn, readable_again, rests;
    };
    const Case cases[] = {
        {"both stretched", 2.5, 1.75, true, true, true},
        {"one never drawn", 2.5, 1.75, false, true, false},
        {"one pixel for pixel", 2.5, 1.0, true, true, false},
        {"no file to read them from", 2.5, 1.75, true, false, false},
    };
    std::vector<std::uint32_t> original(16 * 8);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x020305);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = GpuTexture::fromPixels(16, 8, original, 1.0);
        int reloads = 0;
        if (c.readable_again)
            root->setReloader([&] {
                ++reloads;
                return std::make_shared<const std::vector<std::uint32_t>>(original);
            });
        GpuAtlas atlas(root);
        auto left = GpuImage::create(atlas.addRegion("left", {0, 0, 8, 8}));
        auto right = GpuImage::create(atlas.addRegion("right", {8, 0, 8, 8}));
        left->setScale(c.left_scale);
        right->x = 30;
        right->setScale(c.right_scale);
        right->visible = c.right_drawn;
        OwnTarget target;
        target.engine->root()->addChild(left);
        target.engine->root()->addChild(right);
        GpuRenderer gpu(target.sdl, target.surface);
        const auto first = target.frame(gpu);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(target.frame(gpu), first) << "frame " << i;
        EXPECT_EQ(root->resting(), c.rests);
        EXPECT_EQ(root->sharedPixels() == nullptr, c.rests);
        EXPECT_TRUE(root->hasPixels());
        EXPECT_EQ(reloads, 0);
        if (!c.rests) continue;
        // A new size needs the pixels: read again once, and the picture is as a fresh
        // renderer draws it.
        left->setScale(2.25);
        const auto got = target.frame(gpu);
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(root->resting());
        GpuRenderer fresh(target.sdl, target.surface);
        EXPECT_EQ(got, target.frame(fresh));
        // Woken, it keeps its pixels a good while before resting again.
        for (int i = 0; i < 20; ++i) target.frame(gpu);
        EXPECT_FALSE(root->resting());
        EXPECT_EQ(reloads, 1);
    }
}
