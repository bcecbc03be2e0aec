/*
 * Checks the geometry that places attackers around a target and decides whether they can strike.
 * Most tests build an Instance on the stack, put an AttachPoint or a handle on it, and compare the
 * result with numbers worked out by hand. The circle has 32 sectors of 11.25 degrees; a sector
 * range with a distance class gives a slot position, and the range test measures the holder
 * against that slot. Instances, families and payloads are linked by raw pointers, so each must
 * outlive the calls that use it.
 */
#include "ai/attach_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/attack_volume.h"
#include "support/nav_kit_fixture.h"
#include "core/math/scalar.h"
#include "instance/messages/instance_query.h"
#include "instance/record/family_data.h"
#include "data/objects/object_data.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.1415927f;

// Rotation is in radians, with the yaw in z.
Instance LiveInstance(const Vector3& at = Vector3(), const Vector3& rotation = Vector3()) {
    Instance instance;
    instance.serial = 1;
    instance.position = at;
    instance.rotation = rotation;
    return instance;
}

// Answers the attach radius query alone: the value goes into the second float of the shared query
// buffer, and the return of 1 marks it as answered.
uintptr_t RadiusTen(Instance*, int32_t query) {
    if (query != kQueryAttachRadius) return 0;
    reinterpret_cast<float*>(INSTANCE_GetQueryData())[1] = 10.0f;
    return 1;
}

// A tolerance of 0 demands exact equality, used where a value should be passed through or set
// outright.
void ExpectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-3f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(SlotSector, MidAngleOctantAndContainment) {
    EXPECT_FLOAT_EQ(SlotSectorMidAngle({0, 0, 0}), 0.0f);
    // Sector 8 of 32 is a quarter turn.
    EXPECT_NEAR(SlotSectorMidAngle({8, 8, 0}), kPi / 2.0f, 1e-6f);
    // This range runs from 30 through 0 to 2. Its middle may come out as 0 or as a full turn, and
    // fmod accepts both.
    const float wrapped = SlotSectorMidAngle({30, 2, 0});
    EXPECT_NEAR(std::fmod(wrapped, 2.0f * kPi), 0.0f, 1e-5f);
    EXPECT_EQ(SlotSectorOctant({30, 2, 0}), 0);
    // The middle is sector 7.5. At four sectors to an octant that is 1.875, rounded down to 1.
    EXPECT_EQ(SlotSectorOctant({4, 11, 0}), 1);
    struct Case {
        int32_t sector;
        bool inside;
    } cases[] = {{31, true}, {1, true}, {30, true}, {2, true}, {0, true}, {16, false}, {3, false}, {29, false}};
    // Both ends of the range count as inside; 29 and 3 are the first sectors beyond them.
    for (const Case& c : cases) EXPECT_EQ(SlotSectorContains({30, 2, 0}, c.sector), c.inside) << c.sector;
    EXPECT_TRUE(SlotSectorContains({4, 11, 0}, 4));
    EXPECT_FALSE(SlotSectorContains({4, 11, 0}, 12));
}

