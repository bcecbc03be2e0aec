/*
 * Drives the water volume through its process, message, query and current functions and checks the
 * numbers they leave behind. The first half runs one volume with no bodies near it: the current
 * between two markers, level changes, waves, timed damage, saved state, and the lists that feed
 * the ripple and reflection passes. The second half drops a real box or bike into a physics world
 * and reads the force, messages, health and disturbances the volume gives it. The current volume,
 * the claimed geometries and the disturbance list live outside any one volume, so fixtures and
 * loops clear them; without that, one case would see what the last one claimed or added.
 */
#include "objects/water/water_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/wait.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "datagen/object_writer.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "objects/family/reaction_component.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_family.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "render/backend/pc_water_surface.h"
#include "render/layer/water_surface_registry.h"
#include "support/test_players.h"
#include "support/water_volume_fixture.h"

namespace {

using qel::Vector3;
using qel::Vector4;
using testsupport::WaterVolumeFixture;

constexpr uint32_t kNoInteraction = 0x200000;

// Fixture for a volume with no bodies around it. The state it resets is global, so it is cleared
// both before and after each test, and a test that stops at a failed ASSERT still leaves nothing
// behind.
class WaterVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        // One time unit per frame, so frame counts and timers come out as whole numbers; a test
        // that needs a fraction sets its own.
        gGT.frameTime = 1.0f;
        water.instance.flags2 |= kNoInteraction;   // no physics world here
        WATER_ClearCurrentVolume();
        WaterDisturbanceList_Clear();
    }
    void TearDown() override {
        // The hook a test installs would otherwise go on counting arrivals during later tests.
        WATER_SetLevelReachedHook(nullptr);
        WATER_ClearCurrentVolume();
        WaterDisturbanceList_Clear();
    }
    Vector3 Current(const Vector3& p) { return WaterVolumeGetCurrent(&water.instance, p); }

    // The box spans z 0 to 1000 with the surface halfway at 500; the depths and heights expected
    // below are counted from that 500.
    WaterVolumeFixture water{Vector3(-1000, -1000, 0), Vector3(1000, 1000, 1000), 500.0f};
};

// A marker counts as set when its number is above 0, so {0, -1} and {-2, 0} have none, and {3, 3}
// names one marker twice.
TEST_F(WaterVolumes, NoCurrentWithoutStrengthOrTwoDistinctMarkers) {
    struct Case {
        int16_t a, b;
        float strength;
    } cases[] = {{1, 2, 0.0f}, {3, 3, 10.0f}, {0, -1, 10.0f}, {-2, 0, 10.0f}};
    // The two positions are kept apart, so a zero result can come from the numbers or the strength
    // but not from a missing axis.
    water.data.markerAPos = Vector4(0, 0, 100, 0);
    water.data.markerBPos = Vector4(100, 0, 100, 0);
    for (const Case& c : cases) {
        water.data.markerA = c.a;
        water.data.markerB = c.b;
        water.data.currentStrength = c.strength;
        // The points are marker A itself, one on the volume's floor and one above the surface.
        for (const Vector3& p : {Vector3(0, 0, 100), Vector3(50, 300, 0), Vector3(-400, 20, 900)}) {
            const Vector3 v = Current(p);
            EXPECT_EQ(v.x, 0.0f);
            EXPECT_EQ(v.y, 0.0f);
            EXPECT_EQ(v.z, 0.0f) << c.a << "/" << c.b << " at strength " << c.strength;
        }
    }
}

