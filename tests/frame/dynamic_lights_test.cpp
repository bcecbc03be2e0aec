/*
 * Takes the dynamic lights of an instance from being added, through the update of each frame, to
 * their release. A slot in a fixed table carries the age, position, priority and intensity, and
 * points to a light in the world scene that receives the result. The tests add a light, change
 * fields of the slot, its owner or the owner's stream unit, and run INSTANCE_UpdateDynamicLights
 * to see what follows. The table, the unit slot and the spot callback are global state, so they
 * are reset around the tests.
 */
#include "frame/dynamic_lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "frame/particle_frame.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/layer/dynamic_light.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

using namespace qel;

namespace {

// A slot holds its light by a base type, and the cast reaches the masks and the home cell group. A
// slot without a light gives null, so callers test the result before using it.
SceneLight* Light(const InstanceDynamicLight* slot) { return dynamic_cast<SceneLight*>(slot->light); }

struct DynamicLightsTest : ::testing::Test {
    Instance owner;
    StreamUnit* unit = STREAM_GetUnitSlot(3);
    Scene* world = nullptr;
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        DynamicLight_ResetAll();
        owner.serial = 1;
        // The owner is tied to the unit by this id, not by the slot number 3. A test that changes
        // either id cuts the owner off from its unit.
        owner.streamUnitID = 77;
        *unit = StreamUnit{};
        unit->unitId = 77;
        unit->loadState = kStreamUnitLoaded;
        // The fade values expected below count on an age step of 1 for each update.
        gParticleWholeFrames = 1;
    }
    void TearDown() override {
        // The lights go first, while the scene that holds their scene lights still exists.
        DynamicLight_ResetAll();
        *unit = StreamUnit{};
        DestroyScene();
    }
    // The mode becomes the slot's priority and the -1 its life. With that life a light stays
    // through updates until a test writes a life of its own.
    InstanceDynamicLight* Add(int32_t mode = 3) {
        return INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 128, 0, 300.0f, mode, -1, 0, nullptr);
    }
};

TEST_F(DynamicLightsTest, DynamicLights_FadeInHoldFadeOutThenRelease) {
    InstanceDynamicLight* slot = Add();
    ASSERT_NE(slot, nullptr);
    slot->fadeIn = 10;
    slot->fadeOut = 10;
    // Ages 0 to 9 rise as age / 10, ages 10 to 20 hold 1.0, and from 21 on the value is (30 - age)
    // / 10: 0.9 at 21 and 0.2 at 28. The update at age 29 completes the life of 30 and frees the
    // slot, so 29 values are seen.
    slot->life = 30;
    ASSERT_NE(Light(slot), nullptr);
    const int32_t lights = world->GetLightCount();
    std::vector<float> seen;
    for (int32_t frame = 0; frame < 30; ++frame) {
        // Checked before each update, so the owner must still be there when the 30th begins and
        // the release falls in that one.
        ASSERT_EQ(slot->instance, &owner) << "released early, frame " << frame;
        INSTANCE_UpdateDynamicLights(gGT);
        // The last frame's value goes with the freed slot.
        if (slot->instance != nullptr) seen.push_back(slot->intensity);
    }
    EXPECT_EQ(slot->instance, nullptr);
    EXPECT_EQ(slot->light, nullptr);
    EXPECT_EQ(world->GetLightCount(), lights - 1) << "the scene light is released";
    ASSERT_EQ(seen.size(), 29u);
    // This count is still 1 although the only light has gone, so it does not tell how many slots
    // are in use now.
    EXPECT_EQ(gDynamicLightCount, 1);
    for (int32_t frame = 0; frame < 10; ++frame) EXPECT_FLOAT_EQ(seen[frame], frame / 10.0f) << frame;
    for (int32_t frame = 10; frame < 21; ++frame) EXPECT_FLOAT_EQ(seen[frame], 1.0f) << frame;
    for (int32_t frame = 21; frame < 29; ++frame) EXPECT_FLOAT_EQ(seen[frame], (30 - frame) / 10.0f) << frame;
}

TEST_F(DynamicLightsTest, DynamicLights_InstanceFadeAndVisibilityScaleIntensity) {
    struct Case {
        uint32_t flags;
        int32_t fade;
        float expected;
    };
    // Fade 0 leaves the full 1.0 and 2048 halves it. The ignore-fade flag cancels that same 2048,
    // while the hidden flag darkens the light even with fade 0.
    const Case cases[] = {
        {0, 0, 1.0f},
        {0, 2048, 0.5f},
        {kInstanceFlagIgnoreFade, 2048, 1.0f},
        {kInstanceFlagHidden, 0, 0.0f},   // dark but alive
    };
    for (const Case& c : cases) {
        DynamicLight_ResetAll();
        owner.flags = c.flags;
        owner.fadeValue = c.fade;
        InstanceDynamicLight* slot = Add();
        INSTANCE_UpdateDynamicLights(gGT);
        EXPECT_FLOAT_EQ(slot->intensity, c.expected) << c.flags << "/" << c.fade;
        EXPECT_EQ(slot->instance, &owner);
    }
}

