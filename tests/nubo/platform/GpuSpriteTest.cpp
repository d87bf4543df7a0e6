/*
 * Checks the scene-graph rules of sprites and the name lookup of a texture atlas, using small
 * objects built in memory. The sprite cases link nodes into trees, then read both ends of each
 * link, since a parent's child list and a child's parent pointer must agree. The atlas case
 * registers regions over one texture and queries them by name.
 */
#include <gtest/gtest.h>

#include "nubo/platform/gpu/GpuAtlas.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"

using namespace nubo;

TEST(GpuSprite, ChildHasOneParentAndMovesWhenAddedElsewhere) {
    auto a = GpuSprite::create(), b = GpuSprite::create();
    auto child = GpuSprite::create();
    a->addChild(child);
    b->addChild(child);
    // Adding to b must also take the child out of a, or two lists would hold it.
    EXPECT_EQ(a->numChildren(), 0u);
    EXPECT_EQ(child->parent(), b.get());
    child->removeFromParent();
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(b->numChildren(), 0u);
}

TEST(GpuSprite, ReAddingMovesToTopAndCyclesAreRefused) {
    auto root = GpuSprite::create();
    auto first = GpuSprite::create(), second = GpuSprite::create();
    root->addChild(first);
    root->addChild(second);
    root->addChild(first);
    // Index 1 is the top of two children, so re-adding reorders without creating a duplicate
    // entry.
    EXPECT_EQ(root->childAt(1), first);
    EXPECT_EQ(root->numChildren(), 2u);
    first->addChild(root); // would make root its own ancestor
    EXPECT_EQ(first->numChildren(), 0u);
    EXPECT_EQ(root->parent(), nullptr);
}

TEST(GpuSprite, DisposeReleasesTheWholeSubtree) {
    auto root = GpuSprite::create();
    auto layer = GpuSprite::create();
    auto image = GpuImage::create(GpuTexture::fromPixels(2, 2, std::vector<std::uint32_t>(4), 1.0));
    layer->addChild(image);
    root->addChild(layer);
    // The local handles keep layer and image alive after this call, so their state can still be
    // read.
    root->dispose();
    EXPECT_EQ(root->numChildren(), 0u);
    EXPECT_EQ(layer->parent(), nullptr);
    EXPECT_EQ(layer->numChildren(), 0u);
    EXPECT_EQ(image->texture(), nullptr);
}

TEST(GpuSprite, StageMatrixComposesParents) {
    auto root = GpuSprite::create();
    root->x = 10;
    root->setScale(2);
    auto child = GpuSprite::create();
    child->x = 3;
    child->setMirrored(true);
    root->addChild(child);
    const GpuMatrix m = child->stageMatrix();
    // Local x 1 mirrors to -1, shifts to 2, doubles to 4, and lands at 14.
    EXPECT_DOUBLE_EQ(m.mapX(1, 0), 10 + 2 * (3 - 1));
    EXPECT_DOUBLE_EQ(m.mapY(0, 1), 2);
    EXPECT_TRUE(child->mirrored());
    child->setMirrored(false);
    EXPECT_DOUBLE_EQ(child->scaleX, 1);
}

TEST(GpuAtlas, RegionsResolveByNameAndTheLastAddedWins) {
    GpuAtlas atlas(GpuTexture::fromPixels(8, 8, std::vector<std::uint32_t>(64), 2.0));
    atlas.addRegion("Walk_legs_02", {0, 0, 1, 1});
    atlas.addRegion("Walk_legs_01", {1, 0, 1, 1});
    auto later = atlas.addRegion("Walk_legs_01", {2, 0, 2, 1}, GpuRect{3, 2.75, 6, 6});
    EXPECT_EQ(atlas.texture("Walk_legs_01"), later);
    EXPECT_EQ(atlas.texture("missing"), nullptr);
    // Names come back sorted although 02 was added first, and the repeated name appears once.
    EXPECT_EQ(atlas.names("Walk_"), (std::vector<std::string>{"Walk_legs_01", "Walk_legs_02"}));
    // Size comes from the third argument's 6, not the region's 2 pixels; its origin is negated to
    // give the offsets.
    EXPECT_DOUBLE_EQ(later->width(), 6);
    EXPECT_DOUBLE_EQ(later->offsetX(), -3);
    EXPECT_DOUBLE_EQ(later->offsetY(), -2.75);
    EXPECT_DOUBLE_EQ(atlas.atlasTexture()->width(), 4); // 8 px at scale 2
}