// With R = 100 and strength 10, a point 50 away gets the full 10 and a point 200 away gets 10 x
// (100 / 200)^2 = 2.5. Both markers share one position, so swapping which one is set must flip the
// sign and nothing else.
TEST_F(WaterVolumes, OneMarkerFlowsAwayFromAOrTowardBAndFallsOffPastTheRadius) {
    water.data.currentStrength = 10.0f;
    water.data.currentRadius = 100.0f;
    water.data.markerAPos = Vector4(0, 0, 100, 0);
    water.data.markerBPos = Vector4(0, 0, 100, 0);
    water.data.markerA = 1;
    water.data.markerB = 0;
    Vector3 v = Current(Vector3(50, 0, 100));
    EXPECT_FLOAT_EQ(v.x, 10.0f) << "inside the radius: full strength away from A";
    v = Current(Vector3(200, 0, 100));
    EXPECT_FLOAT_EQ(v.x, 10.0f * 0.25f) << "(R / d)^2 at twice the radius";
    water.data.markerA = 0;
    water.data.markerB = 2;
    v = Current(Vector3(50, 0, 100));
    EXPECT_FLOAT_EQ(v.x, -10.0f) << "toward B";
    // Near the surface (less than 64 below it) the flow stays level.
    v = Current(Vector3(0, 50, 480));
    // The point is 20 below the surface and 380 above the marker. A full -10 on y shows the height
    // is dropped before the distance is measured: the level distance 50 is inside the radius,
    // while the slanted one, about 383, would have cut the flow to a fraction.
    EXPECT_FLOAT_EQ(v.y, -10.0f);
    EXPECT_EQ(v.z, 0.0f);
    // At the marker itself there is no direction: zero, never NaN.
    v = Current(Vector3(0, 0, 100));
    // Exact zeros: the offset has length 0 here and dividing by it would give NaN.
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// Inside the radius around the line from A to B the flow is the plain axis direction. Outside it,
// the flow blends a push away from A with a pull toward B, weighted by how far along the axis the
// point lies, and scaled by (R / rho)^2, where rho is the distance from the axis.
TEST_F(WaterVolumes, TwoMarkersMakeAStreamThatFallsOffOutsideItsRadius) {
    water.data.currentStrength = 6.0f;
    water.data.currentRadius = 50.0f;
    water.data.markerA = 1;
    water.data.markerB = 2;
    water.data.markerAPos = Vector4(0, 0, 100, 0);
    water.data.markerBPos = Vector4(200, 0, 100, 0);
    // 20 off the axis with a radius of 50, so there is no falloff and no sideways part.
    Vector3 v = Current(Vector3(100, 20, 100));
    EXPECT_FLOAT_EQ(v.x, 6.0f) << "inside the stream: along A to B";
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    // Outside, halfway along: half of each marker's term scaled by
    // (R / rho)^2 = 1/4, away from A along (1, 1) and toward B along (1, -1).
    v = Current(Vector3(100, 100, 100));
    // rho is 100 here, so (50 / 100)^2 = 0.25; the y parts of the two terms cancel and x comes to
    // about 1.06.
    const float t = 0.25f, half = 0.5f, n = std::sqrt(2.0f);
    EXPECT_NEAR(v.x, 2.0f * half * 6.0f * t / n, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // A quarter of the way: A's term gives three quarters, B's one quarter.
    v = Current(Vector3(50, 100, 100));
    // e runs from A to the point and g from the point to B, both level. At x = 50 of 200 the
    // weights are 0.75 and 0.25, which gives about (0.815, 0.798): still pushed outward, as A's
    // term is the stronger.
    const Vector3 e(50, 100, 0), g(150, -100, 0);
    const float le = std::sqrt(50.0f * 50 + 100 * 100), lg = std::sqrt(150.0f * 150 + 100 * 100);
    EXPECT_NEAR(v.x, 0.75f * 6.0f * t * e.x / le + 0.25f * 6.0f * t * g.x / lg, 1e-5f);
    EXPECT_NEAR(v.y, 0.75f * 6.0f * t * e.y / le + 0.25f * 6.0f * t * g.y / lg, 1e-5f);
    // Beyond B, fa < 0: A's term is gone; fb > 1 turns B's against the flow.
    v = Current(Vector3(300, 100, 100));
    // At x = 300 the point is 1.5 axis lengths along. The expected weight of B's term is -1, not
    // -1.5, so the flow leads away from B at 6 x 0.25 = 1.5, about 1.06 on each axis.
    const float lb = std::sqrt(100.0f * 100 + 100 * 100);
    EXPECT_NEAR(v.x, -6.0f * t * -100.0f / lb, 1e-5f);
    EXPECT_NEAR(v.y, -6.0f * t * -100.0f / lb, 1e-5f);
    // The horizontal flag drops the vertical part.
    water.data.markerBPos = Vector4(0, 0, 300, 0);
    // The axis now stands upright and the point lies on it, so even a radius of 0 gives the full
    // strength: distance 0 still counts as inside.
    water.data.currentRadius = 0.0f;
    EXPECT_FLOAT_EQ(Current(Vector3(0, 0, 150)).z, 6.0f);
    // The whole flow was vertical, so dropping that part leaves nothing.
    water.data.flags |= kWaterFlagHorizontalCurrent;
    EXPECT_EQ(Current(Vector3(0, 0, 150)).z, 0.0f);
    // Both markers at one place: no axis, zero.
    water.data.flags = 0;
    // The numbers 1 and 2 still differ, so the check for distinct markers lets this through and
    // the zero length of the axis has to be caught separately.
    water.data.markerBPos = water.data.markerAPos;
    v = Current(Vector3(10, 0, 100));
    EXPECT_FALSE(std::isnan(v.x));
    EXPECT_EQ(v.x, 0.0f);
}

// The new rate is picked from the old rate r, the asked speed s and diff, the target less the
// surface. The first of r + s, s, r and -s that points toward the target wins, so the level cannot
// be sent away from its goal. With diff = 40: r = -10 and s = 3 sum to -7, which points down, so s
// alone is taken. Speed 0 gives 100 times the distance.
TEST_F(WaterVolumes, LevelRateRules) {
    struct Case {
        float rate;
        int32_t speed;
        float target;   // above the surface (500)
        float expected;
    } cases[] = {
        {0.0f, 0, 40.0f, 4000.0f},    // speed 0: arrives next frame
        {2.0f, 3, 40.0f, 5.0f},       // r + s has the sign of diff
        {-10.0f, 3, 40.0f, 3.0f},     // only s has it
        {2.0f, -5, 40.0f, 2.0f},      // only r has it: it stays
        {-5.0f, -3, 40.0f, 3.0f},     // none: -s
        {4.0f, -9, 0.0f, 4.0f},       // diff 0 keeps the rate
    };
    for (const Case& c : cases) {
        // Each case starts from the same surface, and from a frame count of 40 so that the reset
        // to 0 is visible.
        water.data.surfaceZ = 500.0f;
        water.data.levelRate = c.rate;
        water.data.framesSinceChange = 40;
        // Kind 1 takes an absolute height: 500 + 40 = 540.
        WATER_SetLevel(&water.instance, &water.data, 1, static_cast<int32_t>(500.0f + c.target), c.speed);
        EXPECT_FLOAT_EQ(water.data.levelRate, c.expected) << c.rate << " " << c.speed << " " << c.target;
        EXPECT_EQ(water.data.framesSinceChange, 0);
    }
    // The kinds: above the base, relative to the target.
    WATER_SetLevel(&water.instance, &water.data, 2, 30, 1);
    EXPECT_FLOAT_EQ(water.data.targetZ, 30.0f);
    // Kind 4 adds to the target left by the call above, 30 + 5, and not to the surface, so the
    // order of these two calls matters.
    WATER_SetLevel(&water.instance, &water.data, 4, 5, 1);
    EXPECT_FLOAT_EQ(water.data.targetZ, 35.0f);
}

// Kept at namespace scope so that a lambda without captures can count into it.
int s_arrivals = 0;

// The payload is kind, height, speed: kind 2 puts the target 120 above a base of 0. The rate for
// speed 0 is far larger than the distance, so landing on exactly 120 from 500 also shows that the
// step is cut off at the target.
TEST_F(WaterVolumes, ASpeedZeroChangeArrivesNextFrameAndFiresTheEventOnce) {
    s_arrivals = 0;
    WATER_SetLevelReachedHook([](Instance*) { ++s_arrivals; });
    const int32_t words[3] = {2, 120, 0};
    ObjStateMessage level{437, reinterpret_cast<uintptr_t>(words)};
    WaterVolumeState(&water.instance, &level);
    WaterVolumeProcess(&water.instance);
    EXPECT_FLOAT_EQ(water.data.surfaceZ, 120.0f);
    EXPECT_EQ(water.data.levelRate, 0.0f);
    EXPECT_EQ(s_arrivals, 1);
    for (int i = 0; i < 3; ++i) WaterVolumeProcess(&water.instance);
    EXPECT_EQ(s_arrivals, 1) << "once per arrival";
    // Four frames have run since the message but the count is 3: the frame of arrival leaves it at
    // 0.
    EXPECT_EQ(water.data.framesSinceChange, 3);
}

// Rounding down would give -13 for -12.75. The results come back as unsigned words, so they are
// cast to a signed type before the comparison.
TEST_F(WaterVolumes, QueriesTruncateTowardZero) {
    // With the base at 0 a height above the base and an absolute height are the same number, so
    // 236 and 237 must agree.
    water.data.baseZ = 0.0f;
    water.data.surfaceZ = -12.75f;
    water.data.levelRate = 3.9f;
    water.data.damagePerFrame = -4;
    EXPECT_EQ(static_cast<int32_t>(WaterVolumeQuery(&water.instance, 236)), -12);
    EXPECT_EQ(static_cast<int32_t>(WaterVolumeQuery(&water.instance, 237)), -12);
    EXPECT_EQ(static_cast<int32_t>(WaterVolumeQuery(&water.instance, 238)), 3);
    EXPECT_EQ(static_cast<int32_t>(WaterVolumeQuery(&water.instance, 239)), -4);
    EXPECT_EQ(WaterVolumeQuery(&water.instance, 1), 0x80u);
    // This one returns a float but goes through the same whole number, so the .75 is lost here
    // too.
    EXPECT_FLOAT_EQ(WATER_QuerySurfaceHeight(&water.instance), -12.0f);
}

TEST_F(WaterVolumes, NullPayloadsDoNothingAndAShortRestoreBlockRestoresNothing) {
    // A copy taken before the messages, against which the fields are compared afterwards.
    const WaterVolumeData before = water.data;
    for (int32_t id : {33, 35, 48, 436, 437}) {
        ObjStateMessage message{id, 0};
        EXPECT_EQ(WaterVolumeState(&water.instance, &message), 0u);
    }
    EXPECT_EQ(water.data.surfaceZ, before.surfaceZ);
    EXPECT_EQ(water.data.damagePerFrame, before.damagePerFrame);
    // The buffer has the full 28 bytes and a readable float in it; the size field of 27 is the
    // sole reason to refuse it.
    uint8_t bytes[28] = {};
    const float level = 7.0f;
    std::memcpy(bytes + 4, &level, 4);
    InstanceScriptData shortBlock{27, bytes};
    ObjStateMessage restore{35, reinterpret_cast<uintptr_t>(&shortBlock)};
    WaterVolumeState(&water.instance, &restore);
    EXPECT_EQ(water.data.surfaceZ, before.surfaceZ) << "27 bytes are not a block";
    // A block the query wrote restores the state, flags word included.
    water.data.surfaceZ = water.data.baseZ + 42.0f;
    water.data.currentStrength = 3.0f;
    // The query hands back a pointer in its result word, and the test does not free the block.
    auto* saved = reinterpret_cast<const InstanceScriptData*>(WaterVolumeQuery(&water.instance, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, 28);
    // Both fields are wiped first, so their return can come from the block alone.
    water.data.surfaceZ = 0.0f;
    water.data.currentStrength = 0.0f;
    ObjStateMessage back{35, reinterpret_cast<uintptr_t>(saved)};
    WaterVolumeState(&water.instance, &back);
    EXPECT_FLOAT_EQ(water.data.surfaceZ, water.data.baseZ + 42.0f);
    EXPECT_FLOAT_EQ(water.data.currentStrength, 3.0f);
}

// A claim answers true when another volume already has the geometry and the caller should skip it,
// and false when the caller should go on. Once the table is full, a new geometry still gets false:
// it is handled, though a second volume would handle it again, rather than being left out of the
// water.
TEST_F(WaterVolumes, TheClaimedSetSkipsRepeatsAndLetsThe257thThroughUnrecorded) {
    WaterVolumeProcess(&water.instance);   // the first volume clears the set
    // Static, to keep an array of this many geometries off the stack.
    static Geometry geometries[kWaterClaimedGeometries + 1];
    for (int32_t i = 0; i < kWaterClaimedGeometries; ++i) EXPECT_FALSE(WaterVolumeClaimGeometry(&geometries[i]));
    EXPECT_TRUE(WaterVolumeClaimGeometry(&geometries[0])) << "a second volume skips it";
    EXPECT_FALSE(WaterVolumeClaimGeometry(&geometries[kWaterClaimedGeometries]));
    EXPECT_FALSE(WaterVolumeClaimGeometry(&geometries[kWaterClaimedGeometries])) << "never recorded";
}

// A single wave of weight 1 and amplitude 4. The wave only lowers the surface, so heights lie
// between -8 and 0, and the lowest trough is 500 - 2 x 4 = 492.
TEST_F(WaterVolumes, WavesDipTheSurfaceAndTheTroughIsTwiceTheAmplitudeBelow) {
    EXPECT_EQ(WaterVolumeGetWaveHeight(&water.instance, Vector3(1, 2, 3)), 0.0f) << "waves off";
    water.data.flags = kWaterFlagWaves;
    water.data.waveAmplitude = 4.0f;
    water.data.waveWeights = Vector4(1, 0, 0, 0);
    water.data.waveSpeeds = Vector4(1, 0, 0, 0);
    water.data.waveNumberX = Vector4(0.01f, 0, 0, 0);
    // Marks the volume as a reflection user by hand, so that processing it reports its heights to
    // the reflection frame.
    water.data.reflectionUser = 1;
    // Starts the frame's highest and lowest values afresh; it has to come before the processing
    // that fills them in.
    WaterReflection_EndFrame();
    WaterVolumeProcess(&water.instance);
    EXPECT_FLOAT_EQ(water.data.waveAmplitudes.x, 4.0f);
    EXPECT_FLOAT_EQ(WaterReflection_Frame().lowestTrough, 500.0f - 8.0f);
    EXPECT_FLOAT_EQ(WaterReflection_Frame().highestSurface, 500.0f);
    for (float x = -300.0f; x <= 300.0f; x += 37.0f) {
        const float h = WaterVolumeGetWaveHeight(&water.instance, Vector3(x, 0, 0));
        EXPECT_LE(h, 0.0f);
        EXPECT_GE(h, -8.0f);
    }
    // Undone by hand as well, since the volume was not registered through WaterReflection_AddUser.
    water.data.reflectionUser = 0;
}

// Two set markers give one disturbance each. The second has radius -5 x 20 x 0.1 = -10.
TEST_F(WaterVolumes, FlowDisturbancesFollowTheMarkers) {
    water.data.currentStrength = 20.0f;
    water.data.currentRadius = 0.0f;
    WaterVolumeProcess(&water.instance);
    EXPECT_EQ(WaterDisturbanceList_Count(), 0) << "no marker, no flow";
    water.data.markerA = 1;
    water.data.markerB = 2;
    WaterVolumeProcess(&water.instance);
    ASSERT_EQ(WaterDisturbanceList_Count(), 2);
    EXPECT_LE(WaterDisturbanceList_Get()[0].position.z, water.data.surfaceZ);
    EXPECT_FLOAT_EQ(WaterDisturbanceList_Get()[1].radius, -10.0f) << "-5 x strength x 0.1";
    // Far more than the list holds: additions past its capacity are dropped and the count stays at
    // the limit.
    for (int i = 0; i < 200; ++i) WaterDisturbanceList_Add(Vector3(), 1.0f);
    EXPECT_EQ(WaterDisturbanceList_Count(), kMaxWaterDisturbances);
}

TEST_F(WaterVolumes, TheFamilyRandomNumbersAreTheLinearCongruence) {
    WATER_RandomSeed() = 1;
    // Unsigned, so the product wraps at 32 bits. From seed 1 the state becomes 1103527590, and
    // bits 16 to 30 of it give 16838.
    const uint32_t next = 1u * 1103515245u + 12345u;
    EXPECT_EQ(LcgRandomRange(), static_cast<int32_t>((next >> 16) & 0x7FFF));
    EXPECT_EQ(WATER_RandomSeed(), next);
}

// Moving the volume by (100, -50, 25) shifts the markers on every axis, while base, top, surface
// and target take just the 25. A height left out would leave the water at a different depth after
// the move.
TEST_F(WaterVolumes, ATranslationMovesTheMarkersAndEveryHeightAndSuspendingSetsAndClearsBothFlags) {
    water.data.markerAPos = Vector4(10, 20, 30, 0);
    water.data.markerBPos = Vector4(-5, 0, 5, 0);
    water.data.targetZ = 600.0f;
    const WaterVolumeData before = water.data;
    const Vector4 offset(100, -50, 25, 0);
    ObjStateMessage translate{kWaterMessageTranslate, reinterpret_cast<uintptr_t>(&offset)};
    EXPECT_EQ(WaterVolumeState(&water.instance, &translate), 0u);
    EXPECT_FLOAT_EQ(water.data.markerAPos.x, 110.0f);
    EXPECT_FLOAT_EQ(water.data.markerAPos.y, -30.0f);
    EXPECT_FLOAT_EQ(water.data.markerAPos.z, 55.0f);
    EXPECT_FLOAT_EQ(water.data.markerBPos.x, 95.0f);
    EXPECT_FLOAT_EQ(water.data.markerBPos.z, 30.0f);
    EXPECT_FLOAT_EQ(water.data.baseZ, before.baseZ + 25.0f);
    EXPECT_FLOAT_EQ(water.data.topZ, before.topZ + 25.0f);
    EXPECT_FLOAT_EQ(water.data.surfaceZ, before.surfaceZ + 25.0f);
    EXPECT_FLOAT_EQ(water.data.targetZ, before.targetZ + 25.0f);
    EXPECT_FLOAT_EQ(water.data.levelRate, before.levelRate) << "the rate is not a height";

    // Taken before suspending, so that the last check can tell that resuming clears the top bit
    // and leaves the other bits as they were.
    const uint32_t otherFlags = water.instance.flags;
    ObjStateMessage suspend{47, 0}, resume{49, 0};
    EXPECT_EQ(WaterVolumeState(&water.instance, &suspend), 0u);
    // The water data has a flags word of its own; the cast reaches the one in the common object
    // state.
    EXPECT_NE(static_cast<ObjState&>(water.data).flags & kObjStateFrozen, 0u);
    EXPECT_NE(water.instance.flags & 0x80000000u, 0u);
    EXPECT_EQ(WaterVolumeState(&water.instance, &resume), 0u);
    EXPECT_EQ(static_cast<ObjState&>(water.data).flags & kObjStateFrozen, 0u);
    EXPECT_EQ(water.instance.flags, otherFlags & ~0x80000000u);
}

TEST_F(WaterVolumes, DamageLastsItsSecondsThenStops) {
    // Damage per frame, then the seconds it lasts.
    const int16_t damage[2] = {9, 2};
    ObjStateMessage set{kWaterMessageDamage, reinterpret_cast<uintptr_t>(damage)};
    WaterVolumeState(&water.instance, &set);
    EXPECT_EQ(water.data.damagePerFrame, 9);
    EXPECT_EQ(water.data.framesSinceChange, 0);
    // Steps of 1.5 do not divide 2 evenly: 2 - 1.5 leaves 0.5, and the next step would pass zero,
    // so the timer has to be held at exactly 0 when the damage ends.
    gGT.frameTime = 1.5f;
    WaterVolumeProcess(&water.instance);
    EXPECT_EQ(water.data.damagePerFrame, 9) << "half a second left";
    WaterVolumeProcess(&water.instance);
    EXPECT_EQ(water.data.damagePerFrame, 0);
    EXPECT_EQ(water.data.damageTimer, 0.0f);
    // No timeout: the damage stays.
    const int16_t endless[2] = {4, 0};
    ObjStateMessage keep{kWaterMessageDamage, reinterpret_cast<uintptr_t>(endless)};
    WaterVolumeState(&water.instance, &keep);
    for (int i = 0; i < 3; ++i) WaterVolumeProcess(&water.instance);
    EXPECT_EQ(water.data.damagePerFrame, 4);
}

// A fake ripple map: what the surface hand-over gives it.
struct RecordingRipples final : qel::IRippleMap {
    // The map lives on the test's stack, so releasing it must not delete anything.
    void Release() override {}
    qel::PCTexture* GetRippleTexture() override { return nullptr; }
    void AddDisturbances(const qel::WaterDisturbance* d, int32_t count, const float at[4]) override {
        // Copied during the call, so the checks do not depend on the caller's array afterwards.
        received.assign(d, d + count);
        // The size is taken from origin because an array parameter is a pointer, and its sizeof
        // would be the size of a pointer.
        std::memcpy(origin, at, sizeof origin);
        ++calls;
    }
    std::vector<qel::WaterDisturbance> received;
    float origin[4] = {};
    int32_t calls = 0;
};

// Three calls reach the map once: the first lacks the flow-map flag, the second has an empty list,
// and the third passes both conditions.
TEST_F(WaterVolumes, TheRippleSurfaceReceivesTheFramesDisturbancesAroundTheVolume) {
    RecordingRipples ripples;
    water.data.surfaceResource = &ripples;
    water.box.worldPosition = Vector3(300, -200, 500);
    WaterVolumeUpdateSurfaceParams(nullptr, &water.data);
    EXPECT_EQ(ripples.calls, 0) << "without a flow-map region the surface takes nothing";
    water.data.flags |= kWaterFlagFlowMap;
    WaterVolumeUpdateSurfaceParams(nullptr, &water.data);
    EXPECT_EQ(ripples.calls, 0) << "nothing to hand over";
    WaterDisturbanceList_Add(Vector3(1, 2, 3), -40.0f);
    WaterDisturbanceList_Add(Vector3(4, 5, 6), 12.5f);
    WaterVolumeUpdateSurfaceParams(nullptr, &water.data);
    ASSERT_EQ(ripples.calls, 1);
    ASSERT_EQ(ripples.received.size(), 2u);
    EXPECT_EQ(ripples.received[0].x, 1.0f);
    EXPECT_EQ(ripples.received[0].z, 3.0f);
    // The disturbance's radius arrives as the strength, unchanged and with its sign.
    EXPECT_EQ(ripples.received[0].strength, -40.0f);
    EXPECT_EQ(ripples.received[1].strength, 12.5f);
    EXPECT_EQ(ripples.origin[0], 300.0f) << "no region: the grid is centred on the trigger";
    EXPECT_EQ(ripples.origin[1], -200.0f);
    EXPECT_EQ(ripples.origin[2], water.data.surfaceZ);
    // The map goes out of scope before the fixture does, so the volume must let go of it here.
    water.data.surfaceResource = nullptr;
}

TEST(WaterSurfaceRegistry, SortedInsertAndRemovalStayInsideTheTable) {
    qel::WaterSurfaceRegistry registry;
    // Inserted from the highest id down, so entries keep arriving ahead of ones already there and
    // the order has to come from the insertion itself.
    for (int32_t i = qel::WaterSurfaceRegistry::kCapacity - 1; i >= 0; --i) {
        qel::WaterSurfaceEntry e;
        e.key = WATER_SurfaceKey(i % 3);
        e.instanceId = static_cast<uint32_t>(i);
        ASSERT_TRUE(registry.Insert(e));
    }
    qel::WaterSurfaceEntry extra;
    EXPECT_FALSE(registry.Insert(extra)) << "full";
    for (int32_t i = 1; i < registry.Count(); ++i) {
        const auto& a = registry.Entries()[i - 1];
        const auto& b = registry.Entries()[i];
        EXPECT_TRUE(a.key < b.key || (a.key == b.key && a.instanceId < b.instanceId));
    }
    EXPECT_EQ(registry.Entries()[registry.Count() - 1].key, 0x80000002u) << "unit 0 sorts last";
    // Unit 0 sorts last and 63 is the highest id that i % 3 put there, so this removes at the very
    // end of a full table, where shifting entries down could read past it.
    EXPECT_TRUE(registry.Remove(WATER_SurfaceKey(0), 63));   // the last entry
    EXPECT_TRUE(registry.Remove(WATER_SurfaceKey(1), 1));    // the first
    // Removing the same entry again fails and does not lower the count.
    EXPECT_FALSE(registry.Remove(WATER_SurfaceKey(1), 1));
    EXPECT_EQ(registry.Count(), qel::WaterSurfaceRegistry::kCapacity - 2);
    qel::WaterSurfaceEntry* e = registry.Find(WATER_SurfaceKey(2), 2);
    ASSERT_NE(e, nullptr);
    e->flags = qel::kWaterSurfaceSubBoxes | qel::kWaterSurfaceExtentWord;
    // The extent word takes the x side, 400. Sub-box 7 begins halfway along x, at 200, and reaches
    // the top at 100.
    registry.SetBox(*e, Vector3(0, 0, 0), Vector3(400, 200, 100));
    EXPECT_EQ(e->extentWord, 400u);
    EXPECT_FLOAT_EQ(e->subMax[7].z, 100.0f);
    EXPECT_FLOAT_EQ(e->subMin[7].x, 200.0f);
}

}  // namespace

// ---- geometries in the water, in a physics world ----

namespace {

// One message as the box received it, with its payload reduced to a single number so that cases
// can compare it directly.
struct Heard {
    int32_t id;
    float value;   // message 51's value, 313's number
};
std::vector<Heard> s_heard;

// Stands in for the box's own handler. The data word is a pointer for message 51 and for the
// damage notice but the number itself for 313, so each id has to be read in its own way.
uintptr_t RecordWater(Instance*, int32_t id, uintptr_t data) {
    if (id == 51 && data != 0) s_heard.push_back({id, reinterpret_cast<const ReactionEventMessage*>(data)->value});
    // Goes through a signed type first, otherwise -1 would turn into a huge positive number.
    if (id == 313) s_heard.push_back({id, static_cast<float>(static_cast<intptr_t>(data))});
    // The damage notice: {s16 damage, s16 seconds}, as damage x 100 + seconds.
    if (id == kWaterMessageDamage && data != 0) {
        int16_t words[2];
        std::memcpy(words, reinterpret_cast<const void*>(data), sizeof words);
        s_heard.push_back({id, static_cast<float>(words[0] * 100 + words[1])});
    }
    return 0;
}

// A still volume and the demo's drop box (mass 2, buoyancy 100), its body
// awake, at the height the case asks.
class WaterInteraction : public PhysicalBirthTest {
protected:
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.frameTime = 1.0f;
        WATER_ClearCurrentVolume();
        s_heard.clear();
        first.data.density = second.data.density = 4.56e-05f;
        first.data.linearDrag = second.data.linearDrag = 0.5f;
        // A high count makes both volumes look long settled, so that the tests see still water.
        first.data.framesSinceChange = second.data.framesSinceChange = 1000;
    }
    void TearDown() override {
        WATER_ClearCurrentVolume();
        WaterDisturbanceList_Clear();
        PhysicalBirthTest::TearDown();
    }
    // Returns null when the birth fails, which is why callers assert on it before use.
    Instance* Box(float z) {
        Instance* box = BirthObject(datagen::DemoDropBoxDefinition(), Vector3(0.0f, 0.0f, z), "demo_dropbox", 706);
        if (box == nullptr) return nullptr;
        box->messageHandler = &RecordWater;
        auto* body = static_cast<Body*>(box->rigidBody);
        // The body must be awake with no force on it, so that what is read later is just what the
        // volume added.
        body->Wake();
        body->userForce = body->stepForce = Vector3();
        return box;
    }
    // No physics step runs between the calls, so the force adds up from one call to the next.
    static float Lift(const Instance* box) { return static_cast<const Body*>(box->rigidBody)->userForce.z; }

    WaterVolumeFixture first{Vector3(-500, -500, 0), Vector3(500, 500, 400), 200.0f};
    WaterVolumeFixture second{Vector3(-500, -500, 0), Vector3(500, 500, 400), 200.0f};
};

}  // namespace

TEST_F(WaterInteraction, AGeometryInTwoVolumesFloatsInTheFirstOnly) {
    // The centre is level with the surface, so the 60-high box reaches from 170 to 230.
    Instance* box = Box(200.0f);
    ASSERT_NE(box, nullptr);
    WaterVolumeProcess(&first.instance);
    const float once = Lift(box);
    EXPECT_GT(once, 0.0f) << "half under water: buoyancy";
    WaterVolumeProcess(&second.instance);
    EXPECT_FLOAT_EQ(Lift(box), once) << "the second volume finds it claimed";
    // The next frame the first volume clears the set again.
    WaterVolumeProcess(&first.instance);
    // Twice the first lift: the box was claimed afresh and the same force was added on top of the
    // old one.
    EXPECT_FLOAT_EQ(Lift(box), 2.0f * once);
}

// The depth test uses the bounding sphere, not the box: at 250 the box's underside is at 220,
// clear of the water, but half its diagonal is about 52, more than the 50 between centre and
// surface.
TEST_F(WaterInteraction, SubmersionMessagesByDepth) {
    struct Case {
        float z;                       // the box centre; the surface is at 200
        std::vector<float> reaction;   // message 51's values
        bool doused;                   // message 313 with -1
    } cases[] = {
        {150.0f, {-1.0f}, true},       // centre under water
        {200.0f, {-1.0f}, true},       // depth 0 counts as under
        {250.0f, {3.0f}, false},       // above, within the bounding radius
        {350.0f, {}, false},           // beyond it
    };
    for (const Case& c : cases) {
        s_heard.clear();
        Instance* box = Box(c.z);
        ASSERT_NE(box, nullptr);
        WATER_ClearCurrentVolume();
        WaterVolumeProcess(&first.instance);
        std::vector<float> reaction;
        bool doused = false;
        for (const Heard& h : s_heard) {
            if (h.id == 51) reaction.push_back(h.value);
            // Other numbers may come with 313; -1 is the one looked for.
            if (h.id == 313) doused = doused || h.value == -1.0f;
        }
        EXPECT_EQ(reaction, c.reaction) << "centre at " << c.z;
        EXPECT_EQ(doused, c.doused) << "centre at " << c.z;
        // Removed before the next case, whose volume pass would otherwise find two boxes.
        INSTANCE_Destroy(box, false);
    }
}

// In push mode the volume adds a force toward its current and no lift. With j = (10, 0, 0), a body
// at 4 gets k = 6 x 10 = 60, while one at 20 gets k = -100, and a k of zero or below adds nothing.
TEST_F(WaterInteraction, PushModePushesTowardTheCurrentAndNeverFloats) {
    first.data.pushMode = 1;
    first.Current(Vector3(10, 0, 0));
    Instance* box = Box(150.0f);
    ASSERT_NE(box, nullptr);
    auto* body = static_cast<Body*>(box->rigidBody);
    const float m = body->mass;
    ASSERT_GT(m, 0.0f);
    struct Case {
        const char* what;
        Vector3 velocity;
        Vector3 force;
    } cases[] = {
        // k = (j - v) . j; the force mass x k / 15 along the unit of j - v.
        {"at rest: the whole current", Vector3(0, 0, 0), Vector3(m * 100.0f / 15.0f, 0, 0)},
        {"slower than the current", Vector3(4, 0, 0), Vector3(m * 60.0f / 15.0f, 0, 0)},
        {"as fast as the current", Vector3(10, 0, 0), Vector3()},
        {"faster: no brake", Vector3(20, 0, 0), Vector3()},
        {"across it: along j - v", Vector3(0, 10, 0),
         Vector3(m * 100.0f / 15.0f / std::sqrt(2.0f), -m * 100.0f / 15.0f / std::sqrt(2.0f), 0)},
    };
    for (const Case& c : cases) {
        body->Wake();
        body->linearVelocity = c.velocity;
        body->userForce = Vector3();
        // Makes the next call count as the first volume of a frame; otherwise the box would still
        // be claimed from the previous case and be skipped.
        WATER_ClearCurrentVolume();
        WaterVolumeInteract(&first.instance);
        EXPECT_NEAR(body->userForce.x, c.force.x, 1e-3f) << c.what;
        EXPECT_NEAR(body->userForce.y, c.force.y, 1e-3f) << c.what;
        EXPECT_EQ(body->userForce.z, 0.0f) << c.what << ": no buoyancy in push mode";
    }
}

// Sliding leaves a trough at the box's underside with radius -1000 x speed, and also a crest at
// its top when the top is close to the surface. At z = 180 the top is at 210, 10 above the water,
// so both appear; at z = 200 it is 30 above and just the trough does.
TEST_F(WaterInteraction, MovingBodiesDisturbTheSurface) {
    // The box is 60 on a side; a fast vertical crossing takes five times the
    // box geometry's own bounding radius.
    float r = 0.0f;
    {
        // A throwaway box, born to read the real bounding radius instead of assuming one.
        Instance* probe = Box(100.0f);
        ASSERT_NE(probe, nullptr);
        const Geometry* g = static_cast<Body*>(probe->rigidBody)->GetFirstGeometry();
        ASSERT_NE(g, nullptr);
        r = g->GetBoundingRadius();
        INSTANCE_Destroy(probe, false);
    }
    struct Case {
        const char* what;
        float z;
        Vector3 velocity;
        std::vector<Vector4> expected;   // x, y, z, radius
    } const cases[] = {
        {"sliding at the surface: a trough under it", 200.0f, Vector3(1, 0, 0), {Vector4(0, 0, 170, -1000)}},
        {"sliding with its top within 12.5 of the surface: a crest too", 180.0f, Vector3(0, 0.5f, 0),
         {Vector4(0, 0, 150, -500), Vector4(0, 0, 210, 500)}},
        {"too slow to count", 200.0f, Vector3(0.01f, 0, 0), {}},
        {"rising fast through the surface", 200.0f, Vector3(0, 0, 3), {Vector4(0, 0, 230, 5.0f * r)}},
        {"still and deep", 100.0f, Vector3(), {}},
    };
    for (const Case& c : cases) {
        Instance* box = Box(c.z);
        ASSERT_NE(box, nullptr);
        auto* body = static_cast<Body*>(box->rigidBody);
        body->linearVelocity = c.velocity;
        // The list keeps its entries between calls, so each case starts it empty.
        WaterDisturbanceList_Clear();
        WATER_ClearCurrentVolume();
        WaterVolumeInteract(&first.instance);
        // Stops here on a mismatch, since the loop below indexes the list by the expected count.
        ASSERT_EQ(WaterDisturbanceList_Count(), static_cast<int32_t>(c.expected.size())) << c.what;
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const WaterDisturbance& d = WaterDisturbanceList_Get()[k];
            EXPECT_NEAR(d.position.x, c.expected[k].x, 1e-3f) << c.what;
            EXPECT_NEAR(d.position.y, c.expected[k].y, 1e-3f) << c.what;
            EXPECT_NEAR(d.position.z, c.expected[k].z, 1e-3f) << c.what;
            EXPECT_NEAR(d.radius, c.expected[k].w, 1e-2f) << c.what;
        }
        INSTANCE_Destroy(box, false);
    }
}

