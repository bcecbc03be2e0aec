/*
 * Moves an instance through a level portal into the unit on the other side, and runs the per-unit
 * switch handler. An unattached instance joins a target whose level is present at once. Otherwise
 * a tree that holds a player waits for the load, while any other tree is saved, if the level
 * allows it, and killed. Attached instances are not moved by themselves.
 */
#include "instance/record/instance_unit_move.h"

#include <cstdio>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "data/stream/stream_wait.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_services.h"

namespace {

UnitSwitchHandler s_unitSwitch = nullptr;

bool IsPlayer(const Instance* instance) { return (instance->flags & kInstanceFlagPlayer) != 0; }

// Searches the whole attachment tree below the instance, so a player riding several levels deep
// still makes the root wait instead of being killed.
bool CarriesPlayer(const Instance* instance) {
    if (IsPlayer(instance)) return true;
    for (const Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        if (CarriesPlayer(c)) return true;
    return false;
}

void Join(Instance* instance, int32_t unitId) {
    // It leaves whatever it stood on in the unit it leaves.
    instance->standOnGroup = nullptr;
    instance->standOnOwner = nullptr;
    INSTANCE_SetStreamUnitID(instance, unitId);
}

void SaveTree(Instance* instance, const InstanceServiceHooks& hooks) {
    if (hooks.saveInstance != nullptr) hooks.saveInstance(instance);
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        SaveTree(c, hooks);
}

void KillTree(Instance* instance) {
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling) KillTree(c);
    INSTANCE_Kill(instance);
}

// Reads the flags of the game tracker's current level, not those of the unit the instance stands
// in.
bool CurrentLevelSkipsSaving() { return (gGT.levelFlags & kLevelFlagNoSaveOnUnitMove) != 0; }

// A player (or its carrier) waits for the unit's load. Without a load of that
// name nothing would ever bring the unit, so the wait ends at once.
void WaitAndJoin(Instance* instance, const char* name) {
    StreamUnit* slot = STREAM_GetStreamUnitByName(name);
    if (slot == nullptr) {
        QEL_DPRINTF(g_dcStream, "[INSTANCE_MoveToStreamUnit] no load of unit %s is pending; the instance stays\n",
                    name);
        return;
    }
    // On failure the instance keeps its old unit id, which also stops the caller from starting the
    // area blend.
    if (!STREAM_WaitForUnitIdle(slot, true)) {
        QEL_DPRINTF(g_dcStream, "[INSTANCE_MoveToStreamUnit] unit %s did not load; the instance stays\n", name);
        return;
    }
    Join(instance, slot->unitId);
}

}  // namespace

// The answer is 1 on every path, so it does not tell whether the instance moved; compare its unit
// id for that.
int32_t INSTANCE_MoveToStreamUnit(Instance* instance, const StreamUnitLink& link) {
    if (instance == nullptr) return 1;
    const LevelRecord* current = STREAM_GetLevelWithID(instance->streamUnitID);
    if (current == nullptr || link.entry < 0 || static_cast<uint32_t>(link.entry) >= current->portals.count) return 1;
    const LevelPortal* portals = current->portals.first.Get();
    if (portals == nullptr) return 1;
    const LevelPortal& entry = portals[link.entry];
    const int32_t target = entry.unitId;
    if (instance->streamUnitID == target) return 1;
    char name[sizeof entry.unitName + 1];
    // The precision bounds the read to the field's size, so a name that fills the field without a
    // terminator still copies whole; the extra byte of the buffer holds the terminator.
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof entry.unitName), entry.unitName);

    if (instance->attachment.parentInstance == nullptr) {
        if (STREAM_GetLevelWithID(target) != nullptr) {
            Join(instance, target);
        } else if (CarriesPlayer(instance)) {
            WaitAndJoin(instance, name);
        } else {
            // Saving has to come before the kill, while the tree still holds the state to be
            // written.
            if (!CurrentLevelSkipsSaving()) SaveTree(instance, INSTANCE_GetServiceHooks());
            KillTree(instance);
            return 1;
        }
    }
    // The unit id equals the target here only if a join above succeeded, since equal ids returned
    // early. A failed wait or an attached player therefore starts no blend.
    if (IsPlayer(instance) && link.suppressBlend == 0 && instance->streamUnitID == target)
        STREAM_ActivateLevelAreaBlend(STREAM_GetLevelWithID(target), target, link.fade);
    return 1;
}

void INSTANCE_SetUnitSwitchHandler(UnitSwitchHandler handler) { s_unitSwitch = handler; }

void INSTANCE_CheckUnitSwitch(Instance* instance) {
    if (instance == nullptr) return;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (unit == nullptr) return;
    // The handler runs only once the unit has its level, and before the entered flag is set below,
    // so it can still see the flag as it was. The flag itself does not depend on the level or the
    // handler.
    if (s_unitSwitch != nullptr && unit->level != nullptr) s_unitSwitch(instance, unit, unit->level);
    if (IsPlayer(instance)) unit->flags |= kStreamUnitEntered;
}
