/*
 * Drives the mini game base class through the headless harness and checks its difficulty numbers,
 * countdown, endings and shared sounds. Two small subclasses stand for real games, one opened with
 * the plain begin and one with beginScene. The tests make the decisions themselves, step the
 * frames and read what reached the host from results(). The rule behind the ending tests is that
 * the first decision counts and is reported once: at once, after a play-out clip, or on close. The
 * tables pin exact values, so a changed formula or a shift of one frame shows up as a failed row.
 */
#include "orvane/minigames/MiniGame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MiniGameHarness.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/Shape.h"
#include "orvane/minigames/VisualTimer.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// A mini game that only counts its frames; the test decides for it.
class ProbeGame : public MiniGame {
public:
    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override {
        MiniGame::begin(host, std::move(wavejob));
        // The picture gives the sprite a child of its own, so that the play-out tests can see it
        // taken away when a clip takes over.
        auto picture = std::make_shared<nubo::Shape>();
        picture->setName("probe_picture");
        picture->graphics().beginFill(0xFF9F1C);
        picture->graphics().drawRect(0, 0, 480, 320);
        sprite()->addChild(picture);
    }
    void onFrame() override {
        // Counted before the base class runs its frame, so an action started from there already
        // reads the number of the current frame.
        ++frames;
        MiniGame::onFrame();
    }
    // This counter hides the base class's frames functions: on a ProbeGame, frames is a number,
    // and the scaled frame counts need MiniGame::frames or another subclass.
    int frames = 0;
};

// A game opened the shared way on a symbol that the art library may lack.
class SceneProbe : public MiniGame {
public:
    explicit SceneProbe(std::string symbol) : symbol_(std::move(symbol)) {}
    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override {
        // beginScene takes the place of MiniGame::begin here. It is expected to supply a scene
        // clip even for a symbol that the library does not have.
        beginScene(host, std::move(wavejob), symbol_);
    }

private:
    std::string symbol_;
};

// A clip of `frames` frames with the given labels.
std::shared_ptr<nubo::Clip> playout(int frames, std::vector<nubo::ClipFrameLabel> labels = {}) {
    // The symbol is built in memory, so a test chooses length and labels freely and needs nothing
    // from the art library. Label frames count from 1.
    auto symbol = std::make_shared<nubo::ClipSymbol>();
    symbol->name = "Playout";
    symbol->frames = frames;
    symbol->labels = std::move(labels);
    return std::make_shared<nubo::Clip>(symbol);
}

int soundCount(const MiniGameHarness& h, const std::vector<std::string>& names) {
    int n = 0;
    // Each entry of the record adds at most one, however often its name is listed. Tests count
    // over the whole list of names because the game may play any one of them.
    for (const auto& played : h.audio->playedNames())
        n += std::count(names.begin(), names.end(), played) > 0 ? 1 : 0;
    return n;
}

struct ScaleCase {
    int d;
    double t;  // the weight of a
};

class ScaleDifficulty : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleDifficulty, WeighsTheFirstValueDownAndPassesTheSecondFromNineOn) {
    const auto c = GetParam();
    // With 1 and 0 as the two values the result is the bare weight of the first one.
    EXPECT_NEAR(MiniGame::scaleDifficulty(c.d, 1, 0), c.t, 5e-5);
    // Difficulty 2 mixes 30 and 80 as 30 x 0.52 + 80 x 0.48 = 54. The table's weights are rounded
    // to four places, and the gap of 50 between the values widens that error of up to 0.00005 to
    // 0.0025, hence the looser bound.
    EXPECT_NEAR(MiniGame::scaleDifficulty(c.d, 30, 80), 30 * c.t + 80 * (1 - c.t), 5e-3);
}

// The rows fit 3.6 / (2d + 1) - 0.2. That is 1 at difficulty 1 and 0.2 at difficulty 4, and it
// falls below zero from 9 on, where 30 and 80 give about 80.5, beyond the second value.
INSTANTIATE_TEST_SUITE_P(Table, ScaleDifficulty,
                         ::testing::Values(ScaleCase{1, 1}, ScaleCase{2, 0.52}, ScaleCase{3, 0.3143},
                                           ScaleCase{4, 0.2}, ScaleCase{5, 0.1273}, ScaleCase{6, 0.0769},
                                           ScaleCase{7, 0.04}, ScaleCase{8, 0.0118}, ScaleCase{9, -0.0105},
                                           ScaleCase{10, -0.0286}));

