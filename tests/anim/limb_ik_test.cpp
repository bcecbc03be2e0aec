// Limbs bent toward targets by cyclic coordinate descent, within their joint
// limits, blended with the animation and held to a turning speed.
#include "anim/limb_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "arena_blob.h"
#include "core/memory/allocator.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265f;

// Describes one limb for MakeData. The chain lists bones from the root end to the tip, each the
// parent of the next. A limitTable of -1 means no limits, and 0 is the single table MakeData can
// build.
struct LimbSpec {
    LimbSpec(std::vector<int16_t> chain, int32_t kind = kLimbChainTwoSegment, int32_t table = -1, float w = 1.0f,
             std::vector<uint8_t> middleFlags = {})
        : bones(std::move(chain)), chainKind(kind), limitTable(table), weight(w), middle(std::move(middleFlags)) {}
    std::vector<int16_t> bones;
    int32_t chainKind;
    int32_t limitTable;
    float weight;
    std::vector<uint8_t> middle;   // per entry; empty: none
    int32_t solveOrder = 1;        // tip to root: a straight chain pointing past the target still bends
};

// Angles are in degrees, and their number depends on the kind: a hinge takes a low and a high, a
// hinge with twist adds a second pair, a cone takes one opening, a cone with twist adds a pair,
// and three axes take three pairs. The bone is the lower end of the segment held, so a limit on
// bone 2 holds segment 1.
struct LimitSpec {
    int16_t bone;
    uint32_t kind;
    Vector3 axis;
    std::vector<float> angles;
};

// IK data of the given limbs and one joint-limit table.
LimbIKData* MakeData(Blob& blob, const std::vector<LimbSpec>& limbs, const std::vector<LimitSpec>& limits = {},
                     int32_t iterations = 8, float tolerance = 0.5f, float turnSpeed = 0.0f) {
    // Everything is allocated in the blob, so the blob must outlive the solver. The tests declare
    // it first for that reason.
    auto* data = blob.New<LimbIKData>();
    data->maxIterations = iterations;
    data->tolerance = tolerance;
    // The speed is held by pointer, and the pointer is filled in only for a positive speed.
    if (turnSpeed > 0.0f) {
        float* speed = blob.New<float>();
        *speed = turnSpeed;
        data->turnSpeed = speed;
    }
    auto* defs = blob.New<LimbIKDefinition>(limbs.size());
    for (size_t l = 0; l < limbs.size(); ++l) {
        auto* entries = blob.New<LimbIKChainEntry>(limbs[l].bones.size());
        for (size_t e = 0; e < limbs[l].bones.size(); ++e) {
            entries[e].bone = limbs[l].bones[e];
            entries[e].weight = 1.0f;
            // A flag list shorter than the chain, or an empty one, leaves the remaining joints
            // unmarked.
            entries[e].middleJoint = e < limbs[l].middle.size() ? limbs[l].middle[e] : 0;
        }
        defs[l].entries = entries;
        defs[l].entryCount = static_cast<int32_t>(limbs[l].bones.size());
        defs[l].chainKind = limbs[l].chainKind;
        defs[l].solveOrder = limbs[l].solveOrder;
        defs[l].orientationSource = kLimbOrientationAnimated;
        defs[l].limitTable = limbs[l].limitTable;
        defs[l].weight = limbs[l].weight;
    }
    data->limbs = defs;
    data->limbCount = static_cast<int32_t>(limbs.size());
    // Without limits no table is made, so a limb that names table 0 needs at least one limit
    // passed along.
    if (!limits.empty()) {
        auto* table = blob.New<JointLimitTable>();
        auto* records = blob.New<JointLimitRecord>(limits.size());
        for (size_t k = 0; k < limits.size(); ++k) {
            records[k].bone = limits[k].bone;
            records[k].kind = limits[k].kind;
            records[k].axis[0] = limits[k].axis.x;
            records[k].axis[1] = limits[k].axis.y;
            records[k].axis[2] = limits[k].axis.z;
            // A record has room for six angles, and any beyond that are ignored.
            for (size_t a = 0; a < limits[k].angles.size() && a < 6; ++a) records[k].angles[a] = limits[k].angles[a];
        }
        table->records = records;
        table->count = static_cast<int32_t>(limits.size());
        data->limitTables = table;
        data->limitTableCount = 1;
    }
    return data;
}

