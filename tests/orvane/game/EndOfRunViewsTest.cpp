/*
 * Tests the views that end a run: the entry of initials, then the game-over panel with its unlock,
 * standing, share buttons, careers link and way back to the title. The fixture writes the stores,
 * builds a game scene and a sequence with a chosen score, and attaches the view under test to that
 * scene. From there the tests step frames, press buttons or type, and hand in leaderboard answers
 * before or after the view is shown. Results are read from the display tree and from the harness's
 * records of sounds, events, links and requests.
 */
#include <gtest/gtest.h>

#include "nubo/platform/display/TextField.h"
#include "orvane/app/overlays/LeaderboardView.h"
#include "orvane/app/services/ShareExtension.h"
#include "orvane/game/scene/EnterInitialsView.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/scene/GameoverView.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/MiniGameHarness.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// Shared ground for the tests below. start() must come before gameover(), which needs the scene
// and the sequence made there.
class EndOfRunViews : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is static and the lambda holds this fixture, so TearDown has to clear it before
        // the fixture goes away. The count tells how many titles were asked for.
        GameScene::makeTitleScene = [this] {
            ++titles;
            return std::make_shared<nubo::Scene>();
        };
    }
    void TearDown() override { GameScene::makeTitleScene = nullptr; }

    // A run of the given score (one success at score / 50) in a scene with the intro seen.
    void start(int score, int unlock_level = 0, nlohmann::json configuration = nullptr) {
        // The keys are written before the shared instance is reset, so that the next one is built
        // over them. The intro is marked as seen before the scene is made, or the scene could
        // start with it.
        nubo::KeyValueStore::named("orvane_game_unlocks")->set("unlock_level", unlock_level);
        // A null configuration leaves the scores store alone; an empty object is stored as a
        // configuration without entries.
        if (!configuration.is_null()) nubo::KeyValueStore::named("orvane_game_scores")->set("configuration", configuration);
        Unlocks::resetSharedInstance();
        Unlocks::sharedInstance().setHasSeenIntro(true);
        scene = std::make_shared<GameScene>();
        h.app->setScene(scene);
        // The views get this sequence directly, so its score does not depend on anything played in
        // the scene.
        sequence = orvane::GameScene::newRun();
        if (score > 0) {
            wave = std::make_shared<Wave>(sequence, 1);
            // One success is worth 50 times the second argument here: 850 / 50 = 17, which gives
            // 850 points back. The division drops a remainder, so scores should be multiples of
            // 50. A score of 0 adds no wave at all.
            wave->addJob(Job::jobByID(0), score / 50, false)->setResult(true);
        }
    }
    // With show false the view is built but not attached, which lets a test answer the leaderboard
    // request before the view appears. Job 2 is passed as the role the run ended on.
    std::shared_ptr<GameoverView> gameover(bool show = true) {
        auto view = std::make_shared<GameoverView>(scene.get(), sequence, Job::jobByID(2));
        if (show) {
            scene->attach(view);
        }
        return view;
    }
    std::string text(const std::shared_ptr<nubo::Clip>& clip, const char* path) {
        // A wrong path or another kind of object gives "<missing>", so the comparison fails with a
        // readable text.
        auto t = clip->findAs<nubo::TextField>(path);
        return t ? t->text() : "<missing>";
    }
    bool sent(const std::string& event) const {
        // Finds the event anywhere in the record and says nothing about how often it was sent.
        return std::find(h.analytics->events.begin(), h.analytics->events.end(), event) != h.analytics->events.end();
    }

    // Declared first and so destroyed last, after the scene and the sequence that were used with
    // it.
    MiniGameHarness h;
    std::shared_ptr<GameScene> scene;
    std::shared_ptr<WaveSequence> sequence;
    std::shared_ptr<Wave> wave;
    int titles = 0;
};

// One row of the unlock table: the state before the run, the run's score, and the picture and
// event that should follow.
struct UnlockCase {
    const char* name;
    int level;
    int score;
    const char* icon;  // the one picture shown
    int frame;         // 0: any customer
    const char* event; // empty: none
};

