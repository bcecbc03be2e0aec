// What the patrol behaviours read of the enemy's patrol tuning and patrol
// path: the tuning record, the movement definition a path walks with, and the
// kind of the current waypoint. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"

struct Instance;
class EnemyPatrolPath;

// Waypoint kinds: 1-3 hold the enemy on its path (ForcedPatrol), 2 and 3
// strike from the waypoint (PatrolAttack), 4 and above are plain waypoints
// that leave the patrol-move flag alone.
inline constexpr int32_t kPatrolKindPlain = 4;
// The data block's first flags word: patrol off; a patrol move in progress.
inline constexpr uint32_t kEnemyFlagPatrolOff = 0x10;
inline constexpr uint32_t kEnemyFlagPatrolMove = 0x20000000;

// The enemy's patrol tuning (the first component set along its chain that has
// one), or null.
const PatrolTuning* FindPatrolTuning(const Instance* instance);
// The entry of the tuning's keyed list whose key is the path's key; the
// default definition for a key of 0 or no match. Null without a tuning.
const EnemyMoveDef* FindPatrolMoveDef(const EnemyPatrolPath& path, const PatrolTuning* tuning);
// The current index lies in 0..count-1.
bool PathHasCurrentPoint(const EnemyPatrolPath& path);
// Waypoint `index`'s kind: its own kind byte, or the path's default kind when
// that byte is 0 or below. The path's default kind without such a waypoint.
int32_t PatrolPointKind(const EnemyPatrolPath& path, int32_t index);
int32_t CurrentPatrolKind(const EnemyPatrolPath& path);
// The current waypoint's kind is 1, 2 or 3.
bool IsForcedPatrolPoint(const Instance* instance);
inline bool IsForcedPatrolKind(int32_t kind) { return kind >= 1 && kind <= 3; }
