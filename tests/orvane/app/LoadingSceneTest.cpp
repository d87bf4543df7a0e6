/*
 * Runs the loading scene in a small app against a throwaway game directory made from fixture
 * sheets, and checks the log lines, the textures made and the hand-over to the next scene. A start
 * writes the directory, points the asset locator at it and then starts the app; after that,
 * background reports and logic frames alternate, so progress can be tied to frame counts. The
 * store factory, log output and next-scene maker are process-wide hooks, set before each test and
 * put back after it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/simple/App.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Resources.h"
#include "orvane/app/services/Unlocks.h"

namespace fs = std::filesystem;
using orvane::GpuManager;
using orvane::LoadingScene;
using orvane::Resources;

namespace {

// A game directory made from the fixture sheets: every sheet gets the small table, title1 the
// one holding "title_background". `leave_out` names files not to write.
fs::path makeGameDir(const std::string& tag, const std::vector<std::string>& leave_out) {
    const fs::path fixtures = fs::path(ORVANE_TEST_FIXTURES) / "sheets";
    // The tag and process id go into the parent folder's name, so test processes running side by
    // side do not share files. Cleanup therefore removes the parent, not just the game folder.
    const fs::path dir = fs::temp_directory_path() / ("orvane-loading-" + tag + "-" + std::to_string(::getpid())) / "game";
    // Leftovers must go first, because copy_file fails when the target already exists.
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir);
    auto put = [&](const std::string& name, const fs::path& from) {
        // Names are compared with the file to be written, such as "effectsx1.png", not with the
        // fixture it is copied from.
        for (const auto& skip : leave_out)
            if (skip == name) return;
        fs::copy_file(from, dir / name);
    };
    for (const auto& sheet : LoadingScene::sheetOrder()) {
        const std::string source = sheet == "title1" ? "first" : "second";
        put(sheet + ".json", fixtures / (source + ".json"));
        put(sheet + "x1.png", fixtures / (source + "x1.png"));
    }
    if (std::find(leave_out.begin(), leave_out.end(), "animation.json") == leave_out.end())
        std::ofstream(dir / "animation.json") << R"({"Walk_legs": [1, 1, 2, 2]})";
    return dir;
}

class TestApp : public nubo::App {
public:
    // Device pixels per point; the fixture's x1 pictures stand in for the sheets at any scale.
    static inline int scale = 1;
    // The stage passed in is ignored. A scale of 4 gives the fit of a 1920 by 1280 device while
    // the stage itself stays 480 by 320.
    nubo::ScreenFit getScreenFit(const std::shared_ptr<nubo::Stage>&) override {
        return nubo::ScreenFit::forSize(480.0 * scale, 320.0 * scale, 480, 320);
    }
    void begin() override {
        // Set before the scene is made and whatever the scale, since x1 pictures are the only ones
        // in the directory.
        Resources::image_suffix = "x1";
        setScene(std::make_shared<LoadingScene>());
    }
};

// Keeps the scene's own lines; the art library's notes about absent symbols are not its business.
class SceneLines : public nubo::DiagnosticOutput {
public:
    void writeLine(std::string_view line) override {
        if (!line.starts_with("art: ")) lines.emplace_back(line);
    }
    std::vector<std::string> lines;
};

// Stands in for the title screen so the hand-over can be seen.
class NextScene : public nubo::Scene {};

class LoadingSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memory store goes in before Unlocks is reset, so an instance made afterwards finds
        // it instead of a store left by another test.
        nubo::KeyValueStore::setFactory([](const std::string&) { return std::make_shared<nubo::MemoryKeyValueStore>(); });
        orvane::Unlocks::resetSharedInstance();
        log = std::make_shared<SceneLines>();
        nubo::DiagnosticOutput::setCurrent(log);
        // The lambda holds this fixture's address, so TearDown has to clear it before the fixture
        // goes away.
        LoadingScene::makeNextScene = [this] {
            ++next_made;
            return std::make_shared<NextScene>();
        };
    }
    void TearDown() override {
        // The app goes first, while its hooks and files are still in place. The pointer is null in
        // tests that have already dropped the app themselves.
        if (app) app->dispose();
        TestApp::scale = 1;
        LoadingScene::makeNextScene = nullptr;
        nubo::AssetLocator::reset();
        nubo::DiagnosticOutput::setCurrent(nullptr);
        nubo::KeyValueStore::setFactory(nullptr);
        orvane::Unlocks::resetSharedInstance();
        if (!game_dir.empty()) fs::remove_all(game_dir.parent_path());
    }

    void start(const std::string& tag, const std::vector<std::string>& leave_out = {}) {
        // The directory and the locator have to be ready before the app starts, because starting
        // it creates the loading scene.
        game_dir = makeGameDir(tag, leave_out);
        nubo::AssetLocator::setGameDir(game_dir);
        app = std::make_unique<TestApp>();
        app->start(std::make_shared<nubo::Stage>(480, 320));
    }
    // Frames as the runtime runs them: reports first, then the logic frame.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Draining first lets a load begun in one frame report before the next frame runs.
            nubo::BackgroundWork::drain(5000);
            app->frame();
        }
    }

    std::shared_ptr<SceneLines> log;
    std::unique_ptr<TestApp> app;
    fs::path game_dir;
    int next_made = 0;
};

TEST(LoadingSceneFiles, EveryTableButOnlyTheTitlesPicturesInTheirOrderWithTheSuffix) {
    const auto files = LoadingScene::assetList("x2");
    // The tables of background1, background2 and field are listed without a picture. Those three
    // match the count of sheets the later tests expect to be put off at hand-over.
    EXPECT_EQ(files, (std::vector<std::string>{"game/background1.json", "game/background2.json", "game/title1.json",
                                               "game/title1x2.png", "game/title2.json", "game/title2x2.png",
                                               "game/field.json", "game/characters.json", "game/charactersx2.png",
                                               "game/effects.json", "game/effectsx2.png", "game/animation.json"}));
}

TEST_F(LoadingSceneTest, LoadsAfterOneFrameThenMakesTexturesAndHandsOver) {
    start("ok");
    EXPECT_TRUE(log->lines.empty()); // nothing before the first frame
    frames(1);
    // Asserted rather than expected, because the next check indexes the list.
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "loading resources");
    // Four frames in all are enough to load, make the textures and hand over; the other tests rely
    // on the same count.
    frames(3);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"loading resources", "loaded", "has loaded sprite sheets"}));
    EXPECT_EQ(next_made, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<NextScene>(app->scene()));
    EXPECT_TRUE(GpuManager::texture("title_background"));
    EXPECT_EQ(GpuManager::engine()->stageWidth(), 480);
    EXPECT_EQ(Resources::sharedInstance().json("animation").at("Walk_legs").size(), 4u);
}

TEST_F(LoadingSceneTest, AMissingFileLeavesTheLoadingPictureUp) {
    start("no-atlas", {"effectsx1.png"});
    // Six frames exceed the four a good load needs, so the missing hand-over is not a matter of
    // waiting too briefly.
    frames(6);
    EXPECT_EQ(next_made, 0);
    ASSERT_EQ(log->lines.size(), 2u);
    EXPECT_EQ(log->lines[0], "loading resources");
    EXPECT_TRUE(log->lines[1].starts_with("Error loading game/effectsx1.png - ")) << log->lines[1];
    EXPECT_TRUE(std::dynamic_pointer_cast<LoadingScene>(app->scene()));
}

// The sheets the title does not draw are made in the frames after it opens; one whose picture
// is missing is logged and left out, and the game goes on.
TEST_F(LoadingSceneTest, TheOtherSheetsFollowAfterTheTitleOpens) {
    // The empty name is the pass with nothing left out. The other pass drops a picture that is not
    // needed for the hand-over.
    for (const char* missing : {"", "fieldx1.png"}) {
        std::size_t put_off_at_hand_over = 0;
        // The count is sampled inside the maker because later frames bring it down. The lambda
        // refers to a local of this loop pass, so the app is disposed before the pass ends.
        LoadingScene::makeNextScene = [&] {
            put_off_at_hand_over = GpuManager::deferredCount();
            ++next_made;
            return std::make_shared<NextScene>();
        };
        start(std::string("ahead-") + missing, missing[0] ? std::vector<std::string>{missing} : std::vector<std::string>{});
        frames(4);
        EXPECT_EQ(next_made, 1) << missing;
        EXPECT_EQ(put_off_at_hand_over, 3u) << missing;
        frames(12);
        // A sheet whose picture is missing leaves the queue as well; otherwise the count would
        // never reach zero.
        EXPECT_EQ(GpuManager::deferredCount(), 0u) << missing;
        const bool logged = std::any_of(log->lines.begin(), log->lines.end(), [](const std::string& l) {
            return l.starts_with("Error loading game/fieldx1.png - ");
        });
        EXPECT_EQ(logged, missing[0] != 0) << missing;
        EXPECT_TRUE(GpuManager::texture("title_background")) << missing;
        // The next start overwrites the directory path, so this pass must remove its own files.
        // The log and the counter add up across passes and are cleared too.
        app->dispose();
        app.reset();
        fs::remove_all(game_dir.parent_path());
        log->lines.clear();
        next_made = 0;
    }
}

// The title's first picture decodes none of the sheets put off; the game's field is handed to
// the GPU layer ahead only once they have come in, a slice a frame. Under x4 sheets, too big to
// come in before a quick Play, it is handed over at once.
TEST_F(LoadingSceneTest, TheTitleHandsTheFieldAheadOnceThePutOffSheetsAreInOrAtOnceAtX4) {
    // With no maker set, the loading scene opens the real title scene, which the cast below
    // confirms.
    LoadingScene::makeNextScene = nullptr;
    for (const int scale : {1, 2, 4}) {
        TestApp::scale = scale;
        start("title-x" + std::to_string(scale));
        frames(4);
        ASSERT_TRUE(std::dynamic_pointer_cast<orvane::TitleScene>(app->scene())) << scale;
        EXPECT_EQ(GpuManager::deferredCount(), 3u) << scale;
        EXPECT_EQ(GpuManager::engine()->preparedTrees().size(), scale == 4 ? 1u : 0u) << scale;
        int frames_to_field = 0;
        // At scale 4 the tree is already there and the loop is skipped. At 1 and 2 each pass
        // requires sheets still waiting, so the tree must appear no later than the frame that
        // takes in the last one. The bound of 40 keeps a failure from looping forever.
        while (GpuManager::engine()->preparedTrees().empty() && frames_to_field < 40) {
            EXPECT_GT(GpuManager::deferredCount(), 0u) << scale << " " << frames_to_field;
            frames(1);
            ++frames_to_field;
        }
        frames(12);
        EXPECT_EQ(GpuManager::deferredCount(), 0u) << scale;
        // Still one after twelve more frames: the field is not handed over a second time.
        EXPECT_EQ(GpuManager::engine()->preparedTrees().size(), 1u) << scale;
        app->dispose();
        app.reset();
        fs::remove_all(game_dir.parent_path());
    }
}

TEST_F(LoadingSceneTest, ABadRegionTableIsLoggedAndTheTitleOpensAnyway) {
    start("bad-table");
    // Overwritten after the start but before the first frame, which is when loading begins. The
    // text is valid JSON, so loading succeeds and the fault, an entry with a name and no region,
    // comes up only when the sheets are made.
    std::ofstream(game_dir / "effects.json") << R"([{"name": "Glow_01"}])";
    frames(4);
    ASSERT_GE(log->lines.size(), 3u);
    EXPECT_EQ(log->lines[1], "loaded");
    EXPECT_EQ(log->lines[2], "exception loading sprite sheets");
    EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "has loaded sprite sheets"), 0);
    EXPECT_EQ(next_made, 1);
    EXPECT_TRUE(GpuManager::texture("title_background")); // made before the fault
}

TEST_F(LoadingSceneTest, DisposedWhileLoadingReportsNothingMore) {
    start("disposed");
    // One frame is enough to begin the load. Replacing the scene then leaves reports still to come
    // in the following drains, and these must neither log nor hand over.
    frames(1);
    app->setScene(std::make_shared<NextScene>());
    frames(3);
    EXPECT_EQ(log->lines, std::vector<std::string>{"loading resources"});
    EXPECT_EQ(next_made, 0);
}

TEST_F(LoadingSceneTest, AppliesTheStoredSoundSetting) {
    // Stored before the start, so the scene finds the setting when it comes up.
    orvane::Unlocks::sharedInstance().set_sounds_enabled(false);
    start("sound");
    EXPECT_FALSE(nubo::Sounds::sharedInstance().soundsEnabled());
    orvane::Unlocks::sharedInstance().set_sounds_enabled(true);
    // Sounds is shared by the whole process and TearDown does not reset it, so the setting is put
    // back here for later tests.
    nubo::Sounds::sharedInstance().setEnabled(true);
}

} // namespace