// An owner with health loses the 7 and also receives a notice. The recording handler does nothing
// with that notice, so the drop from 100 to 93 is made by the volume itself. An owner without
// health is not even told.
TEST_F(WaterInteraction, DamageReachesOnlyOwnersWithHealthInTheWater) {
    first.data.damagePerFrame = 7;
    qel::HealthData healthData;
    healthData.initial = healthData.maximum = 100;
    struct Case {
        const char* what;
        float z;
        bool health;
        int32_t left;
        bool told;
    } cases[] = {
        {"under water with health", 150.0f, true, 93, true},
        {"at the surface within its radius", 250.0f, true, 93, true},
        {"above the water", 350.0f, true, 100, false},
        {"under water without health", 150.0f, false, 0, false},
    };
    for (const Case& c : cases) {
        s_heard.clear();
        Instance* box = Box(c.z);
        ASSERT_NE(box, nullptr);
        qel::HealthComponent health;
        health.Init(box, &healthData);
        box->health = c.health ? &health : nullptr;
        WATER_ClearCurrentVolume();
        WaterVolumeInteract(&first.instance);
        bool told = false;
        // 7 x 100 + 1 = 701 is the pair {7, 1} as the recorder packs it.
        for (const Heard& h : s_heard)
            if (h.id == kWaterMessageDamage) told = told || h.value == 701.0f;
        EXPECT_EQ(told, c.told) << c.what << ": message 48 with {7, 1}";
        if (c.health) {
            EXPECT_EQ(health.m_health, c.left) << c.what;
        }
        // The health component is local to the loop, so it is detached before the instance is
        // destroyed.
        box->health = nullptr;
        INSTANCE_Destroy(box, false);
    }
}

