/*
 * Starts the app on a headless host and checks screen fit, frame timing, activation, touch
 * delivery, the back key and the debug log. SetUp installs an analytics recorder and a maker whose
 * scene counts its logic frames; a test then starts the app, moves the clock by hand and delivers
 * one runtime frame at a time. Many results depend on the time since the last frame and on the
 * order of work inside a frame, so the sequence of calls in each test matters.
 */
#include "orvane/app/OrvaneApp.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AnalyticsClient.h"
#include "orvane/app/services/Resources.h"
#include "orvane/app/services/Unlocks.h"
#include "support/HeadlessAppHarness.h"

namespace orvane {
namespace {

// Session and event calls share one ordered list, so a test can check the first, the last or the
// total. Timed events are dropped and never show up in it.
struct RecordingAnalytics : AnalyticsClient {
    std::vector<std::string> calls;
    void startSession(const std::string&) override { calls.push_back("start"); }
    void endSession() override { calls.push_back("end"); }
    void logEvent(const std::string& name, const nlohmann::json&) override { calls.push_back(name); }
    void startTimedEvent(const std::string&) override {}
    void endTimedEvent(const std::string&) override {}
};

// Counts logic frames and what ran in them.
struct FrameScene : nubo::Scene {
    int frames = 0;
    void onFrame() override {
        // Counted before the base class runs, so code called from Scene::onFrame already sees this
        // frame included.
        ++frames;
        Scene::onFrame();
    }
};

class OrvaneAppTest : public ::testing::Test, public testsupport::HeadlessAppHarness {
protected:
    OrvaneAppTest() : HeadlessAppHarness(1136, 640) {}
    void SetUp() override {
        out = output;
        Unlocks::resetSharedInstance();
        analytics = std::make_shared<RecordingAnalytics>();
        Analytics::setClient(analytics);
        // The first scene is made during the start, so `first` is null until then.
        OrvaneApp::makeFirstScene = [this] {
            first = std::make_shared<FrameScene>();
            return first;
        };
    }
    void TearDown() override {
        app.reset();
        // The overlay and the platform flags are static and would otherwise carry over into the
        // next test.
        OrvaneApp::attachDebugOverlay(nullptr);
        OrvaneApp::setPlatformFlags(false, false);
    }
    void start(int w = 1136, int h = 640) { startApp(w, h); }
    // One runtime frame event after `gap` ms; returns the logic frames it ran.
    int frameAfter(double gap) {
        clock->advance(gap);
        auto scene = std::dynamic_pointer_cast<FrameScene>(app->scene());
        const int before = scene ? scene->frames : 0;
        app->frame();
        auto now = std::dynamic_pointer_cast<FrameScene>(app->scene());
        // If the scene changed during the frame, the two counts belong to different objects and
        // cannot be subtracted, so -1 is returned.
        return now == scene && scene ? scene->frames - before : -1;
    }

