/*
 * Steps one swaying bone by hand through Update, ApplyWind and UpdateSound, and checks its motion,
 * limits, bone outputs, sound, collision sphere and swing event. Each test builds a SwayFixture,
 * which ties the parameters, bone state and model set to one SwayBones and resets the shared frame
 * time, vector fields and gust switch. The sound system, multibody system, sphere frame and event
 * log are also shared, so tests that depend on them set them up or clear them first.
 */
#include "objects/family/sway_bones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/fields/vector_field.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "render/layer/fx_wind.h"
#include "sound/sound_system_fixture.h"
#include "support/bone_fixture.h"

using namespace qel;

namespace {

// One instance with one swaying bone (model bone 1).
struct SwayFixture {
    testsupport::BoneFixture bones{2};
    SwayBoneParams* params;
    SwayBonesObjectData data{};
    SwayBoneState state{};
    Vector4 offsetRecord[2] = {Vector4(), Vector4(0, 0, 1, 0)};
    Vector4 outputs[2];
    InstanceModelSet modelSet;
    SwayBones sway;

    // Everything not set here stays zero, so with no frequency or force a bone simply coasts at
    // its velocity. Mass and gains of 1 drop out of the expected values, and a swing limit of 10
    // is out of reach, so no test raises the swing event without lowering it.
    SwayFixture() {
        params = static_cast<SwayBoneParams*>(GetDefaultAllocator()->Alloc(sizeof(SwayBoneParams), kMemTagMisc));
        std::memset(params, 0, sizeof(*params));
        params->mass = 1.0f;
        params->gain1 = 1.0f;
        params->gain2 = 1.0f;
        params->swingLimit = 10.0f;
        data.params = params;
        data.boneCount = 1;
        data.soundId = 42;
        state.bone = 1;
        state.offsetRecord = offsetRecord;
        state.L0 = Vector3(1, 1, 0);
        state.L1 = Vector3(-1, -1, 0);
        modelSet.model = &bones.model;
        bones.instance.modelSet = &modelSet;
        // With this flag Update runs whatever the data's threshold is.
        bones.instance.flags = kInstanceFlagSwayAlways;
        sway.owner = &bones.instance;
        sway.objectData = &data;
        sway.bones = &state;
        sway.outputs = outputs;
        sway.outputCount = 2;
        gGT.frameTime = 1.0f;
        gVectorFieldSet.Clear();
        gFxGlobalGust = 0;
    }
    ~SwayFixture() {
        sway.sound.Release();
        GetDefaultAllocator()->Free(params);
    }
};

}  // namespace

TEST(SwayBones, UndampedSpringOscillatesAboutItsRestPointInsideTheUnitSquare) {
    SwayFixture f;
    f.params->frequency = 6.2831855f;  // one swing a second
    // A spring of unit mass balances where force = x * frequency squared, so this force, about
    // 11.8, holds the bone at 0.3. Starting at rest from 0 without damping, it swings between 0
    // and about 0.6, which is what the bounds on highest and lowest check.
    const float force = 0.3f * f.params->frequency * f.params->frequency;  // rest point 0.3
    double sum = 0.0;
    float lowest = 10.0f, highest = -10.0f;
    // Ten periods of one second in 300 frames make a frame time of 1 equal to a thirtieth of a
    // second. Whole periods matter: a partial one would pull the mean away from 0.3.
    const int frames = 300;  // ten whole periods
    for (int k = 0; k < frames; ++k) {
        // Set on every pass, so the load stays constant whatever Update does with the force it has
        // used.
        f.state.force = Vector3(force, 0, 0);
        f.sway.Update();
        sum += f.state.x.x;
        lowest = std::fmin(lowest, f.state.x.x);
        highest = std::fmax(highest, f.state.x.x);
        ASSERT_LE(std::fabs(f.state.x.x), 1.0f);
        ASSERT_LE(std::fabs(f.state.x.y), 1.0f);
    }
    EXPECT_NEAR(sum / frames, 0.3, 0.03);
    EXPECT_GT(highest, 0.5f) << "it swings past the rest point";
    EXPECT_LT(lowest, 0.1f);
}

