// Every screen and the first frame of every role's mini game, at a phone, a 4:3 tablet and a
// wide screen: nothing to read or touch off the stage or under the time bar, text legible at
// 480 x 320, and no black bar where a backdrop stops short. The mini games come from the
// factory by role, so a newly registered game is checked as soon as it exists.
// Shots go to $ORVANE_SHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "nubo/simple/App.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/minigames/MiniGame.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/MiniGameHarness.h"
#include "support/LayoutCheck.h"
#include "support/WholeRunFixture.h"

namespace orvane {
namespace {

// Sizes are in pixels. A width of exactly 480 also switches on the readable-text check in both
// suites, so replacing the 480 entry would silently drop that check.
struct Size {
    int width, height;
};
// Both parameterised suites below run over this list, and each entry becomes the suffix of a test
// name through sizeName. Entries must therefore differ, since gtest refuses two parameters with
// the same name.
const Size SIZES[] = {{480, 320}, {1136, 640}, {1024, 768}, {1920, 1080}, {2000, 900}};

// The result, such as 480x320, goes into gtest parameter names as well as file names, so it has to
// stay within letters, digits and underscores.
std::string sizeName(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// An unset variable and an empty one both give an empty path, which callers take as "save
// nothing". With the directory /tmp/shots, the name layout_title_480x320 becomes
// /tmp/shots/layout_title_480x320.png.
std::string shotFile(const std::string& name) {
    const char* dir = std::getenv("ORVANE_SHOT_DIR");
    if (!dir || !*dir) return {};
    return (std::filesystem::path(dir) / (name + ".png")).string();
}

// One role per mini game kind the roles name.
std::vector<const Job*> oneRolePerGame() {
    std::vector<const Job*> out;
    std::set<std::string> seen;
    for (const Job* job : Job::allJobs()) {
        // insert().second is true only the first time a kind is met, so the earliest role in
        // allJobs order stands for its game, and later roles that share the game are passed over.
        if (seen.insert(job->minigame).second) out.push_back(job);
    }
    return out;
}

class MiniGameLayout : public ::testing::TestWithParam<Size> {};

TEST_P(MiniGameLayout, FirstFrameOfEveryRolesGameFitsTheStage) {
    const Size size = GetParam();
    // Reports are gathered across all games and judged once at the end, so one bad layout does not
    // hide the others. Only a missing game stops the loop.
    std::string failures;
    for (const Job* job : oneRolePerGame()) {
        auto made = MiniGameFactory::create(*job);
        ASSERT_NE(made, nullptr) << "no game for " << job->minigame;
        testing::MiniGameHarness h(1, size.width, size.height);
        auto game = h.start(made, 1, job->id);
        h.frame();
        const std::string where = job->minigame + " at " + sizeName(size);
        testsupport::LayoutCheck check(where, size.width, size.height, nubo::App::screen().display_scale_factor);
        check.expectTimeBar();
        if (size.width == 480) check.expectReadableText();
        check.checkTree(*h.stage);
        check.checkTouchAreas();
        nubo::CairoRenderer renderer(size.width, size.height);
        // Opaque black behind the stage makes any strip the backdrop leaves uncovered come out
        // black, which is what the edge check is there to find.
        renderer.setBackground(0xFF000000);
        nubo::CairoRenderer::installAsBitmapDrawer();
        renderer.render(*h.stage);
        // The edge check reads finished pixels through this callback, so render has to come before
        // it.
        check.checkEdges([&](int x, int y) { return renderer.pixel(x, y); });
        const std::string& game_name = job->minigame;
        if (const auto file = shotFile("layout_" + game_name + "_" + sizeName(size)); !file.empty())
            renderer.savePng(file);
        failures += check.report();
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

// The fail play-out every game shows when its time runs out: its words read against the scene.
TEST(MiniGamePlayOut, ResultTextsReadAgainstTheirBackdrop) {
    std::string failures;
    for (const Job* job : oneRolePerGame()) {
        auto made = MiniGameFactory::create(*job);
        ASSERT_NE(made, nullptr) << "no game for " << job->minigame;
        // The play-out is judged only at the smallest size, with a display scale of 1 to match.
        testing::MiniGameHarness h(1, 480, 320);
        auto game = h.start(made, 1, job->id);
        const std::string& name = job->minigame;
        // Past the time bar, into the play-out, a few frames in so its words are up.
        ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 1200)) << name << " never timed out";
        h.frames(15);
        testsupport::LayoutCheck check(name + " fail play-out", 480, 320, 1);
        nubo::CairoRenderer renderer(480, 320);
        renderer.setBackground(0xFF000000);
        nubo::CairoRenderer::installAsBitmapDrawer();
        // The check draws the stage itself through the first callback and samples it through the
        // second. Invalidating before each render makes the pixels follow the stage as it stands
        // at that call and not an earlier drawing.
        check.checkContrast(*h.stage, [&] { renderer.invalidate(); renderer.render(*h.stage); },
                            [&](int x, int y) { return renderer.pixel(x, y); });
        if (const auto file = shotFile("playout_fail_" + name); !file.empty()) {
            // Drawn afresh after the contrast check, so the saved picture shows the current stage
            // and not whatever the check rendered last.
            renderer.invalidate();
            renderer.render(*h.stage);
            renderer.savePng(file);
        }
        failures += check.report();
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MiniGameLayout, ::testing::ValuesIn(SIZES),
                         [](const auto& p) { return sizeName(p.param); });

// The screens of a whole run, through real touches, each checked as it is shown.
class ScreenLayout : public testsupport::WholeRunFixture, public ::testing::WithParamInterface<Size> {
protected:
    // GetParam can be used this early because gtest sets the parameter before it constructs the
    // fixture.
    ScreenLayout() : WholeRunFixture("screen_layout", 7, {}, 0, GetParam().width, GetParam().height) {}

    // Polls for an object by name and gives false when the limit passes first, so callers wrap it
    // in ASSERT_TRUE to stop at the screen that never came.
    bool waitFor(const char* name, int limit = 900) {
        return until([&] { return find(name) != nullptr; }, limit);
    }

    // Checks the screen as it is now: first the display tree and touch areas, then the composed
    // picture's edges. Faults are added to the failures member and do not end the run, so the
    // later screens are still visited.
    void check(const std::string& screen, bool minigame = false) {
        const std::string where = screen + " at " + sizeName(GetParam());
        testsupport::LayoutCheck c(where, W, H, nubo::App::screen().display_scale_factor);
        if (minigame) c.expectTimeBar();
        if (W == 480) c.expectReadableText();
        // The object named bird is exempted from the crossing rule; everything else on the screen
        // remains bound by it.
        c.allowCrossing("bird");
        c.checkTree(*client->stage());
        c.checkTouchAreas();
        // The surface is read just below, so it must first be composed from the current stage.
        composer->compose(client.get());
        SDL_Surface* s = composer->surface();
        c.checkEdges([s](int x, int y) {
            // Pitch is the row length in bytes and may include padding, so rows are stepped in
            // bytes and only then indexed as 32-bit pixels. With a pitch of 1920, pixel (10, 2)
            // starts at byte 2 * 1920 + 10 * 4 = 3880.
            const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
            return reinterpret_cast<const std::uint32_t*>(row)[x];
        });
        if (const auto file = shotFile("layout_" + screen + "_" + sizeName(GetParam())); !file.empty())
            composer->savePng(file);
        failures += c.report();
    }
    // False means there was no close button to tap. After a tap the run goes on a little so the
    // overlay is gone before the next button is looked for.
    bool closeOverlay() {
        if (!tap("btn_close")) return false;
        run(15);
        return true;
    }

    std::string failures;
};

// One continuous run, where each step starts from the screen the step before left behind. Moving
// or removing a step changes what the later ones find.
TEST_P(ScreenLayout, EveryScreenOfARunFitsTheStage) {
    // Kept to a single step so that the loading screen is caught before the title replaces it.
    run(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<LoadingScene>(client->app().scene())) << "no loading screen first";
    check("loading");
    ASSERT_TRUE(waitFor("btn_play", 600));
    run(30);
    check("title");
    transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcd01"})");
    const struct {
        const char* button;
        const char* screen;
    } overlays[] = {{"btn_roles", "roles"}, {"btn_credits", "credits"}, {"btn_leaderboard", "leaderboard"}};
    for (const auto& o : overlays) {
        ASSERT_TRUE(tap(o.button)) << o.button;
        // The result is ignored on purpose of the shared loop: all three overlays go through the
        // same lines, whether or not one of them has a leaderboard request waiting.
        transport->reply("/leaderboard", R"({"top_scores":[{"score":900,"initials":"ZED"},{"score":450,"initials":"AAA"}],
                                            "user_score":{"best_score":450,"message":"You are 2nd of 2 players"}})");
        run(20);
        check(o.screen);
        ASSERT_TRUE(closeOverlay()) << o.screen;
    }

    ASSERT_TRUE(tap("btn_play"));
    ASSERT_TRUE(waitFor("btnSkipIntro", 90));
    run(50);  // the Skip button slides in last
    check("instructions");
    ASSERT_TRUE(tap("btnSkipIntro"));
    ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 60));
    run(45 + 40);
    check("field");