// Bones at the given places, unrotated, with the given parents.
struct Skeleton {
    std::vector<Matrix4> bones;
    std::vector<int32_t> parents;
    Matrix4 root;
    // Places are in model space, not relative to the parent, which is why Arm counts 10, 20, 30.
    // Any bend in a skeleton therefore lies in its places, while every rotation starts as
    // identity.
    Skeleton(const std::vector<Vector3>& places, std::vector<int32_t> parentList) : parents(std::move(parentList)) {
        qel::Matrix4SetIdentity(root);
        for (const Vector3& p : places) {
            Matrix4 m;
            qel::Matrix4BuildTranslation(m, p);
            bones.push_back(m);
        }
    }
    int32_t Count() const { return static_cast<int32_t>(bones.size()); }
    // The fourth row of a matrix holds the translation.
    Vector3 At(int32_t b) const { return Vector3(bones[b].m[3][0], bones[b].m[3][1], bones[b].m[3][2]); }
};

// Four bones ten apart along x, each hanging from the one before.
Skeleton Arm() { return Skeleton({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {-1, 0, 1, 2}); }

float Distance(const Vector3& a, const Vector3& b) { return qel::Vector3Length(a - b); }

// A quaternion and its negative are the same rotation, so the sign of w is dropped and the angle
// stays between 0 and pi: a w of -0.5 gives 120 degrees. The cap keeps rounding above 1 from
// turning acos into a NaN.
float AngleOf(Quat q) { return 2.0f * std::acos(std::fmin(1.0f, std::fabs(q.w))); }

// The remaining fields of the record keep their defaults. Setting a target does not switch the
// limb on; that is a separate call.
void Target(LimbLockData& ik, int32_t limb, const Vector3& at) {
    LimbIKRecord record;
    record.position = at;
    ik.SetLimbRecord(limb, record);
}

TEST(LimbIK, ReachableTargetIsReachedAndBonesKeepTheirLengths) {
    Blob blob;
    Skeleton arm = Arm();
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}), arm.Count(), arm.parents.data(), arm.bones.data(), arm.root,
                    "test_arm");
    // Puts the limb in effect without a blend. Left out, Update would not move the arm.
    ik.ActivateLimbNow(0);
    Target(ik, 0, Vector3(15, 15, 0));
    ik.Update(arm.bones.data(), arm.root, 1.0f);
    // The target is about 21.2 from the root, within the arm's reach of 30. The bound is the
    // tolerance MakeData sets by default, at which the solver may stop.
    EXPECT_LT(Distance(arm.At(3), Vector3(15, 15, 0)), 0.5f);
    // The solver may only turn segments, never stretch them, so the joints must still be ten
    // apart.
    for (int b = 1; b < 4; ++b) EXPECT_NEAR(Distance(arm.At(b), arm.At(b - 1)), 10.0f, 1e-3f) << b;
    // Every written matrix is a rotation: unit rows.
    for (int b = 0; b < 4; ++b)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(qel::Vector3Length(Vector3(arm.bones[b].m[r][0], arm.bones[b].m[r][1], arm.bones[b].m[r][2])),
                        1.0f, 1e-4f);
}

