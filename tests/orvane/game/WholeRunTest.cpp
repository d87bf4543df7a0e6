// A whole run through the real app, headless, by touches only: instances are found by name on
// the stage and tapped at their centres, as a player would. Shots of both layers go to
// $ORVANE_SHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "nubo/platform/ArtLibrary.h"
#include "nubo/platform/AssetLocator.h"
#include "nubo/platform/AudioBackend.h"
#include "nubo/platform/Clock.h"
#include "nubo/platform/DataDirectory.h"
#include "nubo/platform/FileLoader.h"
#include "nubo/platform/FrameComposer.h"
#include "nubo/platform/HeadlessAudio.h"
#include "nubo/platform/HeadlessHost.h"
#include "nubo/platform/KeyValueStore.h"
#include "nubo/platform/Random.h"
#include "nubo/platform/TextEngine.h"
#include "nubo/platform/UrlOpener.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/Analytics.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/Leaderboard.h"
#include "orvane/app/Query.h"
#include "orvane/app/Sharing.h"
#include "orvane/app/TitleScene.h"
#include "orvane/app/Unlocks.h"
#include "orvane/game/GameScene.h"
#include "orvane/game/Job.h"
#include "orvane/game/WaveSequence.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/MiniGameHarness.h"
#include "orvane/minigames/PlaceholderGame.h"
#include "support/ScriptedTransport.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::MiniGameHarness;

class WholeRun : public ::testing::Test {
protected:
    static constexpr int W = 1136;
    static constexpr int H = 640;

    void SetUp() override {
        game_dir = fs::path(ORVANE_BIN_DIR) / ".." / "game";
        if (!fs::is_directory(game_dir / "art") || !fs::exists(game_dir / "field.json"))
            GTEST_SKIP() << "no baked assets in " << game_dir;
        dir = fs::temp_directory_path() / ("orvane_whole_run_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        nubo::DataDirectory::setOverride(dir / "data");
        nubo::AssetLocator::setGameDir(game_dir);
        // As the headless runner does: file reads finish within the frame that polls them.
        nubo::FileLoader::setWaitForAllOnPoll(true);
        nubo::EventDispatch::resetShared();
        nubo::Random::seed(7);
        clock = std::make_shared<nubo::ManualClock>(1000);
        nubo::Clock::setCurrent(clock);
        host = std::make_shared<nubo::HeadlessHost>(W, H, "Desktop");
        nubo::Host::setCurrent(host);
        audio = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio);
        nubo::Sounds::resetShared();
        // No network: requests wait for answers that never come, as with a backend that is down.
        transport = std::make_shared<testsupport::ScriptedTransport>();
        Query::setTransport(transport);
        browser = std::make_shared<nubo::RecordingUrlOpener>();
        nubo::UrlOpener::setCurrent(browser);
        Analytics::setClient(nullptr);
        Leaderboard::resetSharedInstance();
        Unlocks::resetSharedInstance();
        Sharing::resetSharedInstance();
        // Every role plays the placeholder game, so the run can be won by touches.
        for (const Job* job : Job::allJobs())
            MiniGameFactory::registerKind(job->minigame, [] { return std::make_shared<PlaceholderGame>(); });
        nubo::TextEngine::shared().addFontDirectory((game_dir / "fonts").string());
        auto& art = nubo::ArtLibrary::shared();
        art.clear();
        art.loadDirectory(game_dir / "art");
        if (const char* d = std::getenv("ORVANE_SHOT_DIR"); d && *d) shot_dir = d;
        client = std::make_unique<GameClient>();
        composer = std::make_unique<nubo::FrameComposer>(W, H);
    }
    void TearDown() override {
        composer.reset();
        client.reset();
        MiniGameFactory::resetRegistrations();
        Leaderboard::resetSharedInstance();
        Unlocks::resetSharedInstance();
        Sharing::resetSharedInstance();
        Query::setTransport(nullptr);
        nubo::UrlOpener::setCurrent(nullptr);
        nubo::Sounds::resetShared();
        nubo::AudioBackend::setCurrent(nullptr);
        nubo::Host::setCurrent(nullptr);
        nubo::Clock::setCurrent(nullptr);
        nubo::EventDispatch::resetShared();
        nubo::KeyValueStore::setFactory(nullptr);
        nubo::DataDirectory::setOverride({});
        nubo::AssetLocator::reset();
        nubo::FileLoader::setWaitForAllOnPoll(false);
        nubo::ArtLibrary::shared().clear();
        if (!dir.empty()) fs::remove_all(dir);
    }

