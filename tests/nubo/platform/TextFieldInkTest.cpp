// What a text field measures against what the renderer draws: a box sized from textHeight must
// hold the drawn text, and scrolling must show whole lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/TextField.h"

using namespace nubo;

namespace {

// First and last device rows holding any drawn pixel; -1 when none.
struct Rows {
    int first = -1, last = -1;
};
Rows inkRows(const CairoRenderer& r) {
    Rows rows;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.pixel(x, y) >> 24) {
                if (rows.first < 0) rows.first = y;
                rows.last = y;
                break;
            }
    return rows;
}

Rows draw(const std::shared_ptr<TextField>& field, int heightPx, double scale) {
    auto root = std::make_shared<DisplayContainer>();
    root->addChild(field);
    CairoRenderer r(static_cast<int>(field->boxWidth() * scale) + 4, heightPx, scale);
    r.render(*root);
    return inkRows(r);
}

struct InkCase {
    const char* what;
    const char* text;
    bool wrap;
    double leading;
    int lines;
};

class TextFieldInk : public ::testing::TestWithParam<InkCase> {};

// The last line ends in descenders, so its ink reaches the bottom of the line's box.
constexpr const char* kOneLine = "Apply today, jump gaps";
constexpr const char* kFiveLines = "Queue up at the desk and play every quick job before the bar runs empty, jump gaps";

} // namespace

TEST_P(TextFieldInk, BoxSizedFromTextHeightHoldsTheDrawnText) {
    const InkCase& c = GetParam();
    for (double scale : {1.0, 2.0}) {
        auto f = std::make_shared<TextField>();
        f->setSize(20);
        f->setMultiline(true);
        f->setWordWrap(c.wrap);
        f->setLeading(c.leading);
        f->setBox(c.wrap ? 190 : 400, 100);
        f->setText(c.text);
        ASSERT_EQ(f->numLines(), c.lines) << c.what;
        const double fitted = f->textHeight() + 2 * TextField::kGutter;
        f->setBox(f->boxWidth(), fitted);
        EXPECT_EQ(f->maxScrollV(), 1) << c.what;
        EXPECT_EQ(f->bottomScrollV(), c.lines) << c.what;

        // Drawn into a surface far taller than the box: the ink ends where the text was measured
        // to end (descenders reach the line's bottom), not a line step further.
        Rows rows = draw(f, static_cast<int>((fitted + 60) * scale), scale);
        ASSERT_GE(rows.last, 0) << c.what;
        const double inkBottom = (rows.last + 1) / scale;
        EXPECT_NEAR(inkBottom, TextField::kGutter + f->textHeight(), 1.5) << c.what << " at x" << scale;
        EXPECT_LE(inkBottom, fitted + 1e-9) << c.what << " at x" << scale;
        EXPECT_GE(rows.first / scale, 0.0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFieldInk,
                         ::testing::Values(InkCase{"one line", kOneLine, false, 0, 1},
                                           InkCase{"one line with leading", kOneLine, false, 1.5, 1},
                                           InkCase{"five wrapped lines", kFiveLines, true, 0, 5},
                                           InkCase{"five wrapped lines with leading", kFiveLines, true, 1.5, 5},
                                           InkCase{"five wrapped lines with wide leading", kFiveLines, true, 12, 5}));

TEST(TextFieldInkScroll, LastScrollShowsTheLastLineWhole) {
    for (double leading : {0.0, 1.5, 12.0}) {
        auto f = std::make_shared<TextField>();
        f->setSize(20);
        f->setMultiline(true);
        f->setLeading(leading);
        f->setText("one\ntwo\nthree\nfour\nfive jumpy");
        const double step = f->lineTop(1) - f->lineTop(0);
        // Two whole lines and most of a third fit.
        f->setBox(200, 2 * TextField::kGutter + f->lineHeight(0) + step * 1.8);
        ASSERT_EQ(f->numLines(), 5);
        EXPECT_EQ(f->maxScrollV(), 4) << leading;
        f->setScrollV(f->maxScrollV());
        EXPECT_EQ(f->bottomScrollV(), 5) << leading;

        // What shows is the last line, ending where measured, inside the box.
        Rows rows = draw(f, static_cast<int>(f->boxHeight()) + 40, 1.0);
        ASSERT_GE(rows.last, 0);
        const double lastBottom =
            TextField::kGutter + f->lineTop(4) + f->lineHeight(4) - f->scrollOffset();
        EXPECT_NEAR(rows.last + 1, lastBottom, 1.5) << leading;
        EXPECT_LE(lastBottom, f->boxHeight() - TextField::kGutter + 1e-6) << leading;
    }
}