TEST(LimbIK, OffLimbsLeaveThePoseAlone) {
    Blob blob;
    Skeleton arm = Arm();
    const std::vector<Matrix4> before = arm.bones;
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}), arm.Count(), arm.parents.data(), arm.bones.data(), arm.root,
                    "test_arm");
    Target(ik, 0, Vector3(15, 15, 0));
    ik.Update(arm.bones.data(), arm.root, 1.0f);
    // Compared byte by byte, so even rewriting the pose with rounding differences would fail.
    EXPECT_EQ(0, std::memcmp(before.data(), arm.bones.data(), before.size() * sizeof(Matrix4)));
}

TEST(LimbIK, UnreachableTargetRunsEveryIterationAndStretchesTowardIt) {
    Blob blob;
    Skeleton arm = Arm();
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}, {}, 8), arm.Count(), arm.parents.data(), arm.bones.data(),
                    arm.root, "test_arm");
    ik.ActivateLimbNow(0);
    // The arm is 30 long and the target 100 away, so the best it can do is stand straight along y
    // with its tip near (0, 30, 0).
    Target(ik, 0, Vector3(0, 100, 0));
    ik.Update(arm.bones.data(), arm.root, 1.0f);
    // The tolerance is never met, so no pass can end the solve early and the full limit of 8 is
    // used.
    EXPECT_EQ(8, ik.lastPasses);
    EXPECT_NEAR(arm.At(3).y, 30.0f, 0.5f);
    EXPECT_NEAR(arm.At(3).x, 0.0f, 0.5f);
}

// The hinge on bone 2 holds bone 1's turn about z within [0, 90] degrees
// whichever way the target pulls, and drops every other turn.
TEST(LimbIK, HingeNeverBendsBackward) {
    // Pulls from below, above, out of the plane and behind the root, so the hinge is pushed
    // against both ends of its range and off its axis.
    const Vector3 targets[] = {{15, -15, 0}, {10, -20, 0}, {0, 25, 0}, {25, 0, 10}, {-20, -5, 0}};
    for (const Vector3& target : targets) {
        Blob blob;
        // A new arm for each target, because Update writes the solved pose back into the bones.
        Skeleton arm = Arm();
        LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}, kLimbChainTwoSegment, 0}},
                                 {{2, kJointLimitHinge, Vector3(0, 0, 1), {0.0f, 90.0f}}}),
                        arm.Count(), arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
        ik.ActivateLimbNow(0);
        Target(ik, 0, target);
        ik.Update(arm.bones.data(), arm.root, 1.0f);
        // Bone 1's rotation relative to bone 0.
        Quat q0, q1;
        qel::QuatFromMatrix4(q0, arm.bones[0]);
        qel::QuatFromMatrix4(q1, arm.bones[1]);
        Vector3 rv;
        // Multiplying by the inverse of bone 0's rotation leaves the turn of bone 1 alone. As a
        // rotation vector, axis times angle, its z is the hinge angle and its x and y must vanish.
        qel::QuatToRotationVector(rv, qel::QuatProduct(qel::QuatConjugated(q0), q1));
        EXPECT_GE(rv.z, -1e-3f) << target.x << " " << target.y;
        EXPECT_LE(rv.z, kPi / 2 + 1e-3f) << target.x << " " << target.y;
        EXPECT_NEAR(rv.x, 0.0f, 1e-3f);
        EXPECT_NEAR(rv.y, 0.0f, 1e-3f);
    }
}

// Pairs a limit with a rotation that breaks it and a function that measures just the quantity this
// kind of limit bounds.
struct LimitCase {
    const char* name;
    LimitSpec limit;
    Quat rotation;       // of segment 1, local
    float (*measure)(const Quat&);   // what the limit holds
    float most;                      // radians
};

