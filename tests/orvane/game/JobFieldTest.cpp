/*
 * Runs whole waves on the field: people start at the edges, walk to the desks, queue up, and leave
 * happy or sad when the wave ends. The usual path is wave(), beginWave, arrive(), setResult on the
 * wave's jobs, endWave, and then frames until people_leaving is empty. Walking and effects advance
 * by frame count, while the confetti throttle goes by a manual clock, so a test can move either
 * one alone. Other tests pin down the layout, the choice of desks, the turned confetti piece, the
 * drawing order and what dispose takes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "FieldFixture.h"
#include "nubo/platform/host/Clock.h"
#include "orvane/game/field/Confetti.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/field/JobFieldPosition.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"

using orvane::GpuManager;
using orvane::Job;
using orvane::JobField;
using orvane::JobFieldPerson;
using orvane::JobFieldPosition;
using orvane::Wave;
using orvane::WaveJob;
using orvane::WaveSequence;
using Point = nubo::Point;

namespace {

class JobFieldTest : public FieldFixture {
protected:
    void SetUp() override {
        FieldFixture::SetUp();
        clock = std::make_shared<nubo::ManualClock>(1000);
        // The current clock is shared by the whole program, so TearDown sets it back to null once
        // the field is gone; otherwise later tests would go on using this one.
        nubo::Clock::setCurrent(clock);
        field = std::make_shared<JobField>(W, H);
        sequence = orvane::GameScene::newRun();
    }
    void TearDown() override {
        field->dispose();
        nubo::Clock::setCurrent(nullptr);
        FieldFixture::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) field->onFrame();
    }
    // A wave of the given roles (id, difficulty), each given its desk.
    std::shared_ptr<Wave> wave(std::vector<std::pair<int, int>> roles) {
        // The number goes up before use, so a test's waves are numbered from 1, and they share the
        // one sequence.
        auto w = std::make_shared<Wave>(sequence, ++wave_no);
        for (auto [id, difficulty] : roles) {
            const Job* job = Job::jobByID(id);
            // A role that already has a desk keeps it, so a later wave with the same role does not
            // use up a second of the eight places.
            if (!field->positionForJob(job)) field->addJob(job);
            w->addJob(job, difficulty, true);
        }
        return w;
    }
    // Runs the field until the wave's people have queued.
    void arrive() {
        // The cap of 600 frames turns a person who never arrives into a failed check instead of an
        // endless loop. A failed ASSERT here leaves only this helper; the calling test carries on.
        for (int f = 0; f < 600 && !field->haveReachedJobs(); ++f) frames(1);
        ASSERT_TRUE(field->haveReachedJobs());
    }
    // Other kinds of children on the layer fail the cast and are skipped, so only images with the
    // flash texture are counted.
    int whiteFlashes() const {
        int n = 0;
        for (const auto& c : field->over_layer->children())
            if (auto img = std::dynamic_pointer_cast<nubo::GpuImage>(c))
                n += img->texture() == GpuManager::texture("WhiteFlash");
        return n;
    }
    std::shared_ptr<nubo::ManualClock> clock;
    std::shared_ptr<JobField> field;
    std::shared_ptr<WaveSequence> sequence;
    int wave_no = 0;
};

TEST_F(JobFieldTest, LayoutPlacesDesksInTwoColumnsAndSpawnPointsAtTheEdges) {
    // Half of the height left over by a 384-high block, which centres the desks on the stage. The
    // desk heights below are measured from here.
    const double top = (H - 384) / 2;
    ASSERT_EQ(field->job_positions().size(), 8u);
    EXPECT_DOUBLE_EQ(field->job_positions()[0]->position.x, W - 200);
    EXPECT_DOUBLE_EQ(field->job_positions()[3]->position.y, top + 324);
    EXPECT_DOUBLE_EQ(field->job_positions()[5]->position.x, W - 80);
    EXPECT_DOUBLE_EQ(field->job_positions()[5]->position.y, top + 188);
    EXPECT_EQ(field->spawn_points().size(), 5u);
    EXPECT_DOUBLE_EQ(field->spawn_points()[1].y, H + 30);
    ASSERT_EQ(field->field_text.size(), 3u);
    for (const auto& t : field->field_text) {
        EXPECT_FALSE(t->visible);
        EXPECT_DOUBLE_EQ(t->alpha, 0);
    }
    EXPECT_DOUBLE_EQ(field->field_text[2]->y - field->field_text[1]->y, 68);
    // The tips are drawn over the people walking past.
    for (const auto& t : field->field_text) EXPECT_EQ(t->parent(), field->over_layer.get());
    // Right background flush with the right edge, the left one overlapping it by 2, and the
    // left one's mirror image running on from its left edge.
    auto bg = field->background_layer->children();
    EXPECT_DOUBLE_EQ(bg[0]->x, W - 10);
    EXPECT_DOUBLE_EQ(bg[1]->x, W - 20 + 2);
    EXPECT_DOUBLE_EQ(bg[2]->x, bg[1]->x + 2);
    EXPECT_DOUBLE_EQ(bg[2]->scaleX, -1);
}

TEST_F(JobFieldTest, TheFirstRoleOfARunAlwaysStandsInTheRightColumn) {
    std::set<int> firsts;
    // The place is picked at random, so sixty fresh fields are made: the exact set checked at the
    // end needs each of the four right-hand places to turn up at least once.
    for (int run = 0; run < 60; ++run) {
        auto f = std::make_shared<JobField>(W, H);
        auto first = f->addJob(Job::jobByID(0));
        const auto& places = f->job_positions();
        const int index = static_cast<int>(std::find(places.begin(), places.end(), first) - places.begin());
        firsts.insert(index);
        EXPECT_EQ(f->free_positions().size(), 7u);
        // Later roles take any free place, never one already given.
        std::set<const JobFieldPosition*> used{first.get()};
        // The set already holds the first place, and insert reports false for a repeat, so the
        // seven later roles must fill the seven places left.
        for (int id = 1; id < 8; ++id) EXPECT_TRUE(used.insert(f->addJob(Job::jobByID(id)).get()).second);
        // All eight places are now taken, so a ninth role gets null; callers of addJob have to
        // allow for that.
        EXPECT_EQ(f->addJob(Job::jobByID(8)), nullptr);
        f->dispose();
    }
    EXPECT_EQ(firsts, (std::set<int>{4, 5, 6, 7}));
}

TEST_F(JobFieldTest, DifficultiesOneAndThreeSendTwoPlusSixPeopleMixedFromTheFiveEdges) {
    auto w = wave({{0, 1}, {1, 3}});
    // With nobody on the way yet the answer is false, so a loop waiting on it cannot end before a
    // wave has begun.
    EXPECT_FALSE(field->haveReachedJobs());
    field->beginWave(*w);
    const auto& people = field->people_going_to_jobs();
    ASSERT_EQ(people.size(), 8u);
    std::map<const JobFieldPosition*, int> per_desk;
    std::vector<int> delays;
    for (const auto& p : people) {
        per_desk[&p->job_position]++;
        delays.push_back(p->delay);
        const auto& s = field->spawn_points();
        // No frame has run since beginWave, so each person must still stand exactly on one of the
        // spawn points.
        EXPECT_TRUE(std::any_of(s.begin(), s.end(), [&](Point q) { return q.x == p->position.x && q.y == p->position.y; }));
        EXPECT_TRUE(field->main_layer->contains(p->sprite().get()));
        EXPECT_TRUE(field->shadow_layer->contains(p->shadow().get()));
    }
    // Each role sends two people per point of difficulty: 1 gives 2 and 3 gives 6.
    EXPECT_EQ(per_desk[field->positionForJob(Job::jobByID(0)).get()], 2);
    EXPECT_EQ(per_desk[field->positionForJob(Job::jobByID(1)).get()], 6);
    // The delays run on across both roles in list order, 3 apart, so the eighth person waits 7 * 3
    // = 21.
    EXPECT_EQ(delays, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21}));
}

TEST_F(JobFieldTest, PeopleHaveReachedTheirJobsOnlyWhenEveryOneIdlesInTheQueue) {
    auto w = wave({{0, 2}, {1, 2}});
    field->beginWave(*w);
    int frames_run = 0;
    while (!field->haveReachedJobs() && frames_run < 600) {
        frames(1);
        ++frames_run;
        if (!field->haveReachedJobs()) {
            const auto& p = field->people_going_to_jobs();
            // The comparison relies on the order of the state values: the states a person passes
            // through on the way must come before IDLE_IN_QUEUE.
            EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](const auto& q) { return q->state < JobFieldPerson::IDLE_IN_QUEUE; }));
        }
    }
    EXPECT_TRUE(field->haveReachedJobs());
    // Guards against people who count as arrived without really walking.
    EXPECT_GT(frames_run, 60);
    for (const auto& p : field->people_going_to_jobs()) EXPECT_EQ(p->state, JobFieldPerson::IDLE_IN_QUEUE);
    EXPECT_EQ(field->positionForJob(Job::jobByID(0))->people_queued.size(), 4u);
}

TEST_F(JobFieldTest, OneSuccessAndOnePlayedFailureSendOneQueueHappyOneSadAndFlashOnce) {
    auto w = wave({{0, 1}, {1, 2}});
    field->beginWave(*w);
    arrive();
    auto happy_desk = field->positionForJob(Job::jobByID(0));
    auto sad_desk = field->positionForJob(Job::jobByID(1));
    // Both queues are copied before endWave, because ending the wave empties the desks' own lists
    // and these people are checked afterwards.
    auto happy = happy_desk->people_queued;
    auto sad = sad_desk->people_queued;
    w->jobs()[0]->setResult(true);
    w->jobs()[1]->setResult(false);
    audio->clearRecord();
    field->endWave(*w);
    EXPECT_TRUE(field->people_going_to_jobs().empty());
    // Two people from the role of difficulty 1 and four from the role of difficulty 2.
    EXPECT_EQ(field->people_leaving().size(), 6u);
    for (const auto& p : happy) EXPECT_EQ(p->state, JobFieldPerson::WALKING_TO_VICTORY);
    for (const auto& p : sad) EXPECT_EQ(p->state, JobFieldPerson::WALKING_TO_FAILURE);
    EXPECT_EQ(happy_desk->job, Job::jobByID(0));
    EXPECT_EQ(sad_desk->job, nullptr);

    // The flash appears on the 15th frame after endWave and is gone from the layer on the 24th.
    frames(14);
    EXPECT_EQ(whiteFlashes(), 0);
    frames(1);
    ASSERT_EQ(whiteFlashes(), 1);
    // Keeping a pointer of its own lets the test read the faded alpha after the flash has left the
    // layer.
    auto flash = field->over_layer->children().back();
    EXPECT_DOUBLE_EQ(flash->scaleX, 70);
    EXPECT_DOUBLE_EQ(flash->scaleY, 50);
    EXPECT_DOUBLE_EQ(flash->x, W / 2);
    frames(9);
    EXPECT_DOUBLE_EQ(flash->alpha, 0);
    EXPECT_EQ(whiteFlashes(), 0);
    // This makes 14 + 1 + 9 + 20 = 44 frames since endWave, past the 36 that a desk's explosion
    // takes, so the failed desk is hidden by now.
    frames(20);
    EXPECT_EQ(count("UI_extra_impact_03"), 1);
    EXPECT_FALSE(sad_desk->inner->visible);
    EXPECT_TRUE(happy_desk->inner->visible);

    for (int f = 0; f < 400 && !field->people_leaving().empty(); ++f) frames(1);
    EXPECT_TRUE(field->people_leaving().empty());
    // Each happy person is worth 25 when they get away; the four sad ones add nothing.
    EXPECT_EQ(field->visible_score, 2 * 25);
    // Retired people are off the layers.
    for (const auto& p : happy) EXPECT_EQ(p->sprite()->parent(), nullptr);
}

TEST_F(JobFieldTest, AWaveCutShortLeavesUnplayedDesksStandingAndExplodesOnlyTheFailedOne) {
    auto w = wave({{0, 1}, {1, 1}, {2, 1}});
    field->beginWave(*w);
    arrive();
    // Only the first role gets a result. The other two are unplayed when endWave runs, so their
    // desks lose the role and their people walk off sad, but the desks neither explode nor sound.
    w->jobs()[0]->setResult(false);
    field->endWave(*w);
    field->gameover();
    frames(60);
    EXPECT_EQ(count("UI_extra_impact_03"), 1);
    EXPECT_FALSE(field->positionForJob(Job::jobByID(0))->inner->visible);
    for (int id : {1, 2}) {
        auto desk = field->positionForJob(Job::jobByID(id));
        EXPECT_TRUE(desk->inner->visible);
        EXPECT_TRUE(desk->shadow->visible);
        EXPECT_EQ(desk->job, nullptr);
    }
    EXPECT_EQ(field->people_leaving().size(), 6u);
    for (const auto& p : field->people_leaving()) EXPECT_EQ(p->state, JobFieldPerson::WALKING_TO_FAILURE);
}

TEST_F(JobFieldTest, ANewWaveSendsAwayWalkersWhoseDeskLostItsRole) {
    auto first = wave({{0, 1}, {1, 1}});
    field->beginWave(*first);
    // Five frames are too few to reach a desk, so the first wave's people are still walking when
    // the role is lost.
    frames(5);
    auto lost = field->positionForJob(Job::jobByID(1));
    // Failing the desk directly, not through endWave, leaves its two walkers in the incoming list;
    // it is the next beginWave that moves them to the leaving list.
    lost->failResult(*field, true);
    auto next = wave({{0, 1}});
    field->beginWave(*next);
    int to_lost = 0;
    // A person holds a reference to the desk, so comparing addresses tells whether it is this very
    // one.
    for (const auto& p : field->people_going_to_jobs()) to_lost += &p->job_position == lost.get();
    EXPECT_EQ(to_lost, 0);
    // Two walkers left from the first wave for role 0 and two new ones from the second.
    EXPECT_EQ(field->people_going_to_jobs().size(), 4u);
    EXPECT_EQ(field->people_leaving().size(), 2u);
}

// The two heights are where the two people finish, and ms_between is how far the clock moves
// between them; bursts is how many showers should be shown in total.
struct ThrottleCase {
    const char* name;
    double first_y;
    double second_y;
    double ms_between;
    int bursts;
};

class ConfettiThrottleTest : public JobFieldTest, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(ConfettiThrottleTest, PointsAlwaysCountButABandShowsOneBurstPerHundredMilliseconds) {
    const auto& c = GetParam();
    auto desk = field->addJob(Job::jobByID(0));
    JobFieldPerson a(*desk, {0, 0}, 0), b(*desk, {0, 0}, 0);
    // Both people are built at (0, 0) and only the destination differs, so the band has to come
    // from the destination's y.
    a.destination = {W + 60, c.first_y};
    b.destination = {W + 60, c.second_y};
    field->signalPersonSuccess(a);
    clock->advance(c.ms_between);
    field->signalPersonSuccess(b);
    EXPECT_EQ(field->visible_score, 50);
    EXPECT_EQ(field->confettiBursts(), c.bursts);
    // A burst brings one medal sound out of four, so the counts are added up; a burst held back is
    // silent too.
    EXPECT_EQ(count("UI_medal_01") + count("UI_medal_02") + count("UI_medal_03") + count("UI_medal_04"), c.bursts);
}

// The band is y rounded up to a multiple of ten: 101 and 109.5 both fall in 110 and share one
// burst, while 110 stays in 110 and 111 goes to 120. Within one band, 99 ms is still too soon and
// 100 ms is enough.
INSTANTIATE_TEST_SUITE_P(Bands, ConfettiThrottleTest,
                         ::testing::Values(ThrottleCase{"sameBandAtOnce", 101, 109.5, 0, 1},
                                           ThrottleCase{"sameBand99ms", 120, 120, 99, 1},
                                           ThrottleCase{"sameBand100ms", 120, 120, 100, 2},
                                           ThrottleCase{"multipleOfTenIsItsOwnBand", 110, 111, 0, 2},
                                           ThrottleCase{"otherBand", 100, 130, 0, 2}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(JobFieldTest, ABurstSpraysTwentyPiecesLeftFromTheRightEdgeAndGoesAfterFiftyFrames) {
    auto desk = field->addJob(Job::jobByID(0));
    JobFieldPerson a(*desk, {0, 0}, 0);
    a.destination = {W + 60, 101};
    field->signalPersonSuccess(a);
    // The burst is a child of the field, which drives it, while its pieces sit in a container on
    // the over layer. Both have to go at the end.
    ASSERT_EQ(field->children().size(), 1u);
    auto burst = std::dynamic_pointer_cast<orvane::Confetti>(field->children()[0]);
    ASSERT_TRUE(burst);
    auto box = burst->container();
    EXPECT_EQ(box->parent(), field->over_layer.get());
    EXPECT_DOUBLE_EQ(box->x, W + 5);
    // The height 101 is rounded up to its band, 110, and the container starts 20 above that.
    EXPECT_DOUBLE_EQ(box->y, 110 - 20);
    ASSERT_EQ(box->numChildren(), 20u);
    // In five frames the container rises from 90 to 60, then it sinks to 110 by frame 49, the last
    // on which it is still there.
    frames(5);
    EXPECT_DOUBLE_EQ(box->y, 60);
    frames(44);
    EXPECT_DOUBLE_EQ(box->y, 110);
    for (const auto& piece : box->children()) {
        // The pieces are placed relative to the container just past the right edge, so a negative
        // x means they flew left into view.
        EXPECT_LE(piece->x, 0);
        EXPECT_GT(piece->x, -90);
        EXPECT_NEAR(piece->alpha, 0.1, 0.005);
    }
    frames(1);
    EXPECT_TRUE(field->children().empty());
    EXPECT_EQ(box->parent(), nullptr);
}

TEST(ConfettiPieceTest, AQuarterTurnIsBakedAboutTheAnchor) {
    // 4 x 2 pixels at scale 2, red on the left, blue on the right, anchored at the centre.
    const std::uint32_t red = 0xffff0000u, blue = 0xff0000ffu;
    std::vector<std::uint32_t> px{red, red, blue, blue, red, red, blue, blue};
    auto root = nubo::GpuTexture::fromPixels(4, 2, px, 2);
    auto piece = nubo::GpuTexture::fromTexture(root, {0, 0, 2, 1}, nubo::GpuRect{1, 0.5, 2, 1});
    auto quarter = orvane::Confetti::turnedPiece(piece, orvane::Confetti::TURNS / 4);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pixelWidth(), 2);
    EXPECT_EQ(quarter->pixelHeight(), 4);
    // At scale 2 the turned 2 by 4 pixels measure 1 by 2 units; an offset of minus half of each
    // keeps the centre on the anchor.
    EXPECT_DOUBLE_EQ(quarter->offsetX(), -0.5);
    EXPECT_DOUBLE_EQ(quarter->offsetY(), -1);
    // Clockwise on screen: what was right is now below.
    const auto& out = quarter->pixels();
    EXPECT_EQ(out[0], red);
    EXPECT_EQ(out[7], blue);
    // Asking again for the same piece and turn gives the very same texture, not a new one baked
    // from the pixels.
    EXPECT_EQ(orvane::Confetti::turnedPiece(piece, orvane::Confetti::TURNS / 4), quarter);
    // A null piece gives null back, as can happen on a field without art.
    EXPECT_EQ(orvane::Confetti::turnedPiece(nullptr, 3), nullptr);
    auto whole = orvane::Confetti::turnedPiece(piece, 0);
    EXPECT_EQ(whole->pixels(), px);
}

TEST_F(JobFieldTest, TheMainLayerIsDrawnTopToBottomAndTheDuckPaddlesOnlyWhenDriven) {
    auto w = wave({{0, 3}, {1, 3}});
    field->beginWave(*w);
    const double duck_x = field->duck().image()->x;
    std::vector<Point> spawned;
    for (const auto& p : field->people_going_to_jobs()) spawned.push_back(p->position);
    // The catch-up walks the new wave's twelve people on (the last sets off after 33
    // updates) without anything else moving.
    for (int i = 0; i < 50; ++i) field->updateIncomingPeople();
    EXPECT_DOUBLE_EQ(field->duck().image()->x, duck_x);
    // The incoming list keeps its order while people walk, so index i still means the person whose
    // start was stored under i.
    for (std::size_t i = 0; i < spawned.size(); ++i) {
        const auto& p = field->people_going_to_jobs()[i];
        EXPECT_TRUE(p->sprite()->visible);
        // Even the last person, held back for 33 of the 50 updates, has had about 17 to walk in,
        // enough for more than 20 units.
        EXPECT_GT((p->position - spawned[i]).length(), 20);
    }
    frames(40);
    EXPECT_NE(field->duck().image()->x, duck_x);
    const auto& c = field->main_layer->children();
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), [](const auto& a, const auto& b) { return a->y < b->y; }));
}

TEST_F(JobFieldTest, AFieldWithoutAnyArtStillPlaysAWaveThrough) {
    auto names = fieldRegionNames();
    // The names passed are the regions to leave out, so giving them all leaves no art and the
    // texture lookups come back null.
    installSheet(std::set<std::string>(names.begin(), names.end()));
    ASSERT_FALSE(GpuManager::texture("Desk_01"));
    // Built again so that the field itself, desks and layers included, is made without art.
    field = std::make_shared<JobField>(W, H);
    auto w = wave({{0, 2}, {1, 1}});
    field->beginWave(*w);
    arrive();
    w->jobs()[0]->setResult(true);
    w->jobs()[1]->setResult(false);
    field->endWave(*w);
    for (int f = 0; f < 400 && !field->people_leaving().empty(); ++f) frames(1);
    EXPECT_TRUE(field->people_leaving().empty());
    // The role that succeeded had difficulty 2 and so four people, at 25 each.
    EXPECT_EQ(field->visible_score, 4 * 25);
}

TEST_F(JobFieldTest, DisposingTakesEveryPersonOffTheLayers) {
    auto w = wave({{0, 2}});
    field->beginWave(*w);
    frames(10);
    // A copy of the list keeps the people alive after dispose, so their sprites can still be asked
    // for a parent.
    auto people = field->people_going_to_jobs();
    field->dispose();
    for (const auto& p : people) {
        EXPECT_EQ(p->sprite()->parent(), nullptr);
        EXPECT_EQ(p->shadow()->parent(), nullptr);
    }
}

} // namespace
