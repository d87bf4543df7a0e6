// The game scene's art as the code uses it: symbols, instance paths, frame counts and labels.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/PngDecoder.h"
#include "nubo/platform/display/TextField.h"
#include "orvane/minigames/MiniGameHarness.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// Tests share one process-wide art library, so a test must not change what it holds. The clips
// they move about are created by make() from that library.
class GameArt : public ::testing::Test {
protected:
    void SetUp() override {
        auto& art = nubo::ArtLibrary::shared();
        // GameClip stands for the whole set: when it is present the library is kept, which saves
        // loading the directory for each test. When it is missing, the library is emptied first so
        // that no leftovers mix with the fresh load.
        if (!art.has("GameClip")) {
            art.clear();
            art.loadDirectory(MiniGameHarness::artDirectory());
        }
    }
    static std::shared_ptr<nubo::Clip> make(const std::string& symbol) { return nubo::ArtLibrary::shared().create(symbol); }
};

// One symbol and the dotted instance paths that must resolve inside it. An empty path list still
// checks that the symbol itself can be created.
struct Uses {
    const char* symbol;
    std::vector<const char*> paths;
};

class ArtInstances : public GameArt, public ::testing::WithParamInterface<Uses> {};

TEST_P(ArtInstances, HoldWhatTheCodeLooksFor) {
    auto clip = make(GetParam().symbol);
    ASSERT_NE(clip, nullptr) << GetParam().symbol;
    // EXPECT and not ASSERT, so one run reports all missing paths of a symbol. The null check
    // above has to be an ASSERT because the clip is dereferenced here.
    for (const char* path : GetParam().paths) EXPECT_NE(clip->find(path), nullptr) << GetParam().symbol << " " << path;
}

// The symbol doubles as the test's name suffix. Google Test needs those suffixes to be unique and
// free of dots and spaces, so give a symbol one row and add further paths to that row.
INSTANTIATE_TEST_SUITE_P(
    Table, ArtInstances,
    ::testing::Values(
        Uses{"GameClip", {"header", "header.txt_score", "header.txt_progress", "header.life1", "header.life2", "header.life3", "btn_pause"}},
        Uses{"InstructionsClip",
             {"modal", "instructionsGroup", "pageNavigation", "btnSkipIntro", "instructionsGroup.InstructionCard01.animation",
              "instructionsGroup.InstructionCard02.animation", "instructionsGroup.InstructionCard03.animation",
              "instructionsGroup.InstructionCard04.animation", "instructionsGroup.InstructionCard05.animation",
              "instructionsGroup.InstructionCard06.animation"}},
        Uses{"PauseClip", {"menu_clip", "menu_clip.btn_resume", "menu_clip.btn_quit", "menu_clip.btn_audio"}},
        Uses{"EnterInitialsClip", {"txt_initials", "txt_score", "btn_continue"}},
        Uses{"GameoverClip",
             {"top.txt_score", "top.txt_best_score", "top.txt_standing", "bottom.btn_continue", "bottom.btn_crm",
              "bottom.btn_leaderboard", "bottom.btn_facebook", "bottom.btn_twitter", "bottom.leaderboard_fail",
              "bottom.MinigamesIcon", "bottom.CharacterIcon", "bottom.CustomerIcon"}},
        Uses{"Procurement_MiniGame", {"object_parent", "txt_list1", "txt_list2", "txt_list3", "tick1", "tick2", "tick3"}},
        Uses{"Procurement_Success", {"door"}}, Uses{"Procurement_Fail", {}}, Uses{"Digital_Present", {}},
        Uses{"Digital_Future", {}}, Uses{"Digital_Instructions", {}}, Uses{"Digital_Success", {}},
        Uses{"Digital_Fail", {}},
        Uses{"IT_Minigame", {"bar", "txt_source"}},
        Uses{"Finance_Minigame", {"character", "books", "books.books", "txt_instruction"}},
        Uses{"Finance_Success", {"books"}},
        Uses{"EA_Minigame", {"key1", "key2", "key3", "key4", "key5", "key6"}},
        Uses{"Corporate_Minigame", {"char1", "char2", "char3", "char4", "char5"}},
        Uses{"Managed_Minigame",
             {"piece1", "piece2", "piece3", "shop", "shop.position1", "shop.position2", "shop.position3"}},
        Uses{"Managed_Success", {"shop.position1", "shop.position2", "shop.position3"}},
        Uses{"Managed_Fail", {"shop.position1", "shop.position2", "shop.position3"}}),
    [](const ::testing::TestParamInfo<Uses>& p) { return std::string(p.param.symbol); });

