/*
 * Runs the whole game client without a window, driven by a small text script of touches and
 * lifecycle events, and checks what reaches the scene. Each test writes a script, lets the runner
 * parse it and prepare, then runs a GameClient, whose first scene is replaced by a probe. The
 * probe appends frames and touches to one shared log, so a single comparison checks both their
 * content and their order. Sound goes to a recording backend that the tests inspect after the run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/io/DataDirectory.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/host/HeadlessRunner.h"
#include "nubo/platform/host/TouchRecord.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/GameClient.h"

namespace {

// Global because the app builds the probe itself and the tests hold no pointer to it; SetUp clears
// it so that entries don't leak between tests.
std::vector<std::string> scene_log;

// A first scene that notes its frames and the touches reaching the bus, and plays music.
class ProbeScene : public nubo::Scene {
public:
    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override {
        Scene::addedToApp(app, screen);
        auto bus = nubo::EventDispatch::sharedInstance();
        bus->addTouchListener(this, [](const nubo::TouchRecord& r) {
            scene_log.push_back(std::string(nubo::TouchRecord::typeName(r.type)) + " " +
                                std::to_string(int(r.position.x)) + "," + std::to_string(int(r.position.y)) + " #" +
                                std::to_string(r.id) + " @" + std::to_string(int(r.time + 0.5)));
        });
        nubo::Sounds::sharedInstance().setBackgroundMusic("music_title", 0.5);
    }
    void onFrame() override {
        Scene::onFrame();
        scene_log.push_back("frame " + std::to_string(++frames_));
    }
    void dispose() override {
        // The bus is a shared instance that knows this scene by its address, so the listener is
        // taken off before the scene goes.
        nubo::EventDispatch::sharedInstance()->removeListener(this);
        Scene::dispose();
    }

private:
    int frames_ = 0;
};

class HeadlessGame : public ::testing::Test {
protected:
    // Everything replaced here is process-wide, so TearDown has to put each hook back. The process
    // id in the path keeps test processes running side by side out of each other's directories.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("orvane_headless_game_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        nubo::DataDirectory::setOverride(dir_ / "data");
        audio_ = std::make_shared<nubo::HeadlessAudio>();
        nubo::AudioBackend::setCurrent(audio_);
        scene_log.clear();
        nubo::Sounds::resetShared();
        orvane::OrvaneApp::makeFirstScene = [] { return std::make_shared<ProbeScene>(); };
    }
    void TearDown() override {
        orvane::OrvaneApp::makeFirstScene = nullptr;
        nubo::AudioBackend::setCurrent(nullptr);
        nubo::DataDirectory::setOverride({});
        std::filesystem::remove_all(dir_);
    }
    nubo::RunOptions options(const std::string& script, int frames) {
        const auto file = dir_ / "input.txt";
        std::ofstream(file) << script;
        return nubo::RunOptions::parse(std::vector<std::string>{"--headless", "--frames", std::to_string(frames),
                                                                "--input", file.string()});
    }

    std::filesystem::path dir_;
    std::shared_ptr<nubo::HeadlessAudio> audio_;
};

} // namespace

TEST_F(HeadlessGame, ScriptedTouchesReachTheSceneInOrderAtTheNextFrame) {
    // Finger 0 is used when the script gives none, and the move names finger 4. Frame 2 falls at
    // 66.67 ms, logged as 67 after rounding, and its touches come before "frame 2".
    nubo::HeadlessRunner runner(options("2 down 100 50\n2 move 110 55 4\n3 up 120 60\n", 4));
    ASSERT_TRUE(runner.prepare());
    orvane::GameClient game;
    EXPECT_EQ(runner.run(game), 0);
    // Each record keeps the finger and the time the runner saw it (frame N at N x 1000/30 ms).
    EXPECT_EQ(scene_log, (std::vector<std::string>{"frame 1", "TOUCH_BEGIN 100,50 #0 @67", "TOUCH_MOVE 110,55 #4 @67",
                                                   "frame 2", "TOUCH_END 120,60 #0 @100", "frame 3", "frame 4"}));
}

TEST_F(HeadlessGame, DeactivationStopsFramesAndSoundReactivationRestartsMusic) {
    // Of seven runner frames, 1, 2, 6 and 7 reach the scene. Its own counter doesn't advance while
    // inactive, hence "frame 1" to "frame 4".
    nubo::HeadlessRunner runner(options("3 deactivate\n6 activate\n", 7));
    ASSERT_TRUE(runner.prepare());
    orvane::GameClient game;
    runner.run(game);
    // Frames 3 to 5 fall while inactive.
    EXPECT_EQ(scene_log, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 4"}));
    const auto& plays = audio_->plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0]->name, "music_title");
    EXPECT_TRUE(plays[0]->stopped);
    EXPECT_EQ(plays[1]->name, "music_title");
    EXPECT_FALSE(plays[1]->finished);
    EXPECT_DOUBLE_EQ(plays[1]->volume, 0.5);
    EXPECT_TRUE(runner.host().keepingAwake());
}

TEST_F(HeadlessGame, BackKeyExitsAtOnce) {
    // The key arrives ahead of frame 4, so only three of the 30 frames allowed are run.
    nubo::HeadlessRunner runner(options("4 back\n", 30));
    ASSERT_TRUE(runner.prepare());
    orvane::GameClient game;
    runner.run(game);
    EXPECT_TRUE(runner.host().exitRequested());
    EXPECT_EQ(runner.framesRun(), 3);
    EXPECT_EQ(scene_log.back(), "frame 3");
}
