// The water volume's intro override: the first-time set-up from the markup box
// (level shift, physics box, running effects ended), the settings read every
// time (level, markers, waves, flags), colours, the textured-volume count, the
// ripple surface and the render callback that feeds the water shader.
#include "game/markup/water_volume_override.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_manager.h"
#include "objects/water/water_volume.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_water_surface.h"
#include "render/layer/fx_instance.h"
#include "render/layer/render_callbacks.h"

namespace {

// Writes a value at a byte offset of the payload, whatever its alignment. The template argument
// sets how many bytes are written, so callers name the type explicitly: Put<int16_t> touches two
// bytes, Put<float> four.
template <class T>
void Put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Provides one instance with water data, a markup box and a loaded stream unit whose zeroed memory
// holds the override payload. The box offsets are relative to its centre, so with the instance at
// the origin the water spans heights 100 - 10 = 90 to 100 + 30 = 130.
class WaterOverride : public ::testing::Test {
protected:
    static constexpr uint32_t kUnitBytes = 2048;
    // The tests write payload bytes up to offset 171, so the payload ends well before the marker
    // block that one test lays out at byte 1024.
    static constexpr uint32_t kPayloadAt = 256;

    void SetUp() override {
        SetMarkupManager(manager.get());
        box.type = 10;
        box.centre[2] = 100.0f;
        box.minOffset[0] = -50.0f;
        box.minOffset[1] = -20.0f;
        box.minOffset[2] = -10.0f;
        box.maxOffset[0] = 50.0f;
        box.maxOffset[1] = 20.0f;
        box.maxOffset[2] = 30.0f;
        ASSERT_EQ(manager->AddInstanceMarkup(&instance, &box, 1, 0xFFFFFFFFu), 1);
        unit = STREAM_GetUnitSlot(6);
        level = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kUnitBytes, qel::kMemTagMisc));
        std::memset(level, 0, kUnitBytes);
        unit->unitId = 43;
        unit->loadState = kStreamUnitLoaded;
        unit->level = reinterpret_cast<LevelRecord*>(level);
        unit->levelSize = kUnitBytes;
        // Matches the unitId given to the slot above, which ties the instance to the unit holding
        // its markers.
        instance.streamUnitID = 43;
        payload = level + kPayloadAt;
        WATER_SetVolumeData(&instance, &data);
        // The count is global, so it starts from zero for each test.
        WATER_ResetTexturedVolumeCount();
    }
    void TearDown() override {
        // Must come before the water data is detached and the level memory is freed.
        WATER_ReleaseOverrideResources(&data);
        WATER_SetVolumeData(&instance, nullptr);
        // One test has already removed this markup itself, so the call has to accept an instance
        // that has none left.
        manager->RemoveInstanceMarkup(&instance);
        MARKUP_FreeList(&instance);
        SetMarkupManager(nullptr);
        *unit = StreamUnit{};
        // Freed only after the slot has been reset, so the global unit never points at released
        // memory.
        qel::GetDefaultAllocator()->Free(level);
        // The pause is global; without this, a test that pauses callbacks would silence those of
        // later tests.
        qel::RENDER_SetCallbacksPaused(false);
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    MarkupRecord box{};
    Instance instance;
    WaterVolumeData data;
    StreamUnit* unit = nullptr;
    uint8_t* level = nullptr;
    uint8_t* payload = nullptr;
};

}  // namespace