TEST(ScaleDifficultyValues, ExactAtOneSeventyAtFourAndTruncatedTapCounts) {
    EXPECT_EQ(MiniGame::scaleDifficulty(1, 30, 80), 30);
    EXPECT_DOUBLE_EQ(MiniGame::scaleDifficulty(4, 30, 80), 70);
    std::vector<int> taps;
    // The cast drops the fraction: difficulty 2 gives 20 x 0.52 + 28 x 0.48 = 23.84, so 23 taps,
    // and difficulty 5 gives 26.98, which is still 26.
    for (int d = 1; d <= 7; ++d) taps.push_back(static_cast<int>(MiniGame::scaleDifficulty(d, 20, 28)));
    EXPECT_EQ(taps, (std::vector<int>{20, 23, 25, 26, 26, 27, 27}));
    // No upper bound: far out it tends to b + 0.2 (b - a).
    EXPECT_NEAR(MiniGame::scaleDifficulty(100000, 20, 28), 29.6, 1e-3);
}

struct FramesCase {
    int d;
    double a, b;
    int whole;
};

class WholeFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(WholeFrames, TruncateTowardZeroWithoutLosingExactWholeValues) {
    const auto c = GetParam();
    // Both functions must give the same whole number for a row. Going from 0 to -10 at difficulty
    // 9 gives about -10.1 and must become -10; rounding down would make it -11.
    EXPECT_EQ(MiniGame::frames(c.d, c.a, c.b), c.whole);
    EXPECT_EQ(MiniGame::counts(c.d, c.a, c.b), c.whole);
}

// The exact values of the d = 4 rows are whole; plain truncation of the rounded real loses one.
INSTANTIATE_TEST_SUITE_P(Table, WholeFrames,
                         ::testing::Values(FramesCase{4, 270, 80, 118}, FramesCase{4, 270, 60, 102},
                                           FramesCase{4, 240, 80, 112}, FramesCase{1, 270, 80, 270},
                                           FramesCase{2, 270, 80, 178}, FramesCase{3, 240, 120, 157},
                                           FramesCase{9, 240, 120, 118}, FramesCase{2, 20, 28, 23},
                                           FramesCase{9, 0, -10, -10}, FramesCase{10, 0, -10, -10}));

TEST(MiniGameBase, SceneOpeningCentresTheNodeAndStandsInForMissingArt) {
    // The same checks run for a scene symbol and for a name without art, so a game may use
    // sceneClip() without asking first whether its art was found.
    for (const char* symbol : {"Sales_Minigame", "No_Such_Symbol"}) {
        MiniGameHarness h;
        auto game = h.start(std::make_shared<SceneProbe>(symbol), 2);
        // A scene has its origin in the middle of the stage, at 284 and 160, whereas the plain
        // begin puts the origin at the corner of the design area.
        EXPECT_DOUBLE_EQ(game->sprite()->x(), 568 / 2.0) << symbol;
        EXPECT_DOUBLE_EQ(game->sprite()->y(), 320 / 2.0) << symbol;
        ASSERT_NE(game->sceneClip(), nullptr) << symbol;
        EXPECT_EQ(game->sceneClip()->parent(), game->sprite().get()) << symbol;
        // At difficulty 2 this is 270 x 0.52 + 80 x 0.48 = 178.8, cut to 178.
        EXPECT_EQ(game->frames(270, 80), 178);
    }
}

struct EndingCase {
    const char* name;
    bool success;
    const char* symbol;  // of the play-out
    // True when the symbol has no art, so that there is no clip to wait for and the report comes
    // inside the call itself.
    bool reports_at_once;
};

class DecisionWithArt : public ::testing::TestWithParam<EndingCase> {};

