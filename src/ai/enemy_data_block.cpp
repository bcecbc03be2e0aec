/*
 * Builds an enemy's data block and answers questions about it. The constructor hands the instance
 * to the members that need it, then ties the navigation layer and route request to it. Outside
 * callers pass an instance, and ENEMY_GetData turns it into the block or null; the free functions
 * here go through that lookup and fall back to false, zero or a default vector.
 */
#include "ai/enemy_data_block.h"

#include "ai/nav_adapter.h"
#include "ai/nav_query.h"
#include "data/objects/object_definition.h"
#include "game/progress/difficulty.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

// Members are built in the header's declaration order, whatever this list says. The block's own
// owner handle is still unset while they are built, so their constructors must not rely on it.
EnemyDataBlock::EnemyDataBlock(Instance* instance)
    : weapons{EnemyWeapon(instance), EnemyWeapon(instance), EnemyWeapon(instance)},
      healthPack(instance),
      firstThings(instance),
      proxyAdjust(instance),
      onScreen(instance),
      senses(instance),
      sensesPositionUpdate(instance),
      animDriver(instance),
      grounding(instance),
      behaviorContext(instance),
      behaviorProcess(instance),
      navLayer{},
      routing(instance),
      napRecord{instance, 0.0f},
      combat(instance),
      positionTracker(instance),
      patrolPath(instance),
      tacticTracker(instance),
      spawnData(instance),
      aimTarget{instance, {}, 0, {}, {}, -1},
      motionHistory(instance),
      targeting(instance) {
    navLayer.owner.Set(instance);
    routeRequest.owner.Set(instance);
    routeRequest.areas = navLayer.areas;
    navLayer.Place(instance);
    difficulty.difficulty = GetGameDifficulty();
    scratch.owner = instance;
    owner.Set(instance);
}

void EnemyNavLayer::Place(Instance* instance) {
    owner.Set(instance);
    if (instance == nullptr) return;
    // Set before the mesh is asked, so it stands as the fallback when navigation is not running or
    // no area is found. In the first case areas[0] also keeps its earlier value.
    position = instance->position;
    if (!NavigationSystemStarted()) return;
    areas[0] = NavMeshNearestPointWithin(instance->position, 0.0f, kLayer, NavQueryFilter{});
    const float from[3] = {instance->position.x, instance->position.y, instance->position.z};
    float closest[3];
    // closest is uninitialised until the query succeeds, so it is read only then.
    if (areas[0].IsValid() && NAVKIT_ClosestPointInArea(areas[0].Area(), from, closest))
        position = qel::Vector3(closest[0], closest[1], closest[2]);
}

bool ENEMY_IsRemoteControlled(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // A non-null block proves the instance non-null before netController is read. Flag 37 is bit 5
    // of the second word: 37 >> 5 = 1, 37 & 31 = 5.
    return block != nullptr && instance->netController != nullptr && block->flags.Test(kEnemyFlagRemote);
}

bool EnemyDataBlock::AcceptsMarkup(const MarkupItem* item) {
    // Bits 25 to 27: 0x04000000 passes, 0x01000000 does not.
    return item != nullptr && (item->flags & 0x0E000000u) != 0;
}

int32_t EnemyDataBlock::CountListedProcesses() const {
    // Listed by hand: a new process member is not counted until it is added here.
    const EnemyProcess* const processes[] = {&weapons[0], &weapons[1], &weapons[2], &healthPack, &firstThings,
                                             &proxyAdjust, &onScreen, &senses, &sensesPositionUpdate, &grounding,
                                             &behaviorProcess, &routing, &combat, &positionTracker, &patrolPath,
                                             &tacticTracker, &spawnData, &targeting};
    int32_t n = 0;
    for (const EnemyProcess* p : processes) n += p->IsListed() ? 1 : 0;
    // The sense records are counted one by one, on top of the senses process itself.
    for (const EnemySense& record : senses.records) n += record.IsListed() ? 1 : 0;
    return n;
}

EnemyDataBlock* ENEMY_GetData(const Instance* instance) {
    if (instance == nullptr || instance->extra == nullptr) return nullptr;
    if ((INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) == 0) return nullptr;
    // The cast is unchecked and relies on the class test above; an empty slot comes out as null.
    return static_cast<EnemyDataBlock*>(INSTANCE_GetFamilyData(instance));
}

float ENEMY_GetLastUpdateInterval(const Instance* owner) {
    const EnemyDataBlock* block = ENEMY_GetData(owner);
    return block != nullptr ? block->stateMachine.GetUpdateInterval() : 0.0f;
}

qel::Vector3 ENEMY_GetMotionAverage(const Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    return block != nullptr ? block->motionHistory.Average() : qel::Vector3();
}