// Both conditions are needed to lose the lift: mode 13 without the player still floats, and so
// does a ridden vehicle in another mode.
TEST_F(WaterInteraction, AVehicleRiddenInMode13GetsNoBuoyancy) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoBikeDefinition();
    // Gives the bike's boxes a buoyancy, without which no case would lift. The offset counts from
    // the start of the record while the array begins at byte 51, hence the subtraction.
    for (datagen::ObjectModelSpec& model : spec.modelRecords)
        for (ObjectBoxRecord& b : model.boxes) b.bytes51[kObjectBoxBuoyancyOffset - 51] = 100;
    Instance* bike = BirthObject(spec, Vector3(0.0f, 0.0f, 170.0f), "bike", 2929);
    ASSERT_NE(bike, nullptr);
    Vehicle* vehicle = VEHICLE_GetVehicle(bike);
    ASSERT_NE(vehicle, nullptr);
    auto* body = static_cast<Body*>(bike->rigidBody);
    ASSERT_NE(body, nullptr);
    test_players::SetPlayers(1);
    // Placed as player 0, so that riding the bike counts as the player riding it.
    Instance rider;
    test_players::Place(0, &rider);
    struct Case {
        int32_t mode;
        bool playerRides;
        bool floats;
    } cases[] = {{0, true, true}, {kVehicleModeTaken, true, true}, {13, false, true}, {13, true, false}};
    for (const Case& c : cases) {
        vehicle->mode = c.mode;
        vehicle->rider = c.playerRides ? &rider : nullptr;
        body->Wake();
        body->userForce = Vector3();
        WATER_ClearCurrentVolume();
        WaterVolumeProcess(&first.instance);
        EXPECT_EQ(body->userForce.z > 0.0f, c.floats) << "mode " << c.mode << (c.playerRides ? " ridden" : "");
    }
    // The rider is on the stack, so the vehicle and the player table must drop it before the test
    // returns.
    vehicle->rider = nullptr;
    test_players::Place(0, nullptr);
    test_players::SetPlayers(0);
}