TEST(SwayBones, LimitsStopOnlyTheOutwardVelocity) {
    SwayFixture f;
    // Rows 1 and 3 run outward: 0.99 + 3/30 = 1.09 is cut to 1 and the velocity is dropped. Rows 2
    // and 4 start beyond the limit but already move back, so the position is cut while the
    // velocity survives; zeroing it too would hold the bone at the edge.
    struct Case { float x; float v; float xAfter; float vAfter; } cases[] = {
        {0.99f, 3.0f, 1.0f, 0.0f},
        {1.2f, -0.01f, 1.0f, -0.01f},
        {-0.99f, -3.0f, -1.0f, 0.0f},
        {-1.2f, 0.01f, -1.0f, 0.01f},
    };
    for (const Case& c : cases) {
        f.state.x = Vector3(c.x, 0, 0);
        f.state.velocity = Vector3(c.v, 0, 0);
        f.sway.Update();
        EXPECT_FLOAT_EQ(f.state.x.x, c.xAfter);
        EXPECT_FLOAT_EQ(f.state.velocity.x, c.vAfter);
    }
    // Each axis is within 1, but the length is sqrt(1.62), about 1.27. The whole vector is scaled
    // back to length 1, z and w included, so 0.5 becomes about 0.393 and 0.2 about 0.157.
    f.state.x = Vector3(0.9f, 0.9f, 0.5f, 0.2f);
    f.state.velocity = Vector3();
    f.sway.Update();
    EXPECT_NEAR(std::sqrt(f.state.x.x * f.state.x.x + f.state.x.y * f.state.x.y), 1.0f, 1e-6f);
    EXPECT_NEAR(f.state.x.z, 0.5f / std::sqrt(1.62f), 1e-6f);
    EXPECT_NEAR(f.state.x.w, 0.2f / std::sqrt(1.62f), 1e-6f);
}

TEST(SwayBones, OutputsGoToTheModelSetAndAZeroSpanGivesNoBend) {
    SwayFixture f;
    f.state.x = Vector3(0.5f, -0.5f, 0, 0);
    f.sway.Update();
    // s = (0.25, -0.25) x G2; rx = L0.x - L1.x = 2; ry = L1.y - L0.y = -2.
    EXPECT_FLOAT_EQ(f.state.P.x, 0.125f);
    // Each component is s divided by its span: 0.25 / 2 for x and -0.25 / -2 for y, hence the same
    // sign in both.
    EXPECT_FLOAT_EQ(f.state.P.y, 0.125f);
    ASSERT_EQ(f.modelSet.boneVectorCount, 2);
    EXPECT_FLOAT_EQ(f.modelSet.boneVectors[1].x, 0.125f);
    EXPECT_FLOAT_EQ(f.modelSet.boneVectors[1].z, 0.5f - 0.125f);
    // Dividing by this span would give infinity, which would then spread into the bone vector; the
    // bend has to be 0 instead.
    f.state.L1 = Vector3(1, -1, 0);  // rx = 0
    f.sway.Update();
    EXPECT_EQ(f.state.P.x, 0.0f);
    EXPECT_TRUE(std::isfinite(f.modelSet.boneVectors[1].z));
}

TEST(SwayBones, SoundFollowsTheSwingSpeed) {
    // Declared before the fixture so that it is destroyed after it: the fixture's destructor
    // releases its sound while the sound system still exists. The id matches the fixture's
    // soundId.
    ScopedSoundSystem sounds{42};
    SwayFixture f;
    f.sway.Update();
    EXPECT_TRUE(f.sway.sound.IsEmpty()) << "still bones are silent";
    f.state.velocity = Vector3(4, 0, 0);
    f.state.x = Vector3(-1, 0, 0);
    f.bones.instance.position = Vector3(7, 0, 0);
    // Called directly, so no motion step changes the velocity before the volume is taken from it.
    // A speed of 4 gives volume 1 and 0.8 gives 0.2, a quarter of the speed, whichever axis it
    // lies on.
    f.sway.UpdateSound();
    ASSERT_NE(f.sway.sound.Get(), nullptr);
    EXPECT_EQ(f.sway.sound.Get()->resource, 42);
    EXPECT_EQ(f.sway.sound.Get()->values.volume, 1.0f);
    EXPECT_EQ(f.sway.sound.Get()->position.x, 7.0f);
    f.state.velocity = Vector3(0, 0.8f, 0);
    f.sway.UpdateSound();
    EXPECT_FLOAT_EQ(f.sway.sound.Get()->values.volume, 0.2f);
    // Brings the owner count up to date before it is sampled, because an ended sound is still
    // counted until the next update.
    SOUND_UpdateOwners(0.0f);
    const int32_t playing = SOUND_GetLiveOwnerCount();
    f.state.velocity = Vector3();
    f.sway.UpdateSound();
    EXPECT_TRUE(f.sway.sound.IsEmpty());
    SOUND_UpdateOwners(0.0f);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), playing - 1) << "ended: gone after the next update";
}

