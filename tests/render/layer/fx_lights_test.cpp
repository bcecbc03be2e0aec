// Light rows and vector-field rows: plain lights, light effects that own a
// dynamic light and follow a ray, and timed vector-field regions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/fields/vector_field.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/particle_system.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

using namespace qel;

namespace {

using testing_fx::ArenaObject;
using testing_fx::FreeActiveEffects;

// A row with plain numbers that are easy to halve: the radius runs from 100 near to 300 far. With
// type 0, a rayLength of 0 makes it a plain light and any length used here makes it a light
// effect. Its life of -1 is endless.
FxLightRow LightRow(int16_t rayLength) {
    FxLightRow row{};
    row.rayLength = rayLength;
    row.priority = 4;
    row.optionsLow = 0x3;
    row.segment = 1;
    row.nearColour[0] = 200;
    row.farColour[0] = 100;
    row.nearColour[2] = 0;
    row.farColour[2] = 40;
    row.flags = kFxRowEnabled;
    row.nearRadius = 100;
    row.farRadius = 300;
    row.life = -1;
    row.effectId = 5;
    return row;
}

std::vector<uint8_t> Bytes(const std::vector<FxLightRow>& rows) {
    std::vector<uint8_t> out(rows.size() * sizeof(FxLightRow));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!rows.empty()) std::memcpy(out.data(), rows.data(), out.size());
    return out;
}

// The first operand is the row index in the object's table; these tests use op 17 for light rows
// and op 38 for field rows.
FxEffectInstruction Op(uint16_t op, uint16_t a1 = 0, uint16_t a2 = 0) { return FxEffectInstruction{op, a1, a2, 0, 0, 0.0f}; }

// Every ray meets the world at half its length.
bool HitHalfway(uint32_t, CollisionRayRecord& ray, Instance*) {
    // The hit is reported by moving the ray's end in place: a ray from 0 to 200 comes back ending
    // at 100. The caller gets the distance from the shortened ray.
    ray.end = qel::Vector3((ray.start.x + ray.end.x) * 0.5f, (ray.start.y + ray.end.y) * 0.5f,
                           (ray.start.z + ray.end.z) * 0.5f, 0.0f);
    return true;
}

class LightEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // The scene comes first because a dynamic light slot also holds a scene light.
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        GetEmitterPool().Reset();
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
        DynamicLight_ResetAll();
        gVectorFieldSet.Clear();
        owner.serial = 9;
        owner.boneCountOverride = 4;
        owner.boneMatrices = bones;
        // Bone k sits at x = 100k, so positions and distances in the tests can be read straight
        // from the segment numbers: segment 1 at 100, segment 3 at 300.
        for (int32_t k = 0; k < 4; ++k) qel::Matrix4SetTranslation(bones[k], qel::Vector3(100.0f * k, 0.0f, 0.0f));
        system = std::make_unique<ParticleSystem>();
        // One whole tick per update, so the number of Step calls equals the ticks that pass.
        system->wholeSteps = 1;
    }
    void TearDown() override {
        // The effects go first, while their lights and field regions can still be found, and the
        // scene goes last, after the slots have dropped their lights. The ray stub is global and
        // would otherwise reach into other tests.
        FreeActiveEffects();
        GetEffectPool().Reset();
        DynamicLight_ResetAll();
        gVectorFieldSet.Clear();
        SetCollisionRayQueryStub(nullptr);
        DestroyScene();
    }
    static datagen::ObjectDefinitionSpec Spec(const std::vector<FxLightRow>& lights, std::vector<uint8_t> fields = {}) {
        datagen::ObjectDefinitionSpec spec;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
        // Light rows are row table 5 of the effect tables, handed over as raw bytes.
        spec.effects->rowTables[5] = Bytes(lights);
        spec.effects->fields = std::move(fields);
        return spec;
    }
    FXInstance* Run(const ArenaObject& object, const FxEffectInstruction& in) {
        return FX_RunObjectInstruction(&owner, &object.entry, nullptr, &in, nullptr, 0, 255, 1, 41, 0, nullptr);
    }
    // Calls the effect's own update directly instead of running the active list, so no other
    // effect advances and an ending one is not swept away before the test can look at it.
    void Step(FXInstance* e) { e->update(e, system.get(), nullptr); }
    int32_t UsedSlots() const {
        int32_t n = 0;
        for (const InstanceDynamicLight& s : gDynamicLights) n += s.instance != nullptr ? 1 : 0;
        return n;
    }
    // Looked up afresh by light id, since a slot is free again as soon as its instance is null. A
    // null result means that the effect's light is gone.
    InstanceDynamicLight* SlotOf(const FXInstance* e) {
        for (InstanceDynamicLight& s : gDynamicLights)
            if (s.instance != nullptr && s.lightId == e->lightId) return &s;
        return nullptr;
    }
    Instance owner;
    qel::Matrix4 bones[4];
    std::unique_ptr<ParticleSystem> system;
};

