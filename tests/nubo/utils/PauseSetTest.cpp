/*
 * Checks that PauseSet can freeze the clips below a container and later set going those it froze.
 * getPauseSet takes a snapshot, applyPauseSet must then run each frame before the clips advance,
 * and restorePauseSet ends the pause. The set carries the state between these calls, so one and
 * the same set has to be passed to all of them.
 */
#include "nubo/utils/PauseSet.h"

#include <gtest/gtest.h>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/ClipSymbol.h"
#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {
namespace {

std::shared_ptr<Clip> clipOf(int frames) {
    auto symbol = std::make_shared<ClipSymbol>();
    symbol->name = "Ten";
    symbol->frames = frames;
    return std::make_shared<Clip>(symbol);
}

// One runtime frame: the game logic (the pause set) then the clips advance.
void frame(DisplayContainer& root, PauseSet::Set& set) {
    PauseSet::applyPauseSet(set);
    Clip::advanceAll(root);
}

class PauseSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer = std::make_shared<DisplayContainer>();
        // Clips come out of the snapshot in the order still, playing, outer, middle, deep. The
        // plain container around still is searched but gets no entry of its own.
        still = clipOf(10);
        still->gotoAndStop(3);
        playing = clipOf(10);
        // Three levels of clips, the innermost one playing.
        auto outer = clipOf(1);
        auto middle = clipOf(1);
        // The two enclosing clips are stopped, so deep is the only one of the three that plays.
        outer->stop();
        middle->stop();
        deep = clipOf(10);
        middle->addChild(deep);
        outer->addChild(middle);
        auto plain = std::make_shared<DisplayContainer>();
        plain->addChild(still);
        layer->addChild(plain);
        layer->addChild(playing);
        layer->addChild(outer);
        for (int i = 0; i < 3; ++i) Clip::advanceAll(*layer);
    }
    std::shared_ptr<DisplayContainer> layer;
    std::shared_ptr<Clip> still, playing, deep;
};

TEST_F(PauseSetTest, SnapshotFindsEveryClipDepthFirstButNotTheContainer) {
    auto set = PauseSet::getPauseSet(*layer);
    ASSERT_EQ(set.size(), 5u);
    EXPECT_EQ(set[0].clip, still);
    EXPECT_EQ(set[1].clip, playing);
    EXPECT_EQ(set[4].clip, deep);
    EXPECT_EQ(set[0].frame, 3);
    for (const auto& e : set) EXPECT_FALSE(e.paused);
}

TEST_F(PauseSetTest, PlayingClipsStopOneFrameLaterAndPlayOnAfterRestore) {
    auto set = PauseSet::getPauseSet(*layer);
    const int at_snapshot = playing->currentFrame();
    // The first pass lets a playing clip take one more step; the second finds it and holds it, and
    // the other eight change nothing.
    for (int i = 0; i < 10; ++i) frame(*layer, set);
    for (const auto& clip : {playing, deep}) {
        EXPECT_FALSE(clip->isPlaying());
        // One advance after the snapshot, then held.
        EXPECT_EQ(clip->currentFrame(), at_snapshot % 10 + 1);
    }
    EXPECT_EQ(still->currentFrame(), 3);
    EXPECT_FALSE(still->isPlaying());

    PauseSet::restorePauseSet(set);
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_TRUE(deep->isPlaying());
    // The still clip was never touched: not restarted.
    EXPECT_FALSE(still->isPlaying());
    for (int i = 0; i < 3; ++i) Clip::advanceAll(*layer);
    // Three steps cannot bring a ten-frame clip round to the same frame, so a difference proves
    // that it moves again.
    EXPECT_NE(playing->currentFrame(), at_snapshot % 10 + 1);
}

TEST_F(PauseSetTest, AClipStoppedByTheGameDuringThePauseIsLeftStopped) {
    auto set = PauseSet::getPauseSet(*layer);
    // Stopped between the snapshot and the first pass, so the pause does not count this stop as
    // its own. The deep clip is the control that does get restarted.
    playing->stop();
    for (int i = 0; i < 3; ++i) frame(*layer, set);
    PauseSet::restorePauseSet(set);
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_TRUE(deep->isPlaying());
}

} // namespace
} // namespace nubo
