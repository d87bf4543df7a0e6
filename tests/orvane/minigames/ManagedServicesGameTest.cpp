/*
 * Plays a placing game by simulated touches: three pieces are dragged onto three places before the
 * time limit. The helpers find a piece by its kind and a place by the frame it marks, because the
 * arrangement varies with the seed, and turn a displacement into a drag. The tests then step
 * frames and read the game's state, the harness's record of sounds and its list of results. An
 * ending has two stages, gameover and then the reported result. Background music lives in the
 * shared Sounds instance, so its tests follow one channel through the ending.
 */
#include "orvane/minigames/ManagedServicesGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;
using Game = ManagedServicesGame;

constexpr int MANAGED_SERVICES = 14;

// A tap counts whichever of these five names was played, so the tests do not depend on which one
// the game picks.
const std::vector<std::string> TAPS{"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"};

// Counts over the harness's whole record of plays, so a test about a later stretch takes the
// number before it and compares afterwards.
int count(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& played : h.audio->playedNames())
        n += std::find(names.begin(), names.end(), played) != names.end() ? 1 : 0;
    return n;
}

// Kinds start at 1 and the items are stored in kind order: kind 3 reads element 2. The kind must
// be 1 to 3, since 0 would wrap to a huge index in the cast.
const Game::Item& item(const Game& game, int kind) { return game.items()[static_cast<std::size_t>(kind - 1)]; }

// Reads the clip's live position, which changes while a piece is dragged or eased. Item::start
// holds the point it set out from.
nubo::Point at(const Game::Item& i) { return {i.clip->x(), i.clip->y()}; }

// The point of the place that takes `kind`, in the game's coordinates.
nubo::Point placeFor(const Game& game, int kind) {
    // The search goes by the kind marked on the place, not by its number, because the kinds are
    // dealt out differently from game to game.
    for (const auto& p : game.positions())
        if (p.frame == kind) return p.adjusted;
    // ADD_FAILURE does not stop the test, so the caller goes on with a default point and later
    // checks may fail as well.
    ADD_FAILURE() << "no place takes kind " << kind;
    return {};
}

// Drags the piece by `by`, the finger starting `grip` off the piece's centre.
void dragPiece(MiniGameHarness& h, Game& game, int kind, nubo::Point by, nubo::Point grip = {0, 0}) {
    // The grip is added to both ends of the drag, so the finger's travel is exactly `by` wherever
    // the piece is held.
    const auto from = at(item(game, kind)) + grip;
    h.dragAt(*game.sprite(), from, from + by);
}

// The displacement is worked out from where the piece is now, so a piece still easing back would
// be picked up at a passing position. Let it come to rest first.
void dropOnPlace(MiniGameHarness& h, Game& game, int kind) {
    dragPiece(h, game, kind, placeFor(game, kind) - at(item(game, kind)));
}

// Gives the sprite's bottom child, which the tests expect to be the play-out once the game is
// over. The result is null when there are no children or the child is not a Clip.
std::shared_ptr<nubo::Clip> shown(Game& game) {
    return std::dynamic_pointer_cast<nubo::Clip>(game.sprite()->children().empty() ? nullptr : game.sprite()->childAt(0));
}

TEST(ManagedServicesGameArt, HasThePiecesTheShopWithItsPlacesAndBothPlayouts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("Managed_Minigame");
    ASSERT_NE(scene, nullptr);
    for (const char* name : {"piece1", "piece2", "piece3"}) EXPECT_NE(scene->childAs<nubo::Clip>(name), nullptr) << name;
    for (const char* symbol : {"Managed_Minigame", "Managed_Success", "Managed_Fail"}) {
        auto clip = art.create(symbol);
        ASSERT_NE(clip, nullptr) << symbol;
        for (int j = 1; j <= 3; ++j) {
            auto place = clip->findAs<nubo::Clip>("shop.position" + std::to_string(j));
            ASSERT_NE(place, nullptr) << symbol << " " << j;
            // Frames 1 to 3 mark a kind, 4 to 6 show it filled.
            EXPECT_EQ(place->totalFrames(), 6) << symbol;
        }
    }
    // Far enough apart that a piece dropped on another place is never near its own.
    auto a = scene->find("shop.position1"), b = scene->find("shop.position2"), c = scene->find("shop.position3");
    // Only the horizontal gaps between neighbours are measured. That is enough for them, since the
    // straight-line distance can never be shorter than the horizontal one.
    EXPECT_GE(std::abs(b->x() - a->x()), Game::SNAP_DISTANCE);
    EXPECT_GE(std::abs(c->x() - b->x()), Game::SNAP_DISTANCE);
    // The success play-out lasts past the guitar, 35 frames in.
    EXPECT_GT(art.create("Managed_Success")->frameOfLabel("SuccessEnd"), 35 + 20);
    EXPECT_GT(art.create("Managed_Fail")->frameOfLabel("FailEnd"), 0);
    EXPECT_NE(std::dynamic_pointer_cast<Game>(MiniGameFactory::create(*Job::jobByID(MANAGED_SERVICES))), nullptr);
}