// A symbol with the exact length of its timeline. Code that picks a state by frame number depends
// on these counts, so adding or removing a frame in the art has to be matched here.
struct Frames {
    const char* symbol;
    int frames;
};

class ArtFrames : public GameArt, public ::testing::WithParamInterface<Frames> {};

TEST_P(ArtFrames, HaveTheirFrameCounts) {
    auto clip = make(GetParam().symbol);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->totalFrames(), GetParam().frames);
}

// Some counts tie in with other tests: JobNameBubble has 15 frames because a role is shown on
// frame id + 1, so id 14 lands on the last one, and PageNavigation has 6 for the six instruction
// cards. A symbol may appear once, since it names the test.
INSTANTIATE_TEST_SUITE_P(Table, ArtFrames,
                         ::testing::Values(Frames{"JobNameBubble", 15}, Frames{"MinigamesIcon", 7}, Frames{"CharacterIcon", 5},
                                           Frames{"CustomerIcon", 10}, Frames{"PageNavigation", 6}, Frames{"AudioButton", 4},
                                           Frames{"PauseButton", 2}, Frames{"EA_Bubble", 6},
                                           Frames{"Managed_Place", 6}),
                         [](const ::testing::TestParamInfo<Frames>& p) { return std::string(p.param.symbol); });

TEST_F(GameArt, NameBubbleNamesEachRoleOnItsFrame) {
    auto bubble = make("JobNameBubble");
    for (const Job* job : Job::allJobs()) {
        // Frames count from 1 while job ids can be 0, hence the + 1: id 0 is shown on frame 1.
        bubble->gotoAndStop(job->id + 1);
        // Looked up again after each jump, since a frame may carry a text field of its own.
        auto name = bubble->childAs<nubo::TextField>("txt_name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), job->name);
    }
}

TEST_F(GameArt, InitialsFieldTakesThreeLettersOrDigits) {
    auto field = make("EnterInitialsClip")->childAs<nubo::TextField>("txt_initials");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isInput());
    EXPECT_EQ(field->maxChars(), 3);
    // The ranges admit both letter cases and digits, and leave out spaces and punctuation.
    EXPECT_EQ(field->restrict(), "A-Za-z0-9");
}

