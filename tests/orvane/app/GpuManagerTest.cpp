#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/gpu/GpuRenderer.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Resources.h"

using orvane::GpuManager;
using orvane::Resources;

namespace {

nubo::ScreenFit screenAt(int scale) {
    nubo::ScreenFit fit;
    fit.asset_scale_factor = scale;
    fit.display_scale_factor = scale;
    fit.nominal_stage_width = 480;
    fit.nominal_stage_height = 320;
    fit.viewport = {0, 0, 480.0 * scale, 320.0 * scale};
    return fit;
}

// Loads the fixture sheets at the given scale and launches the layer over them.
void launchWithSheets(int scale, const std::vector<std::string>& sheets) {
    nubo::AssetLocator::setGameDir(std::string(ORVANE_TEST_FIXTURES) + "/sheets");
    Resources::image_suffix = "x" + std::to_string(scale);
    std::vector<std::string> files;
    for (const auto& s : sheets) {
        files.push_back("game/" + s + ".json");
        files.push_back("game/" + s + Resources::image_suffix + ".png");
    }
    auto& store = Resources::sharedInstance();
    bool loaded = false;
    store.loadResources(files, [&](Resources&) { loaded = true; });
    ASSERT_TRUE(nubo::BackgroundWork::drain(5000));
    ASSERT_TRUE(loaded);
    bool up = false;
    GpuManager::launch(screenAt(scale), store, [&] { up = true; });
    ASSERT_TRUE(up);
    for (const auto& s : sheets) GpuManager::loadSpriteSheet(s, store);
}

class GpuManagerTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override {
        nubo::AssetLocator::reset();
        Resources::image_suffix.clear();
    }
};

TEST_P(GpuManagerTest, RegionsAndFramesComeFromTheTableInPoints) {
    const int scale = GetParam();
    launchWithSheets(scale, {"first"});

    auto bg = GpuManager::texture("title_background");
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->region(), (nubo::GpuRect{0, 0, 512, 384}));
    EXPECT_DOUBLE_EQ(bg->width(), 512);
    EXPECT_DOUBLE_EQ(bg->height(), 384);
    EXPECT_DOUBLE_EQ(bg->offsetX(), 0);
    EXPECT_DOUBLE_EQ(bg->offsetY(), 0);
    EXPECT_EQ(bg->pixelWidth(), 512 * scale);
    EXPECT_DOUBLE_EQ(bg->scale(), scale);

    auto confetti = GpuManager::image("Confetti6");
    ASSERT_TRUE(confetti);
    EXPECT_EQ(confetti->texture()->region(), (nubo::GpuRect{496, 400, 6, 6}));
    EXPECT_DOUBLE_EQ(confetti->width(), 6);
    EXPECT_DOUBLE_EQ(confetti->height(), 6);
    // Drawn from (-3, -2.75): its centre sits a quarter point below the origin.
    EXPECT_DOUBLE_EQ(confetti->texture()->offsetX(), -3);
    EXPECT_DOUBLE_EQ(confetti->texture()->offsetY(), -2.75);
    EXPECT_EQ(GpuManager::engine()->stageWidth(), 480);
    EXPECT_EQ(GpuManager::engine()->viewport().width, 480.0 * scale);
    EXPECT_TRUE(GpuManager::engine()->isStarted());
}

INSTANTIATE_TEST_SUITE_P(Suffixes, GpuManagerTest, ::testing::Values(1, 2));

TEST_F(GpuManagerTest, ANameLoadedTwiceResolvesToTheLaterSheet) {
    launchWithSheets(2, {"first", "second"});
    auto confetti = GpuManager::texture("Confetti6");
    ASSERT_TRUE(confetti);
    EXPECT_DOUBLE_EQ(confetti->width(), 8);
    EXPECT_EQ(confetti->pixelWidth(), 32); // the second atlas
    EXPECT_TRUE(GpuManager::texture("title_background"));
    EXPECT_FALSE(GpuManager::texture("no_such_region"));
    EXPECT_FALSE(GpuManager::image("no_such_region"));
}

