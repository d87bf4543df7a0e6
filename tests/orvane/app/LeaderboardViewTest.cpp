/*
 * Builds the leaderboard overlay on a title scene run by a harness and checks where its rows,
 * texts and close button land, how it fades in and how it slides and closes. The helpers make the
 * JSON, attach the view to the title's modal container and read text fields by name. Layout is
 * checked without running a frame, while the fade and slide tests count frames exactly.
 */
#include <gtest/gtest.h>

#include "nubo/platform/display/TextField.h"
#include "orvane/app/overlays/LeaderboardView.h"
#include "orvane/app/TitleSceneHarness.h"

using nlohmann::json;
using orvane::LeaderboardView;
using orvane::testing::TitleSceneHarness;

namespace {

std::string textOf(const std::shared_ptr<nubo::DisplayContainer>& in, const char* name) {
    auto t = in ? in->childAs<nubo::TextField>(name) : nullptr;
    return t ? t->text() : "<none>";
}

json entries(int n) {
    json top = json::array();
    for (int i = 0; i < n; ++i) top.push_back({{"score", 2000 - i * 100}, {"initials", std::string(1, char('A' + i)) + "XY"}});
    return top;
}

std::shared_ptr<LeaderboardView> open(TitleSceneHarness& h, json data) {
    auto view = std::make_shared<LeaderboardView>(h.title, data);
    h.title->attach(view, h.title->modal().get());
    return view;
}

TEST(LeaderboardView, TwelveEntriesFillTenRowsInTwoColumns) {
    TitleSceneHarness h;
    auto view = open(h, {{"top_scores", entries(12)}, {"user_score", {{"best_score", 1250}, {"message", "You are 3rd of 128 players"}}}});
    ASSERT_EQ(view->rows().size(), 10u);
    struct Row {
        int index;
        double x, y;
        const char* position;
    };
    // The rows checked are the ends of each column: indexes 0 to 4 run down at x 50 and 5 to 9 at
    // x 280. Each column spans y 34 to 222, four steps averaging 47 points.
    for (const Row r : {Row{0, 50, 34, "1"}, Row{4, 50, 222, "5"}, Row{5, 280, 34, "6"}, Row{9, 280, 222, "10"}}) {
        const auto& row = view->rows()[static_cast<std::size_t>(r.index)];
        EXPECT_EQ(row->x(), r.x) << r.index;
        EXPECT_EQ(row->y(), r.y) << r.index;
        EXPECT_EQ(textOf(row, "txt_position"), r.position) << r.index;
    }
    // Row 5 holds the sixth entry: 2000 - 5 * 100 gives 1500, and 'A' + 5 gives F.
    EXPECT_EQ(textOf(view->rows()[5], "txt_score"), "1500pts");
    EXPECT_EQ(textOf(view->rows()[5], "txt_initials"), "FXY");
    // "10" is nudged one point left of where the art puts the position.
    auto art = nubo::ArtLibrary::shared().create("LeaderboardEntryClip");
    EXPECT_EQ(view->rows()[9]->childByName("txt_position")->x(), art->childByName("txt_position")->x() - 1);
    // Row 8 shows a one-digit position and must stay where the art has it, so the nudge belongs to
    // the wider number.
    EXPECT_EQ(view->rows()[8]->childByName("txt_position")->x(), art->childByName("txt_position")->x());
    EXPECT_EQ(textOf(view->clip(), "txt_message"), "You are 3rd of 128 players");
    EXPECT_EQ(textOf(view->clip(), "txt_best_score"), "Your best score: 1250pts");
}

// The rows stand where the view puts them; the art draws them so that both columns, their
// panels and the standing plate share the overlay's centre, which is the screen's.
TEST(LeaderboardView, ColumnsAndStandingAreCentredOnTheScreen) {
    TitleSceneHarness h;
    auto view = open(h, {{"top_scores", entries(10)}, {"user_score", {{"best_score", 1}, {"message", "x"}}}});
    ASSERT_EQ(view->rows().size(), 10u);
    const auto* clip = view->clip().get();
    const double centre = 568 / 2.0;
    // Bounds are taken in the clip's own space, so the clip's offset on the stage plays no part
    // until the last check.
    const auto left = view->rows()[0]->getBounds(clip), right = view->rows()[5]->getBounds(clip);
    EXPECT_NEAR((left.x + right.x + right.width) / 2, centre, 0.5);
    for (const char* name : {"columns", "you_plate", "txt_message", "txt_best_score"}) {
        const auto b = view->clip()->childByName(name)->getBounds(clip);
        EXPECT_NEAR(b.x + b.width / 2, centre, 0.5) << name;
    }
    EXPECT_NEAR(view->clip()->x() + centre, h.title->screen().nominal_stage_width / 2, 0.01);
}

TEST(LeaderboardView, RowsFadeInOneAfterAnother) {
    TitleSceneHarness h;
    auto view = open(h, {{"top_scores", entries(3)}});
    std::vector<int> first_seen(3, -1);
    for (int f = 1; f <= 20; ++f) {
        h.frame();
        for (int i = 0; i < 3; ++i)
            if (first_seen[i] < 0 && view->rows()[i]->alpha() > 0) first_seen[i] = f;
    }
    EXPECT_LT(first_seen[0], first_seen[1]);
    // Each row starts two frames after the one above it, and by frame 20 all three have reached
    // full alpha.
    EXPECT_EQ(first_seen[1] - first_seen[0], 2);
    EXPECT_EQ(first_seen[2] - first_seen[1], 2);
    for (const auto& row : view->rows()) EXPECT_DOUBLE_EQ(row->alpha(), 1);
}

TEST(LeaderboardView, NoScoresButAStandingFillsOnlyTheLines) {
    TitleSceneHarness h;
    auto art = nubo::ArtLibrary::shared().create("LeaderboardClip");
    auto empty = open(h, {{"top_scores", json::array()}, {"user_score", {{"best_score", 0}, {"message", "You are 1st of 1 players"}}}});
    EXPECT_TRUE(empty->rows().empty());
    // A best score of zero is still a score and is printed, not treated as absent.
    EXPECT_EQ(textOf(empty->clip(), "txt_best_score"), "Your best score: 0pts");
    // Without a standing the art's wording stays; odd entries are skipped, not fatal.
    auto plain = open(h, {{"top_scores", json::array({json{{"score", "x"}}, 7, json{{"score", 10}, {"initials", 5}}})}});
    // Three entries go in and two rows come out, so at least one object with a field of the wrong
    // type still gets a row.
    EXPECT_EQ(plain->rows().size(), 2u);
    EXPECT_EQ(textOf(plain->clip(), "txt_message"), textOf(art, "txt_message"));
}

TEST(LeaderboardView, CloseButtonSitsTwentyPointsFromTheRightEdge) {
    struct Case {
        int device_width;
        double stage_width;
        double clip_x;
    };
    // The clip is centred on the stage: (480 - 568) / 2 gives -44, and a 568-point stage gives 0.
    // The button therefore has to sit at 504 inside the clip in the first case and at 548 in the
    // second.
    for (const Case c : {Case{480, 480, -44}, Case{1136, 568, 0}}) {
        TitleSceneHarness h(c.device_width, c.device_width == 480 ? 320 : 640);
        ASSERT_EQ(h.title->screen().nominal_stage_width, c.stage_width);
        auto view = open(h, {{"top_scores", entries(1)}});
        EXPECT_EQ(view->clip()->x(), c.clip_x);
        auto close = view->clip()->childByName("btn_close");
        EXPECT_EQ(view->clip()->x() + close->x(), c.stage_width - 20) << c.device_width;
    }
}

TEST(LeaderboardView, SlidesUpThenAwayAndGivesTheInputBack) {
    TitleSceneHarness h;
    // Taken before the view opens. Opening swaps the shared dispatch for another, and closing must
    // bring back this same object.
    auto below = nubo::EventDispatch::sharedInstance();
    auto view = open(h, {{"top_scores", entries(2)}});
    EXPECT_NE(nubo::EventDispatch::sharedInstance(), below);
    EXPECT_EQ(view->sprite()->y(), 320);
    h.frames(8);
    EXPECT_EQ(view->sprite()->y(), 0);
    view->doClose();
    // Closing again, both at once and halfway through the slide, must not restart the slide or
    // upset the restored dispatch: nine frames after the first call everything is gone.
    view->doClose();
    h.frames(4);
    view->doClose();
    h.frames(5);
    EXPECT_EQ(nubo::EventDispatch::sharedInstance(), below);
    EXPECT_TRUE(h.title->children().empty());
    EXPECT_EQ(h.title->modal()->numChildren(), 0);
}

} // namespace
