// The body agent's swimming, breath, hazardous water, meter and healing
// activities: the surface and sink limits, the proxy's orientation, holding,
// refilling and drowning with the HUD's option 46, the surfacing sounds,
// water damage by query 239, the meter's add and spend, and heals by move
// sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/object_data.h"
#include "game/combat/health_component.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_message.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/statecontrol/sc_water_breath.h"
#include "instance/record/instance_pool.h"
#include "objects/vehicle/vehicle_data.h"
#include "physics/physics_proxy.h"
#include "game/player/player_activity_fixture.h"
#include "sound/sound_owner.h"
#include "support/water_volume_fixture.h"
#include "sound/sound_system_fixture.h"

namespace {

// Exactly representable as a float (125 times 2 to the 17th), so the value written by Swim
// compares equal to the same constant in the height activities.
constexpr float kNoSurface = -16384000.0f;

// Fills in the key alone and leaves the rest of the step at the spec's defaults, so the heal tests
// depend on nothing but the order of the codes.
datagen::MoveStepSpec MoveStep(int16_t key) {
    datagen::MoveStepSpec step;
    step.key = key;
    return step;
}

// Gives a body agent object data built from `spec`, plus health, sound and a water volume that the
// fixture itself holds. A test changes `spec`, calls Reload, sets properties through the inherited
// Float, Bool and Value helpers, runs one activity and reads the player, the health or the HUD
// option. The instance, player and agent are left pointing at fixture members and test locals, so
// TearDown has to undo what SetUp and the tests attached.
class WaterBreath : public PlayerActivities {
protected:
    // The two ids match the surfacing sounds set in `spec.swim`. Members are destroyed in reverse
    // order, so `sound`, declared further down, goes before the sound system its handles refer to.
    ScopedSoundSystem m_sounds{11, 12};
    void SetUp() override {
        PlayerActivities::SetUp();
        // Taken before Reload replaces the pointer; TearDown puts it back so that the agent
        // doesn't keep data owned by this test.
        m_savedData = agent->objectData;
        spec.agents = {datagen::AgentSpec{}};
        spec.agents[0].states = {SCTestState("s")};
        spec.body.breathMaximum = 100;
        spec.swim.drownedSurfaceSound = 11;
        spec.swim.heldSurfaceSound = 12;
        // Depths are negative offsets from the surface: in calm water with the surface at 100 the
        // swimmer is held at 100 - 20 = 80, with waves near 100 - 40 = 60.
        spec.swim.swimDepthWaves = -40;
        spec.swim.swimDepthCalm = -20;
        spec.swim.sinkSpeed = 3.0f;
        // Negative because it scales a downward step: -2 x 3.1605 gives -6.321 for a frame time of
        // 1.
        spec.swim.sinkStepFactor = -2.0f;
        // A refill adds maximum x frame time / this value, so 100 x 1 / 50 = 2 breath a frame.
        spec.swim.breathRefillTime = 50;
        spec.swim.drownDamagePercent = 20;
        // Measured in breath below zero: each time the deficit reaches 250, 20 % of the maximum
        // health is taken.
        spec.swim.drownDamageInterval = 250;
        spec.meterTuning.maximum = 200.0f;
        spec.meterTuning.bonusTime = 4.0f;
        // Has to follow the spec's assignments, since the agent reads the loaded data and not
        // `spec`.
        Reload();
        // Set before Init, which takes the component's starting state from this data. A maximum of
        // 100 lets the tests read percentages directly as health points.
        healthData.initial = healthData.maximum = 100;
        health.Init(instance, &healthData);
        instance->health = &health;
        sound.instance = instance;
        instance->sound = &sound;
        gGT.gameTimeMs = 1000;
        ResetGameOptions();
    }
    // Locals of the test body, such as the proxy or the vehicle, are already gone here, so the
    // pointers to them are dropped before the base fixture's teardown can follow them.
    void TearDown() override {
        instance->health = nullptr;
        instance->sound = nullptr;
        instance->physicsProxy = nullptr;
        player->waterVolume = nullptr;
        player->waterSurface = 0.0f;
        player->engagedObject = nullptr;
        player->m_flags = 0;
        player->m_effectChannels->data = nullptr;
        agent->objectData = m_savedData;
        SOUND_StopAllOwners();
        ResetGameOptions();
        PlayerActivities::TearDown();
    }
    // The spec's data becomes the agent's (and the meter's).
    void Reload() {
        // Has to be called again after any change to `spec`. The meter keeps its own pointer to
        // the data, so both are renewed together; otherwise the meter would go on using the
        // earlier tuning.
        agent->objectData = m_data.Load(spec);
        player->m_effectChannels->data = m_data.Data();
    }
    PlayerObjectData* Data() { return m_data.Data(); }
    // The player swims in `water` at its surface `surface`.
    void Swim(testsupport::WaterVolumeFixture& water, float surface) {
        // The surface height is held twice, in the volume's data and in the player. Both are
        // written here so that they can't disagree, whichever one a routine reads.
        water.data.surfaceZ = surface;
        player->waterVolume = &water.instance;
        player->waterSurface = surface;
    }
    // The sound ids started on the instance's sound component.
    std::vector<int32_t> Sounds() const {
        std::vector<int32_t> ids;
        // Handles whose owner is no longer there are skipped, so the result lists the sounds still
        // alive, in the order of the component's list.
        for (const SoundComponent::Attached& a : sound.sounds)
            if (const qel::SoundOwner* o = a.handle.Get()) ids.push_back(o->resource);
        return ids;
    }
    // Moves the clock on a second and updates health before breath, so drowning damage lands after
    // that frame's health update. Breath runs on the frame time and not on this clock: 40 steps
    // drain 40, although 40000 ms pass.
    void Step(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            gGT.gameTimeMs += 1000;
            health.Update();
            Breath_Update(agent);
        }
    }