    // Win some, pause once, lose three: the field with results, then the end of the run.
    const std::string plan = "WWWLWWLL";
    // Wins fall at 0, 1, 2, 4 and 5 and losses at 3, 6 and 7. The third loss is the last letter,
    // so the run must not end before the loop does.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // The succeed button doubles as the sign that a mini game is up: its appearance starts a
        // turn, and its disappearance ends a lost one.
        ASSERT_TRUE(waitFor("btn_succeed", 1500)) << "no mini game " << i;
        run(10);
        if (i == 0) check("minigame_in_run", true);
        if (plan[i] == 'W') {
            ASSERT_TRUE(tap("btn_succeed"));
            run(8);
        } else {
            if (i == 3) {
                ASSERT_TRUE(tap("btn_pause"));
                run(12);
                check("pause");
                ASSERT_TRUE(tap("btn_resume"));
                // The game has to be running again before the wait below, which relies on the mini
                // game's time running out.
                ASSERT_TRUE(until([&] { return !game()->paused(); }, 10));
            }
            // A loss is made by touching nothing until the mini game goes away by itself.
            ASSERT_TRUE(until([&] { return find("btn_succeed") == nullptr; }, 400));
        }
        if (i == 5) {
            // Index 5 is the last win, with one loss so far, so the field can be seen with mixed
            // results while the run is still alive. No current job means the mini game has been
            // left.
            ASSERT_TRUE(until([&] { return !game()->currentMiniGameJob(); }, 60));
            run(45);
            check("field_results");
        }
    }
    ASSERT_TRUE(until([&] { return game()->waveSequence()->gameover(); }, 60));
    ASSERT_TRUE(waitFor("txt_initials", 120));
    run(10);
    check("initials");
    ASSERT_TRUE(tap("btn_continue"));
    ASSERT_TRUE(waitFor("btn_leaderboard", 30));
    // Repeats until reply returns false, so several waiting identity requests are all answered
    // before the score submission is.
    while (transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abc999"})")) {
    }
    transport->reply("leaderboard/submit",
                     R"({"top_scores":[{"score":900,"initials":"ZED"},{"score":450,"initials":"AAA"}],"user_score":{"best_score":450,"message":"You are 2nd of 2 players"}})");
    run(60);
    check("gameover");
    ASSERT_TRUE(tap("btn_leaderboard"));
    run(15);
    check("gameover_leaderboard");
    EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout, ::testing::ValuesIn(SIZES),
                         [](const auto& p) { return sizeName(p.param); });

} // namespace
} // namespace orvane