class GameoverUnlock : public EndOfRunViews, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(GameoverUnlock, ClimbsAtMostOneRungAndShowsItsPicture) {
    const auto& c = GetParam();
    // The level is the one before the run. Building and showing the view is what climbs the
    // ladder.
    start(c.score, c.level);
    auto view = gameover();
    const auto& clip = view->clip();
    // Counts the visible pictures, since finding the right one does not rule out a second one on
    // top of it.
    int shown = 0;
    for (const char* icon : {"MinigamesIcon", "CharacterIcon", "CustomerIcon"}) {
        auto pic = clip->findAs<nubo::Clip>(std::string("bottom.") + icon);
        ASSERT_NE(pic, nullptr) << icon;
        if (!pic->visible()) continue;
        ++shown;
        EXPECT_EQ(std::string(icon), c.icon);
        // Jobs and characters each count their frames from 1: level 2 shows job frame 3, and level
        // 11 shows character frame 5.
        if (c.frame) {
            EXPECT_EQ(pic->currentFrame(), c.frame);
        } else {
            // Without an unlock the customer is not fixed, so the test accepts the whole range
            // from 1 to 10.
            EXPECT_GE(pic->currentFrame(), 1);
            EXPECT_LE(pic->currentFrame(), 10);
        }
    }
    EXPECT_EQ(shown, 1);
    const bool unlocked = *c.event != 0;
    if (unlocked) {
        EXPECT_TRUE(sent(c.event)) << c.event;
    }
    // The sound goes with the unlock in both directions: it must play on a climb and stay silent
    // otherwise.
    EXPECT_EQ(h.audio->lastPlay("UI_unlock_01_02") != nullptr, unlocked);
    EXPECT_EQ(Unlocks::sharedInstance().unlock_level(), c.level + (unlocked ? 1 : 0));
    // The longest role names still fit the caption's one line.
    auto caption = clip->findAs<nubo::TextField>("bottom.txt_unlock");
    ASSERT_NE(caption, nullptr);
    // A text field keeps a gutter on both sides, so the room for text is the width less two of
    // them.
    EXPECT_LE(caption->textWidth(), caption->width() - 2 * nubo::TextField::kGutter) << caption->text();
}

// OneRungOnly has 1400 points, enough for each job rung, but goes from level 0 to 1.
// NotEnoughForTheNinja has the same score at level 7, where 3000 is asked, so nothing opens. The
// last row has no rung left to climb.
INSTANTIATE_TEST_SUITE_P(
    Table, GameoverUnlock,
    ::testing::Values(UnlockCase{"FirstJob", 0, 200, "MinigamesIcon", 1, "unlock_job_it"},
                      UnlockCase{"ExecSupport", 2, 600, "MinigamesIcon", 3, "unlock_job_exec_support"},
                      UnlockCase{"LastJob", 6, 1400, "MinigamesIcon", 7, "unlock_job_managed_services"},
                      UnlockCase{"OneRungOnly", 0, 1400, "MinigamesIcon", 1, "unlock_job_it"},
                      UnlockCase{"NotEnoughForTheNinja", 7, 1400, "CustomerIcon", 0, ""},
                      UnlockCase{"Ninja", 7, 3000, "CharacterIcon", 1, "unlock_character_0"},
                      UnlockCase{"Alien", 11, 7000, "CharacterIcon", 5, "unlock_character_4"},
                      UnlockCase{"LadderClimbed", 12, 9000, "CustomerIcon", 0, ""}),
    [](const ::testing::TestParamInfo<UnlockCase>& p) { return std::string(p.param.name); });