// Frame numbers start at 1, so a result above 0 means that the label exists. Renaming a label in
// the art fails here.
TEST_F(GameArt, PlayoutsEndAtTheirLabels) {
    EXPECT_GT(make("Corporate_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_GT(make("Managed_Success")->frameOfLabel("SuccessEnd"), 0);
    EXPECT_GT(make("Managed_Fail")->frameOfLabel("FailEnd"), 0);
}

TEST_F(GameArt, InstructionCardsStandStillOnFrameOneAndMoveFromFrameTwo) {
    auto group = make("InstructionsClip")->childAs<nubo::Clip>("instructionsGroup");
    for (int i = 1; i <= 6; ++i) {
        auto animation = group->findAs<nubo::Clip>("InstructionCard0" + std::to_string(i) + ".animation");
        ASSERT_NE(animation, nullptr);
        // A demonstration that starts on frame 2 needs at least one more frame to move to.
        EXPECT_GT(animation->totalFrames(), 2) << i;
        animation->gotoAndPlay(2);
        // Advances past the end of the timeline: a 20-frame clip gets 23 steps from frame 2,
        // enough to pass frame 20 and come round. A stop on the way would leave the clip no longer
        // playing.
        for (int f = 0; f < animation->totalFrames() + 3; ++f) animation->advance();
        EXPECT_TRUE(animation->isPlaying()) << "card " << i << " loops its demonstration";
    }
}

TEST_F(GameArt, EveryShareSubjectHasItsPictureSymbolAndBakedBitmap) {
    // The pictures are looked for next to the binary directory, in game/share.
    const auto baked = std::filesystem::path(ORVANE_BIN_DIR) / ".." / "game" / "share";
    for (const Job* job : Job::allJobs()) {
        // Both outcomes of a run have their own picture name, so a job is checked twice.
        for (const auto& name : {job->getShareImage(true), job->getShareImage(false)}) {
            EXPECT_TRUE(nubo::ArtLibrary::shared().has(name)) << name;
            EXPECT_TRUE(nubo::ArtLibrary::shared().has("SharePicture_" + name)) << name;
            // The bitmaps are checked only where that directory exists; without it the symbols
            // above are still verified.
            if (!std::filesystem::is_directory(baked)) continue;
            const auto png = baked / (name + ".png");
            // From here a failure has to end the test, because the next steps read and decode the
            // file.
            ASSERT_TRUE(std::filesystem::exists(png)) << png;
            std::ifstream in(png, std::ios::binary);
            // The extra parentheses around the first iterator keep the compiler from reading this
            // line as a function declaration.
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto image = nubo::PngDecoder::decode(bytes);
            ASSERT_TRUE(image) << png;
            // The size is exact, so a picture baked at another scale fails even if its proportions
            // are right.
            EXPECT_EQ(image->width, 1200);
            EXPECT_EQ(image->height, 630);
        }
    }
}

// A button's label sits beside its icon and inside its face; a longer label (the sound switch
// reads "SOUND OFF") must not run into the icon.
struct LabelledButton {
    const char* symbol;
    int frame;
    const char* icon;
    const char* label;
};

class ButtonLabels : public GameArt, public ::testing::WithParamInterface<LabelledButton> {};

// Measures the drawn text and not the text field's box, which may be wider than its words and
// overlap the icon harmlessly.
TEST_P(ButtonLabels, ClearTheIconAndStayOnTheFace) {
    const auto& c = GetParam();
    auto button = make(c.symbol);
    ASSERT_NE(button, nullptr);
    // The jump comes before the lookups, so the children found are those of the frame under test.
    button->gotoAndStop(c.frame);
    auto icon = button->childByName(c.icon);
    auto face = button->childByName("face");
    auto label = button->childAs<nubo::TextField>(c.label);
    ASSERT_TRUE(icon && face && label);
    // Both boxes are taken in the button's own coordinates, the space in which its direct child's
    // x() is given too. Mixing spaces would make the comparisons meaningless.
    const auto icon_box = icon->getBounds(button.get());
    const auto face_box = face->getBounds(button.get());
    // Centred text: its ink starts half the spare room into the box.
    const double ink_left = label->x() + (label->width() - label->textWidth()) / 2;
    // For example, a label at x 30, 60 wide, with 40 of text has its ink from 30 + 10 = 40 to 80.
    const double ink_right = ink_left + label->textWidth();
    // At least 2 units must stay free after the icon; ink starting at 40 allows an icon whose
    // right edge is at 38 or less.
    EXPECT_GE(ink_left, icon_box.x + icon_box.width + 2) << "\"" << label->text() << "\" touches the icon";
    // At least 4 units must stay free before the face's right edge; ink ending at 80 needs that
    // edge at 84 or more.
    EXPECT_LE(ink_right, face_box.x + face_box.width - 4) << "\"" << label->text() << "\" runs off the face";
}

// AudioButton is listed four times: frames 1 and 2 use the icon_on pair, frames 3 and 4 the
// icon_off pair with its own label.
INSTANTIATE_TEST_SUITE_P(Table, ButtonLabels,
                         ::testing::Values(LabelledButton{"AudioButton", 1, "icon_on", "txt_label"},
                                           LabelledButton{"AudioButton", 2, "icon_on", "txt_label"},
                                           LabelledButton{"AudioButton", 3, "icon_off", "txt_label_off"},
                                           LabelledButton{"AudioButton", 4, "icon_off", "txt_label_off"},
                                           LabelledButton{"TitleLeaderboardButton", 1, "icon", "txt_label"},
                                           LabelledButton{"TitleRolesButton", 1, "icon", "txt_label"},
                                           LabelledButton{"AboutFeedbackButton", 1, "icon", "txt_label"}),
                         [](const ::testing::TestParamInfo<LabelledButton>& p) {
                             // The symbol alone would repeat for AudioButton, and test names must
                             // be unique, so the frame is added.
                             return std::string(p.param.symbol) + "_frame" + std::to_string(p.param.frame);
                         });

} // namespace
} // namespace orvane
