// Ragdolls built from an instance's ragdoll description on a small world: a
// chain of segments 10 units apart along z, one capsule bone per segment.
#include "instance/model/ragdoll_create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/collision_classes.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_physics_hooks.h"
#include "instance/record/instance_services.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/ragdoll_physics.h"
#include "support/bone_fixture.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

// Bone i needs segment i + 1, so bones 0 to 24 all end on a real segment. A list of 25 bones is
// therefore refused for its count and not for a bad segment. Index 26 is the first one outside.
constexpr int32_t kSegments = 26;

// Owns a private world and puts it in gMultibodySystem for its lifetime. Tests adjust data,
// description or bones first and then call Create, which reads them.
struct RagdollFixture {
    // Member initialisers run before the constructor body, so the old world is saved before the
    // global is overwritten.
    MultibodySystemImpl* saved = gMultibodySystem;
    MultibodySystemImpl* world = nullptr;
    testsupport::BoneFixture bones{kSegments};
    RagdollBoneData* data = nullptr;
    RagdollDescription description{};

    explicit RagdollFixture(int32_t boneCount, const MultibodyDesc& counts = MultibodyDesc{}) {
        world = MultibodySystem::Create(&counts);
        gMultibodySystem = world;
        // With a frame time of 1 a move of 4 units is a velocity of 4. A test that wants another
        // value has to set it after the fixture is made.
        gGT.frameTime = 1.0f;
        for (int32_t s = 0; s < kSegments; ++s) {
            // Local offsets add up to z = 10 * s in model space, while the bone matrices stand at
            // x = 100. The two spaces differ on purpose, so a body placed by the wrong one is
            // noticed.
            bones.segments[static_cast<size_t>(s)].localTranslation = Vector3(0.0f, 0.0f, s == 0 ? 0.0f : 10.0f);
            bones.SetBone(s, Vector3(100.0f, 0.0f, 10.0f * static_cast<float>(s)));
            // Same pose as the current frame, so bodies start at rest unless a test moves the old
            // bones.
            bones.SetOldBone(s, Vector3(100.0f, 0.0f, 10.0f * static_cast<float>(s)));
        }
        // Room for 32 records whatever boneCount says, so counts above the limit still refer to
        // filled records.
        data = static_cast<RagdollBoneData*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(RagdollBoneData) * 32, qel::kMemTagMisc));
        // Zeroes the fields that the loop below leaves alone, among them the joint limits.
        std::memset(data, 0, sizeof(RagdollBoneData) * 32);
        // Bone i runs from segment i to segment i + 1, hanging on bone i - 1
        // by a ball joint.
        for (int32_t i = 0; i < 32; ++i) {
            RagdollBoneData& b = data[i];
            b.segment = static_cast<int16_t>(i);
            b.startSegment = static_cast<int16_t>(i);
            // Bone 24 ends on segment 25. From bone 25 on there is no next segment and the bone
            // ends where it starts.
            b.endSegment = static_cast<int16_t>(i + 1 < kSegments ? i + 1 : i);
            // Bone 0 gets parent -1, which means it hangs on the world.
            b.parent = static_cast<int16_t>(i - 1);
            b.massPercent = 10.0f;
            b.radius = 2.0f;
            b.friction = 0.4f;
            b.jointKind = kRagdollJointBall;
            // Deliberately not of unit length: Create has to normalise it to (1, 0, 0).
            b.firstAxis[0] = 2.0f;
            b.secondAxis[1] = 1.0f;
            b.motorForce = 5.0f;
        }
        description.totalMass = 50.0f;
        description.radiusScale = 1.5f;
        description.maySleep = 1;
        description.angularIdle = 0.02f;
        description.linearIdle = 0.7f;
        description.linearDamping = 0.03f;
        description.angularDamping = 0.2f;
        description.jointOption = 9;
        description.inertiaScale = 1.0f;
        description.bones = data;
        description.boneCount = boneCount;
    }
    ~RagdollFixture() {
        // The ragdoll goes first, while its world is alive and still the global one. Only then is
        // the old world put back and this one destroyed. The call is also made with a null ragdoll
        // after a refused Create.
        RAGDOLL_Destroy(&bones.instance, bones.instance.ragdoll);
        bones.instance.ragdoll = nullptr;
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        qel::GetDefaultAllocator()->Free(data);
    }
    bool Create() { return CreateRagdoll(&bones.instance, &description); }
    // Null until Create succeeds, and Bone reads through it without a check, so tests assert
    // Create first.
    RagdollRecord* Record() const { return static_cast<RagdollRecord*>(bones.instance.ragdoll); }
    const RagdollBone* Bone(int32_t i) const { return Record()->physics->GetBone(i); }
};

}  // namespace