TEST_F(WaterOverride, FirstSetUpMovesTheLevelWithTheBoxAndMakesThePhysicsBoxOnce) {
    // The set-up shifts the level by the new bottom minus the old one. From bottom 0 the shift is
    // 90, so level 0 becomes 90 and level 10 becomes 100. From bottom 200 it is -110, which would
    // put level 150 at 40, below the new bottom of 90; the top, 130, is expected instead.
    struct Case {
        const char* name;
        float bottom, current, target;
        float expected;   // the current level after the set-up
    } const cases[] = {
        {"settled level follows the bottom", 0.0f, 0.0f, 0.0f, 90.0f},
        {"moving level moves, its target stays", 0.0f, 10.0f, 50.0f, 100.0f},
        {"bottom above the level: the level is the top", 200.0f, 150.0f, 150.0f, 130.0f},
    };
    for (const Case& c : cases) {
        // Release comes before the reset, since the reset would lose the pointers to what the
        // previous case created. The fresh data then makes each case a first set-up.
        WATER_ReleaseOverrideResources(&data);
        data = WaterVolumeData{};
        data.baseZ = c.bottom;
        data.surfaceZ = c.current;
        data.targetZ = c.target;
        FXInstance effect;
        effect.owner = &instance;
        effect.active = 1;
        effect.id = 1025;
        // Makes the local effect the head of the global active list, so that the set-up finds it
        // by its owner.
        gActiveEffects = &effect;
        WATER_ApplyOverrides(&instance, payload);
        // Unhooked before the effect goes out of scope at the end of the loop body.
        gActiveEffects = nullptr;
        EXPECT_FLOAT_EQ(data.surfaceZ, c.expected) << c.name;
        EXPECT_FLOAT_EQ(data.targetZ, c.expected) << c.name << ": the level holds still";
        EXPECT_FLOAT_EQ(data.baseZ, 90.0f) << c.name;
        EXPECT_FLOAT_EQ(data.topZ, 130.0f) << c.name;
        EXPECT_EQ(effect.active, 0) << c.name << ": the volume's effects are ended";
        ASSERT_NE(data.trigger, nullptr) << c.name;
        EXPECT_EQ(data.trigger->collisionClass, 2);
        EXPECT_EQ(data.trigger->flags, 4u);
        EXPECT_EQ(data.trigger->type, Geometry::kTypeBox);
        // The size is the full extent, maximum minus minimum offset: 50 - (-50) = 100 across and
        // 30 - (-10) = 40 in height.
        EXPECT_FLOAT_EQ(data.trigger->size.x, 100.0f);
        EXPECT_FLOAT_EQ(data.trigger->size.z, 40.0f);
        EXPECT_FLOAT_EQ(data.trigger->worldPosition.z, 100.0f);
        EXPECT_EQ(static_cast<GeometryUserRecord*>(data.trigger->userData)->owner, &instance);
        EXPECT_FLOAT_EQ(data.linearDrag, 0.5f);
        EXPECT_EQ(data.configId, -1);
    }
    // Later overrides keep the set-up: the same box, no second shift.
    Geometry* first = data.trigger;
    // A marker value: a second set-up would put 90 back here.
    data.baseZ = 0.0f;
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_EQ(data.trigger, first);
    EXPECT_FLOAT_EQ(data.baseZ, 0.0f);
}

TEST_F(WaterOverride, TheInstancesOwnBoxStandsWhereTheInstanceStands) {
    // The record is in the instance's frame: a volume placed away from the
    // origin has its water there, not at the origin.
    instance.position = qel::Vector3(1000.0f, 2000.0f, 50.0f);
    // Payload offset 48 holds the water level, measured up from the bottom of the volume.
    Put<float>(payload + 48, 20.0f);
    WATER_ApplyOverrides(&instance, payload);
    ASSERT_NE(data.trigger, nullptr);
    EXPECT_FLOAT_EQ(data.trigger->worldPosition.x, 1000.0f);
    EXPECT_FLOAT_EQ(data.trigger->worldPosition.y, 2000.0f);
    EXPECT_FLOAT_EQ(data.trigger->worldPosition.z, 150.0f);
    // Instance height 50 plus box centre 100 gives 150; the offsets -10 and 30 then give bottom
    // 140 and top 180, and the level is 140 + 20 = 160.
    EXPECT_FLOAT_EQ(data.baseZ, 140.0f);
    EXPECT_FLOAT_EQ(data.topZ, 180.0f);
    EXPECT_FLOAT_EQ(data.surfaceZ, 160.0f) << "the payload's level above the bottom";
    // The point lies at height 0, below the water, and is still found, so this search is not
    // limited to the heights of the box.
    EXPECT_EQ(MARKUP_FindWaterVolume(qel::Vector3(1040.0f, 1990.0f, 0.0f)), &instance) << "listed once configured";
    EXPECT_EQ(MARKUP_FindWaterVolume(qel::Vector3(0.0f, 0.0f, 0.0f)), nullptr);
}