    datagen::PlayerDataSpec spec;
    // The box reaches 1000 units out from the origin on each axis, so the heights used by the
    // tests, between 0 and 200, stay inside it.
    testsupport::WaterVolumeFixture water{qel::Vector3(-1000.0f, -1000.0f, -1000.0f),
                                          qel::Vector3(1000.0f, 1000.0f, 1000.0f), 0.0f};
    qel::HealthData healthData;
    qel::HealthComponent health;
    SoundComponent sound;

private:
    SCTestData m_data;
    const PlayerObjectData* m_savedData = nullptr;
};

// ---- Following the surface and sinking ----

TEST_F(WaterBreath, FollowingTheSurfaceRisesAndSinksByItsLimits) {
    // `speed305` may have either sign: -5 and 5 both mean a speed of 5, and the direction comes
    // from where the target lies.
    struct Case {
        const char* what;
        float height, frame, speed305;
        float expected;
    };
    // Calm water at 100, swim depth -20: the target is 80.
    const Case cases[] = {
        {"far below: up by |305| x the frame time", 0.0f, 1.0f, -5.0f, 5.0f},
        {"a longer frame rises further", 0.0f, 2.0f, 5.0f, 10.0f},
        {"near: exactly onto the target", 78.0f, 1.0f, 5.0f, 80.0f},
        {"far above: down by the factor x 3.1605 / frame", 200.0f, 1.0f, 5.0f, 200.0f - 6.321f},
        {"a longer frame takes a shorter downward step", 200.0f, 2.0f, 5.0f, 200.0f - 3.1605f},
        {"just above: onto the target", 81.0f, 1.0f, 5.0f, 80.0f},
        {"paused: nothing moves down", 200.0f, 0.0f, 5.0f, 200.0f},
        {"paused: nothing moves up", 0.0f, 0.0f, 5.0f, 0.0f},
    };
    Swim(water, 100.0f);
    for (const Case& c : cases) {
        // The same property is set anew for each case, so the fixture's use count goes back to 0
        // first.
        m_used = 0;
        instance->position.z = c.height;
        // The rise multiplies by the frame time but the downward step divides by it, so 2.0 halves
        // 6.321 to 3.1605. The 0 of a paused frame must leave the height alone instead of dividing
        // by it.
        gGT.frameTime = c.frame;
        Float(305, c.speed305);
        PSCAF_Swim_FollowSurface(agent);
        EXPECT_NEAR(instance->position.z, c.expected, 1e-3f) << c.what;
    }
}

