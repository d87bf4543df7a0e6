/*
 * Checks a token bucket kept per key, and the cap on how many keys it remembers. Time points are
 * passed in by hand, so the tests move through minutes without sleeping.
 */
#include "RateLimiter.h"

#include <gtest/gtest.h>

using orvane::server::RateLimiter;
using namespace std::chrono_literals;

TEST(RateLimiter, AllowsABurstThenRefillsAtTheRate)
{
    RateLimiter limiter(30, std::chrono::minutes(1));
    const auto t0 = RateLimiter::Clock::time_point{} + 1h;
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(limiter.allow("a", t0)) << i;
    EXPECT_FALSE(limiter.allow("a", t0));
    EXPECT_TRUE(limiter.allow("b", t0)) << "keys are apart";
    // 30 per minute is one token every 2 seconds. This refusal must not lose the half token, or
    // the call at 2 seconds would fail.
    EXPECT_FALSE(limiter.allow("a", t0 + 1s)) << "half a token back";
    EXPECT_TRUE(limiter.allow("a", t0 + 2s));
    EXPECT_FALSE(limiter.allow("a", t0 + 2s));
    // Asking takes no token: all 30 are still there for the loop below.
    EXPECT_TRUE(limiter.wouldAllow("a", t0 + 10min));
    // A full window later the whole burst is back, and no more.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(limiter.allow("a", t0 + 10min)) << i;
    EXPECT_FALSE(limiter.allow("a", t0 + 10min));
}

TEST(RateLimiter, HoldsNoMoreKeysThanItsCapacity)
{
    RateLimiter limiter(2, std::chrono::minutes(1), 1000);
    const auto t0 = RateLimiter::Clock::time_point{} + 1h;
    limiter.allow("busy", t0);
    limiter.allow("busy", t0);
    for (int i = 0; i < 100'000; ++i) {
        limiter.allow("k" + std::to_string(i), t0);
        if (i % 100 == 0)
            limiter.allow("busy", t0); // kept recent, so never the one forgotten
    }
    EXPECT_EQ(limiter.size(), 1000u);
    // Time has not moved, so its two tokens are still spent. Had the key been forgotten, it would
    // return with a full burst and be allowed.
    EXPECT_FALSE(limiter.allow("busy", t0));
}
