// A whole headless run through the real app in which the legal and network engineering roles
// come up and are played, by touches, as their own games (the other roles play the placeholder
// so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "MiniGameHarness.h"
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
#include "nubo/utils/MonitorAccelerometer.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/Analytics.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/Leaderboard.h"
#include "orvane/app/Query.h"
#include "orvane/app/Sharing.h"
#include "orvane/app/Unlocks.h"
#include "orvane/game/GameScene.h"
#include "orvane/game/Job.h"
#include "orvane/game/WaveJob.h"
#include "orvane/game/WaveSequence.h"
#include "orvane/minigames/LawyerGame.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/NetworkGame.h"
#include "orvane/minigames/PlaceholderGame.h"
#include "support/ScriptedTransport.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::MiniGameHarness;

constexpr int LEGAL = 6, ENGINEERING = 7;
constexpr double RAD = std::numbers::pi / 180;

class LegalNetworkRun : public ::testing::Test {
protected:
    static constexpr int W = 1136;
    static constexpr int H = 640;

    void SetUp() override {
        game_dir = fs::path(ORVANE_BIN_DIR) / ".." / "game";
        if (!fs::is_directory(game_dir / "art") || !fs::exists(game_dir / "field.json"))
            GTEST_SKIP() << "no baked assets in " << game_dir;
        dir = fs::temp_directory_path() / ("orvane_legal_network_run_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        nubo::DataDirectory::setOverride(dir / "data");
        nubo::AssetLocator::setGameDir(game_dir);
        nubo::FileLoader::setWaitForAllOnPoll(true);
        nubo::EventDispatch::resetShared();
        nubo::Random::seed(11);
        clock = std::make_shared<nubo::ManualClock>(1000);
        nubo::Clock::setCurrent(clock);
        host = std::make_shared<nubo::HeadlessHost>(W, H, "Desktop");
        nubo::Host::setCurrent(host);
        audio = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio);
        nubo::Sounds::resetShared();
        nubo::MonitorAccelerometer::resetShared();
        transport = std::make_shared<testsupport::ScriptedTransport>();
        Query::setTransport(transport);
        browser = std::make_shared<nubo::RecordingUrlOpener>();
        nubo::UrlOpener::setCurrent(browser);
        Analytics::setClient(nullptr);
        Leaderboard::resetSharedInstance();
        Unlocks::resetSharedInstance();
        Sharing::resetSharedInstance();
        for (const Job* job : Job::allJobs()) {
            if (job->id == LEGAL || job->id == ENGINEERING) continue;
            MiniGameFactory::registerKind(job->minigame, [] { return std::make_shared<PlaceholderGame>(); });
        }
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
        nubo::MonitorAccelerometer::resetShared();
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
    void pointer(nubo::RawInput::Kind kind, nubo::Point p) { client->rawInput({kind, p.x, p.y, 0}); }
    bool tap(const char* name) {
        auto object = find(name);
        if (!object) return false;
        const auto p = MiniGameHarness::centre(*object);
        pointer(nubo::RawInput::Kind::Down, p);
        frame();
        pointer(nubo::RawInput::Kind::Up, p);
        run(2);
        return true;
    }
    void shot(const std::string& name) {
        if (shot_dir.empty()) return;
        composer->compose(client.get());
        const auto err = composer->savePng((fs::path(shot_dir) / (name + ".png")).string());
        EXPECT_TRUE(err.empty()) << err;
    }
    std::shared_ptr<GameScene> game() const { return std::dynamic_pointer_cast<GameScene>(client->app().scene()); }
    static nubo::Point at(MiniGame& g, double x, double y) { return g.sprite()->localToGlobal({x, y}); }

    // Each game played to its decision by touches, as a player would.
    void playLegal(LawyerGame& g) {
        std::size_t answered = 0;
        while (!g.gameover() && frames < 60000) {
            if (g.attackingSprites().size() > answered) {
                const int position = g.attackingSprites()[answered]->position;
                ++answered;
                const double a = LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(position)] * RAD;
                pointer(nubo::RawInput::Kind::Down, at(g, 0, 0));
                frame();
                for (int i = 1; i <= 3; ++i) {
                    pointer(nubo::RawInput::Kind::Move, at(g, 20 * i * std::sin(a), -20 * i * std::cos(a)));
                    frame();
                }
                pointer(nubo::RawInput::Kind::Up, at(g, 60 * std::sin(a), -60 * std::cos(a)));
            }
            frame();
        }
    }
    // One drag around the pivot of the dish (1) or the satellite (2) onto its aim.
    void turn(NetworkGame& g, int object) {
        auto o = g.sceneClip()->childByName(object == 1 ? "dish" : "satellite");
        const double side = object == 1 ? 0 : 180;
        const double from = (object == 1 ? g.firstSatelliteRotation() : g.secondSatelliteRotation()) + side;
        const double to = (object == 1 ? g.correctAngle1() : g.correctAngle2()) + side;
        const auto start = at(g, o->x() + 60 * std::cos(from * RAD), o->y() + 60 * std::sin(from * RAD));
        const auto end = at(g, o->x() + 60 * std::cos(to * RAD), o->y() + 60 * std::sin(to * RAD));
        pointer(nubo::RawInput::Kind::Down, start);
        frame();
        for (int i = 1; i <= 6; ++i) {
            pointer(nubo::RawInput::Kind::Move, {start.x + (end.x - start.x) * i / 6, start.y + (end.y - start.y) * i / 6});
            frame();
        }
        pointer(nubo::RawInput::Kind::Up, end);
        frame();
    }
    void playNetwork(NetworkGame& g) {
        if (!g.secondSatelliteCorrect()) turn(g, 2);
        turn(g, 1);
        until([&] { return g.gameover(); }, 60);
    }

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

TEST_F(LegalNetworkRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(until([&] { return find("btn_play") != nullptr; }, 600));
    run(30);
    ASSERT_TRUE(tap("btn_play"));
    ASSERT_TRUE(until([&] { return game() != nullptr; }, 10));
    ASSERT_TRUE(until([&] { return find("btnSkipIntro") != nullptr; }, 60));
    run(10);
    ASSERT_TRUE(tap("btnSkipIntro"));
    ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 60));

    std::map<int, bool> won;  // by role, for the two games here
    std::shared_ptr<MiniGame> last;
    while (won.size() < 2 && frames < 60000 && !game()->waveSequence()->gameover()) {
        auto g = game()->currentMiniGame();
        if (!g || g == last || g->gameover()) {
            frame();
            continue;
        }
        last = g;
        const int role = game()->currentMiniGameJob()->job->id;
        if (auto legal = std::dynamic_pointer_cast<LawyerGame>(g)) {
            EXPECT_EQ(role, LEGAL);
            run(60);
            shot("run_legal");
            playLegal(*legal);
        } else if (auto network = std::dynamic_pointer_cast<NetworkGame>(g)) {
            EXPECT_EQ(role, ENGINEERING);
            run(5);
            shot("run_network");
            playNetwork(*network);
        } else {
            ASSERT_NE(role, LEGAL);
            ASSERT_NE(role, ENGINEERING);
            run(10);
            ASSERT_TRUE(tap("btn_succeed")) << "role " << role;
            continue;
        }
        EXPECT_TRUE(g->gameover()) << "role " << role;
        won[role] = g->success();
        ASSERT_TRUE(until([&] { return game()->currentMiniGame() != g; }, 200)) << "role " << role;
    }
    EXPECT_EQ(won, (std::map<int, bool>{{LEGAL, true}, {ENGINEERING, true}})) << "after " << frames << " frames";
}

// With these two, every role open from the first run has a game of its own.
TEST(FirstRunRoles, NoneOfThemPlaysThePlaceholder) {
    MiniGameFactory::resetRegistrations();
    for (const Job* job : Job::allJobs()) {
        if (job->id >= Unlocks::GAMES_UNLOCKED_AT_THE_START) continue;
        auto g = MiniGameFactory::create(*job);
        EXPECT_EQ(std::dynamic_pointer_cast<PlaceholderGame>(g), nullptr) << job->code;
        EXPECT_TRUE(MiniGameFactory::hasGame(job->minigame)) << job->code;
    }
}

} // namespace
} // namespace orvane