// The pair is a difficulty and the time limit in frames expected for it.
class ManagedServicesDifficulty : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ManagedServicesDifficulty, TimeLimit) {
    const auto [d, frames] = GetParam();
    MiniGameHarness h;
    auto game = h.start<Game>(d, MANAGED_SERVICES);
    // The running game and the static function are held to the same number, so neither can change
    // without the other.
    EXPECT_EQ(game->totalFrames(), frames);
    EXPECT_EQ(Game::timeLimit(d), frames);
}

// The limit falls quickly at first and then flattens out: 87 frames fewer from difficulty 1 to 2,
// but only 4 fewer from 8 to 9.
INSTANTIATE_TEST_SUITE_P(Table, ManagedServicesDifficulty,
                         ::testing::Values(std::pair{1, 240}, std::pair{2, 153}, std::pair{3, 116}, std::pair{4, 96},
                                           std::pair{5, 82}, std::pair{6, 73}, std::pair{7, 67}, std::pair{8, 62},
                                           std::pair{9, 58}));

TEST(ManagedServicesGame, PlacingAllThreeWins) {
    MiniGameHarness h(3);
    auto game = h.start<Game>(1, MANAGED_SERVICES);
    for (const auto& p : game->positions()) EXPECT_EQ(p.clip->currentFrame(), p.frame);
    h.frames(5);
    dropOnPlace(h, *game, 2);
    // This touch is made by hand, not with dragPiece, so that a picture can be taken while the
    // piece is still held.
    const auto pos = at(item(*game, 1));
    const auto p = MiniGameHarness::toDevice(*game->sprite(), pos.x, pos.y);
    h.down(p.x, p.y);
    h.frame();
    h.move(p.x + 40, p.y - 90);
    h.frame();
    h.shot(MiniGameHarness::shotPath("managed_mid.png"));
    h.up(p.x + 40, p.y - 90);
    // Six frames are more than the five a slide back takes in the drop tests, so the piece is at
    // rest before dropOnPlace reads its position.
    h.frames(6);
    dropOnPlace(h, *game, 1);
    EXPECT_EQ(game->itemsLeft(), 1);
    dropOnPlace(h, *game, 3);
    EXPECT_EQ(game->itemsLeft(), 0);
    EXPECT_TRUE(game->didSucceed());
    // The countdown goes with the last drop, before the win is decided, so time cannot run out in
    // between.
    EXPECT_EQ(game->timeBar(), nullptr);
    // Decided on the fifth frame counting the drop's.
    h.frames(3);
    // The drag's last frame is the first one counted, so three more make four and the game is
    // still undecided. The next frame is the fifth.
    EXPECT_FALSE(game->gameover());
    EXPECT_EQ(h.audio->lastPlay("MG_services_transform_01"), nullptr);
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    auto transform = h.audio->lastPlay("MG_services_transform_01");
    ASSERT_NE(transform, nullptr);
    EXPECT_DOUBLE_EQ(transform->volumes.front(), 1);
    auto end = shown(*game);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->symbolName(), "Managed_Success");
    // The play-out must repeat the arrangement that was played, with the places filled. A place of
    // kind 2 stood on frame 2 in the game and stands on frame 5 here.
    for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(end->findAs<nubo::Clip>("shop.position" + std::to_string(j))->currentFrame(),
                  game->positions()[static_cast<std::size_t>(j - 1)].frame + 3);
    h.frames(34);
    // Thirty-four frames after gameover the guitar is still silent, and it starts on the
    // thirty-fifth. The art test requires the play-out to run at least that long.
    EXPECT_EQ(h.audio->lastPlay("MG_services_guitar_01"), nullptr);
    h.frame();
    auto guitar = h.audio->lastPlay("MG_services_guitar_01");
    ASSERT_NE(guitar, nullptr);
    EXPECT_DOUBLE_EQ(guitar->volumes.front(), 1);
    h.frames(10);
    h.shot(MiniGameHarness::shotPath("managed_success.png"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // By the time the result is reported the guitar must have ended or been stopped, so it does
    // not sound on into what follows.
    EXPECT_TRUE(guitar->stopped || guitar->finished);
    EXPECT_EQ(h.audio->lastPlay("MG_managed_services_fail_01"), nullptr);
}

struct GripCase {
    const char* name;
    nubo::Point grip;
};

class ManagedServicesGrip : public ::testing::TestWithParam<GripCase> {};

TEST_P(ManagedServicesGrip, ThePieceFollowsTheFingerWithoutAJump) {
    MiniGameHarness h(4);
    auto game = h.start<Game>(1, MANAGED_SERVICES);
    // Held by reference on purpose: the check on carried() compares addresses, which a copy of the
    // item would fail.
    const auto& piece = item(*game, 3);
    const auto start = at(piece);
    const auto finger = start + GetParam().grip;
    const auto down = MiniGameHarness::toDevice(*game->sprite(), finger.x, finger.y);
    h.down(down.x, down.y);
    h.frame();
    ASSERT_EQ(game->carried(), &piece);
    // Carried over everything, the instruction included.
    EXPECT_EQ(game->sceneClip()->children().back(), piece.clip);
    // These offsets are from the first touch, not from the previous step. The first is a single
    // unit, so a piece that waited for a longer move, or jumped its centre to the finger, would be
    // caught at once.
    const nubo::Point path[] = {{1, 0}, {7, -3}, {-20, -40}, {35, -70}, {60, -110}};
    for (const auto& by : path) {
        const auto p = MiniGameHarness::toDevice(*game->sprite(), finger.x + by.x, finger.y + by.y);
        h.move(p.x, p.y);
        h.frame();
        EXPECT_NEAR(piece.clip->x(), start.x + by.x, 1e-6) << by.x << "," << by.y;
        EXPECT_NEAR(piece.clip->y(), start.y + by.y, 1e-6) << by.x << "," << by.y;
    }
    h.up(down.x, down.y);
    h.frame();
    // Letting go empties carried() within a frame, without waiting for the piece to finish any
    // easing.
    EXPECT_EQ(game->carried(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, ManagedServicesGrip,
                         ::testing::Values(GripCase{"Centre", {0, 0}}, GripCase{"TopLeft", {-15, -18}},
                                           GripCase{"BottomRight", {16, 20}}),
                         [](const auto& c) { return std::string(c.param.name); });

struct DropCase {
    const char* name;
    nubo::Point off;        // from the piece's own place
    bool on_other_place;    // dropped right on a place of another kind instead
    bool snaps;
};

class ManagedServicesDrop : public ::testing::TestWithParam<DropCase> {};

// The drop is judged by where the piece is, not the finger. With the grip of (6, -4) the finger is
// about 65.6 from the place in JustInside, which snaps, and about 64.8 in JustOutside, which does
// not, so no limit on the finger's distance could pass both.
TEST_P(ManagedServicesDrop, NearItsPlaceSnapsElseItSlidesBack) {
    const auto c = GetParam();
    MiniGameHarness h(5);
    auto game = h.start<Game>(1, MANAGED_SERVICES);
    const int kind = 2;
    const auto& piece = item(*game, kind);
    const auto start = at(piece);
    const auto target = c.on_other_place ? placeFor(*game, 3) : placeFor(*game, kind) + c.off;
    dragPiece(h, *game, kind, target - start, {6, -4});
    // One tap sound comes from picking the piece up, and a snap adds a second. A miss plays the
    // swipe in place of that second tap.
    EXPECT_EQ(count(h, TAPS), c.snaps ? 2 : 1);
    EXPECT_EQ(count(h, {"UI_swipe_bright_01"}), c.snaps ? 0 : 1);
    // The count drops in the frame of the release, while the piece is still easing into its place.
    EXPECT_EQ(game->itemsLeft(), c.snaps ? 2 : 3);
    EXPECT_EQ(piece.done, c.snaps);
    const auto rest = c.snaps ? placeFor(*game, kind) : start;
    const int frames = c.snaps ? 3 : 5;
    // Eased over its frames: not there a frame early, there on time.
    h.frames(frames - 2);
    // The drag has already used one of the frames, so after `frames - 2` more the easing is one
    // short of its end. A piece dropped right on its place has no way left to go, so the check is
    // skipped for it.
    if (std::hypot(target.x - rest.x, target.y - rest.y) > 1) {
        EXPECT_GT(std::hypot(piece.clip->x() - rest.x, piece.clip->y() - rest.y), 0.01);
    }
    h.frame();
    EXPECT_NEAR(piece.clip->x(), rest.x, 1e-6);
    EXPECT_NEAR(piece.clip->y(), rest.y, 1e-6);
    if (!c.snaps) {
        EXPECT_DOUBLE_EQ(h.audio->lastPlay("UI_swipe_bright_01")->volumes.front(), 0.25);
    }
}

// DiagonalInside lies about 58.7 from the place although its two offsets add up to 83, so the
// limit cannot be on their sum. OnAnotherPlace shows that only the piece's own kind attracts it.
INSTANTIATE_TEST_SUITE_P(
    Table, ManagedServicesDrop,
    ::testing::Values(DropCase{"OnItsPlace", {0, 0}, false, true}, DropCase{"JustInside", {59.5, 0}, false, true},
                      DropCase{"DiagonalInside", {-42, 41}, false, true},
                      DropCase{"JustOutside", {0, -60.5}, false, false},
                      DropCase{"FarAway", {150, 120}, false, false},
                      DropCase{"OnAnotherPlace", {0, 0}, true, false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(ManagedServicesGame, APlacedPieceCannotBeMovedAgain) {
    MiniGameHarness h(6);
    auto game = h.start<Game>(1, MANAGED_SERVICES);
    dropOnPlace(h, *game, 1);
    // Four frames outlast the three of the snap, so the position noted next is the final one.
    h.frames(4);
    const auto placed = at(item(*game, 1));
    // Without a touch area the placed piece cannot be picked up, which is why the drag below adds
    // no tap sound.
    EXPECT_EQ(item(*game, 1).area, nullptr);
    const int taps = count(h, TAPS);
    dragPiece(h, *game, 1, {-120, 110});
    EXPECT_EQ(count(h, TAPS), taps);
    EXPECT_DOUBLE_EQ(at(item(*game, 1)).x, placed.x);
    EXPECT_DOUBLE_EQ(at(item(*game, 1)).y, placed.y);
    EXPECT_EQ(game->itemsLeft(), 2);
}

TEST(ManagedServicesGame, TheArrangementChangesFromGameToGame) {
    std::set<std::vector<double>> starts;
    std::set<std::vector<int>> kinds;
    std::set<double> art_x;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        MiniGameHarness h(seed);
        auto game = h.start<Game>(1, MANAGED_SERVICES);
        std::vector<double> xs;
        for (const auto& i : game->items()) {
            // Items come in kind order, so two games give different lists whenever the pieces have
            // traded start points.
            xs.push_back(i.start.x);
            EXPECT_DOUBLE_EQ(i.clip->x(), i.start.x);
            art_x.insert(i.start.x);
        }
        std::vector<int> k;
        for (const auto& p : game->positions()) k.push_back(p.frame);
        // Each game: the three art start points and the three kinds, each once.
        EXPECT_EQ(std::set<double>(xs.begin(), xs.end()).size(), 3u) << seed;
        EXPECT_EQ(std::set<int>(k.begin(), k.end()), (std::set<int>{1, 2, 3})) << seed;
        starts.insert(xs);
        kinds.insert(k);
    }
    // Over all sixteen games only three different x values turn up, so the pieces trade fixed
    // points and are not scattered freely.
    EXPECT_EQ(art_x.size(), 3u);
    // Three things can be ordered in 6 ways. Asking for 3 of them among sixteen fixed seeds shows
    // real variety without tying the test to one sequence.
    EXPECT_GE(starts.size(), 3u);
    EXPECT_GE(kinds.size(), 3u);
}

TEST(ManagedServicesGame, TheTimeoutFailsTurnsTheMusicDownAndGivesItBackAtTheEnd) {
    MiniGameHarness h(7);
    // The music is set before the game starts, so 0.4 is the level that the failure has to bring
    // back.
    auto music = nubo::Sounds::sharedInstance().setBackgroundMusic("music_gameplay_loop", 0.4);
    ASSERT_NE(music, nullptr);
    auto game = h.start<Game>(8, MANAGED_SERVICES);
    dropOnPlace(h, *game, 1);
    // Holding a piece when the time runs out.
    const auto pos = at(item(*game, 2));
    const auto p = MiniGameHarness::toDevice(*game->sprite(), pos.x, pos.y);
    h.down(p.x, p.y);
    h.frame();
    // Difficulty 8 allows 62 frames, so the timeout comes well within the 100, with the second
    // piece still held.
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 100));
    EXPECT_TRUE(game->didFail());
    EXPECT_FALSE(game->success());
    EXPECT_EQ(count(h, MiniGame::FAIL_SOUNDS()), 1);
    auto end = shown(*game);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->symbolName(), "Managed_Fail");
    for (int j = 1; j <= 3; ++j) EXPECT_FALSE(end->find("shop.position" + std::to_string(j))->visible()) << j;
    EXPECT_DOUBLE_EQ(music->volume(), Game::DUCKED_MUSIC_VOLUME);
    auto first = h.audio->lastPlay("MG_managed_services_fail_01");
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->volumes.front(), 0.5);
    // The second sound on the fifth frame counting the timeout's.
    h.frames(3);
    // The frame of the timeout counts as the first, so this is the fourth, one before the second
    // sound is due.
    EXPECT_EQ(h.audio->lastPlay("MG_services_fail_01"), nullptr);
    h.frame();
    ASSERT_NE(h.audio->lastPlay("MG_services_fail_01"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_services_fail_01")->volumes.front(), 0.5);

    // The held piece is let go without a drop; nothing can be picked up any more.
    const int taps = count(h, TAPS);
    // The finger moves to the held piece's own place and lets go there, where a live drop would
    // snap. The count staying at 2 shows that the release is ignored.
    const auto place = MiniGameHarness::toDevice(*game->sprite(), placeFor(*game, 2).x, placeFor(*game, 2).y);
    h.move(place.x, place.y);
    h.frame();
    h.up(place.x, place.y);
    h.frame();
    const auto third = MiniGameHarness::toDevice(*game->sprite(), at(item(*game, 3)).x, at(item(*game, 3)).y);
    h.tapDevice(third.x, third.y);
    EXPECT_EQ(count(h, TAPS), taps);
    EXPECT_EQ(game->carried(), nullptr);
    EXPECT_EQ(game->itemsLeft(), 2);
    h.frames(10);
    h.shot(MiniGameHarness::shotPath("managed_fail.png"));
    EXPECT_DOUBLE_EQ(music->volume(), Game::DUCKED_MUSIC_VOLUME);

    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    // The level comes back with the reported result and not earlier: it was still turned down
    // while the play-out ran.
    EXPECT_DOUBLE_EQ(music->volume(), 0.4);
    EXPECT_TRUE(first->stopped || first->finished);
}

// On the smallest stage the pieces, their places and the instruction are on screen and clear of
// the time bar's strip.
TEST(ManagedServicesGame, OnTheSmallestStageEverythingTouchedOrReadIsInView) {
    // Applied to the left edge only, where the time bar runs. The other three edges are checked
    // against the stage itself.
    constexpr double STRIP = 15;
    {
        // The block ends this harness before the second one is made, so the two never exist
        // together.
        MiniGameHarness h(3, 480, 320);
        auto game = h.start<Game>(1, MANAGED_SERVICES);
        // Within this block the list hides the helper function of the same name.
        std::vector<std::shared_ptr<nubo::DisplayObject>> shown{game->sceneClip()->childByName("txt_instruction")};
        for (const auto& i : game->items()) shown.push_back(i.clip);
        for (const auto& p : game->positions()) shown.push_back(p.clip);
        for (const auto& object : shown) {
            ASSERT_NE(object, nullptr);
            // The boxes are taken in the stage's coordinates, so any scaling or offset that fits
            // the scene to 480 by 320 is included.
            const auto box = object->getBounds(h.stage.get());
            EXPECT_GE(box.x, STRIP) << object->name();
            EXPECT_LE(box.x + box.width, 480) << object->name();
            EXPECT_GE(box.y, 0) << object->name();
            EXPECT_LE(box.y + box.height, 320) << object->name();
        }
        dropOnPlace(h, *game, 3);
        h.frames(3);
        h.shot(MiniGameHarness::shotPath("managed_small_mid.png"));
        dropOnPlace(h, *game, 1);
        dropOnPlace(h, *game, 2);
        // The win is decided four frames in, so the picture is taken 46 frames into the play-out,
        // after the guitar has started.
        h.frames(50);
        h.shot(MiniGameHarness::shotPath("managed_small_success.png"));
    }
    MiniGameHarness f(4, 480, 320);
    auto lost = f.start<Game>(8, MANAGED_SERVICES);
    ASSERT_TRUE(f.framesUntil([&] { return lost->gameover(); }, 100));
    f.frames(30);
    f.shot(MiniGameHarness::shotPath("managed_small_fail.png"));
}

// The music around a failure: none playing, or changed before the game goes.
struct MusicCase {
    const char* name;
    bool music_at_timeout;
    bool changed_during_failure;
};

class ManagedServicesMusic : public ::testing::TestWithParam<MusicCase> {};

TEST_P(ManagedServicesMusic, OnlyTheMusicThatWasTurnedDownIsGivenBack) {
    const auto c = GetParam();
    MiniGameHarness h(8);
    auto& sounds = nubo::Sounds::sharedInstance();
    if (c.music_at_timeout) sounds.setBackgroundMusic("music_gameplay_loop", 0.4);
    auto game = h.start<Game>(8, MANAGED_SERVICES);
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 100));
    std::shared_ptr<nubo::SoundChannel> later;
    if (c.changed_during_failure) later = sounds.setBackgroundMusic("music_gameover", 0.5);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    // Null when the loop was never played, as in the cases without music at the timeout, and then
    // there is nothing to compare.
    if (auto old = h.audio->lastPlay("music_gameplay_loop")) {
        const std::vector<double> down{0.4, Game::DUCKED_MUSIC_VOLUME};
        const std::vector<double> back{0.4, Game::DUCKED_MUSIC_VOLUME, 0.4};
        // The whole list of volumes is compared, so an extra change would show too. Once other
        // music has taken over, the old channel must stay at the lowered level and not be raised
        // again.
        EXPECT_EQ(old->volumes, c.changed_during_failure ? down : back);
    }
    // Music that started after the timeout was not turned down, so its starting volume must be the
    // only one it ever had.
    if (later) {
        EXPECT_EQ(h.audio->lastPlay("music_gameover")->volumes, (std::vector<double>{0.5}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ManagedServicesMusic,
                         ::testing::Values(MusicCase{"NoMusic", false, false}, MusicCase{"MusicBack", true, false},
                                           MusicCase{"MusicChangedMeanwhile", true, true},
                                           MusicCase{"MusicStartedDuringTheFailure", false, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// Through the game scene: whatever ends the game, the music is at its own level afterwards.
enum class Ending { Success, Failure, QuitFromPause };

class ManagedServicesEnding : public ::testing::TestWithParam<Ending> {
protected:
    // Each job's kind is made to create this game, so it comes up whichever role the scene picks.
    // The title scene is replaced by an empty one for the quit to land on.
    void SetUp() override {
        for (const Job* job : Job::allJobs())
            MiniGameFactory::registerKind(job->minigame, [] { return std::make_shared<Game>(); });
        GameScene::makeTitleScene = [] { return std::make_shared<nubo::Scene>(); };
    }
    // Both settings are static and would outlive this test, so they are put back for the tests
    // that follow.
    void TearDown() override {
        GameScene::makeTitleScene = nullptr;
        MiniGameFactory::resetRegistrations();
    }
    // As a member, the harness exists before SetUp runs and is destroyed only after TearDown.
    MiniGameHarness h;
};

TEST_P(ManagedServicesEnding, TheMusicIsAtItsOwnLevelAfterwards) {
    Unlocks::sharedInstance().setHasSeenIntro(true);
    auto scene = std::make_shared<GameScene>();
    h.app->setScene(scene);
    std::shared_ptr<Game> game;
    // The lambda also stores the game it finds: the cast gives null until the scene's current game
    // is of this kind, and stepping goes on until then.
    ASSERT_TRUE(h.framesUntil([&] { return (game = std::dynamic_pointer_cast<Game>(scene->currentMiniGame())) != nullptr; },
                              900));
    h.frames(2);
    auto music = nubo::Sounds::sharedInstance().backgroundMusicChannel();
    ASSERT_NE(music, nullptr);
    const double level = music->volume();
    // If the scene's own level were not above the lowered one, the checks below could not tell
    // whether the music had been turned down.
    EXPECT_GT(level, Game::DUCKED_MUSIC_VOLUME);

    if (GetParam() == Ending::Success) {
        for (int kind = 1; kind <= 3; ++kind) dropOnPlace(h, *game, kind);
        ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 10));
        EXPECT_DOUBLE_EQ(music->volume(), level);
    } else {
        // Three hundred frames cover the longest limit in the table, 240, whatever difficulty the
        // scene starts with.
        ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 300));
        EXPECT_DOUBLE_EQ(music->volume(), Game::DUCKED_MUSIC_VOLUME);
    }
    if (GetParam() == Ending::QuitFromPause) {
        h.frames(5);
        ASSERT_TRUE(h.press("btn_pause"));
        h.frames(10);
        // Pausing must not give the music back: it stays lowered until the game goes.
        EXPECT_DOUBLE_EQ(music->volume(), Game::DUCKED_MUSIC_VOLUME);
        ASSERT_TRUE(h.press("btn_quit"));
        EXPECT_NE(h.app->scene(), scene);
    } else {
        ASSERT_TRUE(h.framesUntil([&] { return scene->currentMiniGame() != game; }, 200));
    }
    // The same channel has to be still playing, or the level read next would be that of music that
    // had already ended.
    EXPECT_FALSE(music->finished());
    EXPECT_DOUBLE_EQ(music->volume(), level);
}

INSTANTIATE_TEST_SUITE_P(Table, ManagedServicesEnding,
                         ::testing::Values(Ending::Success, Ending::Failure, Ending::QuitFromPause),
                         [](const auto& c) {
                             switch (c.param) {
                                 case Ending::Success: return std::string("Success");
                                 case Ending::Failure: return std::string("Failure");
                                 default: return std::string("QuitFromPause");
                             }
                         });

// Missing art never leaves the game hanging: each ending still reports, and the music comes back.
struct ArtCase {
    const char* name;
    const char* missing;
    bool win;
};

class ManagedServicesMissingArt : public ::testing::TestWithParam<ArtCase> {};

TEST_P(ManagedServicesMissingArt, EachEndingStillReports) {
    const auto c = GetParam();
    MiniGameHarness h(2);
    // Set up before the game starts, so the symbol is already gone when the game asks for it.
    testing::MissingArt gone({c.missing});
    ASSERT_TRUE(gone.holds());
    auto music = nubo::Sounds::sharedInstance().setBackgroundMusic("music_gameplay_loop", 0.4);
    auto game = h.start<Game>(1, MANAGED_SERVICES);
    if (c.win) {
        for (int kind = 1; kind <= 3; ++kind) dropOnPlace(h, *game, kind);
        // Decided on the fifth frame counting the last drop's, reported in the same frame.
        h.frames(4);
        EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    } else {
        // A touch in the middle, with or without a scene to receive it, must not keep the timeout
        // from being reported.
        const auto centre = MiniGameHarness::toDevice(*game->sprite(), 0, 0);
        h.tapDevice(centre.x, centre.y);
        // The full limit of 240 frames plus 70 for the ending gives 310 in all.
        ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, Game::timeLimit(1) + 70));
        EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    }
    EXPECT_DOUBLE_EQ(music->volume(), 0.4);
}

INSTANTIATE_TEST_SUITE_P(Table, ManagedServicesMissingArt,
                         ::testing::Values(ArtCase{"NoScene", "Managed_Minigame", false},
                                           ArtCase{"NoSuccess", "Managed_Success", true},
                                           ArtCase{"NoFail", "Managed_Fail", false}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace orvane
