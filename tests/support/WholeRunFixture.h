#pragma once

// A whole run through the real game client, headless, from the baked assets in the build's
// game/ directory (skipped when they are missing), with stores in a fresh data directory and no
// network. Roles not named as playing their own games play a stand-in, so the run can be kept
// going by winning them; their own games are played by the mini game player. Touches and keys
// go in as the runtime sends them; shots of both layers go to $ORVANE_SHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/io/DataDirectory.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/host/Random.h"
#include "nubo/platform/vector/TextEngine.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/MonitorAccelerometer.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/GameClient.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Sharing.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/scene/GameoverView.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGame.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/MiniGameHarness.h"
#include "support/MiniGamePlayer.h"
#include "support/ScriptedTransport.h"
#include "support/StandInGame.h"

namespace testsupport {

class WholeRunFixture : public ::testing::Test {
protected:
    // The window in device pixels (1136 x 640 unless a run asks for another).
    const int W;
    const int H;

    // `name` keeps the run's data directory apart from other runs; the roles in `own_games`
    // keep their real games; `unlock_level` rungs of the unlock ladder are climbed already
    // (roles beyond the first eight open one a rung), and `show_job`, when set, is the role
    // unlocked last, so it comes first; the window is `width` x `height` device pixels.
    WholeRunFixture(std::string name, std::uint64_t seed, std::set<int> own_games = {}, int unlock_level = 0,
                    int width = 1136, int height = 640, int show_job = -1)
        : W(width), H(height), name_(std::move(name)), seed_(seed), own_games_(std::move(own_games)),
          unlock_level_(unlock_level), show_job_(show_job) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        game_dir = fs::path(ORVANE_BIN_DIR) / ".." / "game";
        if (!fs::is_directory(game_dir / "art") || !fs::exists(game_dir / "field.json"))
            GTEST_SKIP() << "no baked assets in " << game_dir;
        dir = fs::temp_directory_path() / ("orvane_" + name_ + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        nubo::DataDirectory::setOverride(dir / "data");
        nubo::AssetLocator::setGameDir(game_dir);
        // As the headless runner does: file reads finish within the frame that polls them.
        nubo::FileLoader::setWaitForAllOnPoll(true);
        nubo::EventDispatch::resetShared();
        nubo::Random::seed(seed_);
        clock = std::make_shared<nubo::ManualClock>(1000);
        nubo::Clock::setCurrent(clock);
        host = std::make_shared<nubo::HeadlessHost>(W, H, "Desktop");
        nubo::Host::setCurrent(host);
        audio = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio);
        nubo::Sounds::resetShared();
        nubo::MonitorAccelerometer::resetShared();
        // No network: requests wait for answers that never come, as with a backend that is down.
        transport = std::make_shared<ScriptedTransport>();
        orvane::Query::setTransport(transport);
        browser = std::make_shared<nubo::RecordingUrlOpener>();
        nubo::UrlOpener::setCurrent(browser);
        orvane::Analytics::setClient(nullptr);
        orvane::Leaderboard::resetSharedInstance();
        orvane::Unlocks::resetSharedInstance();
        if (unlock_level_ > 0 || show_job_ >= 0) {
            auto unlocks = nubo::KeyValueStore::named(orvane::Unlocks::STORE_NAME);
            if (unlock_level_ > 0) unlocks->set("unlock_level", unlock_level_);
            if (show_job_ >= 0) unlocks->set("show_job", show_job_);
            unlocks->flush();
        }
        orvane::Sharing::resetSharedInstance();
        for (const orvane::Job* job : orvane::Job::allJobs()) {
            if (own_games_.contains(job->id)) continue;
            orvane::MiniGameFactory::registerKind(job->minigame, [] { return std::make_shared<StandInGame>(); });
        }
        nubo::TextEngine::shared().addFontDirectory((game_dir / "fonts").string());
        auto& art = nubo::ArtLibrary::shared();
        art.clear();
        art.loadDirectory(game_dir / "art");
        if (const char* d = std::getenv("ORVANE_SHOT_DIR"); d && *d) shot_dir = d;
        client = std::make_unique<orvane::GameClient>();
        composer = std::make_unique<nubo::FrameComposer>(W, H);
        MiniGamePlayer::Hands hands;
        hands.frame = [this] { frame(); };
        hands.touch = [this](nubo::TouchRecord::Type type, nubo::Point p) { pointer(type, p); };
        hands.key = [this](int key) { client->keyDown(key); };
        hands.shot = [this](const std::string& name) {
            if (!shot_prefix.empty()) shot(shot_prefix + name);
        };
        hands.width = W;
        hands.height = H;
        player = std::make_unique<MiniGamePlayer>(std::move(hands));
    }

