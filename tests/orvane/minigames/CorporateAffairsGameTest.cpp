/*
 * Plays the singers' mini game in a harness that steps frames, sends touches and records sounds
 * and results. Five singers start out of line; a tap puts one back in its place, where it sings in
 * step with a shared beat and adds one more voice. The game is decided either by the fifth singer
 * coming back or by the time running out, and the result is reported separately, usually some
 * frames later while an overlay plays. Frames are the only clock, so the tests count them from a
 * touch or from the frame of the timeout.
 */
#include "orvane/minigames/CorporateAffairsGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;
using Game = CorporateAffairsGame;

// The role's id in the job catalogue; both the harness and Job::jobByID take it.
constexpr int CORPORATE_AFFAIRS = 13;

// A tap may play any one of these, so the tests count plays over the whole list and do not expect
// a certain name.
const std::vector<std::string> TAPS{"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"};

// Counts plays, not different names: the same sound played twice adds 2.
int count(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& played : h.audio->playedNames())
        n += std::find(names.begin(), names.end(), played) != names.end() ? 1 : 0;
    return n;
}

// The voices in the order they started.
std::vector<std::string> voices(const MiniGameHarness& h) {
    std::vector<std::string> out;
    for (const auto& name : h.audio->playedNames())
        if (name.rfind("MG_corporate_affairs_singer_right_", 0) == 0) out.push_back(name);
    return out;
}

// Singers are numbered from 1 as in their clip names, while characters() starts at 0. The number
// must be 1 to 5, since the index is not checked.
const Game::Singer& singer(const Game& game, int number) {
    return game.characters()[static_cast<std::size_t>(number - 1)];
}

// A tap on a singer's body, wherever it stands now.
void tapSinger(MiniGameHarness& h, const Game& game, int number) { h.tapAt(*singer(game, number).clip, 0, -60); }

// Looks at direct children only; a symbol nested deeper is not found.
bool shows(const nubo::DisplayContainer& space, const std::string& symbol) {
    for (const auto& c : space.children())
        if (auto clip = std::dynamic_pointer_cast<nubo::Clip>(c); clip && clip->symbolName() == symbol) return true;
    return false;
}

// Gives the frame of the first label with "_sing" after at least one other character, so
// "char1_sing" matches and a bare "_sing" does not. 0 means no such label, as real label frames
// are above 0.
int singLabelFrame(const nubo::Clip& clip) {
    for (const auto& l : clip.labels())
        if (l.name.find("_sing", 1) != std::string::npos) return l.frame;
    return 0;
}

// However far up or out a singer is moved, its whole touch box is on the 480 x 320 stage and
// clear of the time bar.
TEST(CorporateAffairsGame, EverySingersTouchBoxIsOnTheStageWhereverItIsMoved) {
    // Each seed moves the singers out of line differently, so the limits are tried on many
    // placements.
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        MiniGameHarness h(seed, 480, 320);
        auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
        h.frame();
        int boxes = 0;
        for (const auto& shown : nubo::TouchArea::shownRects()) {
            // Other touch areas may be on show too; only those whose container is named "char..."
            // belong to singers.
            if (!shown.container || shown.container->name().rfind("char", 0) != 0) continue;
            ++boxes;
            const auto& r = shown.surface;
            EXPECT_GE(r.y, -0.5) << "seed " << seed << " " << shown.container->name();
            EXPECT_LE(r.y + r.height, 320.5) << "seed " << seed << " " << shown.container->name();
            // The 15 units on the left are the time bar's strip. This edge has no half-unit
            // tolerance, unlike the outer edges of the stage.
            EXPECT_GE(r.x, 15) << "seed " << seed << " " << shown.container->name();
            EXPECT_LE(r.x + r.width, 480.5) << "seed " << seed << " " << shown.container->name();
        }
        // Without this count the checks above would pass with no boxes at all.
        EXPECT_EQ(boxes, Game::SINGERS) << "seed " << seed;
    }
}

