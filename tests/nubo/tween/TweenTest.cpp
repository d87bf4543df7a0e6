/*
 * Checks how a Tween moves the properties of a target step by step, and how a TweenManager runs
 * many tweens and play-once clips together. A tween reads its start values when it begins, applies
 * the easing's progress between start and end, and completes one step after the last value was
 * set. The manager tests concentrate on changes made from inside callbacks, when the list of
 * tweens is being walked. One step() call stands for one frame, and its result tells whether there
 * is more to do.
 */
#include "nubo/tween/Tween.h"
#include "nubo/tween/TweenManager.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/gpu/GpuSprite.h"

namespace nubo {
namespace {

// A non-display target: the IT game tweens a progress value of its own this way.
struct Progress : TweenTarget {
    double value = 0;
    std::optional<double> getProperty(std::string_view n) const override {
        return n == "progress" ? std::optional<double>(value) : std::nullopt;
    }
    bool setProperty(std::string_view n, double v) override {
        if (n != "progress") return false;
        value = v;
        return true;
    }
};

// A clip with a frame count but no content, since only the playhead matters to these tests.
std::shared_ptr<Clip> clipOf(int frames) {
    auto symbol = std::make_shared<ClipSymbol>();
    symbol->name = "Test";
    symbol->frames = frames;
    return std::make_shared<Clip>(symbol);
}

TEST(Tween, LinearCompletesOneStepAfterTheLastValue) {
    auto box = std::make_shared<DisplayContainer>();
    int updates = 0, completes = 0;
    Tween t(box, Easing::linear(4), {.values = {{"x", 100}},
                                     .onUpdate = [&] { ++updates; },
                                     .onComplete = [&] { ++completes; }});
    std::vector<double> xs;
    std::vector<bool> goesOn;
    for (int i = 0; i < 5; ++i) {
        goesOn.push_back(t.step());
        xs.push_back(box->x());
        // The fourth step already sets x to 100, yet the tween must not count as complete until
        // the fifth.
        if (i < 4) {
            EXPECT_EQ(completes, 0);
        }
    }
    EXPECT_EQ(xs, (std::vector<double>{25, 50, 75, 100, 100}));
    EXPECT_EQ(goesOn, (std::vector<bool>{true, true, true, true, false}));
    // The completing step reports an update too, so four value steps make five updates.
    EXPECT_EQ(updates, 5);
    EXPECT_EQ(completes, 1);
    // Stepping a finished tween is harmless: it returns false again and does not call onComplete a
    // second time.
    EXPECT_FALSE(t.step());
    EXPECT_EQ(completes, 1);
}

TEST(Tween, DelayLeavesTheTargetAloneAndTakesStartValuesWhenItBegins) {
    auto box = std::make_shared<DisplayContainer>();
    int begins = 0;
    // The target has no property called "nonsense". The entry must not keep alpha from being
    // tweened.
    Tween t(box, Easing::linear(2), {.values = {{"alpha", 0}, {"nonsense", 5}}, .delay = 30,
                                     .onBegin = [&] { ++begins; }});
    // All 30 steps are used up by the delay, and onBegin is not called in any of them.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(t.step());
        if (i == 20) box->setAlpha(0.5);  // moved by someone else meanwhile
    }
    EXPECT_DOUBLE_EQ(box->alpha(), 0.5);
    EXPECT_EQ(begins, 0);
    t.step();
    EXPECT_EQ(begins, 1);
    // The start value is the 0.5 set during the delay, and the first of two steps towards 0 gives
    // 0.25. A start taken at construction would miss that change.
    EXPECT_DOUBLE_EQ(box->alpha(), 0.25);
}

TEST(Tween, RepeatNeverEndsNorCompletes) {
    auto p = std::make_shared<Progress>();
    bool completed = false;
    Tween t(p, Easing::linear(2), {.values = {{"progress", 10}}, .repeat = true, .onComplete = [&] { completed = true; }});
    std::vector<double> seen;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(t.step());
        seen.push_back(p->value);
    }
    // Each round starts again from the original 0. If the start were read anew for every round,
    // the second one would run from 10 to 10.
    EXPECT_EQ(seen, (std::vector<double>{5, 10, 5, 10, 5, 10}));
    EXPECT_FALSE(completed);
}

TEST(Tween, CustomCurveGoesBeyondTheEndValue) {
    auto box = std::make_shared<DisplayContainer>();
    Tween t(box, Easing::custom({0.5, 1.2, 1}), {.values = {{"scaleX", 2}}});
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        t.step();
        seen.push_back(box->scaleX());
    }
    // The curve value is a factor on the distance from 1 to 2 and is not limited to 1, so 1.2
    // gives 1 + 1.2 = 2.2.
    EXPECT_NEAR(seen[0], 1.5, 1e-12);
    EXPECT_NEAR(seen[1], 2.2, 1e-12);
    EXPECT_NEAR(seen[2], 2, 1e-12);
}

TEST(TweenManager, ACompleteActionsNextTweenStepsInTheSamePass) {
    TweenManager m;
    auto p = std::make_shared<Progress>();
    // The callback adds to the manager's list while the manager is walking it.
    m.tween(p, Easing::linear(1), {.values = {{"progress", 1}}, .onComplete = [&] {
        m.tween(p, Easing::linear(2), {.values = {{"progress", 3}}});
    }});
    EXPECT_TRUE(m.step());   // 1
    EXPECT_TRUE(m.step());   // completes, the next one takes its first step
    // The second tween starts at the 1 reached by the first, and its first of two steps towards 3
    // gives 2.
    EXPECT_DOUBLE_EQ(p->value, 2);
    EXPECT_EQ(m.tweenCount(), 1);
    m.step();
    // This pass only completes the last tween. Nothing is left afterwards, so the manager returns
    // false.
    EXPECT_FALSE(m.step());
    EXPECT_DOUBLE_EQ(p->value, 3);
}

