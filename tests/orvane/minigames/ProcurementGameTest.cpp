/*
 * Plays the procurement mini-game headless, by simulated taps and stepped frames, and checks it
 * against its rules: find the three listed things among decoys before the frames run out. Each
 * test builds its own MiniGameHarness, starts a game at a chosen difficulty, and then reads the
 * game's lists, the sounds played and the results reported. Frame counts are exact in places, and
 * a tap itself uses up frames, so adding or moving a tap shifts the later timing checks. The small
 * helpers at the top do their geometry in the coordinates of the game's own sprite, which is also
 * what the taps are given in.
 */
#include "orvane/minigames/ProcurementGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

constexpr int PROCUREMENT = 11;
// The sounds that count as a find. They are counted as a set, so a test does not depend on which
// of the five was played.
const std::vector<std::string> TAPS{"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"};

// Counts every play whose name is in the list, repeats included: the same sound played twice
// counts as two.
int count(const MiniGameHarness& h, const std::vector<std::string>& names) {
    const auto played = h.audio->playedNames();
    return static_cast<int>(std::count_if(played.begin(), played.end(), [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    }));
}

// Measures in the game sprite's space, so boxes of different things can be compared with each
// other and their middles handed straight to tapAt.
nubo::Rect boxOf(ProcurementGame& game, const nubo::DisplayObject& thing) {
    return thing.getBounds(game.sprite().get());
}

// Halves the size from the top left corner, so a box with x -10 and width 20 has its middle at x
// 0.
nubo::Point middle(const nubo::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

void tapThing(MiniGameHarness& h, ProcurementGame& game, int line) {
    const auto at = middle(boxOf(game, *game.items()[static_cast<std::size_t>(line - 1)].thing));
    h.tapAt(game.sprite(), at.x, at.y);
}

// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at x 10
// and one starting at x 10 fail the b.x < a.right() test.
bool overlap(const nubo::Rect& a, const nubo::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Checks the drawings alone, without starting a game: the named children the list needs, the reach
// of each thing, and play-outs long enough for what happens during them. A redrawn thing that
// grows past these limits could touch its neighbour in some scatters.
TEST(ProcurementGameArt, HasTheSceneTheThingsAndPlayOuts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Procurement_MiniGame");
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene->childAs<nubo::DisplayContainer>("object_parent"), nullptr);
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_NE(scene->childAs<nubo::TextField>(std::string("txt_list") + n), nullptr) << n;
        EXPECT_NE(scene->childByName(std::string("tick") + n), nullptr) << n;
    }
    // Every thing reaches little enough from its origin that two on neighbouring places never
    // touch, whatever the scatter: origins stay more than 35 units apart across (75 less 40 of
    // scatter) and 50 down (80 less 30).
    for (const auto& kind : ProcurementGame::ITEM_KINDS()) {
        auto thing = art.create(kind.symbol);
        ASSERT_NE(thing, nullptr) << kind.symbol;
        const auto b = thing->getBounds(thing.get());
        // The limits are half of the least spacing, 17.5 of 35 across and 25 of 50 down, because
        // two neighbours may each reach towards the other.
        EXPECT_GE(b.x, -17.5) << kind.symbol;
        EXPECT_LE(b.right(), 17.5) << kind.symbol << " reaches " << b.right();
        EXPECT_GE(b.y, -25) << kind.symbol;
        EXPECT_LE(b.bottom(), 25) << kind.symbol;
    }
    auto success = art.create("Procurement_Success");
    ASSERT_NE(success, nullptr);
    EXPECT_GT(success->frameOfLabel("SuccessEnd"), 33);
    // The fail sound comes 52 frames into the failure play-out, before it ends.
    auto fail = art.create("Procurement_Fail");
    ASSERT_NE(fail, nullptr);
    EXPECT_GT(fail->frameOfLabel("FailEnd"), 52);
    EXPECT_NE(std::dynamic_pointer_cast<ProcurementGame>(MiniGameFactory::create(*Job::jobByID(PROCUREMENT))), nullptr);
}