TEST(CorporateAffairsGameArt, HasTheSingersWithTheirSectionsAndANineteenFrameSingingLoop) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Corporate_Minigame");
    ASSERT_NE(scene, nullptr);
    for (int i = 1; i <= 5; ++i) {
        auto clip = scene->childAs<nubo::Clip>("char" + std::to_string(i));
        ASSERT_NE(clip, nullptr) << i;
        const std::string n = "char" + std::to_string(i);
        EXPECT_GT(clip->frameOfLabel(n + "_idle"), 0) << i;
        EXPECT_GT(clip->frameOfLabel(n + "_fail"), 0) << i;
        const int sing = singLabelFrame(*clip);
        ASSERT_GT(sing, 0) << i;
        // The singing section comes round to its label every 19 frames and stays inside it.
        clip->gotoAndPlay(sing);
        // The first step after the jump lands on the label's own frame. From there f = 1 gives
        // sing + 1, f = 18 gives sing + 18 and f = 19 is back at sing; the loop goes round three
        // times.
        nubo::Clip::advanceAll(*clip);
        for (int f = 1; f <= 3 * Game::BEAT; ++f) {
            nubo::Clip::advanceAll(*clip);
            ASSERT_EQ(clip->currentFrame(), sing + f % Game::BEAT) << "singer " << i << " frame " << f;
        }
    }
    // The win overlay needs its end label, while the fail overlay only has to exist.
    EXPECT_GT(art.create("Corporate_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_NE(art.create("Corporate_Fail"), nullptr);
    // The role's kind in the job catalogue makes this game.
    EXPECT_NE(std::dynamic_pointer_cast<Game>(MiniGameFactory::create(*Job::jobByID(CORPORATE_AFFAIRS))), nullptr);
}

class CorporateAffairsDifficulty : public ::testing::TestWithParam<std::pair<int, int>> {};

// The running game and the static function must agree, because other tests use timeLimit to know
// how long to wait for a timeout.
TEST_P(CorporateAffairsDifficulty, TimeLimit) {
    const auto [d, frames] = GetParam();
    MiniGameHarness h;
    auto game = h.start<Game>(d, CORPORATE_AFFAIRS);
    EXPECT_EQ(game->totalFrames(), frames);
    EXPECT_EQ(Game::timeLimit(d), frames);
}

// Difficulties 4 and 6 land on whole numbers (84, 60) that plain truncation would miss by one.
INSTANTIATE_TEST_SUITE_P(Table, CorporateAffairsDifficulty,
                         ::testing::Values(std::pair{1, 240}, std::pair{2, 146}, std::pair{3, 106}, std::pair{4, 84},
                                           std::pair{5, 69}, std::pair{6, 60}, std::pair{7, 52}, std::pair{8, 47},
                                           std::pair{9, 42}));

TEST(CorporateAffairsGame, PuttingAllFiveBackWins) {
    MiniGameHarness h(3);
    auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
    h.frames(10);
    for (int i = 1; i <= 3; ++i) tapSinger(h, *game, i);
    h.frames(6);
    h.shot(MiniGameHarness::shotPath("corporate_mid.png"));
    EXPECT_EQ(game->charsLeft(), 2);
    tapSinger(h, *game, 4);
    // Four back in line are not enough; the game is decided by the fifth tap itself.
    EXPECT_FALSE(game->gameover());
    tapSinger(h, *game, 5);
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    // The time bar goes at the decision, although the result has not been reported yet.
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_EQ(count(h, TAPS), 5);
    EXPECT_EQ(count(h, MiniGame::SUCCEED_SOUNDS()), 1);
    auto cheer = h.audio->lastPlay("MG_corporate_affairs_success_01");
    ASSERT_NE(cheer, nullptr);
    EXPECT_DOUBLE_EQ(cheer->volumes.front(), 0.5);
    ASSERT_TRUE(shows(*game->sprite(), "Corporate_Success"));
    h.frames(25);
    h.shot(MiniGameHarness::shotPath("corporate_success.png"));
    // The result waits for the success overlay, so it is looked for over the following frames.
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // The voices and the cheer belong to the game and stop with it.
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(h.audio->lastPlay(Game::voiceName(n))->stopped) << n;
    EXPECT_TRUE(cheer->stopped);
    // Null here means the sound was never played.
    EXPECT_EQ(h.audio->lastPlay("MG_corporate_affairs_fail_01"), nullptr);
}

// The order lists singer numbers as they are tapped; the name becomes the last part of the test's
// name.
struct OrderCase {
    const char* name;
    std::vector<int> order;
};

class CorporateAffairsOrder : public ::testing::TestWithParam<OrderCase> {};

// Voices go by how many singers are back, not by who they are. In the order 3, 1, 5, 2, 4 the
// first tap, on singer 3, starts voice 1, and the tap on singer 1 starts voice 2.
TEST_P(CorporateAffairsOrder, VoicesFollowTheOrderOfPuttingBackAndSingersGoHomeInStep) {
    MiniGameHarness h(4);
    auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
    int put_back = 0;
    for (int number : GetParam().order) {
        // The waits are 4 to 8 frames and come to 30 in all, far below the 240 frames of
        // difficulty 1, so the time cannot run out on the way.
        h.frames(3 + number);  // a different beat for each
        tapSinger(h, *game, number);
        ++put_back;
        const auto& s = singer(*game, number);
        EXPECT_DOUBLE_EQ(s.clip->x(), s.home.x);
        EXPECT_DOUBLE_EQ(s.clip->y(), s.home.y);
        auto voice = h.audio->lastPlay(Game::voiceName(put_back));
        ASSERT_NE(voice, nullptr) << put_back;
        // An eighth of full volume for each voice, so five together come to 0.625.
        EXPECT_DOUBLE_EQ(voice->volumes.front(), 0.125);
        // Everyone back sings the same frame of the loop, whenever they came back.
        if (game->gameover()) break;
        for (int other : GetParam().order) {
            const auto& o = singer(*game, other);
            // A singer loses its touch area on coming back, so an area that is still set marks one
            // out of line.
            if (o.area) continue;  // still out of line
            EXPECT_EQ(o.clip->currentFrame(), s.clip->currentFrame()) << other << " beside " << number;
        }
    }
    // The exact list also shows that no voice was started twice.
    EXPECT_EQ(voices(h), (std::vector<std::string>{Game::voiceName(1), Game::voiceName(2), Game::voiceName(3),
                                                   Game::voiceName(4), Game::voiceName(5)}));
    // All five keep playing together.
    EXPECT_EQ(game->goodVoices().size(), 5u);
    for (const auto& v : game->goodVoices()) EXPECT_FALSE(v->finished());
}

// The cases bring their own names, so a failure reads "Mixed" and not an index. GoogleTest wants
// these names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CorporateAffairsOrder,
                         ::testing::Values(OrderCase{"InNumberOrder", {1, 2, 3, 4, 5}},
                                           OrderCase{"Backwards", {5, 4, 3, 2, 1}},
                                           OrderCase{"Mixed", {3, 1, 5, 2, 4}}),
                         [](const auto& c) { return std::string(c.param.name); });

