/*
 * Exercises the child list of DisplayContainer and the revision numbers that report changes. Small
 * trees are built from named shapes, reordered, moved between parents and looked up by path, with
 * the resulting order compared as one string. The last test hangs a group and a leaf under a Stage
 * and watches which changes climb to which ancestor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/Stage.h"

using namespace nubo;

namespace {

std::shared_ptr<DisplayObject> named(const char* n) {
    auto o = std::make_shared<Shape>();
    o->setName(n);
    return o;
}

// Joins the names from index 0 upwards. One-letter names keep the result unambiguous, so "acb"
// means a at 0, c at 1 and b at 2.
std::string order(const DisplayContainer& c) {
    std::string s;
    for (const auto& ch : c.children()) s += ch->name();
    return s;
}

} // namespace

TEST(DisplayContainer, ChildrenByIndexAndName) {
    DisplayContainer c;
    auto a = c.addChild(named("a"));
    auto b = c.addChild(named("b"));
    c.addChildAt(named("c"), 1);
    EXPECT_EQ(order(c), "acb");
    EXPECT_EQ(c.childByName("b"), b);
    EXPECT_EQ(c.childByName("zz"), nullptr);
    EXPECT_EQ(c.childAt(5), nullptr);
    EXPECT_EQ(c.childIndex(*b), 2);
    EXPECT_EQ(a->parent(), &c);

    // Moving b to the front shifts the others along without changing their order: "acb" becomes
    // "bac".
    EXPECT_TRUE(c.setChildIndex(*b, 0));
    EXPECT_EQ(order(c), "bac");
    EXPECT_TRUE(c.swapChildren(*a, *b));
    EXPECT_EQ(order(c), "abc");
    EXPECT_TRUE(c.swapChildrenAt(0, 2));
    EXPECT_EQ(order(c), "cba");
    c.addChildAt(named("d"), 99);  // clamped to the end
    EXPECT_EQ(order(c), "cbad");

    auto removed = c.removeChild(*a);
    EXPECT_EQ(removed, a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(c.removeChild(*a), nullptr);  // not a child any more
    EXPECT_EQ(order(c), "cbd");
}

TEST(DisplayContainer, AddingMovesBetweenParentsAndRefusesCycles) {
    auto p = std::make_shared<DisplayContainer>();
    auto q = std::make_shared<DisplayContainer>();
    auto child = p->addChild(named("x"));
    q->addChild(child);
    EXPECT_EQ(p->numChildren(), 0);
    EXPECT_EQ(child->parent(), q.get());
    p->addChild(q);
    // q already sits inside p, so taking p in would close a loop of parents.
    EXPECT_THROW(q->addChild(p), std::invalid_argument);
    EXPECT_THROW(q->addChild(q), std::invalid_argument);
    // The refused calls must leave the tree as it was.
    EXPECT_EQ(q->parent(), p.get());
}

TEST(DisplayContainer, DottedPathFindsNestedChildren) {
    auto top = std::make_shared<DisplayContainer>();
    auto header = std::make_shared<DisplayContainer>();
    header->setName("header");
    top->addChild(header);
    auto score = header->addChild(named("txt_score"));
    EXPECT_EQ(top->find("header.txt_score"), score);
    EXPECT_EQ(top->find("header.missing"), nullptr);
    // txt_score is a Shape and has no children, so a path that goes on through it finds nothing.
    EXPECT_EQ(top->find("header.txt_score.deeper"), nullptr);
}

TEST(DisplayContainer, ParentGoneLeavesChildDetached) {
    auto child = named("x");
    {
        // This scope holds the only owner of the container, while the child is also owned outside
        // and outlives it. The child's parent link must therefore be cleared when the container
        // dies.
        auto p = std::make_shared<DisplayContainer>();
        p->addChild(child);
    }
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(ChangeTracking, RevisionsMoveUpTheChainAndStayWhenNothingChanges) {
    Stage stage;
    auto group = std::make_shared<DisplayContainer>();
    stage.addChild(group);
    auto leaf = std::make_shared<Shape>();
    group->addChild(leaf);

    auto stageRev = stage.revision();
    auto groupContent = group->contentRevision();
    leaf->setX(leaf->x());  // same value: no change
    EXPECT_EQ(stage.revision(), stageRev);

    leaf->setX(5);  // a child's move is a change of the group's content
    EXPECT_GT(stage.revision(), stageRev);
    EXPECT_GT(group->contentRevision(), groupContent);

    // Both numbers are read afresh, since the leaf's move has already raised them.
    groupContent = group->contentRevision();
    auto groupRev = group->revision();
    group->setX(10);  // the group's own move leaves its content as it was
    EXPECT_EQ(group->contentRevision(), groupContent);
    EXPECT_GT(group->revision(), groupRev);

    groupContent = group->contentRevision();
    leaf->graphics().beginFill(0);
    leaf->graphics().drawRect(0, 0, 1, 1);
    // The leaf is compared with a number taken from the group, so revisions must be comparable
    // between objects.
    EXPECT_GT(leaf->contentRevision(), groupContent);
    EXPECT_GT(group->contentRevision(), groupContent);
}
