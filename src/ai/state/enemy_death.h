// A dead enemy's bookkeeping and body: the one-time work of a death, the
// brain switched off, the ragdoll (at most six at once) and the last hits
// applied to it, the physics proxy taken away, the fade request, and the
// steps of the death, drown, fade and instant-removal states. Main thread only.
#pragma once
#include <cstdint>

#include "ai/state/enemy_death_support.h"
#include "ai/state/enemy_gib.h"
#include "ai/state/enemy_state.h"

struct Instance;

// The global limit of ragdolls that run at once.
inline constexpr int32_t kEnemyMaxRagdolls = 6;
int32_t ENEMY_ActiveRagdollCount();

void ENEMY_OnDeath(Instance* instance);
void ENEMY_StopProcesses(Instance* instance);
void ENEMY_StopProcessesAndGrounding(Instance* instance);
// False while one runs or ragdolls are forbidden, with six running, or
// without ragdoll data on the enemy's object.
bool ENEMY_StartRagdoll(Instance* instance);
void ENEMY_StopRagdoll(Instance* instance, bool keep);
void ENEMY_RagdollEnded(Instance* instance);
void ENEMY_DestroyProxy(Instance* instance);
// The saved record and intro marked dead, the linked instance and the enemy killed.
void ENEMY_Remove(Instance* instance);
// Requests Fade: gradual (1) or immediate (0).
bool ENEMY_RequestFade(Instance* instance, int32_t gradual);

// The hit record of the enemy on its ragdoll's bodies (nothing without one).
void HitRecord_ApplyPointImpulses(Instance* instance);
void HitRecord_ApplyBlasts(Instance* instance);
void HitRecord_ApplyPullForces(Instance* instance);

// The death states' steps.
namespace enemy_death {
void DeathEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void DeathPreUpdate(Instance* instance, int32_t layer);
void DeathUpdate(Instance* instance, int32_t layer);
bool DeathHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void DeathExit(Instance* instance, int32_t layer, const EnemyState* next);
int32_t DeathRequestPriority(Instance* instance, const EnemyState* requested);
void LandDeathEnter(Instance* instance, int32_t layer);
void LandDeathUpdate(Instance* instance, int32_t layer);
void LandDeathExit(Instance* instance);
int32_t LandDeathRequestPriority(const EnemyState* requested);
void DrownEnter(Instance* instance, int32_t layer);
void DrownPreUpdate(Instance* instance, int32_t layer);
void DrownUpdate(Instance* instance, int32_t layer);
bool DrownHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void FadeEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void FadeUpdate(Instance* instance, int32_t layer);
void InstantDieEnter(Instance* instance);
void InstantDieUpdate(Instance* instance);
}  // namespace enemy_death
