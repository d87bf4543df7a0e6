#include <gtest/gtest.h>

#include "orvane/app/TitleSceneHarness.h"
#include "orvane/game/scene/GameScene.h"

using orvane::testing::TitleSceneHarness;

namespace {

// Whole screens through real touches: each overlay opens from its title button, takes the
// input while it is up (the title's buttons beneath do not react) and closes by its button.
TEST(TitleSceneScreen, EachOverlayOpensBlocksTheTitleAndCloses) {
    struct Case {
        const char* button;
        const char* event;
        const char* overlay_instance;  // shown only by that overlay
    };
    const Case cases[] = {
        {"btn_roles", "view_roles", "desks"},
        {"btn_credits", "view_credits", "btnFeedback"},
        {"btn_leaderboard", "view_leaderboard_title", "txt_best_score"},
    };
    for (const int width : {480, 1136}) {
        for (const Case& c : cases) {
            TitleSceneHarness h(width, width == 480 ? 320 : 640);
            h.transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcd01"})");
            auto play = h.find("btn_play");
            ASSERT_TRUE(h.tap(c.button)) << c.button;
            h.transport->reply("/leaderboard", R"({"top_scores":[{"score":900,"initials":"ZED"}],
                                                  "user_score":{"best_score":900,"message":"You are 1st of 1 players"}})");
            h.frames(10);
            ASSERT_EQ(h.title->modal()->numChildren(), 1) << c.button;
            EXPECT_TRUE(h.find(c.overlay_instance)) << c.button;
            EXPECT_EQ(h.analytics->count(c.event), 1) << c.button;

            // The title's buttons lie under the overlay and do not react.
            const auto before = h.analytics->events.size();
            h.tapDevice(h.centre(*play));
            h.tapDevice(h.centre(*h.title->clip()->childByName("btn_credits")));
            EXPECT_EQ(h.analytics->events.size(), before) << c.button;
            EXPECT_EQ(h.title->modal()->numChildren(), 1) << c.button;

            ASSERT_TRUE(h.tap("btn_close")) << c.button;
            h.frames(10);
            EXPECT_EQ(h.title->modal()->numChildren(), 0) << c.button;
            EXPECT_TRUE(h.title->children().empty()) << c.button;
            EXPECT_FALSE(h.find(c.overlay_instance)) << c.button;

            // And the title answers again.
            ASSERT_TRUE(h.tap("btn_credits"));
            EXPECT_EQ(h.title->modal()->numChildren(), 1) << c.button;
        }
    }
}

} // namespace

namespace {

TEST(TitleSceneScreen, PlayStartsAGame) {
    TitleSceneHarness h;
    ASSERT_TRUE(h.tap("btn_play"));
    EXPECT_TRUE(std::dynamic_pointer_cast<orvane::GameScene>(h.app->scene()));
    EXPECT_EQ(h.analytics->count("play"), 1);
    h.frames(5);
}

} // namespace
