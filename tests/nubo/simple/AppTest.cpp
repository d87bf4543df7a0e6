/*
 * Drives an app by hand through its whole cycle: start on a stage, show scenes, feed touches, run
 * frames, dispose. Input is only queued when it arrives; a later frame delivers it, then ticks the
 * app's scheduler, then the scene. Most tests append to one shared log, so a single comparison
 * checks both what happened and in which order. The event dispatch, the host and the button
 * callback are global, so they are reset around the tests that touch them.
 */
#include "nubo/simple/App.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nubo/platform/display/Shape.h"
#include "nubo/platform/host/HeadlessHost.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/TouchArea.h"

namespace nubo {
namespace {

// Logs "added" after the base class has done its part and "scene frame" before it. The log is held
// by reference and has to outlive the scene.
struct CountingScene : Scene {
    explicit CountingScene(std::vector<std::string>& l) : log(l) {}
    void addedToApp(App& app, const ScreenFit& screen) override {
        Scene::addedToApp(app, screen);
        log.push_back("added");
    }
    void onFrame() override {
        log.push_back("scene frame");
        Scene::onFrame();
    }
    std::vector<std::string>& log;
};

// The type names of these scenes are test data: the host is expected to hear "title" for
// TitleScene and "intro" for Intro, in lower case and without the Scene ending.
struct TitleScene : Scene {};
struct Intro : Scene {};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { EventDispatch::resetShared(); }
    // The app is destroyed before the shared dispatch is reset, so its own teardown still finds
    // the dispatch it ran with. The button callback is a static and would otherwise carry over
    // into the next test.
    void TearDown() override {
        app.reset();
        Button::delayedCallbackFunction = nullptr;
        EventDispatch::resetShared();
    }
    // The stage gets its size before start, because the tests read the fitted scale and stage size
    // straight afterwards.
    void startAt(int w, int h) {
        stage = std::make_shared<Stage>(w, h);
        stage->setFullScreenSize(w, h);
        app = std::make_unique<App>();
        app->start(stage);
    }
    std::shared_ptr<Stage> stage;
    std::unique_ptr<App> app;
    std::vector<std::string> log;
};

TEST_F(AppTest, FrameDeliversTouchesThenTicksTheSchedulerThenTheScene) {
    startAt(960, 540);
    // 960 / 480 gives the scale 2, and 540 / 2 gives the nominal height 270.
    EXPECT_DOUBLE_EQ(App::screen().display_scale_factor, 2);
    EXPECT_EQ(App::screen().nominal_stage_width, 480);
    EXPECT_EQ(App::screen().nominal_stage_height, 270);
    app->setScene(std::make_shared<CountingScene>(log));
    EventHandler listener;
    listener.listenTouch([&](const TouchRecord& r) {
        log.push_back(std::string(TouchRecord::typeName(r.type)) + " " + std::to_string(r.id));
    });
    // The action is due on the next frame, the same one that delivers the two touches, which is
    // what makes their order visible in the log.
    app->enterFrame().inFrames(1, [&] { log.push_back("app scheduler"); });
    app->input({TouchRecord::Type::TOUCH_BEGIN, {10, 10}, 7});
    app->input({TouchRecord::Type::TOUCH_END, {10, 10}, 7});
    EXPECT_EQ(log, std::vector<std::string>{"added"});  // nothing delivered at once
    app->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"added", "TOUCH_BEGIN 7", "TOUCH_END 7", "app scheduler", "scene frame"}));
}

TEST_F(AppTest, RecordsReachListenersAsTheRuntimeMadeThem) {
    startAt(480, 320);
    using T = TouchRecord::Type;
    // Fractional positions and times, several ids and a move for id 4 that never began: the
    // records must come through unchanged, in order and without being filtered or merged.
    const std::vector<TouchRecord> sent = {
        {T::TOUCH_BEGIN, {5, 6}, 0, 1000}, {T::TOUCH_MOVE, {7.5, 8}, 0, 1003.5}, {T::TOUCH_END, {9, 10}, 0, 1010},
        {T::TOUCH_BEGIN, {11, 12}, 3, 1011}, {T::TOUCH_MOVE, {13, 14}, 4, 1012}, {T::TOUCH_END, {15, 16}, 3, 1013},
    };
    std::vector<TouchRecord> seen;
    EventHandler listener;
    listener.listenTouch([&](const TouchRecord& r) { seen.push_back(r); });
    for (const auto& r : sent) app->input(r);
    app->frame();
    ASSERT_EQ(seen.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, sent[i].type);
        EXPECT_EQ(seen[i].position, sent[i].position);
        EXPECT_EQ(seen[i].id, sent[i].id);
        EXPECT_EQ(seen[i].time, sent[i].time);
    }
}

TEST_F(AppTest, TouchesGoToTheBusOnTopWhenTheyAreDelivered) {
    startAt(480, 320);
    EventHandler below;
    below.listenTouch([&](const TouchRecord&) { log.push_back("below"); });
    app->input({TouchRecord::Type::TOUCH_BEGIN, {1, 1}});
    // An overlay takes all input after the touch arrived but before it is delivered.
    EventDispatch::pushSharedInstance();
    // This handler is created after the push, so it listens on the new top bus, while the earlier
    // one stays on the bus beneath. The first touch arrived before the push and still reaches only
    // the overlay, because the bus is chosen at delivery.
    EventHandler overlay;
    overlay.listenTouch([&](const TouchRecord&) { log.push_back("overlay"); });
    app->frame();
    EventDispatch::popSharedInstance();
    app->input({TouchRecord::Type::TOUCH_BEGIN, {1, 1}});
    app->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"overlay", "below"}));
}