// The target offset is the lower of the depth from property 309 and the swim depth. Property 309
// counts as a depth below the surface with either sign: 10 gives -10, which loses to -20, and -35
// stays -35 and wins.
TEST_F(WaterBreath, TheSurfaceOffsetComesFromTheDepthPropertyAndTheSwimDepthWithTheWaves) {
    Swim(water, 100.0f);
    // Fast enough to reach the target in one call, so the checks below see the target itself and
    // not a step towards it.
    Float(305, 1000.0f);
    // A positive 309 is a depth below; the swim depth (-20) still holds it
    // down to at least its own depth.
    Float(309, 10.0f);
    PSCAF_Swim_FollowSurface(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 80.0f) << "min(-10, -20)";
    Float(309, -35.0f);
    // Back to the start, so the result of 65 comes from a fresh rise.
    instance->position.z = 0.0f;
    PSCAF_Swim_FollowSurface(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 65.0f) << "min(-35, -20)";
    // With waves the waves' swim depth (-40) and the wave height count.
    agent->links[309].propertyValue = nullptr;
    // Makes the wave height at the swimmer negative. The test reads the height back rather than
    // assuming -5, and the assertion stops it if there is no wave to measure.
    water.Dip(5.0f);
    const float wave = WaterVolumeGetWaveHeight(&water.instance, instance->position);
    ASSERT_LT(wave, 0.0f);
    instance->position.z = 0.0f;
    PSCAF_Swim_FollowSurface(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 100.0f - 40.0f + wave);
}

// One guard is tried at a time, with the others satisfied. Both speed and depth are set, so an
// activity that ran regardless would visibly move the player: following would climb from 50
// towards 80.
TEST_F(WaterBreath, NoSurfaceNoWaterOrADeadPlayerStopsTheHeightActivities) {
    Float(305, 5.0f);
    Float(309, 10.0f);
    // Taken as a real height, this surface would put the target far below the player, and both
    // activities would move him down from 50.
    Swim(water, kNoSurface);
    instance->position.z = 50.0f;
    PSCAF_Swim_FollowSurface(agent);
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 50.0f) << "a surface of -16384000 stops both";
    // A valid surface again, so the dead flag is now the one thing that can stop the following.
    Swim(water, 100.0f);
    player->m_flags = Player::kFlagDeadWaiting;
    PSCAF_Swim_FollowSurface(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 50.0f) << "a dead player does not follow";
    // Cleared so that the missing volume alone accounts for the last result.
    player->m_flags = 0;
    player->waterVolume = nullptr;
    PSCAF_Swim_FollowSurface(agent);
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 50.0f) << "out of the water";
}

// The heights run 100, 97, 77, 70. The first step is 3 x 1 from the object data, the second 10 x 2
// from property 305, and the third would reach 57 but is cut off at the target.
TEST_F(WaterBreath, SinkingGoesOnlyDownAtItsSpeed) {
    Swim(water, 100.0f);
    Float(309, 30.0f);   // the target is 70
    instance->position.z = 100.0f;
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 97.0f) << "the object data's sink speed without 305";
    Float(305, 10.0f);
    gGT.frameTime = 2.0f;
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 77.0f) << "|305| x the frame time";
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 70.0f) << "not past the target";
    // Starts 30 below the target of 70, where following the surface would lift the player.
    instance->position.z = 40.0f;
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 40.0f) << "below the target: the sink never lifts";
    // Without 309: the global sink depth below the player's height.
    agent->links[309].propertyValue = nullptr;
    // This depth is shared by the whole program, so it is saved here and restored below. The check
    // between uses EXPECT, which carries on after a failure, so the restore is still reached.
    const float savedDepth = g_swimSinkDepth;
    g_swimSinkDepth = 5.0f;
    // The target is now relative, 40 - 5 = 35. The allowed step of 10 x 2 = 20 is larger, so one
    // call gets there.
    PSCAF_Swim_Sink(agent);
    EXPECT_FLOAT_EQ(instance->position.z, 35.0f);
    g_swimSinkDepth = savedDepth;
}

// ---- The proxy's orientation ----

