// A whole run through the real app, headless, by touches only: instances are found by name on
// the stage and tapped at their centres, as a player would. Shots of both layers go to
// $ORVANE_SHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <memory>

#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/WaveSequence.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

class WholeRun : public testsupport::WholeRunFixture {
protected:
    // Every role plays a stand-in game, so the run can be won by touches.
    WholeRun() : WholeRunFixture("whole_run", 7) {}

    bool waitFor(const char* name, int limit = 900) {
        return until([&] { return find(name) != nullptr; }, limit);
    }
    void swipe(nubo::Point from, nubo::Point to) {
        pointer(nubo::TouchRecord::Type::TOUCH_BEGIN, from);
        frame();
        for (int i = 1; i <= 6; ++i) {
            pointer(nubo::TouchRecord::Type::TOUCH_MOVE,
                    {from.x + (to.x - from.x) * i / 6.0, from.y + (to.y - from.y) * i / 6.0});
            frame();
        }
        pointer(nubo::TouchRecord::Type::TOUCH_END, to);
        run(12);
    }
};

TEST_F(WholeRun, FromPlayThroughTheInstructionsAndWavesToGameOverAndBackToTheTitle) {
    ASSERT_TRUE(waitFor("btn_play", 600)) << "no title after " << frames << " frames";
    run(30);
    shot("01_title");
    ASSERT_TRUE(tap("btn_play"));
    ASSERT_TRUE(until([&] { return game() != nullptr; }, 10));

    // The instructions: page through all six cards; the left swipe on the last one closes them.
    ASSERT_TRUE(waitFor("btnSkipIntro", 60));
    run(30);
    shot("02_instructions_card1");
    const nubo::Point right{W * 0.75, H * 0.5}, left{W * 0.25, H * 0.5};
    for (int i = 0; i < 6; ++i) {
        swipe(right, left);
        if (i == 2) shot("03_instructions_card4");
    }
    ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 20));

    // The intro and the first desk with its name bubble.
    run(45 + 40);
    shot("04_first_desk");

    // Win the first three stand-in games, lose the first game of wave 3 by letting its time
    // bar run out (pausing on the way), win the rest of that wave, then lose two more: three in all.
    const std::string plan = "WWWLWWLL";
    for (std::size_t i = 0; i < plan.size(); ++i) {
        ASSERT_TRUE(waitFor("btn_succeed", 1500)) << "no mini game " << i << " after " << frames << " frames";
        run(10);
        if (plan[i] == 'W') {
            if (i == 1) shot("05_stand_in_game");
            ASSERT_TRUE(tap("btn_succeed"));
            run(8);
            if (i == 0) shot("06_success_playout");
        } else {
            if (i == 3) {
                run(30);
                ASSERT_TRUE(tap("btn_pause"));
                run(12);
                shot("07_paused");
                ASSERT_TRUE(tap("btn_resume"));
                ASSERT_TRUE(until([&] { return !game()->paused(); }, 10));
            }
            ASSERT_TRUE(until([&] { return find("btn_succeed") == nullptr; }, 400));
        }
        if (i == 5) {
            // The end of wave 3: the results on the field and one life gone.
            ASSERT_TRUE(until([&] { return !game()->currentMiniGameJob(); }, 60));
            run(45);
            shot("08_results_life_lost");
            EXPECT_EQ(game()->lifeIcons().size(), 2u);
        }
    }
    // The fail play-out runs before the result is in.
    ASSERT_TRUE(until([&] { return game()->waveSequence()->gameover(); }, 60));
    // 50 (wave 1) + 50 + 100 (wave 2) + 100 + 150 (wave 3).
    EXPECT_EQ(game()->waveSequence()->score(), 450);

    // A first best score: the initials, kept as they are, then the game-over view.
    ASSERT_TRUE(waitFor("txt_initials", 120));
    run(10);
    shot("09_initials");
    ASSERT_TRUE(tap("btn_continue"));
    ASSERT_TRUE(waitFor("btn_leaderboard", 30));
    run(20);
    // The backend answers late: the identity, then the submit with the standing.
    while (transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abc999"})")) {
    }
    ASSERT_TRUE(transport->reply(
        "leaderboard/submit",
        R"({"top_scores":[{"score":900,"initials":"ZED"},{"score":450,"initials":"AAA"}],"user_score":{"best_score":450,"message":"You are 2nd of 2 players"}})"));
    run(2);
    shot("10_gameover");
    ASSERT_TRUE(tap("btn_leaderboard"));
    run(15);
    shot("11_gameover_leaderboard");
    ASSERT_TRUE(tap("btn_close"));
    run(15);
    EXPECT_EQ(Unlocks::sharedInstance().unlock_level(), 1);  // 200 points unlock the first locked role

    ASSERT_TRUE(tap("btn_continue"));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<TitleScene>(client->app().scene()) != nullptr; }, 10));
    ASSERT_TRUE(waitFor("btn_play", 120));
    run(20);
    shot("12_back_to_title");
}

} // namespace
} // namespace orvane
