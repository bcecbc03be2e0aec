// The typed state requests of the enemy's reactions and moves: each packs
// its payload {record, type name, size} and asks the enemy's state machine
// for a state by name, on the main layer unless a layer is given. `mode` is
// the request's data mode (EnemyStateMachine::kReplace, kPush, kPop). The
// records live in memory only, so their sizes are those of this build's
// structs, not the 32-bit originals. All return whether the request was
// taken; false without enemy data. Main thread only.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state_records.h"

struct Instance;
class EnemyState;

bool ENEMY_RequestMoveHit(Instance* enemy, const EnemyMoveHitSwitchData& payload, int32_t mode);
bool ENEMY_RequestLand(Instance* enemy, const char* state, uint8_t variant, int32_t mode);
bool ENEMY_RequestGrappledTugged(Instance* enemy, Instance* grappler, uintptr_t value);
bool ENEMY_RequestCornerMove(Instance* enemy, int32_t layer, const char* state,
                             const EnemyMoveCornerMoveSwitchData& payload, int32_t mode);
// A corner state asks for the next one on its own layer (replacing itself).
bool ENEMY_RequestCornerState(Instance* enemy, int32_t layer, const char* state,
                              const EnemyMoveCornerMoveSwitchData& payload);
bool ENEMY_RequestSpecialMove(Instance* enemy, int32_t layer, const char* state,
                              const EnemyMoveSpecialMoveSwitchData& payload, int32_t mode);
// "MeleeWindup" for attack kinds 1 and 3, "Attack" for kind 2, else `state`.
bool ENEMY_RequestAttack(Instance* enemy, int32_t attackKind, const char* state,
                         const EnemyAttackSwitchData& payload, int32_t mode);
bool ENEMY_RequestHit(Instance* enemy, const EnemyHitSwitchData& payload, int32_t mode);
bool ENEMY_RequestSearchIdle(Instance* enemy, const EnemySearchIdleSwitchData& payload, int32_t mode);
// `state` (a host-animation state) playing the host's animation entry.
bool ENEMY_RequestHostAnimation(Instance* enemy, const char* state, const EnemyHostAnimationSwitchData& payload);
// The state an attack request of that kind asks for.
const char* ENEMY_AttackStateName(int32_t attackKind, const char* state);
// `state` by name with the attack payload.
bool ENEMY_RequestAttackByName(Instance* enemy, const char* state, const EnemyAttackSwitchData& payload,
                                         int32_t mode);
// An attack of the definition: "MeleeWindup" for kinds 1 and 3, "Attack"
// for kind 2, else `state` (also for no definition), with the payload
// {attack, aim mode, marker, track option 1, snap, attack slot}.
bool ENEMY_RequestAttackState(Instance* enemy, const EnemyAttackDef* attack, int32_t aimMode, const char* state,
                              int32_t attackSlot, int16_t marker, uint8_t snapToMarker);
// "Splat" against the wall of contact normal `normal`, with the fall variant.
bool ENEMY_RequestSplat(Instance* enemy, const qel::Vector3& normal, int32_t variant);
// A turn (its payload) in `state` on the main layer; the by-name form is
// ENEMY_RequestAnimTurnByName (ai/state/enemy_state_anim.h).
bool ENEMY_RequestAnimTurn(Instance* enemy, const EnemyState* state, const EnemyAnimTurnSwitchData& payload,
                           int32_t mode);
// A move (its navigation payload) in `state` on the main layer.
bool ENEMY_RequestNavMove(Instance* enemy, const EnemyState* state, const EnemyMoveSwitchData& payload, int32_t mode);