// The success play-out's door turns on its left edge, and settles.
TEST(ProcurementGameArt, SuccessDoorTurnsByFrame) {
    MiniGameHarness h;
    auto success = nubo::ArtLibrary::shared().create("Procurement_Success");
    ASSERT_NE(success, nullptr);
    // Pairs of frame and angle. The door stays shut to frame 4, opens by 33 degrees a frame to 132
    // at frame 8, falls back by 2.5 a frame to 127, then rises by 1.5 a frame to rest at 130 from
    // frame 12.
    const std::vector<std::pair<int, double>> turns{{1, 0},   {3, 0},     {4, 0},   {5, 33},    {6, 66},  {7, 99},
                                                    {8, 132}, {9, 129.5}, {10, 127}, {11, 128.5}, {12, 130}, {33, 130}};
    for (const auto& [frame, degrees] : turns) {
        success->gotoAndStop(frame);
        auto door = success->childByName("door");
        ASSERT_NE(door, nullptr) << frame;
        EXPECT_NEAR(door->rotationY(), degrees, 1e-9) << "frame " << frame;
        // The position must be the same at each listed frame, since the door's origin is the hinge
        // and only the angle may change.
        EXPECT_DOUBLE_EQ(door->x(), -46);
        EXPECT_DOUBLE_EQ(door->y(), -62);
    }
}

// One row of the table: the difficulty, the frames allowed and the number of decoys.
struct DifficultyRow {
    int d;
    int frames;
    int unwanted;
};

class ProcurementDifficulty : public ::testing::TestWithParam<DifficultyRow> {};

// Compares the static formulas with a game really started at that difficulty, so the two cannot
// drift apart. The parent's child count is the three listed things plus the decoys, which also
// shows that nothing else is put in that container.
TEST_P(ProcurementDifficulty, TimeLimitAndUnwantedThings) {
    const auto row = GetParam();
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(row.d, PROCUREMENT);
    EXPECT_EQ(game->totalFrames(), row.frames);
    EXPECT_EQ(ProcurementGame::timeLimit(row.d), row.frames);
    EXPECT_EQ(ProcurementGame::unwantedCount(row.d), row.unwanted);
    EXPECT_EQ(game->objectParent()->numChildren(), 3 + row.unwanted);
    EXPECT_EQ(game->itemsLeft(), 3);
}

// The decoys follow d + 2 up to a top of 7, reached at d 5. With the three listed things that
// makes 10, as many as there are places, so a higher cap would need more places too. The time
// limit goes on shrinking after the decoys stop growing.
INSTANTIATE_TEST_SUITE_P(Table, ProcurementDifficulty,
                         ::testing::Values(DifficultyRow{1, 240, 3}, DifficultyRow{2, 158, 4}, DifficultyRow{3, 123, 5},
                                           DifficultyRow{4, 104, 6}, DifficultyRow{5, 91, 7}, DifficultyRow{6, 83, 7},
                                           DifficultyRow{7, 76, 7}, DifficultyRow{8, 72, 7}, DifficultyRow{9, 68, 7},
                                           DifficultyRow{20, 50, 7}),
                         [](const auto& c) { return "d" + std::to_string(c.param.d); });