    void frame() {
        clock->advance(1000.0 / 30.0);
        client->frameEvent();
        nubo::AudioBackend::current().update();
        ++frames;
    }
    void run(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    std::shared_ptr<nubo::DisplayObject> find(const char* name) const {
        return MiniGameHarness::findIn(client->stage(), name);
    }
    bool waitFor(const char* name, int limit = 900) {
        return until([&] { return find(name) != nullptr; }, limit);
    }
    void pointer(nubo::RawInput::Kind kind, nubo::Point p) { client->rawInput({kind, p.x, p.y, 0}); }
    // Down, a frame, up, and two frames for the button's action.
    void tapAt(nubo::Point p) {
        pointer(nubo::RawInput::Kind::Down, p);
        frame();
        pointer(nubo::RawInput::Kind::Up, p);
        run(2);
    }
    bool tap(const char* name) {
        auto object = find(name);
        if (!object) return false;
        tapAt(MiniGameHarness::centre(*object));
        return true;
    }
    void swipe(nubo::Point from, nubo::Point to) {
        pointer(nubo::RawInput::Kind::Down, from);
        frame();
        for (int i = 1; i <= 6; ++i) {
            pointer(nubo::RawInput::Kind::Move,
                    {from.x + (to.x - from.x) * i / 6.0, from.y + (to.y - from.y) * i / 6.0});
            frame();
        }
        pointer(nubo::RawInput::Kind::Up, to);
        run(12);
    }
    void shot(const std::string& name) {
        if (shot_dir.empty()) return;
        composer->compose(client.get());
        const auto err = composer->savePng((fs::path(shot_dir) / (name + ".png")).string());
        EXPECT_TRUE(err.empty()) << err;
    }
    std::shared_ptr<GameScene> game() const { return std::dynamic_pointer_cast<GameScene>(client->app().scene()); }

    fs::path game_dir, dir;
    std::string shot_dir;
    std::shared_ptr<nubo::ManualClock> clock;
    std::shared_ptr<nubo::HeadlessHost> host;
    std::shared_ptr<nubo::HeadlessAudio> audio;
    std::shared_ptr<testsupport::ScriptedTransport> transport;
    std::shared_ptr<nubo::RecordingUrlOpener> browser;
    std::unique_ptr<GameClient> client;
    std::unique_ptr<nubo::FrameComposer> composer;
    int frames = 0;
};

TEST_F(WholeRun, FromPlayThroughTheInstructionsAndWavesToGameOverAndBackToTheTitle) {
    ASSERT_TRUE(waitFor("btn_play", 600)) << "no title after " << frames << " frames";
    run(30);
    shot("01_title");
    ASSERT_TRUE(tap("btn_play"));
    ASSERT_TRUE(until([&] { return game() != nullptr; }, 10));

    // The instructions: page through all six cards; the left swipe on the last one closes them.
    ASSERT_TRUE(waitFor("btnSkipIntro", 60));
    run(30);
    shot("02_instructions_card1");
    const nubo::Point right{W * 0.75, H * 0.5}, left{W * 0.25, H * 0.5};
    for (int i = 0; i < 6; ++i) {
        swipe(right, left);
        if (i == 2) shot("03_instructions_card4");
    }
    ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 20));

    // The intro and the first desk with its name bubble.
    run(45 + 40);
    shot("04_first_desk");

    // Win the first three placeholder games, lose the first game of wave 3 by letting its time
    // bar run out (pausing on the way), win the rest of that wave, then lose two more: three in all.
    const std::string plan = "WWWLWWLL";
    for (std::size_t i = 0; i < plan.size(); ++i) {
        ASSERT_TRUE(waitFor("btn_succeed", 1500)) << "no mini game " << i << " after " << frames << " frames";
        run(10);
        if (plan[i] == 'W') {
            if (i == 1) shot("05_placeholder_game");
            ASSERT_TRUE(tap("btn_succeed"));
            run(8);
            if (i == 0) shot("06_success_playout");
        } else {
            if (i == 3) {
                run(30);
                ASSERT_TRUE(tap("btn_pause"));
                run(12);
                shot("07_paused");
                ASSERT_TRUE(tap("btn_resume"));
                ASSERT_TRUE(until([&] { return !game()->paused(); }, 10));
            }
            ASSERT_TRUE(until([&] { return find("btn_succeed") == nullptr; }, 400));
        }
        if (i == 5) {
            // The end of wave 3: the results on the field and one life gone.
            ASSERT_TRUE(until([&] { return !game()->currentMiniGameJob(); }, 60));
            run(45);
            shot("08_results_life_lost");
            EXPECT_EQ(game()->lifeIcons().size(), 2u);
        }
    }
    // The fail play-out runs before the result is in.
    ASSERT_TRUE(until([&] { return game()->waveSequence()->gameover(); }, 60));
    // 50 (wave 1) + 50 + 100 (wave 2) + 100 + 150 (wave 3).
    EXPECT_EQ(game()->waveSequence()->score(), 450);

    // A first best score: the initials, kept as they are, then the game-over view.
    ASSERT_TRUE(waitFor("txt_initials", 120));
    run(10);
    shot("09_initials");
    ASSERT_TRUE(tap("btn_continue"));
    ASSERT_TRUE(waitFor("btn_leaderboard", 30));
    run(20);
    // The backend answers late: the identity, then the submit with the standing.
    while (transport->reply("identity/create", R"({"identity":"whole-run"})")) {
    }
    ASSERT_TRUE(transport->reply(
        "leaderboard/submit",
        R"({"top_scores":[{"score":900,"initials":"ZED"},{"score":450,"initials":"AAA"}],"user_score":{"best_score":450,"message":"You are 2nd of 2 players"}})"));
    run(2);
    shot("10_gameover");
    ASSERT_TRUE(tap("btn_leaderboard"));
    run(15);
    shot("11_gameover_leaderboard");
    ASSERT_TRUE(tap("btn_close"));
    run(15);
    EXPECT_EQ(Unlocks::sharedInstance().unlock_level(), 1);  // 200 points unlock the first locked role

    ASSERT_TRUE(tap("btn_continue"));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<TitleScene>(client->app().scene()) != nullptr; }, 10));
    ASSERT_TRUE(waitFor("btn_play", 120));
    run(20);
    shot("12_back_to_title");
}

} // namespace
} // namespace orvane
