#include "orvane/minigames/DigitalGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MiniGameHarness.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

constexpr int DIGITAL = 12;
constexpr double CELL_W = MiniGameHarness::WIDTH / 12.0;
constexpr double CELL_H = MiniGameHarness::HEIGHT / 8.0;

// Device pixels of the middle of a grid cell.
nubo::Point cellMiddle(int column, int row) { return {(column + 0.5) * CELL_W, (row + 0.5) * CELL_H}; }

// Device pixels of a point in mask pixels.
nubo::Point maskToDevice(const DigitalGame& game, double x, double y) { return game.maskBitmap()->localToGlobal({x, y}); }

int cleared(const DigitalGame& game) { return 96 - game.gridToClearCount(); }

double maskAlpha(const DigitalGame& game, int x, int y) { return (game.maskBitmapData()->getPixel32(x, y) >> 24) / 255.0; }

// Rubs the screen row by row of cells, back and forth, one cell width per frame.
void rubEverything(MiniGameHarness& h, const DigitalGame& game, int rows_done = 8) {
    for (int row = 1; row < rows_done; row += 3) {
        const bool right = (row / 3) % 2 == 0;
        auto at = [&](int c) { return cellMiddle(right ? c : 11 - c, row); };
        h.down(at(0).x, at(0).y);
        h.frame();
        for (int c = 1; c < 12 && !game.gameover(); ++c) {
            h.move(at(c).x, at(c).y);
            h.frame();
        }
        h.up(at(11).x, at(11).y);
        h.frame();
    }
}

TEST(DigitalGameArt, PicturesCoverEveryStageAndPlayOutsEnd) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    for (const char* name : {"Digital_Present", "Digital_Future"}) {
        auto picture = art.create(name);
        ASSERT_NE(picture, nullptr) << name;
        // From 4:3 (480 x 360) to 21:9 (about 750 x 320) around the centre, and the mask's span.
        const auto b = picture->getBounds(picture.get());
        EXPECT_LE(b.x, -380) << name;
        EXPECT_GE(b.right(), 380) << name;
        EXPECT_LE(b.y, -195) << name;
        EXPECT_GE(b.bottom(), 195) << name;
    }
    ASSERT_NE(art.create("Digital_Instructions"), nullptr);
    ASSERT_NE(art.create("Digital_Success"), nullptr);
    ASSERT_NE(art.create("Digital_Fail"), nullptr);
    EXPECT_GT(art.create("Digital_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_GT(art.create("Digital_Fail")->frameOfLabel("FailEnd"), 0);
    EXPECT_NE(std::dynamic_pointer_cast<DigitalGame>(MiniGameFactory::create(*Job::jobByID(DIGITAL))), nullptr);
}

TEST(DigitalGame, SetUpFlattensBothPicturesAtTheDisplayScaleUnderACoarseMask) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto& kids = game->sprite()->children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0], game->presentPicture());
    EXPECT_EQ(kids[1], game->futurePicture());
    EXPECT_EQ(kids[2]->x(), 0);
    EXPECT_EQ(kids[2]->y(), -130);
    for (const auto& picture : {game->presentPicture(), game->futurePicture()}) {
        ASSERT_NE(picture->bitmap(), nullptr);
        // Display scale 2 here: two pixels per unit, shown at half size.
        EXPECT_DOUBLE_EQ(picture->bitmap()->scaleX(), 0.5);
        const auto shown = picture->bitmap()->getBounds(picture.get());
        EXPECT_EQ(picture->bitmap()->bitmapData()->width(), static_cast<int>(shown.width * 2));
        EXPECT_TRUE(picture->bitmap()->smoothing());
    }
    const auto& mask = game->maskBitmap();
    EXPECT_EQ(game->futurePicture()->bitmap()->mask(), mask);
    EXPECT_EQ(mask->parent(), game->futurePicture().get());
    EXPECT_FALSE(mask->visible());
    EXPECT_TRUE(mask->smoothing());
    EXPECT_EQ(game->maskBitmapData()->width(), 35);
    EXPECT_EQ(game->maskBitmapData()->height(), 24);
    EXPECT_DOUBLE_EQ(mask->scaleX(), 16);
    EXPECT_DOUBLE_EQ(mask->scaleY(), 16);
    EXPECT_DOUBLE_EQ(mask->x(), -284);
    EXPECT_DOUBLE_EQ(mask->y(), -192);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 35; ++x) ASSERT_EQ(game->maskBitmapData()->getPixel32(x, y), 0u) << x << "," << y;
    EXPECT_EQ(game->gridToClearCount(), 96);
}