float AngleAboutZ(const Quat& q) {
    Vector3 rv;
    qel::QuatToRotationVector(rv, q);
    return std::fabs(rv.z);
}
// Measures how far the bone's direction has tipped away from x. A twist about x itself does not
// move that direction and counts as 0. The clamp keeps rounding from taking acos out of its range.
float SwingFromX(const Quat& q) {
    const Vector3 b = qel::QuatRotated(q, Vector3(1, 0, 0));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, b.x)));
}
float TwistAboutX(const Quat& q) {
    Vector3 rv;
    qel::QuatToRotationVector(rv, q);
    return std::fabs(rv.x);
}
// With the same 15 degrees on all three axes, checking the largest component checks them all.
float LargestComponent(const Quat& q) {
    Vector3 rv;
    qel::QuatToRotationVector(rv, q);
    return std::fmax(std::fabs(rv.x), std::fmax(std::fabs(rv.y), std::fabs(rv.z)));
}

Quat AxisAngle(Vector3 axis, float degrees) {
    Quat q;
    qel::QuatFromAxisAngle(q, axis, degrees * kPi / 180.0f);
    return q;
}

TEST(LimbIK, JointLimitKindsHoldTheirRanges) {
    // Every rotation starts well outside its range, such as 60 degrees against a hinge of 20, so a
    // limit that did nothing would fail. The hinge with twist is turned about the bone instead of
    // the hinge axis, so it is its second pair of angles that is tested.
    const LimitCase cases[] = {
        {"hinge", {2, kJointLimitHinge, Vector3(0, 0, 1), {-20, 20}}, AxisAngle(Vector3(0, 0, 1), 60), AngleAboutZ,
         20},
        {"hinge twist", {2, kJointLimitHingeTwist, Vector3(0, 0, 1), {-20, 20, -10, 10}},
         AxisAngle(Vector3(1, 0, 0), 50), TwistAboutX, 10},
        {"cone", {2, kJointLimitCone, Vector3(1, 0, 0), {30}}, AxisAngle(Vector3(0, 1, 1), 80), SwingFromX, 30},
        {"cone twist", {2, kJointLimitConeTwist, Vector3(1, 0, 0), {30, -5, 5}}, AxisAngle(Vector3(0, 0, 1), 70),
         SwingFromX, 30},
        {"three axes", {2, kJointLimitThreeAxes, Vector3(0, 0, 1), {-15, 15, -15, 15, -15, 15}},
         AxisAngle(Vector3(0, 1, 0), 60), LargestComponent, 15},
    };
    for (const LimitCase& c : cases) {
        Blob blob;
        Skeleton arm = Arm();
        LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}, kLimbChainTwoSegment, 0}}, {c.limit}), arm.Count(),
                        arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
        LimbIKLimb* limb = ik.GetLimb(0);
        ASSERT_NE(limb, nullptr);
        // The rotation is written straight into the segment and no solve is run, so each limit is
        // tested on its own. Bone 2's limit acts on the segment above it, hence index 1.
        ik.segments[1].localRotation = c.rotation;
        ik.ApplyJointLimit(*limb, 2);
        const Quat& held = ik.segments[1].localRotation;
        // The bound is given in degrees and measured in radians: 20 becomes about 0.349, with
        // 0.002 allowed for rounding.
        EXPECT_LE(c.measure(held), c.most * kPi / 180.0f + 2e-3f) << c.name;
        // A limit rebuilds the rotation from its parts and must still leave a unit quaternion, or
        // the matrices made from it would scale the bone.
        EXPECT_NEAR(held.x * held.x + held.y * held.y + held.z * held.z + held.w * held.w, 1.0f, 1e-4f) << c.name;
    }
}

