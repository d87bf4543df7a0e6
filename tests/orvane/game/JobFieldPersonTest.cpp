/*
 * Follows people on the job field from their spawn point to a desk's queue and out again, happy or
 * sad. The fixture makes a field with one desk; the tests put people on it, call update once per
 * frame and read their state, position, speed and animation. A person waits out a delay, walks to
 * the queue, queues and idles there, and once sent away walks to an exit and retires. Only a happy
 * exit adds to the field's visible score.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FieldFixture.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/field/JobFieldPosition.h"

using orvane::Job;
using orvane::JobField;
using orvane::JobFieldPerson;
using orvane::JobFieldPosition;
using Point = nubo::Point;

namespace {

class JobFieldPersonTest : public FieldFixture {
protected:
    void SetUp() override {
        // The base fixture is set up before the field is made, and TearDown goes the other way:
        // the field is disposed of while the base fixture still stands.
        FieldFixture::SetUp();
        field = std::make_shared<JobField>(W, H);
        desk = field->addJob(Job::jobByID(1));
    }
    void TearDown() override {
        field->dispose();
        FieldFixture::TearDown();
    }
    std::shared_ptr<JobField> field;
    std::shared_ptr<JobFieldPosition> desk;
};

// A spawn point with the velocity a person should start with and the side of the desk, above or
// below, that it should head for.
struct SpawnCase {
    const char* name;
    Point spawn;
    Point first_direction;
    double destination_offset;
};

class SpawnTest : public JobFieldPersonTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnTest, EntryDirectionAndDestinationSideFollowTheSpawnPoint) {
    const auto& c = GetParam();
    // The desk place at the top of the left column: y = top + 120 = 88.
    JobFieldPosition place(W - 200, 88, *field);
    place.activateJob(Job::jobByID(0));
    JobFieldPerson p(place, c.spawn, 0);
    // The direction is a step per frame and not a unit vector: its length equals the starting
    // speed of 2.
    EXPECT_DOUBLE_EQ(p.direction.x, c.first_direction.x);
    EXPECT_DOUBLE_EQ(p.direction.y, c.first_direction.y);
    EXPECT_DOUBLE_EQ(p.destination.x, W - 280);
    // The destination lies 80 left of the place and 24 above or below it. Spawns at y -30 and 38
    // are above the place at 88 and give 64; those at 350 and 315 give 112.
    EXPECT_DOUBLE_EQ(p.destination.y, 88 + c.destination_offset);
    EXPECT_EQ(p.state, JobFieldPerson::WALKING_TO_QUEUE);
    EXPECT_EQ(p.animation(), "Walk");
    EXPECT_DOUBLE_EQ(p.speed, 2);
}

INSTANTIATE_TEST_SUITE_P(Spawns, SpawnTest,
                         ::testing::Values(SpawnCase{"top", {46, -30}, {0, 2}, -24},
                                           SpawnCase{"bottom", {46, 350}, {0, -2}, 24},
                                           SpawnCase{"leftHigh", {-30, 38}, {2, 0}, -24},
                                           SpawnCase{"leftLow", {-30, 315}, {2, 0}, 24}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(JobFieldPersonTest, TheTenthPersonStartsTwentySevenFramesAfterTheFirstAndStaysOutOfViewTillThen) {
    JobFieldPerson first(*desk, {-30, 38}, 0), tenth(*desk, {-30, 38}, 9);
    // The last argument is the person's place in the group, counted from 0, and each place adds
    // three frames: 9 times 3 is 27.
    EXPECT_EQ(tenth.delay, 27);
    first.update(*field);
    EXPECT_TRUE(first.sprite()->visible);
    EXPECT_GT(first.position.x, -30);
    // These 27 updates only use up the delay. The 28th takes the first step of 2, from x -30 to
    // -28, and shows sprite and shadow.
    for (int i = 0; i < 27; ++i) {
        tenth.update(*field);
        EXPECT_DOUBLE_EQ(tenth.position.x, -30);
        EXPECT_FALSE(tenth.sprite()->visible);
        EXPECT_FALSE(tenth.shadow()->visible);
    }
    tenth.update(*field);
    EXPECT_NEAR(tenth.position.x, -28, 0.01);
    EXPECT_TRUE(tenth.sprite()->visible);
    EXPECT_DOUBLE_EQ(tenth.sprite()->x, tenth.position.x);
    EXPECT_DOUBLE_EQ(tenth.shadow()->y, tenth.position.y);
}

// A walking state, the state that arriving should lead to, and whether the person goes on moving
// afterwards.
struct ArrivalCase {
    JobFieldPerson::State from;
    JobFieldPerson::State to;
    bool moving_after;
};

class ArrivalTest : public JobFieldPersonTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivalTest, ArrivingWithinOneStepStandsOnTheFlooredDestination) {
    const auto& c = GetParam();
    auto p = std::make_shared<JobFieldPerson>(*desk, Point{-30, 38}, 0);
    p->state = c.from;
    p->destination = {200.7, 99.2};
    // The person is 1.2 and 0.8 short of its goal, about 1.44 in all and so less than one step of
    // 2. It must land on the floored goal, 200 and 99, without overshooting.
    p->position = {199.5, 98.4};
    p->update(*field);
    EXPECT_EQ(p->state, c.to);
    EXPECT_DOUBLE_EQ(p->position.x, 200);
    EXPECT_DOUBLE_EQ(p->position.y, 99);
    EXPECT_DOUBLE_EQ(p->sprite()->x, 200);
    EXPECT_EQ(p->isMoving, c.moving_after);
    // Arriving at the queue is only half the way: the person joins the desk's list and gets a new
    // goal 21 left of the desk, with its own speed and steering. That is why it is still moving.
    if (c.to == JobFieldPerson::QUEUEING) {
        ASSERT_EQ(desk->people_queued.size(), 1u);
        EXPECT_DOUBLE_EQ(p->destination.x, desk->position.x - 21);
        EXPECT_DOUBLE_EQ(p->speed, 2.2);
        EXPECT_DOUBLE_EQ(p->steering, 0.5);
    }
    if (c.to == JobFieldPerson::IDLE_IN_QUEUE) {
        // Either idle is accepted, as the test does not fix which one is picked.
        EXPECT_TRUE(p->animation() == "Idle01" || p->animation() == "Idle02") << p->animation();
    }
}

INSTANTIATE_TEST_SUITE_P(States, ArrivalTest,
                         ::testing::Values(ArrivalCase{JobFieldPerson::WALKING_TO_QUEUE, JobFieldPerson::QUEUEING, true},
                                           ArrivalCase{JobFieldPerson::QUEUEING, JobFieldPerson::IDLE_IN_QUEUE, false},
                                           ArrivalCase{JobFieldPerson::WALKING_TO_VICTORY, JobFieldPerson::RETIRED, false},
                                           ArrivalCase{JobFieldPerson::WALKING_TO_FAILURE, JobFieldPerson::RETIRED, false}));

TEST_F(JobFieldPersonTest, EveryoneFromEverySpawnPointReachesTheQueueOfEveryDesk) {
    std::vector<std::shared_ptr<JobFieldPosition>> desks{desk};
    // Jobs 2 to 8 join the fixture's job 1, which makes eight desks.
    for (int i = 0; i < 7; ++i) desks.push_back(field->addJob(Job::jobByID(2 + i)));
    std::vector<std::shared_ptr<JobFieldPerson>> people;
    for (const auto& d : desks)
        for (const auto& s : field->spawn_points()) people.push_back(std::make_shared<JobFieldPerson>(*d, s, 0));
    for (int f = 0; f < 400; ++f)
        for (const auto& p : people) p->update(*field);
    for (const auto& p : people) {
        // Nobody has a delay here, so 400 updates must be enough for the longest way, and no one
        // may still be circling a goal.
        EXPECT_EQ(p->state, JobFieldPerson::IDLE_IN_QUEUE);
        // The first spot in the queue is 21 left of the desk, so even the person in front stands
        // more than 20 away.
        EXPECT_LT(p->position.x, p->job_position.position.x - 20);
        EXPECT_NEAR(p->position.y, p->job_position.position.y, 50);
    }
}

TEST_F(JobFieldPersonTest, AHappyPersonReportsOnceWhenFirstWithinFiftyOfTheExit) {
    auto p = std::make_shared<JobFieldPerson>(*desk, Point{-30, 38}, 0);
    p->position = {400, 150};
    p->exitHappy();
    EXPECT_EQ(p->animation(), "Happy");
    EXPECT_DOUBLE_EQ(p->destination.x, W + 60);
    EXPECT_NEAR(p->destination.y, 150, 30);
    EXPECT_GE(p->speed, 3);
    int reports = 0;
    for (int f = 0; f < 200 && p->state != JobFieldPerson::RETIRED; ++f) {
        // Distance and score are read before the update because the report happens inside it.
        const double before = (p->destination - p->position).length();
        const int score = field->visible_score;
        p->update(*field);
        if (field->visible_score != score) {
            ++reports;
            EXPECT_LT(before, 50);
            // One frame earlier the person must still have been at least 50 away. At speed 3, a
            // report from 46 passes, as 46 + 3 + 1.5 is 50.5, while one from 45 gives 49.5 and is
            // late.
            EXPECT_GE(before + p->speed + 1.5, 50) << "reported late";
        }
    }
    EXPECT_EQ(p->state, JobFieldPerson::RETIRED);
    EXPECT_EQ(reports, 1);
    // One report is worth 25, so this total also shows that the score was not added twice.
    EXPECT_EQ(field->visible_score, 25);
}

TEST_F(JobFieldPersonTest, ASadPersonNeverScoresAndLeavesByTheNearerEdgeFacingLeft) {
    for (double y : {100.0, 250.0}) {
        auto p = std::make_shared<JobFieldPerson>(*desk, Point{-30, 38}, 0);
        p->position = {300, y};
        p->exitSad();
        EXPECT_TRUE(p->sprite()->mirrored());
        EXPECT_EQ(p->animation(), "Sad");
        // People below the middle of the field leave 50 under its lower edge, the others 50 above
        // the top. The exit also lies 10 to 60 left of where they stood, which suits the mirrored
        // sprite.
        EXPECT_DOUBLE_EQ(p->destination.y, y > H / 2 ? H + 50 : -50);
        EXPECT_LE(p->destination.x, 290);
        EXPECT_GE(p->destination.x, 240);
        for (int f = 0; f < 600 && p->state != JobFieldPerson::RETIRED; ++f) p->update(*field);
        EXPECT_EQ(p->state, JobFieldPerson::RETIRED);
    }
    EXPECT_EQ(field->visible_score, 0);
}

TEST_F(JobFieldPersonTest, SentAwayBeforeItsFirstStepAPersonStillWaitsOutItsDelay) {
    auto p = std::make_shared<JobFieldPerson>(*desk, Point{46, -30}, 4);
    p->exitSad();
    // Place 4 means a delay of 12 frames, and being sent away must not cut it short.
    for (int i = 0; i < 12; ++i) p->update(*field);
    EXPECT_DOUBLE_EQ(p->position.y, -30);
    p->update(*field);
    // Someone entering from the top starts straight down with x unchanged, so a change in x on the
    // 13th update shows that the person is already heading for the sad exit.
    EXPECT_NE(p->position.x, 46);
}

TEST_F(JobFieldPersonTest, SpecialCharactersWalkOnlyOnceUnlocked) {
    for (int level : {0, 12}) {
        // Set before the people are made, because each one's character is read straight after
        // construction.
        setUnlockLevel(level);
        int specials = 0;
        for (int i = 0; i < 600; ++i) {
            JobFieldPerson p(*desk, {-30, 38}, 0);
            specials += p.character() >= 6 && p.character() <= 10;
            EXPECT_EQ(p.look().bodyFrames().front()->width(), 10);
        }
        if (level == 0) {
            EXPECT_EQ(specials, 0);
        } else {
            // About one in six is special once they are unlocked, so 600 people give roughly 100;
            // the margin of 30 allows for chance.
            EXPECT_NEAR(specials, 100, 30);
        }
    }
}

} // namespace