TEST_F(WaterBreath, TheProxyLinesUpWithTheSlopeOrTheBones) {
    PhysicsProxy proxy;
    instance->physicsProxy = &proxy;
    // The property carries an arena offset and not a pointer, so the preset is taken from the
    // default allocator instead of the stack and has to be freed at the end.
    auto* preset = static_cast<PhysicsProxyPreset*>(qel::GetDefaultAllocator()->Alloc(sizeof(PhysicsProxyPreset), qel::kMemTagMisc));
    *preset = PhysicsProxyPreset{{10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 3.0f, 0.0f}, {15.0f, 60.0f}, 0, 0, 0, 0};
    Value(301, 5, qel::ArenaOffsetOf(preset));
    // 85: a 30-degree slope tilts the x angle.
    player->groundNormal = qel::Vector4(0.0f, std::sin(0.5235988f), std::cos(0.5235988f), 0.0f);
    // The ground normal leans 0.5235988 radians, which is 30 degrees, towards y. Added to the
    // preset's x angle of 10 it gives the 40 expected below; y and z keep 20 and 30.
    Value(311, 17, 85);
    PSCAF_Swim_OrientProxy(agent);
    qel::Quat expected;
    qel::QuatFromEuler(expected, qel::Vector3(40.0f * 0.017453292f, 20.0f * 0.017453292f, 30.0f * 0.017453292f));
    qel::QuatNormalize(expected);
    // A quaternion and its negative describe the same rotation, so the match is judged by the
    // absolute dot product and not component by component.
    const float dot = expected.x * proxy.targetOrientation.x + expected.y * proxy.targetOrientation.y +
                      expected.z * proxy.targetOrientation.z + expected.w * proxy.targetOrientation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
    // The tilt goes into a copy. Written into the property's preset, it would add another 30
    // degrees on every call.
    EXPECT_FLOAT_EQ(preset->angles[0], 10.0f) << "the property's angles stay as stored";

    // 82: the object data's preset with bone 2's angles against bone 0.
    qel::Matrix4 bones[4];
    for (qel::Matrix4& m : bones) m = qel::kMatrix4Identity;
    const float c = std::cos(0.25f), s = std::sin(0.25f);
    bones[3].m[1][1] = c;   // bone 2: turned 0.25 about x
    bones[3].m[1][2] = s;
    bones[3].m[2][1] = -s;
    bones[3].m[2][2] = c;
    // Bone i is `bones[i + 1]`, so bone 2 is `bones[3]` and one matrix lies in front of bone 0.
    // Bone 0 is the identity, which makes bone 2's angles relative to it the same as its own.
    instance->boneMatrices = &bones[1];
    instance->boneCountOverride = 3;
    spec.proxyPreset = {PhysicsProxyPreset{{0.0f, 0.0f, 0.0f}, {4.0f, 5.0f, 6.0f, 0.0f}, {20.0f, 70.0f}, 0, 0, 0, 0}};
    Reload();
    Value(311, 17, 82);
    PSCAF_Swim_OrientProxy(agent);
    qel::Vector3 angles;
    qel::EulerFromMatrix4XYZ(angles, bones[3]);
    qel::QuatFromEuler(expected, qel::Vector3(angles.x, angles.y, angles.z));
    qel::QuatNormalize(expected);
    // The turn is about x alone, so the expected y and z are 0 and the dot product needs just x
    // and w.
    EXPECT_NEAR(std::fabs(expected.x * proxy.targetOrientation.x + expected.w * proxy.targetOrientation.w), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 20.0f);
    EXPECT_FLOAT_EQ(proxy.targetOffset.y, 5.0f);
    EXPECT_EQ(Data()->proxyPreset.Get()->angles[0], 0.0f) << "a copy is applied";
    // Another kind does nothing.
    proxy.targetRadius = 0.0f;
    // The radius was set to 0 beforehand as a marker: applying the preset would bring it back to
    // 20.
    Value(311, 17, 83);
    PSCAF_Swim_OrientProxy(agent);
    EXPECT_FLOAT_EQ(proxy.targetRadius, 0.0f);
    // The matrices are a local array and TearDown doesn't reset these two fields, so they are
    // cleared before the array goes away.
    instance->boneMatrices = nullptr;
    instance->boneCountOverride = 0;
    qel::GetDefaultAllocator()->Free(preset);
}

// ---- Breath ----

