// Planner obstacles and volumes: a unit's switchable boxes that block path
// planning while on, and the volumes of its second navigation resource.
// While the unit's navigation data is with the kit each obstacle has a
// registration {entry, kit obstacle, unit offset}; those active at load are
// switched on at once, and one kit obstacle stands for an entry however often
// it is switched on. Level scripts reach both through the "plannerobstacle"
// and "plannervolume" values (natives 0 on, 1 off), which name an entry of
// their own unit by index. Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

struct LevelPlannerObstacle;
struct LevelRecord;
struct StreamUnit;

// The planner feature flag (1 at start): while 0 no obstacle is registered,
// made or destroyed.
uint8_t& PLANNER_FeatureFlag();
// The unit's obstacles into the planner list at the unit's navigation
// offset, those active at load switched on.
void PLANNER_RegisterUnitObstacles(StreamUnit* unit, const float offset[3]);
// Their kit obstacles destroyed and their registrations removed.
void PLANNER_UnregisterUnitObstacles(StreamUnit* unit);
int32_t PLANNER_RegistrationCount();
// The registrations holding a kit obstacle.
int32_t PLANNER_KitObstacleCount();
// On: the entry's kit obstacle made unless it has one (a box of its half
// extents, turned as its transform, at its position plus the unit offset);
// off: destroyed when there is one. Nothing without a registration or while
// the feature flag is clear.
void PLANNER_SwitchObstacle(const LevelPlannerObstacle* entry, bool on);
// The volume of that index in the unit's second navigation resource switched
// on or off in the kit; nothing without the resource or the volume.
void PLANNER_SwitchVolume(const StreamUnit* unit, uint32_t index, bool on);
// A death reset's re-arm of an obstacle: 1 makes its kit obstacle again (the
// old one destroyed first), 0 destroys it.
void EnemyRouting_RearmNavEntry(const LevelPlannerObstacle* entry, int32_t flag);

// The script values (three words): the index the script gives, the unit's
// level data and the entry, both resolved when the value starts (none when
// the index is out of the unit's range).
struct NtPlannerObstacle {
    int32_t index = 0;
    qel::Ref32<LevelRecord> level;
    qel::Ref32<LevelPlannerObstacle> entry;
};
struct NtPlannerVolume {
    int32_t index = 0;
    qel::Ref32<LevelRecord> level;
    qel::Ref32<void> entry;
};
static_assert(sizeof(NtPlannerObstacle) == 12 && sizeof(NtPlannerVolume) == 12);
// A value's start in `unit` (null: none): its level data, and its entry when
// the index lies inside the unit's list.
void NtPlannerObstacle_Start(NtPlannerObstacle& value, const StreamUnit* unit);
void NtPlannerVolume_Start(NtPlannerVolume& value, const StreamUnit* unit);
// The natives: nothing for a value without an entry.
void NtPlannerObstacle_Switch(const NtPlannerObstacle& value, bool on);
void NtPlannerVolume_Switch(const NtPlannerVolume& value, bool on);
// Adds both value types to the native class registry; call before the
// script manager is made.
void PLANNER_RegisterScriptTypes();
