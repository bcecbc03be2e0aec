// The enemy script base classes "enemybase" and "enemythrallbase" (enemy
// scripts derive from them and reach the enemy through their natives) and the
// patrol data values "waypointnode" (12 bytes) and "waypointset" (8 bytes).
// The native side fires the enemy script's events by the slots cached at
// binding, only into scripts of "enemybase" or a class derived from it.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/script_dispatcher.h"

struct Instance;
struct LevelWaypointSet;

namespace qel {

class NsEnemyBase : public NsInstance {
public:
    using NsInstance::NsInstance;
};

class NsEnemyThrallBase : public NsEnemyBase {
public:
    using NsEnemyBase::NsEnemyBase;
};

}  // namespace qel

// The enemy's script object is of the type "enemybase" or derives from it:
// only such a script hears the enemy's events.
bool ENEMY_ScriptIsEnemyType(const Instance* enemy);
// The hit event of "enemybase" (its function 1) with the hit kind.
inline constexpr uint32_t kEnemyScriptHitEvent = 1;

// The puppet scripts' class (a script type's resource id; 0: none) and the
// index of the puppet event in that class's event table, as the general bank
// names them; game initialisation sets them.
void ENEMY_SetPuppetScriptClass(uint32_t classId, uint32_t eventIndex);

// The events "enemybase" cached (0-4, 7-11, 17, 20) and "enemythrallbase" (0).
const qel::ScriptEventCache& ENEMY_ScriptEvents();
const qel::ScriptEventCache& ENEMY_ThrallScriptEvents();

// "waypointnode": two keys (-1 when empty) and the owning script object.
struct NtWaypointNode {
    int32_t firstKey = -1;
    int32_t secondKey = -1;
    qel::GCHandle owner;
};
static_assert(sizeof(NtWaypointNode) == 12);

// "waypointset": its initialiser {u16 unit id, u16 set index} and the set it
// names, resolved when the member starts. The set is named by unit and index,
// never by address, so a unit that went away names none.
struct NtWaypointSet {
    qel::Ref32<const void> initialiser;
    int16_t unitId = -1;
    int16_t index = -1;
};
static_assert(sizeof(NtWaypointSet) == 8);
// The record the value names: the unit's waypoint-set table, entry `index`;
// null when the unit is not loaded or the index lies outside its table.
LevelWaypointSet* ENEMY_ResolveWaypointSet(const NtWaypointSet& value);

// Native 24: a forced target. The score is held to 0..100; an instance that
// refuses forced targets (instance flag 0x100000) changes nothing; otherwise
// the forced-target sense flag leaves every record, and a target that answers
// query 30 gets its sense record (made alerted when missing), the flag, and
// becomes the override target. False when no target was set.
bool ENEMY_ScriptForceTarget(Instance* enemy, Instance* target, float score);
// Native 30: a move to the node in the named unit, when it is loaded; else
// nothing, with "script %s%s.MoveToNodeInUnit(%s,...): unit is not loaded".
bool ENEMY_ScriptMoveToNodeInUnit(Instance* enemy, const char* unitName, const NtWaypointNode* node, int32_t value);

// Registers the four classes with the native class registry; call before the
// native types are registered.
void ENEMY_RegisterScriptTypes();