// Rubbing repaints only the mask: both pictures keep the pixels made at set-up, and a frame of
// the vector layer draws them as bitmaps, no vector art of theirs.
TEST(DigitalGame, PicturesAreFlattenedOnceAndRubbingRepaintsOnlyTheMask) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto present = game->presentPicture()->bitmap()->bitmapData();
    const auto future = game->futurePicture()->bitmap()->bitmapData();
    const auto present_revision = present->revision(), future_revision = future->revision();
    const auto mask_revision = game->maskBitmapData()->revision();
    nubo::CairoRenderer renderer(MiniGameHarness::WIDTH, MiniGameHarness::HEIGHT);
    h.down(cellMiddle(0, 2).x, cellMiddle(0, 2).y);
    h.frame();
    for (int c = 1; c < 12; ++c) {
        h.move(cellMiddle(c, 2).x, cellMiddle(c, 2).y);
        h.frame();
        renderer.render(*h.stage);
        // Once the still parts are cached: the time bar, the two pictures and the instruction's
        // moving finger, nothing more.
        if (c > 3) {
            EXPECT_LE(renderer.stats().drawn, 4) << c;
        }
    }
    h.up(cellMiddle(11, 2).x, cellMiddle(11, 2).y);
    h.frame();
    EXPECT_EQ(game->presentPicture()->bitmap()->bitmapData(), present);
    EXPECT_EQ(game->futurePicture()->bitmap()->bitmapData(), future);
    EXPECT_EQ(present->revision(), present_revision);
    EXPECT_EQ(future->revision(), future_revision);
    EXPECT_GT(game->maskBitmapData()->revision(), mask_revision);
}

struct DifficultyRow {
    int d;
    int frames;
};

class DigitalDifficulty : public ::testing::TestWithParam<DifficultyRow> {};

TEST_P(DigitalDifficulty, TimeLimit) {
    const auto row = GetParam();
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(row.d, DIGITAL);
    EXPECT_EQ(game->totalFrames(), row.frames);
    EXPECT_EQ(DigitalGame::timeLimit(row.d), row.frames);
    EXPECT_EQ(game->gridToClearCount(), 96);
}

INSTANTIATE_TEST_SUITE_P(Table, DigitalDifficulty,
                         ::testing::Values(DifficultyRow{1, 270}, DifficultyRow{2, 169}, DifficultyRow{3, 126},
                                           DifficultyRow{4, 102}, DifficultyRow{5, 86}, DifficultyRow{6, 76},
                                           DifficultyRow{7, 68}, DifficultyRow{8, 62}, DifficultyRow{9, 57}),
                         [](const auto& c) { return "d" + std::to_string(c.param.d); });