TEST_F(LightEffects, ARowWithoutARayIsAPlainLightThatAnEffectIdKillLeaves) {
    FxLightRow plain = LightRow(0);
    plain.optionsLow = 0x3 | 0x2 | 0x1;   // mask A bits 8 and 1 set, bit 4 cleared
    plain.fadeIn = 6;
    plain.fadeOut = 8;
    ArenaObject object(Spec({plain}));
    // Null is the normal result here and no failure: the light exists, but there is no effect
    // behind it that could be returned.
    EXPECT_EQ(Run(object, Op(17, 0)), nullptr) << "no effect";
    ASSERT_EQ(UsedSlots(), 1);
    // The slots were reset in SetUp, so the first light added takes slot 0.
    InstanceDynamicLight& slot = gDynamicLights[0];
    EXPECT_EQ(slot.source, 1) << "the row's segment";
    EXPECT_EQ(slot.position.x, 100.0f);
    // The row's id 5 is not copied to a plain light. That is why the kill of id 5 below passes it
    // by, while -1, which ignores ids, removes it.
    EXPECT_EQ(slot.effectId, 0);
    EXPECT_EQ(slot.fadeIn, 6);
    EXPECT_EQ(slot.fadeOut, 8);
    EXPECT_EQ(slot.range, 100.0f);
    ASSERT_NE(slot.light, nullptr);
    // The value 0x112 picks out three bits; 0x102 means that 0x100 and 0x2 are set and 0x10 is
    // clear.
    EXPECT_EQ(slot.light->GetMaskA() & 0x112u, 0x102u);
    FX_KillInstanceEffects(&owner, 5);
    EXPECT_EQ(UsedSlots(), 1) << "the row's id names no plain light";
    FX_KillInstanceEffects(&owner, -1);
    EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(LightEffects, ARayHitHalfwayGivesTheMidColourAndRadius) {
    SetCollisionRayQueryStub(&HitHalfway);
    qel::Matrix4SetTranslation(bones[1], qel::Vector3(100.0f, 0.0f, 0.0f));   // y axis: along +y
    // The ray runs from (100, 0, 0) to (100, 200, 0) and is met at y = 100. That is half its
    // length, so the radius is 100 + 0.5 * (300 - 100) = 200.
    ArenaObject object(Spec({LightRow(200)}));
    FXInstance* e = Run(object, Op(17, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, FX_KIND_LIGHT);
    EXPECT_EQ(e->id, 5);
    InstanceDynamicLight* slot = SlotOf(e);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->effectId, 5);
    // The slot is not tied to the row's segment as a plain light is, because the effect places the
    // light itself on each update.
    EXPECT_EQ(slot->source, kLightSourceInstance);
    Step(e);
    EXPECT_FLOAT_EQ(e->rayHitDistance, 100.0f);
    EXPECT_FLOAT_EQ(slot->position.y, 100.0f);
    EXPECT_FLOAT_EQ(slot->range, 200.0f) << "halfway from 100 to 300";
    EXPECT_EQ(GetCollisionRayQueryLog().lastMask, 0x442c11e3u);

    // Type 1: from segment 1 to segment 3, 200 long, met at 100.
    FxLightRow between = LightRow(0);
    between.type = 1;
    between.secondSegment = 3;
    between.narrowMask = 1;
    ArenaObject second(Spec({between}));
    FXInstance* f = Run(second, Op(17, 0));
    ASSERT_NE(f, nullptr);
    Step(f);
    EXPECT_FLOAT_EQ(f->rayHitDistance, 100.0f);
    // Segment 1 is at x = 100 and segment 3 at x = 300, so the midpoint is 200.
    EXPECT_FLOAT_EQ(SlotOf(f)->position.x, 200.0f);
    EXPECT_EQ(GetCollisionRayQueryLog().lastMask, 3u);
}

TEST_F(LightEffects, TheLightFadesInHoldsAndFadesOutAndGoesWithItsEffect) {
    FxLightRow row = LightRow(50);
    row.fadeIn = 10;
    row.fadeOut = 10;
    ArenaObject object(Spec({row}));
    FXInstance* e = Run(object, Op(17, 0));
    ASSERT_NE(e, nullptr);
    InstanceDynamicLight* slot = SlotOf(e);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->fadeIn, 10);
    EXPECT_EQ(slot->life, -1) << "endless until it is stopped";
    // Length 0 keeps the light's fade of 10 and caps its endless life there. The light stays in
    // its slot until that life runs out.
    FX_SetLightFadeOut(&owner, 0, 5);
    EXPECT_EQ(slot->life, 10) << "a fade-out of its own length";
    EXPECT_EQ(slot->instance, &owner);
    // Finishing a light effect stops it, and its light goes with it.
    FX_StopInstanceEffects(&owner, 5);
    EXPECT_TRUE(e->kind & FX_KIND_ENDING);
    EXPECT_EQ(slot->instance, nullptr);

    // Removing its light (the id's slot gone) stops the effect at its next update.
    FXInstance* g = Run(object, Op(17, 0));
    ASSERT_NE(g, nullptr);
    // The effect is not told that its light went away. It finds out on its next update, when no
    // slot carries its id, and then ends.
    INSTANCE_RemoveDynamicLightByID(g->lightId);
    Step(g);
    EXPECT_TRUE(g->kind & FX_KIND_ENDING);

    // Killing the effect takes its light along.
    FXInstance* h = Run(object, Op(17, 0));
    ASSERT_NE(SlotOf(h), nullptr);
    // Stop releases the light immediately, without an update or a sweep in between.
    h->Stop();
    EXPECT_EQ(SlotOf(h), nullptr);
}