TEST_P(DecisionWithArt, MissingPlayoutArtReportsAtOnceAfterTheEndingsOwnCalls) {
    const auto& c = GetParam();
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    std::vector<std::string> order;
    auto also = [&] {
        // The entry records whether a result had already been reported when the callback ran, so
        // one comparison checks both the order and the number of calls.
        order.push_back(h.results().empty() ? "also" : "also after the report");
    };
    if (c.success) {
        game->succeedWith(c.symbol, also);
    } else {
        game->failWith(c.symbol, also);
    }
    // The callback runs during the decision in all four cases, even when a play-out follows and
    // the report is still to come.
    EXPECT_EQ(order, (std::vector<std::string>{"also"})) << c.name;
    EXPECT_EQ(h.results().size(), c.reports_at_once ? 1u : 0u) << c.name;
    if (!c.reports_at_once) {
        // A second decision without art neither reports early nor cuts the play-out short.
        game->failWith("No_Such_Symbol");
        EXPECT_TRUE(h.results().empty()) << c.name;
        ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 300)) << c.name;
    }
    // In the success case with art, the later failWith must not have turned the result into a
    // failure.
    EXPECT_EQ(h.results(), (std::vector<bool>{c.success})) << c.name;
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DecisionWithArt,
    ::testing::Values(EndingCase{"SuccessWithoutArt", true, "No_Such_Success", true},
                      EndingCase{"FailWithoutArt", false, "No_Such_Fail", true},
                      EndingCase{"SuccessWithArt", true, "Sales_Success", false},
                      EndingCase{"FailWithArt", false, "Sales_Fail", false}),
    [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

TEST(MiniGameBase, BeginPlacesTheDesignAreaOnTheStageAndReadsTheDifficulty) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>(3);
    // The stage is 88 wider than the design area, which leaves 44 on each side. Both are 320 high,
    // so there is no vertical shift.
    EXPECT_DOUBLE_EQ(game->sprite()->x(), (568 - 480) / 2.0);
    EXPECT_DOUBLE_EQ(game->sprite()->y(), 0);
    EXPECT_EQ(game->difficulty(), 3);
    EXPECT_EQ(game->scene(), h.scene.get());
    EXPECT_DOUBLE_EQ(game->scaleDifficulty(30, 80), MiniGame::scaleDifficulty(3, 30, 80));
}

TEST(MiniGameBase, CountdownTimesOutOnItsLastFrameAndTakesTheBarAway) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    int timeouts = 0;
    int timeout_frame = 0;
    game->beginTimer(180, [&] {
        ++timeouts;
        timeout_frame = game->frames;
        EXPECT_NE(game->timeBar(), nullptr);  // the bar goes after the action
    });
    // This copy of the pointer keeps the bar alive after the game has dropped it, so its missing
    // parent can still be checked at the end.
    auto bar = game->timeBar();
    ASSERT_NE(bar, nullptr);
    // In the mini game layer, above the game's picture, at the bottom-left corner.
    EXPECT_EQ(bar->parent(), h.scene->miniGameLayer().get());
    EXPECT_GT(h.scene->miniGameLayer()->childIndex(*bar), h.scene->miniGameLayer()->childIndex(*game->sprite()));
    EXPECT_DOUBLE_EQ(bar->y(), 320);
    EXPECT_DOUBLE_EQ(bar->bar()->scaleY(), 1);
    EXPECT_DOUBLE_EQ(bar->track()->alpha(), 1);  // the track's faintness is in its fill

    // The bar's scale is the share of time left: 90 of 180 frames leave a half, 89 more leave a
    // single frame, and the next one is the timeout.
    h.frames(90);
    EXPECT_DOUBLE_EQ(bar->bar()->scaleY(), 0.5);
    EXPECT_TRUE(game->timing());
    h.frames(89);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(game->framesLeft(), 1);
    h.frame();
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(timeout_frame, 180);
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_EQ(bar->parent(), nullptr);
    EXPECT_FALSE(game->timing());
    // The extra frames show that the action does not run again once the countdown is over.
    h.frames(10);
    EXPECT_EQ(timeouts, 1);
}

struct ColumnCase {
    const char* name;
    bool bar;
    std::uint32_t argb;  // straight
};

class TimeBarColumn : public ::testing::TestWithParam<ColumnCase> {};