TEST(DigitalGame, RubbingTheWholeScreenWins) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    h.frames(5);
    rubEverything(h, *game, 3);
    EXPECT_EQ(game->gridToClearCount(), 96 - 36);
    h.shot(MiniGameHarness::shotPath("digital_mid.png"));
    rubEverything(h, *game);
    EXPECT_TRUE(game->didSucceed());
    EXPECT_TRUE(game->gameover());
    EXPECT_TRUE(game->success());
    ASSERT_NE(h.audio->lastPlay("MG_digital_success_01"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_digital_success_01")->volumes.front(), 0.25);
    h.frames(24);
    h.shot(MiniGameHarness::shotPath("digital_success.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    EXPECT_EQ(h.audio->lastPlay("MG_digital_fail_02"), nullptr);
}

TEST(DigitalGame, TimeRunningOutFailsAndLaterRubbingDoesNothing) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    h.tapDevice(cellMiddle(4, 4).x, cellMiddle(4, 4).y);
    h.frames(267);  // the tap took two frames of the 270
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    EXPECT_TRUE(game->touchArea()->disposed());
    ASSERT_NE(h.audio->lastPlay("MG_digital_fail_02"), nullptr);
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("MG_digital_fail_02")->volumes.front(), 1);
    const auto revision = game->maskBitmapData()->revision();
    h.dragDevice(cellMiddle(0, 1), cellMiddle(11, 1));
    EXPECT_EQ(game->maskBitmapData()->revision(), revision);
    EXPECT_EQ(cleared(*game), 9);
    h.frames(20);
    h.shot(MiniGameHarness::shotPath("digital_fail.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
    EXPECT_EQ(h.audio->lastPlay("MG_digital_success_01"), nullptr);
}

struct TapCase {
    const char* what;
    int column, row;
    int cleared;
};

class DigitalTap : public ::testing::TestWithParam<TapCase> {};

// Progress counts cells, not paint: one faint dab clears its cell and the neighbours inside
// the grid, the edge cells included.
TEST_P(DigitalTap, OneTapClearsItsCellAndNeighbours) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    // Just inside the touch area where the screen edge is beyond it.
    const double x = std::clamp(cellMiddle(c.column, c.row).x, 2.0, 1116.0);
    const double y = std::clamp(cellMiddle(c.column, c.row).y, 2.0, 638.0);
    h.tapDevice(x, y);
    EXPECT_EQ(cleared(*game), c.cleared) << c.what;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) EXPECT_FALSE(game->cellToClear(c.column + dc, c.row + dr)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DigitalTap,
                         ::testing::Values(TapCase{"inside", 5, 3, 9}, TapCase{"top left corner", 0, 0, 4},
                                           TapCase{"bottom right corner", 11, 7, 4}, TapCase{"left edge", 0, 4, 6},
                                           TapCase{"bottom edge", 6, 7, 6}, TapCase{"next to the right edge", 10, 2, 9}),
                         [](const auto& p) { return std::to_string(p.index); });

TEST(DigitalGame, TwelveTapsOnAThreeCellPitchClearTheWholeGrid) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    int taps = 0;
    for (int row : {1, 4, 7})
        for (int column : {1, 4, 7, 10}) {
            EXPECT_FALSE(game->didSucceed());
            h.tapDevice(cellMiddle(column, row).x, cellMiddle(column, row).y);
            ++taps;
        }
    EXPECT_EQ(taps, 12);
    EXPECT_EQ(game->gridToClearCount(), 0);
    EXPECT_TRUE(game->didSucceed());
}

TEST(DigitalGame, RubbingAgainDeepensTheRevealButClearsNothingNew) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto at = maskToDevice(*game, 10.4, 9.6);
    h.tapDevice(at.x, at.y);
    // One dab: about 0.9 at its centre, fading within its radius, nothing beyond.
    const double once = maskAlpha(*game, 10, 9);
    EXPECT_GT(once, 0.75);
    EXPECT_LT(once, 0.95);
    EXPECT_GT(maskAlpha(*game, 12, 9), 0);
    EXPECT_LT(maskAlpha(*game, 12, 9), once);
    EXPECT_EQ(maskAlpha(*game, 14, 9), 0);
    const int after_one = cleared(*game);
    EXPECT_EQ(after_one, 9);
    h.tapDevice(at.x, at.y);
    EXPECT_GT(maskAlpha(*game, 10, 9), once);
    EXPECT_EQ(cleared(*game), after_one);
}