TEST_F(LightEffects, AnEffectFindsItsLightOnlyAmongTheSlotsMarkedAsEffectLights) {
    SetCollisionRayQueryStub(&HitHalfway);
    ArenaObject object(Spec({LightRow(200), LightRow(0)}));
    FXInstance* e = Run(object, Op(17, 0));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(SlotOf(e), nullptr);
    EXPECT_TRUE(SlotOf(e)->effectLight);
    // A plain light of the same instance, standing where the effect's light was.
    EXPECT_EQ(Run(object, Op(17, 1)), nullptr);
    InstanceDynamicLight* plain = nullptr;
    for (InstanceDynamicLight& s : gDynamicLights)
        if (s.instance != nullptr && s.lightId != e->lightId) plain = &s;
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->effectLight);
    // The effect's own light is removed and the plain light's id is put in its place. The id now
    // matches a used slot, so the missing effectLight mark is the sole reason for refusing it.
    INSTANCE_RemoveDynamicLightByID(e->lightId);
    const float range = plain->range;
    e->lightId = plain->lightId;
    Step(e);
    EXPECT_TRUE(e->kind & FX_KIND_ENDING) << "an unmarked slot is no effect's light";
    EXPECT_FLOAT_EQ(plain->range, range) << "the plain light is left as it was";
    EXPECT_EQ(plain->instance, &owner);
}

