// The enemy's bone controllers: the aim bone bent toward its target within
// the head-bone component's limits and faded by its weight, the head turned
// toward a look target within its fixed limits, and the root pitched to the
// slope found by two rays with the proxy tilted along.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "render/backend/model.h"
#include "support/collision_mesh_fixture.h"

namespace {

using qel::Matrix4;
using qel::Vector3;

// Converts degrees to radians: 30 becomes about 0.5236. The limits in the component are whole
// degrees, while std::acos, std::asin and std::atan2 return radians.
constexpr float kDegrees = 0.0174533f;

// The two arguments are the distances of the slope probes. The rest is fixed: bone 1 is the aim
// bone, and the limits differ per axis, 10 degrees about x, 20 about y and 30 about z, so the size
// of a held turn tells which axis stopped it.
datagen::ObjectDefinitionSpec Figure(int16_t front, int16_t rear) {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassEnemy;
    datagen::EnemyComponentSetSpec set;
    EnemyHeadBoneComponent head{};
    head.aimBone = 1;
    head.aimLimits[0][0] = -10;
    head.aimLimits[0][1] = 10;
    head.aimLimits[1][0] = -20;
    head.aimLimits[1][1] = 20;
    head.aimLimits[2][0] = -30;
    head.aimLimits[2][1] = 30;
    set.headBone = head;
    EnemyMovementComponent movement{};
    movement.frontTiltProbe = front;
    movement.rearTiltProbe = rear;
    movement.groundTilt = 1;
    set.movement = movement;
    spec.enemyData = datagen::EnemyDataSpec{};
    spec.enemyData->sets = {set};
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    return spec;
}

// The bone's facing: the model's forward axis (0, -1, 0) through its matrix.
Vector3 Forward(const Matrix4& m) {
    Vector3 v;
    qel::Matrix4TransformVector(v, m, Vector3(0.0f, -1.0f, 0.0f));
    return v;
}

// Dividing by both lengths means neither vector has to be a unit vector. The clamp is needed
// because rounding can carry the cosine of parallel vectors just past 1, where std::acos returns
// NaN.
float AngleBetween(const Vector3& a, const Vector3& b) {
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, qel::Vector3Dot(a, b) / (qel::Vector3Length(a) * qel::Vector3Length(b)))));
}

class EnemyBones : public ::testing::Test {
protected:
    // Kept apart from SetUp so that the ground tilt tests can build the same enemy with their own
    // probe distances. It leaves the aim on at full weight toward a point, so a test has just the
    // point to fill in.
    void Make(int16_t front = 100, int16_t rear = 20) {
        INSTANCE_InitPool();
        object = std::make_unique<EnemyTestObject>(Figure(front, rear));
        enemy = std::make_unique<EnemyTestInstance>(*object);
        instance = enemy->instance;
        block = enemy->block;
        block->selector.current = object->Set(0);
        model.segmentCount = 3;
        instance->model = &model;
        for (Matrix4& m : bones) m = qel::kMatrix4Identity;
        // The instance gets a pointer one past the start of the array. Its bones 0 to 2, matching
        // the segment count of 3, are bones[1] to bones[3], and index -1 still lands on a valid
        // matrix, bones[0].
        instance->boneMatrices = &bones[1];
        EnemyAimTarget& aim = block->aimTarget;
        aim.owner = instance;
        aim.bone = 1;
        aim.kind = EnemyAimTarget::kPoint;
        block->animDriver.flags |= EnemyAnimDriver::kFlagAimOn;
        block->animDriver.aimWeight = 1.0f;
    }
    void SetUp() override { Make(); }
    // Model, matrices and proxy are members of the fixture, so the instance lets go of them before
    // it is destroyed. The enemy goes before the object it was built on. The null check covers a
    // test in which Make has not run.
    void TearDown() override {
        if (instance != nullptr) {
            instance->model = nullptr;
            instance->boneMatrices = nullptr;
            instance->physicsProxy = nullptr;
        }
        enemy.reset();
        object.reset();
    }
    // Calls the callback directly, with the instance passed as the user word. The result is
    // written to the bone argument, and the returned number is left for the test to check.
    uint32_t Aim(Matrix4& bone) {
        Matrix4 parent;
        return ENEMY_AimBoneCallback(nullptr, pose, parent, bone, reinterpret_cast<uintptr_t>(instance));
    }
    uint32_t Look(Matrix4& bone) {
        Matrix4 parent;
        return ENEMY_HeadLookBoneCallback(nullptr, pose, parent, bone, reinterpret_cast<uintptr_t>(instance));
    }