// A move of more than 20 steps is dabbed for its first 20 steps only.
TEST(DigitalGame, AVeryFastMoveDabsOnlyTheFirstTwentySteps) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto from = maskToDevice(*game, 1.5, 12.5), to = maskToDevice(*game, 34.5, 12.5);
    h.down(from.x, from.y);
    h.frame();
    const auto before = game->maskBitmapData()->revision();
    h.move(to.x, to.y);
    h.frame();
    // 33 mask pixels in 27 steps of at most 1.25: 20 dabs, the last at x = 1.5 + 33 * 20 / 27.
    EXPECT_GT(game->maskBitmapData()->revision(), before);
    EXPECT_GT(maskAlpha(*game, 25, 12), 0.5);
    EXPECT_EQ(maskAlpha(*game, 29, 12), 0);
    EXPECT_EQ(maskAlpha(*game, 34, 12), 0);
    EXPECT_FALSE(game->cellToClear(9, 4));
    EXPECT_TRUE(game->cellToClear(10, 4));
    EXPECT_TRUE(game->cellToClear(11, 4));
    h.up(to.x, to.y);
    h.frame();
}

TEST(DigitalGame, AMoveThatGoesNowhereDabsOnceWhereTheFingerIs) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto at = maskToDevice(*game, 20.5, 6.5);
    h.down(at.x, at.y);
    h.frame();
    const double once = maskAlpha(*game, 20, 6);
    h.move(at.x, at.y);
    h.frame();
    EXPECT_GT(maskAlpha(*game, 20, 6), once);
    EXPECT_EQ(maskAlpha(*game, 24, 6), 0);
    EXPECT_EQ(cleared(*game), 9);
    h.up(at.x, at.y);
    h.frame();
}

// On a 21:9 screen the mask covers only the middle; the cells beside it, beyond any touch,
// clear from their neighbours, so the whole grid can still be rubbed clear.
TEST(DigitalGame, WideScreenCellsBeyondTheMaskClearFromTheirNeighbours) {
    MiniGameHarness h(1, 1500, 640);
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto left = maskToDevice(*game, 0, 0), right = maskToDevice(*game, 35, 24);
    ASSERT_GT(left.x, 125);  // column 0 lies wholly beside the mask
    ASSERT_LT(right.x, 1375);  // and so does column 11
    h.tapDevice(left.x - 20, 120);
    EXPECT_EQ(cleared(*game), 0) << "beside the mask nothing takes the touch";
    for (double y : {120.0, 360.0, 600.0})
        for (double x : {left.x + 8, 560.0, 940.0, right.x - 8}) h.tapDevice(x, y);
    EXPECT_EQ(game->gridToClearCount(), 0);
    EXPECT_TRUE(game->didSucceed());
}

struct MissingArtCase {
    const char* name;
    std::vector<std::string> symbols;  // taken away before the game starts
    bool rub;                          // rub the whole screen, or let the time run out
};

class DigitalWithoutArt : public ::testing::TestWithParam<MissingArtCase> {};

