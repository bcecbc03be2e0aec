// Physical objects born as the game births them, with the physics hooks the
// game installs; every birth keeps its object data until the test ends.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/family/object_class.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "physics/physics_world.h"

// On a fixture of its own (`Base`) when a test needs more of the game, such
// as the script system.
template <class Base = ::testing::Test>
class PhysicalBirthTestOn : public Base {
protected:
    ObjectClass savedPhysical{};
    std::vector<std::unique_ptr<LoadedSection>> sections;
    std::vector<std::unique_ptr<ObjectTrackerEntry>> entries;

    void SetUp() override {
        Base::SetUp();
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        savedPhysical = *INSTANCE_GetObjectClass(kObjectClassPhysicalRow);
        PHYSOBJ_InstallClassSetup();
        InstanceServiceHooks hooks;
        hooks.destroyPhysics = &INSTANCE_DestroyPhysics;
        INSTANCE_SetServiceHooks(hooks);
        InitPhysicsWorld();
        ResetPhysicsStepState();
        gGT.featureFlagsA = 0;
    }
    void TearDown() override {
        for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) INSTANCE_Destroy(INSTANCE_GetPoolRecord(slot), false);
        INSTANCE_ClearServiceHooks();
        *INSTANCE_GetObjectClass(kObjectClassPhysicalRow) = savedPhysical;
        INSTANCE_InitPool();
        DestroyLevelPhysics();
        ResetPhysicsStepState();
        Base::TearDown();
    }

    // The object `spec` describes, as object `id` named `name`, born at `at`
    // with the intro extra data `overrides` (or none); its tracker entry
    // carries `objectId`.
    Instance* BirthObject(const datagen::ObjectDefinitionSpec& spec, const qel::Vector3& at, const char* name,
                          uint32_t id, int32_t objectId = 0, const void* overrides = nullptr) {
        return INSTANCE_BirthObject(0, at, qel::Vector3(), overrides, &Track(spec, name, id, objectId), 0, true, 0, 0);
    }
    // The loaded tracker entry of the object `spec` describes, kept until
    // the test ends, without a birth.
    ObjectTrackerEntry& Track(const datagen::ObjectDefinitionSpec& spec, const char* name, uint32_t id,
                              int32_t objectId = 0) {
        sections.push_back(std::make_unique<LoadedSection>(datagen::BuildObjectSection(id, spec)));
        entries.push_back(std::make_unique<ObjectTrackerEntry>());
        ObjectTrackerEntry& entry = *entries.back();
        entry.objectData = sections.back()->As<ObjectDefinition>();
        entry.dataSize = sections.back()->Size();
        entry.state = kObjectStateLoaded;
        entry.name = name;
        entry.objectId = static_cast<int16_t>(objectId);
        return entry;
    }
    // The tracker entry of the last birth.
    ObjectTrackerEntry& LastEntry() { return *entries.back(); }
};

using PhysicalBirthTest = PhysicalBirthTestOn<>;