TEST_F(GpuManagerTest, MissingAtlasOrTableOrBadTableThrows) {
    launchWithSheets(1, {"first"});
    auto& store = Resources::sharedInstance();
    EXPECT_THROW(GpuManager::loadSpriteSheet("absent", store), std::runtime_error);
    // A bitmap without its table, and a table that is not a list of regions.
    store.put("lonelyx1", store.bitmapData("firstx1"));
    EXPECT_THROW(GpuManager::loadSpriteSheet("lonely", store), std::runtime_error);
    store.put("oddx1", store.bitmapData("firstx1"));
    for (std::string text : {R"({"name": "x"})", R"([{"name": "x", "xy": [0, 0, 1], "uv": [0, 0, 1, 1]}])",
                             R"([{"xy": [0, 0, 1, 1], "uv": [0, 0, 1, 1]}])"}) {
        store.put("odd", std::make_shared<const Resources::Bytes>(text.begin(), text.end()));
        EXPECT_THROW(GpuManager::loadSpriteSheet("odd", store), std::runtime_error) << text;
    }
}

TEST_F(GpuManagerTest, SetSceneDisposesWhatWasShown) {
    launchWithSheets(1, {"first"});
    auto first = nubo::GpuSprite::create();
    auto image = GpuManager::image("Confetti6");
    first->addChild(image);
    GpuManager::setScene(first);
    GpuManager::setScene(first); // showing it again keeps it
    EXPECT_EQ(GpuManager::engine()->root()->numChildren(), 1u);
    EXPECT_TRUE(image->texture());

    auto second = nubo::GpuSprite::create();
    GpuManager::setScene(second);
    EXPECT_FALSE(image->texture()); // disposed with its container
    EXPECT_EQ(GpuManager::engine()->root()->childAt(0), second);
    GpuManager::setScene(nullptr);
    EXPECT_EQ(GpuManager::engine()->root()->numChildren(), 0u);
}

// Draws the layer with the software renderer: the background fills the top of the screen and
// a confetti piece lands around its anchor.
TEST_F(GpuManagerTest, RegionsDrawWhereTheirAnchorsSay) {
    launchWithSheets(2, {"first"});
    auto scene = nubo::GpuSprite::create();
    scene->addChild(GpuManager::image("title_background"));
    auto confetti = GpuManager::image("Confetti6");
    confetti->x = 100;
    confetti->y = 300;
    scene->addChild(confetti);
    GpuManager::setScene(scene);

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(surface);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    {
        nubo::GpuRenderer renderer(sdl);
        renderer.render(*GpuManager::engine());
        SDL_RenderPresent(sdl);
    }
    auto at = [surface](int x, int y) {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFFu;
    };
    EXPECT_EQ(at(10, 10), 0x7FD3F7u);
    EXPECT_EQ(at(950, 630), 0x7FD3F7u); // 512 x 384 points cover the whole 480 x 320 stage
    // The confetti covers stage (97..103, 297.25..303.25), device pixels x2.
    EXPECT_EQ(at(200, 600), 0xFF9F1Cu);
    EXPECT_EQ(at(200 - 8, 600), 0x7FD3F7u);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

// The atlas is held once: the texture uses the store's decoded pixels, and a lost device is
// rebuilt from them.
// A sheet read from the game's files is kept once: the store lets its decoded picture go to
// the texture, the renderer lets that go once the device has it, and a device reset reads
// the file again.
TEST_F(GpuManagerTest, AtlasIsKeptOnceAndReadAgainAfterADeviceReset) {
    launchWithSheets(2, {"first"});
    EXPECT_FALSE(Resources::sharedInstance().bitmapData("firstx2"));
    auto background = GpuManager::texture("title_background");
    ASSERT_TRUE(background);
    ASSERT_TRUE(background->hasPixels());
    EXPECT_EQ(GpuManager::textureBytes(), background->pixels().size() * sizeof(std::uint32_t));

    auto scene = nubo::GpuSprite::create();
    scene->addChild(GpuManager::image("title_background"));
    GpuManager::setScene(scene);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(surface);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl);
    auto at = [surface](int x, int y) {
        return static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xFFFFFFu;
    };
    {
        nubo::GpuRenderer renderer(sdl);
        renderer.render(*GpuManager::engine());
        EXPECT_EQ(at(10, 10), 0x7FD3F7u);
        EXPECT_FALSE(background->hasPixels());
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        renderer.deviceReset();
        renderer.render(*GpuManager::engine());
        EXPECT_EQ(renderer.textureUploads(), 2);
        EXPECT_EQ(at(10, 10), 0x7FD3F7u);
        EXPECT_FALSE(background->hasPixels());
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

} // namespace