// Both rectangles are bitmaps of their fill, 15 x (H + 1), standing on the origin; scaling the
// bar keeps its foot there.
TEST_P(TimeBarColumn, IsABitmapOfItsFillStandingOnTheOrigin) {
    const auto& c = GetParam();
    auto timer = VisualTimer::create(320);
    const auto& column = c.bar ? timer->bar() : timer->track();
    ASSERT_EQ(column->numChildren(), 1);
    auto bitmap = std::dynamic_pointer_cast<nubo::Bitmap>(column->childAt(0));
    ASSERT_NE(bitmap, nullptr) << c.name;
    ASSERT_NE(bitmap->bitmapData(), nullptr);
    EXPECT_EQ(bitmap->bitmapData()->width(), 15);
    EXPECT_EQ(bitmap->bitmapData()->height(), 321);
    // Channel by channel, within what premultiplied storage keeps of a faint colour.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{14, 320}, std::pair{7, 160}}) {
        // The track's alpha of 64 stores a channel of 34 as 34 x 64 / 255 = 8.5, so 8 or 9, which
        // reads back as about 32 or 36. A tolerance of 3 covers that loss.
        const std::uint32_t got = bitmap->bitmapData()->getPixel32(x, y);
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(double((got >> shift) & 0xFF), double((c.argb >> shift) & 0xFF), 3)
                << c.name << " " << x << "," << y << " shift " << shift;
    }
    EXPECT_EQ(column->getBounds(timer.get()), (nubo::Rect{0, -321, 15, 321})) << c.name;
    // With one of four parts left the bar shrinks to 321 / 4 = 80.25 and still ends at y = 0,
    // while the track keeps its full height as the mark to compare with.
    timer->showTime(1, 4);
    const double h = c.bar ? 321 / 4.0 : 321;
    EXPECT_EQ(column->getBounds(timer.get()), (nubo::Rect{0, -h, 15, h})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, TimeBarColumn,
                         ::testing::Values(ColumnCase{"Track", false, 0x40222222}, ColumnCase{"Bar", true, 0xFF222222}),
                         [](const ::testing::TestParamInfo<ColumnCase>& p) { return std::string(p.param.name); });

TEST(MiniGameBase, TheFirstDecisionCountsAndLaterOnesPlayNothing) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    game->beginTimer(100);
    // Deciding also ends the countdown, which is why the bar is gone straight away and not when
    // the 100 frames are up.
    game->succeed();
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    EXPECT_EQ(game->timeBar(), nullptr);
    EXPECT_EQ(soundCount(h, MiniGame::SUCCEED_SOUNDS()), 1);
    const auto play = h.audio->plays().back();
    EXPECT_DOUBLE_EQ(play->volumes.front(), 0.5);

    // Calls after the decision must neither change the outcome nor add a sound, whichever way they
    // point.
    game->fail();
    game->succeed();
    EXPECT_TRUE(game->success());
    EXPECT_EQ(soundCount(h, MiniGame::SUCCEED_SOUNDS()), 1);
    EXPECT_EQ(soundCount(h, MiniGame::FAIL_SOUNDS()), 0);
    // No clip: the result waits for the game's own close.
    h.frames(30);
    EXPECT_TRUE(h.results().empty());
    // Without a clip nothing else sends the result. The second close must not report again, or the
    // host would count the job twice.
    game->close();
    game->close();
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(MiniGameBase, FailPlaysOneFailSoundAtFullVolume) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    game->fail();
    game->fail();
    ASSERT_EQ(soundCount(h, MiniGame::FAIL_SOUNDS()), 1);
    // The fail sound plays at volume 1, twice the 0.5 of the success sound.
    EXPECT_DOUBLE_EQ(h.audio->plays().back()->volumes.front(), 1);
    game->close();
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

struct PlayoutCase {
    const char* name;
    bool success;
    std::vector<nubo::ClipFrameLabel> labels;
    int frames;
    // A label on frame n reports on the nth frame after the decision: frame 1 shows at once, n - 1
    // steps lead to the label, and the report takes one more. Without a matching label, n is the
    // length of the clip.
    int report_after;  // frames from the decision to the report
};

class PlayoutClip : public ::testing::TestWithParam<PlayoutCase> {};

TEST_P(PlayoutClip, EndsTheGameAtItsLabelInAnyCaseOrAfterItsLastFrame) {
    const auto& c = GetParam();
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    auto clip = playout(c.frames, c.labels);
    if (c.success) {
        game->succeed(clip);
    } else {
        game->fail(clip);
    }
    // The game's own picture is gone; the clip stands alone.
    ASSERT_EQ(game->sprite()->numChildren(), 1);
    EXPECT_EQ(game->sprite()->childAt(0), clip);
    // Stopping one frame short pins the exact frame, so a report that comes early fails here and
    // one that comes late fails below.
    h.frames(c.report_after - 1);
    EXPECT_TRUE(h.results().empty()) << c.name;
    h.frame();
    EXPECT_EQ(h.results(), (std::vector<bool>{c.success})) << c.name;
    // Forty frames outlast the longest clip in the table, so a clip that went on past its label
    // and reported again at its end would be noticed.
    h.frames(40);
    EXPECT_EQ(h.results().size(), 1u);
}