TEST(Ragdoll, BuildsUpTo24BonesAndRefusesMoreOrNone) {
    struct Case {
        int32_t bones;
        bool built;
    } cases[] = {{24, true}, {1, true}, {25, false}, {0, false}, {-3, false}};
    for (const Case& c : cases) {
        RagdollFixture f(c.bones);
        EXPECT_EQ(f.Create(), c.built) << c.bones;
        EXPECT_EQ(f.bones.instance.ragdoll != nullptr, c.built) << c.bones;
        EXPECT_EQ(f.world->GetBodyCount(), c.built ? c.bones : 0) << c.bones;
        if (!c.built) continue;
        EXPECT_EQ(f.Record()->boneCount, c.bones);
        EXPECT_EQ(f.Record()->physics->BoneCount(), c.bones);
        // The fixture gives bone i segment i, so the last record shows that the list was copied
        // through to its end.
        EXPECT_EQ(f.Record()->bones[c.bones - 1].segment, c.bones - 1);
    }
}

// Whatever fails on the last bone, every body made before it goes too.
TEST(Ragdoll, FailureOnTheLastBoneTearsTheWholeRagdollDown) {
    struct Case {
        const char* label;
        void (*spoil)(RagdollBoneData& last);
        // The first three numbers limit bodies, geometries and joints. A limit of 4 serves the
        // first four bones and runs out on the fifth; joints count the same way because bone 0
        // also has one, to the world.
        MultibodyDesc counts;
    } cases[] = {
        {"parent made after it", [](RagdollBoneData& b) { b.parent = 5; }, MultibodyDesc{}},
        {"parent before the list", [](RagdollBoneData& b) { b.parent = -7; }, MultibodyDesc{}},
        {"segment outside the skeleton", [](RagdollBoneData& b) { b.segment = 90; }, MultibodyDesc{}},
        {"end segment outside the skeleton", [](RagdollBoneData& b) { b.endSegment = 26; }, MultibodyDesc{}},
        {"start segment outside the skeleton", [](RagdollBoneData& b) { b.startSegment = 300; }, MultibodyDesc{}},
        {"no body left", [](RagdollBoneData&) {}, MultibodyDesc{4, 100, 30, 150, 5, 8, 100}},
        {"no geometry left", [](RagdollBoneData&) {}, MultibodyDesc{50, 4, 30, 150, 5, 8, 100}},
        {"no joint left", [](RagdollBoneData&) {}, MultibodyDesc{50, 100, 4, 150, 5, 8, 100}},
    };
    for (const Case& c : cases) {
        RagdollFixture f(5, c.counts);
        // The four bones before the last stay valid, so the failure comes after real bodies,
        // geometries and joints exist and the zero counts below prove they were given back.
        c.spoil(f.data[4]);
        EXPECT_FALSE(f.Create()) << c.label;
        EXPECT_EQ(f.bones.instance.ragdoll, nullptr) << c.label;
        EXPECT_EQ(f.world->GetBodyCount(), 0) << c.label;
        EXPECT_EQ(f.world->GetGeometryCount(), 0) << c.label;
        EXPECT_EQ(f.world->GetJointCount(), 0) << c.label;
    }
}

TEST(Ragdoll, ASecondRagdollIsRefusedAndTheFirstStays) {
    RagdollFixture f(3);
    ASSERT_TRUE(f.Create());
    RagdollRecord* first = f.Record();
    // Comparing addresses shows that the first ragdoll was kept, not torn down and rebuilt with
    // the same count.
    const Body* body = f.Bone(2)->body;
    EXPECT_FALSE(f.Create());
    EXPECT_EQ(f.Record(), first);
    EXPECT_EQ(f.Bone(2)->body, body);
    EXPECT_EQ(f.world->GetBodyCount(), 3);
    EXPECT_TRUE(f.world->IsLiveBody(body));
}

