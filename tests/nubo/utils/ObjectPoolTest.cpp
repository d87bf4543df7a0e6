/*
 * Checks that ObjectPool hands out records by pointer, grows when none is free and reuses released
 * ones as they were left. The starting records are made in the constructor; acquire makes another
 * only when the free ones run out.
 */
#include "nubo/utils/ObjectPool.h"

#include <gtest/gtest.h>

#include <set>

namespace nubo {
namespace {

struct Record {
    int value = 0;
};

TEST(ObjectPool, GrowsPastItsStartingSizeAndReleasesAll) {
    ObjectPool<Record> pool(32);
    std::set<Record*> seen;
    for (int i = 0; i < 33; ++i) seen.insert(pool.acquire());
    // The set drops duplicates, so 33 entries prove that no record was handed out twice.
    EXPECT_EQ(seen.size(), 33u);
    EXPECT_EQ(pool.activeCount(), 33);
    EXPECT_EQ(pool.size(), 33);
    pool.releaseAll();
    EXPECT_EQ(pool.activeCount(), 0);
    EXPECT_TRUE(pool.isEmpty());
    // Reuse, no new records.
    for (int i = 0; i < 33; ++i) EXPECT_TRUE(seen.contains(pool.acquire()));
    EXPECT_EQ(pool.size(), 33);
}

TEST(ObjectPool, ReleasedRecordsAreHandedOutAgainUnreset) {
    ObjectPool<Record> pool(1);
    Record* a = pool.acquire();
    a->value = 42;
    pool.release(a);
    pool.release(a);  // already free: no double entry
    Record* b = pool.acquire();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->value, 42);
    // With a double entry in the free list this acquire would return a second time the record that
    // b still holds.
    EXPECT_NE(pool.acquire(), a);
}

TEST(ObjectPool, MakerAndWithActive) {
    int made = 0;
    ObjectPool<Record> pool(2, [&] {
        auto r = std::make_unique<Record>();
        r->value = ++made;
        return r;
    });
    EXPECT_EQ(made, 2);
    pool.acquire();
    pool.acquire();
    pool.acquire();
    EXPECT_EQ(made, 3);
    int sum = 0;
    pool.withActive([&](Record& r) { sum += r.value; });
    // Two records are made up front and the third by the last acquire, so the values are 1 + 2 +
    // 3.
    EXPECT_EQ(sum, 6);
}

} // namespace
} // namespace nubo
