/*
 * Steps easing curves frame by frame and compares the progress after each step with a table. One
 * step() belongs to one frame and returns false once the curve has run out, unless the curve
 * repeats. The same parameterised test covers the computed curves and a custom list.
 */
#include "nubo/tween/Easing.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace nubo {
namespace {

struct CurveCase {
    const char* name;
    Easing easing;
    std::vector<double> values;
    friend std::ostream& operator<<(std::ostream& o, const CurveCase& c) { return o << c.name; }
};

class Curves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(Curves, StepsThroughTheValuesThenStops) {
    // A copy is stepped, because the parameter itself is constant.
    Easing e = GetParam().easing;
    // A custom list has no meaningful value before its first step.
    if (std::string(GetParam().name) != "custom") {
        EXPECT_DOUBLE_EQ(e.transition(), 0.0);
    }
    for (double v : GetParam().values) {
        ASSERT_TRUE(e.step());
        EXPECT_NEAR(e.transition(), v, 1e-12);
        EXPECT_NEAR(e.inverse(), 1 - v, 1e-12);
    }
    // The refused step leaves the last value in place.
    EXPECT_FALSE(e.step());
    EXPECT_NEAR(e.transition(), GetParam().values.back(), 1e-12);
}

// With four frames, easeIn gives (1/4)² = 0.0625 first and easeOut gives 1 - (3/4)² = 0.4375.
INSTANTIATE_TEST_SUITE_P(
    Four, Curves,
    ::testing::Values(CurveCase{"linear", Easing::linear(4), {0.25, 0.5, 0.75, 1}},
                      CurveCase{"easeIn", Easing::easeIn(4), {0.0625, 0.25, 0.5625, 1}},
                      CurveCase{"easeOut", Easing::easeOut(4), {0.4375, 0.75, 0.9375, 1}},
                      CurveCase{"easeInOut", Easing::easeInOut(4), {0.125, 0.5, 0.875, 1}},
                      CurveCase{"custom", Easing::custom({0.8, 0.95, 1.1, 1.05, 1.05, 1}),
                                {0.8, 0.95, 1.1, 1.05, 1.05, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Easing, RepeatingCurveStartsOverAfterTheLastFrame) {
    Easing e = Easing::linear(2);
    e.setRepeats(true);
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(e.step());
        seen.push_back(e.transition());
    }
    // After 1 comes 0.5 and not 0, so a new round costs no extra frame.
    EXPECT_EQ(seen, (std::vector<double>{0.5, 1, 0.5, 1, 0.5}));
}

} // namespace
} // namespace nubo