// After 30 frames the beat stands at 30 % 19 = 11, so the touched singer starts at sing + 11 and
// not at the start of its loop. That is what keeps singers put back at different times together.
TEST(CorporateAffairsGame, ASingerBackInLineShowsTheSingingFrameOfTheBeat) {
    MiniGameHarness h(5);
    auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
    h.frames(30);
    const auto& s = singer(*game, 2);
    const int sing = singLabelFrame(*s.clip);
    const int beat = game->danceFrame();
    // The point is taken before the touch, because the singer jumps home when touched. The touch
    // is sent by hand so that exactly one frame passes before the check.
    const auto p = MiniGameHarness::toDevice(*s.clip, 0, -60);
    h.down(p.x, p.y);
    h.frame();
    // The touch lands at the start of the frame, before this frame's beat step.
    EXPECT_EQ(s.clip->currentFrame(), sing + beat);
    EXPECT_EQ(game->danceFrame(), (beat + 1) % Game::BEAT);
    h.up(p.x, p.y);
    // From beat 11 the loop wraps at f = 8 and again at f = 27, so 40 frames cover two wraps.
    for (int f = 1; f <= 40; ++f) {
        h.frame();
        ASSERT_EQ(s.clip->currentFrame(), sing + (beat + f) % Game::BEAT) << f;
    }
}

TEST(CorporateAffairsGame, SingersStandOutOfLineByTheRule) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
        bool saw_home_x_zero = false;
        for (const auto& s : game->characters()) {
            ASSERT_NE(s.clip, nullptr);
            const double x = s.clip->x(), dy = s.clip->y() - s.home.y;
            // A home on the centre line stays there, as scaling 0 moves nothing; it also cannot be
            // used as a divisor below.
            if (s.home.x == 0) {
                saw_home_x_zero = true;
                EXPECT_EQ(x, 0) << "seed " << seed;
            } else {
                // Outwards from the centre by up to a fifth.
                EXPECT_GE(x / s.home.x, 1.0) << "seed " << seed << " singer " << s.number;
                EXPECT_LT(x / s.home.x, 1.2) << "seed " << seed << " singer " << s.number;
            }
            // The shift is 30 to 120 one way or 30 to 60 the other, so no singer starts closer
            // than 30 to its place. The tiny tolerance covers rounding from adding the shift to
            // home.y and taking it off again.
            if (dy > 0) {
                EXPECT_GE(dy, 30 - 1e-9);
                EXPECT_LT(dy, 120);
            } else {
                EXPECT_LE(dy, -30 + 1e-9);
                EXPECT_GT(dy, -60);
            }
        }
        EXPECT_TRUE(saw_home_x_zero) << "the middle singer stands on the centre line";
    }
}

