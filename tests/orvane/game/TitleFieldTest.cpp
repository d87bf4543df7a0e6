/*
 * Checks the crowd on the title screen: walkers come in from 320 units on either side of a meeting
 * point, go on into a doorway while they shrink and fade, then retire and are replaced. Some tests
 * drive the whole field through onFrame; others step a single walker with update, without a field.
 * The drifting clouds and the characters that need unlocking are covered as well.
 */
#include "orvane/game/field/TitleField.h"

#include <gtest/gtest.h>

#include <memory>

#include "orvane/game/FieldFixture.h"

using orvane::TitleField;
using orvane::TitleFieldPerson;

namespace {

class TitleFieldTest : public FieldFixture {
protected:
    std::shared_ptr<TitleField> make() {
        field = std::make_shared<TitleField>(480, 320);
        return field;
    }
    void TearDown() override {
        // Tests that only use single walkers never call make(), so there may be no field.
        if (field) field->dispose();
        FieldFixture::TearDown();
    }
    std::shared_ptr<TitleField> field;
};

TEST_F(TitleFieldTest, OpensWithWalkersUnderWayOnBothSides) {
    make();
    EXPECT_DOUBLE_EQ(field->scene()->x, -44);
    EXPECT_DOUBLE_EQ(field->scene()->y, -32);
    int left = 0, right = 0;
    for (const auto& p : field->people()) {
        // In view: past the spawn point, inside the 568-wide picture around the meeting point.
        const double sx = 294 + p->position.x;
        // Positions are relative to the meeting point, which lies 294 into the picture, so x -294
        // is its left edge. Walkers still waiting at a spawn point are passed over.
        if (!p->isMoving || sx < 0 || sx > 568 || p->position == (nubo::Point{-320, 0}) ||
            p->position == (nubo::Point{320, 0}))
            continue;
        (p->destination.x < 0 ? left : right)++;
        EXPECT_EQ(p->sprite()->x, p->position.x);
        EXPECT_EQ(p->shadow()->y, p->position.y);
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(TitleFieldTest, KeepsTwentyWalkersAsTheyRetire) {
    make();
    int replaced = 0;
    for (int frame = 0; frame < 1500; ++frame) {
        // A retired walker stays in the list until the next onFrame swaps it out, so it is counted
        // before that call.
        for (const auto& p : field->people()) replaced += p->state == TitleFieldPerson::RETIRED;
        field->onFrame();
        ASSERT_EQ(field->people().size(), 20u) << frame;
        ASSERT_EQ(field->mainLayer()->numChildren(), 20u) << frame;
        ASSERT_EQ(field->shadowLayer()->numChildren(), 20u) << frame;
    }
    EXPECT_GT(replaced, 40);
}

TEST_F(TitleFieldTest, WalkerGoesToTheCentreThenShrinksIntoTheDoorway) {
    TitleFieldPerson p(0);
    const bool from_right = p.position.x > 0;
    EXPECT_EQ(p.sprite()->mirrored(), from_right);
    EXPECT_DOUBLE_EQ(std::abs(p.sprite()->scaleX), 0.8);
    EXPECT_GE(p.speed, 1.4);
    EXPECT_LT(p.speed, 1.7);
    int frames = 0;
    while (p.state == TitleFieldPerson::WALKING_TO_CENTER && frames < 1000) {
        p.update();
        ++frames;
    }
    // 302 units at 1.4 to 1.7 a frame.
    EXPECT_GE(frames, 178);
    // The fastest needs 302 / 1.7, or 178 whole frames, and the slowest 302 / 1.4, or 216, which
    // leaves one to spare.
    EXPECT_LE(frames, 217);
    EXPECT_EQ(p.position, (nubo::Point{from_right ? 18.0 : -18.0, 0}));
    // From 18 to 4 across and 4 up is about 14.6 units, so at speed 1 the last stretch takes some
    // 15 frames.
    EXPECT_EQ(p.destination, (nubo::Point{from_right ? 4.0 : -4.0, -4}));
    EXPECT_EQ(p.speed, 1);
    frames = 0;
    while (p.state != TitleFieldPerson::RETIRED && frames < 100) {
        p.update();
        ++frames;
    }
    EXPECT_EQ(p.state, TitleFieldPerson::RETIRED);
    EXPECT_NEAR(frames, 15, 2);
    EXPECT_LT(p.sprite()->alpha, 0.6);
    EXPECT_LT(std::abs(p.sprite()->scaleX), 0.8);
}

TEST_F(TitleFieldTest, CloudPastTheRightEdgeComesBackFromTheLeft) {
    make();
    // Clouds move 0.5 a frame. One that starts at 568 is sent back to the left, while one that
    // only reaches 568 in this frame stays there until the next.
    field->clouds()[0]->x = 568;
    field->clouds()[1]->x = 567.5;
    field->onFrame();
    EXPECT_DOUBLE_EQ(field->clouds()[0]->x, -139.5);
    EXPECT_DOUBLE_EQ(field->clouds()[1]->x, 568);
}

TEST_F(TitleFieldTest, SpecialCharactersOnlyOnceUnlocked) {
    struct Case {
        int level;  // rung 7 opens every job, each rung after it one special
        int specials;
    };
    for (const Case c : {Case{0, 0}, Case{12, 5}}) {
        setUnlockLevel(c.level);
        int special = 0;
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            TitleFieldPerson p(0);
            special += p.character() >= 6 && p.character() <= 10;
            p.dispose();
        }
        if (c.specials == 0) {
            EXPECT_EQ(special, 0);
        } else {
            // Level 12 is five rungs past 7, so five specials are open and should make up 5 / 30,
            // about 0.167, of the walkers. The draw is random, so 3000 are made and 0.03 either
            // way is allowed.
            EXPECT_NEAR(special / double(n), c.specials / 30.0, 0.03);
        }
    }
}

} // namespace
