// The navigation mover (family 56): an object that travels by itself through
// the navigation space. It hands its movement to a 3D mover of the
// path-finding kit and follows its patrol path: whenever the mover has
// reached its goal, the next patrol point becomes its goal, and every frame
// the instance takes the mover's position and orientation. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy_patrol_path.h"
#include "data/objects/object_definition.h"
#include "instance/record/family_data.h"
#include "platform/nav/nav_mover.h"

struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilyNavMover = 56;

// Object data of family 56: the mover settings that replace the kit's
// defaults as a whole.
struct NavMoverObjectData {
    ObjectFamilyHeader header;
    uint32_t settings[kNavMoverSettingWords];   // 8..71
};
static_assert(sizeof(NavMoverObjectData) == 72);
static_assert(offsetof(NavMoverObjectData, settings) == 8);

struct NavMover : ObjState {
    explicit NavMover(Instance* instance) : owner(instance), patrolPath(instance) {}
    Instance* owner = nullptr;
    Mover3D* mover = nullptr;   // null until created
    EnemyPatrolPath patrolPath;
};

// Birth, and at tear-down the release of the mover, the patrol path's
// registration and the family data.
void NAVMOVER_Init(Instance* instance, GameTracker* gameTracker);
void NAVMOVER_Process(Instance* instance);
uintptr_t NAVMOVER_StateMain(Instance* instance, ObjStateMessage* message);
// The mover's family data, or null.
NavMover* NAVMOVER_Get(const Instance* instance);