TEST_F(DynamicLightsTest, DynamicLights_OverlayHoldNeitherMovesNorFilesTheLight) {
    for (uint8_t hold : {uint8_t{1}, uint8_t{0}}) {
        DynamicLight_ResetAll();
        unit->overlayHold = hold;
        unit->cellGroup = world->GetCellGroup(1);
        InstanceDynamicLight* slot = Add();
        // Only the slot is written here. The scene light keeps x = 0 until an update copies the
        // position over, which the hold prevents.
        slot->position = Vector3(5.0f, 6.0f, 7.0f);
        INSTANCE_UpdateDynamicLights(gGT);
        ASSERT_NE(Light(slot), nullptr);
        EXPECT_EQ(slot->light->GetMatrix()->m[3][0], hold ? 0.0f : 5.0f);
        // Add() passes no kDynamicLightOwnUnit, so the light starts without a home group and one
        // found here was set by the update.
        EXPECT_EQ(Light(slot)->m_homeCellGroup, hold ? nullptr : unit->cellGroup);
    }
}

TEST_F(DynamicLightsTest, DynamicLights_PositionFollowsTheBone) {
    Matrix4 bones[3];
    Matrix4SetTranslation(bones[2], Vector3(1.0f, 2.0f, 3.0f));
    // The bone array starts one matrix in, so bone 1 is bones[2] and the light takes its y of 2.
    // With a count of 2, bone 1 is also the last valid one.
    owner.boneMatrices = bones + 1;
    owner.boneCountOverride = 2;
    InstanceDynamicLight* slot = INSTANCE_AddDynamicLight(&owner, 1, 0, 0, 0, 1.0f, 3, -1, 0, nullptr);
    INSTANCE_UpdateDynamicLights(gGT);
    EXPECT_EQ(slot->position.y, 2.0f);
    // A bone past the instance's count leaves the position alone.
    slot->source = 5;
    slot->position = Vector3(9.0f, 9.0f, 9.0f);
    INSTANCE_UpdateDynamicLights(gGT);
    EXPECT_EQ(slot->position.y, 9.0f);
}

TEST_F(DynamicLightsTest, DynamicLights_AFullTableGivesTheSlotOfTheFirstLessImportantOrTheLastEqualLight) {
    for (int32_t i = 0; i < kDynamicLightSlots; ++i) ASSERT_NE(Add(5), nullptr);
    const int32_t lights = world->GetLightCount();
    // Copied as a number, because the replacement reuses this same slot and overwrites its id.
    const int32_t lastId = gDynamicLights[kDynamicLightSlots - 1].lightId;
    InstanceDynamicLight* equal = Add(5);
    EXPECT_EQ(equal, &gDynamicLights[kDynamicLightSlots - 1]) << "the last of equal priority";
    EXPECT_GT(equal->lightId, lastId);
    EXPECT_EQ(world->GetLightCount(), lights) << "the replaced light's scene light is released";
    // A larger number is less important. Against a table of 5s, a 6 finds neither a larger number
    // nor an equal one, and the table stays as it is.
    EXPECT_EQ(Add(6), nullptr) << "nothing less important to replace";

    // 3, 7, 5, 7, then 5s: a 5 takes the first 7, not an equal slot.
    DynamicLight_ResetAll();
    const int32_t priorities[] = {3, 7, 5, 7};
    for (int32_t i = 0; i < kDynamicLightSlots; ++i) ASSERT_NE(Add(i < 4 ? priorities[i] : 5), nullptr);
    // Each call changes the table for the next one. Once slot 1 holds a 5, slot 3 is the first 7;
    // after that only the 3 and the 5s remain, and the search falls back to the last equal slot.
    EXPECT_EQ(Add(5), &gDynamicLights[1]);
    EXPECT_EQ(Add(5), &gDynamicLights[3]);
    EXPECT_EQ(Add(5), &gDynamicLights[kDynamicLightSlots - 1]) << "no 7 left: the last 5";
    EXPECT_EQ(gDynamicLights[0].priority, 3);
}

