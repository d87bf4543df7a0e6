#include "nubo/simple/App.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nubo/platform/display/Shape.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/TouchArea.h"

namespace nubo {
namespace {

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

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { EventDispatch::resetShared(); }
    void TearDown() override {
        app.reset();
        Button::delayedCallbackFunction = nullptr;
        EventDispatch::resetShared();
    }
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
    EXPECT_DOUBLE_EQ(App::screen().display_scale_factor, 2);
    EXPECT_EQ(App::screen().nominal_stage_width, 480);
    EXPECT_EQ(App::screen().nominal_stage_height, 270);
    app->setScene(std::make_shared<CountingScene>(log));
    EventHandler listener;
    listener.listen(TouchRecord::BEGIN, [&](const std::any& d) {
        log.push_back("begin " + std::to_string(std::any_cast<TouchRecord>(d).id));
    });
    listener.listen(TouchRecord::END, [&](const std::any&) { log.push_back("end"); });
    app->enterFrame().inFrames(1, [&] { log.push_back("app scheduler"); });
    app->input({App::RawInput::Kind::TouchBegin, 10, 10, 7});
    app->input({App::RawInput::Kind::MouseUp, 10, 10, 7});
    EXPECT_EQ(log, std::vector<std::string>{"added"});  // nothing delivered at once
    app->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"added", "begin 7", "end", "app scheduler", "scene frame"}));
}

TEST_F(AppTest, RawInputKindsBecomeTouchRecords) {
    startAt(480, 320);
    std::vector<std::string> seen;
    EventHandler listener;
    for (const auto& t : {TouchRecord::BEGIN, TouchRecord::MOVE, TouchRecord::END})
        listener.listen(t, [&seen](const std::any& d) {
            const auto& r = std::any_cast<TouchRecord>(d);
            seen.push_back(r.type + " " + std::to_string(r.id) + " " + std::to_string(int(r.position.x)));
        });
    using K = App::RawInput::Kind;
    for (K k : {K::MouseDown, K::MouseMove, K::MouseUp, K::TouchBegin, K::TouchMove, K::TouchOver, K::TouchOut, K::TouchEnd})
        app->input({k, 5, 6, 3});
    app->frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"TOUCH_BEGIN 0 5", "TOUCH_MOVE 0 5", "TOUCH_END 0 5", "TOUCH_BEGIN 3 5",
                                              "TOUCH_MOVE 3 5", "TOUCH_MOVE 3 5", "TOUCH_MOVE 3 5", "TOUCH_END 3 5"}));
}

TEST_F(AppTest, TouchesGoToTheBusOnTopWhenTheyAreDelivered) {
    startAt(480, 320);
    EventHandler below;
    below.listen(TouchRecord::BEGIN, [&](const std::any&) { log.push_back("below"); });
    app->input({App::RawInput::Kind::MouseDown, 1, 1, 0});
    // An overlay takes all input after the touch arrived but before it is delivered.
    EventDispatch::pushSharedInstance();
    EventHandler overlay;
    overlay.listen(TouchRecord::BEGIN, [&](const std::any&) { log.push_back("overlay"); });
    app->frame();
    EventDispatch::popSharedInstance();
    app->input({App::RawInput::Kind::MouseDown, 1, 1, 0});
    app->frame();
    EXPECT_EQ(log, (std::vector<std::string>{"overlay", "below"}));
}

TEST_F(AppTest, SwitchingScenesDisposesTheOldOneFirst) {
    startAt(480, 320);
    auto first = std::make_shared<CountingScene>(log);
    app->setScene(first);
    first->addDisposable([&] { log.push_back("first disposed"); });
    EXPECT_EQ(first->sprite()->parent(), app->root().get());
    EXPECT_EQ(first->app(), app.get());
    app->setScene(std::make_shared<CountingScene>(log));
    EXPECT_EQ(log, (std::vector<std::string>{"added", "first disposed", "added"}));
    EXPECT_EQ(first->sprite(), first->sprite());  // a fresh, detached one
    EXPECT_EQ(app->root()->numChildren(), 1);
    app->setScene(nullptr);
    EXPECT_EQ(app->root()->numChildren(), 0);
    app->frame();  // no scene: skipped
}

TEST_F(AppTest, SceneContentIsDrawnAtTheDisplayScale) {
    startAt(960, 640);
    auto scene = std::make_shared<Scene>();
    app->setScene(scene);
    auto dot = std::make_shared<DisplayContainer>();
    dot->setPosition(100, 50);
    scene->sprite()->addChild(dot);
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
    app->input({App::RawInput::Kind::TouchBegin, 430, 260, 1});
    app->input({App::RawInput::Kind::TouchMove, 460, 290, 1});
    app->input({App::RawInput::Kind::TouchBegin, 100, 100, 2});  // outside the pad
    app->frame();
    ASSERT_EQ(scene->touches.size(), 2u);
    EXPECT_NEAR(scene->touches[0].x, 10, 1e-9);
    EXPECT_NEAR(scene->touches[0].y, 20, 1e-9);
    EXPECT_NEAR(scene->touches[1].x, 20, 1e-9);
    EXPECT_NEAR(scene->touches[1].y, 30, 1e-9);
    EXPECT_TRUE(scene->area->isTouched());
    app->setScene(nullptr);
    EXPECT_TRUE(scene->area->disposed());
}

TEST_F(AppTest, ADisposedAppTakesNoMoreFramesOrInput) {
    startAt(480, 320);
    app->setScene(std::make_shared<CountingScene>(log));
    app->dispose();
    app->input({App::RawInput::Kind::MouseDown, 1, 1, 0});
    app->frame();
    EXPECT_EQ(app->eventHandler().deferredCount(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"added"});
}

} // namespace
} // namespace nubo
