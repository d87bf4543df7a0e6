/*
 * Checks how MonitorAccelerometer splits readings into a slow running average and the fast
 * remainder, and when it opens the sensor. Readings arrive in two ways: setReading followed by
 * tick() works with the sensor closed, while samples pushed through the source count only while
 * someone has registered interest. The monitor is a shared instance, so the fixture installs a
 * manual source and resets the monitor around each test.
 */
#include "nubo/utils/MonitorAccelerometer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/ManualAccelerometerSource.h"

namespace nubo {
namespace {

class MonitorAccelerometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = std::make_shared<ManualAccelerometerSource>();
        AccelerometerSource::setCurrent(source);
        MonitorAccelerometer::resetShared();
    }
    void TearDown() override {
        // Reset while the manual source is still the current one; only then is the source taken
        // away.
        MonitorAccelerometer::resetShared();
        AccelerometerSource::setCurrent(nullptr);
    }
    std::shared_ptr<ManualAccelerometerSource> source;
};

TEST_F(MonitorAccelerometerTest, TicksApproachAStoredReadingByATenthEachStep) {
    auto& m = MonitorAccelerometer::sharedInstance();
    m.setReading(0.5, 0, 0);
    // Each tick computes slow = slow * 0.9 + reading * 0.1 and fast = reading - slow. From 0 with
    // a reading of 0.5 that gives 0.05, then 0.045 + 0.05 = 0.095.
    const double slow[] = {0.05, 0.095, 0.1355};
    const double fast[] = {0.45, 0.405, 0.3645};
    for (int i = 0; i < 3; ++i) {
        m.tick();
        EXPECT_NEAR(m.slowx(), slow[i], 1e-12) << "tick " << i + 1;
        EXPECT_NEAR(m.fastx(), fast[i], 1e-12) << "tick " << i + 1;
        EXPECT_DOUBLE_EQ(m.x(), 0.5);
    }
    // Nothing was opened for that.
    EXPECT_EQ(source->opens, 0);
    EXPECT_FALSE(m.isSampling());
}

struct FoldCase {
    double reading;
    double average;
    double folded;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MonitorFold : public MonitorAccelerometerTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(MonitorFold, KeepsTheReadingWithinTwoOfTheAverage) {
    const auto c = GetParam();
    auto& m = MonitorAccelerometer::sharedInstance();
    m.setAverages(c.average, c.average, c.average);
    m.setReading(c.reading, c.reading, c.reading);
    m.tick();
    EXPECT_DOUBLE_EQ(m.x(), c.folded);
    EXPECT_DOUBLE_EQ(m.z(), c.folded);
    // The folded value, not the raw one, feeds the average: 5 against 0 folds to 1, giving slow
    // 0.1 and fast 0.9.
    EXPECT_DOUBLE_EQ(m.slowx(), c.average * 0.9 + c.folded * 0.1);
    EXPECT_DOUBLE_EQ(m.fastx(), c.folded - m.slowx());
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorFold,
                         ::testing::Values(FoldCase{5, 0, 1},       // five above: one above
                                           FoldCase{-5, 0, -1},
                                           FoldCase{2, 0, 2},       // the edge itself stays
                                           FoldCase{4, 0, 2},
                                           FoldCase{1.5, 3, 1.5},
                                           FoldCase{-0.5, 3, 1.5},
                                           FoldCase{1e9, 0, 2}));   // far out folds at once

TEST_F(MonitorAccelerometerTest, TheSensorIsOpenFromTheFirstInterestToTheLastRemoval) {
    auto& m = MonitorAccelerometer::sharedInstance();
    m.addInterest();
    EXPECT_EQ(source->opens, 1);
    EXPECT_TRUE(source->isOpen());
    EXPECT_DOUBLE_EQ(source->interval(), 1.0 / 31.0);
    m.addInterest();
    EXPECT_EQ(source->opens, 1);
    m.removeInterest();
    EXPECT_TRUE(source->isOpen());
    EXPECT_EQ(source->closes, 0);
    m.removeInterest();
    EXPECT_FALSE(source->isOpen());
    EXPECT_EQ(source->closes, 1);
    EXPECT_DOUBLE_EQ(source->interval(), 1000);
    // A removal too many changes nothing; the next interest opens again.
    m.removeInterest();
    // The count stops at 0. At -1 the next addInterest would only bring it back to 0 and the
    // sensor would stay closed.
    EXPECT_EQ(m.interestCount(), 0);
    m.addInterest();
    EXPECT_EQ(source->opens, 2);
}

TEST_F(MonitorAccelerometerTest, TheFirstSampleSettlesTheAveragesAndLaterOnesFilter) {
    auto& m = MonitorAccelerometer::sharedInstance();
    m.addInterest();
    source->push(0.2, -0.4, 1.0);
    EXPECT_DOUBLE_EQ(m.slowx(), 0.2);
    EXPECT_DOUBLE_EQ(m.slowy(), -0.4);
    EXPECT_DOUBLE_EQ(m.slowz(), 1.0);
    EXPECT_DOUBLE_EQ(m.fastz(), 0);
    source->push(1.2, -0.4, 1.0);
    // The second sample is filtered without a tick() call: slow moves from 0.2 to 0.3 and fast
    // becomes 0.9.
    EXPECT_DOUBLE_EQ(m.slowx(), 0.2 * 0.9 + 1.2 * 0.1);
    EXPECT_NEAR(m.fastx(), 1.2 - m.slowx(), 1e-12);
    // A broken report is dropped.
    source->push(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    EXPECT_DOUBLE_EQ(m.x(), 1.2);

    // Closed: samples are no longer taken; the values survive and the next open settles anew.
    m.removeInterest();
    source->push(9, 9, 9);
    EXPECT_DOUBLE_EQ(m.x(), 1.2);
    m.addInterest();
    source->push(0.7, 0.1, 0.9);
    // Filtering on from the old average of 0.3 would give 0.34; exactly 0.7 shows that reopening
    // starts the average afresh.
    EXPECT_DOUBLE_EQ(m.slowx(), 0.7);
    EXPECT_DOUBLE_EQ(m.fastx(), 0);
}

} // namespace
} // namespace nubo