TEST_F(EndOfRunViews, GameoverShowsTheScoreSlidesInAndFillsTheStandingWhenTheAnswerComes) {
    start(850);
    auto view = gameover();
    const auto& clip = view->clip();
    EXPECT_EQ(text(clip, "top.txt_score"), "SCORE: 0pts");
    EXPECT_EQ(text(clip, "top.txt_best_score"), "");
    // Both halves start away from their places and arrive in ten frames: the top moves down from
    // -156 to -32, the bottom up from 384 to 124.
    EXPECT_DOUBLE_EQ(clip->childByName("top")->y(), -156);
    EXPECT_DOUBLE_EQ(clip->childByName("bottom")->y(), 384);
    h.frames(10);
    EXPECT_DOUBLE_EQ(clip->childByName("top")->y(), -32);
    EXPECT_DOUBLE_EQ(clip->childByName("bottom")->y(), 124);
    // Then the score counts up, never past the score, and lands on it.
    int last = 0;
    for (int i = 0; i < GameoverView::COUNT_FRAMES; ++i) {
        h.frame();
        const std::string shown = text(clip, "top.txt_score");
        // Skips the seven characters of "SCORE: "; stoi then stops by itself at "pts".
        const int value = std::stoi(shown.substr(7));
        // Each value is compared with the one before, so the count may pause but never run
        // backwards.
        EXPECT_GE(value, last) << shown;
        EXPECT_LE(value, 850) << shown;
        last = value;
    }
    EXPECT_EQ(text(clip, "top.txt_score"), "SCORE: 850pts");
    // A late answer fills the lines on arrival.
    view->displayLeaderboardData(nlohmann::json{{"top_scores", nlohmann::json::array()},
                                                {"user_score", {{"best_score", 900}, {"message", "You are 3rd of 128 players"}}}});
    EXPECT_EQ(text(clip, "top.txt_best_score"), "Your best score: 900pts");
    EXPECT_EQ(text(clip, "top.txt_standing"), "You are 3rd of 128 players");
    // Data without a user score changes nothing.
    view->displayLeaderboardData(nlohmann::json{{"top_scores", nlohmann::json::array()}});
    EXPECT_EQ(text(clip, "top.txt_standing"), "You are 3rd of 128 players");
}

TEST_F(EndOfRunViews, AnAnswerBeforeShowingIsUsedWhenShown) {
    start(0);
    auto view = gameover(false);
    // The request went out when the view was built, so it can be answered although nothing is on
    // the screen yet. The view keeps the data until it is attached.
    ASSERT_TRUE(h.transport->reply(
        "leaderboard",
        R"({"top_scores":[{"score":900,"initials":"ZED"}],"user_score":{"best_score":0,"message":"You are 9th of 9 players"}})"));
    ASSERT_TRUE(view->leaderboardData().has_value());
    scene->attach(view);
    EXPECT_EQ(text(view->clip(), "top.txt_standing"), "You are 9th of 9 players");
    // A best score of 0 is a real value and gets its line, unlike an absent user score.
    EXPECT_EQ(text(view->clip(), "top.txt_best_score"), "Your best score: 0pts");
}

TEST_F(EndOfRunViews, TheLeaderboardButtonOpensTheLeaderboardInsideTheView) {
    start(0);
    auto view = gameover();
    ASSERT_TRUE(h.transport->reply("leaderboard", R"({"top_scores":[{"score":900,"initials":"ZED"},{"score":450,"initials":"AAA"}],"user_score":{"best_score":450,"message":"You are 2nd of 2 players"}})"));
    // The panels need ten frames to slide in, so after twelve the button is at its final place.
    h.frames(12);
    ASSERT_TRUE(h.press("btn_leaderboard"));
    EXPECT_TRUE(sent("view_leaderboard_gameover"));
    ASSERT_FALSE(view->children().empty());
    auto board = std::dynamic_pointer_cast<LeaderboardView>(view->children().back());
    ASSERT_NE(board, nullptr);
    // The board hangs inside the game-over view, in its list of children as well as in the display
    // tree, and not beside it in the scene.
    EXPECT_EQ(board->sprite()->parent(), view->sprite().get());
    EXPECT_EQ(board->rows().size(), 2u);
    // The notice is hidden by its alpha, so that is what has to be checked.
    EXPECT_DOUBLE_EQ(view->clip()->findAs<nubo::DisplayObject>("bottom.leaderboard_fail")->alpha(), 0);
}

