// The objects whose saved records the save-record target restores: the demo's
// uber object, breakable wall and articulated door, born as the game births
// them (physical class, physics world) from sections the datagen writers
// build, in loaded unit 21. Shared by the target and its seeds, which save
// the same objects to make valid records.
#pragma once
#include <cstdint>
#include <memory>

#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/object_writer.h"
#include "../../tests/data/objects/loaded_section.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/family/object_class.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "physics/physics_world.h"

namespace saverecords_fuzz {

constexpr int32_t kUnit = 21;

// One object's definition in the arena, fixed up as the loader fixes it up,
// with the tracker entry a birth takes.
class LoadedObject {
public:
    LoadedObject(const datagen::ResSectionSpec& section, const char* name) : m_section(section) {
        m_entry.objectData = m_section.As<ObjectDefinition>();
        m_entry.dataSize = m_section.Size();
        m_entry.state = kObjectStateLoaded;
        m_entry.name = name;
    }
    Instance* Birth() {
        Instance* i = INSTANCE_BirthObject(0, qel::Vector3(), qel::Vector3(), nullptr, &m_entry, 0, true, 0, 0);
        if (i != nullptr) INSTANCE_SetStreamUnitID(i, kUnit);
        return i;
    }

private:
    LoadedSection m_section;
    ObjectTrackerEntry m_entry;
};

inline datagen::ObjectDefinitionSpec UberSpec() {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.modelRecords = {datagen::ObjectModelSpec{}, datagen::DemoUberSectionModel(), datagen::DemoUberHingedModel()};
    spec.modelSlots = {0, 1, 2};
    spec.uber = datagen::DemoUberData();
    return spec;
}

class World {
public:
    World() {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        PHYSOBJ_InstallClassSetup();
        InstanceServiceHooks hooks;
        hooks.destroyPhysics = &INSTANCE_DestroyPhysics;
        INSTANCE_SetServiceHooks(hooks);
        InitPhysicsWorld();
        ResetPhysicsStepState();
        gGT.featureFlagsA = 0;
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        m_level.version = kLevelRecordVersion;
        m_level.unitId = kUnit;
        m_level.killHeight = -500.0f;
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        slot->unitId = kUnit;
        slot->loadState = kStreamUnitLoaded;
        slot->level = &m_level;
        uber = std::make_unique<LoadedObject>(datagen::BuildObjectSection(728, UberSpec()), "demo_uber");
        wall = std::make_unique<LoadedObject>(datagen::BuildObjectSection(720, datagen::DemoWallDefinition()), "demo_wall");
        door = std::make_unique<LoadedObject>(datagen::BuildObjectSection(721, datagen::DemoDoorDefinition()), "demo_door");
    }
    // Every instance of the pool goes: a composite kills its sections for the
    // next destroy pass, which the second walk is.
    void Clear() {
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) INSTANCE_Destroy(INSTANCE_GetPoolRecord(slot), false);
    }

    std::unique_ptr<LoadedObject> uber, wall, door;

private:
    LevelRecord m_level{};
};

}  // namespace saverecords_fuzz
