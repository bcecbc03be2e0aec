/*
 * Switches an instance and the game to another unit by rewriting ids, leaving the instance's
 * position and the unit's load state to the caller.
 */
#include "data/stream/stream_unit_move.h"

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/script_unit_manager.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"

void STREAM_MoveIntoNewStreamUnit(Instance* instance, StreamUnit* unit) {
    if (instance == nullptr || unit == nullptr) return;
    const int32_t left = gGT.currentUnitId;
    instance->streamUnitID = unit->unitId;
    // Listeners run before gGT.currentUnitId changes, so one that reads it still sees the unit
    // being left.
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->UnitChanged(unit->unitId, left);
    instance->unitSwitchWords[0] = 0;
    instance->unitSwitchWords[1] = 0;
    QEL_DPRINTF(g_dcStream, "STREAM_MoveIntoNewStreamUnit(%s)\n", unit->name);
    gGT.currentUnitId = unit->unitId;
}