TEST_F(EndOfRunViews, AFailedSubmitLeavesTheLinesEmptyAndTheLeaderboardButtonShowsTheNotice) {
    start(0);
    auto view = gameover();
    // A failed submit leaves no data behind. Nothing is shown about it until the player asks for
    // the leaderboard.
    ASSERT_TRUE(h.transport->fail("leaderboard"));
    EXPECT_FALSE(view->leaderboardData().has_value());
    auto notice = view->clip()->findAs<nubo::DisplayObject>("bottom.leaderboard_fail");
    ASSERT_NE(notice, nullptr);
    EXPECT_DOUBLE_EQ(notice->alpha(), 0);
    h.frames(12);
    ASSERT_TRUE(h.press("btn_leaderboard"));
    EXPECT_TRUE(sent("view_leaderboard_gameover"));
    EXPECT_DOUBLE_EQ(notice->alpha(), 1);
    // The notice is still at full opacity after 29 frames and is gone 16 frames later, at frame
    // 45.
    h.frames(29);
    EXPECT_DOUBLE_EQ(notice->alpha(), 1);
    h.frames(16);
    EXPECT_DOUBLE_EQ(notice->alpha(), 0);
    EXPECT_EQ(text(view->clip(), "top.txt_best_score"), "");
}

struct CareersCase {
    const char* name;
    const char* configured;  // null: no link configured
    const char* opened;      // null: nothing opened
};

class CareersLink : public EndOfRunViews, public ::testing::WithParamInterface<CareersCase> {};

TEST_P(CareersLink, GetsTheSourceParameterJoinedByItsQuery) {
    const auto& c = GetParam();
    // Starts as an empty object, so the row without a link still stores a configuration and only
    // the entry is absent.
    nlohmann::json configuration = nlohmann::json::object();
    if (c.configured) configuration["crm_url"] = c.configured;
    start(0, 0, configuration);
    gameover();
    h.frames(12);
    ASSERT_TRUE(h.press("btn_crm"));
    // The press is logged whether or not there is a link to open.
    EXPECT_TRUE(sent("view_crm"));
    if (c.opened) {
        // Compares the whole list, so a link opened twice would fail as well.
        EXPECT_EQ(h.browser->opened, (std::vector<std::string>{c.opened}));
    } else {
        EXPECT_TRUE(h.browser->opened.empty());
    }
}

// A link without a query gets the parameter after "?", and one that already has a query gets it
// after "&". The last argument turns each row's name into the test's name, so the names must
// differ.
INSTANTIATE_TEST_SUITE_P(
    Table, CareersLink,
    ::testing::Values(CareersCase{"NoQuery", "https://careers.example.com/talent", "https://careers.example.com/talent?source=Ravlin"},
                      CareersCase{"WithQuery", "https://careers.example.com/talent?lang=en",
                                  "https://careers.example.com/talent?lang=en&source=Ravlin"},
                      CareersCase{"Absent", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<CareersCase>& p) { return std::string(p.param.name); });

// A share extension that says yes to everything and records the shares.
struct YesShares : ShareExtension {
    // Service and picture are kept in one string, in the order of the calls, so a single
    // comparison covers both.
    std::vector<std::string> shared;
    bool isSupported() override { return true; }
    void setup() override {}
    bool isFacebookAvailable() override { return true; }
    bool isTweetSheetAvailable() override { return true; }
    void showFacebookComposer(const std::string&, const std::string& picture, const std::string&) override {
        shared.push_back("facebook " + picture);
    }
    void showTweetSheet(const std::string&, const std::string& picture) override { shared.push_back("twitter " + picture); }
};

TEST_F(EndOfRunViews, ShareButtonsShareTheLastRoleWhereTheSheetsExistAndHideElsewhere) {
    auto yes = std::make_shared<YesShares>();
    // Set before the view is built, so that the view finds the sheets available.
    Sharing::setExtension(yes);
    start(0);
    gameover();
    h.frames(12);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("gameover_share.png")), "");
    ASSERT_TRUE(h.press("btn_twitter"));
    ASSERT_TRUE(h.press("btn_facebook"));
    // Both pictures belong to job 2, the role handed to the view. The one for the tweet has its
    // own name with "_tw" at the end.
    EXPECT_EQ(yes->shared, (std::vector<std::string>{"twitter HR_tw", "facebook HR"}));
    EXPECT_TRUE(sent("view_twitter_share"));
    EXPECT_TRUE(sent("view_facebook_share"));
}

