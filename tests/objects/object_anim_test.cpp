// The object animation helpers: the component, plays and modes on section 0,
// frame ranges, the graph's sub-steps, the model binding, the end callback,
// and the matrix helpers of the segment rest poses.
#include "objects/family/object_anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"

namespace {

// An object with two models (one and three segments) and a plain state
// object's family data.
struct AnimLayout {
    ObjectDefinition def;
    ObjectDefinitionBlock block;
    ObjectData data;
    qel::Ref32<ObjectModelHeader> models[2];
    ObjectModelHeader one;
    ObjectModelHeader three;
};

class ObjectAnim : public ::testing::Test {
protected:
    AnimLayout* l = nullptr;
    ObjectTrackerEntry entry;
    Instance instance;

    void SetUp() override {
        l = static_cast<AnimLayout*>(qel::GetDefaultAllocator()->Alloc(sizeof(AnimLayout), qel::kMemTagMisc));
        std::memset(static_cast<void*>(l), 0, sizeof(AnimLayout));
        l->def.block = qel::Ref32<ObjectDefinitionBlock>(&l->block);
        l->def.modelCount = 2;
        l->def.models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(l->models);
        l->models[0] = qel::Ref32<ObjectModelHeader>(&l->one);
        l->models[1] = qel::Ref32<ObjectModelHeader>(&l->three);
        l->one.segmentCount = 1;
        l->three.segmentCount = 3;
        l->data.tag = kObjectDataTag;
        l->data.familyId = kPhysObjFamilyPlainState;
        entry.name = "anim";
        entry.objectData = l;
        entry.dataSize = sizeof(AnimLayout);
        instance.serial = 3;
        instance.object = &entry;
        instance.objectData = &l->data;
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        if (instance.familyData != nullptr) {
            instance.flags |= kInstanceFlagTearingDown;
            PHYSOBJ_SetupFamily(&instance, nullptr);
        }
        if (instance.extra != nullptr) qel::GetDefaultAllocator()->Free(instance.extra);
        if (instance.boneBlock != nullptr) qel::GetDefaultAllocator()->Free(instance.boneBlock);
        AnimComponent::Destroy(instance.anim);
        qel::GetDefaultAllocator()->Free(l);
    }
    AnimSection* Section0() { return instance.anim->GetProcessor(0)->GetSection(0); }
};

TEST_F(ObjectAnim, ComponentNeedsBoneMatrices) {
    EXPECT_EQ(INSTANCE_CreateAnimComponent(&instance, 0), nullptr);
    EXPECT_EQ(instance.anim, nullptr);
    INSTANCE_SetModel(&instance, 0);
    ASSERT_NE(instance.boneMatrices, nullptr);
    AnimComponent* component = INSTANCE_CreateAnimComponent(&instance, 0);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(instance.anim, component);
    EXPECT_EQ(component->processorCount, 1);
    EXPECT_NE(component->GetProcessor(0)->GetTrack(0)->callback, nullptr);
    INSTANCE_InitAnimTracks(&instance, 3);
    EXPECT_EQ(component->GetProcessor(0)->TrackCount(), 3);
}

TEST_F(ObjectAnim, SetModelTwiceReallocatesNothingAndIgnoresUnknownModels) {
    INSTANCE_SetModel(&instance, 0);
    void* block = instance.boneBlock;
    ASSERT_NE(block, nullptr);
    INSTANCE_SetModel(&instance, 0);
    EXPECT_EQ(instance.boneBlock, block);
    INSTANCE_SetModel(&instance, 7);   // past the object's models
    EXPECT_EQ(instance.boneBlock, block);
    EXPECT_EQ(instance.modelIndex, 0);
    EXPECT_EQ(instance.multiBone, 0);
    // Another model of another size: both indices and new buffers; several
    // segments make it multi-bone unless the object says otherwise.
    INSTANCE_SetModel(&instance, 1);
    EXPECT_EQ(instance.modelIndex, 1);
    EXPECT_EQ(instance.animModelIndex, 1);
    EXPECT_EQ(INSTANCE_GetBoneCount(&instance), 3);
    EXPECT_EQ(instance.multiBone, 1);
    l->block.flags2 = 0x40000;
    INSTANCE_SetModel(&instance, 0);
    INSTANCE_SetModel(&instance, 1);
    EXPECT_EQ(instance.multiBone, 0);
}

TEST_F(ObjectAnim, PlayRulesOfIndex255) {
    PHYSOBJ_SetupFamily(&instance, nullptr);
    INSTANCE_SetModel(&instance, 0);
    INSTANCE_CreateAnimComponent(&instance, 0);
    INSTANCE_PlayObjectAnim(&instance, 4);
    EXPECT_EQ(INSTANCE_GetCurrentAnim(&instance, 0), 4u);
    EXPECT_FALSE(OBJSTATE_Get(&instance)->flags & kObjStateAnimEnded);
    // 255 leaves the animation playing and only marks it ended.
    INSTANCE_PlayObjectAnim(&instance, kObjectAnimNone);
    EXPECT_EQ(INSTANCE_GetCurrentAnim(&instance, 0), 4u);
    EXPECT_TRUE(OBJSTATE_Get(&instance)->flags & kObjStateAnimEnded);
    // Once with 255 changes nothing at all.
    const uint32_t flags = OBJSTATE_Get(&instance)->flags;
    EXPECT_EQ(INSTANCE_PlayObjectAnimOnce(&instance, kObjectAnimNone), 0);
    EXPECT_EQ(INSTANCE_GetCurrentAnim(&instance, 0), 4u);
    EXPECT_EQ(OBJSTATE_Get(&instance)->flags, flags);
    EXPECT_EQ(INSTANCE_PlayObjectAnimOnce(&instance, 2), 1);
    EXPECT_EQ(INSTANCE_GetCurrentAnim(&instance, 1), 1u << 16 | 0xFFFFu) << "section 1 plays nothing";
    EXPECT_FALSE(OBJSTATE_Get(&instance)->flags & kObjStateAnimEnded);
}

TEST_F(ObjectAnim, ModesRangesAndTheEndCallback) {
    PHYSOBJ_SetupFamily(&instance, nullptr);
    INSTANCE_SetModel(&instance, 0);
    INSTANCE_CreateAnimComponent(&instance, 0);
    INSTANCE_SetAnimTrackCallback(&instance, 0, &PHYSOBJ_AnimEndCallback, 0);
    INSTANCE_SetAnimTrackFrameRange(&instance, 0, 0, 9);
    EXPECT_EQ(Section0()->firstFrame, 0);
    EXPECT_EQ(Section0()->frameCount, 10);
    INSTANCE_PlayObjectAnim(&instance, 1);
    Section0()->endTime = 250.0f;
    // Held: no time passes.
    INSTANCE_ApplyAnimPlayType(&instance, 2);
    INSTANCE_UpdateAnimation(&instance);
    EXPECT_EQ(Section0()->currentTime, 0.0f);
    // Run: a frame is 100 track units; the end reports through the callback.
    INSTANCE_ApplyAnimPlayType(&instance, 3);
    INSTANCE_UpdateAnimation(&instance);
    EXPECT_EQ(Section0()->currentTime, 100.0f);
    EXPECT_EQ(INSTANCE_GetAnimFrame(&instance, 0), 1);
    INSTANCE_UpdateAnimation(&instance);
    EXPECT_FALSE(OBJSTATE_Get(&instance)->flags & kObjStateAnimEnded);
    INSTANCE_UpdateAnimation(&instance);
    EXPECT_EQ(Section0()->currentTime, 250.0f);
    EXPECT_TRUE(OBJSTATE_Get(&instance)->flags & kObjStateAnimEnded);
    // Restart: from 0, to the end of what plays (nothing loaded: at once).
    AnimSection* section = INSTANCE_SetAnimPlayMode(&instance, 0, kAnimPlayModeRestart);
    EXPECT_EQ(section, Section0());
    EXPECT_EQ(section->currentTime, 0.0f);
    EXPECT_TRUE(section->playFlags & kAnimSectionRestart);
    EXPECT_FALSE(section->playFlags & kAnimSectionHold);
}

std::vector<float> g_graphSteps;
float NextEveryTen(void*) { return 10.0f; }
void RecordGraphStep(void*, float s) { g_graphSteps.push_back(s); }

TEST(ObjectAnimGraph, SubStepsStopAtNine) {
    struct Case {
        float step;
        int32_t subSteps;
        float lastAdvance;
    } cases[] = {
        {0.0f, 1, 0.0f},       // a step of 0 is one sub-step of length 0
        {25.0f, 3, 5.0f},      // 10, 10, then the rest
        {100.0f, 9, 10.0f},    // ten events' worth: the first nine only
        {1000.0f, 9, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        g_graphSteps.clear();
        EXPECT_EQ(OBJANIM_StepGraph(c.step, &NextEveryTen, &RecordGraphStep, nullptr), c.subSteps);
        ASSERT_EQ(static_cast<int32_t>(g_graphSteps.size()), c.subSteps);
        EXPECT_EQ(g_graphSteps.back(), c.lastAdvance);
    }
}

TEST(ObjectAnimMatrix, ScaleLerpAndWeightedOffset) {
    qel::Matrix4 m;
    m.m[3][0] = 5.0f;
    Matrix4ScaleRows(m, qel::Vector3{2.0f, 3.0f, 4.0f});
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[2][2], 4.0f);
    EXPECT_EQ(m.m[3][0], 5.0f);   // the translation row is not scaled

    qel::Matrix4 a, b, out;
    a.m[0][3] = 7.0f;   // the fourth column is reset whatever it held
    b.m[0][0] = 3.0f;
    b.m[3][1] = 10.0f;
    Matrix4Lerp(a, b, out, 0.25f);
    EXPECT_FLOAT_EQ(out.m[0][0], 1.5f);
    EXPECT_FLOAT_EQ(out.m[3][1], 2.5f);
    EXPECT_EQ(out.m[0][3], 0.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);
    // Aliasing the output with an input.
    Matrix4Lerp(a, b, a, 1.0f);
    EXPECT_EQ(a.m[0][0], 3.0f);

    qel::Matrix4 base;
    base.m[0][0] = 2.0f;   // row 0 = (2, 0, 0)
    base.m[1][2] = 1.0f;   // row 1 = (0, 1, 1)
    qel::Matrix4 target;
    Matrix4AddWeightedOffset(target, base, qel::Vector3{1.0f, 2.0f, 0.0f}, 0.5f);
    EXPECT_FLOAT_EQ(target.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(target.m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(target.m[3][2], 1.0f);
}

// A model's blend matrices take room behind its segments in the instance's
// matrix buffers.
TEST_F(ObjectAnim, SetModelMakesRoomForTheModelsBlendMatrices) {
    struct BlendModel {
        ObjectModelHeader header;
        ObjectModelBlendTable table;
        ObjectModelBlendMatrix entries[2];
    };
    auto* m = static_cast<BlendModel*>(qel::GetDefaultAllocator()->Alloc(sizeof(BlendModel), qel::kMemTagMisc));
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.segmentCount = 3;
    m->header.flags = kObjectModelFlagBlendMatrices;
    m->table.count = 2;
    m->table.entries = qel::Ref32<ObjectModelBlendMatrix>(m->entries);
    m->entries[0] = ObjectModelBlendMatrix{1, 2, 0.5f, {2.0f, 0.0f, 0.0f}};
    l->models[1] = qel::Ref32<ObjectModelHeader>(&m->header);
    ASSERT_EQ(ObjectModel_GetBlendMatrices(&m->header), &m->table) << "the table follows the header";
    INSTANCE_SetModel(&instance, 1);
    EXPECT_EQ(INSTANCE_GetBoneCount(&instance), 5) << "three segments and two blend matrices";
    // An object without animation keeps its segments only.
    l->block.flags2 = 0x800;
    INSTANCE_SetModel(&instance, 0);
    INSTANCE_SetModel(&instance, 1);
    EXPECT_EQ(INSTANCE_GetBoneCount(&instance), 3);
    qel::GetDefaultAllocator()->Free(m);
}

// The demo-data builder writes the table where the reader looks for it (after
// the joint markers), and the object check refuses one that leaves the object.
TEST(ObjectAnimBlendData, TheBlendTableIsReadBackAndCheckedAgainstTheObject) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoLeverDefinition();
    spec.modelRecords[0].jointMarkers = {ObjectJointMarker{}};
    spec.modelRecords[0].blendMatrices = {ObjectModelBlendMatrix{0, 1, 0.25f, {1.0f, 2.0f, 3.0f}}};
    LoadedSection section(datagen::BuildObjectSection(716, spec));
    const ObjectDefinition* def = section.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, section.Size(), &why)) << why;
    auto* table = const_cast<ObjectModelBlendTable*>(ObjectModel_GetBlendMatrices(def->models.Get()[0].Get()));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 1u);
    EXPECT_EQ(table->entries.Get()[0].second, 1);
    EXPECT_FLOAT_EQ(table->entries.Get()[0].offset[2], 3.0f);
    table->count = 100000;
    EXPECT_FALSE(ObjectDefinition_Check(def, section.Size(), &why));
    EXPECT_EQ(why, "model blend matrices outside the object");
}

}  // namespace
