// A whole headless run through the real app in which the field services, sales and customer
// service roles come up and are played, by touches, as their own games (the other roles play
// the placeholder so the run can be kept going by winning them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "CustomerServiceCrossing.h"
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
#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/PlaceholderGame.h"
#include "orvane/minigames/SalesGame.h"
#include "support/ScriptedTransport.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::MiniGameHarness;

constexpr int FIELD_SERVICES = 3, SALES = 4, CUSTOMER_SERVICE = 5;

class RealGamesRun : public ::testing::Test {
protected:
    static constexpr int W = 1136;
    static constexpr int H = 640;

    void SetUp() override {
        game_dir = fs::path(ORVANE_BIN_DIR) / ".." / "game";
        if (!fs::is_directory(game_dir / "art") || !fs::exists(game_dir / "field.json"))
            GTEST_SKIP() << "no baked assets in " << game_dir;
        dir = fs::temp_directory_path() / ("orvane_real_games_run_" + std::to_string(::getpid()));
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
            if (job->id == FIELD_SERVICES || job->id == SALES || job->id == CUSTOMER_SERVICE) continue;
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
    void playFieldServices(FieldServicesGame& g) {
        const nubo::Point route[] = {{-158, -57}, {-150, -140}, {0, -142}, {170, -140}, {177, -95}};
        pointer(nubo::RawInput::Kind::Down, at(g, route[0].x, route[0].y));
        frame();
        for (std::size_t i = 1; i < std::size(route) && !g.gameover(); ++i) {
            pointer(nubo::RawInput::Kind::Move, at(g, route[i].x, route[i].y));
            frame();
        }
        pointer(nubo::RawInput::Kind::Up, at(g, route[4].x, route[4].y));
        until([&] { return g.gameover(); }, 10);
    }
    void playSales(SalesGame& g) {
        pointer(nubo::RawInput::Kind::Down, at(g, 0, 0));
        for (int i = 0; i < 400 && !g.gameover(); ++i) {
            pointer(nubo::RawInput::Kind::Move, at(g, i % 2 ? 100 : -100, 0));
            frame();
        }
        pointer(nubo::RawInput::Kind::Up, at(g, 0, 0));
    }
    void playCustomerService(CustomerServiceGame& g) {
        // Frames are counted from the game's begin; some have run already.
        const int total = CustomerServiceGame::timeLimit(g.difficulty());
        int next = total - g.framesLeft() + 1;
        const auto taps = testing::crossing(g, total, next);
        ASSERT_EQ(taps.size(), 5u);
        for (; next <= total && !g.gameover(); ++next) {
            const bool tapping = std::find(taps.begin(), taps.end(), next) != taps.end();
            if (tapping) pointer(nubo::RawInput::Kind::Down, at(g, 0, 100));
            frame();
            if (tapping) pointer(nubo::RawInput::Kind::Up, at(g, 0, 100));
        }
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

TEST_F(RealGamesRun, TheirRolesComeUpAsTheirOwnGamesAndAreWon) {
    ASSERT_TRUE(until([&] { return find("btn_play") != nullptr; }, 600));
    run(30);
    ASSERT_TRUE(tap("btn_play"));
    ASSERT_TRUE(until([&] { return game() != nullptr; }, 10));
    ASSERT_TRUE(until([&] { return find("btnSkipIntro") != nullptr; }, 60));
    run(10);
    ASSERT_TRUE(tap("btnSkipIntro"));
    ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 60));

    std::map<int, bool> won;  // by role, for the three games here
    std::shared_ptr<MiniGame> last;
    const int limit = 60000;
    while (won.size() < 3 && frames < limit && !game()->waveSequence()->gameover()) {
        auto g = game()->currentMiniGame();
        if (!g || g == last || g->gameover()) {
            frame();
            continue;
        }
        last = g;
        const int role = game()->currentMiniGameJob()->job->id;
        if (auto field = std::dynamic_pointer_cast<FieldServicesGame>(g)) {
            EXPECT_EQ(role, FIELD_SERVICES);
            run(5);
            shot("run_field_services");
            playFieldServices(*field);
        } else if (auto sales = std::dynamic_pointer_cast<SalesGame>(g)) {
            EXPECT_EQ(role, SALES);
            playSales(*sales);
            shot("run_sales");
        } else if (auto customer = std::dynamic_pointer_cast<CustomerServiceGame>(g)) {
            EXPECT_EQ(role, CUSTOMER_SERVICE);
            playCustomerService(*customer);
            shot("run_customer_service");
        } else {
            ASSERT_NE(role, FIELD_SERVICES);
            ASSERT_NE(role, SALES);
            ASSERT_NE(role, CUSTOMER_SERVICE);
            run(10);
            ASSERT_TRUE(tap("btn_succeed")) << "role " << role;
            continue;
        }
        EXPECT_TRUE(g->gameover()) << "role " << role;
        won[role] = g->success();
        // The result reaches the scene at the end of the play-out.
        ASSERT_TRUE(until([&] { return game()->currentMiniGame() != g; }, 200)) << "role " << role;
    }
    EXPECT_EQ(won, (std::map<int, bool>{{FIELD_SERVICES, true}, {SALES, true}, {CUSTOMER_SERVICE, true}}))
        << "after " << frames << " frames";
}

} // namespace
} // namespace orvane