// The listed things are tapped in the order 2, 1, 3 to show that the list need not be followed
// from the top. After the first find only its own tick may show.
TEST(ProcurementGame, FindingTheThreeListedThingsWins) {
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(1, PROCUREMENT);
    h.frames(10);
    h.shot(MiniGameHarness::shotPath("procurement_start.png"));
    tapThing(h, *game, 2);
    EXPECT_EQ(game->itemsLeft(), 2);
    EXPECT_TRUE(game->items()[1].tick->visible());
    EXPECT_FALSE(game->items()[1].thing->visible());
    EXPECT_FALSE(game->items()[0].tick->visible());
    h.shot(MiniGameHarness::shotPath("procurement_mid.png"));
    tapThing(h, *game, 1);
    tapThing(h, *game, 3);
    EXPECT_EQ(game->itemsLeft(), 0);
    EXPECT_EQ(count(h, TAPS), 3);
    ASSERT_NE(h.audio->lastPlay("MG_procurement_success_02"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_procurement_success_02")->volumes.front(), 0.5);
    // The win is settled with the last find, but gameover() only turns true some frames later, so
    // the two are checked apart.
    EXPECT_TRUE(game->didSucceed());
    // The play-out follows five frames after the last find (one of them went by with the tap).
    EXPECT_FALSE(game->gameover());
    EXPECT_TRUE(h.framesUntil([&] { return game->gameover(); }, 5));
    EXPECT_TRUE(game->success());
    // The cupboard of the play-out holds the three listed things, behind its door.
    for (int line = 1; line <= 3; ++line) {
        auto bought = h.findAs<nubo::Clip>("bought" + std::to_string(line));
        ASSERT_NE(bought, nullptr) << line;
        EXPECT_EQ(bought->symbolName(), game->items()[static_cast<std::size_t>(line - 1)].thing->symbolName());
        // Children are drawn in index order, so a lower index than the door's puts the thing
        // behind it.
        EXPECT_LT(bought->parent()->childIndex(*bought), bought->parent()->childIndex(*h.find("door")));
    }
    h.frames(16);
    h.shot(MiniGameHarness::shotPath("procurement_success.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // A won game must not sound the failure as well, even once its play-out has ended.
    EXPECT_EQ(h.audio->lastPlay("MG_procurement_fail_02"), nullptr);
}

// Two of the three things are found first, so that a nearly finished list still loses. Four frames
// of taps and 235 more make 239, one short of the limit of 240, and the next single frame ends the
// game.
TEST(ProcurementGame, TimeRunningOutFailsWithTheLateSound) {
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(1, PROCUREMENT);
    tapThing(h, *game, 1);
    tapThing(h, *game, 3);
    h.frames(235);  // two taps took four of the 240 frames
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    EXPECT_TRUE(game->didFail());
    // Finding the last thing now counts for nothing.
    const int taps = count(h, TAPS);
    tapThing(h, *game, 2);
    EXPECT_EQ(count(h, TAPS), taps);
    EXPECT_EQ(game->itemsLeft(), 1);
    h.frames(48);  // the tap took two frames
    EXPECT_EQ(h.audio->lastPlay("MG_procurement_fail_02"), nullptr);
    h.frame();
    h.shot(MiniGameHarness::shotPath("procurement_fail.png"));
    ASSERT_NE(h.audio->lastPlay("MG_procurement_fail_02"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_procurement_fail_02")->volumes.front(), 1);
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_EQ(h.audio->lastPlay("MG_procurement_success_02"), nullptr);
}

// Over many games at every count of things: kinds and places used once, the list names the
// first three things placed, the things are drawn front to back, none hides another, and all
// stay on the design area off the time bar.
TEST(ProcurementGame, ScatterUsesEachKindAndPlaceOnceAndNothingHidesAnother) {
    // These difficulties place 6, 8, 10 and 10 things, so both a half-empty and a completely full
    // set of places are tried, each with 15 seeds.
    for (int d : {1, 3, 5, 9}) {
        for (std::uint64_t seed = 1; seed <= 15; ++seed) {
            MiniGameHarness h(seed);
            auto game = h.start<ProcurementGame>(d, PROCUREMENT);
            const auto& placed = game->placed();
            ASSERT_EQ(static_cast<int>(placed.size()), 3 + ProcurementGame::unwantedCount(d));
            std::set<std::string> kinds;
            std::set<std::pair<double, double>> places;
            for (const auto& p : placed) {
                kinds.insert(p.kind.symbol);
                places.insert({p.place.x, p.place.y});
                EXPECT_EQ(p.thing->symbolName(), p.kind.symbol);
                EXPECT_EQ(p.thing->parent(), game->objectParent().get());
            }
            EXPECT_EQ(kinds.size(), placed.size()) << "seed " << seed;
            EXPECT_EQ(places.size(), placed.size()) << "seed " << seed;
            // What was placed must have been taken out of the pools of 13 kinds and 10 places. At
            // d 1 that leaves 7 kinds and 4 places; at d 5 it leaves 3 and none.
            EXPECT_EQ(game->possibleItems().size(), 13 - placed.size());
            EXPECT_EQ(game->possiblePositions().size(), 10 - placed.size());
            for (int line = 1; line <= 3; ++line) {
                const auto& item = game->items()[static_cast<std::size_t>(line - 1)];
                EXPECT_EQ(placed[static_cast<std::size_t>(line - 1)].line, line);
                EXPECT_EQ(item.thing, placed[static_cast<std::size_t>(line - 1)].thing);
                EXPECT_EQ(item.text->text(), placed[static_cast<std::size_t>(line - 1)].kind.name);
                EXPECT_FALSE(item.tick->visible());
            }
            const auto& drawn = game->objectParent()->children();
            // A thing lower on the screen has the larger y and must come later among the children,
            // so that it is drawn in front.
            for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_LE(drawn[i - 1]->y(), drawn[i]->y());
            for (std::size_t i = 0; i < placed.size(); ++i) {
                const auto a = boxOf(*game, *placed[i].thing);
                // The design area runs from -240 to 240 across, and the 15 units at its left are
                // kept free for the time bar, hence -225.
                EXPECT_GE(a.x, -225) << placed[i].kind.symbol;
                EXPECT_LE(a.right(), 240) << placed[i].kind.symbol;
                EXPECT_GE(a.y, -160) << placed[i].kind.symbol;
                EXPECT_LE(a.bottom(), 160) << placed[i].kind.symbol;
                // Starting at i + 1 compares each pair once and never a thing with itself.
                for (std::size_t j = i + 1; j < placed.size(); ++j)
                    EXPECT_FALSE(overlap(a, boxOf(*game, *placed[j].thing)))
                        << "d " << d << " seed " << seed << ": " << placed[i].kind.symbol << " and "
                        << placed[j].kind.symbol;
            }
        }
    }
}

TEST(ProcurementGame, UnwantedThingsTakeNoTouchEvenOverAListedOne) {
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(5, PROCUREMENT);
    const auto& unwanted = game->placed().back();
    ASSERT_EQ(unwanted.line, 0);
    const auto box = boxOf(*game, *unwanted.thing);
    h.tapAt(game->sprite(), middle(box).x, middle(box).y);
    EXPECT_EQ(count(h, TAPS), 0);
    EXPECT_EQ(game->itemsLeft(), 3);
    EXPECT_TRUE(unwanted.thing->visible());

    // Laid over the first listed thing and drawn in front of it, the listed box is still found.
    const auto& listed = game->items()[0].thing;
    unwanted.thing->setPosition(listed->x() + 3, listed->y() + 2);
    // Adding a child again moves it to the end of the children, which draws it in front of the
    // listed thing.
    game->objectParent()->addChild(unwanted.thing);
    const auto at = middle(boxOf(*game, *listed));
    h.tapAt(game->sprite(), at.x, at.y);
    EXPECT_EQ(game->itemsLeft(), 2);
    EXPECT_TRUE(game->items()[0].tick->visible());
    EXPECT_TRUE(unwanted.thing->visible());
}

// One touch must reach each listed box it falls in, rather than stop at the first. The second
// thing is moved after the game has started, so its touch box has to follow it for this to pass.
TEST(ProcurementGame, ATouchInsideTwoListedBoxesFindsBoth) {
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(1, PROCUREMENT);
    const auto& first = game->items()[0].thing;
    const auto& second = game->items()[1].thing;
    second->setPosition(first->x() + 4, first->y() + 4);
    const auto a = boxOf(*game, *first), b = boxOf(*game, *second);
    ASSERT_TRUE(overlap(a, b));
    // Aims at the middle of the shared part, from the larger left edge to the smaller right edge.
    // Boxes from 0 to 10 and from 4 to 14 share 4 to 10, which gives 7.
    h.tapAt(game->sprite(), (std::max(a.x, b.x) + std::min(a.right(), b.right())) / 2,
            (std::max(a.y, b.y) + std::min(a.bottom(), b.bottom())) / 2);
    EXPECT_EQ(game->itemsLeft(), 1);
    EXPECT_TRUE(game->items()[0].tick->visible());
    EXPECT_TRUE(game->items()[1].tick->visible());
    EXPECT_FALSE(game->items()[2].tick->visible());
    EXPECT_EQ(count(h, TAPS), 2);
}

TEST(ProcurementGame, EachListedThingIsFoundOnceAndItsTickStays) {
    MiniGameHarness h;
    auto game = h.start<ProcurementGame>(1, PROCUREMENT);
    // Worked out once, before the thing is found and hidden, so all three taps land on the same
    // spot.
    const auto at = middle(boxOf(*game, *game->items()[0].thing));
    h.tapAt(game->sprite(), at.x, at.y);
    // A find disposes of the thing's touch area, which is why the later taps neither lower
    // itemsLeft() again nor play another sound.
    EXPECT_TRUE(game->items()[0].area->disposed());
    h.tapAt(game->sprite(), at.x, at.y);
    h.tapAt(game->sprite(), at.x, at.y);
    EXPECT_EQ(game->itemsLeft(), 2);
    EXPECT_EQ(count(h, TAPS), 1);
    EXPECT_TRUE(game->items()[0].tick->visible());
    EXPECT_FALSE(game->gameover());
}

// One case of missing drawings. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct MissingArtCase {
    const char* name;
    std::vector<std::string> symbols;  // taken away before the game starts
    bool find;                         // tap the listed things, or let the time run out
};

class ProcurementWithoutArt : public ::testing::TestWithParam<MissingArtCase> {};

// Without its scene or a play-out the game still plays and ends, reporting at once when there
// is nothing to play out.
TEST_P(ProcurementWithoutArt, StillPlaysAndEnds) {
    const auto& c = GetParam();
    MiniGameHarness h(2);
    testing::MissingArt missing(c.symbols);
    ASSERT_TRUE(missing.holds());
    auto game = h.start<ProcurementGame>(1, PROCUREMENT);
    // Works out how many of the 13 kinds can still be drawn. The scene and the two play-outs share
    // the things' prefix but are not things, so they are left out of the count: NoScene still has
    // 13, SomeThings 10 and TwoThingsLeft 2.
    const int drawn = 13 - static_cast<int>(std::count_if(c.symbols.begin(), c.symbols.end(), [](const std::string& s) {
                          return s.rfind("Procurement_", 0) == 0 && s != "Procurement_MiniGame" &&
                                 s != "Procurement_Success" && s != "Procurement_Fail";
                      }));
    // Difficulty 1 wants three listed things and three decoys. With only two kinds left both go on
    // the list, there are no decoys, and itemsLeft() starts at 2.
    ASSERT_EQ(static_cast<int>(game->placed().size()), std::min(6, drawn));
    EXPECT_EQ(game->itemsLeft(), std::min(3, drawn));
    if (c.find)
        for (int line = 1; line <= std::min(3, drawn); ++line) tapThing(h, *game, line);
    // Wide enough for the case that taps nothing, which has to wait out all 240 frames before it
    // can report.
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 400));
    EXPECT_EQ(h.results(), (std::vector<bool>{c.find}));
    // The success sound is expected even in the cases where the success play-out is missing, so it
    // must not depend on that drawing.
    if (c.find) {
        EXPECT_NE(h.audio->lastPlay("MG_procurement_success_02"), nullptr);
    }
    // Things without a drawing are left out rather than listed unseen.
    for (const auto& p : game->placed())
        EXPECT_EQ(std::find(c.symbols.begin(), c.symbols.end(), p.kind.symbol), c.symbols.end()) << p.kind.symbol;
}

// Only NoFailPlayOut lets the time run out; the others win by finding the things. Each case must
// keep at least one kind drawable, or there would be nothing to tap.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcurementWithoutArt,
    ::testing::Values(MissingArtCase{"NoSuccessPlayOut", {"Procurement_Success"}, true},
                      MissingArtCase{"NoFailPlayOut", {"Procurement_Fail"}, false},
                      MissingArtCase{"NoScene", {"Procurement_MiniGame", "Procurement_Success"}, true},
                      MissingArtCase{"SomeThings", {"Procurement_Mouse", "Procurement_Pen", "Procurement_Milk"}, true},
                      // Two drawings left: a list of two, found as usual.
                      MissingArtCase{"TwoThingsLeft",
                                     {"Procurement_Success", "Procurement_CarKeys", "Procurement_Football",
                                      "Procurement_Milk", "Procurement_Mouse", "Procurement_Pen",
                                      "Procurement_PlaneTickets", "Procurement_Ruler", "Procurement_Sombrero",
                                      "Procurement_SoupBowl", "Procurement_Tablet", "Procurement_Teacup"},
                                     true}),
    [](const auto& p) { return std::string(p.param.name); });

// On the smallest screen (480 x 320 at scale 1) every thing and the list are on screen, clear
// of the time bar; the play-outs are shot there too.
TEST(ProcurementGame, SmallestScreenShowsEverythingClearOfTheTimeBar) {
    // Uses d 5 because it fills all ten places, which puts things at the outermost ones.
    MiniGameHarness h(3, 480, 320);
    auto game = h.start<ProcurementGame>(5, PROCUREMENT);
    h.frames(5);
    for (const auto& p : game->placed()) {
        // Bounds against no parent are screen coordinates, so the limits here run from 0 to 480
        // and 0 to 320 instead of being centred on the game's origin.
        const auto b = p.thing->getBounds(nullptr);
        EXPECT_GE(b.x, 15) << p.kind.symbol;
        EXPECT_LE(b.right(), 480) << p.kind.symbol;
        EXPECT_GE(b.y, 0) << p.kind.symbol;
        EXPECT_LE(b.bottom(), 320) << p.kind.symbol;
    }
    for (const auto& item : game->items()) {
        // The list text is checked too, since it must stay readable beside the time bar with all
        // places filled.
        const auto b = item.text->getBounds(nullptr);
        EXPECT_GE(b.x, 15);
        EXPECT_LE(b.right(), 480);
        EXPECT_LE(b.bottom(), 320);
    }
    tapThing(h, *game, 1);
    h.shot(MiniGameHarness::shotPath("procurement_mid_480.png"));
    tapThing(h, *game, 2);
    tapThing(h, *game, 3);
    h.frames(25);
    h.shot(MiniGameHarness::shotPath("procurement_success_480.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    // A second game on the same harness, after the first has reported its win. The loss is read
    // from the game itself because results() already holds an entry.
    auto lost = h.start<ProcurementGame>(5, PROCUREMENT);
    // At d 5 this is 91 + 30 frames, far enough past the limit for the picture to show the failure
    // play-out under way.
    h.frames(ProcurementGame::timeLimit(5) + 30);
    EXPECT_TRUE(lost->didFail());
    h.shot(MiniGameHarness::shotPath("procurement_fail_480.png"));
}

} // namespace
} // namespace orvane
