/*
 * Goes through the planner obstacles of a unit's level and rearms each with 1 or 0, as its active
 * flag says; a null list does nothing.
 */
#include "ai/unit_nav_entries.h"

#include "ai/planner_obstacles.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

void UNIT_ResetNavEntries(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    const LevelList<LevelPlannerObstacle>& list = unit->level->plannerObstacles;
    const LevelPlannerObstacle* entries = list.first.Get();
    for (uint32_t i = 0; entries != nullptr && i < list.count; ++i)
        EnemyRouting_RearmNavEntry(&entries[i], (entries[i].flags & kLevelPlannerObstacleActive) != 0 ? 1 : 0);
}