TEST(LimbIK, TurnSpeedCutsAJumpToTheLimit) {
    Blob blob;
    Skeleton arm = Arm();
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}, {}, 8, 0.5f, 90.0f), arm.Count(), arm.parents.data(),
                    arm.bones.data(), arm.root, "test_arm");
    LimbIKSegment& s = ik.segments[1];
    // The limb is neither activated nor solved here, so the segment is marked as part of a chain
    // by hand, and the rotation to compare with is set on the next line.
    s.inChain = 1;
    s.previousRotation = qel::kQuatIdentity;
    s.localRotation = AxisAngle(Vector3(0, 0, 1), 120);
    // At 90 degrees a second, one second allows 90, so the turn of 120 from identity is cut to 90.
    ik.LimitTurnSpeed(1.0f);
    EXPECT_NEAR(AngleOf(s.localRotation), kPi / 2, 1e-3f);
    Vector3 rv;
    qel::QuatToRotationVector(rv, s.localRotation);
    EXPECT_GT(rv.z, 0.0f);   // the same way round
    // A turn within the limit is kept.
    s.localRotation = AxisAngle(Vector3(0, 0, 1), 60);
    // Sixty degrees is within the allowance whether it is measured from identity or from the 90
    // just reached, so it must come through unchanged.
    ik.LimitTurnSpeed(1.0f);
    EXPECT_NEAR(AngleOf(s.localRotation), kPi / 3, 1e-3f);
}

// A spine (bone 1) with two arms: bones 2-3 and 4-5.
Skeleton Spine() {
    return Skeleton({{0, 0, 0}, {0, 0, 10}, {5, 0, 20}, {15, 0, 20}, {-5, 0, 20}, {-15, 0, 20}}, {-1, 0, 1, 2, 1, 4});
}

TEST(LimbIK, SharedSegmentTurnsAtHalfWeightThenIsFrozen) {
    Blob blob;
    Skeleton spine = Spine();
    LimbIKData* data = MakeData(blob, {{{1, 2, 3}}, {{1, 4, 5}}});
    LimbLockData ik(data, spine.Count(), spine.parents.data(), spine.bones.data(), spine.root, "test_spine");
    // The turn the spine takes toward one arm's target with and without a
    // second limb through it.
    auto spineTurn = [&](bool both, int32_t mode) {
        LimbLockData fresh(data, spine.Count(), spine.parents.data(), spine.bones.data(), spine.root, "test_spine");
        fresh.ActivateLimbNow(0);
        if (both) fresh.ActivateLimbNow(1);
        Target(fresh, 0, Vector3(15, 10, 20));
        // Marks the segments that more than one active limb runs through and tells whether there
        // are any. It must come after the limbs are switched on and before the step that depends
        // on the marks.
        EXPECT_EQ(both, fresh.MarkSharedSegments());
        fresh.solveMode = mode;
        // The pose is unrotated, so segment 1 starts at identity and its angle after the step is
        // exactly the turn the step made.
        fresh.LoadSegmentsFromPose(spine.bones.data(), spine.root);
        // Entry 0 of the limb's chain is bone 1, the spine both arms hang from.
        fresh.SolveSegmentCCD(0, *fresh.GetLimb(0), 8);   // n = N: full segment weight
        return AngleOf(fresh.segments[1].localRotation);
    };
    const float alone = spineTurn(false, 1);
    // Makes sure there is a turn to halve. With none, the half weight check below would hold for
    // nothing.
    ASSERT_GT(alone, 0.05f);
    EXPECT_NEAR(spineTurn(true, 0), alone * 0.5f, 2e-3f);
    // In the second mode the shared segment is not written at all, so the angle is exactly 0, not
    // just small.
    EXPECT_EQ(spineTurn(true, 1), 0.0f);

    // Solving both: the shared pass ends with the spine held.
    ik.ActivateLimbNow(0);
    ik.ActivateLimbNow(1);
    // The arm's root at (5, 0, 20) is about 9.9 from this target and its segment is 10 long, so
    // the arm can come within tolerance while the spine is held. The other target is the mirror
    // image.
    Target(ik, 0, Vector3(12, 7, 20));
    Target(ik, 1, Vector3(-12, 7, 20));
    ik.Update(spine.bones.data(), spine.root, 1.0f);
    EXPECT_EQ(1, ik.solveMode);
    EXPECT_LT(Distance(spine.At(3), Vector3(12, 7, 20)), 0.5f);
    EXPECT_LT(Distance(spine.At(5), Vector3(-12, 7, 20)), 0.5f);
}