// Bodies, geometries and joints take the description's and the set's values,
// and the bodies stand at their segments' current pose.
TEST(Ragdoll, BonesBecomeCapsuleBodiesAtTheirSegmentsPose) {
    RagdollFixture f(3);
    // Segment 1 turned a quarter about z in the current frame.
    Matrix4 turned;
    qel::Matrix4FromAxisAngle(turned, Vector3(0, 0, 1), 1.5707964f);
    qel::Matrix4SetTranslation(turned, Vector3(100.0f, 0.0f, 10.0f));
    // The matrix arrays are shifted by one: segment s is at index s + 1, so index 2 is segment 1.
    // Setting both frames alike keeps the quarter turn from becoming a starting spin.
    f.bones.current[2] = turned;
    f.bones.previous[2] = turned;
    ASSERT_TRUE(f.Create());
    const RagdollBone* bone = f.Bone(1);
    const Body* body = bone->body;
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->GetName(), "ragdoll bone 1");
    EXPECT_FLOAT_EQ(body->GetMass(), 5.0f) << "10% of 50";
    EXPECT_EQ(body->contactGroup, 2);
    EXPECT_FLOAT_EQ(body->linearThreshold, 0.7f);
    EXPECT_FLOAT_EQ(body->angularThreshold, 0.02f);
    EXPECT_FLOAT_EQ(body->sleepReload, 30.0f);
    // Only the low byte of the field is compared.
    EXPECT_EQ(body->maySleep & 0xFF, 1u);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.03f);
    EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.2f);
    // Model space: the bone runs from z 10 to z 20; the body sits at segment
    // 1's translation plus its turn of the half bone, (0, 0, 5).
    EXPECT_FLOAT_EQ(bone->start.z, 10.0f);
    EXPECT_FLOAT_EQ(bone->end.z, 20.0f);
    EXPECT_NEAR(body->GetPosition().x, 100.0f, 1e-4f);
    // A turn about z leaves the half bone (0, 0, 5) as it is, so the body is at 10 + 5 = 15.
    EXPECT_NEAR(body->GetPosition().z, 15.0f, 1e-4f);
    Quat expected;
    qel::QuatFromMatrix4(expected, turned);
    const Quat& q = body->GetOrientation();
    // q and -q are the same rotation, so the size of the dot product is compared and its sign
    // ignored.
    EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f, 1e-5f);

    const Geometry* geometry = body->GetFirstGeometry();
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetType(), Geometry::kTypeCapsule);
    EXPECT_FLOAT_EQ(geometry->GetRadius(), 3.0f) << "2 x the radius scale 1.5";
    EXPECT_FLOAT_EQ(geometry->GetLength(), 10.0f);
    EXPECT_FLOAT_EQ(geometry->GetFriction(), 0.4f);
    EXPECT_EQ(geometry->GetCollisionClass(), kCollisionClassRagdoll);
    EXPECT_EQ(geometry->GetFlags(), 0x0B);
    const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
    // From a geometry the way back is its owner record, then the instance and the bone. The
    // geometry keeps a plain pointer into the ragdoll record's owners array, so the record must
    // stay at its address as long as the geometry lives.
    EXPECT_EQ(owner, &f.Record()->owners[1]);
    EXPECT_EQ(owner->owner, &f.bones.instance);
    EXPECT_EQ(owner->data, bone);

    ASSERT_NE(bone->joint, nullptr);
    // The parent's body is the first of the joint and the bone's own body the second.
    EXPECT_EQ(bone->joint->GetFirstBody(), f.Bone(0)->body);
    EXPECT_EQ(bone->joint->GetSecondBody(), body);
    EXPECT_EQ(bone->joint->iterations, 9) << "the joint option";
    EXPECT_EQ(f.Bone(0)->joint->GetFirstBody(), nullptr) << "the first bone hangs on the world";
    EXPECT_FLOAT_EQ(bone->firstAxis.x, 1.0f) << "axes normalised";
    EXPECT_FLOAT_EQ(f.Record()->rootHalfBone.z, 5.0f);
}