TEST_F(LightEffects, MissingRowsRefusedRowsAndBonesPastTheInstanceCreateNothing) {
    FxLightRow off = LightRow(50);
    off.flags = 0;
    ArenaObject object(Spec({LightRow(50), off}));
    // Two rows exist, so index 2 is the first one outside. The calls with 900 and -1 cover an
    // index far beyond the table and a negative one.
    EXPECT_EQ(FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, 2, 0, 0), nullptr) << "past the rows";
    EXPECT_EQ(FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, 900, 0, 0), nullptr) << "past the data";
    EXPECT_EQ(FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, -1, 0, 0), nullptr);
    EXPECT_EQ(FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, 1, 0, 1), nullptr) << "not enabled";
    EXPECT_EQ(UsedSlots(), 0);
    // A segment past the bones leaves the light where it is, never reading past them.
    FXInstance* e = FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, 0, 9, 0);
    ASSERT_NE(e, nullptr);
    // A position that no bone has, so a write to it during the update would show.
    SlotOf(e)->position = qel::Vector3(7.0f, 7.0f, 7.0f);
    Step(e);
    EXPECT_EQ(SlotOf(e)->position.x, 7.0f);
    EXPECT_FALSE(e->kind & FX_KIND_ENDING);
    // Instances that take no light effects get none.
    owner.flags |= 0x80000;
    EXPECT_EQ(FXInstance::CreateLightFromRow(&owner, &object.entry, nullptr, 0, 0, 0), nullptr);
}

}  // namespace

// Field rows whose region, element and settings records sit in the object's
// instance-fade table (any bytes of the object serve): `rows` rows, all naming
// the same region, `duration` ticks long.
class FieldEffects : public LightEffects {
protected:
    ArenaObject* Make(int16_t duration, int32_t rows) {
        datagen::ObjectDefinitionSpec spec = Spec({});
        spec.effects->fields.assign(static_cast<size_t>(rows) * kFxFieldRowSize, 0);
        const size_t params = sizeof(qel::VectorFieldElementParams);
        // The table holds three records one after another: the region in the first 16 bytes, then
        // its single element, then 32 bytes of settings.
        spec.effects->rowTables[6].assign(16 + params + 32, 0);
        object = std::make_unique<ArenaObject>(spec);
        const auto* definition = reinterpret_cast<const ObjectDefinition*>(object->bytes);
        FxEffectTableBlock* block = definition->block->effects.Get();
        uint8_t* records = block->fades.Get();
        auto* def = reinterpret_cast<qel::VectorFieldDef*>(records);
        def->strength = 1.0f;
        def->elementCount = 1;
        // Records refer to one another by arena offset, and those are known only once the object
        // has been built in the arena. The links are therefore written into the finished object
        // and not into the spec.
        const uint32_t elements = qel::ArenaOffsetOf(records + 16);
        std::memcpy(records + offsetof(qel::VectorFieldDef, elements), &elements, 4);
        // The duration belongs to the settings record, so all rows made here share it.
        std::memcpy(records + 16 + params + kFxFieldDurationAt, &duration, 2);
        const uint32_t region = qel::ArenaOffsetOf(records);
        const uint32_t settings = qel::ArenaOffsetOf(records + 16 + params);
        uint8_t* row = block->fields.Get();
        for (int32_t i = 0; i < rows; ++i) {
            std::memcpy(row + i * kFxFieldRowSize + offsetof(FxFieldRow, region), &region, 4);
            std::memcpy(row + i * kFxFieldRowSize + offsetof(FxFieldRow, settings), &settings, 4);
        }
        return object.get();
    }
    // Held by the fixture because running effects still refer to the object's records. TearDown
    // frees the effects before this member is destroyed.
    std::unique_ptr<ArenaObject> object;
};

