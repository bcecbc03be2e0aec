/*
 * Searches the tracked-object table in order, resolving each handle at the time of the call, and
 * hands that search to the beams as a callback.
 */
#include "game/player/tracked_object_lookup.h"

#include "data/objects/object_tracker.h"
#include "game/player/global_player_block.h"
#include "instance/record/instance.h"
#include "render/layer/beam.h"

Instance* PLAYER_FindTrackedObject(int32_t objectId) {
    const TrackedObjectTable* table = PLAYER_TrackedObjectTable();
    if (table == nullptr) return nullptr;
    for (const qel::InstanceHandle& handle : table->handles) {
        Instance* instance = handle.Get();
        // Both the instance and its object can be null, so they are tested before the id.
        if (instance != nullptr && instance->object != nullptr && instance->object->objectId == objectId)
            return instance;
    }
    return nullptr;
}

void PLAYER_InstallTrackedObjectLookup() { BEAM_SetTrackedObjectLookup(&PLAYER_FindTrackedObject); }
