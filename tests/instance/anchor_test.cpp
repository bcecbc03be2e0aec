/*
 * Checks how anchors turn a stored id into a position, rotation, stream unit or instance, and what
 * they give when the target is gone. An instance anchor looks its target up through the unique id
 * registry, so the tests register and unregister records around the queries. The last test covers
 * AnchorRef, which owns its anchor and clones it on copy.
 */
#include "instance/messages/anchor.h"

#include <gtest/gtest.h>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

using qel::Vector3;

namespace {

struct AnchorTest : ::testing::Test {
    void SetUp() override { INSTANCE_InitPool(); }
};

}  // namespace

TEST_F(AnchorTest, InstanceAnchorFindsAReintroducedIntroById) {
    Instance* first = INSTANCE_Alloc();
    INSTANCE_RegisterUniqueID(first, 42);
    first->position = Vector3(1, 2, 3);
    first->streamUnitID = 9;
    qel::BaseInstanceAnchor anchor(42);
    EXPECT_EQ(anchor.GetInstance(), first);
    Vector3 p;
    anchor.GetPosition(p);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(anchor.GetStreamUnitID(), 9);

    // The instance dies and its intro comes back as another record.
    INSTANCE_UnregisterUniqueID(first);
    INSTANCE_ReturnToPool(first);
    // The new record has the same id but its own position, so reading 7 shows that the anchor
    // follows the id and not the record it found first.
    Instance* second = INSTANCE_Alloc();
    INSTANCE_RegisterUniqueID(second, 42);
    second->position = Vector3(7, 8, 9);
    anchor.GetPosition(p);
    EXPECT_EQ(p.x, 7.0f) << "the cached serial no longer matches: looked up again";
    INSTANCE_UnregisterUniqueID(second);
    INSTANCE_ReturnToPool(second);
    anchor.GetPosition(p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(anchor.GetStreamUnitID(), 0);
}

TEST_F(AnchorTest, MissingTargetsGiveZerosAndNoUnit) {
    qel::MarkerAnchor marker(5);   // no unit is loaded
    // Starting from 9 shows that the zeros are written by the calls and not left over.
    Vector3 p(9, 9, 9, 9), r(9, 9, 9, 9);
    marker.GetPosition(p);
    marker.GetRotation(r);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_EQ(marker.GetStreamUnitID(), 0);
    EXPECT_EQ(marker.GetInstance(), nullptr);

    qel::ModelMarkerAnchor gone(77, 3);
    gone.GetPosition(p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 1.0f) << "the identity's translation row";

    qel::AtomAnchor atom(nullptr, 0);
    qel::BaseInstanceBoneAnchor bone(77, 2);
    atom.GetPosition(p);
    EXPECT_EQ(p.w, 0.0f);
    bone.GetPosition(p);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_EQ(bone.GetStreamUnitID(), 0);
}

TEST_F(AnchorTest, AttachRefusesMiniInstancesAndMissingMatrices) {
    Instance* target = INSTANCE_Alloc();
    INSTANCE_RegisterUniqueID(target, 50);
    Instance* mover = INSTANCE_Alloc();
    mover->flags |= kInstanceFlagMini;
    qel::BaseInstanceAnchor anchor(50);
    anchor.WarpAttach(mover);
    anchor.LinkAttach(mover);
    EXPECT_EQ(mover->attachment.parentInstance, nullptr);
    // With the mini flag cleared, the missing bone matrices are what still prevents the
    // attachment.
    mover->flags &= ~kInstanceFlagMini;
    anchor.WarpAttach(mover);   // neither has bone matrices
    EXPECT_EQ(mover->attachment.parentInstance, nullptr);
}

// Each holder deletes its own anchor, so a copy must be a separate object with the same marker id;
// sharing the pointer would delete it twice.
TEST_F(AnchorTest, HolderClonesAndAssignsFromEmpty) {
    AnchorRef held(new qel::MarkerAnchor(6));
    AnchorRef copy = held;
    ASSERT_NE(copy.m_anchor, nullptr);
    EXPECT_NE(copy.m_anchor, held.m_anchor);
    EXPECT_EQ(static_cast<qel::MarkerAnchor*>(copy.m_anchor)->m_markerId, 6);
    AnchorRef empty;
    copy = empty;
    EXPECT_EQ(copy.m_anchor, nullptr) << "assigning an empty holder deletes what was held";
    // Assigning through the alias is a self-assignment: deleting the held anchor before cloning it
    // would read freed memory.
    AnchorRef& self = held;
    held = self;
    EXPECT_NE(held.m_anchor, nullptr);
    Vector3 r(1, 1, 1, 1);
    EXPECT_EQ(empty.GetRotation(r).x, 0.0f);
}