// The second tap aims at the singer's new place, so it does land on the singer; what is missing is
// the touch area. No second tap sound, voice or count may come of it.
TEST(CorporateAffairsGame, ASecondTouchOnASingerBackInLineDoesNothing) {
    MiniGameHarness h(6);
    auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
    tapSinger(h, *game, 3);
    tapSinger(h, *game, 3);
    EXPECT_EQ(game->charsLeft(), 4);
    EXPECT_EQ(count(h, TAPS), 1);
    EXPECT_EQ(voices(h), (std::vector<std::string>{Game::voiceName(1)}));
}

TEST(CorporateAffairsGame, TheTimeoutFailsTheSingersReactAndTheResultComesOnTheFortyEighthFrame) {
    MiniGameHarness h(7);
    auto game = h.start<Game>(2, CORPORATE_AFFAIRS);
    // Two singers back and three still out, so the reactions below are checked for both kinds.
    tapSinger(h, *game, 1);
    tapSinger(h, *game, 4);
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 200));
    // The frame of the timeout has run.
    EXPECT_TRUE(game->didFail());
    EXPECT_FALSE(game->success());
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_EQ(count(h, MiniGame::FAIL_SOUNDS()), 1);
    auto sour = h.audio->lastPlay("MG_corporate_affairs_fail_01");
    ASSERT_NE(sour, nullptr);
    EXPECT_DOUBLE_EQ(sour->volumes.front(), 1);
    // The overlay goes over the scene, which stays.
    const auto& kids = game->sprite()->children();
    // Children are in drawing order, so the scene must be first and the overlay last to lie on top
    // of it.
    ASSERT_GE(kids.size(), 2u);
    EXPECT_EQ(kids.front(), game->sceneClip());
    auto overlay = std::dynamic_pointer_cast<nubo::Clip>(kids.back());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->symbolName(), "Corporate_Fail");

    // Frames are counted from the timeout's own (1): each singer reacts on frame 2 to 21, the
    // result comes on frame 48.
    std::vector<int> reacted(5, 0);
    // The state is looked at before each step: f = 1 sees the timeout's own frame, and the 47th
    // step leads to frame 48, where the result is due.
    for (int f = 1; f <= 47; ++f) {
        for (int i = 0; i < 5; ++i) {
            const auto& s = game->characters()[static_cast<std::size_t>(i)];
            const std::string fail = "char" + std::to_string(i + 1) + "_fail";
            // Only the first frame that shows the fail label is kept; 0 stands for no reaction yet
            // and fails the lower limit below.
            if (!reacted[static_cast<std::size_t>(i)] && s.clip->currentLabel() == fail) reacted[static_cast<std::size_t>(i)] = f;
        }
        if (f == 20) h.shot(MiniGameHarness::shotPath("corporate_fail.png"));
        EXPECT_TRUE(h.results().empty()) << "reported early, " << f << " frames after the timeout";
        h.frame();
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(reacted[static_cast<std::size_t>(i)], 2) << i + 1;
        EXPECT_LE(reacted[static_cast<std::size_t>(i)], 21) << i + 1;
    }
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_TRUE(sour->stopped);
}

TEST(CorporateAffairsGame, AfterTheTimeoutATouchDoesNothingAndTheAreaIsGone) {
    MiniGameHarness h(8);
    // Difficulty 8 has the short limit of 47 frames, which keeps the wait for the timeout small.
    auto game = h.start<Game>(8, CORPORATE_AFFAIRS);
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 100));
    // This copy of the pointer keeps the area alive after the game lets go of it, so disposed()
    // can still be asked.
    const auto area = singer(*game, 2).area;
    ASSERT_NE(area, nullptr);
    const double x = singer(*game, 2).clip->x();
    tapSinger(h, *game, 2);
    EXPECT_EQ(count(h, TAPS), 0);
    EXPECT_EQ(voices(h).size(), 0u);
    EXPECT_EQ(game->charsLeft(), 5);
    // A singer touched too late stays out of line; going home would have changed its x.
    EXPECT_DOUBLE_EQ(singer(*game, 2).clip->x(), x);
    EXPECT_EQ(singer(*game, 2).area, nullptr);
    EXPECT_TRUE(area->disposed());
}

