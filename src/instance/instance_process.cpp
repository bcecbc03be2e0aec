/*
 * Runs a live instance's steps in a fixed order: spline player, delayed events, then the step
 * chosen by the family id found in its object's data.
 */
#include "instance/instance_process.h"

#include <cstdint>

#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/instance.h"
#include "instance/instance_events.h"
#include "instance/instance_message.h"
#include "instance/spawner.h"
#include "instance/spline_player.h"
#include "objects/checkpoint_family.h"

int32_t INSTANCE_GetFamilyId(const Instance* instance) {
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    // Null instance, missing object, missing data and missing family header all end in 0, so
    // callers can compare the id without checking first.
    if (object == nullptr || object->objectData == nullptr) return 0;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectFamilyHeader* family = def->familyData.Get();
    return family != nullptr ? family->familyId : 0;
}

void INSTANCE_RunFamilySteps(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled)) return;
    // The player is optional; an instance without one goes straight on to its delayed events.
    if (SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(instance)) player->Update();
    INSTANCE_UpdateDelayedEvents(instance, 1);
    const int32_t family = INSTANCE_GetFamilyId(instance);
    if (family == kFamilySpawner) SPAWNER_Process(instance);
    if (family == kObjectFamilyCheckpoint) CHECKPOINT_Process(instance, &gGT);
}
