/*
 * Opens the list of roles over a real title scene and checks its rows, layout, links and
 * scrolling. The harness supplies the stage, a clock moved by hand, and recorders for opened pages
 * and analytics. Positions in the view are in points, while touches are given in device pixels,
 * two to a point. The configuration texts are installed before the harness is built, and each test
 * then opens the view and lets some frames pass before it looks.
 */
#include <gtest/gtest.h>

#include "nubo/platform/display/TextField.h"
#include "nubo/utils/ScrollBehaviour.h"
#include "orvane/app/screens/RolesView.h"
#include "orvane/app/TitleSceneHarness.h"
#include "orvane/game/rules/Job.h"

using nlohmann::json;
using orvane::RolesView;
using orvane::testing::TitleSceneHarness;

namespace {

class RolesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only two roles have entries here, so the other rows show what happens with no text, such
        // as the empty description of finance.
        orvane::Leaderboard::setDefaultTables(json{{"web",
                                                    {{"it.description", "Keep the town's computers humming."},
                                                     {"it.more_url", "https://careers.test/it?team=tech"},
                                                     {"retail.more_url", "https://careers.test/retail"}}}});
        h = std::make_unique<TitleSceneHarness>();
    }
    void TearDown() override {
        // The harness goes first, so that its scenes are gone before the tables are emptied.
        h.reset();
        orvane::Leaderboard::setDefaultTables(json());
    }
    std::shared_ptr<RolesView> open() {
        auto view = std::make_shared<RolesView>(h->title);
        h->title->attach(view, h->title->modal().get());
        // Gives the view some frames to open before a test measures or taps it.
        h->frames(9);
        return view;
    }
    std::unique_ptr<TitleSceneHarness> h;
};

std::shared_ptr<nubo::TextField> field(const std::shared_ptr<nubo::Clip>& row, const char* name) {
    return row->childAs<nubo::TextField>(name);
}

TEST_F(RolesViewTest, OpenRolesSayAvailableAndLockedOnesTheirScore) {
    auto view = open();
    ASSERT_EQ(view->rows().size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const auto& row = view->rows()[static_cast<std::size_t>(i)];
        const orvane::Job* job = orvane::Job::jobByID(i);
        EXPECT_EQ(field(row, "txt_name")->text(), job->name);
        // Clip frames count from 1 and job ids from 0.
        EXPECT_EQ(row->childAs<nubo::Clip>("desks")->currentFrame(), i + 1);
        // The first eight roles are open at the start. From id 8 on, each costs 200 points more
        // than the one before: 200 for id 8, 400 for id 9, 1400 for id 14.
        EXPECT_EQ(field(row, "txt_available")->visible(), i < 8) << i;
        EXPECT_EQ(field(row, "txt_unlock")->visible(), i >= 8) << i;
        if (i >= 8) {
            EXPECT_EQ(field(row, "txt_unlock")->text(), "- Score " + std::to_string((i - 7) * 200) + "pts to unlock");
        }
        // Just after the name, or under it where a long name leaves no room before the button.
        auto name = field(row, "txt_name");
        const double unlock_x = field(row, "txt_unlock")->x();
        // The note's own position tells which layout was chosen: a note starting at or below the
        // bottom of the name has wrapped and must line up with the name's left edge.
        if (field(row, "txt_unlock")->y() >= name->y() + name->height())
            EXPECT_DOUBLE_EQ(unlock_x, name->x()) << job->name;
        else
            EXPECT_DOUBLE_EQ(unlock_x, name->x() + name->textWidth() * name->scaleX() + 3) << job->name;
        // ... and clear of the row's button, even after the longest names.
        auto note = field(row, i < 8 ? "txt_available" : "txt_unlock");
        // The text starts one gutter inside its field, and its width is scaled to row units. The
        // button's left edge is taken in the same units, and at least 4 points must stay free
        // before it.
        EXPECT_LE(note->x() + nubo::TextField::kGutter + note->textWidth() * note->scaleX(),
                  row->childByName("btn_more")->getBounds(row.get()).x - 4)
            << job->name;
        EXPECT_EQ(row->childByName("bg_blue")->visible(), i % 2 == 0) << i;
    }
    // A literal text beside the computed ones, so a mistake in the formula above cannot hide.
    EXPECT_EQ(field(view->rows()[9], "txt_unlock")->text(), "- Score 400pts to unlock");
}

TEST_F(RolesViewTest, RowsStackAndGrowWithTheirDescription) {
    auto view = open();
    const auto& it = view->rows()[8];
    const auto& finance = view->rows()[9];
    auto description = field(it, "txt_description");
    EXPECT_EQ(description->text(), "Keep the town's computers humming.");
    EXPECT_DOUBLE_EQ(description->height(), description->textHeight() + 8);
    EXPECT_EQ(field(finance, "txt_description")->text(), "");
    for (std::size_t i = 1; i < 15; ++i) EXPECT_GT(view->rows()[i]->y(), view->rows()[i - 1]->y() + 40) << i;
    EXPECT_GE(view->contentHeight(), view->rows().back()->y() + 40);
    EXPECT_GT(view->contentHeight(), 320);
    EXPECT_EQ(view->scroll()->viewSize().y, 290);
    // The list can travel by the part of the content that does not fit into the 290 points of the
    // view.
    EXPECT_EQ(view->scroll()->extent().y, view->contentHeight() - 290);
    EXPECT_FALSE(view->clip()->childByName("scrollbar")->visible());
}

TEST_F(RolesViewTest, MoreOpensTheCareersPageWithTheSubSource) {
    auto view = open();
    ASSERT_TRUE(h->tap(view->rows()[0]->childByName("btn_more")));
    ASSERT_EQ(h->browser->opened.size(), 1u);
    // The configured address has no query of its own, so the source id is joined with a question
    // mark.
    EXPECT_EQ(h->browser->opened[0], "https://careers.test/retail?lApplicationSubSourceID=11624");
    ASSERT_EQ(h->analytics->events.back(), "find_out_more");
    EXPECT_EQ(h->analytics->parameters.back(), json({{"role", "retail"}}));
}

TEST_F(RolesViewTest, DraggingScrollsTheListAndItSpringsBackPastTheEnd) {
    auto view = open();
    const double start = view->inner()->y();
    // Up by 200 device pixels (100 points) slowly: no fling.
    h->drag({568, 500}, {568, 300}, 10, 100);
    h->frames(60);
    EXPECT_NEAR(view->inner()->y(), start - 100, 0.51);
    // Pulled down past the top by 80 points it shows a quarter of that, then springs back.
    h->input(TitleSceneHarness::Type::TOUCH_BEGIN, 568, 200);
    h->frame();
    for (int i = 1; i <= 10; ++i) {
        // The clock moves 100 between the steps, as slowly as in the first drag.
        h->clock->advance(100);
        // Ten steps of 56 pixels make 560, or 280 points.
        h->input(TitleSceneHarness::Type::TOUCH_MOVE, 568, 200 + i * 56);
        h->frame();
    }
    // The finger is still down in these frames, so the list has to hold its stretched position and
    // not spring back yet.
    h->frames(20);
    // 100 - 280 = -180 past the start, a quarter of it shown.
    EXPECT_NEAR(view->inner()->y(), 45, 0.51);
    // Released where the last move ended, 200 + 560 = 760, so letting go adds no movement.
    h->input(TitleSceneHarness::Type::TOUCH_END, 568, 760);
    h->frames(60);
    EXPECT_EQ(view->inner()->y(), 0);
}

} // namespace