    void TearDown() override {
        player.reset();
        composer.reset();
        client.reset();
        orvane::MiniGameFactory::resetRegistrations();
        orvane::Leaderboard::resetSharedInstance();
        orvane::Unlocks::resetSharedInstance();
        orvane::Sharing::resetSharedInstance();
        orvane::Query::setTransport(nullptr);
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
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Benchmarks time and compose each frame.
    virtual void frame() {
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
        return orvane::testing::MiniGameHarness::findIn(client->stage(), name);
    }
    void pointer(nubo::TouchRecord::Type type, nubo::Point p) { client->touch({type, p, 0, nubo::Clock::now()}); }
    // Down, a frame, up, and two frames for the button's action.
    void tapAt(nubo::Point p) {
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, p);
        frame();
        pointer(nubo::TouchRecord::Type::TOUCH_END, p);
        run(2);
    }
    // Plays the run's mini games until each role of `own` has been played once or the run ends:
    // those roles' games are played to win by the player and must be their own kind; every
    // other role's stand-in is won by a tap. Answers each played role's first result.
    std::map<int, bool> playOwnGames(const std::set<int>& own) {
        std::map<int, bool> won;
        std::shared_ptr<orvane::MiniGame> last;
        while (won.size() < own.size() && frames < 60000 && !game()->waveSequence()->gameover()) {
            auto g = game()->currentMiniGame();
            if (!g || g == last || g->gameover()) {
                frame();
                continue;
            }
            last = g;
            const orvane::Job* job = game()->currentMiniGameJob()->job;
            if (!own.count(job->id)) {
                run(10);
                if (!tap("btn_succeed")) {
                    ADD_FAILURE() << "no stand-in button for role " << job->id;
                    break;
                }
                continue;
            }
            EXPECT_EQ(MiniGamePlayer::kindOf(*g), job->minigame) << "role " << job->id << " is not its own game";
            player->win(*g);
            EXPECT_TRUE(g->gameover()) << "role " << job->id;
            won.emplace(job->id, g->success());
            // The result reaches the scene at the end of the play-out.
            if (!until([&] { return game()->currentMiniGame() != g; }, 200)) {
                ADD_FAILURE() << "role " << job->id << " never left the screen";
                break;
            }
        }
        return won;
    }

    // One mini game of a run played by the player.
    struct Play {
        int run = 0;  // from 0
        std::string kind;
        int difficulty = 0;
        bool meant_to_win = false;
        bool won = false;
    };
    // Runs, one after another from the title through game over and back, in which every game is
    // played by the player until each role has been won once or `max_runs` have been played.
    // A run wins its games until none of its roles is still to be won and its wave
    // `last_won_wave` has come, then loses three on purpose. `at_gameover` is called with the
    // run and its plays once the game-over view has counted the score up. Answers every play.
    std::vector<Play> playEveryRole(int max_runs, int last_won_wave,
                                    const std::function<void(int run, const std::vector<Play>& plays)>& at_gameover) {
        std::vector<Play> plays;
        std::set<std::string> won;
        for (int r = 0; r < max_runs && won.size() < orvane::Job::allJobs().size(); ++r) {
            if (auto started = playFromTitle(); !started) {
                ADD_FAILURE() << "run " << r + 1 << ": " << started.message();
                break;
            }
            auto sequence = game()->waveSequence();
            // Roles of this run never won yet that can still be (a lost role is retired).
            auto toWin = [&] {
                return std::count_if(sequence->jobs_selected().begin(), sequence->jobs_selected().end(), [&](const orvane::Job* j) {
                    return !won.contains(j->minigame) && sequence->job_progress(j) >= 0;
                });
            };
            std::set<std::string> shown;
            std::shared_ptr<orvane::MiniGame> last;
            while (!sequence->gameover() && frames < 1000000) {
                auto g = game()->currentMiniGame();
                if (!g || g == last || g->gameover()) {
                    frame();
                    continue;
                }
                last = g;
                const orvane::WaveJob& job = *game()->currentMiniGameJob();
                Play play{r, job.job->minigame, job.difficulty, toWin() > 0 || sequence->wave_no() < last_won_wave};
                if (MiniGamePlayer::kindOf(*g) != play.kind) {
                    ADD_FAILURE() << "role " << job.job->id << " is not its own game";
                    return plays;
                }
                // A shot of each kind's first play only.
                shot_prefix = shown.insert(play.kind).second ? "run" + std::to_string(r + 1) + "_" : "";
                if (play.meant_to_win) player->win(*g);
                else player->lose(*g);
                if (!g->gameover()) {
                    ADD_FAILURE() << play.kind << " at difficulty " << play.difficulty << " did not end";
                    return plays;
                }
                play.won = g->success();
                if (play.won) won.insert(play.kind);
                plays.push_back(play);
                // The result reaches the scene at the end of the play-out.
                if (!until([&] { return game()->currentMiniGame() != g; }, 300)) {
                    ADD_FAILURE() << play.kind << " never left the screen";
                    return plays;
                }
            }
            shot_prefix = "run_";
            if (!sequence->gameover()) {
                ADD_FAILURE() << "run " << r + 1 << " did not end after " << frames << " frames";
                break;
            }
            // Initials for a new best, then the game-over view counts the score up.
            if (!until([&] { return find("txt_initials") || find("btn_leaderboard"); }, 400)) {
                ADD_FAILURE() << "no end of run " << r + 1;
                break;
            }
            run(10);
            if (find("txt_initials")) {
                shot("run" + std::to_string(r + 1) + "_initials");
                tap("btn_continue");
                if (!until([&] { return find("btn_leaderboard") != nullptr; }, 60)) {
                    ADD_FAILURE() << "no game-over view after the initials";
                    break;
                }
            }
            run(orvane::GameoverView::COUNT_DELAY + orvane::GameoverView::COUNT_FRAMES + 10);
            if (at_gameover) at_gameover(r, plays);
            shot("run" + std::to_string(r + 1) + "_gameover");
            tap("btn_continue");
            if (!until([&] { return std::dynamic_pointer_cast<orvane::TitleScene>(client->app().scene()) != nullptr; }, 30)) {
                ADD_FAILURE() << "no title after run " << r + 1;
                break;
            }
        }
        return plays;
    }

