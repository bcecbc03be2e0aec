// The transform pipeline: the root from placement and scale, the change test
// that spares still instances, teleports, children after their parents, the
// static chain and re-basing on a parent.
#include "instance/record/instance_matrices.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance_test_support.h"
#include "render/backend/model.h"

namespace {

using instance_test::TestObject;

// An instance record with two bone buffers of `bones` bones (each with the
// root slot in front).
struct Posed {
    // The record points into the storage below and, through its attachment, at itself. A copied or
    // moved Posed would still point at the source, so build each one in place.
    Instance instance;
    std::vector<qel::Matrix4> storage;
    // Lays both buffers out in one block. For 2 bones that is 6 matrices: the roots at 0 and 3,
    // and the bone arrays starting at 1 and 4, which is why index -1 of a bone array is its root.
    explicit Posed(int32_t bones) : storage(static_cast<size_t>(bones + 1) * 2) {
        instance.boneBufferA = storage.data();
        instance.boneBufferB = storage.data() + bones + 1;
        instance.boneMatrices = instance.boneBufferA + 1;
        instance.prevBoneMatrices = instance.boneBufferB + 1;
        instance.boneCountOverride = static_cast<uint8_t>(bones);
        instance.attachment.ownerInstance = &instance;
    }
    // Goes through the current bone pointer, so it follows the buffers when an update swaps them.
    const qel::Matrix4& Root() const { return instance.boneMatrices[-1]; }
};

class InstanceMatrices : public ::testing::Test {
protected:
    // The tracker and the matrix counters are global, and the tests compare exact counts, so both
    // start from zero.
    void SetUp() override {
        gGT = GameTracker{};
        INSTANCE_ClearMatrixCounts();
    }
};

TEST_F(InstanceMatrices, OnlyAScaleOtherThanOneScalesItsRowOfTheRoot) {
    Posed p(1);
    p.instance.position = qel::Vector3(1, 2, 3);
    INSTANCE_BuildBoneMatrices(&p.instance);
    // Covers the fourth column as well, which must be 0 in the three axis rows. The translation
    // sits in row 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p.Root().m[r][c], r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_EQ(p.Root().m[3][2], 3.0f);

    // Only the z scale differs from 1, so row 2 alone changes.
    p.instance.scale = qel::Vector3(1, 1, 2);
    INSTANCE_BuildBoneMatrices(&p.instance);
    EXPECT_EQ(p.Root().m[0][0], 1.0f);
    EXPECT_EQ(p.Root().m[1][1], 1.0f);
    EXPECT_EQ(p.Root().m[2][2], 2.0f);
    EXPECT_EQ(p.Root().m[3][2], 3.0f) << "the translation is not scaled";
    EXPECT_TRUE(p.instance.flags & kInstanceFlagMatricesBuilt);
}

TEST_F(InstanceMatrices, AStillInstanceThatMaySkipIsNotRebuiltUntilItMoves) {
    Posed p(2);
    p.instance.flags |= kInstanceFlagRebuildMaySkip;
    // Each rebuild swaps the buffers and fills only one, so a single update would leave the other
    // at its old pose and the next update would still have work to do.
    INSTANCE_UpdateMatrices(&p.instance);   // both buffers at the pose after two builds
    INSTANCE_UpdateMatrices(&p.instance);
    const int32_t built = INSTANCE_GetMatrixCounts().rebuilds;
    // Remembered as an address, not a pose: a swap shows up even when both buffers hold equal
    // matrices.
    const qel::Matrix4* current = p.instance.boneMatrices;
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, built);
    EXPECT_EQ(p.instance.boneMatrices, current) << "no flip without a rebuild";

    p.instance.position.x = 5.0f;
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, built + 1);
    // The buffer that was current before the move has become the previous one, which keeps the old
    // pose for comparing frames.
    EXPECT_EQ(p.instance.prevBoneMatrices, current);
    EXPECT_EQ(p.Root().m[3][0], 5.0f);

    p.instance.flags &= ~kInstanceFlagRebuildMaySkip;   // may not skip: always rebuilt
    // Makes the instance look still, so the two rebuilds that follow come from the cleared flag
    // alone: 1 for the move and 2 here give built + 3.
    p.instance.prevPosition = p.instance.position;
    INSTANCE_UpdateMatrices(&p.instance);
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, built + 3);
}

// A body's sync moves the instance after the pass; the next frame's start
// makes that place the previous one too. The root is still where the last
// build put it, so it is rebuilt there and then left alone.
TEST_F(InstanceMatrices, AnInstanceMovedAfterItsLastBuildIsRebuiltThoughItsPreviousPlaceWasReset) {
    Posed p(1);
    p.instance.flags |= kInstanceFlagRebuildMaySkip;
    INSTANCE_UpdateMatrices(&p.instance);
    INSTANCE_UpdateMatrices(&p.instance);
    const int32_t built = INSTANCE_GetMatrixCounts().rebuilds;
    p.instance.position = qel::Vector3(0, 0, -40);
    // With both positions at -40, comparing them shows no movement. Only the root, still at z 0
    // from the last build, gives the change away.
    p.instance.prevPosition = p.instance.position;
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, built + 1);
    EXPECT_EQ(p.Root().m[3][2], -40.0f);
    INSTANCE_UpdateMatrices(&p.instance);   // the other buffer may still differ
    const int32_t settled = INSTANCE_GetMatrixCounts().rebuilds;
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, settled) << "then left alone";
}

