/*
 * Checks an index that packs a score and a sequence number into one integer key and counts the
 * keys ahead of a given one. The tests cover the order of keys, agreement with a std::set under
 * random changes, and the speed of a lookup among a million keys. The random generators have fixed
 * seeds, so a failing step can be repeated.
 */
#include "RankIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

using orvane::server::RankIndex;

// A smaller key is a better standing, so countBefore gives the number of players ahead.
TEST(RankIndex, OrdersHigherScoresFirstAndEarlierReachFirstAmongTies)
{
    EXPECT_LT(RankIndex::key(500, 9), RankIndex::key(400, 1));
    EXPECT_LT(RankIndex::key(500, 1), RankIndex::key(500, 2));
    EXPECT_LT(RankIndex::key(RankIndex::MAX_SCORE, 5), RankIndex::key(0, 0));
}

// Random inserts and erases against a plain ordered set, across many block splits.
TEST(RankIndex, AgreesWithAnOrderedSetThroughInsertsAndErases)
{
    std::mt19937_64 random(7);
    RankIndex index;
    std::set<std::uint64_t> model;
    std::uint64_t seq = 0;
    for (int step = 0; step < 20000; ++step) {
        // About a third of the steps erase, so the index still grows, to roughly 6,700 keys by the
        // end.
        if (!model.empty() && random() % 3 == 0) {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            ASSERT_TRUE(index.erase(*it));
            model.erase(it);
        } else {
            // Fifty possible scores force many ties, while the rising sequence number keeps each
            // inserted key unique.
            const auto key = RankIndex::key(static_cast<std::int64_t>(random() % 50), ++seq);
            index.insert(key);
            model.insert(key);
        }
        if (step % 97 == 0) {
            // The pair is drawn at random, so the probe is often a key that is absent.
            const auto probe = RankIndex::key(static_cast<std::int64_t>(random() % 50), random() % (seq + 1));
            const auto expected = static_cast<std::size_t>(std::distance(model.begin(), model.lower_bound(probe)));
            ASSERT_EQ(index.countBefore(probe), expected) << "step " << step;
            ASSERT_EQ(index.contains(probe), model.count(probe) > 0) << "step " << step;
            if (!model.empty()) {
                ASSERT_TRUE(index.contains(*model.rbegin())) << "step " << step;
            }
        }
    }
    EXPECT_EQ(index.size(), model.size());
    // Inserted scores stay below 50, so this key was never present and erase must report false.
    EXPECT_FALSE(index.erase(RankIndex::key(99, 0)));
}

TEST(RankIndex, AStandingAmongAMillionTakesMicroseconds)
{
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> keys;
    keys.reserve(1'000'000);
    for (std::uint64_t i = 0; i < 1'000'000; ++i)
        keys.push_back(RankIndex::key(static_cast<std::int64_t>(random() % 200'000), i));
    RankIndex index;
    index.rebuild(keys);

    const auto started = std::chrono::steady_clock::now();
    std::size_t sum = 0;
    // The results are summed and checked afterwards so that the compiler cannot drop the timed
    // loop.
    for (int i = 0; i < 2000; ++i)
        sum += index.countBefore(keys[random() % keys.size()]);
    const auto each = (std::chrono::steady_clock::now() - started) / 2000;
    EXPECT_GT(sum, 0u);
    EXPECT_LT(each, std::chrono::microseconds(100));

    std::sort(keys.begin(), keys.end());
    // The keys are unique, so after sorting the one at position 123456 has exactly that many
    // before it.
    EXPECT_EQ(index.countBefore(keys[123456]), 123456u);
}