TEST_F(DynamicLightsTest, DynamicLights_IdsStartAtOneAndRemovalGoesByIdOrByEffect) {
    DynamicLight_ResetAll();
    InstanceDynamicLight* a = Add();
    const int32_t first = a->lightId;
    // A freed slot has id 0, as d shows below, so an id of at least 1 keeps live lights apart from
    // free slots.
    EXPECT_GE(first, 1);
    InstanceDynamicLight* b = Add();
    EXPECT_EQ(b->lightId, first + 1);
    Instance other;
    InstanceDynamicLight* c = INSTANCE_AddDynamicLight(&other, kLightSourceInstance, 0, 0, 0, 1.0f, 3, -1, 0, nullptr);
    InstanceDynamicLight* d = Add();
    // Two owners share effect 3, so the removal below has to match both the owner and the effect.
    b->effectId = 3;
    c->effectId = 3;
    INSTANCE_RemoveDynamicLightByID(0);
    for (const InstanceDynamicLight* s : {a, b, c, d}) EXPECT_NE(s->instance, nullptr) << "id 0 meets only a free slot";
    INSTANCE_RemoveDynamicLights(&owner, 3);
    EXPECT_EQ(b->instance, nullptr);
    EXPECT_EQ(a->instance, &owner) << "effect 3 only";
    EXPECT_EQ(c->instance, &other) << "the owner's only";
    INSTANCE_RemoveDynamicLightByID(d->lightId);
    EXPECT_EQ(d->instance, nullptr);
    EXPECT_EQ(d->lightId, 0);
    EXPECT_EQ(a->instance, &owner);
    // An effect of -1 takes the owner's lights whatever their effect is: a was never given one and
    // still goes.
    INSTANCE_RemoveDynamicLights(&owner, -1);
    EXPECT_EQ(a->instance, nullptr);
    EXPECT_EQ(a->light, nullptr);
    EXPECT_EQ(c->instance, &other);
}

TEST_F(DynamicLightsTest, DynamicLights_AddFillsTheSlotAndAppliesTheOptions) {
    Matrix4 bones[2];
    Matrix4SetTranslation(bones[1], Vector3(4.0f, 5.0f, 6.0f));
    owner.boneMatrices = bones;
    owner.boneCountOverride = 2;
    owner.position = Vector3(1.0f, 1.0f, 1.0f);
    unit->cellGroup = world->GetCellGroup(1);
    struct Case {
        int32_t source;
        uint32_t options;
        float x;            // where it starts
    };
    // Bone 1 lies at x = 4 and the owner at x = 1, so the expected x tells which of the two placed
    // the light. The count is 2, which puts source 9 out of range.
    const Case cases[] = {
        {1, 0, 4.0f},
        {9, kDynamicLightKeepMaskBit0 | kDynamicLightOptionByte, 1.0f},   // past the bones: the instance
        {kLightSourceInstance, kDynamicLightKeepMaskBits4 | kDynamicLightOwnUnit | kDynamicLightClearMaskB3, 1.0f},
    };
    for (const Case& c : cases) {
        DynamicLight_ResetAll();
        // Range 40 and life 25 differ from what Add() passes, and the colours 300 and -5 lie
        // outside 0 to 255 without stopping the light from being made.
        InstanceDynamicLight* slot =
            INSTANCE_AddDynamicLight(&owner, c.source, 300, 0, -5, 40.0f, 4, 25, c.options, nullptr);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->position.x, c.x) << c.source;
        EXPECT_EQ(slot->life, 25);
        EXPECT_EQ(slot->age, 0);
        EXPECT_EQ(slot->effectId, 0);
        EXPECT_EQ(slot->fadeIn, 0);
        EXPECT_FLOAT_EQ(slot->baseIntensity, 1.0f);
        EXPECT_EQ(slot->range, 40.0f);
        EXPECT_EQ(slot->option, c.options & kDynamicLightOptionByte);
        SceneLight* light = Light(slot);
        ASSERT_NE(light, nullptr);
        // A fresh light's masks are all set: the options say which bits stay.
        EXPECT_EQ(light->GetMaskA() & 0x1u, (c.options & kDynamicLightKeepMaskBit0) ? 0x1u : 0u) << c.options;
        EXPECT_EQ(light->GetMaskA() & 0xFF0u, (c.options & kDynamicLightKeepMaskBits4) ? 0xFF0u : 0u) << c.options;
        // This option works the other way round from the two above: bit 0x8 stays unless the
        // option is given.
        EXPECT_EQ(light->GetMaskB() & 0x8u, (c.options & kDynamicLightClearMaskB3) ? 0u : 0x8u) << c.options;
        EXPECT_EQ(light->m_homeCellGroup, (c.options & kDynamicLightOwnUnit) ? unit->cellGroup : nullptr);
    }
    // The unit of an instance that is not loaded gives no group: the light stays free.
    DynamicLight_ResetAll();
    owner.streamUnitID = 78;
    InstanceDynamicLight* free = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 0, 0, 0, 0.0f, 4, -1,
                                                          kDynamicLightOwnUnit, nullptr);
    ASSERT_NE(Light(free), nullptr);
    EXPECT_EQ(Light(free)->m_homeCellGroup, nullptr);
}

