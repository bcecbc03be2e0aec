// How an enemy meets an attack announced at it: it ignores it, dives away,
// starts a guard response or evades; and what being grappled makes it do.
// The reaction parameters come from the enemy's current component set.
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_attack_announcement.h"
#include "ai/enemy_object_data.h"

struct Instance;

// The enemy's reaction parameters (+160) / threat-reaction component (+156)
// from its current set onward; null when it has none.
const EnemyReactionParams* GetReactionParams(const Instance* enemy);
const void* GetThreatReactionComponent(const Instance* enemy);

// The reaction to an announced attack. It lets the attack pass when the
// attacker is the one its combat record is immune to, without reaction
// parameters, while attacking when their attack lock is negative, when the
// attacker threatened it within the last 30 units, or without either flag.
// Otherwise the combat meter gains its hit gain and the guard-break path
// (flag 0x2) or the evade path (flag 0x1) runs.
void ENEMY_ReactToIncomingAttack(Instance* enemy, const EnemyAttackAnnouncement& attack);

// The evade move: with an evade size of at least 1, a spot is searched and
// the guard state starts the move to it with the parameters' guard response
// value. True when the move started.
bool ENEMY_TryEvade(Instance* enemy, Instance* attacker, const EnemyReactionParams* params, float angle,
                    int32_t variant);

// Caught by a grapple: with fall data (the grapple component), the grapple
// flag of its state requests is set and "GrappledTugged" is requested with
// {grappler, value}; then the enemy makes sure it senses the grappler.
void ENEMY_OnGrappled(Instance* enemy, Instance* grappler, uintptr_t value);

// The attacking test of the attack lock: "Attack", "AttackTurn" or "Fire" on
// the main layer, or a finish pending there.
bool ENEMY_IsAttacking(const Instance* enemy);
