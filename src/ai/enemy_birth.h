// Enemy birth and teardown: the "enemy" class row's setup routine validates
// the object data, builds the instance's EnemyDataBlock, reads its component
// data, builds its health, senses, behaviour tree, proxy, shapes, weapons,
// bone controllers and bark speaker, and applies its intro's start-up flags;
// teardown releases it all in a fixed order. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// The row's setup: teardown while the instance's tear-down flag is set, else
// birth.
void ENEMY_Setup(Instance* instance, void* ignored);
void BirthEnemy(Instance* instance);
void ENEMY_Teardown(Instance* instance);

// Disabled (enemy flag 0) and, with `hide`, hidden (the instance's hidden
// flag with enemy flag 36). Enabling clears the disable and a hide the
// disable made.
void ENEMY_Disable(Instance* instance, bool hide);
void ENEMY_Enable(Instance* instance);

struct EnemySpawnRecord {
    Instance* spawner = nullptr;
    int32_t value = 0;
};
// The spawner is noted; an enemy spawned later enters by its spawn
// component; enemies globally disabled are born disabled and hidden.
void ENEMY_OnSpawned(Instance* instance, const EnemySpawnRecord& record);

// The animation driver's and the state machine's stamps to now.
void ENEMY_ResetUpdateStamps(Instance* instance);
// Unless disabled, every standing process joins its list again (a process
// listed already stays).
void ENEMY_ReregisterProcesses(Instance* instance);

// Birth steps.
void ENEMY_CreatePhysicsProxy(Instance* instance);
void ENEMY_SetProxyCollisionClass(Instance* instance);
void ENEMY_CreateAttachedShapes(Instance* instance);
void ENEMY_SetupBoneControllers(Instance* instance);
void ENEMY_ReleaseAnimControllers(Instance* instance);

// The collision class of character proxies and their shapes.
inline constexpr int32_t kEnemyProxyClass = 9;
// The component type of the bark speaker in the instance's component map.
inline constexpr int32_t kComponentBarkSpeaker = 29;
// The object's flag the birth sets on data it refuses.
inline constexpr uint32_t kObjectFlagEnemyDataRefused = 0x8000000;

// Instances with a data block now.
int32_t ENEMY_CountBlocks();
// A health maximum from data scaled by the difficulty table's factor for the
// player count, as birth sets it (capped at the largest int).
int32_t ENEMY_ScaledHealthMaximum(int32_t maximum);