TEST(LimbIK, ThreeSegmentSolverBendsTheMiddleJointToReach) {
    Blob blob;
    Skeleton arm = Arm();
    // The flags mark bones 1 and 2 as middle joints, the ones this kind of chain may bend. The
    // root and the tip are left unmarked.
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}, kLimbChainThreeSegment, -1, 1.0f, {0, 1, 1, 0}}}, {}, 8),
                    arm.Count(), arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
    ik.ActivateLimbNow(0);
    // About 14.4 from the root, less than half the arm's length, so a straight arm must fold to
    // get there.
    Target(ik, 0, Vector3(12, 8, 0));
    ik.Update(arm.bones.data(), arm.root, 1.0f);
    EXPECT_LT(Distance(arm.At(3), Vector3(12, 8, 0)), 0.5f);
    for (int b = 1; b < 4; ++b) EXPECT_NEAR(Distance(arm.At(b), arm.At(b - 1)), 10.0f, 1e-3f) << b;
}

// The middle joint's bend turns about the joint's own axis, in the frame the
// segment above had when the axis was measured: one step of the root toward a
// target out of the arm's plane (the bend runs in the normal solve mode)
// leaves the effector exactly as far from the root as the target, however
// the root itself turned.
TEST(LimbIK, TheThreeSegmentBendOpensTheMiddleJointAboutItsOwnAxis) {
    // Each target lies farther from the root than the tip does, 14.1, but within the reach of 20,
    // so the joint has to open. For the first, at about 17.1, the angle between the segments grows
    // from 90 to about 117 degrees.
    const Vector3 targets[] = {{0, 6, 16}, {-5, 2, 16}, {3, 15, -4}};
    for (const Vector3& target : targets) {
        Blob blob;
        Skeleton arm({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {-1, 0, 1});   // bent a quarter turn at bone 1
        LimbLockData ik(MakeData(blob, {{{0, 1, 2}, kLimbChainThreeSegment, -1, 1.0f, {0, 1, 0}}}, {}, 8, 0.01f),
                        arm.Count(), arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
        ik.ActivateLimbNow(0);
        Target(ik, 0, target);
        // Update normally loads the pose. A single step called directly needs it done first, along
        // with the solve mode.
        ik.LoadSegmentsFromPose(arm.bones.data(), arm.root);
        ik.solveMode = 0;
        ik.SolveSegmentCCD3(0, *ik.GetLimb(0), 0);
        // Positions are read from the segments, because the step alone does not write the bone
        // matrices.
        const Vector3 root(ik.segments[0].worldPosition), effector(ik.segments[2].worldPosition);
        // One step of the root fixes only the distance. The tip need not be at the target yet, so
        // its position is not compared.
        EXPECT_NEAR(Distance(effector, root), qel::Vector3Length(target), 1e-3f) << target.x << " " << target.y;
        EXPECT_NEAR(Distance(Vector3(ik.segments[1].worldPosition), effector), 10.0f, 1e-3f);
    }
}

// The bend turns the middle segment after the step that limited it: its
// joint's limit holds again once the bend is done.
TEST(LimbIK, TheThreeSegmentBendKeepsTheBentJointWithinItsLimit) {
    // These are all about 17 from the root, so the bend wants to open the joint. At 17 that is a
    // turn of about -26 degrees about z, below the hinge's low end of 0, and only applying the
    // limit again afterward brings it back.
    const Vector3 targets[] = {{15, 8, 0}, {5, 16, 0}, {-3, 17, 0}, {0, 6, 16}};
    for (const Vector3& target : targets) {
        Blob blob;
        Skeleton arm({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {-1, 0, 1});   // bent a quarter turn at bone 1
        LimbLockData ik(MakeData(blob, {{{0, 1, 2}, kLimbChainThreeSegment, 0, 1.0f, {0, 1, 0}}},
                                 {{2, kJointLimitHinge, Vector3(0, 0, 1), {0.0f, 45.0f}}}, 8, 0.01f),
                        arm.Count(), arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
        ik.ActivateLimbNow(0);
        Target(ik, 0, target);
        ik.LoadSegmentsFromPose(arm.bones.data(), arm.root);
        ik.solveMode = 0;
        ik.SolveSegmentCCD3(0, *ik.GetLimb(0), 0);
        Vector3 rv;
        // The quarter turn is in the bones' places, so this angle counts from the bent pose and is
        // 0 when the joint has not moved.
        qel::QuatToRotationVector(rv, ik.segments[1].localRotation);
        EXPECT_GE(rv.z, -1e-3f) << target.x << " " << target.y;
        EXPECT_LE(rv.z, kPi / 4 + 1e-3f) << target.x << " " << target.y;
        EXPECT_NEAR(rv.x, 0.0f, 1e-3f);
        EXPECT_NEAR(rv.y, 0.0f, 1e-3f);
    }
}

TEST(LimbIK, BlendsMoveTheWeightAndExclusionKeepsOneLimb) {
    Blob blob;
    Skeleton spine = Spine();
    LimbIKData* data = MakeData(blob, {{{1, 2, 3}}, {{1, 4, 5}}});
    // Limbs named together in a set shut each other out: while one is active, another cannot be
    // switched on. The set is attached before the solver is created from the data.
    auto* set = blob.New<LimbExclusionSet>();
    auto* members = blob.New<int32_t>(2);
    members[0] = 0;
    members[1] = 1;
    set->limbs = members;
    set->count = 2;
    data->exclusionSets = set;
    data->exclusionSetCount = 1;
    LimbLockData ik(data, spine.Count(), spine.parents.data(), spine.bones.data(), spine.root, "test_spine");

    ik.BlendInLimb(0, 2.0f, 1);
    bool in = false, out = false;
    float weight = -1.0f;
    ASSERT_TRUE(ik.GetLimbBlendState(0, in, out, weight));
    EXPECT_TRUE(in);
    // One second into a blend of two gives a weight of 0.5.
    ik.UpdateBlend(1.0f);
    ik.GetLimbBlendState(0, in, out, weight);
    EXPECT_FLOAT_EQ(0.5f, weight);
    // The time now adds up to 2.5 seconds. The weight stops at 1 instead of 1.25, and the blend no
    // longer counts as going in.
    ik.UpdateBlend(1.5f);
    ik.GetLimbBlendState(0, in, out, weight);
    EXPECT_FLOAT_EQ(1.0f, weight);
    EXPECT_FALSE(in);

    // Limb 1 shares an exclusion set with the active limb 0.
    EXPECT_TRUE(ik.IsExcludedByActiveLimb(1));
    // Even a blend without duration is refused while limb 0 is active.
    ik.BlendInLimb(1, 0.0f, 1);
    EXPECT_FALSE(ik.IsLimbActive(1));

    ik.BlendOutLimb(0, 4.0f, 1);
    // Two seconds of four bring the weight from 1 down to 0.5. The next two bring it to 0, which
    // switches the limb off.
    ik.UpdateBlend(2.0f);
    ik.GetLimbBlendState(0, in, out, weight);
    EXPECT_TRUE(out);
    EXPECT_FLOAT_EQ(0.5f, weight);
    ik.UpdateBlend(2.0f);
    // A limb that is off has no blend state to report, and it no longer shuts out the others.
    EXPECT_FALSE(ik.GetLimbBlendState(0, in, out, weight));
    EXPECT_FALSE(ik.IsExcludedByActiveLimb(1));
}

TEST(LimbIK, SelectEffectorEndsTheChainAtThatBone) {
    Blob blob;
    Skeleton arm = Arm();
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}), arm.Count(), arm.parents.data(), arm.bones.data(), arm.root,
                    "test_arm");
    // Bone 5 is not in the chain, so the call is refused and the chain keeps its length.
    EXPECT_FALSE(ik.SelectEffector(0, 5));
    ASSERT_TRUE(ik.SelectEffector(0, 2));
    // The length counts bones, 0 to 2, with the new effector included.
    EXPECT_EQ(3, ik.GetLimb(0)->chainLength);
    ik.ActivateLimbNow(0);
    Target(ik, 0, Vector3(10, 10, 0));
    ik.Update(arm.bones.data(), arm.root, 1.0f);
    // The shortened chain reaches 20 and the target is about 14.1 away. It is bone 2 that must
    // arrive there now, not the old tip.
    EXPECT_LT(Distance(arm.At(2), Vector3(10, 10, 0)), 0.5f);
}

TEST(LimbIK, RequestsInTheOwnersFrameAreTurnedAndMoved) {
    Blob blob;
    Skeleton arm = Arm();
    LimbLockData ik(MakeData(blob, {{{0, 1, 2, 3}}}), arm.Count(), arm.parents.data(), arm.bones.data(), arm.root,
                    "test_arm");
    // The owner's place and turn are set before the request, because the target is worked out when
    // the record is stored and no Update follows.
    ik.ownerPosition = Vector3(100, 0, 0);
    ik.ownerRotation = Vector3(0, 0, kPi / 2);
    LimbIKRecord record;
    // Kind 0 takes the position as relative to the owner. A quarter turn about z swings (10, 0, 0)
    // onto the y axis, and adding the owner's position gives x 100 and y 10 in size. The sign of y
    // is left open.
    record.positionKind = 0;
    record.position = Vector3(10, 0, 0);
    ik.SetLimbRecord(0, record);
    const Vector3 t = ik.GetLimb(0)->effectorTarget;
    EXPECT_NEAR(100.0f, t.x, 1e-4f);
    EXPECT_NEAR(10.0f, std::fabs(t.y), 1e-4f);
}

// Bad object data: each bad limb or limit is dropped by itself, the rest kept,
// and operations on a dropped limb do nothing.
TEST(LimbIK, BadDataIsDroppedAtCreation) {
    struct Case {
        const char* name;
        LimbSpec bad;
    } cases[] = {
        {"bone past the model", {{1, 2, 9}}},
        {"negative bone", {{-1, 0}}},
        {"chain that does not hang", {{0, 2, 1}}},
        {"limit table past the data", {{0, 1, 2, 3}, kLimbChainTwoSegment, 3}},
        {"unknown chain kind", {{0, 1}, 7}},
        {"empty chain", {{}}},
    };
    for (const Case& c : cases) {
        Blob blob;
        Skeleton arm = Arm();
        // The bad limb comes first and a good one second, so the test also shows that a dropped
        // limb keeps its index and does not move the next one up. The limit names bone 7, while
        // the arm has four bones.
        LimbLockData ik(MakeData(blob, {c.bad, {{0, 1, 2, 3}}}, {{7, kJointLimitHinge, Vector3(0, 0, 1), {0, 90}}}),
                        arm.Count(), arm.parents.data(), arm.bones.data(), arm.root, "test_arm");
        EXPECT_EQ(nullptr, ik.GetLimb(0)) << c.name;
        EXPECT_NE(nullptr, ik.GetLimb(1)) << c.name;
        EXPECT_EQ(nullptr, ik.FindJointLimit(0, 7)) << c.name;   // a limit on a bone the model does not have
        ik.ActivateLimbNow(0);
        EXPECT_FALSE(ik.IsLimbActive(0)) << c.name;
        EXPECT_FALSE(ik.SelectEffector(0, 1)) << c.name;
        // With the good limb never switched on and the bad one dropped, this must simply run
        // through without touching the missing limb.
        ik.Update(arm.bones.data(), arm.root, 1.0f);
    }
}

}  // namespace
