/*
 * Drives the title screen through a harness and checks what a player would see, together with what
 * the harness recorded: requests, analytics events and exit calls. Each test builds its own
 * harness, at a chosen level where that matters, and acts on it by tapping named buttons or
 * sending keys. Time passes in counted frames, and an answer from the backend arrives when the
 * test hands one to the transport, so the state between a press and its answer can be inspected.
 * Overlays and the quit question lie over the title, and several tests check that what is beneath
 * them holds still or stays silent.
 */
#include <gtest/gtest.h>

#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/utils/Button.h"
#include "orvane/app/screens/QuitConfirmView.h"
#include "orvane/app/overlays/LeaderboardView.h"
#include "orvane/game/field/TitleField.h"
#include "orvane/app/TitleSceneHarness.h"

using orvane::testing::TitleSceneHarness;

namespace {

std::string textOf(const std::shared_ptr<nubo::DisplayObject>& o) {
    auto t = std::dynamic_pointer_cast<nubo::TextField>(o);
    return t ? t->text() : "<none>";
}

TEST(TitleScene, BannerAndProgressFollowTheLadder) {
    struct Case {
        int level;
        const char* banner;  // empty: the bird is hidden
        const char* progress;
    };
    // The progress figure is 8 plus the level, held at 15: level 6 gives 14, level 7 gives 15 and
    // level 11 still gives 15. Level 12 lies past the last rung, so there is nothing left to
    // announce and the bird goes.
    const Case cases[] = {
        {0, "Score 200pts to unlock the IT mini game", "8/15 MINI GAMES"},
        {6, "Score 1400pts to unlock the Managed Services mini game", "14/15 MINI GAMES"},
        {7, "Score 3000pts to unlock a Ninja character", "15/15 MINI GAMES"},
        {11, "Score 7000pts to unlock an Alien character", "15/15 MINI GAMES"},
        {12, "", "15/15 MINI GAMES"},
    };
    for (const Case& c : cases) {
        // The level goes in through the constructor, so every row needs a harness of its own.
        TitleSceneHarness h(1136, 640, c.level);
        auto clip = h.title->clip();
        ASSERT_TRUE(clip);
        auto bird = clip->childByName("bird");
        ASSERT_TRUE(bird);
        // The first character decides: an empty banner starts with the terminating zero, which
        // makes the expected visibility false.
        EXPECT_EQ(bird->visible(), *c.banner != 0) << c.level;
        if (*c.banner) {
            EXPECT_EQ(textOf(clip->find("bird.txt_unlock")), c.banner) << c.level;
        }
        EXPECT_EQ(textOf(clip->childByName("unlock_progress")), c.progress) << c.level;
    }
}

TEST(TitleScene, BirdFliesLeftAndComesBackFromTheRight) {
    TitleSceneHarness h;
    auto bird = h.title->clip()->childByName("bird");
    // Starts one step before the left edge: -299 goes to -300, which still counts as a valid
    // place, and only the next frame jumps to 700.
    bird->setX(-299);
    h.frame();
    EXPECT_EQ(bird->x(), -300);
    h.frame();
    EXPECT_EQ(bird->x(), 700);
}

TEST(TitleScene, LeaderboardPressedTwiceBeforeTheAnswerAsksOnce) {
    TitleSceneHarness h;
    // With the identity answered first, the tap can send the leaderboard request at once and the
    // count below concerns that request alone.
    h.transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcd01"})");
    ASSERT_TRUE(h.tap("btn_leaderboard"));
    // The second tap still lands on the button. It is the pending fetch that must keep it from
    // sending another request or logging another event.
    ASSERT_TRUE(h.tap("btn_leaderboard"));
    EXPECT_EQ(h.transport->count("/leaderboard"), 1);
    EXPECT_EQ(h.analytics->count("view_leaderboard_title"), 1);
    EXPECT_TRUE(h.title->leaderboardPending());
    ASSERT_TRUE(h.transport->reply("/leaderboard", R"({"top_scores":[{"score":900,"initials":"ZED"}]})"));
    EXPECT_FALSE(h.title->leaderboardPending());
    // The answer opens one overlay, although the button was pressed twice.
    ASSERT_EQ(h.title->modal()->numChildren(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<orvane::LeaderboardView>(h.title->children().back()));
}

TEST(TitleScene, FailedFetchShowsTheNoticeThenFadesItAndFreesTheButton) {
    TitleSceneHarness h;
    auto fail = h.title->clip()->childByName("leaderboard_fail");
    ASSERT_TRUE(fail);
    EXPECT_FALSE(fail->visible());
    // No identity yet: the fetch goes out only after one; a refused identity fails it.
    ASSERT_TRUE(h.tap("btn_leaderboard"));
    // Neither result is asserted, so the test holds whether or not a leaderboard request had
    // already gone out when the identity was refused.
    h.transport->fail("identity/create");
    h.transport->fail("/leaderboard");
    EXPECT_FALSE(h.title->leaderboardPending());
    EXPECT_TRUE(fail->visible());
    EXPECT_EQ(fail->alpha(), 1);
    // The notice holds full opacity for 30 frames and has faded out 16 frames later, at frame 46.
    // The tolerance allows for rounding in the fade's steps.
    h.frames(30);
    EXPECT_EQ(fail->alpha(), 1);
    h.frames(16);
    EXPECT_NEAR(fail->alpha(), 0, 1e-9);
    EXPECT_EQ(h.title->modal()->numChildren(), 0);

    // Another failure during a fade starts it over at full opacity.
    h.title->doLeaderboard();
    h.transport->fail("identity/create");
    h.transport->fail("/leaderboard");
    // Frame 35 lies inside the fade, after the hold of 30 and before the end at 46.
    h.frames(35);
    h.title->doLeaderboard();
    h.transport->fail("identity/create");
    h.transport->fail("/leaderboard");
    EXPECT_EQ(fail->alpha(), 1);
    // Counted from the first of these two failures this is frame 65, when the old fade would be
    // long over. Full opacity here shows that the hold was started afresh too, not just the alpha
    // reset.
    h.frames(30);
    EXPECT_EQ(fail->alpha(), 1);
    // One event from the tap and two from the direct calls: doLeaderboard leads to the event
    // itself, without a button press.
    EXPECT_EQ(h.analytics->count("view_leaderboard_title"), 3);
}

TEST(TitleScene, RolesMarkerShowsUntilTheRolesWereSeen) {
    TitleSceneHarness h;
    auto& unlocks = h.store(orvane::Unlocks::STORE_NAME);
    EXPECT_TRUE(h.title->clip()->childByName("meet_alert")->visible());
    // The key already holds a stored false at this point; an absent key would not compare equal.
    EXPECT_EQ(unlocks.get("has_met_team"), nlohmann::json(false));
    ASSERT_TRUE(h.tap("btn_roles"));
    EXPECT_FALSE(h.title->clip()->childByName("meet_alert")->visible());
    EXPECT_EQ(unlocks.get("has_met_team"), nlohmann::json(true));
    EXPECT_EQ(h.analytics->count("view_roles"), 1);
    // A later visit to the title screen.
    h.app->setScene(std::make_shared<orvane::TitleScene>());
    // The second scene is a new object, so it can know about the visit only through what was kept
    // outside the first one.
    auto again = std::static_pointer_cast<orvane::TitleScene>(h.app->scene());
    EXPECT_FALSE(again->clip()->childByName("meet_alert")->visible());
}

TEST(TitleScene, TownStandsStillWhileAnOverlayIsOpen) {
    TitleSceneHarness h;
    auto cloud = h.title->titleField()->clouds()[0];
    const double before = cloud->x;
    h.frame();
    EXPECT_NE(cloud->x, before);
    ASSERT_TRUE(h.tap("btn_credits"));
    EXPECT_EQ(h.analytics->count("view_credits"), 1);
    // Read after the tap, so that movement up to the opening of the overlay does not count against
    // it.
    const double held = cloud->x;
    h.frames(10);
    EXPECT_EQ(cloud->x, held);
}

TEST(TitleScene, PlaySendsTheEventAndChangesScene) {
    TitleSceneHarness h;
    bool made = false;
    // The factory is static and outlives this test, while the lambda refers to a local variable.
    // It is therefore cleared right after the tap, before the checks.
    orvane::TitleScene::makeGameScene = [&made] {
        made = true;
        return std::make_shared<nubo::Scene>();
    };
    ASSERT_TRUE(h.tap("btn_play"));
    orvane::TitleScene::makeGameScene = nullptr;
    EXPECT_EQ(h.analytics->count("play"), 1);
    EXPECT_TRUE(made);
    // The factory returned a plain scene, so the cast yields null once the change has happened.
    EXPECT_FALSE(std::dynamic_pointer_cast<orvane::TitleScene>(h.app->scene()));
}

} // namespace