// With every button shown, each keeps room to the panel's edge and to its neighbours.
TEST_F(EndOfRunViews, GameoverButtonsKeepRoomInsideTheirPanel) {
    Sharing::setExtension(std::make_shared<YesShares>());
    start(0);
    auto view = gameover();
    h.frames(12);
    auto bottom = view->clip()->findAs<nubo::Clip>("bottom");
    ASSERT_NE(bottom, nullptr);
    // Panel and buttons are measured in the coordinates of the same parent, so the slide of the
    // whole half has no effect on the distances.
    const auto panel = bottom->childByName("panel")->getBounds(bottom.get());
    constexpr double MARGIN = 12, GAP = 8;
    std::vector<std::pair<std::string, nubo::Rect>> buttons;
    for (const char* name : {"btn_continue", "btn_leaderboard", "btn_crm", "btn_facebook", "btn_twitter"}) {
        auto b = bottom->childByName(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->visible()) << name;
        const auto r = b->getBounds(bottom.get());
        EXPECT_GE(r.x, panel.x + MARGIN) << name;
        EXPECT_LE(r.x + r.width, panel.x + panel.width - MARGIN) << name;
        EXPECT_GE(r.y, panel.y + MARGIN) << name;
        EXPECT_LE(r.y + r.height, panel.y + panel.height - MARGIN) << name;
        buttons.emplace_back(name, r);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j) {
            const auto& a = buttons[i].second;
            const auto& b = buttons[j].second;
            // Two buttons are apart if a gap of 8 separates them on at least one axis. A button
            // ending at x 100 and another starting at 108 pass; one starting at 107 would have to
            // be clear of it vertically.
            const bool apart = a.x + a.width + GAP <= b.x || b.x + b.width + GAP <= a.x ||
                               a.y + a.height + GAP <= b.y || b.y + b.height + GAP <= a.y;
            EXPECT_TRUE(apart) << buttons[i].first << " and " << buttons[j].first;
        }
}

TEST_F(EndOfRunViews, WithoutTheShareSheetsBothButtonsAreHidden) {
    // With no extension the sheets count as unavailable, and the buttons must be hidden instead of
    // doing nothing when pressed.
    Sharing::setExtension(nullptr);
    start(0);
    auto view = gameover();
    EXPECT_FALSE(view->clip()->findAs<nubo::Clip>("bottom.btn_facebook")->visible());
    EXPECT_FALSE(view->clip()->findAs<nubo::Clip>("bottom.btn_twitter")->visible());
}

TEST_F(EndOfRunViews, ContinueGoesToANewTitle) {
    start(0);
    gameover();
    h.frames(12);
    ASSERT_TRUE(h.press("btn_continue"));
    // One press makes one title.
    EXPECT_EQ(titles, 1);
    EXPECT_NE(h.app->scene(), scene);
}

TEST_F(EndOfRunViews, TypingUnderThePauseMenuDoesNotReachTheInitials) {
    start(300);
    auto view = std::make_shared<EnterInitialsView>(scene.get(), sequence, Job::jobByID(2));
    scene->attach(view);
    auto field = view->field();
    ASSERT_NE(field, nullptr);
    // The tap empties the field, which otherwise holds the default AAA, so the typed letters stand
    // alone.
    ASSERT_TRUE(h.tap("txt_initials"));
    auto& stage = *h.app->stage();
    // No frame runs after the typing, so the text is still in lower case in the checks below.
    stage.textInput("ab");
    scene->doPause();
    // Keys as the window sends them: letters, Backspace, Enter.
    stage.textInput("c");
    EXPECT_EQ(field->text(), "ab");
    // Key 8 is Backspace. If it got through the pause, the field would be down to "a".
    stage.keyDown(8);
    EXPECT_EQ(field->text(), "ab");
    stage.keyDown(EnterInitialsView::ENTER_KEY);
    EXPECT_FALSE(view->isDone());
    // Still the default: Enter under the pause menu stored nothing.
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "AAA");
    scene->doResume();
    // Resuming gives the focus back, so the player can go on typing without another tap.
    EXPECT_TRUE(field->hasFocus());
    stage.textInput("c");
    stage.keyDown(EnterInitialsView::ENTER_KEY);
    EXPECT_TRUE(view->isDone());
    // The letters reach the store in upper case although no frame has passed since the last one
    // was typed.
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "ABC");
}