    std::unique_ptr<EnemyTestObject> object;
    std::unique_ptr<EnemyTestInstance> enemy;
    Instance* instance = nullptr;
    EnemyDataBlock* block = nullptr;
    Model model;
    Matrix4 bones[4];
    AnimLocalPose pose;
};

}  // namespace

// The rest facing is -y and the point lies on that axis, so the correction is zero even at full
// weight.
TEST_F(EnemyBones, AimStraightAheadLeavesTheBoneAsAnimated) {
    block->aimTarget.point = Vector3(0.0f, -500.0f, 0.0f);
    Matrix4 bone;
    EXPECT_EQ(Aim(bone), 8u);
    const Vector3 f = Forward(bone);
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.y, -1.0f, 1e-5f);
}

TEST_F(EnemyBones, AimBesideOrBehindTurnsOnlyAsFarAsTheLimits) {
    // Beside: a turn about z, held at 30 degrees.
    block->aimTarget.point = Vector3(500.0f, 0.0f, 0.0f);
    Matrix4 bone;
    Aim(bone);
    // The target is 90 degrees to the side. A 30 degree turn toward it leaves 60 to go, and since
    // 30 + 60 = 90 the two checks together show that the facing stayed in the xy plane and turned
    // the right way.
    EXPECT_NEAR(AngleBetween(Forward(bone), Vector3(0.0f, -1.0f, 0.0f)), 30.0f * kDegrees, 1e-3f);
    EXPECT_NEAR(AngleBetween(Forward(bone), Vector3(1.0f, 0.0f, 0.0f)), 60.0f * kDegrees, 1e-3f);
    // Behind: whatever axis the half turn takes, no axis passes its limit.
    block->aimTarget.point = Vector3(0.0f, 500.0f, 0.0f);
    Aim(bone);
    // The length of a rotation vector with each axis at its limit: the square root of 100 + 400 +
    // 900, about 37.4 degrees. The facing cannot swing further than that.
    const float most = std::sqrt(10.0f * 10.0f + 20.0f * 20.0f + 30.0f * 30.0f) * kDegrees;
    const float turned = AngleBetween(Forward(bone), Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(turned));
    EXPECT_LE(turned, most + 1e-3f);
}

TEST_F(EnemyBones, AimWeightFollowsTheBlendSpeedAndAFadeOutSwitchesTheAimOff) {
    block->aimTarget.point = Vector3(500.0f, 0.0f, 0.0f);
    EnemyAnimDriver& driver = block->animDriver;
    // With a delta of 1 each evaluation adds the whole aim speed to the weight: 0.5 + 0 stays 0.5,
    // then + 0.25 gives 0.75, then - 0.7 gives 0.05.
    driver.lastDelta = 1.0f;
    driver.aimWeight = 0.5f;
    driver.aimSpeed = 0.0f;
    Matrix4 bone;
    Aim(bone);
    EXPECT_EQ(driver.aimWeight, 0.5f);
    driver.aimSpeed = 0.25f;
    Aim(bone);
    EXPECT_EQ(driver.aimWeight, 0.75f);
    // Fading out: once below 0.001 the aim is off.
    driver.flags |= EnemyAnimDriver::kFlagAimFading;
    driver.aimSpeed = -0.7f;
    Aim(bone);
    EXPECT_NEAR(driver.aimWeight, 0.05f, 1e-6f);
    EXPECT_TRUE(driver.flags & EnemyAnimDriver::kFlagAimOn);
    // Another - 0.7 would take 0.05 below zero. The weight is stored as exactly 0 and the aim flag
    // is cleared in the same call.
    Aim(bone);
    EXPECT_EQ(driver.aimWeight, 0.0f);
    EXPECT_FALSE(driver.flags & EnemyAnimDriver::kFlagAimOn);
}