// Progress that could not be read is said on the title for a few seconds, not silently reset.
TEST(TitleScene, UnreadableProgressIsSaidBrieflyOnTheTitle) {
    // The readable pass comes first and proves that the notice is absent in the ordinary case; the
    // remaining checks apply to the other pass alone.
    for (bool unreadable : {false, true}) {
        TitleSceneHarness h(480, 320, 0, unreadable);
        auto notice = h.find("unsaved_notice");
        EXPECT_EQ(notice != nullptr, unreadable);
        if (!notice) continue;
        auto text = h.find("txt_unsaved");
        ASSERT_TRUE(text);
        EXPECT_EQ(std::static_pointer_cast<nubo::TextField>(text)->text(), orvane::TitleScene::UNSAVED_NOTICE);
        // Measured in stage coordinates, so the whole box has to fit across the 480 wide stage.
        const auto box = notice->getBounds(h.stage.get());
        EXPECT_GE(box.x, 0);
        EXPECT_LE(box.x + box.width, h.stage->pixelWidth());
        // The 20 extra frames leave room for the fade to finish.
        h.frames(orvane::TitleScene::UNSAVED_NOTICE_FRAMES + 20);
        EXPECT_DOUBLE_EQ(notice->alpha(), 0.0);
    }
}

TEST(TitleScene, EscapeAsksBeforeQuittingAndStayOrEscapeAgainKeepsTheGame) {
    TitleSceneHarness h;
    // sharedInstance gives the dispatcher in charge at the moment, not one fixed object. Opening
    // the question puts another in charge, and closing it must bring back this very one, or the
    // title's buttons would stay dead.
    auto bottom = nubo::EventDispatch::sharedInstance();
    // Stay pressed on the panel, then Escape on the panel: both put the title back.
    for (const bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape);
        ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
        ASSERT_NE(h.title->quitView(), nullptr);
        EXPECT_NE(nubo::EventDispatch::sharedInstance(), bottom);
        h.frames(8);
        // The title's buttons sit under the question and do not react.
        ASSERT_TRUE(h.tap("btn_credits"));
        // The tap above returns true because the button was found. This count is what proves that
        // it did not react.
        EXPECT_EQ(h.analytics->count("view_credits"), 0);
        if (by_escape) {
            EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
        } else {
            ASSERT_TRUE(h.tap(h.title->quitView()->clip()->findAs<nubo::Clip>("panel.btn_stay")));
        }
        // Both passes use the same title, so the second also proves that closing the question
        // leaves it able to open again.
        h.frames(3);
        EXPECT_EQ(h.title->quitView(), nullptr);
        EXPECT_EQ(nubo::EventDispatch::sharedInstance(), bottom);
        EXPECT_EQ(h.host->exit_calls, 0);
    }
}