using WaterVolumesDeathTest = WaterVolumes;

// Kind 3 takes the height of a marker, here 17, and one that cannot be found ends the process with
// a message naming the marker and the volume's id.
TEST_F(WaterVolumesDeathTest, ALevelAtAMarkerTheUnitLacksEndsTheGame) {
    // Runs the child by starting the test program again instead of continuing from a bare fork,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    water.instance.introUniqueID = 754;
    // The predicate wants an ordinary exit with a non-zero code; being killed by a signal would
    // not pass.
    EXPECT_EXIT(WATER_SetLevel(&water.instance, &water.data, 3, 17, 0),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
                "Can't find marker 17 for water volume 754");
}

// Users are told apart by their address. Adding a twice counts it once, and removing it twice does
// not take b's place away, so the count goes 2, 1, 0.
TEST_F(WaterVolumes, ReflectionUsersAreCountedOnceAndThePassNeedsOne) {
    // The user list is global, so anything registered earlier is dropped before counting.
    WaterReflection_ResetUsers();
    WaterReflection_EndFrame();
    EXPECT_FALSE(WaterReflection_Render(false)) << "no volume uses reflections";
    WaterVolumeData a, b;
    WaterReflection_AddUser(&a);
    WaterReflection_AddUser(&a);
    WaterReflection_AddUser(&b);
    EXPECT_EQ(WaterReflection_UserCount(), 2);
    WaterReflection_RemoveUser(&a);
    WaterReflection_RemoveUser(&a);
    EXPECT_EQ(WaterReflection_UserCount(), 1);
    WaterReflection_RemoveUser(&b);
    EXPECT_EQ(WaterReflection_UserCount(), 0);
    EXPECT_EQ(WaterReflection_Target(), nullptr) << "the last user takes the shared target with it";
}