TEST_F(WaterBreath, HeldBreathDrainsAndDrownsEveryIntervalOfDeficit) {
    // Fills the breath to its maximum and writes the HUD option at once, without waiting for an
    // update.
    Breath_Reset(agent);
    EXPECT_FLOAT_EQ(player->m_breath, 100.0f);
    EXPECT_FLOAT_EQ(GetGameOption(kGameOptionBreathMeter), 100.0f);
    Bool(223, true);
    Step(40);
    EXPECT_FLOAT_EQ(player->m_breath, 60.0f);
    EXPECT_FLOAT_EQ(GetGameOption(kGameOptionBreathMeter), 60.0f);
    // 100 frames of breath, then 250 frames of deficit for each 20 % of
    // the maximum health.
    Step(60 + 249);
    EXPECT_EQ(health.m_health, 100) << "one frame short of the first step";
    Step(1);
    EXPECT_EQ(health.m_health, 80);
    EXPECT_FLOAT_EQ(player->m_breath, 0.0f) << "the step gives the deficit's interval back";
    Step(250);
    EXPECT_EQ(health.m_health, 60);
    // Property 232 of the other agent sets the rate.
    SCProperty rate{232, 12, 0};
    const float two = 2.0f;
    // The property's value is raw bits. Assigning 2.0f would convert it to the integer 2, so the
    // float's bytes are copied in.
    std::memcpy(&rate.value, &two, 4);
    upper->links[232].propertyValue = &rate;
    const float before = player->m_breath;
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, before - 2.0f);
    // `rate` is a local, so the link has to be dropped before the test returns.
    upper->links[232].propertyValue = nullptr;
}

// The breath runs 10, 12, 14, 13: a free refill of 2, the same refill while held with the item,
// then the ordinary drain of 1 once the item's use bit is gone.
TEST_F(WaterBreath, BreathRefillsWhenNotHeldOrWithTheBreathingItem) {
    player->m_breath = 10.0f;
    Bool(223, false);
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, 12.0f) << "maximum x frame / refill time";
    // Held, but the slot-10 item in use breathes.
    m_used = 0;
    Bool(223, true);
    Instance itemInstance;
    itemInstance.serial = 41;
    Instance* item = &itemInstance;
    ObjectData header;
    header.familyId = kObjectFamilyGear;
    GearData gear;
    // This bit alone decides whether the item supplies breath: the same item with it cleared, a
    // few lines down, lets the breath drain again.
    gear.useFlags = 0x4000;
    item->objectData = &header;
    item->familyData = static_cast<ObjState*>(&gear);
    item->familyMarks |= kFamilyMarkOwned;
    player->m_inventory->SetSelectedItem(10, item);
    // Without this the next check could fail merely because the slot lookup didn't find the item.
    ASSERT_EQ(player->m_inventory->GetItemInstance(10), item);
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, 14.0f) << "the breathing item refills a held breath";
    gear.useFlags = 0;
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, 13.0f) << "an item not in use does not";
    // The list still points at the local item, so it is emptied before that goes out of scope.
    player->m_inventory->lists[10].entries.Clear();
    // At the maximum the breath stays there.
    m_used = 0;
    Bool(223, false);
    player->m_breath = 100.0f;
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, 100.0f);
}

// The refill time and the breath maximum each take a turn as a zero divisor. With the maximum at
// 0, the reset, the update and the resume all have to leave a finite breath and an option of 0.
TEST_F(WaterBreath, AZeroBreathMaximumOrRefillTimeDividesByNothing) {
    spec.swim.breathRefillTime = 0;
    Reload();
    player->m_breath = 10.0f;
    Step(1);
    EXPECT_FLOAT_EQ(player->m_breath, 100.0f) << "a refill time of 0 refills at once";
    spec.body.breathMaximum = 0;
    Reload();
    Breath_Reset(agent);
    Step(1);
    Breath_Resume(agent);
    PLAYER_UpdateBreath(agent);
    EXPECT_FLOAT_EQ(GetGameOption(kGameOptionBreathMeter), 0.0f);
    EXPECT_TRUE(std::isfinite(player->m_breath));
}