TEST_F(EnemyBones, AnAimTargetInstanceThatIsGoneGivesNoDirection) {
    Instance* target = INSTANCE_Alloc();
    target->position = Vector3(500.0f, 0.0f, 0.0f);
    EnemyAimTarget& aim = block->aimTarget;
    aim.kind = EnemyAimTarget::kInstance;
    aim.target.Set(target);
    ASSERT_NE(aim.GetDirection(), nullptr);
    // The handle was set with the old serial, so raising it makes the handle stale although the
    // pointer still leads to the same record.
    target->serial += 1;   // the record was reused
    EXPECT_EQ(aim.GetDirection(), nullptr);
    Matrix4 bone;
    Aim(bone);
    EXPECT_NEAR(Forward(bone).y, -1.0f, 1e-6f) << "the animated pose";
    // With the serial back the handle would resolve again, so the null result below is due to the
    // kind alone.
    target->serial -= 1;
    aim.kind = 9;
    EXPECT_EQ(aim.GetDirection(), nullptr);
}

TEST_F(EnemyBones, HeadLookHoldsATargetAboveAt45DegreesOfPitchAndOneBehindAt45OfYaw) {
    EnemyAnimDriver::HeadLook& look = block->animDriver.headLook;
    look.blendRate = 6.0f;   // a whole blend in one evaluation
    struct Case {
        uint32_t bits;
        Vector3 target;
        float pitch, yaw;   // degrees
    };
    const Case cases[] = {
        {EnemyAnimDriver::kFlagLookA, Vector3(0.0f, 0.0f, 500.0f), 45.0f, 0.0f},
        {EnemyAnimDriver::kFlagLookB, Vector3(0.0f, 500.0f, 0.0f), 0.0f, 45.0f},
        {EnemyAnimDriver::kFlagLookB | EnemyAnimDriver::kFlagLook6 | EnemyAnimDriver::kFlagLookA,
         Vector3(0.0f, -500.0f, -500.0f), -45.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Flags persist from one case to the next, so the three look bits are cleared first;
        // otherwise a case would run with a mix of its own bits and the previous ones. The aim
        // flag is kept.
        block->animDriver.flags = (block->animDriver.flags & ~0xE0u) | c.bits;
        // Both targets get the same position, so the result does not depend on which of them the
        // bits select.
        look.targetA = look.targetB = c.target;
        Matrix4 bone;
        EXPECT_EQ(Look(bone), 8u);
        EXPECT_EQ(look.blend, 1.0f);
        const Vector3 f = Forward(bone);
        // The facing has unit length, so its z is the sine of the pitch. The target straight up
        // asks for 90 degrees and is held at 45; the one ahead and below asks for exactly -45 and
        // is reached.
        EXPECT_NEAR(std::asin(f.z), c.pitch * kDegrees, 1e-3f) << c.bits;
        // The yaw is measured from -y. Its sign is dropped because a target directly behind may be
        // approached from either side.
        EXPECT_NEAR(std::fabs(std::atan2(f.x, -f.y)), c.yaw * kDegrees, 1e-3f) << c.bits;
    }
}

TEST_F(EnemyBones, WithoutALookTargetTheBlendFallsBackToTheAnimation) {
    EnemyAnimDriver::HeadLook& look = block->animDriver.headLook;
    // Half the rate of the previous test gives half the step: the blend goes from 1 to 0.5 in one
    // evaluation without a target and to 0 in the next.
    look.blendRate = 3.0f;
    look.blend = 1.0f;
    look.targetA = Vector3(500.0f, -500.0f, 0.0f);
    block->animDriver.flags |= EnemyAnimDriver::kFlagLookA;
    Matrix4 bone;
    Look(bone);
    block->animDriver.flags &= ~0xE0u;   // no combination chosen: the target is kept
    Look(bone);
    EXPECT_NEAR(look.blend, 0.5f, 1e-6f);
    Look(bone);
    EXPECT_EQ(look.blend, 0.0f);
    EXPECT_NEAR(Forward(bone).y, -1.0f, 1e-6f);
}

class EnemyGroundTilt : public EnemyBones {
protected:
    // Left empty so that the enemy is built once, by Ground, with the probe distances of the test.
    void SetUp() override {}
    void Ground(int16_t front, int16_t rear, float slope) {
        Make(front, rear);
        world = &GetMultibodySystem();
        // The world is shared by the whole program, so shapes left by other tests are dropped
        // before this ground is added.
        world->Reset();
        // z = -slope * y: rising ahead (the facing is -y) for a positive slope.
        mesh.AddTriangle({-1000, -1000, 1000 * slope}, {1000, -1000, 1000 * slope}, {1000, 1000, -1000 * slope});
        // Second half of a square 2000 wide that shares its diagonal with the first. With a slope
        // of 0.5 the ground at y = -100 is at z = 50.
        mesh.AddTriangle({-1000, -1000, 1000 * slope}, {1000, 1000, -1000 * slope}, {-1000, 1000, -1000 * slope});
        mesh.BuildTree(4);
        placed = &mesh.Finish();
        world->SetMeshGroup(0, &placed, 1);
        instance->physicsProxy = &proxy;
    }
    // The world outlives the fixture, so the mesh group is taken out before the mesh member is
    // destroyed. The world pointer is null when Ground has not run.
    void TearDown() override {
        if (world != nullptr) {
            world->ClearMeshGroup(0);
            world->Reset();
        }
        EnemyBones::TearDown();
    }
    uint32_t Tilt(Matrix4& bone) {
        Matrix4 parent;
        return ENEMY_GroundTiltBoneCallback(nullptr, pose, parent, bone, reinterpret_cast<uintptr_t>(instance));
    }

    MultibodySystemImpl* world = nullptr;
    testsupport::TestMesh mesh;
    const CollisionMesh* placed = nullptr;
    PhysicsProxy proxy;
};

TEST_F(EnemyGroundTilt, FlatGroundGivesNoPitchAndTheProxyTheDefaultOffset) {
    Ground(100, 20, 0.0f);
    Matrix4 bone;
    EXPECT_EQ(Tilt(bone), 7u);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(bone.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_FLOAT_EQ(proxy.targetOrientation.w, 1.0f);
    // Comes to 100 + 124 + 64 = 288.
    EXPECT_FLOAT_EQ(proxy.targetOffset.z, 100.0f + (448.0f - 200.0f) * 0.5f + 64.0f);
}

TEST_F(EnemyGroundTilt, ASlopeAheadPitchesTheRootAndTiltsTheProxy) {
    Ground(100, 20, 0.5f);
    Matrix4 bone;
    Tilt(bone);
    const float pitch = std::atan(0.5f);
    const Vector3 f = Forward(bone);
    EXPECT_NEAR(std::fabs(std::asin(f.z)), pitch, 1e-3f);
    qel::Quat expected;
    // The pitch is about 0.4636 radians, so the half angle gives x near -0.2298 and w near 0.9732.
    // The sign of x fixes the direction of the tilt, which the absolute value above leaves open.
    qel::QuatFromAxisAngle(expected, Vector3(1.0f, 0.0f, 0.0f), -pitch);
    EXPECT_NEAR(proxy.targetOrientation.x, expected.x, 1e-4f);
    EXPECT_NEAR(proxy.targetOrientation.w, expected.w, 1e-4f);
}

TEST_F(EnemyGroundTilt, ARearProbeNotShorterThanTheFrontLeavesTheRoot) {
    Ground(50, 50, 0.5f);
    // An animated turn of 0.3 about z makes the expected matrix differ from the identity, so a
    // callback that merely reset the bone would fail too. The ground is sloped for the same
    // reason: a tilt would show.
    pose.rotation = Vector3(0.0f, 0.0f, 0.3f);
    Matrix4 bone, animated;
    qel::Matrix4FromRotationVector(pose.rotation, animated);
    // Marker values that a written offset would replace.
    proxy.targetOffset = Vector3(1.0f, 2.0f, 3.0f);
    Tilt(bone);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(bone.m[r][c], animated.m[r][c]);
    EXPECT_EQ(proxy.targetOffset.x, 1.0f) << "the proxy is left alone";
}