    std::shared_ptr<nubo::RecordingOutput> out;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<FrameScene> first;
};

TEST_F(OrvaneAppTest, StartFitsTheScreenPicksAssetsAndResetsTheIntroFlag) {
    // Set to true first, so that false afterwards proves the start cleared it and is not merely
    // the default.
    Unlocks::sharedInstance().setHasSeenIntro(true);
    start();
    EXPECT_EQ(nubo::App::screen().nominal_stage_width, 568);
    EXPECT_EQ(nubo::App::screen().nominal_stage_height, 320);
    EXPECT_DOUBLE_EQ(nubo::App::screen().display_scale_factor, 2);
    EXPECT_EQ(Resources::image_suffix, "x2");
    EXPECT_EQ(app->scene(), first);
    EXPECT_DOUBLE_EQ(first->sprite()->scaleX(), 2);
    EXPECT_TRUE(app->applicationIsActive());
    EXPECT_EQ(Unlocks::sharedInstance().hasSeenIntro(), nlohmann::json(false));
    EXPECT_FALSE(OrvaneApp::isiOS() || OrvaneApp::isAndroid());
    ASSERT_FALSE(analytics->calls.empty());
    EXPECT_EQ(analytics->calls.front(), "start");
}

TEST_F(OrvaneAppTest, AssetSuffixIsCappedAtFour) {
    // At a stage height of 320 points, 1600 pixels give a scale of 5, yet the suffix stops at x4.
    start(2560, 1600);
    EXPECT_EQ(Resources::image_suffix, "x4");
}

struct MakerCase {
    const char* maker;
    bool ios, android;
    // Lets GoogleTest print the maker's name for a failing case instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const MakerCase& c) { return o << c.maker; }
};

class PlatformFlags : public OrvaneAppTest, public ::testing::WithParamInterface<MakerCase> {};

TEST_P(PlatformFlags, ComeFromTheManufacturerText) {
    // Must come before the start, which is when the flags are worked out from this text.
    host->setManufacturer(GetParam().maker);
    start();
    EXPECT_EQ(OrvaneApp::isiOS(), GetParam().ios);
    EXPECT_EQ(OrvaneApp::isAndroid(), GetParam().android);
}

INSTANTIATE_TEST_SUITE_P(Makers, PlatformFlags,
                         ::testing::Values(MakerCase{"Apple iOS", true, false}, MakerCase{"Android Linux", false, true},
                                           MakerCase{"Desktop", false, false}));

struct GapCase {
    double gap;
    int logicFrames;
    friend std::ostream& operator<<(std::ostream& o, const GapCase& c) { return o << c.gap << " ms"; }
};

class CatchUp : public OrvaneAppTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(CatchUp, AGapOf50MsOrMoreRunsExactlyOneExtraFrame) {
    start();
    EXPECT_EQ(frameAfter(0), 1);  // no reference time yet
    // The 500 ms case also gives two: a long gap earns one extra frame, not one for each frame
    // missed.
    EXPECT_EQ(frameAfter(GetParam().gap), GetParam().logicFrames);
}

INSTANTIATE_TEST_SUITE_P(Gaps, CatchUp,
                         ::testing::Values(GapCase{33, 1}, GapCase{49, 1}, GapCase{49.99, 1}, GapCase{50, 2},
                                           GapCase{500, 2}));

TEST_F(OrvaneAppTest, ASwitchOutsideTheFrameNeverCatchesUp) {
    start();
    frameAfter(0);
    app->setScene(std::make_shared<FrameScene>());  // e.g. the end of loading
    // A switch between frames clears the reference time to NaN, so the 100 ms that follow cannot
    // be measured and give one frame. That frame sets a new reference, and the next gap of 60 ms
    // gives two.
    EXPECT_TRUE(std::isnan(app->lastFrameTime()));
    EXPECT_EQ(frameAfter(100), 1);
    EXPECT_EQ(frameAfter(60), 2);
}

TEST_F(OrvaneAppTest, ASlowSwitchByAButtonActionIsFollowedByACatchUpFrame) {
    start();
    frameAfter(0);
    auto next = std::make_shared<FrameScene>();
    // Queued so that the switch happens inside the coming frame, the way a button action would
    // make it.
    app->enterFrame().inFrames(1, [&] {
        app->setScene(next);
        clock->advance(100);  // the new scene took long to set up
    });
    frameAfter(33);
    EXPECT_EQ(next->frames, 1);  // set in step 2, ticked in step 3 of the same frame
    // The 33 ms alone would not reach 50. The 100 ms spent in the callback count as well, so the
    // gap is 133 ms and the reference time dates from before the switch.
    EXPECT_EQ(frameAfter(33), 2);
}

TEST_F(OrvaneAppTest, NothingRunsWhileInactiveAndQueuedTouchesArriveAfter) {
    start();
    frameAfter(0);
    nubo::Sounds::sharedInstance().setBackgroundMusic("music_title");
    int fired = 0;
    // Due in the next logic frame, so it must wait through the inactive frames and run in the
    // first one after activation.
    app->enterFrame().inFrames(1, [&] { ++fired; });
    std::vector<std::string> touches;
    nubo::EventHandler listener;
    listener.listenTouch([&](const nubo::TouchRecord& r) {
        if (r.type == nubo::TouchRecord::Type::TOUCH_BEGIN) touches.push_back("begin");
    });

    app->deactivate();
    EXPECT_TRUE(audio->playing().empty());
    EXPECT_EQ(analytics->calls.back(), "end");
    app->input({nubo::TouchRecord::Type::TOUCH_BEGIN, {5, 5}});
    EXPECT_EQ(frameAfter(33), 0);
    // Even a full second adds no logic frame while inactive, and no debt builds up for later.
    EXPECT_EQ(frameAfter(1000), 0);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(touches.empty());

    app->activate();
    // One keep-awake request is recorded for the whole run; going inactive adds no false to the
    // list.
    EXPECT_EQ(host->keep_awake_calls, std::vector<bool>{true});
    // The music comes back without a second call to set it, so the choice survives the pause.
    ASSERT_EQ(audio->playing().size(), 1u);
    EXPECT_DOUBLE_EQ(audio->playing()[0]->volume, 0.5);
    EXPECT_EQ(frameAfter(2000), 1);  // no catch-up right after reactivation
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(touches, std::vector<std::string>{"begin"});
}

TEST_F(OrvaneAppTest, RepeatedFocusReportsDoNotRestartTheMusic) {
    start();
    nubo::Sounds::sharedInstance().setBackgroundMusic("music_title");
    const auto calls = analytics->calls.size();
    // The app is already active, so this call must add no play, analytics call or keep-awake
    // request to those recorded.
    app->activate();  // a window reports focus while already active
    EXPECT_EQ(audio->plays().size(), 1u);
    EXPECT_FALSE(audio->plays()[0]->stopped);
    EXPECT_EQ(analytics->calls.size(), calls);
    EXPECT_EQ(host->keep_awake_calls, std::vector<bool>{true});
    app->deactivate();
    app->deactivate();
    app->activate();
    // Unlike playing(), plays() keeps finished plays too. Two deactivations followed by one
    // activation restart the music once, making two in total.
    EXPECT_EQ(audio->plays().size(), 2u);
}

TEST_F(OrvaneAppTest, ButtonActionRunsInTheNextLogicFrameBeforeTheScene) {
    // This size gives a scale of 1, so a touch at 10, 10 falls inside the 50 by 50 box without
    // conversion.
    start(480, 320);
    auto clip = std::make_shared<nubo::Clip>();
    auto box = std::make_shared<nubo::Shape>();
    box->graphics().beginFill(0xFF0000);
    box->graphics().drawRect(0, 0, 50, 50);
    clip->addChild(box);
    first->sprite()->addChild(clip);
    int ranAtSceneFrame = -1;
    first->addButton(clip, [&] { ranAtSceneFrame = first->frames; });
    frameAfter(0);
    app->input({nubo::TouchRecord::Type::TOUCH_BEGIN, {10, 10}});
    app->input({nubo::TouchRecord::Type::TOUCH_END, {10, 10}});
    frameAfter(33);  // logic frame 2: release delivered
    EXPECT_EQ(ranAtSceneFrame, -1);
    frameAfter(33);  // logic frame 3: the action, then the scene's frame
    // The action reads the counter before the third scene frame raises it. A value of 3 would mean
    // the scene had run first.
    EXPECT_EQ(ranAtSceneFrame, 2);
}

TEST_F(OrvaneAppTest, BackKeyExitsAtOnce) {
    start();
    EXPECT_TRUE(app->backKey());
    EXPECT_EQ(host->exit_calls, 1);
}

TEST_F(OrvaneAppTest, DebugLogWritesLinesAndKeepsTheLastTwelveOnTheOverlay) {
    // Works before any app exists and with no overlay attached; the line still reaches the output.
    OrvaneApp::debug_log("loading resources");
    EXPECT_EQ(out->lines, std::vector<std::string>{"loading resources"});

    auto overlay = std::make_shared<nubo::Clip>();
    auto txt = std::make_shared<nubo::TextField>();
    txt->setName("txt");
    overlay->addChild(txt);
    // Attached before the start, which then adds the overlay to the root and scales it by 2, as it
    // does the first scene.
    OrvaneApp::attachDebugOverlay(overlay);
    start();
    EXPECT_EQ(overlay->parent(), app->root().get());
    EXPECT_DOUBLE_EQ(overlay->scaleX(), 2);
    app->setScene(std::make_shared<FrameScene>());
    EXPECT_EQ(app->root()->childAt(app->root()->numChildren() - 1), overlay);  // stays on top
    for (int i = 1; i <= 14; ++i) OrvaneApp::debug_log("line " + std::to_string(i));
    std::string expected;
    // Of fourteen lines the first two drop out, leaving 3 to 14. The newline goes between lines,
    // with none at the end.
    for (int i = 3; i <= 14; ++i) expected += (i > 3 ? "\n" : "") + ("line " + std::to_string(i));
    EXPECT_EQ(txt->text(), expected);
    // One early line plus fourteen numbered ones: the output keeps everything, while the overlay
    // is cut to twelve.
    EXPECT_EQ(out->lines.size(), 15u);
}

} // namespace
} // namespace orvane
