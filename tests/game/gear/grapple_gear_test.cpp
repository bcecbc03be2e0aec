// The grapple gear: where a shot aims, and the hook holding on where it hit.
#include "game/gear/grapple_gear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "instance/record/instance.h"
#include "net/grapple_packets.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

std::vector<GrappleHitEvent> g_hits;
uintptr_t OwnerMessages(Instance*, int32_t message, uintptr_t data) {
    // The message carries only a pointer to the event, so the event is copied to stay readable
    // after the handler returns.
    if (message == kGrappleHitMessage) g_hits.push_back(*reinterpret_cast<const GrappleHitEvent*>(data));
    return 0;
}

// The values are chosen to tell the inputs apart: the launch height of 12 differs from the
// origin's z of 10, and the stick points along +x while heading 0 faces +y.
GrappleAim Facing(float heading) {
    GrappleAim aim;
    aim.origin = Vector3(100.0f, 0.0f, 10.0f);
    aim.heading = heading;
    aim.launchHeight = 12.0f;
    aim.stickDirection = Vector3(1.0f, 0.0f, 0.0f);
    return aim;
}

}  // namespace

TEST(GrappleAimPoint, AStickAtTheDeadZoneAimsAlongTheHeading) {
    struct Case {
        float stick;
        float x, y;
    } cases[] = {{0.0f, 100.0f, 1580.25f}, {0.25f, 100.0f, 1580.25f}, {0.26f, 100.0f + 1580.25f, 0.0f}};
    for (const Case& c : cases) {
        GrappleAim aim = Facing(0.0f);
        aim.stickMagnitude = c.stick;
        const Vector3 p = GrappleGear::AimPoint(aim);
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.stick;
        EXPECT_NEAR(p.y, c.y, 1e-3f) << c.stick;
        EXPECT_EQ(p.z, 12.0f) << "at the launch height";
    }
    const Vector3 turned = GrappleGear::AimPoint(Facing(1.5707964f));
    EXPECT_NEAR(turned.x, 100.0f - 1580.25f, 1e-2f) << "a quarter turn faces -x";
}

TEST(GrappleAimPoint, AFarTargetIsBroughtBackToTheRange) {
    GrappleAim aim = Facing(0.0f);
    // The offset from the origin is (0, 300, 400), which is 500 long. A range of 250 halves it,
    // giving y = 150 and z = 10 + 200 = 210.
    const Vector3 far(100.0f, 300.0f, 10.0f + 400.0f);
    aim.target = &far;
    aim.range = 250.0f;
    const Vector3 p = GrappleGear::AimPoint(aim);
    EXPECT_NEAR(p.y, 150.0f, 1e-3f) << "250 along the 500 to the target";
    EXPECT_NEAR(p.z, 210.0f, 1e-3f);
    aim.range = 600.0f;
    EXPECT_EQ(GrappleGear::AimPoint(aim).z, far.z) << "within range: the marker itself";
    const Vector3 stored(1.0f, 2.0f, 3.0f);
    // The target is still set at this point, so the result shows that the stored point takes
    // precedence over it.
    aim.storedAim = &stored;
    EXPECT_EQ(GrappleGear::AimPoint(aim).x, 1.0f) << "a stored aim point wins";
}

TEST(GrappleHook, AHookIsFixedToTheBodyItHitsButNotToAPlayer) {
    MultibodySystemImpl& world = GetMultibodySystem();
    MassProperties m;
    m.InitSphere(1.0f, 1.0f);
    Body* hookBody = world.CreateBody();
    hookBody->SetMassProperties(m);
    Body* crateBody = world.CreateBody();
    crateBody->SetMassProperties(m);
    Instance owner, hook, crate, player;
    owner.messageHandler = &OwnerMessages;
    hook.rigidBody = hookBody;
    hook.motion[kInstanceMotionVelocity] = 9.0f;
    crate.rigidBody = crateBody;
    player.flags = kInstanceFlagPlayer;
    // The player shares the crate's body, so the missing joint below comes from the player flag
    // and not from the lack of a body to attach to.
    player.rigidBody = crateBody;
    g_hits.clear();

    GrappleHookData onPlayer;
    onPlayer.flags = 0x10;
    GrappleGear::AttachHook(&owner, GrappleHit{&hook, &player, Vector3(1, 2, 3), 7}, onPlayer);
    // On a player the new bit is added to the flags already there. On the crate, further down, the
    // flags must equal kGrappleHookAttached exactly.
    EXPECT_EQ(onPlayer.flags, 0x10u | kGrappleHookOnPlayer);
    EXPECT_EQ(onPlayer.joint, nullptr) << "no joint on a player";
    EXPECT_EQ(onPlayer.hitInstance, &player);

    GrappleHookData onCrate;
    onCrate.flags = 0x20010;
    GrappleGear::AttachHook(&owner, GrappleHit{&hook, &crate, Vector3(4, 5, 6), 8}, onCrate);
    ASSERT_NE(onCrate.joint, nullptr);
    EXPECT_EQ(onCrate.joint->GetType(), kJointFixed);
    // The hook ends up at the hit point, touching the body it holds, so the joint must not allow
    // contacts between the two.
    EXPECT_FALSE(onCrate.joint->AllowsContacts());
    EXPECT_EQ(onCrate.flags, kGrappleHookAttached);
    EXPECT_NE(hookBody->IsDisabled(), 0);
    // The instance and its body are both moved to the hit point (4, 5, 6), and the velocity of 9
    // is cleared, so the hook does not fly on.
    EXPECT_EQ(hook.position.z, 6.0f);
    EXPECT_EQ(hookBody->GetPosition().x, 4.0f);
    EXPECT_EQ(hook.motion[kInstanceMotionVelocity], 0.0f);
    // The owner hears of both hits, the one on the player included; index 1 is the crate.
    ASSERT_EQ(g_hits.size(), 2u);
    EXPECT_EQ(g_hits[1].hook, &hook);
    EXPECT_EQ(g_hits[1].instance, &crate);
    EXPECT_EQ(g_hits[1].point.y, 5.0f);
    EXPECT_EQ(g_hits[1].data, 8u);

    // The joint is destroyed while onCrate still exists, and its pointer must become null instead
    // of being left dangling.
    world.DestroyJoint(onCrate.joint);
    EXPECT_EQ(onCrate.joint, nullptr) << "the hook lets go of a destroyed joint";
    ReleaseMultibodySystem();
}

TEST(GrapplePackets, CarryTheirFields) {
    // The edge values check width and sign: 0xFFFF has to come back as an unsigned 16-bit id, and
    // the section as -1, not 255 or 65535.
    const GrappleTargetPacket target(0x1234, 0xFFFF, -1, 9);
    EXPECT_EQ(target.OwnerId(), 0x1234);
    EXPECT_EQ(target.TargetId(), 0xFFFF);
    EXPECT_EQ(target.Section(), -1);
    EXPECT_EQ(target.MarkerKey(), 9);
    const GrappleReleasePacket release(77, 6);
    EXPECT_EQ(release.NetworkId(), 77);
    EXPECT_EQ(release.Reason(), 6);
    // A copied packet must carry its own fields along.
    EXPECT_EQ(GrappleReleasePacket(release).Reason(), 6);
}
