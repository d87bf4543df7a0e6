/*
 * Checks the unlock ladder that is kept in a key-value store: twelve rungs, of which the first
 * seven open jobs and the last five open characters, climbed one at a time by score. The tests
 * write keys into an in-memory store, build Unlocks over it, then compare its answers with the
 * keys it wrote back. The constructor's second argument opens all jobs and characters without
 * moving the ladder.
 */
#include <gtest/gtest.h>

#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"

using nlohmann::json;
using orvane::Unlocks;

namespace {
// At level 0 the key is left out, so a fresh store is one without the key and not one holding a
// zero.
std::shared_ptr<nubo::MemoryKeyValueStore> storeAtLevel(int level) {
    auto s = std::make_shared<nubo::MemoryKeyValueStore>();
    if (level > 0) s->set("unlock_level", level);
    return s;
}
} // namespace

TEST(Unlocks, FreshStore) {
    auto store = storeAtLevel(0);
    Unlocks u(store, false);
    EXPECT_EQ(u.unlock_level(), 0);
    EXPECT_EQ(u.unlocked_jobs(), 8);
    EXPECT_EQ(u.unlocked_special_customers(), 0);
    auto next = u.next_unlock();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, "job");
    EXPECT_EQ(next->job->id, 8);
    EXPECT_EQ(next->score, 200);
    EXPECT_TRUE(u.sounds_enabled());
    EXPECT_FALSE(u.hasSeenIntro());
    EXPECT_FALSE(u.hasMetTeam());
    EXPECT_EQ(u.last_unlock_job(), nullptr);
}

TEST(Unlocks, LadderRungByRung) {
    struct Rung {
        int level;
        const char* type;
        int score;
        const char* what; // job name or character phrase
        int jobs;
        int specials;
    };
    // Job counts run 8 plus the level up to 15, and characters run the level minus 7 from zero.
    // Both columns show the state before the row's own unlock, so level 7 still has no character.
    const Rung ladder[] = {
        {0, "job", 200, "IT", 8, 0},
        {1, "job", 400, "Finance", 9, 0},
        {2, "job", 600, "Admin & Exec Support", 10, 0},
        {3, "job", 800, "Procurement", 11, 0},
        {4, "job", 1000, "Digital", 12, 0},
        {5, "job", 1200, "Corporate Affairs", 13, 0},
        {6, "job", 1400, "Managed Services", 14, 0},
        {7, "character", 3000, "a Ninja character", 15, 0},
        {8, "character", 4000, "a Dinosaur character", 15, 1},
        {9, "character", 5000, "a Robot character", 15, 2},
        {10, "character", 6000, "a Clown character", 15, 3},
        {11, "character", 7000, "an Alien character", 15, 4},
    };
    auto store = storeAtLevel(0);
    Unlocks u(store, false);
    // One object climbs the whole table, so the rows must stay in level order; the first assertion
    // stops the test if a climb went wrong.
    for (const auto& r : ladder) {
        ASSERT_EQ(u.unlock_level(), r.level);
        EXPECT_EQ(u.unlocked_jobs(), r.jobs) << r.level;
        EXPECT_EQ(u.unlocked_special_customers(), r.specials) << r.level;
        auto next = u.next_unlock();
        ASSERT_TRUE(next) << r.level;
        EXPECT_EQ(next->type, r.type);
        EXPECT_EQ(next->score, r.score);
        if (next->type == "job") {
            EXPECT_EQ(next->job->name, r.what);
        } else {
            EXPECT_EQ(next->name, r.what);
            // Character ids start at 0 on level 7, so level 9 offers id 2.
            EXPECT_EQ(next->id, r.level - 7);
        }
        // One short of the rung does nothing; a score far above climbs one rung only.
        EXPECT_FALSE(u.check_unlock(r.score - 1));
        // At level 0 this is a score of 2000, enough for all seven job rungs, yet the stored level
        // becomes 1.
        auto got = u.check_unlock(r.score * 10);
        ASSERT_TRUE(got);
        EXPECT_EQ(store->get("unlock_level"), json(r.level + 1));
    }
    EXPECT_EQ(u.unlock_level(), 12);
    EXPECT_EQ(u.unlocked_special_customers(), 5);
    // Past the last rung there is no next unlock, and even a huge score must leave the stored
    // level at 12.
    EXPECT_FALSE(u.next_unlock());
    EXPECT_FALSE(u.check_unlock(1'000'000));
    EXPECT_EQ(store->get("unlock_level"), json(12));
}