TEST_F(FieldEffects, ATimedRegionIsAddedAtTheStartAndRemovedAtItsEnd) {
    ArenaObject* o = Make(3, 1);
    // The region is added when the instruction runs, before any update. With a duration of 3 it is
    // still there after two steps and is removed by the third, which also ends the effect.
    FXInstance* e = Run(*o, Op(38, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, FX_KIND_FIELD);
    EXPECT_EQ(gVectorFieldSet.regionCount, 1);
    EXPECT_EQ(gVectorFieldSet.regions[e->fieldRegion].Kind(), kVectorFieldRadial);
    EXPECT_EQ(gVectorFieldSet.regions[e->fieldRegion].owner, kVectorFieldOwnerEffect);
    Step(e);
    Step(e);
    EXPECT_EQ(gVectorFieldSet.regionCount, 1);
    EXPECT_FALSE(e->kind & FX_KIND_ENDING);
    Step(e);
    EXPECT_EQ(gVectorFieldSet.regionCount, 0);
    EXPECT_TRUE(e->kind & FX_KIND_ENDING);
    EXPECT_EQ(Run(*o, Op(38, 1)), nullptr) << "a row at the field-row count";
}

TEST_F(FieldEffects, ARowNamingRecordsOutsideTheObjectNamesNoField) {
    ArenaObject* o = Make(5, 2);
    const auto* definition = reinterpret_cast<const ObjectDefinition*>(o->bytes);
    uint8_t* rows = definition->block->effects.Get()->fields.Get();
    // The block comes from the engine's allocator so that its address can be expressed as an arena
    // offset. The offset is well formed, and the records are refused because they lie outside the
    // object.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> elsewhere(
        static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(64, kMemTagMisc)),
        [](uint8_t* p) { GetDefaultAllocator()->Free(p); });
    std::memset(elsewhere.get(), 0, 64);
    const uint32_t outside = ArenaOffsetOf(elsewhere.get());
    // One link is redirected per row, the region in row 0 and the settings in row 1, so each of
    // the two checks is tested with the other link intact.
    std::memcpy(rows + offsetof(FxFieldRow, region), &outside, 4);
    std::memcpy(rows + kFxFieldRowSize + offsetof(FxFieldRow, settings), &outside, 4);
    EXPECT_EQ(Run(*o, Op(38, 0)), nullptr) << "its region";
    EXPECT_EQ(Run(*o, Op(38, 1)), nullptr) << "its settings";
    // An offset of 0 stands for no record at all, which is a different case from one that points
    // elsewhere.
    const uint32_t none = 0;
    std::memcpy(rows + offsetof(FxFieldRow, region), &none, 4);
    EXPECT_EQ(Run(*o, Op(38, 0)), nullptr) << "no region";
    EXPECT_EQ(gVectorFieldSet.regionCount, 0);
}

TEST_F(FieldEffects, TwoEffectsOfOneRowAddTwoRegionsAndEachRemovesItsOwn) {
    ArenaObject* o = Make(5, 1);
    FXInstance* a = Run(*o, Op(38, 0));
    FXInstance* b = Run(*o, Op(38, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gVectorFieldSet.regionCount, 2);
    // Both regions come from the same definition, so the definition cannot tell them apart. Each
    // effect keeps the index of its own region and removes by that.
    EXPECT_NE(a->fieldRegion, b->fieldRegion);
    // Stop takes the region out at once, with no update needed. The index held by b must stay
    // valid, so the remaining region is not moved into the gap.
    a->Stop();
    EXPECT_EQ(gVectorFieldSet.regionCount, 1);
    EXPECT_NE(gVectorFieldSet.regions[b->fieldRegion].def, nullptr) << "the other stays";
    b->Stop();
    EXPECT_EQ(gVectorFieldSet.regionCount, 0);
}
