/*
 * Checks how a person's character is drawn and how its leg and body textures are played. The draws
 * are random, so the tests take thousands from one rotation and compare counts within a margin.
 * The animation tests set a character or an animation, advance the look frame by frame and compare
 * its textures with the frame lists, including when the animation table cannot be parsed.
 */
#include <gtest/gtest.h>

#include <map>

#include "FieldFixture.h"
#include "orvane/game/field/PersonLook.h"

using orvane::PersonLook;

namespace {

class PersonLookTest : public FieldFixture {};

TEST_F(PersonLookTest, WithoutSpecialsOnlyOrdinaryLooksAndNoRepeatWithinEight) {
    // The rotation carries the memory of earlier draws from call to call, so one object has to
    // serve the whole run; a new one for each draw could not prevent repeats.
    PersonLook::Rotation rotation;
    std::vector<int> seen;
    for (int i = 0; i < 2000; ++i) seen.push_back(PersonLook::chooseCharacter(rotation, 0));
    std::map<int, int> counts;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        int c = seen[i];
        counts[c]++;
        EXPECT_TRUE((c >= 1 && c <= 5) || (c >= 11 && c <= 15)) << c;
        // Compares each draw with the seven after it, so any eight in a row must differ. That
        // leaves at least two of the ten ordinary looks open for the next draw.
        for (std::size_t j = i + 1; j < seen.size() && j < i + 8; ++j) ASSERT_NE(seen[j], c) << "at " << i;
    }
    EXPECT_EQ(counts.size(), 10u);
}

TEST_F(PersonLookTest, WithAllFiveSpecialsAboutOneInSixIsSpecialSpreadEvenly) {
    PersonLook::Rotation rotation;
    const int n = 30000;
    std::map<int, int> specials;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        int c = PersonLook::chooseCharacter(rotation, 5);
        if (c >= 6 && c <= 10) {
            specials[c]++;
            total++;
        }
    }
    // One sixth of 30000 is 5000, and the margin of 0.01 allows 300 draws either way.
    EXPECT_NEAR(total / double(n), 1.0 / 6.0, 0.01);
    ASSERT_EQ(specials.size(), 5u);
    // With about 5000 specials each of the five should come near 1000, give or take 150.
    for (auto [c, k] : specials) EXPECT_NEAR(k / double(total), 0.2, 0.03) << c;
}

TEST_F(PersonLookTest, TwoSpecialsDrawOnlyTheFirstTwo) {
    PersonLook::Rotation rotation;
    std::map<int, int> specials;
    for (int i = 0; i < 6000; ++i) {
        int c = PersonLook::chooseCharacter(rotation, 2);
        if (c >= 6 && c <= 10) specials[c]++;
    }
    EXPECT_EQ(specials.size(), 2u);
    EXPECT_TRUE(specials.count(6) && specials.count(7));
}

TEST_F(PersonLookTest, FrameListsComeFromTheTableAndTexturesChangeOnlyWhenTheFrameDoes) {
    PersonLook look;
    look.setCharacter(13);
    look.setAnimation("Walk");
    ASSERT_EQ(look.legsFrames().size(), 16u);
    // Two entries share a drawing, so entry i shows drawing i / 2 + 1: entry 2 gives 02 and entry
    // 15 gives 08. The body name carries the character's number, the legs name does not.
    EXPECT_EQ(look.bodyFrames()[2], orvane::GpuManager::texture("Walk_13body_02"));
    EXPECT_EQ(look.legsFrames()[15], orvane::GpuManager::texture("Walk_legs_08"));
    int changes = 0;
    auto shown = look.body()->texture();
    for (int i = 0; i < 32; ++i) {
        look.advance();
        EXPECT_EQ(look.body()->texture(), look.bodyFrames()[static_cast<std::size_t>(look.bodyIndex())]);
        if (look.body()->texture() != shown) ++changes;
        shown = look.body()->texture();
    }
    // Eight drawings held two frames each, twice round.
    EXPECT_EQ(changes, 16);
}

TEST_F(PersonLookTest, IdlesArePaddedAtRandomSoTwoPeopleIdleOutOfStep) {
    int different = 0;
    for (int trial = 0; trial < 20; ++trial) {
        PersonLook a, b;
        a.setAnimation("Idle01");
        b.setAnimation("Idle01");
        ASSERT_GE(a.legsFrames().size(), 26u);
        // An idle has 26 entries of its own and up to 118 more as padding. Legs and body must get
        // the same padding, or the two halves would drift apart as they loop.
        ASSERT_LE(a.legsFrames().size(), 26u + 118u);
        EXPECT_EQ(a.legsFrames().size(), a.bodyFrames().size());
        // The first update shows the first entry again.
        a.advance();
        EXPECT_EQ(a.bodyIndex(), 0);
        different += a.bodyFrames().size() != b.bodyFrames().size();
    }
    // Two random lengths may happen to be equal, so up to five matching pairs in twenty are
    // accepted.
    EXPECT_GE(different, 15);
}

TEST_F(PersonLookTest, SettingTheSameAnimationAgainChangesNothing) {
    PersonLook look;
    look.setAnimation("Sad");
    look.advance();
    int index = look.legsIndex();
    look.setAnimation("Sad");
    EXPECT_EQ(look.legsIndex(), index);
}

TEST_F(PersonLookTest, AMissingTableLeavesThePersonStandingWithoutFault) {
    orvane::Resources::sharedInstance().put("animation", bytes("{not json"));
    // Must follow the put and come before the look is made, so that the look meets the broken text
    // and not a table kept from an earlier test.
    PersonLook::resetShared();
    PersonLook look;
    look.setAnimation("Walk");
    look.advance();
    EXPECT_TRUE(look.legsFrames().empty());
    // With no frames to play, the legs keep the standing drawing although Walk was asked for.
    EXPECT_EQ(look.legs()->texture(), orvane::GpuManager::texture("Happy_legs_01"));
}

} // namespace
