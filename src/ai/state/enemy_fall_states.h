// The steps of the airborne and landing states: Fall (a ballistic flight to
// the ground, fall damage on landing), Splat (a fast fall into a wall), Land
// (righting the body on the ground, then Getup, LandDeath or RegenerateDeath),
// Getup, and FallDead (a dead body carried down, as a ragdoll over open air).
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"

class EnemyState;
struct EnemyStateSwitchRequest;
struct Instance;

// Fall damage is a kind-8 damage with flags 3: it may kill.
inline constexpr int32_t kEnemyFallDamageType = 8;
inline constexpr float kEnemyFallDamageScale = 0.0015625f;
// The gravity of a fall without its own.
inline constexpr float kEnemyDefaultFallGravity = -3.0f;
// Free space below that a dead body needs to fall as a ragdoll.
inline constexpr float kEnemyRagdollFallClearance = 79.0125f;
inline constexpr uint32_t kEnemyRagdollFallRayFlags = 0x042C11ABu;

namespace enemy_fall {
void FallEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void FallUpdate(Instance* instance, int32_t layer);
bool FallHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void FallExit(Instance* instance, const EnemyState* next);
int32_t FallRequestPriority(Instance* instance, const EnemyState* self, const EnemyState* requested);

void LandEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void LandUpdate(Instance* instance, int32_t layer);
bool LandHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void LandExit(Instance* instance, int32_t layer, const EnemyState* next);
int32_t LandRequestPriority(const EnemyState* self, const EnemyState* requested);

void SplatEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void SplatUpdate(Instance* instance, int32_t layer);
bool SplatHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void SplatExit(Instance* instance);
int32_t SplatRequestPriority(Instance* instance, const EnemyState* self, const EnemyState* requested);

void GetupEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void GetupUpdate(Instance* instance, int32_t layer);
bool GetupHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void GetupExit(Instance* instance);

void FallDeadEnter(Instance* instance, int32_t layer);
void FallDeadUpdate(Instance* instance, int32_t layer);
bool FallDeadHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void FallDeadExit(Instance* instance, int32_t layer);
}  // namespace enemy_fall
