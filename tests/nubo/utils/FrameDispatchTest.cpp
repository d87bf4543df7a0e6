/*
 * Checks on which tick FrameDispatch runs the actions it is given, and what remove, clear and
 * cancel drop. The tests schedule through one Recorder, call its tick() a fixed number of times
 * and compare the log, where an entry such as "b@2" means action b ran on tick 2. Extra ticks at
 * the end of a loop show up runs that should not have happened. Order within a tick matters too,
 * since the logs are compared as whole lists.
 */
#include "nubo/utils/FrameDispatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include <string>
#include <vector>

namespace nubo {
namespace {

// Which tick (1-based count of ticks) each run happened on.
struct Recorder {
    FrameDispatch d;
    std::vector<std::string> log;
    int tickNo = 0;
    void tick() {
        // Counted before the dispatcher runs, so an action that logs during the first tick sees 1.
        ++tickNo;
        d.tick();
    }
    FrameDispatch::Action note(std::string what) {
        // The tick number is read when the action runs, not when it is made. The action keeps a
        // pointer to this Recorder, so the Recorder must stay in place while actions are pending.
        return [this, what] { log.push_back(what + "@" + std::to_string(tickNo)); };
    }
};

struct InFramesCase {
    int n;
    int expectedTick;
    friend std::ostream& operator<<(std::ostream& o, const InFramesCase& c) { return o << "inFrames " << c.n; }
};

class InFramesCount : public ::testing::TestWithParam<InFramesCase> {};

TEST_P(InFramesCount, RunsOnTheNthTickAfterTheCall) {
    Recorder r;
    r.tick();  // a scheduler already under way
    r.d.inFrames(GetParam().n, r.note("a"));
    for (int i = 0; i < 6; ++i) r.tick();
    // The tick taken before the call shifts the result by one: n = 5 is due five ticks later and
    // logs "a@6". Zero and negative counts act like 1 and log "a@2".
    EXPECT_EQ(r.log, std::vector<std::string>{"a@" + std::to_string(1 + GetParam().expectedTick)});
}

INSTANTIATE_TEST_SUITE_P(Counts, InFramesCount,
                         ::testing::Values(InFramesCase{0, 1}, InFramesCase{1, 1}, InFramesCase{-3, 1},
                                           InFramesCase{2, 2}, InFramesCase{5, 5}));

TEST(FrameDispatch, InFramesFromInsideATickCountsWholeTicks) {
    Recorder r;
    r.d.inFrames(1, [&] {
        r.log.push_back("outer@" + std::to_string(r.tickNo));
        r.d.inFrames(1, r.note("one"));
        r.d.inFrames(2, r.note("two"));
    });
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.log, (std::vector<std::string>{"outer@1", "one@2", "two@3"}));
}

TEST(FrameDispatch, AtFrameCurrentRunsNextTickAndPastNever) {
    Recorder r;
    r.tick();
    r.tick();
    ASSERT_EQ(r.d.currentFrame(), 2);
    // Frame f runs on tick f + 1: with two ticks done, frame 2 is still to come on tick 3 and
    // frame 4 on tick 5. Frame 1 belonged to tick 2, so its action is dropped rather than run
    // late.
    r.d.atFrame(2, r.note("current"));
    r.d.atFrame(1, r.note("past"));
    r.d.atFrame(4, r.note("later"));
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.log, (std::vector<std::string>{"current@3", "later@5"}));
}

TEST(FrameDispatch, RepeatRunsOnConsecutiveTicksAfterAlreadyScheduledOnes) {
    Recorder r;
    r.d.inFrames(2, r.note("b"));
    r.d.repeat(3, r.note("r"));
    // A count of 0 still gives one run, the same as a count of 1.
    r.d.repeat(0, r.note("zero"));
    r.d.repeat(1, r.note("one"));
    for (int i = 0; i < 5; ++i) r.tick();
    // The repeat's second run was rescheduled during tick 1, after "b" was already due at tick 2.
    EXPECT_EQ(r.log, (std::vector<std::string>{"r@1", "zero@1", "one@1", "b@2", "r@2", "r@3"}));
}