// Without its pictures the grid still counts the rubbing; without a play-out the result is
// reported at once.
TEST_P(DigitalWithoutArt, StillPlaysAndEnds) {
    const auto& c = GetParam();
    MiniGameHarness h;
    testing::MissingArt missing(c.symbols);
    ASSERT_TRUE(missing.holds());
    auto game = h.start<DigitalGame>(1, DIGITAL);
    if (c.rub)
        for (int row : {1, 4, 7})
            for (int column : {1, 4, 7, 10}) h.tapDevice(cellMiddle(column, row).x, cellMiddle(column, row).y);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 400));
    EXPECT_EQ(h.results(), (std::vector<bool>{c.rub}));
    EXPECT_NE(h.audio->lastPlay(c.rub ? "MG_digital_success_01" : "MG_digital_fail_02"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitalWithoutArt,
    ::testing::Values(MissingArtCase{"NoSuccessPlayOut", {"Digital_Success"}, true},
                      MissingArtCase{"NoFailPlayOut", {"Digital_Fail"}, false},
                      MissingArtCase{"NoPictures", {"Digital_Present", "Digital_Future", "Digital_Instructions",
                                                    "Digital_Success", "Digital_Fail"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The reveal on screen: with plain black under plain white, the shown grey is the mask's
// opacity. Smoothed, a dab fades out over many pixels, without the steps of 32-pixel blocks;
// the strip beyond the mask at the right of a 568-wide stage never shows the future.
TEST(DigitalGame, RevealLooksSmoothAndStopsAtTheMasksEdge) {
    MiniGameHarness h;
    auto game = h.start<DigitalGame>(1, DIGITAL);
    const auto& present = game->presentPicture()->bitmap();
    const auto& future = game->futurePicture()->bitmap();
    present->setBitmapData(std::make_shared<nubo::BitmapData>(present->bitmapData()->width(), present->bitmapData()->height(), false, 0));
    future->setBitmapData(std::make_shared<nubo::BitmapData>(future->bitmapData()->width(), future->bitmapData()->height(), false, 0xFFFFFF));
    game->sprite()->removeChildAt(2);  // the instruction
    const auto at = maskToDevice(*game, 17, 12);
    h.tapDevice(at.x, at.y);
    const auto right_edge = maskToDevice(*game, 34.2, 3);
    h.tapDevice(right_edge.x, right_edge.y);

    nubo::CairoRenderer renderer(MiniGameHarness::WIDTH, MiniGameHarness::HEIGHT);
    nubo::CairoRenderer::installAsBitmapDrawer();
    renderer.render(*h.stage);
    const int y = static_cast<int>(at.y);
    int peak = 0, steepest = 0, lit = 0;
    for (int x = static_cast<int>(at.x) - 120; x < static_cast<int>(at.x) + 120; ++x) {
        const int g = static_cast<int>(renderer.pixel(x, y) & 0xFF);
        const int next = static_cast<int>(renderer.pixel(x + 1, y) & 0xFF);
        peak = std::max(peak, g);
        steepest = std::max(steepest, std::abs(next - g));
        if (g > 8) ++lit;
    }
    EXPECT_GT(peak, 180);
    EXPECT_LT(steepest, 24) << "a step this large is a block edge";
    EXPECT_GT(lit, 80);
    // Beyond the mask (1120 device pixels on) the present stays, though the cells there clear.
    const int ey = static_cast<int>(right_edge.y);
    EXPECT_GT(renderer.pixel(1100, ey) & 0xFF, 100u);
    EXPECT_EQ(renderer.pixel(1128, ey) & 0xFF, 0u);
    EXPECT_FALSE(game->cellToClear(11, 0));
}

// On the smallest screen (480 x 320 at scale 1) the pictures fill the screen, are flattened at
// one pixel per unit, and the grid still spans the whole screen.
TEST(DigitalGame, SmallestScreenIsFilledAndItsCornersClear) {
    MiniGameHarness h(3, 480, 320);
    auto game = h.start<DigitalGame>(1, DIGITAL);
    for (const auto& picture : {game->presentPicture(), game->futurePicture()}) {
        const auto b = picture->getBounds(nullptr);
        EXPECT_LE(b.x, 0);
        EXPECT_LE(b.y, 0);
        EXPECT_GE(b.right(), 480);
        EXPECT_GE(b.bottom(), 320);
        EXPECT_DOUBLE_EQ(picture->bitmap()->scaleX(), 1);
    }
    h.tapDevice(3, 3);
    h.tapDevice(477, 317);
    EXPECT_FALSE(game->cellToClear(0, 0));
    EXPECT_FALSE(game->cellToClear(11, 7));
    EXPECT_EQ(cleared(*game), 8);
    h.dragDevice({20, 100}, {460, 140}, 8);
    h.shot(MiniGameHarness::shotPath("digital_mid_480.png"));
    for (int row : {1, 4, 7})
        for (int column : {1, 4, 7, 10}) h.tapDevice((column + 0.5) * 40, (row + 0.5) * 40);
    EXPECT_TRUE(game->didSucceed());
    h.frames(25);
    h.shot(MiniGameHarness::shotPath("digital_success_480.png"));
    EXPECT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 120));
    auto lost = h.start<DigitalGame>(1, DIGITAL);
    h.frames(DigitalGame::timeLimit(1) + 25);
    EXPECT_TRUE(lost->gameover());
    EXPECT_FALSE(lost->success());
    h.shot(MiniGameHarness::shotPath("digital_fail_480.png"));
}

} // namespace
} // namespace orvane
