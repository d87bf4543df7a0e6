/*
 * Checks one desk on the field: the texture it takes for its role, the places it gives to people
 * who queue, the way it drops in, and what a success or failure does to its queue, role and
 * picture. Time moves only when a test drives the field through frames(), so the expected values
 * are tied to exact frame counts. Sounds are read back from the base fixture's recorded audio,
 * which some tests clear first so that the desk's own arrival does not count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FieldFixture.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/field/JobFieldPosition.h"
#include "nubo/platform/host/Random.h"

using orvane::GpuManager;
using orvane::Job;
using orvane::JobField;
using orvane::JobFieldPerson;
using orvane::JobFieldPosition;

namespace {

class JobFieldPositionTest : public FieldFixture {
protected:
    // The field is built after the base set-up and disposed before the base tear-down, so it lives
    // wholly inside the base fixture's lifetime.
    void SetUp() override {
        FieldFixture::SetUp();
        field = std::make_shared<JobField>(W, H);
    }
    void TearDown() override {
        field->dispose();
        FieldFixture::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) field->onFrame();
    }
    // Puts a person in the line without the walk: the place that addToQueue returns becomes the
    // destination and the state is set by hand. Nobody is moved there, so tests read destination,
    // not position, to learn the place in the queue.
    std::shared_ptr<JobFieldPerson> queueOne(JobFieldPosition& place) {
        auto p = std::make_shared<JobFieldPerson>(place, nubo::Point{-30, 100}, 0);
        p->destination = place.addToQueue(p);
        p->state = JobFieldPerson::IDLE_IN_QUEUE;
        return p;
    }
    std::shared_ptr<JobField> field;
};

// An empty missing keeps the art as the fixture set it up; otherwise the sheet is installed again
// without that region.
struct DeskCase {
    int id;
    std::string missing;
    std::string expected;
};

class DeskTextureTest : public JobFieldPositionTest, public ::testing::WithParamInterface<DeskCase> {};

TEST_P(DeskTextureTest, TheRoleIdNamesTheDeskWithFallback) {
    const auto& c = GetParam();
    if (!c.missing.empty()) {
        installSheet({c.missing});
        // The field from SetUp was made with the full sheet, so a new one is built once the sheet
        // has changed.
        field = std::make_shared<JobField>(W, H);
    }
    JobFieldPosition place(400, 100, *field);
    place.activateJob(Job::jobByID(c.id));
    ASSERT_TRUE(place.inner);
    EXPECT_EQ(place.inner->texture(), GpuManager::texture(c.expected));
}

// The desk number is the role id plus one in two digits: 0 gives Desk_01, 9 gives Desk_10 and 14
// gives Desk_15. With Desk_05 left out, role 4 falls back to Desk_01.
INSTANTIATE_TEST_SUITE_P(Desks, DeskTextureTest,
                         ::testing::Values(DeskCase{0, "", "Desk_01"}, DeskCase{14, "", "Desk_15"},
                                           DeskCase{9, "", "Desk_10"}, DeskCase{4, "Desk_05", "Desk_01"}));

// However the line wanders, a long queue stays in its desk's row, each place 5 further left.
TEST_F(JobFieldPositionTest, AQueueWandersWithinItsOwnLane) {
    // The wander is random, so twenty fixed seeds are tried; a failure names its seed and can be
    // repeated.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        nubo::Random::seed(seed);
        JobFieldPosition place(400, 100, *field);
        // The first place is 400 - 16 - 5 = 379 and the fourteenth is 314.
        double x = 400 - 16;
        bool wandered = false;
        for (int n = 0; n < 14; ++n) {
            const auto p = queueOne(place);
            x -= 5;
            EXPECT_DOUBLE_EQ(p->destination.x, x);
            EXPECT_LE(std::abs(p->destination.y - 100), JobFieldPosition::LANE) << "seed " << seed << " place " << n;
            // Without this flag, a queue that stayed level at y 100 would pass the lane check as
            // well.
            wandered = wandered || p->destination.y != 100;
        }
        EXPECT_TRUE(wandered) << "seed " << seed;
        place.clearQueue();
    }
}

TEST_F(JobFieldPositionTest, TheDeskDropsFromAStageHeightAboveLandsWithASquashAndItsShadowFadesIn) {
    auto place = field->addJob(Job::jobByID(3));
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->sprite->visible);
    EXPECT_TRUE(place->shadow->visible);
    EXPECT_DOUBLE_EQ(place->inner->y, -H);
    EXPECT_DOUBLE_EQ(place->shadow->alpha, 0);
    // The fall sound plays within addJob itself, before any frame has run.
    ASSERT_EQ(count("UI_fall_01"), 1);
    EXPECT_DOUBLE_EQ(audio->lastPlay("UI_fall_01")->volume, 0.125);

    double last_y = -H;
    for (int f = 1; f <= 20; ++f) {
        frames(1);
        // Ease-in: it falls faster and faster, reaching its place on the 20th frame.
        EXPECT_GT(place->inner->y, last_y);
        last_y = place->inner->y;
    }
    EXPECT_DOUBLE_EQ(place->inner->y, 0);
    EXPECT_DOUBLE_EQ(place->shadow->alpha, 1);
    // The landing is the fall's completion, on the step after its last frame; the squash
    // starts in that same step.
    EXPECT_EQ(count("UI_extra_impact"), 0);
    // One value is taken after each of frames 21 to 28: the desk is flattest on the landing step,
    // overshoots to 1.1 on frame 23 and rests at 1 from frame 26.
    std::vector<double> squash;
    for (int f = 0; f < 8; ++f) {
        frames(1);
        squash.push_back(place->inner->scaleY);
    }
    EXPECT_EQ(count("UI_extra_impact"), 1);
    EXPECT_DOUBLE_EQ(audio->lastPlay("UI_extra_impact")->volume, 0.25);
    EXPECT_DOUBLE_EQ(place->inner->y, 0);
    EXPECT_EQ(squash, (std::vector<double>{0.8, 0.95, 1.1, 1.05, 1.05, 1, 1, 1}));
}

TEST_F(JobFieldPositionTest, QueuePlacesStepLeftFiveAndWanderUpOrDown) {
    JobFieldPosition place(400, 100, *field);
    place.activateJob(Job::jobByID(0));
    // The second round shows that clearQueue also resets where the line starts: its first place is
    // again 379 across and 5 away from y 100, not a step on from the tenth place.
    for (int round = 0; round < 2; ++round) {
        double y = 100;
        for (int i = 0; i < 10; ++i) {
            auto at = queueOne(place)->destination;
            EXPECT_DOUBLE_EQ(at.x, 400 - 21 - 5 * i);
            EXPECT_DOUBLE_EQ(std::abs(at.y - y), 5);
            y = at.y;
        }
        EXPECT_EQ(place.people_queued.size(), 10u);
        place.clearQueue();
        EXPECT_TRUE(place.people_queued.empty());
    }
}

TEST_F(JobFieldPositionTest, SuccessSendsTheQueueOffHappyAndKeepsTheRole) {
    auto place = field->addJob(Job::jobByID(2));
    auto a = queueOne(*place), b = queueOne(*place);
    place->successResult(*field);
    EXPECT_EQ(a->state, JobFieldPerson::WALKING_TO_VICTORY);
    EXPECT_EQ(b->animation(), "Happy");
    EXPECT_TRUE(place->people_queued.empty());
    EXPECT_EQ(place->job, Job::jobByID(2));
    // The role stays and the line starts afresh, so the next person gets the first place again.
    EXPECT_DOUBLE_EQ(queueOne(*place)->destination.x, place->position.x - 21);
}

TEST_F(JobFieldPositionTest, AnUnplayedFailureSendsTheQueueAwayButLeavesTheDeskStandingSilently) {
    auto place = field->addJob(Job::jobByID(2));
    // Thirty frames cover the 20-frame fall and the squash, so a sound recorded after the clear
    // could only come from the failure.
    frames(30);
    auto a = queueOne(*place);
    audio->clearRecord();
    auto desk = place->inner->texture();
    place->failResult(*field, false);
    EXPECT_EQ(a->state, JobFieldPerson::WALKING_TO_FAILURE);
    EXPECT_EQ(place->job, nullptr);
    frames(60);
    EXPECT_TRUE(audio->playedNames().empty());
    EXPECT_TRUE(place->inner->visible);
    EXPECT_TRUE(place->shadow->visible);
    EXPECT_EQ(place->inner->texture(), desk);
}

TEST_F(JobFieldPositionTest, TheExplosionRunsOnTheFieldsFramesOnly) {
    auto place = field->addJob(Job::jobByID(5));
    frames(30);
    audio->clearRecord();
    place->failResult(*field, true);
    frames(10);
    // The field is not driven while a mini game is on screen: nothing moves on.
    for (int i = 0; i < 100; ++i) field->updateIncomingPeople();
    EXPECT_TRUE(audio->playedNames().empty());
    EXPECT_TRUE(place->shadow->visible);

    // Only the 10 frames before and these 7 count, 17 in all; the hundred updateIncomingPeople
    // calls between them do not bring the impact nearer.
    frames(7);
    EXPECT_EQ(count("UI_extra_impact_03"), 0);
    frames(1); // the 18th field frame
    ASSERT_EQ(count("UI_extra_impact_03"), 1);
    EXPECT_DOUBLE_EQ(audio->lastPlay("UI_extra_impact_03")->volume, 0.5);
    EXPECT_FALSE(place->shadow->visible);
    // Explosion_01 shows on the first frame after the impact and Explosion_17 on the seventeenth.
    // The desk is hidden on the next one, the 36th field frame after failResult.
    for (int k = 1; k <= 17; ++k) {
        frames(1);
        EXPECT_EQ(place->inner->texture(), GpuManager::texture("Explosion_" + orvane::PersonLook::twoDigits(k))) << k;
        EXPECT_TRUE(place->inner->visible);
        const int flips = count("UI_flip_01") + count("UI_flip_02") + count("UI_flip_land_01");
        // One flip sound, five frames after the impact.
        EXPECT_EQ(flips, k < 5 ? 0 : 1) << k;
    }
    frames(1);
    EXPECT_FALSE(place->inner->visible);
}

} // namespace