TEST(Unlocks, UnlockedJobIsHandedOutOnceAndCharactersLeaveItAlone) {
    auto store = storeAtLevel(0);
    Unlocks u(store, false);
    u.check_unlock(200);
    EXPECT_EQ(store->get("show_job"), json(8));
    // Reading the job also removes its key, which is why the second call returns null.
    const orvane::Job* job = u.last_unlock_job();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->code, "it");
    EXPECT_EQ(u.last_unlock_job(), nullptr);
    EXPECT_FALSE(store->get("show_job"));

    auto high = storeAtLevel(7);
    // Job 14 is still waiting to be shown. A character unlock must neither overwrite nor clear it.
    high->set("show_job", 14);
    Unlocks v(high, false);
    ASSERT_TRUE(v.check_unlock(3000));
    EXPECT_EQ(high->get("show_job"), json(14));
}

TEST(Unlocks, LevelIsReadFromTheStoreAndOddValuesCountAsZero) {
    auto store = storeAtLevel(0);
    // A fraction is cut, not rounded: 3.9 counts as 3. Text counts as 0.
    store->set("unlock_level", 3.9);
    EXPECT_EQ(Unlocks(store, false).unlock_level(), 3);
    store->set("unlock_level", "lots");
    EXPECT_EQ(Unlocks(store, false).unlock_level(), 0);
    store->set("show_job", "nine");
    EXPECT_EQ(Unlocks(store, false).last_unlock_job(), nullptr);
}

// A level from a damaged or edited store must not overflow the ladder or the header's count.
TEST(Unlocks, StoredLevelOutsideTheLadderCountsAsNone) {
    struct Case {
        json stored;
        int level;
    };
    // The top of the ladder is the border: 12 is kept and 12.7 is cut to 12, while 13 falls to 0
    // instead of being pulled back to 12. Null and true are no numbers and count as 0 too.
    for (const Case& c : {Case{1e300, 0}, Case{-1e300, 0}, Case{-5, 0}, Case{13, 0}, Case{12, 12}, Case{12.7, 12},
                          Case{json(nullptr), 0}, Case{true, 0}}) {
        auto store = storeAtLevel(0);
        store->set("unlock_level", c.stored);
        Unlocks u(store, false);
        EXPECT_EQ(u.unlock_level(), c.level) << c.stored;
        // At level 12 the sum would be 20, so the cap of 15 matters here.
        EXPECT_EQ(u.unlocked_jobs(), std::min(8 + c.level, 15)) << c.stored;
        EXPECT_GE(u.unlocked_special_customers(), 0);
    }
    auto store = storeAtLevel(0);
    store->set("show_job", 1e300);
    EXPECT_EQ(Unlocks(store, false).last_unlock_job(), nullptr);
    // Only the wrong type is at issue: text in the flag leaves the sounds on.
    store->set("sounds_disabled", "yes");
    EXPECT_TRUE(Unlocks(store, false).sounds_enabled());
}

TEST(Unlocks, UnlockEverythingOpensAllButKeepsTheLadder) {
    Unlocks u(storeAtLevel(0), true);
    EXPECT_EQ(u.unlocked_jobs(), 15);
    EXPECT_EQ(u.unlocked_special_customers(), 5);
    // The next unlock is still the first rung, because the level itself stays 0.
    ASSERT_TRUE(u.next_unlock());
    EXPECT_EQ(u.next_unlock()->job->id, 8);
}

TEST(Unlocks, FlagsAreStoredAsGiven) {
    auto store = storeAtLevel(0);
    Unlocks u(store, false);
    u.set_sounds_enabled(false);
    // The stored key has the opposite sense of the setter: enabling the sounds stores false.
    EXPECT_EQ(store->get("sounds_disabled"), json(true));
    EXPECT_FALSE(u.sounds_enabled());
    u.set_sounds_enabled(true);
    EXPECT_TRUE(u.sounds_enabled());
    u.setHasSeenIntro(false);
    EXPECT_EQ(u.hasSeenIntro(), json(false)); // false, not absent
    u.setHasMetTeam(true);
    EXPECT_EQ(u.hasMetTeam(), json(true));
    // Four setter calls were made above, and each should reach the store's flush.
    EXPECT_GE(store->flushes, 4);
}