TEST_F(InstanceMatrices, ATeleportLeavesNoBoneVelocityAndClearsItself) {
    Posed p(2);
    p.instance.flags |= kInstanceFlagRebuildMaySkip;
    // One build at the origin gives the buffers a pose to move away from. An ordinary move to x
    // 100 would leave the previous buffer at 0 and so read as a speed of 100 per frame.
    INSTANCE_UpdateMatrices(&p.instance);
    p.instance.position = qel::Vector3(100, 0, 0);
    p.instance.flags2 |= kInstanceFlag2Teleported;
    INSTANCE_UpdateMatrices(&p.instance);
    EXPECT_FALSE(p.instance.flags2 & kInstanceFlag2Teleported);
    // Bone by bone, the two buffers must be exactly equal, so that their difference is zero.
    for (int32_t b = 0; b < 2; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(p.instance.boneMatrices[b].m[r][c], p.instance.prevBoneMatrices[b].m[r][c]) << b;
}

TEST_F(InstanceMatrices, FrozenTransformsAreNotRebuiltButNullArraysAlwaysAsk) {
    Posed p(1);
    p.instance.flags |= kInstanceFlagTransformsFrozen;
    // Frozen wins even though this instance has never been built.
    EXPECT_FALSE(INSTANCE_NeedsRebuild(&p.instance));
    // A missing array outranks the frozen flag. The build itself then has to cope with a null
    // current array, writing nothing and counting no rebuild.
    p.instance.prevBoneMatrices = nullptr;
    EXPECT_TRUE(INSTANCE_NeedsRebuild(&p.instance));
    p.instance.boneMatrices = nullptr;
    INSTANCE_BuildBoneMatrices(&p.instance);   // unposed, nothing written
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, 0);
}

TEST_F(InstanceMatrices, AChildIsPosedAfterItsParentOnItsBone) {
    Posed parent(2);
    Posed child(1);
    parent.instance.position = qel::Vector3(10, 0, 0);
    // A quarter turn about z carries the x axis onto y, which is why the child's root is expected
    // to have 1 in row 0, column 1.
    parent.instance.rotation = qel::Vector3(0, 0, 1.5707964f);
    child.instance.position = qel::Vector3(7, 7, 7);   // an attached child's own position is replaced
    child.instance.attachment.parentInstance = &parent.instance;
    child.instance.attachment.segment = -1;   // the parent's root
    parent.instance.attachment.firstChild = &child.instance;
    // Only the parent is updated by hand. The count of 2 shows that the call went on to the child,
    // which needs the parent's finished matrices to take its place from.
    INSTANCE_UpdateMatrices(&parent.instance);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().updates, 2);
    EXPECT_NEAR(child.instance.position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(child.instance.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(child.Root().m[0][1], 1.0f, 1e-5f) << "turned with the parent";
    EXPECT_NEAR(child.instance.rotation.z, 0.0f, 1e-6f) << "no animation component: no rotation write-back";
}

TEST_F(InstanceMatrices, AStaticChainTakesItsRestOffsetsAndABadParentIsARoot) {
    // The object's flag says that its skeleton has no separate root slot, so bone 0 plays that
    // part.
    TestObject object(0, kObjectFlag2NoRootSlot, 3);
    ModelSegment segments[3];
    segments[0].localTranslation = qel::Vector3(1, 0, 0);
    segments[1].localTranslation = qel::Vector3(0, 2, 0);
    segments[1].parent = 0;
    segments[2].localTranslation = qel::Vector3(0, 0, 3);
    segments[2].parent = 2;   // itself: a root
    Model model;
    model.segmentCount = 3;
    model.segments = segments;
    Posed p(3);
    p.instance.object = &object.entry;
    p.instance.model = &model;
    // Position and rotation are set to values that would show in the result; the expected matrices
    // hold neither, only the rest offsets.
    p.instance.position = qel::Vector3(50, 50, 50);
    p.instance.rotation = qel::Vector3(0.3f, 0.2f, 0.1f);
    INSTANCE_BuildBoneMatrices(&p.instance);
    // Bone 1 adds its offset to that of bone 0: (1, 0, 0) + (0, 2, 0) = (1, 2, 0). Bone 2 names
    // itself as parent and is treated as a root, so it keeps just its own (0, 0, 3).
    const float expected[3][3] = {{1, 0, 0}, {1, 2, 0}, {0, 0, 3}};
    for (int32_t b = 0; b < 3; ++b) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(p.instance.boneMatrices[b].m[r][c], r == c ? 1.0f : 0.0f);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.instance.boneMatrices[b].m[3][c], expected[b][c]) << b;
    }
    // The build writes back to the instance: x goes from 50 to the 1 of bone 0.
    EXPECT_EQ(p.instance.position.x, 1.0f) << "bone 0 serves as the root";
}

}  // namespace