TEST(SwayBones, OneCollisionSpherePerFrameAcrossInstances) {
    GetMultibodySystem().Reset();
    // The record of the last frame that created a sphere is shared by all instances, so a value
    // left from earlier could block the first creation here.
    SwayBones_ResetSphereFrame();
    SwayFixture a, b;
    a.data.sphereWanted = 1;
    b.data.sphereWanted = 1;
    a.sway.sphereRadius = 2;
    a.sway.sphereOffset[0] = 1;
    a.bones.instance.position = Vector3(10, 0, 0);
    gGT.gameplayFrameCounter = 5;
    a.sway.Update();
    b.sway.Update();
    EXPECT_EQ(a.sway.sphereCreated, 1);
    EXPECT_EQ(b.sway.sphereCreated, 0) << "the second waits for a later frame";
    ASSERT_NE(a.sway.geometry, nullptr);
    EXPECT_EQ(a.sway.geometry->collisionClass, 10);
    EXPECT_EQ(a.sway.geometry->flags, 2u);
    EXPECT_EQ(a.sway.geometry->radius, 2.0f);
    // The instance's x of 10 plus the sphere offset of 1.
    EXPECT_EQ(a.sway.geometry->worldPosition.x, 11.0f);
    EXPECT_EQ(static_cast<GeometryUserRecord*>(a.sway.geometry->userData)->owner, &a.bones.instance);
    gGT.gameplayFrameCounter = 6;
    b.sway.Update();
    EXPECT_EQ(b.sway.sphereCreated, 1);
    // The spheres' user records point at instances inside a and b, which are destroyed when the
    // test ends.
    GetMultibodySystem().Reset();
}

TEST(SwayBones, SwingPastTheLimitRaisesEvent13AndGatesHold) {
    SwayFixture f;
    f.params->swingLimit = 0.5f;
    f.bones.instance.position = Vector3(1, 2, 3);
    INSTANCE_ClearEventLog();
    f.state.x = Vector3(0.6f, 0, 0);
    f.sway.Update();
    ASSERT_EQ(INSTANCE_GetEventLog().count, 1);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, 13);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].position.z, 3.0f);

    f.state.velocity = Vector3(1, 0, 0);
    // With the flag cleared and a negative threshold, Update must return before it moves the bone;
    // otherwise the velocity of 1 would shift x.
    f.bones.instance.flags = 0;
    f.data.updateThreshold = -1.0f;
    const Vector3 kept = f.state.x;
    f.sway.Update();
    EXPECT_EQ(f.state.x.x, kept.x) << "neither flag 0x80 nor a threshold of 0 or more";
    // The flag is back, so only the disabled mark can hold the bone now: it overrides the flag.
    f.sway.disabled = 1;
    f.bones.instance.flags = kInstanceFlagSwayAlways;
    f.sway.Update();
    EXPECT_EQ(f.state.x.x, kept.x);
}

TEST(SwayBones, WindAndGustsPushInTheInstanceFrame) {
    SwayFixture f;
    f.params->fieldScale = 2.0f;
    auto* params = static_cast<VectorFieldElementParams*>(
        GetDefaultAllocator()->Alloc(sizeof(VectorFieldElementParams), kMemTagMisc));
    std::memset(params, 0, sizeof(*params));
    params->enabled = 1;
    // Strength already equals its target and the countdown is long, so the field stays steady and
    // the push is exactly 1.5 * fieldScale 2 = 3.
    params->strength = params->strengthTarget = 1.5f;
    params->countdown = 100000;
    VectorFieldDef def{};
    def.elementCount = 1;
    def.elements = params;
    f.bones.instance.streamUnitID = 1;   // the wind of its own unit
    gVectorFieldSet.AddRegion(1, kVectorFieldUnit, &def, nullptr, nullptr, nullptr);
    f.sway.ApplyWind();
    EXPECT_FLOAT_EQ(f.state.force.x, 3.0f);

    f.state.force = Vector3();
    // Removes the region, so the force measured next comes from the gust alone.
    gVectorFieldSet.Clear();
    gFxGlobalGust = 1;
    f.params->gustStrength = 1.0f;
    f.params->gustRate = 0.25f;
    f.state.gustPhase = 4.0f;
    f.sway.ApplyWind();
    // Only the length is checked, as the gust's direction is not fixed here. It equals
    // gustStrength, so the fieldScale of 2 does not apply to gusts.
    EXPECT_NEAR(std::sqrt(f.state.force.x * f.state.force.x + f.state.force.y * f.state.force.y), 1.0f, 1e-5f);
    // The phase starts over instead of growing to 4.25.
    EXPECT_FLOAT_EQ(f.state.gustPhase, 0.25f);
    gFxGlobalGust = 0;
    GetDefaultAllocator()->Free(params);
}