TEST(FrameDispatch, RepeatingActionStopsItselfByTag) {
    Recorder r;
    int runs = 0;
    r.d.repeat(10, [&] {
        if (++runs == 3) r.d.remove("spin");
    }, "spin");
    for (int i = 0; i < 10; ++i) r.tick();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(r.d.pendingCount(), 0);
}

TEST(FrameDispatch, RemoveByTagLeavesOtherTagsAndUntagged) {
    Recorder r;
    int owner = 0;
    r.d.inFrames(1, r.note("a"), "x");
    r.d.inFrames(3, r.note("b"), "x");
    r.d.inFrames(2, r.note("c"), &owner);
    r.d.inFrames(2, r.note("d"));
    r.d.remove("x");
    for (int i = 0; i < 4; ++i) r.tick();
    EXPECT_EQ(r.log, (std::vector<std::string>{"c@2", "d@2"}));

    r.d.inFrames(1, r.note("tagged"), 7);
    r.d.inFrames(1, r.note("untagged"));
    // An empty tag matches the actions scheduled without one, so "tagged" survives. Had "untagged"
    // run, it would be last in the log, being scheduled later.
    r.d.remove(Tag{});
    r.tick();
    EXPECT_EQ(r.log.back(), "tagged@5");
}

TEST(FrameDispatch, ClearDuringATickLetsTheRunningFrameFinish) {
    Recorder r;
    // The repeat's next run is already pending when the clear comes.
    r.d.repeat(3, r.note("rep"));
    r.d.inFrames(1, [&] {
        r.log.push_back("clearer");
        r.d.clear();
    });
    r.d.inFrames(1, r.note("same frame"));
    r.d.inFrames(2, r.note("later frame"));
    for (int i = 0; i < 4; ++i) r.tick();
    EXPECT_EQ(r.log, (std::vector<std::string>{"rep@1", "clearer", "same frame@1"}));
    EXPECT_EQ(r.d.pendingCount(), 0);
}

TEST(FrameDispatch, CancelDuringATickDropsTheRestOfTheRunningFrameToo) {
    Recorder r;
    r.d.repeat(3, r.note("rep"));
    r.d.inFrames(1, [&] {
        r.log.push_back("canceller");
        r.d.cancel();
    });
    r.d.inFrames(1, r.note("same frame"));
    r.d.inFrames(2, r.note("later frame"));
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.log, (std::vector<std::string>{"rep@1", "canceller"}));
    EXPECT_EQ(r.d.pendingCount(), 0);
    // Only that tick was stopped: the scheduler itself still works.
    r.d.inFrames(1, r.note("afterwards"));
    r.tick();
    EXPECT_EQ(r.log.back(), "afterwards@4");
}

TEST(FrameDispatch, AnActionThatThrowsLeavesNoTickRunning) {
    Recorder r;
    r.d.inFrames(1, [] { throw std::runtime_error("boom"); });
    EXPECT_THROW(r.tick(), std::runtime_error);
    // The cancel must not carry over into the next tick, or "next" would be lost. The tick that
    // threw still counts as tick 1.
    r.d.cancel();  // outside any tick: nothing to stop
    r.d.inFrames(1, r.note("next"));
    r.tick();
    EXPECT_EQ(r.log, std::vector<std::string>{"next@2"});
}

TEST(FrameDispatch, RemoveDuringATickAffectsOnlyLaterFrames) {
    Recorder r;
    r.d.inFrames(1, [&] { r.d.remove("t"); });
    // Tagged "t" and queued behind the remover, yet it still runs, because the frame under way is
    // left alone.
    r.d.inFrames(1, r.note("same"), "t");
    r.d.inFrames(2, r.note("next"), "t");
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.log, std::vector<std::string>{"same@1"});
}

} // namespace
} // namespace nubo
