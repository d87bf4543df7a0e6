#include <gtest/gtest.h>

#include "nubo/utils/ScrollBehaviour.h"
#include "orvane/app/screens/AboutView.h"
#include "orvane/app/TitleSceneHarness.h"

using orvane::AboutView;
using orvane::testing::TitleSceneHarness;

namespace {

std::shared_ptr<AboutView> open(TitleSceneHarness& h) {
    auto view = std::make_shared<AboutView>(h.title);
    h.title->attach(view, h.title->modal().get());
    h.frames(9);
    return view;
}

TEST(AboutView, TermsGoInCollapsedWithTheFeedbackButtonBelow) {
    TitleSceneHarness h;
    auto view = open(h);
    auto content = view->content();
    ASSERT_TRUE(content && view->terms());
    EXPECT_EQ(content->x(), 284);
    EXPECT_EQ(content->y(), 20);
    EXPECT_EQ(content->childAt(2), view->terms());
    EXPECT_EQ(view->terms()->symbolName(), "TCs_Web");
    EXPECT_EQ(view->terms()->x(), -314);
    EXPECT_EQ(view->terms()->y(), 382);
    EXPECT_EQ(view->terms()->currentFrame(), 1);
    EXPECT_EQ(content->childByName("btnFeedback")->y(), 382 + 190);
    EXPECT_EQ(content->childByName("footer")->y(), 382 + 220);
    EXPECT_TRUE(content->childByName("btnExpandGroup")->visible());
    EXPECT_FALSE(content->childByName("btnCollapseGroup")->visible());
    EXPECT_EQ(view->scroll()->contentSize().y, view->top());
    EXPECT_FALSE(view->clip()->childByName("scrollbar")->visible());
}

TEST(AboutView, ExpandingLengthensThePageAndCollapsingBringsItBack) {
    TitleSceneHarness h;
    auto view = open(h);
    auto content = view->content();
    const double collapsed_top = view->top();
    ASSERT_TRUE(h.tap(content->childByName("btnExpandGroup")));
    ASSERT_TRUE(view->expanded());
    EXPECT_EQ(view->terms()->currentFrame(), 2);
    EXPECT_GT(view->top(), collapsed_top + 200);
    EXPECT_EQ(view->scroll()->contentSize().y, view->top());
    const double feedback = content->childByName("btnFeedback")->y();
    EXPECT_DOUBLE_EQ(feedback, 382 + view->terms()->height() - 300);
    EXPECT_DOUBLE_EQ(content->childByName("footer")->y(), feedback + 50);
    // Below the whole of the terms text.
    EXPECT_GT(feedback, 382 + view->terms()->childByName("txt_terms")->height());
    EXPECT_FALSE(content->childByName("btnExpandGroup")->visible());
    EXPECT_TRUE(content->childByName("btnCollapseGroup")->visible());

    const double expanded_height = content->height();
    ASSERT_TRUE(h.tap(content->childByName("btnCollapseGroup")));
    EXPECT_FALSE(view->expanded());
    EXPECT_EQ(view->terms()->currentFrame(), 1);
    EXPECT_DOUBLE_EQ(view->top(), expanded_height / 2 + 50);
    EXPECT_EQ(content->childByName("btnFeedback")->y(), 382 + 190);
    EXPECT_EQ(content->childByName("footer")->y(), 382 + 220);
    EXPECT_TRUE(content->childByName("btnExpandGroup")->visible());
}

TEST(AboutView, ArrowHintsAtMoreUntilThePageIsScrolledDown) {
    TitleSceneHarness h;
    auto view = open(h);
    auto arrow = view->clip()->childByName("arrow");
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->visible());
    struct Step {
        int offset;
        bool shown;
    };
    for (const Step s : {Step{299, true}, Step{301, false}, Step{100, true}}) {
        view->scroll()->scrollTo(0, s.offset);
        EXPECT_EQ(view->inner()->y(), -s.offset);
        EXPECT_EQ(arrow->visible(), s.shown) << s.offset;
    }
}

TEST(AboutView, FeedbackStartsAnEmailNamingThePlatform) {
    TitleSceneHarness h;
    auto view = open(h);
    view->scroll()->scrollTo(0, static_cast<int>(view->scroll()->extent().y));
    ASSERT_TRUE(h.tap(view->content()->childByName("btnFeedback")));
    ASSERT_EQ(h.browser->opened.size(), 1u);
    EXPECT_EQ(h.browser->opened[0], "mailto:" + orvane::Settings::current().feedback_address +
                                        "?subject=Ravlin%20Feedback%20-%20Web");
}

} // namespace