    bool tap(const char* name) {
        auto object = find(name);
        if (!object) return false;
        tapAt(orvane::testing::MiniGameHarness::centre(*object));
        return true;
    }
    void shot(const std::string& name) {
        if (shot_dir.empty()) return;
        composer->compose(client.get());
        const auto err = composer->savePng((std::filesystem::path(shot_dir) / (name + ".png")).string());
        EXPECT_TRUE(err.empty()) << err;
    }
    std::shared_ptr<orvane::GameScene> game() const {
        return std::dynamic_pointer_cast<orvane::GameScene>(client->app().scene());
    }
    // From the title through Play and the instructions' Skip to the first wave.
    ::testing::AssertionResult playPastInstructions() {
        if (!until([&] { return find("btn_play") != nullptr; }, 600)) return ::testing::AssertionFailure() << "no title";
        run(30);
        if (!tap("btn_play")) return ::testing::AssertionFailure() << "no Play button to tap";
        if (!until([&] { return game() != nullptr; }, 10)) return ::testing::AssertionFailure() << "no game scene";
        if (!until([&] { return find("btnSkipIntro") != nullptr; }, 60))
            return ::testing::AssertionFailure() << "no instructions";
        run(10);
        if (!tap("btnSkipIntro")) return ::testing::AssertionFailure() << "no Skip button to tap";
        if (!until([&] { return game()->instructionsView() == nullptr; }, 60))
            return ::testing::AssertionFailure() << "instructions stayed open";
        return ::testing::AssertionSuccess();
    }
    // From the title through Play to the game scene, past the instructions if they open (the
    // first run only).
    ::testing::AssertionResult playFromTitle() {
        if (!until([&] { return find("btn_play") != nullptr; }, 600)) return ::testing::AssertionFailure() << "no title";
        run(30);
        if (!tap("btn_play")) return ::testing::AssertionFailure() << "no Play button to tap";
        if (!until([&] { return game() != nullptr; }, 10)) return ::testing::AssertionFailure() << "no game scene";
        if (until([&] { return find("btnSkipIntro") != nullptr; }, 60)) {
            run(10);
            if (!tap("btnSkipIntro")) return ::testing::AssertionFailure() << "no Skip button to tap";
        }
        if (!until([&] { return game()->instructionsView() == nullptr; }, 60))
            return ::testing::AssertionFailure() << "instructions stayed open";
        return ::testing::AssertionSuccess();
    }
    // Device pixels of a point of a mini game's design area.
    static nubo::Point at(orvane::MiniGame& g, double x, double y) { return g.sprite()->localToGlobal({x, y}); }

    std::filesystem::path game_dir, dir;
    std::string shot_dir;
    std::shared_ptr<nubo::ManualClock> clock;
    std::shared_ptr<nubo::HeadlessHost> host;
    std::shared_ptr<nubo::HeadlessAudio> audio;
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<nubo::RecordingUrlOpener> browser;
    std::unique_ptr<orvane::GameClient> client;
    std::unique_ptr<nubo::FrameComposer> composer;
    std::unique_ptr<MiniGamePlayer> player;
    // Put before the names of the player's shots; empty, the player takes none.
    std::string shot_prefix = "run_";
    int frames = 0;

private:
    std::string name_;
    std::uint64_t seed_;
    std::set<int> own_games_;
    int unlock_level_ = 0;
    int show_job_ = -1;
};

} // namespace testsupport
