/*
 * Feeds KeyboardTilt held arrow keys and steps it frame by frame, checking that the lean grows to
 * 0.5 either way and returns to 0.
 */
#include "nubo/platform/host/KeyboardTilt.h"

#include <gtest/gtest.h>

namespace nubo {
namespace {

TEST(KeyboardTilt, ArrowsLeanToHalfAndEaseBackToZeroOnRelease) {
    KeyboardTilt tilt;
    EXPECT_EQ(tilt.step(), 0);
    tilt.setKeys(false, true);
    const double first = tilt.step();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 0.5);
    for (int i = 0; i < 60; ++i) tilt.step();
    // Compared exactly, so the easing has to land on its target within these steps and not merely
    // come close.
    EXPECT_EQ(tilt.x(), 0.5);

    tilt.setKeys(false, false);
    double last = tilt.x();
    for (int i = 0; i < 5; ++i) {
        const double now = tilt.step();
        EXPECT_LT(now, last);
        EXPECT_GE(now, 0);
        last = now;
    }
    for (int i = 0; i < 60; ++i) tilt.step();
    EXPECT_EQ(tilt.x(), 0);

    tilt.setKeys(true, false);
    for (int i = 0; i < 60; ++i) tilt.step();
    EXPECT_EQ(tilt.x(), -0.5);
    // Both held cancel out.
    tilt.setKeys(true, true);
    for (int i = 0; i < 60; ++i) tilt.step();
    EXPECT_EQ(tilt.x(), 0);
}

} // namespace
} // namespace nubo
