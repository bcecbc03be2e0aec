#include "frame/unit_intros.h"

#include "ai/nav_adapter.h"
#include "core/debug/debug_channels.h"
#include "data/objects/stream_objects.h"
#include "data/save/save_buffer.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/intro_check.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "net/network_manager.h"
#include "objects/uber/uber_object.h"
#include "data/stream/script_unit_manager.h"

namespace {
NetworkedObjectTest s_networkedTest = nullptr;
}  // namespace

void STREAM_SetNetworkedObjectTest(NetworkedObjectTest test) { s_networkedTest = test; }

namespace {
SaveUnitLevelState LevelState(const StreamUnit* unit) {
    SaveUnitLevelState state;
    state.heightPlane = unit->level->heightPlane;
    state.baseHeight = unit->level->basePosition[2];
    return state;
}

void QueueSavedInstances(StreamUnit* unit) { SAVE_RebufferUnitIntros(SAVE_GetWorkingBuffer(), unit->unitId); }

void ApplySavedUnit(StreamUnit* unit) {
    if (unit->level == nullptr) return;
    SaveUnitLevelState state = LevelState(unit);
    if (SAVE_RestoreUnitRecord(unit->unitId, state)) unit->level->heightPlane = state.heightPlane;
}

void SaveUnit(StreamUnit* unit) {
    if (unit->level != nullptr) SAVE_SaveUnitRecord(unit->unitId, LevelState(unit));
}

// Every live section of the composite takes the composite's current and home
// unit.
void HandUnitsToSections(const Instance* composite) {
    const UberObjectComposite* record = GetUberObjectComposite(composite);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        Instance* section = UberObjectComposite::GetSectionInstance(record, i);
        if (section == nullptr) continue;
        section->streamUnitID = composite->streamUnitID;
        section->birthUnitID = composite->birthUnitID;
    }
}
}  // namespace

void STREAM_InstallUnitHooks() {
    StreamUnitHooks hooks;
    hooks.requestObjects = &STREAM_RequestUnitObjects;
    hooks.releaseObjects = &STREAM_ReleaseUnitObjects;
    hooks.queueSavedInstances = &QueueSavedInstances;
    hooks.applySavedUnit = &ApplySavedUnit;
    hooks.saveUnit = &SaveUnit;
    hooks.createScriptObject = &STREAM_CreateUnitScriptObject;
    hooks.releaseScriptObject = &SCRIPT_ReleaseStreamUnitObject;
    STREAM_SetUnitHooks(hooks);
}

void STREAM_IntroduceUnitInstances(StreamUnit* unit, int32_t unitId) {
    if (unit == nullptr || unit->level == nullptr) return;
    if (unit->IsOverlay() && unit->overlayHold != 0) return;
    // The unit's objects are set up: its navigation data goes to the kit
    // (once: only a unit waiting for it is taken) where the unit stands.
    float offset[3];
    STREAM_GetUnitOffset(unit, offset);
    NavAddUnitResources(unit, offset);
    IntroDepsManager* deps = GetIntroDepsManager();
    if (deps == nullptr) deps = CreateIntroDepsManager();
    deps->AddUnit(unit);

    LevelRecord* level = unit->level;
    LevelIntro* intros = level->intros.first.Get();
    NetworkManagerPC* network = GetNetworkManager();
    const bool session = network != nullptr && network->IsInOnlineSession();
    // The level check covered the intro array; what each intro refers to
    // (name, spline, overrides) is checked as it is introduced.
    const SectionSpan data(level, unit->levelSize);
    for (uint32_t i = 0; intros != nullptr && i < level->intros.count; ++i) {
        LevelIntro* intro = &intros[i];
        if ((intro->state & (kIntroStateHandled | kIntroStateNotTracked)) != 0) continue;
        if (IntroDepsManager::MustWait(intro)) continue;
        const ObjectTrackerEntry* object = STREAM_GetObjectEntry(intro->objectId);
        const int32_t index = static_cast<int32_t>(i);
        Instance* instance = nullptr;
        if (session && s_networkedTest != nullptr && s_networkedTest(object)) {
            // A client leaves networked intros to the host's replication and goes
            // on with the rest of the unit.
            if (!network->IsHost()) continue;
            instance = INSTANCE_IntroduceUnitIntro(intro, data, unitId, index, 1, false);
            if (instance != nullptr) {
                // The host drives it and the partner follows: a local controller
                // (an AI one for AI objects) under a fresh network id.
                INSTANCE_AnnounceBirthOnDemand(instance, true);
            } else {
                instance = INSTANCE_IntroduceUnitIntro(intro, data, unitId, index, 0, false);
            }
        } else {
            instance = INSTANCE_IntroduceUnitIntro(intro, data, unitId, index, 0, false);
        }
        if (instance == nullptr) continue;
        const char* name = intro->name.Get();
        QEL_DPRINTF(g_dcStream, "Introduced %s (intro %d) in %s\n", name != nullptr ? name : "(unnamed)", intro->uniqueId,
                    unit->name);
        if (unit->IsOverlay()) {
            instance->streamUnitID = unit->parent->unitId;
            if ((intro->options2 & kIntro115HomeIsParent) != 0) instance->birthUnitID = unit->parent->unitId;
            // The sections of a composite live where the composite lives.
            if (INSTANCE_Query(instance, kQueryUberComposite) != 0) HandUnitsToSections(instance);
        }
    }
}