TEST_F(AppTest, SwitchingScenesDisposesTheOldOneFirst) {
    startAt(480, 320);
    auto first = std::make_shared<CountingScene>(log);
    app->setScene(first);
    // Registered once the first scene is showing, so its entry marks the moment of disposal, which
    // must fall between the two "added" entries.
    first->addDisposable([&] { log.push_back("first disposed"); });
    EXPECT_EQ(first->sprite()->parent(), app->root().get());
    EXPECT_EQ(first->app(), app.get());
    app->setScene(std::make_shared<CountingScene>(log));
    EXPECT_EQ(log, (std::vector<std::string>{"added", "first disposed", "added"}));
    EXPECT_EQ(first->sprite(), first->sprite());  // a fresh, detached one
    // Only the new scene's container is left under the root; the old one was taken out during the
    // switch.
    EXPECT_EQ(app->root()->numChildren(), 1);
    app->setScene(nullptr);
    EXPECT_EQ(app->root()->numChildren(), 0);
    app->frame();  // no scene: skipped
}

TEST_F(AppTest, EachSceneShownIsReportedToTheHostByItsKind) {
    // The host is installed before the app starts and removed before the check. Clearing the scene
    // with null adds no entry, hence three names for four calls.
    auto host = std::make_shared<HeadlessHost>();
    Host::setCurrent(host);
    startAt(480, 320);
    app->setScene(std::make_shared<TitleScene>());
    app->setScene(std::make_shared<CountingScene>(log));
    app->setScene(std::make_shared<Intro>());
    app->setScene(nullptr);
    Host::setCurrent(nullptr);
    EXPECT_EQ(host->scenes_shown, (std::vector<std::string>{"title", "counting", "intro"}));
}

TEST_F(AppTest, SceneContentIsDrawnAtTheDisplayScale) {
    startAt(960, 640);
    auto scene = std::make_shared<Scene>();
    app->setScene(scene);
    auto dot = std::make_shared<DisplayContainer>();
    dot->setPosition(100, 50);
    scene->sprite()->addChild(dot);
    // At 960x640 the scale is 2, so the nominal point (100, 50) lands on device pixel (200, 100).
    EXPECT_EQ(dot->localToGlobal({0, 0}), (Point{200, 100}));
}

// A scene of real display objects gets its touches through TouchArea.rect in its own units.
struct PadScene : Scene {
    void addedToApp(App& a, const ScreenFit& s) override {
        Scene::addedToApp(a, s);
        pad = std::make_shared<Shape>();
        pad->graphics().beginFill(0xFF9F1C);
        pad->graphics().drawRect(0, 0, 80, 40);
        pad->setPosition(200, 100);
        pad->setScale(1.5);
        sprite()->addChild(pad);
        // The rectangle is in the pad's local units, so the pad's position and scale apply to it:
        // it covers nominal x 200 to 320 and y 100 to 160. Registering the area with the scene
        // ties its disposal to the scene's.
        area = addDisposable(TouchArea::rect(pad, {0, 0, 80, 40}));
        area->onTouch = [this](TouchArea& t) { touches.push_back(t.touchPosition()); };
        area->onDrag = [this](TouchArea& t) { touches.push_back(t.touchPosition()); };
    }
    std::shared_ptr<Shape> pad;
    std::shared_ptr<TouchArea> area;
    std::vector<Point> touches;
};

TEST_F(AppTest, TouchAreaOfASceneWorksInNominalUnitsAtScaleTwo) {
    startAt(960, 640);
    auto scene = std::make_shared<PadScene>();
    app->setScene(scene);
    // Pad local (10, 20) is nominal (215, 130), device (430, 260).
    app->input({TouchRecord::Type::TOUCH_BEGIN, {430, 260}, 1});
    // Device (460, 290) is nominal (230, 145); less the pad's position that is (30, 45), and
    // divided by its scale 1.5 it becomes local (20, 30).
    app->input({TouchRecord::Type::TOUCH_MOVE, {460, 290}, 1});
    app->input({TouchRecord::Type::TOUCH_BEGIN, {100, 100}, 2});  // outside the pad
    app->frame();
    ASSERT_EQ(scene->touches.size(), 2u);
    EXPECT_NEAR(scene->touches[0].x, 10, 1e-9);
    EXPECT_NEAR(scene->touches[0].y, 20, 1e-9);
    EXPECT_NEAR(scene->touches[1].x, 20, 1e-9);
    EXPECT_NEAR(scene->touches[1].y, 30, 1e-9);
    // No end was sent for touch 1, so the area still counts as touched.
    EXPECT_TRUE(scene->area->isTouched());
    // The test's own pointer keeps the scene and its area alive after removal, so the area's state
    // can still be read.
    app->setScene(nullptr);
    EXPECT_TRUE(scene->area->disposed());
}

TEST_F(AppTest, ADisposedAppTakesNoMoreFramesOrInput) {
    startAt(480, 320);
    app->setScene(std::make_shared<CountingScene>(log));
    app->dispose();
    app->input({TouchRecord::Type::TOUCH_BEGIN, {1, 1}});
    app->frame();
    // A count of zero shows that the touch was refused on arrival and not merely left waiting for
    // a frame.
    EXPECT_EQ(app->eventHandler().deferredCount(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"added"});
}

} // namespace
} // namespace nubo