TEST_F(WaterOverride, TheFloatingParticlesSearchMeetsTheBoxWithinItsReachAboveOrBelow) {
    // The box spans heights 130 to 170 over (950..1050, 1950..2050).
    instance.position = qel::Vector3(1000.0f, 2000.0f, 50.0f);
    Put<float>(payload + 48, 20.0f);
    WATER_ApplyOverrides(&instance, payload);
    ASSERT_NE(data.trigger, nullptr);
    struct Case {
        const char* name;
        qel::Vector3 point;
        // The search succeeds when the reach, measured up or down from the point, touches 130 to
        // 170. From 3000 a reach of 3160.5 goes down past the box, but from 5000 it stops at
        // 1839.5. From -4000 it climbs only to -839.5. A point beside the box fails however long
        // the reach.
        float reach;
        bool found;
    } const cases[] = {
        {"inside the box", {1040.0f, 1990.0f, 150.0f}, 3160.5f, true},
        {"within the reach above its top", {1040.0f, 1990.0f, 3000.0f}, 3160.5f, true},
        {"past the reach above its top", {1040.0f, 1990.0f, 5000.0f}, 3160.5f, false},
        {"the longer reach meets it", {1040.0f, 1990.0f, 5000.0f}, 12642.0f, true},
        {"past the reach below its bottom", {1040.0f, 1990.0f, -4000.0f}, 3160.5f, false},
        {"beside the box", {0.0f, 0.0f, 150.0f}, 25284.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MARKUP_FindWaterVolumeNear(c.point, c.reach) == &instance, c.found) << c.name;
}

TEST_F(WaterOverride, WithoutTheMarkupBoxOnlyTheEffectsEndAndTheSettingsApply) {
    // With no box to take heights from, the bottom stays 0 and the old level of 7 is simply
    // replaced by the payload's 3.
    manager->RemoveInstanceMarkup(&instance);
    data.surfaceZ = 7.0f;
    Put<float>(payload + 48, 3.0f);
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_EQ(data.trigger, nullptr);
    EXPECT_EQ(data.region, nullptr);
    EXPECT_FLOAT_EQ(data.surfaceZ, 3.0f) << "bottom (0) + the payload's level";
    // No water data: nothing at all.
    Instance other;
    // Nothing is asserted here; the call only has to return for an instance without water data.
    WATER_ApplyOverrides(&other, payload);
}

TEST_F(WaterOverride, SettingsMarkersAndWavesAreReadEveryTime) {
    // The marker block and its markers lie inside the unit's own 2048 bytes.
    auto* markerBlock = reinterpret_cast<LevelMarkerBlock*>(level + 1024);
    auto* markers = reinterpret_cast<LevelMarker*>(level + 1408);
    reinterpret_cast<LevelRecord*>(level)->markerBlock = qel::Ref32<LevelMarkerBlock>(markerBlock);
    markerBlock->markerCount = 2;
    markerBlock->markers = qel::Ref32<LevelMarker>(markers);
    markers[0].number = 3;
    markers[0].position[0] = 1.0f;
    markers[1].number = 4;
    markers[1].position[1] = 2.0f;
    Put<float>(payload + 48, -1.0f);
    // Markers are looked up by number, not by index: 4 is the second record and gives marker A its
    // y of 2, while 3 at offset 54 is the first record and gives marker B its x of 1.
    Put<int16_t>(payload + 52, 4);
    Put<int16_t>(payload + 54, 3);
    Put<float>(payload + 56, 0.5f);
    Put<float>(payload + 60, 0.75f);
    Put<int16_t>(payload + 64, 12);
    Put<int16_t>(payload + 66, 6);
    Put<float>(payload + 68, 9.0f);
    Put<int16_t>(payload + 72, 33);
    Put<uint16_t>(payload + 74, 0x10);
    Put<uint16_t>(payload + 14, 0xBEEF);
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_EQ(data.pushMode, 1);
    EXPECT_FLOAT_EQ(data.targetZ, data.surfaceZ);
    EXPECT_FLOAT_EQ(data.levelRate, 0.0f);
    EXPECT_FLOAT_EQ(data.markerAPos.y, 2.0f);
    EXPECT_FLOAT_EQ(data.markerBPos.x, 1.0f);
    EXPECT_FLOAT_EQ(data.currentRadius, 0.75f);
    EXPECT_FLOAT_EQ(data.waveHeight, 12.0f);
    // The wave rate is a constant divided by the period at payload offset 66, here 6, which gives
    // about 31.4.
    EXPECT_FLOAT_EQ(data.waveRate, 188.4955644607544f / 6.0f);
    EXPECT_FLOAT_EQ(data.waveLength, 9.0f);
    EXPECT_EQ(data.linkedSurfaceIntroId, 33);
    EXPECT_EQ(data.flags, 0x10u);
    EXPECT_EQ(data.setting14, 0xBEEF);
    // Compared with zero outright, so this relies on no callback being registered by anything
    // else.
    EXPECT_EQ(qel::RENDER_CallbackCount(), 0) << "no colours, textures or surface: no callback";

    // A zero wave period stops the waves; markers outside the unit give zero.
    Put<int16_t>(payload + 66, 0);
    // A hundred markers starting at byte 1408 would have to fit into the remaining 640 bytes. They
    // do not, so marker A drops from 2 to 0 even though its record is still there.
    markerBlock->markerCount = 100;
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_FLOAT_EQ(data.waveRate, 0.0f);
    EXPECT_FLOAT_EQ(data.markerAPos.y, 0.0f);
}

TEST_F(WaterOverride, ColoursAndTexturesGetOneRenderCallbackThatFeedsTheShader) {
    Put<uint32_t>(payload + 44, 0x77);
    Put<uint16_t>(payload + 74, kWaterFlagWaves | kWaterFlagReflection);
    // Each float holds its own payload offset, so an expected value below names the place it was
    // read from.
    for (uint32_t at = 108; at < 172; at += 4) Put<float>(payload + at, static_cast<float>(at));
    const int32_t before = qel::RENDER_CallbackCount();
    WATER_ApplyOverrides(&instance, payload);
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_EQ(WATER_TexturedVolumeCount(), 1) << "a volume is counted once";
    ASSERT_EQ(qel::RENDER_CallbackCount(), before + 1) << "one callback per volume";
    // A new callback goes to the end of the list, so the old count is its index.
    qel::RenderCallbackRecord* record = qel::RENDER_GetCallback(before);
    EXPECT_EQ(record->key, 0x77u);
    EXPECT_EQ(record->data, &data);
    // The wave numbers are interleaved as x and y pairs from offset 108: component i of X is at
    // 108 + 8i and of Y at 112 + 8i. That gives 116 for X.y and 136 for Y.w, and 128 for Y.z in
    // the shader constants below.
    EXPECT_FLOAT_EQ(data.waveNumberX.y, 116.0f);
    EXPECT_FLOAT_EQ(data.waveNumberY.w, 136.0f);
    EXPECT_FLOAT_EQ(data.waveSpeeds.x, 156.0f);

    qel::RenderObject object;
    EXPECT_TRUE(record->callback(&object, record->data));
    EXPECT_FLOAT_EQ(object.constants[3].x, 108.0f);
    EXPECT_FLOAT_EQ(object.constants[4].z, 128.0f);
    // While paused, the callback returns false and leaves the constants of the object as they
    // were.
    qel::RENDER_SetCallbacksPaused(true);
    qel::RenderObject untouched;
    EXPECT_FALSE(record->callback(&untouched, record->data));
    EXPECT_FLOAT_EQ(untouched.constants[3].x, 0.0f);
}

TEST_F(WaterOverride, SurfaceVolumesMapTheBoxOntoTheRippleTexture) {
    Put<uint32_t>(payload + 44, 0x78);
    Put<uint16_t>(payload + 74, kWaterFlagFlowMap);
    WATER_ApplyOverrides(&instance, payload);
    ASSERT_NE(data.surfaceResource, nullptr);
    ASSERT_NE(data.renderCallback, nullptr);
    qel::RenderObject object;
    EXPECT_TRUE(data.renderCallback->callback(&object, &data));
    // Box centre (0, 0), half extents (50, 20).
    EXPECT_FLOAT_EQ(object.constants[4].x, 0.01f);
    // The scale is one over the full extent, 1/100 in x and 1/40 in y, and the added 0.5 centres
    // it: x = -50 maps to 0 and x = 50 to 1.
    EXPECT_FLOAT_EQ(object.constants[4].y, 0.025f);
    EXPECT_FLOAT_EQ(object.constants[4].z, 0.5f);
    EXPECT_EQ(object.textures[0], data.surfaceResource->GetRippleTexture());

    // Key 0 never gets a callback.
    WATER_ReleaseOverrideResources(&data);
    // The earlier callback was released first, so a null pointer afterwards shows that key 0
    // registered none.
    Put<uint32_t>(payload + 44, 0);
    WATER_ApplyOverrides(&instance, payload);
    EXPECT_EQ(data.renderCallback, nullptr);
}
