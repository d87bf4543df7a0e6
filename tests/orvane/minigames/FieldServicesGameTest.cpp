/*
 * Draws lines with a simulated finger in a minigame where a cable must join two ends without
 * touching the hazard between them, and checks what completes it, what breaks it and what is
 * heard. The stroke helper turns points in the game's coordinates into touches, one per frame, and
 * soundFrames records when sounds begin. Touching the hazard sets off sparks and loses the line
 * but not the game, which goes on until a line is completed or the time runs out. Either ending
 * disposes the touch area and removes the time bar before the result is reported.
 */
#include "orvane/minigames/FieldServicesGame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "MiniGameHarness.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {
namespace {

using nubo::Point;
using testing::MiniGameHarness;

// A finger stroke in the game's coordinates: down at the first point, one move event per
// frame to each further point, then (unless kept) up at the last.
void stroke(MiniGameHarness& h, FieldServicesGame& game, const std::vector<Point>& points, bool lift = true) {
    // Points are written in the game's own coordinates, so they are converted through its sprite
    // to where the device would report the touch.
    auto at = [&](Point p) { return MiniGameHarness::toDevice(*game.sprite(), p.x, p.y); };
    auto p = at(points.front());
    h.down(p.x, p.y);
    // Each event gets a frame of its own, so a stroke of n points takes n frames, plus one if
    // lifted. At least one point is needed.
    h.frame();
    for (std::size_t i = 1; i < points.size(); ++i) {
        p = at(points[i]);
        h.move(p.x, p.y);
        h.frame();
    }
    // A stroke that is not lifted leaves the finger down, so a test can look at the line while it
    // is still being drawn or send further moves.
    if (lift) {
        h.up(p.x, p.y);
        h.frame();
    }
}

// Over the dome, from the left end to the right one.
const std::vector<Point> OVER_THE_TOP{{-158, -57}, {-150, -140}, {0, -142}, {170, -140}, {177, -95}};

// The iterators cannot become Points, so the braces select the vector's range constructor and not
// a list of two elements.
std::vector<Point> reversed(std::vector<Point> v) { return {v.rbegin(), v.rend()}; }

// Frame on which each sound first started, counting the frame of the `first` input as 1.
std::map<std::string, int> soundFrames(MiniGameHarness& h, int frames, const std::function<void()>& first = nullptr) {
    std::map<std::string, int> at;
    // Sounds played before the call are skipped, so only new ones are recorded.
    std::size_t seen = h.audio->playedNames().size();
    for (int f = 1; f <= frames; ++f) {
        // The input goes in before the frame runs, which is why its own frame counts as 1.
        if (f == 1 && first) first();
        h.frame();
        const auto names = h.audio->playedNames();
        // emplace leaves an existing entry alone, so a sound played again keeps the frame of its
        // first start. A sound that never played is read as 0 through the map's operator[].
        for (; seen < names.size(); ++seen) at.emplace(names[seen], f);
    }
    return at;
}

// Compares the first point of the last drawing command, which for a straight line is where it
// ends. The comparison is exact, so it tells a line drawn to the end itself from one that stops
// near it. A layer with nothing drawn gives false.
bool lastPointIs(const nubo::Shape& layer, Point p) {
    const auto& paths = layer.graphics().paths();
    if (paths.empty() || paths.back().commands.empty()) return false;
    return paths.back().commands.back().p[0] == p;
}

// The time falls quickly at first and more slowly later: 101 frames from difficulty 1 to 2, but 6
// from 7 to 8.
TEST(FieldServicesGame, TimeLimitByDifficulty) {
    std::vector<int> frames;
    for (int d = 1; d <= 8; ++d) frames.push_back(FieldServicesGame::timeLimit(d));
    EXPECT_EQ(frames, (std::vector<int>{270, 169, 126, 102, 86, 76, 68, 62}));
    EXPECT_LT(FieldServicesGame::timeLimit(9), 60);
}

TEST(FieldServicesGame, ArtHasTheHazardBetweenTheEndsAndTheSparksAtRest) {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    ASSERT_TRUE(game->sceneClip());
    auto hazard = game->sceneClip()->childByName("hitzone");
    ASSERT_TRUE(hazard);
    for (const auto& end : game->lineEnds()) {
        // hitTestPoint is given global coordinates here, so the ends are converted first. If an
        // end lay within the hazard, no cable could be started or finished there.
        const auto p = game->sprite()->localToGlobal(end);
        EXPECT_FALSE(hazard->hitTestPoint(p.x, p.y, true));
    }
    // The straight way from end to end is blocked.
    const auto mid = game->sprite()->localToGlobal((game->lineEnds()[0] + game->lineEnds()[1]) * 0.5);
    EXPECT_TRUE(hazard->hitTestPoint(mid.x, mid.y, true));
    for (const char* name : {"electric", "electric02"}) {
        auto spark = game->sceneClip()->childAs<nubo::Clip>(name);
        ASSERT_TRUE(spark) << name;
        // Frame 1 is the resting state. The line tests take any later frame as proof that the
        // sparks were set off.
        EXPECT_EQ(spark->currentFrame(), 1);
    }
    auto& art = nubo::ArtLibrary::shared();
    ASSERT_TRUE(art.has("Fieldservices_Success"));
    ASSERT_TRUE(art.has("Fieldservices_Fail"));
    // The play-out starts five frames after completion and the clap sounds on frame 27, so the
    // success art must last more than 22 frames to reach it. In the same way the failure must
    // outlast frame 48, when the last crocodile sound comes.
    EXPECT_GT(art.create("Fieldservices_Success")->frameOfLabel("SuccessEnd"), 27 - 5);
    EXPECT_GT(art.create("Fieldservices_Fail")->frameOfLabel("FailEnd"), 48);
}

// Touching the sparks breaks the cable: the few words on screen must say to go around them, as
// the how-to-play page does.
TEST(FieldServicesGame, TheInstructionSaysWhatToDoAsTheHowToPlayPageDoes) {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    auto field = game->sceneClip()->findAs<nubo::TextField>("txt_instruction");
    ASSERT_NE(field, nullptr);
    std::string said = field->text();
    // The closing exclamation mark is dropped so that the words can be found within the row of the
    // page.
    if (!said.empty() && said.back() == '!') said.pop_back();
    std::istringstream words(said);
    // Counts words split at white space, with seven as the most allowed.
    EXPECT_LE(std::distance(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()), 7);
    EXPECT_EQ(said.find("over"), std::string::npos) << said;

    // The page is found relative to the fixtures folder. If it cannot be opened no row is read,
    // and the check that the row is not empty fails the test.
    std::ifstream page(std::filesystem::path(ORVANE_TEST_FIXTURES) / ".." / ".." / "docs" / "how-to-play.md");
    std::string line, row;
    while (std::getline(page, line))
        if (line.rfind("| Field Services |", 0) == 0) row = line;
    ASSERT_FALSE(row.empty());
    EXPECT_NE(row.find(said), std::string::npos) << row;
}

TEST(FieldServicesGame, ACableAroundTheHazardWinsWithItsSounds) {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    // Leaves out the last point and keeps the finger down, so that the completing move can be made
    // inside soundFrames and its frame counted as 1.
    stroke(h, *game, {OVER_THE_TOP.begin(), OVER_THE_TOP.end() - 1}, /*lift*/ false);
    EXPECT_FALSE(game->didSucceed());
    // The worker in the frame of completion (its first tick), the play-out at five, the clap
    // at 27.
    auto at = soundFrames(h, 40, [&] {
        const auto end = MiniGameHarness::toDevice(*game->sprite(), 177, -95);
        h.move(end.x, end.y);
    });
    EXPECT_EQ(at["MG_field_success_worker_01"], 1);
    EXPECT_EQ(at["MG_field_success_clap_01"], 27);
    EXPECT_EQ(h.audio->lastPlay("MG_field_success_worker_01")->volume, 0.25);
    EXPECT_EQ(h.audio->lastPlay("MG_field_success_clap_01")->volume, 1);
    EXPECT_TRUE(game->didSucceed());
    EXPECT_FALSE(game->timing());
    EXPECT_FALSE(game->timeBar());
    EXPECT_TRUE(game->touchArea()->disposed());
    // The finger's last position went through device coordinates, yet the line must finish exactly
    // on the end point.
    EXPECT_TRUE(lastPointIs(*game->drawLayer(), game->lineEnds()[1]));
    const auto& style = *game->drawLayer()->graphics().paths().back().stroke;
    EXPECT_EQ(style.width, 10);
    EXPECT_EQ(style.color, 0xF15153u);
    EXPECT_EQ(style.cap, nubo::LineCap::Round);
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 60));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // Lifting the finger after completion erases nothing and reports nothing more.
    h.up(0, 0);
    h.frames(5);
    EXPECT_EQ(h.results().size(), 1u);
}

