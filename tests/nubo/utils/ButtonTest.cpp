/*
 * Drives a Button through a whole App with raw touches and watches the clip's frame, the click
 * sounds and the frame in which the action runs. A touch given to the app waits until the next
 * frame delivers it, and a release inside the area queues the action for the frame after that. The
 * fixture replaces the shared event bus, audio backend and sounds around every test, because these
 * are global state. Sounds go to a headless backend that records what was played.
 */
#include "nubo/utils/Button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/simple/App.h"
#include "nubo/simple/Scene.h"
#include "nubo/utils/Sounds.h"

namespace nubo {
namespace {

// A two-frame clip drawing a 100 x 40 box.
std::shared_ptr<Clip> buttonClip(int frames = 2) {
    auto symbol = std::make_shared<ClipSymbol>();
    symbol->name = "TestButton";
    // The button tests use frame 1 as the up picture and frame 2 as the down picture, unless
    // setFrames() says otherwise.
    symbol->frames = frames;
    auto clip = std::make_shared<Clip>(symbol);
    auto box = std::make_shared<Shape>();
    box->graphics().beginFill(0x1F6FEB);
    box->graphics().drawRect(0, 0, 100, 40);
    box->graphics().endFill();
    clip->addChild(box);
    return clip;
}

// The app at 480 x 320 (scale 1) with one scene holding a button at (100, 100).
class ButtonTest : public ::testing::Test {
protected:
    // The bus and the audio are put in place before the app and the button are made, so both work
    // with this test's instances and not with leftovers of the previous test.
    void SetUp() override {
        EventDispatch::resetShared();
        audio = std::make_shared<HeadlessAudio>();
        AudioBackend::setCurrent(audio);
        Sounds::resetShared();
        app = std::make_unique<App>();
        app->start(stage);
        scene = std::make_shared<Scene>();
        app->setScene(scene);
        holder = std::make_shared<DisplayContainer>();
        scene->sprite()->addChild(holder);
        clip = buttonClip();
        clip->setPosition(100, 100);
        holder->addChild(clip);
        // Notes the number of the frame it runs in, so the tests can check when an action ran as
        // well as how often.
        button = scene->addButton(clip, [this] { actions.push_back(frameNo); });
    }
    // The app goes first, while the bus and the audio it used still exist. The static callback
    // hook is cleared next, as it would otherwise outlive the app.
    void TearDown() override {
        app.reset();
        Button::delayedCallbackFunction = nullptr;
        Sounds::resetShared();
        AudioBackend::setCurrent(nullptr);
        EventDispatch::resetShared();
    }
    // Raw input arrives between frames and is delivered at the start of the next one.
    void raw(TouchRecord::Type type, double x, double y) { app->input({type, {x, y}}); }
    void frame() {
        // Counted before the app's frame runs, so an action in the very first frame notes 1.
        ++frameNo;
        app->frame();
    }
    // Press at the button's centre, move to (x, y), release there; one frame per event.
    void pressDragRelease(double x, double y) {
        raw(TouchRecord::Type::TOUCH_BEGIN, 150, 120);
        frame();
        raw(TouchRecord::Type::TOUCH_MOVE, x, y);
        frame();
        raw(TouchRecord::Type::TOUCH_END, x, y);
        frame();
    }
    // Counts every play of that name, including those stopped since.
    int clicks(const std::string& name) const {
        int n = 0;
        for (const auto& p : audio->plays()) n += p->name == name;
        return n;
    }