// A negative breath is raised to 0 and a positive one is kept. Riding or being dead silences the
// sound without changing that rule: -5 while riding still becomes 0.
TEST_F(WaterBreath, SurfacingResetsANegativeBreathWithTheFirstSound) {
    struct Case {
        const char* what;
        float breath;
        bool riding, dead;
        float after;
        std::vector<int32_t> sounds;
    };
    const Case cases[] = {
        {"drowned: 0 and the first sound", -30.0f, false, false, 0.0f, {11}},
        {"held: the second sound", 40.0f, false, false, 40.0f, {12}},
        {"riding a vehicle: no sound", -5.0f, true, false, 0.0f, {}},
        {"dead: no sound", 40.0f, false, true, 40.0f, {}},
    };
    Instance vehicle;
    ObjectData vehicleHeader;
    vehicleHeader.familyId = kFamilyVehicle;
    vehicle.objectData = &vehicleHeader;
    for (const Case& c : cases) {
        // Emptied for each case, since sounds from earlier cases would otherwise still be listed.
        sound.sounds.Clear();
        player->m_breath = c.breath;
        player->engagedObject = c.riding ? &vehicle : nullptr;
        health.m_health = c.dead ? 0 : 100;
        PSCAF_Breath_Surface(agent);
        EXPECT_FLOAT_EQ(player->m_breath, c.after) << c.what;
        EXPECT_EQ(Sounds(), c.sounds) << c.what;
        EXPECT_FLOAT_EQ(GetGameOption(kGameOptionBreathMeter), c.after) << c.what;
        // Two of the cases start no sound, and indexing an empty list has to be avoided.
        if (!sound.sounds.IsEmpty()) {
            EXPECT_EQ(sound.sounds[0].anchor, SoundComponent::kSoundFollows) << c.what;
        }
    }
}

// Property 223 picks the branch. Held, the breath is clamped to 0..100 in silence; free, it goes
// through surfacing, which plays a sound, and is still capped at 100.
TEST_F(WaterBreath, ResumingClampsAHeldBreathOrSurfacesAFreeOne) {
    Bool(223, true);
    player->m_breath = -20.0f;
    Breath_Resume(agent);
    EXPECT_FLOAT_EQ(player->m_breath, 0.0f);
    player->m_breath = 130.0f;
    Breath_Resume(agent);
    EXPECT_FLOAT_EQ(player->m_breath, 100.0f);
    EXPECT_TRUE(Sounds().empty()) << "a held breath surfaces nothing";
    m_used = 0;
    Bool(223, false);
    player->m_breath = -20.0f;
    Breath_Resume(agent);
    EXPECT_FLOAT_EQ(player->m_breath, 0.0f);
    player->m_breath = 50.0f;
    Breath_Resume(agent);
    // Both free calls are seen together because the list isn't emptied between them: -20 started
    // 11 and 50 started 12.
    EXPECT_EQ(Sounds(), (std::vector<int32_t>{11, 12}));
    player->m_breath = 130.0f;
    Breath_Resume(agent);
    EXPECT_FLOAT_EQ(player->m_breath, 100.0f);
}

// ---- Hazardous water and the flags ----

TEST_F(WaterBreath, WaterDamagesByItsQueryOnlyFromOne) {
    Swim(water, 100.0f);
    water.data.damagePerFrame = 0;
    PSCAF_Water_Damage(agent);
    EXPECT_EQ(health.m_health, 100) << "query 239 of 0 does no damage";
    water.data.damagePerFrame = 7;
    PSCAF_Water_Damage(agent);
    EXPECT_EQ(health.m_health, 93);
    // The next two lines index the last record, which would be index -1 in an empty list.
    ASSERT_GT(health.Damages().Count(), 0);
    EXPECT_EQ(health.Damages()[health.Damages().Count() - 1].damageType, kDamageTypeHazardWater);
    EXPECT_EQ(health.Damages()[health.Damages().Count() - 1].source.Get(), &water.instance);
    player->waterVolume = nullptr;
    // The clock moves on, so the unchanged health is not down to the earlier damage having
    // happened at the same moment.
    gGT.gameTimeMs += 1000;
    PSCAF_Water_Damage(agent);
    EXPECT_EQ(health.m_health, 93) << "out of the water";
}

TEST_F(WaterBreath, HazardAndGlobalModeFlagsLastWhileTheirStates) {
    PSCAF_A_Misc_HazardFlag(agent);
    EXPECT_EQ(player->m_hazardFlag, 1);
    PSCAF_X_Misc_HazardFlag(agent);
    EXPECT_EQ(player->m_hazardFlag, 0);
    PSCAF_A_Misc_Flag140(agent);
    EXPECT_NE(player->m_flags & Player::kFlagGlobalMode, 0u);
    // Raised by hand so that the exit can be seen to lower it as well as the player's flag.
    SetGlobalByteVar(1, 1);
    PSCAF_X_Misc_Flag140(agent);
    EXPECT_EQ(player->m_flags & Player::kFlagGlobalMode, 0u);
    EXPECT_EQ(GetGlobalByteVar(1), 0);
}