// Labels match in any letter case. When two of them match, as on frames 4 and 8, the later one
// decides.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayoutClip,
    ::testing::Values(PlayoutCase{"SuccessEndExact", true, {{"SuccessEnd", 12}}, 20, 12},
                      PlayoutCase{"SuccessEndLower", true, {{"start", 1}, {"successend", 7}}, 20, 7},
                      PlayoutCase{"SuccessEndUpper", true, {{"SUCCESSEND", 5}}, 30, 5},
                      PlayoutCase{"FailEndMixed", false, {{"fAiLeNd", 9}}, 20, 9},
                      PlayoutCase{"LastMatchWins", true, {{"SuccessEnd", 4}, {"successEnd", 8}}, 20, 8},
                      // The other outcome's label does not count: the clip runs to its end.
                      PlayoutCase{"WrongLabel", false, {{"SuccessEnd", 3}}, 10, 10},
                      PlayoutCase{"NoLabels", true, {}, 10, 10}),
    [](const ::testing::TestParamInfo<PlayoutCase>& p) { return std::string(p.param.name); });

TEST(MiniGameBase, ChainedPlayoutsThenSucceed) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    bool first_done = false;
    game->playoutClip(playout(4), "", [&] {
        first_done = true;
        // The second clip starts inside the first one's action, so the base must have finished
        // with the old clip before it calls the action. The label on frame 3 then ends the game
        // three frames later.
        game->succeed(playout(6, {{"SuccessEnd", 3}}));
    });
    // Frame 1 shows at once, the last (4) three frames later, the action on the frame after.
    h.frames(3);
    EXPECT_FALSE(first_done);
    h.frame();
    EXPECT_TRUE(first_done);
    h.frames(3);
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(MiniGameBase, TimeoutThatFailsWithAClipReportsOnceAndTheNodeGoes) {
    MiniGameHarness h;
    auto game = h.start<ProbeGame>();
    std::weak_ptr<MiniGame> weak = game;
    auto* raw = game.get();
    // The action holds a raw pointer on purpose. The game keeps the action, so a shared pointer in
    // it would make the game own itself and the weak pointer below might never expire.
    game->beginTimer(10, [raw] { raw->fail(playout(5, {{"FailEnd", 2}})); });
    // Giving up the test's own reference leaves the host and the scene as owners, so the game can
    // go as soon as its result is reported.
    game.reset();
    h.frames(10);
    EXPECT_TRUE(h.results().empty());
    h.frames(2);
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_EQ(h.scene->miniGameLayer()->numChildren(), 0);
    EXPECT_TRUE(weak.expired());
}

TEST(MiniGameBase, SharedInterfaceSoundsUseTheirNamesAndDefaultVolumes) {
    MiniGameHarness h;
    // These calls are static and need no running game. None is started, so the record holds just
    // these four sounds, in the order of the calls.
    MiniGame::playTap();
    MiniGame::playSwipe();
    MiniGame::playWoosh();
    MiniGame::playImpact(0.8);
    const auto& plays = h.audio->plays();
    ASSERT_EQ(plays.size(), 4u);
    // rfind with position 0 finds the text only at the very start, which makes it a prefix test.
    // The rest of the name is the number of the variant and may differ between runs.
    EXPECT_EQ(plays[0]->name.rfind("UI_tap_0", 0), 0u);
    EXPECT_DOUBLE_EQ(plays[0]->volumes.front(), 0.5);
    EXPECT_EQ(plays[1]->name, "UI_swipe_bright_01");
    EXPECT_DOUBLE_EQ(plays[1]->volumes.front(), 0.25);
    EXPECT_EQ(plays[2]->name.rfind("UI_whoosh_0", 0), 0u);
    EXPECT_EQ(plays[3]->name.rfind("UI_extra_impact_0", 0), 0u);
    EXPECT_DOUBLE_EQ(plays[3]->volumes.front(), 0.8);
}

} // namespace
} // namespace orvane
