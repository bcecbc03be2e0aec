// What the enemy core asks of an enemy's main state: whether it is dying,
// falling, regenerating, vaulted or stable, which death kind a kill takes,
// and the typed death request. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
class EnemyState;
struct EnemyDeathSwitchData;

// The main layer runs that state object.
bool ENEMY_IsInStateObject(const Instance* instance, const EnemyState* state);
// "Death", "LandDeath", "DeferredInstantDie", "DrownDeath" or "Fade".
bool ENEMY_IsDying(const Instance* instance);
// "Fall", "Splat", "Land", "Getup" or "FallDead".
bool ENEMY_IsFalling(const Instance* instance);
// "RegenerateDeath" or "Regenerate".
bool ENEMY_IsRegenerating(const Instance* instance);
bool ENEMY_IsVaulted(const Instance* instance);
// Neither dying nor falling, and not in "JumpDownFall", "JumpUpLoop" or
// "PanicDive".
bool ENEMY_IsStable(const Instance* instance);
// A forced kill: 23. Otherwise 21 in "PanicDive", 24 in
// "StunnedFinishingMove", 26 in "RegenerateDeath", else `kind` when it lies
// in 1..20, else 0.
int32_t ENEMY_ChooseDeathKind(const Instance* instance, bool forced, int32_t kind);
// `stateName` on the main layer with a death payload at `priority` (the
// request's data mode).
bool ENEMY_RequestDeath(Instance* instance, const char* stateName, const EnemyDeathSwitchData& payload,
                        int32_t priority);
