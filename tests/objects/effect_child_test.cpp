// Effect instructions' child objects: the object of the owner's child-list
// slot is born at the owner and removed when its animation ends; a slot past
// the list, or an owner whose object is not loaded, births nothing.
#include "objects/family/effect_child.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/objects/loaded_section.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"

namespace {

ObjectTrackerEntry* s_entry = nullptr;

class EffectChild : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        ObjectTracker_Clear();
        datagen::ObjectDefinitionSpec spec;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        spec.dependencies = {77};   // its own id: a child of its own kind
        section = std::make_unique<LoadedSection>(datagen::BuildObjectSection(77, spec));
        s_entry = ObjectTracker_GetEntry(3);
        s_entry->objectData = section->As<void>();
        s_entry->dataSize = section->Size();
        s_entry->objectId = 77;
        s_entry->name = "child";
        OBJECT_Loaded(3);
        INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* { return id == 77 ? s_entry : nullptr; });
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_SetObjectLookup(nullptr);
        ObjectTracker_Clear();
        INSTANCE_InitPool();
    }
    std::unique_ptr<LoadedSection> section;
};

TEST_F(EffectChild, TheSlotsObjectIsBornAtTheOwnerAndANothingToPlayChildGoesAtOnce) {
    ASSERT_NE(OBJECT_GetRuntime(3), nullptr);
    Instance* owner = INSTANCE_BirthObject(4, qel::Vector3(5, 6, 7), qel::Vector3(), nullptr, s_entry, 0, true, 0, 0);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(OBJECT_EffectChildObjectId(owner, 0), 77);
    EXPECT_EQ(OBJECT_EffectChildObjectId(owner, 1), 0) << "past the list";
    EXPECT_EQ(OBJECT_EffectChildObjectId(owner, -1), 0);
    EXPECT_EQ(OBJECT_BirthEffectChild(owner, 1, 0), nullptr);

    Instance* child = OBJECT_BirthEffectChild(owner, 0, 2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->object, s_entry);
    EXPECT_EQ(child->position.x, 5.0f) << "born at its owner";
    EXPECT_FALSE(child->flags & kInstanceFlagKilled) << "it plays first";
    ASSERT_NE(child->anim, nullptr);
    // Nothing loaded plays: the animation ends at its first step, and its
    // end removes the child.
    gGT.frameTime = 1.0f;
    INSTANCE_UpdateAnimation(child);
    EXPECT_TRUE(child->flags & kInstanceFlagKilled) << "removed when its animation ends";

    Instance stranger;   // an owner whose object is not loaded
    EXPECT_EQ(OBJECT_BirthEffectChild(&stranger, 0, 0), nullptr);
}

}  // namespace