TEST(FieldServicesGame, TimeRunningOutFailsWithTheCrocodile) {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    // One frame short of the 270 allowed at difficulty 1, so the first frame counted below is the
    // one on which time runs out.
    h.frames(269);
    EXPECT_FALSE(game->gameover());
    // The timeout's frame counts as the first of its delays.
    auto at = soundFrames(h, 50);
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    EXPECT_TRUE(game->touchArea()->disposed());
    EXPECT_FALSE(game->timeBar());
    int fail_sounds_at_first = 0;
    // Adds up how many of the shared failure sounds began with the timeout, expecting exactly one.
    // Testing count first keeps operator[] from adding entries for sounds that did not play.
    for (const auto& name : MiniGame::FAIL_SOUNDS()) fail_sounds_at_first += at.count(name) && at[name] == 1;
    EXPECT_EQ(fail_sounds_at_first, 1);
    EXPECT_EQ(at["MG_field_fail_croc_01"], 10);
    EXPECT_EQ(at["MG_field_fail_croc_02"], 30);
    EXPECT_EQ(at["MG_field_fail_croc_03"], 48);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 60));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

// One drawing to try and its outcome. The two flags are independent: a line can spark and still be
// completed later by a second touch.
struct LineCase {
    const char* name;
    std::vector<std::vector<Point>> strokes;  // each lifted at its end but the last
    bool completes;
    bool sparks;
};

class FieldServicesLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(FieldServicesLines, DrawnWithOneFinger) {
    const auto& c = GetParam();
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    // With two strokes the first is lifted and the second is not, so the checks below see the game
    // with the finger still down.
    for (std::size_t i = 0; i < c.strokes.size(); ++i) stroke(h, *game, c.strokes[i], i + 1 < c.strokes.size());
    EXPECT_EQ(game->didSucceed(), c.completes);
    const auto names = h.audio->playedNames();
    const bool sparked = std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("UI_sparks_", 0) == 0; });
    EXPECT_EQ(sparked, c.sparks);
    if (c.sparks) {
        EXPECT_GT(game->sceneClip()->childAs<nubo::Clip>("electric")->currentFrame(), 1);
        EXPECT_GT(game->sceneClip()->childAs<nubo::Clip>("electric02")->currentFrame(), 1);
    }
    if (!c.completes) {
        // An unfinished line is either gone from the layer or still being drawn from a start
        // point. No drawing may be left without one.
        EXPECT_TRUE(game->drawLayer()->graphics().empty() || game->startPoint());
        // Breaking the cable costs only the time spent, as the clock keeps running and another try
        // is allowed.
        EXPECT_TRUE(game->timing());
    }
}

// Together these fix the rules of a line. It may start at either end, but a touch 40 units away
// starts nothing, and neither does one in the middle where an earlier stroke was lifted. After a
// break the same touch cannot carry on, even along a clear way, whereas a new touch at an end can.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldServicesLines,
    ::testing::Values(
        LineCase{"from_the_right_end", {reversed(OVER_THE_TOP)}, true, false},
        LineCase{"forty_away_from_both_ends", {{{-118, -57}, {-150, -140}, {170, -140}, {177, -95}}}, false, false},
        LineCase{"straight_through_the_hazard", {{{-158, -57}, {0, -75}, {177, -95}}}, false, true},
        // One move event leaps the dome; the steps inside it still catch it.
        LineCase{"one_fast_move_across", {{{-158, -57}, {-100, -60}, {120, -60}, {177, -95}}}, false, true},
        LineCase{"broken_then_dragged_on_over_the_top",
                 {{{-158, -57}, {-20, -70}, {-150, -140}, {170, -140}, {177, -95}}}, false, true},
        LineCase{"lifted_half_way_then_continued", {{{-158, -57}, {-150, -140}, {0, -142}}, {{0, -142}, {170, -140}, {177, -95}}},
                 false, false},
        LineCase{"second_touch_at_an_end_starts_afresh",
                 {{{-158, -57}, {0, -75}}, reversed(OVER_THE_TOP)}, true, true},
        // The move ending near the end completes at its first step, without testing the rest.
        LineCase{"finished_from_the_edge_of_the_end", {{{-158, -57}, {-150, -140}, {150, -138}, {150, -100}}}, true, false}),
    [](const ::testing::TestParamInfo<LineCase>& c) { return std::string(c.param.name); });