TEST(CorporateAffairsGame, TheBeatStopsCountingOnceTheGameIsOver) {
    MiniGameHarness h(9);
    auto game = h.start<Game>(8, CORPORATE_AFFAIRS);
    std::vector<int> beats;
    // The limit of 200 ends the loop if the timeout never comes.
    while (!game->gameover() && beats.size() < 200) {
        h.frame();
        beats.push_back(game->danceFrame());
    }
    ASSERT_TRUE(game->gameover());
    // One step a frame, wrapping from 18 to 0, until the timeout's frame.
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) EXPECT_EQ(beats[i], static_cast<int>(i + 1) % Game::BEAT);
    const int last = game->danceFrame();
    h.frames(10);
    EXPECT_EQ(game->danceFrame(), last);
}

// On the smallest stage every singer, wherever it stands out of line, is on screen and clear of
// the time bar's strip, and so is the instruction.
TEST(CorporateAffairsGame, OnTheSmallestStageTheSingersAndTheInstructionAreInView) {
    constexpr double STRIP = 15;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        MiniGameHarness h(seed, 480, 320);
        auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
        h.frames(2);
        std::vector<std::shared_ptr<nubo::DisplayObject>> shown{game->sceneClip()->childByName("txt_instruction")};
        // The drawn figure is measured here, not the touch box, which has its own test above.
        for (const auto& s : game->characters()) shown.push_back(s.clip->childByName("figure"));
        for (const auto& object : shown) {
            ASSERT_NE(object, nullptr);
            // Bounds are taken in the stage's coordinates, so they can be compared directly with
            // 480 x 320 and the strip.
            const auto box = object->getBounds(h.stage.get());
            EXPECT_GE(box.x, STRIP) << "seed " << seed;
            EXPECT_LE(box.x + box.width, 480) << "seed " << seed;
            EXPECT_GE(box.y, 0) << "seed " << seed;
            EXPECT_LE(box.y + box.height, 320) << "seed " << seed;
        }
        // The limits are checked for all ten seeds, but the shots and the winning taps are done
        // for the first one only.
        if (seed > 1) continue;
        h.shot(MiniGameHarness::shotPath("corporate_small_mid.png"));
        for (int i = 1; i <= 5; ++i) tapSinger(h, *game, i);
        h.frames(25);
        h.shot(MiniGameHarness::shotPath("corporate_small_success.png"));
    }
    MiniGameHarness h(2, 480, 320);
    auto game = h.start<Game>(8, CORPORATE_AFFAIRS);
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 100));
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("corporate_small_fail.png"));
}

// Missing art never leaves the game hanging: each ending still reports, and when.
struct ArtCase {
    const char* name;
    const char* missing;
    bool win;
    int report_after;  // frames after the decision's frame
};

// An ending must not depend on its overlay being there: a missing clip may change what is seen,
// not whether the result comes.
class CorporateAffairsMissingArt : public ::testing::TestWithParam<ArtCase> {};

TEST_P(CorporateAffairsMissingArt, EachEndingStillReports) {
    const auto c = GetParam();
    MiniGameHarness h(2);
    // Set up before the game starts and kept to the end of the test, so the art is missing both
    // when the scene is made and when the overlay is wanted.
    testing::MissingArt gone({c.missing});
    ASSERT_TRUE(gone.holds());
    auto game = h.start<Game>(1, CORPORATE_AFFAIRS);
    if (c.win) {
        for (int i = 1; i <= 5; ++i) tapSinger(h, *game, i);
    } else {
        // With no scene there may be no singer to aim at, so the tap goes to a point relative to
        // the game's own sprite. It must not upset the game, which then runs on to its timeout.
        const auto centre = MiniGameHarness::toDevice(*game->sprite(), 0, -60);
        h.tapDevice(centre.x, centre.y);
        ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, Game::timeLimit(1) + 1));
    }
    ASSERT_TRUE(game->gameover());
    // For a win without its overlay this is 0 frames: the result must already be there after the
    // last tap.
    h.frames(c.report_after);
    EXPECT_EQ(h.results(), (std::vector<bool>{c.win}));
}

// The timeout's own frame counts as the first of FAIL_CLOSE_FRAMES, hence one less to wait. Both
// failing cases keep the usual delay, with or without the overlay.
INSTANTIATE_TEST_SUITE_P(Table, CorporateAffairsMissingArt,
                         ::testing::Values(ArtCase{"NoScene", "Corporate_Minigame", false, Game::FAIL_CLOSE_FRAMES - 1},
                                           ArtCase{"NoSuccess", "Corporate_Success", true, 0},
                                           ArtCase{"NoFailOverlay", "Corporate_Fail", false, Game::FAIL_CLOSE_FRAMES - 1}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace orvane
