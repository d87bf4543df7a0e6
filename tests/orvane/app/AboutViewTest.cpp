/*
 * Opens the about page inside a title scene harness and checks it as a player meets it: tests tap
 * its buttons, scroll it or turn the wheel, let frames run, then read positions, visibility and
 * the links passed to a fake browser. Expanding or collapsing the terms moves the feedback button
 * and footer, and with them the page's length and the scroll range, so those values are checked
 * together. A fresh harness serves each test, but sound volumes live in a shared object and have
 * to be put back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/ScrollBehaviour.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/overlays/VolumeControl.h"
#include "orvane/app/screens/AboutView.h"
#include "orvane/app/TitleSceneHarness.h"

using orvane::AboutView;
using orvane::testing::TitleSceneHarness;

namespace {

// Attaches the view to the title's modal layer and runs nine frames before handing it over, so the
// tests start from a page that has already been through its first updates.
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
    // The display list index is pinned as well as the position, because it decides what is drawn
    // over what.
    EXPECT_EQ(content->childAt(2), view->terms());
    EXPECT_EQ(view->terms()->symbolName(), "TCs_Web");
    EXPECT_EQ(view->terms()->x(), -314);
    EXPECT_EQ(view->terms()->y(), 382);
    EXPECT_EQ(view->terms()->currentFrame(), 1);
    // Collapsed, the offsets are fixed from the terms' y of 382: the button sits at 572 and the
    // footer 30 below it at 602.
    EXPECT_EQ(content->childByName("btnFeedback")->y(), 382 + 190);
    EXPECT_EQ(content->childByName("footer")->y(), 382 + 220);
    EXPECT_TRUE(content->childByName("btnExpandGroup")->visible());
    EXPECT_FALSE(content->childByName("btnCollapseGroup")->visible());
    // The scroller has to be told each new length, or the page could not be scrolled to its end.
    EXPECT_EQ(view->scroll()->contentSize().y, view->top());
    EXPECT_FALSE(view->clip()->childByName("scrollbar")->visible());
    auto built = content->childAs<nubo::TextField>("txt_who7");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->text(), AboutView::builtWith());
}

TEST(AboutView, ExpandingLengthensThePageAndCollapsingBringsItBack) {
    TitleSceneHarness h;
    auto view = open(h);
    auto content = view->content();
    // Read before the tap, as the expanded length is judged against it.
    const double collapsed_top = view->top();
    ASSERT_TRUE(h.tap(content->childByName("btnExpandGroup")));
    ASSERT_TRUE(view->expanded());
    EXPECT_EQ(view->terms()->currentFrame(), 2);
    EXPECT_GT(view->top(), collapsed_top + 200);
    EXPECT_EQ(view->scroll()->contentSize().y, view->top());
    const double feedback = content->childByName("btnFeedback")->y();
    // Expanded, the button follows the height of the terms instead of a fixed offset, and the
    // footer keeps 50 below it rather than 30.
    EXPECT_DOUBLE_EQ(feedback, 382 + view->terms()->height() - 300);
    EXPECT_DOUBLE_EQ(content->childByName("footer")->y(), feedback + 50);
    // Below the whole of the terms text.
    EXPECT_GT(feedback, 382 + view->terms()->childByName("txt_terms")->height());
    EXPECT_FALSE(content->childByName("btnExpandGroup")->visible());
    EXPECT_TRUE(content->childByName("btnCollapseGroup")->visible());

    // Has to be read before collapsing: the new length is half of the height the content had while
    // expanded, plus 50. A height of 1200 would give 650.
    const double expanded_height = content->height();
    ASSERT_TRUE(h.tap(content->childByName("btnCollapseGroup")));
    EXPECT_FALSE(view->expanded());
    EXPECT_EQ(view->terms()->currentFrame(), 1);
    EXPECT_DOUBLE_EQ(view->top(), expanded_height / 2 + 50);
    EXPECT_EQ(content->childByName("btnFeedback")->y(), 382 + 190);
    EXPECT_EQ(content->childByName("footer")->y(), 382 + 220);
    EXPECT_TRUE(content->childByName("btnExpandGroup")->visible());
}

// The volumes ride on the page at full size; its bars fill the room between each row's buttons.
TEST(AboutView, VolumeStripOnThePageStepsTheVolumes) {
    TitleSceneHarness h;
    auto& sounds = nubo::Sounds::sharedInstance();
    // Set before the page opens, at a middle value that leaves room for a step up.
    sounds.setMusicVolume(0.5);
    auto view = open(h);
    ASSERT_NE(view->volume(), nullptr);
    auto panel = view->volume()->clip();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(view->volume()->sprite()->parent(), view->content().get());
    EXPECT_EQ(view->volume()->sprite()->scaleX(), 1);
    // The strip is a child of the content and moves with it, so this brings its buttons 200 higher
    // before the tap.
    view->scroll()->scrollTo(0, 200);
    h.frames(2);
    ASSERT_TRUE(h.tap(panel->childByName("btn_music_up")));
    // One tap is a step of 0.1.
    EXPECT_DOUBLE_EQ(sounds.musicVolume(), 0.6);
    // Bounds are asked for in the panel's own space, so they compare directly with the x of its
    // buttons.
    const auto bars = panel->childByName("volume_bars")->getBounds(panel.get());
    EXPECT_GT(bars.x, panel->childByName("btn_music_down")->x());
    EXPECT_LT(bars.x + bars.width, panel->childByName("btn_effects_up")->x());
    EXPECT_LT(bars.y + bars.height, panel->height());
    // The volume outlives this test, so it is set back to full for the ones that follow.
    sounds.setMusicVolume(1);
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
    // The arrow goes between offsets 299 and 301. The last step scrolls back up to show that it
    // returns rather than staying hidden once dismissed.
    for (const Step s : {Step{299, true}, Step{301, false}, Step{100, true}}) {
        view->scroll()->scrollTo(0, s.offset);
        // No frames run between the scroll and the checks, so both the page and the arrow must
        // change within scrollTo itself.
        EXPECT_EQ(view->inner()->y(), -s.offset);
        EXPECT_EQ(arrow->visible(), s.shown) << s.offset;
    }
}

TEST(AboutView, FeedbackStartsAnEmailNamingThePlatform) {
    TitleSceneHarness h;
    auto view = open(h);
    // The button lies near the bottom of the page, so the page is scrolled to its largest offset
    // before the tap.
    view->scroll()->scrollTo(0, static_cast<int>(view->scroll()->extent().y));
    ASSERT_TRUE(h.tap(view->content()->childByName("btnFeedback")));
    ASSERT_EQ(h.browser->opened.size(), 1u);
    // The address comes from the current settings, and the spaces of the subject are
    // percent-encoded as %20 to make a valid link.
    EXPECT_EQ(h.browser->opened[0], "mailto:" + orvane::Settings::current().feedback_address +
                                        "?subject=Ravlin%20Feedback%20-%20Web");
}

} // namespace

TEST(AboutView, WheelAndPageKeysScrollTheCreditsWithinTheirEnds) {
    TitleSceneHarness h;
    auto view = open(h);
    // The expanded terms make the page long enough to scroll, which the check on its end confirms.
    ASSERT_TRUE(h.tap(view->content()->childByName("btnExpandGroup")));
    h.frames(5);
    const double end = view->scroll()->extent().y;
    ASSERT_GT(end, 100);
    EXPECT_TRUE(h.app->wheel(3, {500, 300}));
    // Wheel movement reaches its target over several frames, so the offset is read after 30 of
    // them.
    h.frames(30);
    EXPECT_NEAR(view->scroll()->offset().y, 3 * orvane::SlideUpView::WHEEL_LINE, 0.01);
    // Ten lines up from an offset of three would end seven lines above the top; the offset has to
    // stop at 0.
    EXPECT_TRUE(h.app->wheel(-10, {500, 300}));
    h.frames(30);
    EXPECT_NEAR(view->scroll()->offset().y, 0, 0.01);
    for (int i = 0; i < 40; ++i) h.app->keyDown(nubo::KeyCode::PAGE_DOWN);
    h.frames(40);
    // Forty page downs ask for more than the page has. It rests on a whole number, the end rounded
    // to the nearest: 812.4 gives 812 and 812.5 gives 813.
    EXPECT_NEAR(view->scroll()->offset().y, std::floor(end + 0.5), 0.01);
}

TEST(AboutView, WithoutABrowserTheAddressIsShownForAFewSecondsInstead) {
    TitleSceneHarness h;
    h.browser->available = false;
    auto view = open(h);
    view->sendFeedback();
    // Keeps its own reference, so the notice can still be examined after the app has dropped it.
    const auto notice = h.app->linkNotice();
    ASSERT_NE(notice, nullptr);
    std::vector<std::string> texts;
    for (const auto& child : std::dynamic_pointer_cast<nubo::DisplayContainer>(notice)->children())
        if (auto t = std::dynamic_pointer_cast<nubo::TextField>(child)) texts.push_back(t->text());
    EXPECT_EQ(texts, (std::vector<std::string>{orvane::OrvaneApp::LINK_NOTICE, AboutView::feedbackUrl()}));
    // Above the overlay: the last thing the app shows.
    EXPECT_EQ(h.app->root()->childAt(h.app->root()->numChildren() - 1), notice);
    // Two frames more than the notice lasts, so the check does not hang on the exact frame of its
    // removal.
    h.frames(orvane::OrvaneApp::LINK_NOTICE_FRAMES + 2);
    EXPECT_EQ(h.app->linkNotice(), nullptr);
    EXPECT_EQ(notice->parent(), nullptr);
    // With a browser nothing is shown.
    h.browser->available = true;
    view->sendFeedback();
    EXPECT_EQ(h.app->linkNotice(), nullptr);
    // One in all: the first call, made while no browser was available, opened nothing.
    EXPECT_EQ(h.browser->opened.size(), 1u);
}