// ---- Healing ----

TEST_F(WaterBreath, MatchingMoveSequencesHealEveryRecipeInTurn) {
    auto row = [](std::vector<int16_t> keys, float fraction, uint32_t enabled = 1) {
        datagen::MoveRowSpec r;
        r.enabled = enabled;
        r.healFraction = fraction;
        for (int16_t k : keys) r.steps.push_back(MoveStep(k));
        return r;
    };
    // Health is brought up to a fraction of its maximum. The disabled {5, 6} row and the {5, 7}
    // row both have a fraction of 1.0, so a wrong match of either would show as 100 instead of 80.
    spec.moveRows = {row({5, 6}, 0.5f), row({5, 6}, 0.8f), row({5, 6}, 1.0f, 0), row({5, 7}, 1.0f), row({5}, 0.3f)};
    Reload();
    health.m_health = 10;
    auto code = [&](uint32_t value) {
        m_used = 0;
        Value(251, 14, value);
    };
    code(5);
    // Starting stores the code 5, which already completes the row {5}: 0.3 x 100 lifts the health
    // from 10 to 30.
    PSCAF_A_Heal_SequenceStart(agent);
    EXPECT_EQ(health.m_health, 30) << "the one-code recipe";
    code(1);
    PSCAF_B_Heal_SequenceStep(agent);
    EXPECT_EQ(agent->motion.comboHistory.count, 1) << "code 1 adds nothing";
    code(6);
    PSCAF_B_Heal_SequenceStep(agent);
    EXPECT_EQ(health.m_health, 80) << "both enabled {5, 6} recipes, in turn; the disabled one not";
    health.m_health = 100;
    PSCAF_X_Heal_SequenceEnd(agent);
    EXPECT_EQ(agent->motion.comboHistory.count, 0);
    // Start with 1 or without a code begins nothing; a step without one forgets.
    code(1);
    PSCAF_A_Heal_SequenceStart(agent);
    EXPECT_EQ(agent->motion.comboHistory.count, 0);
    code(5);
    PSCAF_A_Heal_SequenceStart(agent);
    // A property that is absent differs from code 1: code 1 leaves the history as it is, while no
    // code at all empties it.
    agent->links[251].propertyValue = nullptr;
    PSCAF_B_Heal_SequenceStep(agent);
    EXPECT_EQ(agent->motion.comboHistory.count, 0);
}

TEST_F(WaterBreath, TheSeventhCodeIsNotStoredButTheRecipesAreComparedAgain) {
    datagen::MoveRowSpec six;
    six.healFraction = 0.9f;
    for (int16_t k = 2; k <= 7; ++k) six.steps.push_back(MoveStep(k));
    spec.moveRows = {six};
    Reload();
    // The first code goes through the start routine and the other five through the step routine,
    // filling the history with 2 to 7.
    for (uint32_t k = 2; k <= 7; ++k) {
        m_used = 0;
        Value(251, 14, k);
        if (k == 2)
            PSCAF_A_Heal_SequenceStart(agent);
        else
            PSCAF_B_Heal_SequenceStep(agent);
    }
    EXPECT_EQ(agent->motion.comboHistory.count, 6);
    // A match never lowers health: the 0.9 recipe leaves a full 100 as it is.
    EXPECT_EQ(health.m_health, 100);
    health.m_health = 20;
    m_used = 0;
    Value(251, 14, 9);
    // Code 9 finds the history full and is dropped, yet the comparison still runs on 2 to 7 and
    // lifts the health from 20 to 90.
    PSCAF_B_Heal_SequenceStep(agent);
    EXPECT_EQ(agent->motion.comboHistory.count, 6);
    EXPECT_EQ(agent->motion.comboHistory.keys[5], 7);
    EXPECT_EQ(health.m_health, 90) << "the six stored codes still match";
}

// ---- The slow-motion meter ----

