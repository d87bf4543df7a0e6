/*
 * Checks what a TextField reports about its text: measured size, line breaks, scroll position and
 * box, and which typed characters it accepts. Most tests build a field with one helper, change a
 * property and read the result straight back, so measurements must follow later changes of text,
 * box or leading. The typing tests also need a Stage, because a field takes characters only while
 * it holds the focus there. The last test works one level lower, laying fields out with the shared
 * text engine and reading its log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nubo/platform/display/Stage.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/vector/TextEngine.h"
#include "nubo/platform/display/TextField.h"

using namespace nubo;

namespace {

std::shared_ptr<TextField> field(const std::string& text, double size = 12, const char* font = "Lato") {
    auto f = std::make_shared<TextField>();
    f->setFont(font);
    f->setSize(size);
    f->setText(text);
    return f;
}

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    return s;
}

} // namespace

TEST(TextFieldMeasure, WidthGrowsWithTextAndScalesWithSize) {
    auto small = field("Orvane careers", 12);
    auto big = field("Orvane careers", 24);
    ASSERT_GT(small->textWidth(), 20);
    // Hinting is off, so metrics scale exactly with the size.
    EXPECT_NEAR(big->textWidth() / small->textWidth(), 2.0, 0.02);
    EXPECT_NEAR(big->textHeight() / small->textHeight(), 2.0, 0.02);
    EXPECT_GT(field("Orvane careers game", 12)->textWidth(), small->textWidth());
    EXPECT_EQ(field("", 12)->textWidth(), 0);
}

TEST(TextFieldMeasure, BoldAndTheTitleFaceMeasureDifferently) {
    auto regular = field("Leaderboard", 16, "Lato");
    auto bold = field("Leaderboard", 16, "Lato");
    bold->setBold(true);
    auto title = field("Leaderboard", 16, "Comfortaa");
    EXPECT_NE(bold->textWidth(), regular->textWidth());
    EXPECT_NE(title->textWidth(), regular->textWidth());
}

struct WrapCase {
    const char* what;
    bool multiline;
    bool wordWrap;
    int expectedLines;  // 0: more than one
};

class TextFieldWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TextFieldWrap, BreaksAtTheBoxOnlyWhenWrapping) {
    const WrapCase& c = GetParam();
    // The one explicit break gives 1 line when breaks are ignored and 2 when they are kept; only
    // wrapping at the box can push the count past 2.
    auto f = field("Serve every customer before the time bar runs out\nthen smile", 12);
    f->setBox(120, 200);
    f->setMultiline(c.multiline);
    f->setWordWrap(c.wordWrap);
    if (c.expectedLines > 0) EXPECT_EQ(f->numLines(), c.expectedLines) << c.what;
    else {
        EXPECT_GT(f->numLines(), 2) << c.what;
        // The room for text is the box less a gutter on both sides; the 0.01 allows for rounding.
        EXPECT_LE(f->textWidth(), 120 - 2 * TextField::kGutter + 0.01) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFieldWrap,
                         ::testing::Values(WrapCase{"single line ignores breaks", false, false, 1},
                                           WrapCase{"multi-line keeps breaks", true, false, 2},
                                           WrapCase{"word wrap fits the box", true, true, 0}));

TEST(TextFieldScroll, ScrollsToTheLastLine) {
    auto f = field(lines(10), 12);
    f->setMultiline(true);
    double lineH = f->lineHeight(0);
    ASSERT_GT(lineH, 0);
    // Room for three lines and a bit.
    f->setBox(200, 3.5 * lineH + 2 * TextField::kGutter);
    EXPECT_EQ(f->numLines(), 10);
    // Three of the ten lines fit and scroll positions count from 1, so the last useful top line is
    // 10 - 3 + 1 = 8.
    EXPECT_EQ(f->maxScrollV(), 8);
    EXPECT_EQ(f->scrollV(), 1);
    EXPECT_EQ(f->bottomScrollV(), 3);
    f->setScrollV(f->maxScrollV());
    EXPECT_EQ(f->scrollV(), 8);
    EXPECT_EQ(f->bottomScrollV(), 10);
    // Line indexes count from 0, unlike scroll positions: with scrollV at 8 the top line is index
    // 7.
    EXPECT_NEAR(f->scrollOffset(), f->lineTop(7), 1e-9);
    // Positions outside 1 to maxScrollV are pulled to the nearer end: 100 becomes 8 and -4 becomes
    // 1.
    f->setScrollV(100);
    EXPECT_EQ(f->scrollV(), 8);
    f->setScrollV(-4);
    EXPECT_EQ(f->scrollV(), 1);

    // Text that fits never scrolls; a scroll position past the new end follows it back.
    f->setScrollV(8);
    f->setText(lines(2));
    EXPECT_EQ(f->maxScrollV(), 1);
    EXPECT_EQ(f->scrollV(), 1);
}

TEST(TextFieldBox, WidthAndHeightResizeTheBox) {
    auto f = field("x");
    f->setWidth(150);
    f->setHeight(30);
    EXPECT_DOUBLE_EQ(f->boxWidth(), 150);
    // A width reached by stretching would also read as 150, but the scale would no longer be 1.
    EXPECT_DOUBLE_EQ(f->scaleX(), 1);
    EXPECT_DOUBLE_EQ(f->width(), 150);
    EXPECT_EQ(f->getBounds(f.get()), (Rect{0, 0, 150, 30}));
}

// A maxChars of 0 sets no limit. A restrict that starts with ^ lists the characters to refuse, so
// "^0-9" turns "a1b2" into "ab".
struct TypeCase {
    const char* what;
    const char* restrict;
    int maxChars;
    const char* typed;
    const char* result;
};

class TextFieldTyping : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TextFieldTyping, RestrictAndLimit) {
    const TypeCase& c = GetParam();
    Stage stage;
    auto f = field("");
    f->setType(TextFieldType::Input);
    f->setRestrict(c.restrict);
    f->setMaxChars(c.maxChars);
    stage.addChild(f);
    stage.setFocus(f);
    // Typing is ignored without focus, so this stops a case that would otherwise fail as if the
    // filter were at fault.
    ASSERT_TRUE(f->hasFocus());
    f->typeText(c.typed);
    EXPECT_EQ(f->text(), c.result) << c.what;
}

// In the last case each accented letter takes two UTF-8 bytes: a limit of 2 keeps two letters in
// four bytes, where counting bytes would keep just one.
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldTyping,
                         ::testing::Values(TypeCase{"letters and digits", "A-Za-z0-9", 0, "a-b!c 9", "abc9"},
                                           TypeCase{"three letters at most", "A-Za-z0-9", 3, "abcdef", "abc"},
                                           TypeCase{"no restriction", "", 0, "a b!", "a b!"},
                                           TypeCase{"negated set", "^0-9", 0, "a1b2", "ab"},
                                           TypeCase{"limit counts characters not bytes", "", 2, "\xC3\xA9\xC3\xA9\xC3\xA9",
                                                    "\xC3\xA9\xC3\xA9"}));

TEST(TextFieldInput, FocusOnlyForInputFieldsOnTheStage) {
    Stage stage;
    auto dynamicField = field("score");
    stage.addChild(dynamicField);
    stage.setFocus(dynamicField);
    EXPECT_EQ(stage.focus(), nullptr);

    auto input = field("");
    input->setType(TextFieldType::Input);
    input->typeText("ab");  // not focused: ignored
    EXPECT_EQ(input->text(), "");
    stage.setFocus(input);  // not on the stage yet
    EXPECT_EQ(stage.focus(), nullptr);

    input->setPosition(10, 10);
    input->setBox(60, 20);
    stage.addChild(input);
    // Placed at (10, 10) with a 60 by 20 box, the field covers x 10 to 70 and y 10 to 30, so the
    // first point hits it and x = 200 misses.
    EXPECT_EQ(stage.inputFieldAt({20, 15}), input);
    EXPECT_EQ(stage.inputFieldAt({200, 15}), nullptr);
    stage.setFocus(input);
    int changes = 0;
    input->onChange = [&](TextField&) { ++changes; };
    input->typeText("ab");
    input->deleteBackward();
    EXPECT_EQ(input->text(), "a");
    // One change for the typed pair and one for the deletion: letters that arrive in one call are
    // reported together.
    EXPECT_EQ(changes, 2);
    stage.setFocus(nullptr);
    EXPECT_FALSE(input->hasFocus());
}

TEST(TextFieldMeasure, LeadingAddsToTheLineStep) {
    auto f = field(lines(3), 12);
    f->setMultiline(true);
    double step = f->lineTop(1) - f->lineTop(0);
    EXPECT_GT(step, 12);  // a font height, more than the size
    f->setLeading(5);
    EXPECT_NEAR(f->lineTop(1) - f->lineTop(0), step + 5, 0.01);
}

TEST(TextFieldMeasure, OnlyTheShippedFacesAreUsed) {
    // A face the game does not ship falls back to a shipped one, whatever the machine has.
    double other = field("Leaderboard", 16, "DejaVu Sans")->textWidth();
    double lato = field("Leaderboard", 16, "Lato")->textWidth();
    double comfortaa = field("Leaderboard", 16, "Comfortaa")->textWidth();
    // Widths compare exactly because the same face at the same size measures the same; which of
    // the two stands in is left open.
    EXPECT_TRUE(other == lato || other == comfortaa) << other << " " << lato << " " << comfortaa;
}

// A face the shipped fonts lack draws with another face: the log says once which, and where
// it was looked for, instead of leaving boxes or a different look unexplained.
TEST(TextFieldFonts, AMissingFaceIsNamedOnceWithTheFoldersSearched) {
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    nubo::TextField field;
    field.setFont("No Such Face");
    field.setText("hello");
    // Repeated layouts of the same field must not repeat the message.
    for (int i = 0; i < 3; ++i) nubo::TextEngine::shared().layout(field);
    field.setFont("Lato");
    nubo::TextEngine::shared().layout(field);
    nubo::DiagnosticOutput::setCurrent(nullptr);
    int named = 0;
    for (const auto& line : log->lines) {
        if (line.find("No Such Face") == std::string::npos) continue;
        ++named;
        EXPECT_NE(line.find(nubo::TextEngine::shared().fontDirectories().front()), std::string::npos) << line;
    }
    EXPECT_EQ(named, 1);
}