TEST(Ragdoll, JointKindsAndTheirMotorsAndLimits) {
    // Kinds 1 to 4 map to a joint type; 0, 7 and -1 give no joint, and the ragdoll is still built.
    // The motor and limit columns say how many axes must be switched on.
    struct Case {
        int32_t kind;
        uint8_t type;        // kJointNone: no joint
        int32_t motors;
        int32_t limits;
    } cases[] = {{0, kJointNone, 0, 0},        {1, kJointRevolute, 1, 1}, {2, kJointUniversal, 2, 2},
                 {3, kJointRagdollBone, 0, 0}, {4, kJointBall, 3, 0},     {7, kJointNone, 0, 0},
                 {-1, kJointNone, 0, 0}};
    for (const Case& c : cases) {
        // A motor force of 0 does not turn the motors off: they stay enabled with a floor of 0.01
        // as their maximum force.
        for (float force : {0.0f, 6.0f}) {
            RagdollFixture f(2);
            f.data[1].jointKind = c.kind;
            f.data[1].motorForce = force;
            // The description gives limits in degrees and the joint holds radians: -45 becomes
            // -0.785398 and 90 becomes 1.570796.
            f.data[1].limits[0] = -45.0f;
            f.data[1].limits[1] = 90.0f;
            ASSERT_TRUE(f.Create()) << c.kind;
            const Joint* joint = f.Bone(1)->joint;
            if (c.type == kJointNone) {
                EXPECT_EQ(joint, nullptr) << c.kind << ": a free body";
                // The one joint left is the ball joint that ties bone 0 to the world.
                EXPECT_EQ(f.world->GetJointCount(), 1) << c.kind;
                continue;
            }
            ASSERT_NE(joint, nullptr) << c.kind;
            EXPECT_EQ(joint->GetType(), c.type) << c.kind;
            for (int32_t axis = 0; axis < c.motors; ++axis) {
                EXPECT_TRUE(joint->IsMotorEnabled(axis)) << c.kind << " axis " << axis;
                EXPECT_FLOAT_EQ(joint->motor[axis].maxForce, force > 0.0f ? force : 0.01f) << c.kind;
                EXPECT_EQ(joint->motor[axis].velocity, 0.0f);
            }
            for (int32_t axis = 0; axis < c.limits; ++axis) EXPECT_TRUE(joint->IsLimitEnabled(axis)) << c.kind;
            if (c.limits > 0) {
                EXPECT_NEAR(joint->limit[0].low, -0.785398f, 1e-5f) << c.kind;
                EXPECT_NEAR(joint->limit[0].high, 1.570796f, 1e-5f) << c.kind;
            }
            // The table lists no motors for this kind, yet the force, with the same floor, is
            // stored in motor 0.
            if (c.type == kJointRagdollBone)
                EXPECT_FLOAT_EQ(joint->motor[0].maxForce, force > 0.0f ? force : 0.01f) << "its torque limit";
        }
    }
}

// The ragdoll bone joint twists about the bone, or about its first axis when
// the bone has no length.
TEST(Ragdoll, ABoneJointOfNoLengthTwistsAboutItsFirstAxis) {
    for (bool zeroLength : {false, true}) {
        RagdollFixture f(2);
        f.data[1].jointKind = kRagdollJointBone;
        // Start and end are now both segment 1, so the bone has no direction to twist about.
        if (zeroLength) f.data[1].endSegment = 1;
        ASSERT_TRUE(f.Create());
        const Joint* joint = f.Bone(1)->joint;
        ASSERT_NE(joint, nullptr);
        // The first axis is (2, 0, 0) in the data and arrives as (1, 0, 0); a bone with length
        // points along z.
        const Vector3 twist = zeroLength ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(joint->axis2.x, twist.x, 1e-5f) << zeroLength;
        EXPECT_NEAR(joint->axis2.y, twist.y, 1e-5f) << zeroLength;
        EXPECT_NEAR(joint->axis2.z, twist.z, 1e-5f) << zeroLength;
    }
}

