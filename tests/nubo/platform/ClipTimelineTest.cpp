#include <gtest/gtest.h>

#include <memory>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"

using namespace nubo;

namespace {

// A four-frame ball; a ten-frame scene with labels, actions on itself and on a child, an
// instance moving over frames 1 to 5 and gone after 6, a text field from frame 3 and a nested
// clip whose frame the timeline drives.
const char* kScene = R"({
  "symbols": {
    "Ball": {
      "frames": 4,
      "layers": [{"frames": [1, 4], "shape": {"d": "M0 0 H10 V10 H0 Z", "fill": "#FF0000"}}]
    },
    "Scene": {
      "frames": 10,
      "labels": {"intro": 1, "loop": 4, "SuccessEnd": 10},
      "actions": {
        "3": [{"gotoAndStop": 2, "target": "ball"}],
        "9": ["stop"],
        "SuccessEnd": [{"gotoAndPlay": "loop"}]
      },
      "layers": [
        {"name": "ball", "symbol": "Ball", "frames": [1, 6],
         "keys": [{"frame": 1, "x": 0, "y": 7}, {"frame": 5, "x": 100}]},
        {"name": "txt_score", "frames": [3, 10], "text": {"text": "0"}},
        {"name": "held", "symbol": "Ball", "frames": [1, 10],
         "keys": [{"frame": 1, "clipFrame": 1}, {"frame": 4, "clipFrame": 4, "ease": "hold"}]}
      ]
    },
    "Loop1": {"frames": 2, "actions": {"1": [{"gotoAndPlay": 2}]}, "layers": []},
    "PingPong": {"frames": 2, "actions": {"1": [{"gotoAndPlay": 2}], "2": [{"gotoAndPlay": 1}]}}
  }
})";

class ClipTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = std::make_shared<RecordingOutput>();
        DiagnosticOutput::setCurrent(log_);
        library_.loadText(kScene, "scene.json");
        clip_ = library_.create("Scene");
        ASSERT_TRUE(clip_);
    }
    void TearDown() override { DiagnosticOutput::setCurrent(nullptr); }

    std::shared_ptr<RecordingOutput> log_;
    ArtLibrary library_;
    std::shared_ptr<Clip> clip_;
};

} // namespace

TEST_F(ClipTimeline, FramesAndLabels) {
    EXPECT_EQ(clip_->currentFrame(), 1);
    EXPECT_EQ(clip_->totalFrames(), 10);
    EXPECT_TRUE(clip_->isPlaying());
    EXPECT_EQ(clip_->currentLabel(), "intro");
    clip_->gotoAndStop(5);
    EXPECT_EQ(clip_->currentLabel(), "loop");  // the latest label at or before the frame
    EXPECT_EQ(clip_->currentFrameLabel(), "");
    EXPECT_EQ(clip_->frameOfLabel("SuccessEnd"), 10);

    // A label that does not exist changes nothing.
    clip_->play();
    EXPECT_FALSE(clip_->gotoAndStop("NoSuchLabel"));
    EXPECT_EQ(clip_->currentFrame(), 5);
    EXPECT_TRUE(clip_->isPlaying());

    // Frame numbers past either end are clamped.
    auto ball = library_.create("Ball");
    ball->gotoAndStop(99);
    EXPECT_EQ(ball->currentFrame(), 4);
    ball->gotoAndStop(-3);
    EXPECT_EQ(ball->currentFrame(), 1);
}

TEST_F(ClipTimeline, LayerInstanceKeptAcrossItsSpanAndAbsentOutsideIt) {
    auto ball = clip_->childByName("ball");
    ASSERT_TRUE(ball);
    EXPECT_DOUBLE_EQ(ball->y(), 7);
    clip_->gotoAndStop(3);
    EXPECT_EQ(clip_->childByName("ball"), ball);
    EXPECT_DOUBLE_EQ(ball->x(), 50);  // linear between frame 1 (0) and frame 5 (100)
    EXPECT_DOUBLE_EQ(ball->y(), 7);   // carried over from the first key
    clip_->gotoAndStop(6);
    EXPECT_EQ(clip_->childByName("ball"), ball);
    EXPECT_DOUBLE_EQ(ball->x(), 100);  // held after the last key
    clip_->gotoAndStop(7);
    EXPECT_EQ(clip_->childByName("ball"), nullptr);
    EXPECT_EQ(ball->parent(), nullptr);
    clip_->gotoAndStop(2);
    auto again = clip_->childByName("ball");
    ASSERT_TRUE(again);
    EXPECT_NE(again, ball);  // a new span entry makes a new instance

    EXPECT_EQ(clip_->childByName("txt_score"), nullptr);  // before its span
    clip_->gotoAndStop(3);
    EXPECT_TRUE(clip_->childAs<TextField>("txt_score"));
}

