/*
 * Checks that an impulse given to one part in an owner's list lands on the right rigid body. The
 * owner's query handler supplies the list, the index picks a part, and the body pushed belongs to
 * that part unless its attachment parent reports itself breakable. The handlers read globals that
 * the fixture refills for each test.
 */
#include "instance/model/instance_part_impulse.h"

#include <gtest/gtest.h>

#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "instance_test_support.h"

namespace {

using instance_test::PointAnchor;
using qel::Vector3;

Instance* g_parts[2];
uintptr_t g_breakable = 0;

// The owner lists its two parts; the holder answers as a breakable object.
uintptr_t OwnerQuery(Instance*, int32_t query) {
    // 321 answers with the length and 322 with the array itself, so the valid indices are 0 and 1.
    if (query == 321) return 2;
    if (query == 322) return reinterpret_cast<uintptr_t>(g_parts);
    return 0;
}
uintptr_t HolderQuery(Instance*, int32_t query) { return query == 366 ? g_breakable : 0; }

struct PartImpulse : ::testing::Test {
    // Initialisers run in declaration order, so the world must stand above the bodies it creates.
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    Instance owner, part, other, holder;
    Body* partBody = world->CreateBody();
    Body* holderBody = world->CreateBody();
    PointAnchor anchor{Vector3(0.0f, 0.0f, 0.0f)};

    PartImpulse() {
        MassProperties m;
        m.InitSphere(1.0f, 1.0f);
        partBody->SetMassProperties(m);
        holderBody->SetMassProperties(m);
        owner.queryHandler = &OwnerQuery;
        holder.queryHandler = &HolderQuery;
        part.rigidBody = partBody;
        holder.rigidBody = holderBody;
        g_parts[0] = &part;
        g_parts[1] = &other;
        g_breakable = 0;
    }
    ~PartImpulse() override { MultibodySystem::Destroy(world); }
};

}  // namespace

TEST_F(PartImpulse, ThePartsBodyIsWokenAndPushedAlongTheNormalisedDirection) {
    partBody->Sleep();
    // The direction has length 3 but counts as (0, 1, 0): impulse 2 on unit mass gives speed 2,
    // not 6.
    ApplyImpulseToInstancePart({&owner, 0}, 2.0f, anchor, Vector3(0.0f, 3.0f, 0.0f));
    EXPECT_FALSE(partBody->IsAsleep());
    EXPECT_FLOAT_EQ(partBody->GetLinearVelocity().y, 2.0f);
    // Out of the list, a part without a body, a zero direction: nothing.
    ApplyImpulseToInstancePart({&owner, 2}, 2.0f, anchor, Vector3(0.0f, 1.0f, 0.0f));
    ApplyImpulseToInstancePart({&owner, -1}, 2.0f, anchor, Vector3(0.0f, 1.0f, 0.0f));
    ApplyImpulseToInstancePart({&owner, 1}, 2.0f, anchor, Vector3(0.0f, 1.0f, 0.0f));
    ApplyImpulseToInstancePart({&owner, 0}, 2.0f, anchor, Vector3());
    EXPECT_FLOAT_EQ(partBody->GetLinearVelocity().y, 2.0f);
}

TEST_F(PartImpulse, ABreakableHolderTakesTheImpulseOnItsOwnBody) {
    part.attachment.parentInstance = &holder;
    ApplyImpulseToInstancePart({&owner, 0}, 1.0f, anchor, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(partBody->GetLinearVelocity().x, 1.0f) << "a holder that is not breakable leaves it to the part";
    g_breakable = 1;
    // The part keeps the 1.0 from the first push; a second push on it would read 2.0.
    ApplyImpulseToInstancePart({&owner, 0}, 1.0f, anchor, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(holderBody->GetLinearVelocity().x, 1.0f);
    EXPECT_FLOAT_EQ(partBody->GetLinearVelocity().x, 1.0f);
}
