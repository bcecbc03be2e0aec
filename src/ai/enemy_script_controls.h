// What enemy scripts ask of an enemy through their natives: activation,
// enabling, values, component sets, patrol paths and moves to nodes. Each does
// nothing for an instance without an enemy data block. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct NtWaypointNode;
struct StreamUnit;

inline constexpr int32_t kEnemyMessageScriptControl = 12;
inline constexpr int32_t kEnemyMessageScriptValue = 136;
inline constexpr int32_t kEnemyMessageScriptPing = 202;
inline constexpr int32_t kEnemyMessagePatrolPathChanged = 224;

// Message 12 with 0 (active) or 1.
void ENEMY_ScriptSetActive(Instance* enemy, bool active);
// Message 12 with 0 (enabled) or 2.
void ENEMY_ScriptSetEnabled(Instance* enemy, bool enabled);
// Message 136 with the value's inner reference.
void ENEMY_ScriptSendValue(Instance* enemy, uintptr_t value);
// The data-component set with that key becomes current.
void ENEMY_ScriptSelectComponentKey(Instance* enemy, int32_t key);
// Component set key 1 (true) or 2 (false).
void ENEMY_ScriptSetAlternateComponents(Instance* enemy, bool alternate);
// Whether the enemy runs a regenerate state ("Regenerate", "RegenerateDeath").
bool ENEMY_ScriptIsRegenerating(Instance* enemy);
// Loads patrol path `index` of the enemy's own patrol data (0 the default, 1
// to n the alternatives), starts it and posts message 224; an index the data
// does not hold changes nothing.
void ENEMY_ScriptUsePatrolPath(Instance* enemy, int32_t index);
// What loads path `index` of an enemy's own patrol data (0 the default, 1 to
// n an alternative) into its patrol path; the level side installs it. False
// when nothing was loaded.
using EnemyPatrolPathLoader = bool (*)(Instance* enemy, int32_t index);
void ENEMY_SetPatrolPathLoader(EnemyPatrolPathLoader loader);
// The enemy's patrol becomes one waypoint at the node in the unit (the
// node's first key the unit's marker, its second the waypoint's key, the
// value its first value), walked one way, and message 224 is posted. False
// (the patrol kept) without enemy data, unit, node or that marker.
bool ENEMY_MoveToNode(Instance* enemy, const StreamUnit* unit, const NtWaypointNode* node, int32_t value);