TEST(AttachPointFacing, UprightOwnerFacesFixedWorldDirectionTiltedFollowsItsAxis) {
    for (float yaw : {0.0f, 1.0f, 2.5f, -3.0f}) {
        Instance owner = LiveInstance(Vector3(), Vector3(0.3f, 0.0f, yaw));   // 17 degrees off upright
        AttachPoint point(&owner);
        qel::Matrix4 m;
        point.ComputeWorldMatrix(m);
        Vector3 facing, axis;
        AttachPoint::GetFacing(m, facing, &axis);
        // The same facing is expected for each yaw, with no tolerance: an owner this close to
        // upright gets a fixed direction, not one computed from its matrix.
        ExpectNear(facing, 0.0f, -1.0f, 0.0f, 0.0f);
        ExpectNear(axis, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    // 50 degrees is far enough from upright for the frame's own axis to be used.
    const float tilt = 50.0f * kPi / 180.0f;
    Instance owner = LiveInstance(Vector3(), Vector3(tilt, 0.0f, 0.0f));
    AttachPoint point(&owner);
    qel::Matrix4 m;
    point.ComputeWorldMatrix(m);
    Vector3 facing, axis;
    AttachPoint::GetFacing(m, facing, &axis);
    Vector3 z;
    qel::Matrix4TransformVector(z, m, qel::kWorldUp);
    ExpectNear(axis, z.x, z.y, z.z);
    Vector3 expected;
    qel::Vector3Cross(expected, z, qel::kWorldUp);
    // The cross product has length sin 50, about 0.77, so it must be normalised before it can
    // match a facing.
    qel::Vector3Normalize(expected);
    ExpectNear(facing, expected.x, expected.y, expected.z);
    EXPECT_NEAR(std::fabs(facing.x), 1.0f, 1e-5f);   // tilted about X: the facing is the X axis
}

TEST(AttachPointFacing, LiveNavigationAreaTurnsTheFrameOntoItsNormal) {
    Instance owner = LiveInstance();
    // A kit holding one sloped area (its normal 1 radian off the vertical),
    // which outlives the point; the point's handle lets go of it when it ends.
    navtest::Kit kit;
    // The edges (c, 0, -s) and (0, 100, 0) have the cross product (100s, 0, 100c), which
    // normalises to (sin 1, 0, cos 1), about (0.84, 0, 0.54).
    const float c = 100.0f * std::cos(1.0f), s = 100.0f * std::sin(1.0f);
    datagen::NavGraphSpec slope;
    slope.areas = {datagen::NavAreaSpec{{{0, 0, 0}, {c, 0, -s}, {0, 100, 0}}}};
    // A negative result means the kit was not added; the test stops because the lookup below needs
    // the area.
    ASSERT_GE(kit.Add(slope), 0);
    const Vector3 normal(std::sin(1.0f), 0.0f, std::cos(1.0f));
    AttachPoint point(&owner);
    // Seen from above, (10, 10) lies inside the triangle (0, 0), (54, 0), (0, 100). The index must
    // agree with selectedArea.
    point.areas[2] = AreaHandle(navtest::AreaAt(10, 10));
    point.selectedArea = 2;
    qel::Matrix4 m;
    point.ComputeWorldMatrix(m);
    Vector3 up;
    qel::Matrix4TransformVector(up, m, qel::kWorldUp);
    ExpectNear(up, normal.x, normal.y, normal.z);
    EXPECT_EQ(NAVKIT_AreaIdCount(point.areas[2].Id()), 1u);   // the copy taken while computing was released
}

TEST(AttachPointSlots, PositionFollowsSectorClassAndOwnerRadius) {
    Instance owner = LiveInstance(Vector3(100, 200, 0));
    AttachPoint point(&owner);
    Vector3 p;
    point.ComputeSlotPosition(p, {8, 8, 1}, 0, 0.0f, false, false);
    // Sector 8 points along +X and class 1 lies 948.15 out. Without a query handler no radius is
    // added.
    ExpectNear(p, 100.0f + 948.15f, 200.0f, 0.0f, 0.01f);
    owner.queryHandler = &RadiusTen;
    point.ComputeSlotPosition(p, {0, 0, 2}, 0, 5.0f, false, false);
    // Sector 0 points along -Y. Class 2 is twice 948.15, and the owner's radius 10 and the extra
    // distance 5 are added, giving y = -1711.3.
    ExpectNear(p, 100.0f, 200.0f - (1896.3f + 10.0f + 5.0f), 0.0f, 0.01f);
}

TEST(AttachPointSlots, SnapMovesOntoNearPlanesOnlyAndOutOfRangeSlotsReadNoTable) {
    Instance owner = LiveInstance();
    AttachPoint point(&owner);
    // Octant 0, slot 3: a floor at height 100; octant 0, slot 4: one at 2000.
    point.slotPoints[3] = Vector3(0, 0, 100);
    point.slotPoints[4] = Vector3(0, 0, 2000);
    Vector3 out;
    point.SnapToSlotPlane(out, 1, 3, Vector3(5, 6, 7));
    // The plane is 93 above the point, near enough to move it, and only the height changes. The
    // plane at 2000 is 1993 away and leaves the point as it was.
    ExpectNear(out, 5, 6, 100);
    point.SnapToSlotPlane(out, 1, 4, Vector3(5, 6, 7));
    ExpectNear(out, 5, 6, 7, 0.0f);
    point.SnapToSlotPlane(out, 1, 9, Vector3(5, 6, 7));
    ExpectNear(out, 5, 6, 7, 0.0f);

    // The last octant with slot 9 would index past the 64-entry tables.
    for (auto& a : point.slotDirections) a = Vector3(1, 0, 0);
    Vector3 plain, guarded;
    point.ComputeSlotPosition(plain, {28, 31, 1}, 9, 0.0f, false, false);
    // Range 28 to 31 lies in octant 7, and with eight slots per octant slot 9 would be entry 7 * 8
    // + 9 = 65. Setting both flags must therefore change nothing.
    point.ComputeSlotPosition(guarded, {28, 31, 1}, 9, 0.0f, true, true);
    ExpectNear(guarded, plain.x, plain.y, plain.z, 0.0f);
}

TEST(AttackTargetInRange, ReachBandSectorAndHeight) {
    Instance target = LiveInstance();
    AttachPoint point(&target);
    AttackRangePayload band{300.0f, 700.0f};
    FamilyData family;
    family.chain.payload = &band;
    family.attackSlot = 0;
    ObjectData objectData;
    // Limits only how far the holder may stand above the slot: 60 fails, while -40 passes.
    objectData.attackHeightLimit = 50.0f;

    // Slot of range (8, 8), class 1 + midpoint 500: (1448.15, 0, 0).
    const TargetSlotReservation reservation = [&] {
        TargetSlotReservation r;
        r.sectorRange = {8, 8, 1};
        return r;
    }();
    struct Case {
        Vector3 at;
        float reach;
        bool expected;
    } cases[] = {
        {{1448.0f, 0, 0}, 100.0f, true},     // standing on its slot: in reach, whatever the sector
        {{1000.0f, 0, 0}, 100.0f, true},     // 448 from the slot, in the band, sector 8
        {{1448.0f, 900, 0}, 100.0f, false},  // 900 away: beyond the band
        {{1448.0f, 200, 0}, 100.0f, false},  // 200 away: inside the band's minimum
        {{1000.0f, 0, 60}, 100.0f, false},   // too far above the slot
        {{1000.0f, 0, -40}, 100.0f, true},   // below the slot is fine
    };
    // Each case copies the reservation, so no holder carries over. The holder is declared before
    // the copy and so outlives the handle in it.
    for (const Case& c : cases) {
        Instance holder = LiveInstance(c.at);
        holder.familyData = &family;
        holder.objectData = &objectData;
        TargetSlotReservation r = reservation;
        r.holder.Set(&holder);
        EXPECT_EQ(AttackTargetInRange(point, r, c.reach), c.expected) << c.at.x << "," << c.at.y << "," << c.at.z;
    }

    // The same holder in another sector of the circle.
    Instance holder = LiveInstance(Vector3(-1000.0f, 0, 0));
    holder.familyData = &family;
    holder.objectData = &objectData;
    TargetSlotReservation r = reservation;
    r.sectorRange = {24, 24, 1};   // the slot is at -X: in range
    r.holder.Set(&holder);
    EXPECT_TRUE(AttackTargetInRange(point, r, 100.0f));
    // Sector 20 is 225 degrees from -Y towards +X, which is the diagonal between -X and +Y.
    holder.position = Vector3(-500.0f, 500.0f, 0);   // in the band of the slot, but at sector 20
    // Class 0 adds no distance, leaving the midpoint 500. The holder is 500 from that slot, within
    // the band of 300 to 700, so the sector alone makes the result false.
    r.sectorRange = {24, 24, 0};                           // class 0 slot at (-500, 0, 0)
    EXPECT_FALSE(AttackTargetInRange(point, r, 100.0f));

    // Without a holder the answer is false, however large the reach.
    TargetSlotReservation gone = reservation;
    EXPECT_FALSE(AttackTargetInRange(point, gone, 1e9f));
}

TEST(AttackRangeChain, MidpointFromTheFirstPayloadOrTheDefault) {
    Instance plain = LiveInstance();
    EXPECT_FLOAT_EQ(INSTANCE_GetChainRangeMidpoint(&plain), kDefaultAttackRangeMidpoint);
    AttackRangePayload band{100.0f, 300.0f};
    FamilyChainNode second;
    second.payload = &band;
    FamilyData family;
    // The first node has no payload, so the search must go on to the second: (100 + 300) / 2 =
    // 200.
    family.chain.next = &second;
    plain.familyData = &family;
    EXPECT_FLOAT_EQ(INSTANCE_GetChainRangeMidpoint(&plain), 200.0f);
    EXPECT_EQ(NodeChain_FirstRangePayload(nullptr), nullptr);
}

TEST(AttackRangeChain, PayloadFlagOfTheFirstPayloadOrFalse) {
    EXPECT_EQ(INSTANCE_ChainPayloadFlag(nullptr), 0);
    Instance plain = LiveInstance();
    EXPECT_EQ(INSTANCE_ChainPayloadFlag(&plain), 0) << "no family data";
    FamilyData family;
    plain.familyData = &family;
    EXPECT_EQ(INSTANCE_ChainPayloadFlag(&plain), 0) << "no payload";
    AttackRangePayload first{1.0f, 2.0f, 0x5A};
    // Must not affect the result: combining both flags with a bitwise or would give 0x5B, not
    // 0x5A.
    AttackRangePayload later{1.0f, 2.0f, 0x03};
    FamilyChainNode second, third;
    second.payload = &first;
    third.payload = &later;
    second.next = &third;
    family.chain.next = &second;
    // The byte comes back whole, not reduced to 0 or 1.
    EXPECT_EQ(INSTANCE_ChainPayloadFlag(&plain), 0x5A);
}

TEST(AttackVolumeCenter, PositionBoneAndWorldOffset) {
    Instance owner = LiveInstance(Vector3(10, 20, 30));
    qel::InstanceHandle handle;
    handle.Set(&owner);
    AttackHitVolume volume;
    volume.worldOffset = Vector3(1, 2, 3);
    volume.localOffset = Vector3(0, 5, 0);
    Vector3 c;
    AttackVolumeCenter(c, handle, volume);
    // Without a bone reference the local offset is left out; adding it would make y 27.
    ExpectNear(c, 11, 22, 33, 0.0f);

    qel::Matrix4 bones[2];
    qel::Matrix4RotateZ(bones[1], 1.0f, 0.0f);   // a quarter turn: local Y becomes -X
    qel::Matrix4SetTranslation(bones[1], Vector3(100, 0, 0));
    owner.boneMatrices = bones;
    // Two bones make index 1 the last valid one and index 2 the first beyond the end.
    owner.boneCountOverride = 2;
    volume.reference = {1, 1};
    AttackVolumeCenter(c, handle, volume);
    // The bone replaces the owner's position: the turned local offset (-5, 0, 0), the bone's (100,
    // 0, 0) and the world offset (1, 2, 3) add up to (96, 2, 3).
    ExpectNear(c, 100 - 5 + 1, 0 + 2, 3, 1e-4f);
    volume.reference = {1, 2};   // no such bone: the position
    AttackVolumeCenter(c, handle, volume);
    ExpectNear(c, 11, 22, 33, 0.0f);
}

TEST(Vector3IsTiltedFromUp, SignedAndUnsigned) {
    // The limit is 45 degrees. (0.6, 0, 0.8) leans 36.9 degrees and passes as upright, while (0.8,
    // 0, 0.6) leans 53.1 and counts as tilted.
    const float quarter = kPi / 4.0f;
    struct Case {
        Vector3 v;
        bool isSigned, tilted;
    } cases[] = {
        {{0, 0, 1}, false, false},        {{1, 0, 0}, false, true},
        {{0, 0, -1}, false, false},       {{0, 0, -1}, true, true},   // down counts as tilted only when signed
        {{0.6f, 0, 0.8f}, false, false},  {{0.8f, 0, 0.6f}, false, true},
        {{0.8f, 0, -0.6f}, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qel::Vector3IsTiltedFromUp(c.v, quarter, c.isSigned), c.tilted) << c.v.x << "," << c.v.z;
}
