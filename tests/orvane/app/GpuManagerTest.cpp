#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/host/DiagnosticOutput.h"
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


// A copy of the fixture sheets "first" and "second" at x2, where `fault` may spoil first's picture.
std::filesystem::path sheetDir(const std::string& tag, const std::string& fault) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(ORVANE_TEST_FIXTURES) / "sheets";
    const fs::path dir = fs::temp_directory_path() / ("orvane-deferred-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"first.json", "firstx2.png", "second.json", "secondx2.png"}) fs::copy_file(from / f, dir / f);
    if (fault == "missing") fs::remove(dir / "firstx2.png");
    if (fault == "not a png") fs::copy_file(from / "brokenx1.png", dir / "firstx2.png", fs::copy_options::overwrite_existing);
    if (fault == "cut short") fs::resize_file(dir / "firstx2.png", fs::file_size(dir / "firstx2.png") / 2);
    return dir;
}

// Loads both tables and second's picture, launches, makes second and puts first off.
void launchDeferringFirst(const std::filesystem::path& dir) {
    nubo::AssetLocator::setGameDir(dir);
    Resources::image_suffix = "x2";
    auto& store = Resources::sharedInstance();
    bool loaded = false;
    store.loadResources({"game/first.json", "game/second.json", "game/secondx2.png"}, [&](Resources&) { loaded = true; });
    ASSERT_TRUE(nubo::BackgroundWork::drain(5000));
    ASSERT_TRUE(loaded);
    GpuManager::launch(screenAt(2), store, nullptr);
    GpuManager::loadSpriteSheet("second", store);
    GpuManager::deferSpriteSheet("first", store);
}

class Lines : public nubo::DiagnosticOutput {
public:
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// However a sheet put off gets made (asked for, ahead in small slices, or all at once), its
// atlas holds the same pixels and regions as one made at the start.
TEST_F(GpuManagerTest, ASheetPutOffGivesTheSamePixelsWhenItIsMade) {
    launchWithSheets(2, {"first"});
    const auto made_at_start = GpuManager::texture("title_background");
    ASSERT_TRUE(made_at_start && made_at_start->hasPixels());
    const std::vector<std::uint32_t> expected = made_at_start->pixels();

    for (const char* way : {"asked for", "ahead in slices", "all at once", "let go and asked for",
                            "let go and wanted again"}) {
        const auto dir = sheetDir("same", "");
        launchDeferringFirst(dir);
        EXPECT_EQ(GpuManager::deferredCount(), 1u) << way;
        if (std::string(way).starts_with("let go")) {
            ASSERT_TRUE(GpuManager::texture("title_background")) << way;
            const std::size_t with_it = GpuManager::textureBytes();
            GpuManager::releaseSheets({"first"});
            // The renderer is told to drop the device copy at its next frame.
            EXPECT_TRUE(GpuManager::engine()->takeReleaseUnused()) << way;
            EXPECT_EQ(GpuManager::deferredCount(), 1u) << way;
            EXPECT_LT(GpuManager::textureBytes(), with_it) << way;
            // Not decoded ahead until wanted.
            EXPECT_FALSE(GpuManager::loadAhead(64 * 1024)) << way;
            EXPECT_EQ(GpuManager::deferredCount(), 1u) << way;
            if (std::string(way) == "let go and wanted again") {
                GpuManager::loadAllAhead();
                while (GpuManager::loadAhead(64 * 1024)) {
                }
                EXPECT_EQ(GpuManager::deferredCount(), 0u) << way;
            }
        } else if (std::string(way) == "ahead in slices") {
            int slices = 0;
            while (GpuManager::loadAhead(64 * 1024)) ++slices;
            EXPECT_GT(slices, 3) << way;
        } else if (std::string(way) == "all at once") {
            EXPECT_FALSE(GpuManager::loadAhead(0));
        }
        const auto background = GpuManager::texture("title_background");
        ASSERT_TRUE(background) << way;
        EXPECT_EQ(GpuManager::deferredCount(), 0u) << way;
        EXPECT_EQ(background->region(), made_at_start->region()) << way;
        ASSERT_TRUE(background->hasPixels()) << way;
        EXPECT_EQ(background->pixels(), expected) << way;
        // The later sheet's region keeps its name: the sheet made late does not take it over.
        EXPECT_EQ(GpuManager::texture("Confetti6")->pixelWidth(), 32) << way;
        EXPECT_FALSE(Resources::sharedInstance().bitmapData("firstx2")) << way; // held once, by the texture
        std::filesystem::remove_all(dir);
    }
}

// Reading the file, decoding and making the atlas never share a step, however large the
// slice; a sheet let go comes back in small slices whatever the caller offers.
TEST_F(GpuManagerTest, SlicesKeepTheSteepStepsApart) {
    constexpr std::size_t kLarge = 64u << 20; // more than the whole picture (4 MiB)
    struct Case {
        const char* way;
        bool let_go;
        int min_steps, max_steps;
    };
    for (const Case& c : {Case{"put off", false, 3, 3}, Case{"let go", true, 6, 12}}) {
        const auto dir = sheetDir("steps", "");
        launchDeferringFirst(dir);
        if (c.let_go) {
            ASSERT_TRUE(GpuManager::texture("title_background")) << c.way;
            GpuManager::releaseSheets({"first"});
            GpuManager::loadAllAhead();
        }
        int steps = 1;
        while (GpuManager::loadAhead(kLarge)) ++steps;
        EXPECT_GE(steps, c.min_steps) << c.way;
        EXPECT_LE(steps, c.max_steps) << c.way;
        EXPECT_EQ(GpuManager::deferredCount(), 0u) << c.way;
        const auto background = GpuManager::texture("title_background");
        ASSERT_TRUE(background && background->hasPixels()) << c.way;
        std::filesystem::remove_all(dir);
    }
}

TEST_F(GpuManagerTest, ASheetThatCannotBeReadIsLoggedAndTheRestGoesOn) {
    for (const char* fault : {"missing", "not a png", "cut short"}) {
        auto log = std::make_shared<Lines>();
        nubo::DiagnosticOutput::setCurrent(log);
        const auto dir = sheetDir("fault", fault);
        launchDeferringFirst(dir);
        EXPECT_FALSE(GpuManager::texture("title_background")) << fault;
        EXPECT_EQ(GpuManager::deferredCount(), 0u) << fault;
        EXPECT_TRUE(GpuManager::texture("Confetti6")) << fault;
        EXPECT_FALSE(GpuManager::loadAhead(1024)) << fault;
        nubo::DiagnosticOutput::setCurrent(nullptr);
        ASSERT_EQ(log->lines.size(), 1u) << fault;
        EXPECT_TRUE(log->lines[0].starts_with("Error loading game/firstx2.png - ")) << log->lines[0];
        EXPECT_GT(log->lines[0].size(), std::string("Error loading game/firstx2.png - ").size()) << fault;
        std::filesystem::remove_all(dir);
    }
}

} // namespace
