/*
 * Writes the unit id only after the target unit is found in the loaded state, so a unit still
 * loading refuses the move.
 */
#include "game/player/instance_move_to_stream_unit.h"

#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"

bool INSTANCE_MoveToStreamUnit(Instance* instance, int32_t unitId) {
    if (instance == nullptr) return false;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) return false;
    instance->streamUnitID = unitId;
    return true;
}