    std::shared_ptr<HeadlessAudio> audio;
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(480, 320);
    std::unique_ptr<App> app;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<DisplayContainer> holder;
    std::shared_ptr<Clip> clip;
    std::shared_ptr<Button> button;
    std::vector<int> actions;
    int frameNo = 0;
};

TEST_F(ButtonTest, PressShowsTheDownFrameWithOneClick) {
    EXPECT_EQ(clip->currentFrame(), 1);
    raw(TouchRecord::Type::TOUCH_BEGIN, 150, 120);
    frame();
    EXPECT_EQ(clip->currentFrame(), 2);
    // A small move within the button must neither click again nor release it.
    raw(TouchRecord::Type::TOUCH_MOVE, 155, 125);
    frame();
    EXPECT_EQ(clicks("UI_click_01"), 1);
    auto click = audio->lastPlay("UI_click_01");
    EXPECT_EQ(click->key, "click");
    EXPECT_DOUBLE_EQ(click->volume, 0.2);
}

TEST_F(ButtonTest, DraggedBeyondTheSlackReleasesNothing) {
    // The box ends at x = 200; 25 units beyond it is outside the 20-unit outer area.
    pressDragRelease(225, 120);
    // The extra frames give a delayed action time to show up if one had been queued by mistake.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clicks("UI_click_01"), 1);
    EXPECT_EQ(clicks("UI_click_02"), 0);
    EXPECT_TRUE(actions.empty());
}

TEST_F(ButtonTest, DraggedWithinTheSlackRunsTheActionInTheNextFrame) {
    // 15 units beyond the edge at x = 200 is still within the slack of 20.
    pressDragRelease(215, 120);
    EXPECT_EQ(clip->currentFrame(), 1);
    // The release was delivered in the frame just run, but the action waits for the next one.
    EXPECT_TRUE(actions.empty());
    auto release = audio->lastPlay("UI_click_02");
    ASSERT_TRUE(release);
    EXPECT_DOUBLE_EQ(release->volume, 0.1);
    EXPECT_TRUE(audio->lastPlay("UI_click_01")->stopped);  // same key
    frame();
    EXPECT_EQ(actions, std::vector<int>{4});  // released in frame 3
}

TEST_F(ButtonTest, DragAwayAndBackPressesAgainWithAnotherClick) {
    raw(TouchRecord::Type::TOUCH_BEGIN, 150, 120);
    // All three touches arrive in one frame and are still handled one after the other: x = 260 is
    // far outside and lifts the button, and coming back presses it again.
    raw(TouchRecord::Type::TOUCH_MOVE, 260, 120);
    raw(TouchRecord::Type::TOUCH_MOVE, 150, 120);
    frame();
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_EQ(clicks("UI_click_01"), 2);
}

TEST_F(ButtonTest, SecondReleaseIsIgnoredUntilTheActionRan) {
    auto tap = [&] {
        raw(TouchRecord::Type::TOUCH_BEGIN, 150, 120);
        raw(TouchRecord::Type::TOUCH_END, 150, 120);
    };
    tap();
    tap();  // same frame n
    frame();
    tap();  // frame n + 1, before the action runs in it
    frame();
    // Frame 1 delivers two taps and queues one action. Frame 2 delivers the third tap before
    // running that action, so this tap is dropped as well.
    EXPECT_EQ(actions, std::vector<int>{2});
    tap();  // frame n + 2
    frame();
    frame();
    // The tap delivered in frame 3 comes after the action has run. It is accepted again and acts
    // in frame 4.
    EXPECT_EQ(actions, (std::vector<int>{2, 4}));
}

TEST_F(ButtonTest, AParentAtAlmostNoOpacityHidesTheButton) {
    // The opacity is set on the holder and not on the clip, so the button has to take its parents
    // into account.
    holder->setAlpha(0.005);
    pressDragRelease(150, 120);
    frame();
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_TRUE(audio->plays().empty());
    EXPECT_TRUE(actions.empty());
    // An opacity of exactly 0.01 already counts as visible.
    holder->setAlpha(0.01);
    pressDragRelease(150, 120);
    frame();
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ButtonTest, OffStageOrDisabledButtonsDoNothing) {
    // Taking the holder out also takes the button off the stage, though the scene still owns the
    // button.
    holder->removeFromParent();
    pressDragRelease(150, 120);
    scene->sprite()->addChild(holder);
    button->setEnabled(false);
    // A disabled button has no touch area at all.
    EXPECT_FALSE(button->innerArea());
    pressDragRelease(150, 120);
    frame();
    EXPECT_TRUE(actions.empty());
    button->setEnabled(true);
    pressDragRelease(150, 120);
    frame();
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ButtonTest, PendingActionRunsWhenDisabledButNotWhenDisposed) {
    pressDragRelease(150, 120);
    // The release was delivered before this call, so its action is already queued, and disabling
    // only keeps out new touches.
    button->setEnabled(false);
    frame();
    EXPECT_EQ(actions.size(), 1u);
    button->setEnabled(true);
    pressDragRelease(150, 120);
    // Disposal does cancel the queued action, so the count stays at 1 after the next frame.
    button->dispose();
    frame();
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ButtonTest, SetFramesShowsTheNewUpFrameAtOnce) {
    auto four = buttonClip(4);
    holder->addChild(four);
    auto b = scene->addButton(four);
    b->setFrames(3, 4);
    // Checked without running a frame, so the change must show during the call itself.
    EXPECT_EQ(four->currentFrame(), 3);
    // This clip was never moved, so its centre is at (50, 20).
    raw(TouchRecord::Type::TOUCH_BEGIN, 50, 20);
    frame();
    EXPECT_EQ(four->currentFrame(), 4);
    raw(TouchRecord::Type::TOUCH_END, 50, 20);
    frame();
    EXPECT_EQ(four->currentFrame(), 3);  // no action: clicks only
}

TEST_F(ButtonTest, ActionDisposingTheSceneIsSafe) {
    // The action disposes the scene that owns the button whose action is still running.
    auto other = scene->addButton(buttonClip(), [this] { app->setScene(std::make_shared<Scene>()); });
    holder->addChild(other->clip());
    other->clip()->setPosition(0, 200);
    // Held here because the scene gives up its sprite on disposal, and the check below needs the
    // object.
    auto shown = scene->sprite();
    raw(TouchRecord::Type::TOUCH_BEGIN, 50, 220);
    raw(TouchRecord::Type::TOUCH_END, 50, 220);
    frame();
    // The first frame delivers the tap, this one runs the action.
    frame();
    EXPECT_NE(app->scene(), scene);
    EXPECT_EQ(shown->parent(), nullptr);
    // The fixture's pointer still holds the old scene, so it can be asked what it has released.
    EXPECT_FALSE(scene->hasSprite());
    EXPECT_FALSE(button->innerArea());  // released with its node
}

} // namespace
} // namespace nubo