TEST_F(EndOfRunViews, InitialsAreUpperCasedStoredAndFollowedByTheGameoverView) {
    start(300);
    auto view = std::make_shared<EnterInitialsView>(scene.get(), sequence, Job::jobByID(2));
    scene->attach(view);
    EXPECT_EQ(text(view->clip(), "txt_score"), "300pts");
    auto field = view->field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "AAA");
    EXPECT_TRUE(field->hasFocus());
    // A press on the field empties it; typing lower case shows upper case on the next frame.
    ASSERT_TRUE(h.tap("txt_initials"));
    EXPECT_EQ(field->text(), "");
    // The field holds three characters at most, so "z9x" fills it and neither "!" nor "q" remains.
    view->typeText("z9x!q");
    h.frame();
    EXPECT_EQ(field->text(), "Z9X");
    view->keyDown(EnterInitialsView::ENTER_KEY);
    EXPECT_TRUE(view->isDone());
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "Z9X");
    // From here pointer input is cut off, so nothing can be pressed while the view is on its way
    // out.
    EXPECT_FALSE(h.app->pointerToChildren());
    // The change takes five frames: after four the entry view is still the last child, and the
    // fifth puts the game-over view in its place.
    h.frames(4);
    EXPECT_EQ(scene->children().back(), view);
    h.frame();
    EXPECT_FALSE(view->hasSprite());
    auto shown = std::dynamic_pointer_cast<GameoverView>(scene->children().back());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->shown());
    // The submit carries the new initials.
    // One identity request from the service's start, one from the submit.
    ASSERT_TRUE(h.transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcabc"})"));
    ASSERT_TRUE(h.transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcabc"})"));
    // The submit waits for the identity, so it can be taken only after the replies above.
    auto submit = h.transport->take("leaderboard/submit");
    ASSERT_TRUE(submit.has_value());
    EXPECT_NE(submit->request.body.find("Z9X"), std::string::npos);
}

TEST_F(EndOfRunViews, InitialsTypedOnTheKeyboardReachTheFieldAndEnterFinishes) {
    start(300);
    auto view = std::make_shared<EnterInitialsView>(scene.get(), sequence, Job::jobByID(2));
    scene->attach(view);
    auto stage = h.app->stage();
    ASSERT_TRUE(view->field()->hasFocus());
    // Keys arrive on the stage as the runtime sends them: Backspace edits, text types, Enter ends.
    for (int i = 0; i < 3; ++i) stage->keyDown(8);
    // The three Backspaces above have removed the default AAA, one letter each.
    stage->textInput("k");
    stage->textInput("7");
    h.frame();
    // Two characters are enough; the field need not be full.
    EXPECT_EQ(view->field()->text(), "K7");
    stage->keyDown(EnterInitialsView::ENTER_KEY);
    EXPECT_TRUE(view->isDone());
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "K7");
    // Done takes the focus away, so later keys type nothing and reach no view.
    EXPECT_FALSE(view->field()->hasFocus());
    stage->textInput("z");
    EXPECT_EQ(view->field()->text(), "K7");
}

TEST_F(EndOfRunViews, EmptyInitialsKeepTheView) {
    start(300);
    auto view = std::make_shared<EnterInitialsView>(scene.get(), sequence, Job::jobByID(2));
    scene->attach(view);
    ASSERT_TRUE(h.tap("txt_initials"));
    ASSERT_EQ(view->field()->text(), "");
    // Tries the three ways to finish in turn: the button, the Enter key and the closing of the
    // keyboard. An empty field has to hold each of them back.
    ASSERT_TRUE(h.press("btn_continue"));
    view->keyDown(EnterInitialsView::ENTER_KEY);
    view->keyboardClosed();
    // Ten frames are twice what a finished view needs to be replaced, so a change that was merely
    // delayed would show up here.
    h.frames(10);
    EXPECT_FALSE(view->isDone());
    EXPECT_TRUE(view->hasSprite());
    EXPECT_EQ(scene->children().back(), view);
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "AAA");
}

} // namespace
} // namespace orvane