TEST(FieldServicesGame, CompletionDrawsTheLastPieceStraightToTheEnd) {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    // 29 units short of the right end.
    stroke(h, *game, {{-158, -57}, {-150, -140}, {150, -138}, {148, -95}}, false);
    ASSERT_TRUE(game->didSucceed());
    // The finger stopped at x 148, so the final 29 units were added by the game.
    EXPECT_TRUE(lastPointIs(*game->drawLayer(), {177, -95}));
}

TEST(FieldServicesGame, NoInputCountsAfterTheTimeout) {
    MiniGameHarness h;
    // Difficulty 8 has the shortest time of those tabled, 62 frames, which keeps the wait brief.
    auto game = h.start<FieldServicesGame>(8, 3);
    h.frames(FieldServicesGame::timeLimit(8));
    ASSERT_TRUE(game->gameover());
    const auto played = h.audio->playedNames().size();
    // This route wins when there is time left, so its failure here is due only to the timeout.
    stroke(h, *game, OVER_THE_TOP, false);
    EXPECT_FALSE(game->didSucceed());
    EXPECT_FALSE(game->startPoint());
    // Only the crocodile's sounds, no tap.
    for (auto i = played; i < h.audio->playedNames().size(); ++i)
        EXPECT_EQ(h.audio->playedNames()[i].rfind("UI_tap_", 0), std::string::npos);
}

TEST(FieldServicesGame, Shots) {
    {
    MiniGameHarness h;
    auto game = h.start<FieldServicesGame>(1, 3);
    // Stops half way with the finger down, so that the picture shows a cable still being drawn.
    stroke(h, *game, {{-158, -57}, {-150, -130}, {-20, -135}}, false);
    h.frames(20);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("fieldservices_play.png")), "");
    h.up(0, 0);
    // Runs straight into the hazard, and the picture is taken three frames later, while the sparks
    // are moving.
    stroke(h, *game, {{-158, -57}, {-100, -60}, {0, -70}}, false);
    h.frames(3);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("fieldservices_sparks.png")), "");
    stroke(h, *game, OVER_THE_TOP, false);
    // Five frames until the play-out starts, then thirty into it.
    h.frames(5 + 30);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("fieldservices_success.png")), "");
    }
    MiniGameHarness h;
    h.start<FieldServicesGame>(1, 3);
    // The full time of difficulty 1, then 50 more frames, which goes past the last crocodile sound
    // at 48.
    h.frames(270 + 50);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("fieldservices_fail.png")), "");
}

} // namespace
} // namespace orvane