TEST_F(WaterBreath, TheMeterAddsThenSpendsOneAmountAndStartsItsBonusFill) {
    // The amounts are 0 + 150 - 30 = 120, which is 0.6 of the maximum of 200. Had the 50 % of
    // property 283 been spent too, another 100 would be gone and 20 left.
    PlayerEffectChannels& channels = *player->m_effectChannels;
    channels.meter = 0.0f;
    Float(289, 150.0f);
    Float(282, 30.0f);
    Float(283, 50.0f);
    Bool(286, true);
    PSCAF_A_Meter_Apply(agent);
    EXPECT_FLOAT_EQ(channels.meter, 120.0f) << "282 and 283 both positive: only 282 is spent";
    EXPECT_FLOAT_EQ(channels.bonusTimer, 4.0f);
    EXPECT_FLOAT_EQ(Meter_Display().fraction, 0.6f);
    agent->links[282].propertyValue = nullptr;
    agent->links[289].propertyValue = nullptr;
    PSCAF_A_Meter_Apply(agent);
    EXPECT_FLOAT_EQ(channels.meter, 20.0f) << "without 282: 50 % of the maximum";
    // The per-frame drain: real time, only with 291.
    m_used = 0;
    Float(282, 3.0f);
    // Thirty steps make a second, so 10 steps are a third of one and a rate of 3 drains 1, from 20
    // to 19.
    gGT.unscaledFrameStep = 10.0f;
    PSCAF_P_Meter_Drain(agent);
    EXPECT_FLOAT_EQ(channels.meter, 20.0f) << "no drain without 291";
    Bool(291, true);
    PSCAF_P_Meter_Drain(agent);
    EXPECT_NEAR(channels.meter, 19.0f, 1e-4f) << "282 x the frame's seconds";
    agent->links[282].propertyValue = nullptr;
    Float(283, 30.0f);
    // 30 % of 200 is 60 a second, so a third of a second costs 20, one more than the 19 left; the
    // meter stops at 0.
    PSCAF_P_Meter_Drain(agent);
    EXPECT_FLOAT_EQ(channels.meter, 0.0f) << "30 % a second of 200 over a third of a second is more than is left";
}

// SpendFraction takes a share of the maximum, not of the current level, and returns the new level
// as a share: 150 - 0.25 x 200 = 100, so 0.5.
TEST_F(WaterBreath, SpendingAFractionReturnsWhatIsLeftAndNothingWithoutAMaximum) {
    PlayerEffectChannels& channels = *player->m_effectChannels;
    channels.meter = 150.0f;
    EXPECT_FLOAT_EQ(channels.SpendFraction(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(channels.SpendFraction(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(channels.meter, 0.0f) << "a fraction of 1.0 empties the meter";
    EXPECT_FLOAT_EQ(channels.Add(500.0f), 200.0f) << "filled to the maximum at most";
    // Below the ready level the ready flag drops; above it it stays.
    Data()->meterTuning.readyLevel = 120.0f;
    channels.flags = PlayerEffectChannels::kFlagReady | PlayerEffectChannels::kFlagActive;
    // 200 - 50 = 150 is still above the ready level of 120; the second spend reaches 100 and drops
    // the ready flag, leaving the active one.
    channels.Spend(50.0f);
    EXPECT_EQ(channels.flags, PlayerEffectChannels::kFlagReady | PlayerEffectChannels::kFlagActive);
    channels.Spend(50.0f);
    EXPECT_EQ(channels.flags, PlayerEffectChannels::kFlagActive);
    spec.meterTuning.maximum = 0.0f;
    Reload();
    channels.meter = 0.0f;
    EXPECT_FLOAT_EQ(channels.SpendFraction(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(channels.meter, 0.0f);
    EXPECT_FLOAT_EQ(channels.Add(5.0f), 0.0f) << "a maximum of 0 holds the meter at 0";
    EXPECT_FLOAT_EQ(Meter_Display().fraction, 0.0f);
}

// ---- The rows ----

TEST_F(WaterBreath, TheBodyAgentRunsTheWaterRows) {
    // Each row sets at least one of the entry's slots.
    for (int16_t id : {138, 139, 140, 144, 145, 156, 168, 169, 170}) {
        int32_t set = 0;
        // A slot may be empty or hold the default function; neither counts as set by a row.
        for (SCActivityFunction f : agent->links[id].activities) set += f != nullptr && f != &SCActFunction_Default;
        EXPECT_GT(set, 0) << id;
    }
}

}  // namespace
