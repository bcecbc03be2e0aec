/*
 * Reads an instance's family id out of its object's definition data and advances its spline player
 * by one update. Neither function keeps state of its own.
 */
#include "instance/record/instance_process.h"

#include <cstdint>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/messages/instance_message.h"
#include "instance/birth/spline_player.h"

// Answers 0 for a null instance, an object without data and a definition without family data
// alike, so 0 cannot tell these cases apart.
int32_t INSTANCE_GetFamilyId(const Instance* instance) {
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    if (object == nullptr || object->objectData == nullptr) return 0;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectFamilyHeader* family = def->familyData.Get();
    return family != nullptr ? family->familyId : 0;
}

void INSTANCE_RunFamilySteps(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled)) return;
    if (SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(instance)) player->Update();
}