// Each block has its own harness, so the exit count starts anew for each way out.
TEST(TitleScene, QuitOnTheQuestionEndsTheGameAndTheBackKeyStillExitsAtOnce) {
    {
        TitleSceneHarness h;
        ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
        h.frames(8);
        ASSERT_TRUE(h.tap(h.title->quitView()->clip()->findAs<nubo::Clip>("panel.btn_quit")));
        EXPECT_EQ(h.host->exit_calls, 1);
    }
    {
        // The hardware back key of the phones keeps its old way: no question.
        TitleSceneHarness h;
        EXPECT_TRUE(h.app->backKey());
        EXPECT_EQ(h.host->exit_calls, 1);
        EXPECT_EQ(h.title->quitView(), nullptr);
    }
}

TEST(TitleScene, EscapeClosesTheOpenOverlayBeforeItAsksAnything) {
    for (const char* button : {"btn_credits", "btn_roles"}) {
        SCOPED_TRACE(button);
        TitleSceneHarness h;
        ASSERT_TRUE(h.tap(button));
        h.frames(10);
        ASSERT_EQ(h.title->modal()->numChildren(), 1);
        ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
        // Gives the overlay time to close. The absent question shows that the key press was used
        // up by the overlay and not passed on to the title as well.
        h.frames(12);
        EXPECT_EQ(h.title->modal()->numChildren(), 0);
        EXPECT_EQ(h.title->quitView(), nullptr);
        // With nothing left over the title, the same key now brings up the question.
        ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
        EXPECT_NE(h.title->quitView(), nullptr);
    }
}

TEST(TitleScene, TabShowsTheFocusRingAndReturnPressesTheButtonLikeAClick) {
    TitleSceneHarness h;
    EXPECT_FALSE(h.app->keyFocus().ring()->visible());
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::TAB));
    EXPECT_TRUE(h.app->keyFocus().ring()->visible());
    // Tab until the credits button has the focus; it is one of the title's four.
    int steps = 0;
    // The bound turns an unreachable button into a failed assertion below instead of an endless
    // loop. The first Tab has already focused something, so four further steps are enough to go
    // round four buttons.
    while (h.app->keyFocus().focused()->clip()->name() != "btn_credits" && steps < 4) {
        ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::TAB));
        ++steps;
    }
    ASSERT_EQ(h.app->keyFocus().focused()->clip()->name(), "btn_credits");
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ENTER));
    h.frames(3);
    // The same event as for a pointer press shows that Return takes the button's usual path.
    EXPECT_EQ(h.analytics->count("view_credits"), 1);
    // A click puts the pointer back in charge: the ring goes.
    h.tap("btn_credits");
    EXPECT_FALSE(h.app->keyFocus().ring()->visible());
}
