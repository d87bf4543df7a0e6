/*
 * Guards the contract between the drawn assets and the code that looks things up in them by name.
 * The real art directory is loaded once for the suite, and each test makes fresh clips from that
 * shared library, so moving one clip to another frame does not affect the next test. Checks cover
 * names, types, frame counts and measured sizes, so a redraw that keeps these passes whatever it
 * looks like.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"

namespace {

// The art the title screen and its overlays make by name, as an artist may redraw it: every
// symbol, instance, frame count and width the code relies on.
class TitleSceneArt : public ::testing::Test {
protected:
    // Runs once before the first test in the suite, not before each one. The path climbs two
    // levels from the fixtures directory to reach assets/art.
    static void SetUpTestSuite() {
        library = new nubo::ArtLibrary();
        library->loadDirectory(std::filesystem::path(ORVANE_TEST_FIXTURES) / ".." / ".." / "assets" / "art");
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    static nubo::ArtLibrary* library;
};
nubo::ArtLibrary* TitleSceneArt::library = nullptr;

TEST_F(TitleSceneArt, SymbolsHoldTheInstancesTheCodeUses) {
    struct Case {
        const char* symbol;
        std::vector<const char*> instances;  // dotted paths
    };
    // An empty instance list still checks something: the symbol itself must exist.
    const Case cases[] = {
        {"TitleClip", {"btn_play", "btn_leaderboard", "btn_roles", "btn_credits", "leaderboard_fail", "bird.txt_unlock",
                       "unlock_progress", "meet_alert"}},
        {"LeaderboardClip", {"btn_close", "txt_message", "txt_best_score"}},
        {"LeaderboardEntryClip", {"txt_position", "txt_score", "txt_initials"}},
        {"RolesClip", {"btn_close", "scrollbar"}},
        {"RolesHeaderClip", {}},
        {"RolesJobClip", {"txt_name", "txt_description", "txt_unlock", "txt_available", "desks", "bg_blue", "btn_more"}},
        {"AboutClip", {"btn_close", "arrow", "scrollbar"}},
        {"AboutContentClip", {"btnExpandGroup", "btnCollapseGroup", "btnFeedback", "footer"}},
        {"TCs_Android", {}},
        {"TCs_Web", {}},
    };
    for (const Case& c : cases) {
        auto clip = library->create(c.symbol);
        ASSERT_TRUE(clip) << c.symbol;
        // EXPECT lets one run list every missing instance of a symbol. A dotted path goes through
        // a child, so bird.txt_unlock is looked up inside bird.
        for (const char* path : c.instances) EXPECT_TRUE(clip->find(path)) << c.symbol << "." << path;
    }
    for (const char* button : {"btn_play", "btn_leaderboard", "btn_roles", "btn_credits"}) {
        // The typed lookup fails if the name exists but is not a Clip, and the two-frame test
        // below needs one.
        auto b = library->create("TitleClip")->findAs<nubo::Clip>(button);
        ASSERT_TRUE(b) << button;
        EXPECT_EQ(b->totalFrames(), 2) << button;
    }
    for (const char* text : {"bird.txt_unlock", "unlock_progress"})
        EXPECT_TRUE(library->create("TitleClip")->findAs<nubo::TextField>(text)) << text;
}

TEST_F(TitleSceneArt, OverlaysAre568WideAndDesksHaveAFramePerRole) {
    for (const char* symbol : {"LeaderboardClip", "RolesClip", "AboutClip"}) {
        auto clip = library->create(symbol);
        // Measured in the clip's own coordinates, so where it is placed or how it is scaled does
        // not count. The width must be 568, not merely close to it.
        EXPECT_DOUBLE_EQ(clip->getBounds(clip.get()).width, 568) << symbol;
    }
    auto desks = library->create("RolesJobClip")->childAs<nubo::Clip>("desks");
    ASSERT_TRUE(desks);
    EXPECT_EQ(desks->totalFrames(), 15);
    // Each frame draws its own desk.
    for (int f = 1; f <= 15; ++f) {
        // Frames count from 1, so the loop runs from 1 to 15 inclusive. Exactly one child on each
        // rules out both an empty frame and desks left stacked from another.
        desks->gotoAndStop(f);
        EXPECT_EQ(desks->numChildren(), 1) << f;
    }
}

TEST_F(TitleSceneArt, TermsCollapseOnFrameOneAndNameTheirPlatform) {
    struct Case {
        const char* symbol;
        const char* platform;
    };
    for (const Case c : {Case{"TCs_Android", "Android"}, Case{"TCs_Web", "Web"}}) {
        auto terms = library->create(c.symbol);
        ASSERT_EQ(terms->totalFrames(), 2) << c.symbol;
        // Bounds depend on the frame shown, so the frame is chosen before each measurement: 1 is
        // collapsed, 2 is expanded.
        terms->gotoAndStop(1);
        const double collapsed = terms->getBounds(terms.get()).height;
        // The feedback button goes 190 below the collapsed terms' top.
        EXPECT_LT(collapsed, 170) << c.symbol;
        terms->gotoAndStop(2);
        // The expanded terms must be more than 300 taller. If the collapsed height were 160,
        // anything up to 460 would fail.
        EXPECT_GT(terms->getBounds(terms.get()).height, collapsed + 300) << c.symbol;
        // Fetched while frame 2 is showing, since the full text belongs to the expanded state.
        auto text = terms->childAs<nubo::TextField>("txt_terms");
        ASSERT_TRUE(text) << c.symbol;
        // The platform name is looked for inside a phrase, such as "the Android version", so terms
        // swapped between the two symbols would be caught.
        EXPECT_NE(text->text().find(std::string("the ") + c.platform + " version"), std::string::npos) << c.symbol;
        EXPECT_NE(text->text().find("remove"), std::string::npos) << c.symbol;
        // The whole text fits its box.
        EXPECT_LE(text->textHeight(), text->boxHeight()) << c.symbol;
    }
}

} // namespace
