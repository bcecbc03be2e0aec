// Small instance operations: the move message (a mini instance's goes to its
// owner) and the sphere primitives' collision bits set back.
#include "instance/record/instance_small_ops.h"

#include <gtest/gtest.h>

#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"

namespace {

Instance* s_to = nullptr;
const InstanceMoveMessage* s_move = nullptr;
// Records the last move message and ignores other messages, so they can't overwrite what a test is
// about to check. The pointer is stored without copying, so the message must stay readable after
// the post returns.
uintptr_t Receive(Instance* to, int32_t message, uintptr_t data) {
    if (message != kInstanceMessageMove) return 0;
    s_to = to;
    s_move = reinterpret_cast<const InstanceMoveMessage*>(data);
    return 0;
}

TEST(InstanceMoveMessage, AMiniInstanceSendsItToItsOwnerAndNothingGoesWithoutATarget) {
    Instance owner, mini, plain;
    owner.messageHandler = mini.messageHandler = plain.messageHandler = &Receive;
    mini.flags |= kInstanceFlagMini;
    mini.owner = &owner;
    INSTANCE_PostMoveMessage(3, &mini, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
    ASSERT_EQ(s_to, &owner);
    EXPECT_EQ(s_move->sender, &mini);
    EXPECT_EQ(s_move->kind, 3);
    EXPECT_EQ(s_move->values[4], 5.0f);
    INSTANCE_PostMoveMessage(1, &plain, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_to, &plain);
    EXPECT_EQ(s_move->sender, &plain);
    // Cleared so that the final null proves neither post arrived. The mini instance has a handler
    // of its own, yet without an owner the message is dropped, not delivered to itself.
    s_to = nullptr;
    mini.owner = nullptr;
    INSTANCE_PostMoveMessage(1, &mini, 0, 0, 0, 0, 0);
    INSTANCE_PostMoveMessage(1, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(s_to, nullptr);
}

TEST(InstancePrimitiveFlags, OnlySpheresKeepTheirBitsUnder0xB5AndGain0x20) {
    InstancePrimitive prims[2] = {};
    prims[0].type = kPrimitiveSphere;
    prims[0].bits = 0xFF;
    prims[1].type = kPrimitiveBox;
    // 0x4A is exactly the bits missing from 0xB5, so masking this box by mistake would wipe them
    // all. For the sphere, 0xFF & 0xB5 is 0xB5, which already contains 0x20.
    prims[1].bits = 0x4A;
    InstanceModelState set;
    set.primitives = prims;
    set.primitiveCount = 2;
    Instance instance;
    instance.modelState = &set;
    INSTANCE_ResetPrimitiveFlags(&instance);
    EXPECT_EQ(prims[0].bits, 0xB5 | 0x20);
    EXPECT_EQ(prims[1].bits, 0x4A);
    // Neither an instance without model state nor a null instance may be dereferenced.
    instance.modelState = nullptr;
    INSTANCE_ResetPrimitiveFlags(&instance);
    INSTANCE_ResetPrimitiveFlags(nullptr);
}

}  // namespace