TEST_F(ClipTimeline, InstanceTakenOutByCodeStaysOutForTheRestOfItsSpan) {
    auto ball = clip_->childByName("ball");
    ball->removeFromParent();
    clip_->gotoAndStop(4);
    EXPECT_EQ(clip_->childByName("ball"), nullptr);
    clip_->gotoAndStop(8);
    clip_->gotoAndStop(1);  // a fresh entry into the span
    EXPECT_TRUE(clip_->childByName("ball"));
}

TEST_F(ClipTimeline, CodeKeepsWhatTheTimelineDoesNotAnimate) {
    clip_->gotoAndStop(3);
    auto text = clip_->childAs<TextField>("txt_score");
    text->setText("120");
    text->setX(33);
    auto extra = std::make_shared<Shape>();
    extra->setName("added");
    clip_->addChild(extra);
    clip_->gotoAndStop(8);
    EXPECT_EQ(clip_->childAs<TextField>("txt_score"), text);
    EXPECT_EQ(text->text(), "120");
    EXPECT_DOUBLE_EQ(text->x(), 33);
    EXPECT_EQ(clip_->childByName("added"), extra);
    // Instances keep their layer order beneath what code added on top.
    clip_->gotoAndStop(1);
    EXPECT_LT(clip_->childIndex(*clip_->childByName("ball")), clip_->childIndex(*clip_->childByName("held")));
    EXPECT_EQ(clip_->childIndex(*extra), clip_->numChildren() - 1);
}

TEST_F(ClipTimeline, FrameActionsRunWhenAFrameIsEnteredByAnyRoute) {
    auto ball = clip_->childAs<Clip>("ball");
    ASSERT_TRUE(ball);
    clip_->gotoAndStop(3);  // frame 3 tells the ball to go to its frame 2
    EXPECT_EQ(ball->currentFrame(), 2);
    EXPECT_FALSE(ball->isPlaying());

    clip_->gotoAndPlay(8);
    Stage stage;
    stage.addChild(clip_);
    Clip::advanceAll(stage);  // held: the goto shows frame 8 first
    EXPECT_EQ(clip_->currentFrame(), 8);
    Clip::advanceAll(stage);
    EXPECT_EQ(clip_->currentFrame(), 9);  // frame 9 stops
    EXPECT_FALSE(clip_->isPlaying());
    Clip::advanceAll(stage);
    EXPECT_EQ(clip_->currentFrame(), 9);

    clip_->gotoAndStop(10);  // the action by label jumps to "loop" and plays
    EXPECT_EQ(clip_->currentFrame(), 4);
    EXPECT_TRUE(clip_->isPlaying());
}

TEST_F(ClipTimeline, NestedClipFrameFollowsTheKeys) {
    auto held = clip_->childAs<Clip>("held");
    ASSERT_TRUE(held);
    struct Case {
        int sceneFrame;
        int heldFrame;
    };
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{7, 4}, Case{2, 2}}) {
        clip_->gotoAndStop(c.sceneFrame);
        EXPECT_EQ(held->currentFrame(), c.heldFrame) << "scene frame " << c.sceneFrame;
        EXPECT_FALSE(held->isPlaying());
    }
}

TEST_F(ClipTimeline, AdvanceAllMovesNestedClipsAndLoops) {
    Stage stage;
    auto holder = std::make_shared<DisplayContainer>();
    stage.addChild(holder);
    auto ball = library_.create("Ball");
    holder->addChild(ball);
    Clip::advanceAll(stage);  // made this tick: shows frame 1 first
    EXPECT_EQ(ball->currentFrame(), 1);
    int seen[6];
    for (int& f : seen) {
        Clip::advanceAll(stage);
        f = ball->currentFrame();
    }
    EXPECT_EQ(std::vector<int>(seen, seen + 6), (std::vector<int>{2, 3, 4, 1, 2, 3}));

    ball->stop();
    Clip::advanceAll(stage);
    EXPECT_EQ(ball->currentFrame(), 3);
    ball->play();  // plays on from the next tick
    Clip::advanceAll(stage);
    EXPECT_EQ(ball->currentFrame(), 3);
    Clip::advanceAll(stage);
    EXPECT_EQ(ball->currentFrame(), 4);
}

TEST_F(ClipTimeline, JumpingActionsDoNotHang) {
    auto clip = library_.create("PingPong");
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->isPlaying());
    EXPECT_FALSE(log_->lines.empty());
    auto loop = library_.create("Loop1");
    EXPECT_EQ(loop->currentFrame(), 2);
}

TEST_F(ClipTimeline, FrameScriptsRunAfterTheFrameActions) {
    int calls = 0;
    int ballFrame = 0;
    clip_->addFrameScript(3, [&](Clip& c) {
        ++calls;
        ballFrame = c.childAs<Clip>("ball")->currentFrame();
    });
    clip_->gotoAndStop(3);
    clip_->gotoAndStop(3);  // already there: not entered again
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ballFrame, 2);
}
