/*
 * Answers questions about an enemy's patrol: its tuning, the move definition for its path, and the
 * kind of a path point, on which the forced-patrol test rests.
 */
#include "ai/behavior/enemy_patrol_helpers.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_patrol_path.h"

const PatrolTuning* FindPatrolTuning(const Instance* instance) {
    return ENEMY_FindComponentAs<PatrolTuning>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotPatrol);
}

const EnemyMoveDef* FindPatrolMoveDef(const EnemyPatrolPath& path, const PatrolTuning* tuning) {
    if (tuning == nullptr) return nullptr;
    // Key 0 skips the table and takes the tuning's own moveDef, as does a key without an entry.
    // With duplicate keys the first entry wins.
    const uint32_t key = static_cast<uint32_t>(path.pathParam);
    if (key != 0 && !tuning->moveEntries.IsNull()) {
        const EnemyPatrolMoveEntry* entries = tuning->moveEntries.Get();
        for (uint32_t i = 0; i < tuning->moveEntryCount; ++i)
            if (entries[i].key == key) return EnemyMoveDef::From(entries[i].moveDef.Get());
    }
    return EnemyMoveDef::From(tuning->moveDef.Get());
}

bool PathHasCurrentPoint(const EnemyPatrolPath& path) {
    return path.CurrentPoint() >= 0 && path.CurrentPoint() < path.PointCount();
}

// The point count alone does not bound the array, hence the test against kMaxPoints. An index
// outside, such as -1, or a point kind of 0 or less gives the path's moveKind.
int32_t PatrolPointKind(const EnemyPatrolPath& path, int32_t index) {
    if (index >= 0 && index < path.PointCount() && index < EnemyPatrolPath::kMaxPoints &&
        path.waypointMoveKinds[index] > 0)
        return path.waypointMoveKinds[index];
    return path.moveKind;
}

int32_t CurrentPatrolKind(const EnemyPatrolPath& path) { return PatrolPointKind(path, path.CurrentPoint()); }

bool IsForcedPatrolPoint(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && IsForcedPatrolKind(CurrentPatrolKind(block->patrolPath));
}