TEST(DynamicLightColour, ComponentsAbove255AreFullAndNegativesPassOn) {
    // The value is divided by 255 and limited at the top only: 51 gives 0.2, 300 gives 1.0 instead
    // of about 1.18, and -51 stays at -0.2.
    const struct {
        int32_t value;
        float channel;
    } cases[] = {{0, 0.0f}, {51, 0.2f}, {255, 1.0f}, {300, 1.0f}, {100000, 1.0f}, {-51, -0.2f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(DynamicLight_Channel(c.value), c.channel) << c.value;
}

TEST_F(DynamicLightsTest, DynamicLightPlaceOriented_SpotFacesItsDirection) {
    static LightDefinition spot{kLightKindSpot, 0.5f};
    // Static, so that the lambda can count without a capture. A static outlives the test, hence
    // the reset to 0 on the next line.
    static int32_t calls;
    calls = 0;
    gSpotLightCallback = [](Instance*, const Matrix4&) { ++calls; };
    InstanceDynamicLight* slot = Add();
    slot->definition = &spot;
    slot->direction[0] = 0;
    slot->direction[1] = 0;
    slot->direction[2] = -100;
    slot->position = Vector3(1.0f, 2.0f, 3.0f);
    INSTANCE_UpdateDynamicLights(gGT);
    const Matrix4& m = *slot->light->GetMatrix();
    // The direction (0, 0, -100) is scaled to unit length and becomes row 2 of the matrix.
    EXPECT_NEAR(m.m[2][2], -1.0f, 1e-6f);
    // The dot product of rows 0 and 2 is 0 when the side axis stands at a right angle to the beam.
    // A NaN in either row would fail here too.
    EXPECT_NEAR(m.m[0][0] * m.m[2][0] + m.m[0][1] * m.m[2][1] + m.m[0][2] * m.m[2][2], 0.0f, 1e-6f);
    EXPECT_EQ(m.m[3][2], 3.0f);
    // The factor is the definition's 0.5; a light with no definition reaches 1.0 in the tests
    // above.
    EXPECT_FLOAT_EQ(slot->intensity, 0.5f);
    EXPECT_EQ(calls, 1);
    gSpotLightCallback = nullptr;
}

// A player's spot light is placed only where its unit's level allows spot
// lights; the callback then gets it disabled and dark, moved back along the beam.
TEST_F(DynamicLightsTest, DynamicLightPlaceOriented_PlayerSpotNeedsTheLevelsSpotByte) {
    static LightDefinition spot{kLightKindSpot, 1.0f};
    static int32_t calls;
    static Matrix4 seen;
    calls = 0;
    gSpotLightCallback = [](Instance*, const Matrix4& m) {
        ++calls;
        seen = m;
    };
    owner.flags = 0x8;
    InstanceDynamicLight* slot = Add();
    slot->definition = &spot;
    slot->direction[2] = -100;
    slot->position = Vector3(0.0f, 0.0f, 1000.0f);
    LevelRecord level{};
    struct Case {
        const char* what;
        bool loaded;
        bool withLevel;
        uint8_t spotByte;
        bool placed;
    };
    const Case cases[] = {
        {"no level", true, false, 0, false},
        {"spot byte clear", true, true, 0, false},
        {"unit not loaded", false, true, 1, false},
        {"spot byte set", true, true, 1, true},
    };
    for (const Case& c : cases) {
        calls = 0;
        Matrix4 identity;
        Matrix4SetIdentity(identity);
        // Back to identity and enabled before every case, so a z other than 0 or a disabled light
        // can only come from this case's update.
        slot->light->SetMatrix(identity);
        slot->light->SetEnabled(true);
        unit->loadState = c.loaded ? kStreamUnitLoaded : kStreamUnitLoading;
        level.settings.bytes[kLevelSettingsSpotLights] = c.spotByte;
        unit->level = c.withLevel ? &level : nullptr;
        INSTANCE_UpdateDynamicLights(gGT);
        EXPECT_EQ(calls, c.placed ? 1 : 0) << c.what;
        if (!c.loaded) continue;   // an unloaded unit's lights are not placed at all
        EXPECT_EQ(slot->light->GetMatrix()->m[3][2] != 0.0f, c.placed) << c.what;
        EXPECT_EQ(slot->light->IsEnabled(), !c.placed) << c.what;
    }
    // These last checks read what the final case left behind, so the placed case has to stay at
    // the end of the table.
    EXPECT_FLOAT_EQ(slot->intensity, 0.0f);
    // The beam runs towards -z, so moving back along it raises z: 1000 + 570 = 1570.
    EXPECT_NEAR(seen.m[3][2], 1000.0f + 570.0f, 1e-3f);
    // The level is a local of this test while the unit slot is global, and TearDown resets the
    // lights before it clears the slot.
    unit->level = nullptr;
    gSpotLightCallback = nullptr;
}

}  // namespace