// Starting velocities come from the last two frames' matrices; without them
// the bodies start at rest.
TEST(Ragdoll, BodiesStartWithTheVelocitiesOfTheLastTwoFrames) {
    // The expected velocity is the distance over the frame time: 4 / 1 = 4 and 4 / 0.5 = 8. The
    // last two cases have the same move but either no old matrices or no flag saying that they
    // were flipped, and must give 0.
    struct Case {
        const char* label;
        bool previousMatrices;
        uint8_t transformState;
        float frameTime;
        float velocityX;
    } cases[] = {
        {"moved 4 in one frame", true, kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered, 1.0f, 4.0f},
        {"moved 4 in half a frame", true, kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered, 0.5f,
         8.0f},
        {"no previous matrices", false, kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered, 1.0f, 0.0f},
        {"previous matrices not yet valid", true, kMatrixFlagDoubleBuffered, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        RagdollFixture f(2);
        // Everything moved 4 along x since the previous frame.
        for (int32_t s = 0; s < kSegments; ++s)
            f.bones.SetOldBone(s, Vector3(96.0f, 0.0f, 10.0f * static_cast<float>(s)));
        if (!c.previousMatrices) f.bones.instance.prevBoneMatrices = nullptr;
        f.bones.instance.matrixFlags = c.transformState;
        // Set after the fixture, whose constructor writes 1.
        gGT.frameTime = c.frameTime;
        ASSERT_TRUE(f.Create()) << c.label;
        for (int32_t i = 0; i < 2; ++i) {
            const Body* body = f.Bone(i)->body;
            EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, c.velocityX) << c.label;
            EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, 0.0f) << c.label;
            EXPECT_FLOAT_EQ(qel::Vector3Length(body->GetAngularVelocity()), 0.0f) << c.label << ": no turn";
        }
    }
}

// A bone swinging about y between the frames: w = (g x de / dt) / (g . g) for
// two segments; one segment's own turn for a bone within one segment.
TEST(Ragdoll, AngularVelocityFollowsTheBoneOrItsSegmentsTurn) {
    RagdollFixture f(1);
    // Segment 1 (the bone's end) stood 1 unit further along -x a frame ago:
    // the bone, 10 long along z, has swung toward +x, about +y.
    f.bones.SetOldBone(1, Vector3(99.0f, 0.0f, 10.0f));
    // The end segment comes first and the start segment last. Passing the same segment twice
    // selects the segment's own turn.
    const Vector3 w = BoneAngularVelocity(1, &f.bones.instance, 0);
    // e = (0, 0, 5), c = (-0.5, 0, 5), g = (-0.25, 0, 5), de = (0.5, 0, 0).
    const float gg = 0.0625f + 25.0f;
    // Here e and c are half the bone now and a frame ago, g their mean and de their difference. g
    // x de = (0, 5 * 0.5, 0), so w.y = 2.5 / 25.0625, about 0.0998.
    EXPECT_NEAR(w.y, 5.0f * 0.5f / gg, 1e-6f);
    EXPECT_NEAR(w.x, 0.0f, 1e-6f);
    EXPECT_NEAR(w.z, 0.0f, 1e-6f);
    Matrix4 turned;
    qel::Matrix4FromAxisAngle(turned, Vector3(0, 0, 1), 0.25f);
    // Index 1 is segment 0. Its old matrix has no turn, so 0.25 radians in a frame time of 1 is a
    // speed of 0.25 about z.
    f.bones.current[1] = turned;
    const Vector3 own = BoneAngularVelocity(0, &f.bones.instance, 0);
    EXPECT_NEAR(own.z, 0.25f, 1e-5f) << "the segment's own turn";
    const Vector3 still = BoneAngularVelocity(2, &f.bones.instance, 3);
    EXPECT_EQ(qel::Vector3Length(still), 0.0f) << "two segments that did not move";
}