TEST(TweenManager, RemoveStopsATargetsTweensWithoutCompleting) {
    TweenManager m;
    auto a = std::make_shared<DisplayContainer>();
    auto b = std::make_shared<DisplayContainer>();
    bool completed = false;
    m.tween(a, Easing::linear(3), {.values = {{"x", 30}}, .onComplete = [&] { completed = true; }});
    m.tween(a, Easing::linear(3), {.values = {{"y", 30}}});
    m.tween(b, Easing::linear(3), {.values = {{"x", 30}}});
    m.step();
    m.remove(a);
    m.remove(std::make_shared<DisplayContainer>());  // none of its own: nothing happens
    // Enough steps for b's tween to finish, and for a's to complete if the removal had missed it.
    for (int i = 0; i < 5; ++i) m.step();
    EXPECT_FALSE(completed);
    // One of three steps was taken before the removal, so x stays at 10 and does not jump to the
    // end or back to 0.
    EXPECT_DOUBLE_EQ(a->x(), 10);
    EXPECT_DOUBLE_EQ(b->x(), 30);
}

TEST(TweenManager, TweenRemovingItselfFromItsUpdateDoesNotSkipTheNext) {
    TweenManager m;
    auto a = std::make_shared<DisplayContainer>();
    auto b = std::make_shared<DisplayContainer>();
    // The tween is removed while its own step is running. The tween of b stands right behind it
    // and would be passed over if the list closed up under the walk.
    m.tween(a, Easing::linear(4), {.values = {{"x", 40}}, .onUpdate = [&] { m.remove(a); }});
    m.tween(b, Easing::linear(4), {.values = {{"x", 40}}});
    m.step();
    EXPECT_DOUBLE_EQ(b->x(), 10);
    EXPECT_EQ(m.tweenCount(), 1);
}

TEST(TweenManager, MovesGpuLayerObjectsAndRemovesThemByObject) {
    TweenManager m;
    auto person = GpuSprite::create();
    auto other = GpuSprite::create();
    m.tween(person, Easing::linear(2), {.values = {{"x", 10}, {"alpha", 0}, {"width", 3}}});
    m.tween(other, Easing::linear(2), {.values = {{"y", 8}}});
    m.step();
    EXPECT_DOUBLE_EQ(person->x, 5);
    EXPECT_DOUBLE_EQ(person->alpha, 0.5);
    // Removal goes by the object's address, so a plain pointer is enough.
    m.remove(person.get());
    // This second step would have taken person to 10, and it does take other to 8.
    m.step();
    EXPECT_DOUBLE_EQ(person->x, 5);
    EXPECT_DOUBLE_EQ(other->y, 8);
}

// The step that runs the callback equals the frame count, because each frame is shown for a full
// step, the last one included.
struct PlayOnceCase {
    int frames;
    int thenAtStep;
    friend std::ostream& operator<<(std::ostream& o, const PlayOnceCase& c) { return o << c.frames << " frames"; }
};

class PlayOnceTiming : public ::testing::TestWithParam<PlayOnceCase> {};

TEST_P(PlayOnceTiming, ShowsEachFrameThenCallsAtTheLast) {
    TweenManager m;
    auto clip = clipOf(GetParam().frames);
    // Leaves the clip playing, and away from frame 1 if it has more than one frame, so the checks
    // after playOnce() prove that it rewinds and stops the clip.
    clip->gotoAndPlay(std::min(2, GetParam().frames));
    int calledAt = 0;
    // 1 means that the callback saw the last frame, -1 that it saw another one, and 0 that it has
    // not been called.
    m.playOnce(clip, [&] { calledAt = clip->currentFrame() == GetParam().frames ? 1 : -1; });
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_FALSE(clip->isPlaying());
    int step = 0;
    // The limit of 20 steps ends the loop if the callback never comes.
    while (calledAt == 0 && step < 20) {
        ++step;
        m.step();
        if (calledAt == 0) {
            // With five frames, steps 1 to 4 show frames 2 to 5, and step 5 makes the call.
            EXPECT_EQ(clip->currentFrame(), step + 1);
        }
    }
    EXPECT_EQ(calledAt, 1);  // still showing the last frame
    EXPECT_EQ(step, GetParam().thenAtStep);
    EXPECT_EQ(m.playOnceCount(), 0);
    EXPECT_FALSE(m.step());
}

INSTANTIATE_TEST_SUITE_P(Frames, PlayOnceTiming,
                         ::testing::Values(PlayOnceCase{1, 1}, PlayOnceCase{2, 2}, PlayOnceCase{5, 5}));

TEST(TweenManager, ClearAllEndsPlayOnceWithoutCallingThen) {
    TweenManager m;
    bool called = false;
    m.playOnce(clipOf(3), [&] { called = true; });
    m.clear();
    EXPECT_EQ(m.playOnceCount(), 1);  // clear takes only the tweens
    m.clearAll();
    // More steps than the three frames need, so a surviving entry would have called back.
    for (int i = 0; i < 5; ++i) m.step();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace nubo