// The set on its own: a full set refuses more, a parent must come first,
// reconfiguring and destroying take every body back.
TEST(RagdollPhysics, AFullSetRefusesABoneAndConfigureStartsOver) {
    // The set takes its world from the settings, so gMultibodySystem is left alone here. A null
    // description gives a world with room for at least 24 bodies.
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    RagdollSettings settings;
    settings.world = world;
    RagdollPhysics set;
    set.Configure(settings);
    RagdollBone bone;
    bone.radius = 1.0f;
    bone.mass = 1.0f;
    bone.end = Vector3(0.0f, 0.0f, 4.0f);
    // AddBone returns the index of the new bone, or -1 when it refuses.
    for (int32_t i = 0; i < kRagdollMaxBones; ++i) ASSERT_EQ(set.AddBone(bone), i);
    EXPECT_EQ(set.AddBone(bone), -1) << "a 25th bone";
    EXPECT_EQ(set.GetBone(24), nullptr);
    EXPECT_EQ(set.GetBone(-1), nullptr);
    EXPECT_EQ(world->GetBodyCount(), kRagdollMaxBones);
    // Configure on a filled set gives the old bodies back before it starts again.
    set.Configure(settings);
    EXPECT_EQ(world->GetBodyCount(), 0);
    EXPECT_EQ(set.BoneCount(), 0);
    // The set is empty, so index 0 would be the new bone itself. Parents must already be in the
    // set, which rules out self-reference and loops.
    bone.parent = 0;
    EXPECT_EQ(set.AddBone(bone), -1) << "its parent is not made";
    EXPECT_EQ(world->GetBodyCount(), 0);
    bone.parent = -1;
    ASSERT_EQ(set.AddBone(bone), 0);
    set.DestroyBodies();
    EXPECT_EQ(world->GetBodyCount(), 0);
    // A capsule's inertia turned onto its bone: least about the bone itself,
    // scaled by the inertia scale times the bone's mass.
    set.DestroyBodies();
    settings.inertiaScale = 2.0f;
    set.Configure(settings);
    RagdollBone sideways = bone;
    sideways.end = Vector3(4.0f, 0.0f, 0.0f);
    sideways.mass = 3.0f;
    ASSERT_EQ(set.AddBone(sideways), 0);
    MassProperties unit;
    unit.InitCapsule(1.0f, 1.0f, 4.0f);
    const Matrix4& inertia = set.GetBone(0)->body->inertia;
    // An unturned capsule lies along z with its axial inertia in m[2][2]. This bone points along
    // x, so that value moves to m[0][0]. The factor 6 is inertia scale 2 times mass 3.
    EXPECT_NEAR(inertia.m[0][0], unit.inertia.m[2][2] * 6.0f, 1e-4f) << "the axial value, along x";
    EXPECT_NEAR(inertia.m[1][1], unit.inertia.m[0][0] * 6.0f, 1e-4f);
    EXPECT_NEAR(inertia.m[2][2], unit.inertia.m[0][0] * 6.0f, 1e-4f);
    // The inertia scale leaves the mass itself at 3.
    EXPECT_FLOAT_EQ(set.GetBone(0)->body->GetMass(), 3.0f);
    // The set is still in scope when the world is destroyed, so its bodies go back first.
    set.DestroyBodies();
    RagdollPhysics worldless;
    EXPECT_EQ(worldless.AddBone(bone), -1) << "no world to take bodies from";
    MultibodySystem::Destroy(world);
}

// Taking the ragdoll out of the instance (as its tear-down does) takes its
// bodies, geometries and joints out of the world.
TEST(Ragdoll, DestroyingTheInstancesRagdollEmptiesTheWorldOfItsBones) {
    // Installed for this test and cleared at its end, so later tests do not run with them.
    PHYSICS_InstallInstanceHooks();
    RagdollFixture f(4);
    ASSERT_TRUE(f.Create());
    EXPECT_EQ(f.world->GetBodyCount(), 4);
    EXPECT_TRUE(INSTANCE_DestroyRagdoll(&f.bones.instance, false));
    EXPECT_EQ(f.bones.instance.ragdoll, nullptr);
    EXPECT_EQ(f.world->GetBodyCount(), 0);
    EXPECT_EQ(f.world->GetGeometryCount(), 0);
    EXPECT_EQ(f.world->GetJointCount(), 0);

    // Once the game's world is gone (the shell frees it before the
    // instances), the record goes without reaching into the old world.
    ASSERT_TRUE(f.Create());
    // The fixture still holds the world in its own member, so the count below can be read and the
    // destructor can free it.
    gMultibodySystem = nullptr;
    EXPECT_TRUE(INSTANCE_DestroyRagdoll(&f.bones.instance, false));
    EXPECT_EQ(f.bones.instance.ragdoll, nullptr);
    EXPECT_EQ(f.world->GetBodyCount(), 4) << "the old world is not touched";
    INSTANCE_ClearServiceHooks();
}
