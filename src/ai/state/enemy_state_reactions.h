// The state code's reactions the enemy's message callback starts: the
// attached push and impulse, the stagger and panic reactions, the combat
// move's test and start, and the fall and vault requests. Least forms: the
// reactions are not built yet, so each does the least that is sound (the
// pushes reach no parent, no stagger, panic or combat move starts, the vault
// request hands on the record as it comes). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct EnemyDamageModifierTable;
struct EnemyThreatReactionComponent;
struct EnemyVaultMessage;

void ENEMY_AttachedPush(Instance* instance, const qel::Vector3& point, const qel::Vector3& impulse);
void ENEMY_AttachedImpulse(Instance* instance, const qel::Vector3& vector, const qel::Vector3& direction, float length);
void ENEMY_StartStaggerReaction(Instance* instance, Instance* hitter, const EnemyThreatReactionComponent* component);
// The panic reaction, with the heading toward the threat (radians).
void ENEMY_StartPanicReaction(Instance* instance, float heading);
bool ENEMY_CombatMoveTest(Instance* instance, const void* combatMove);
void ENEMY_StartCombatMove(Instance* instance, const qel::Vector3& motion, const void* combatMove, bool remote);
// "Fall" starting at `velocity` with the fall variant, the gravity override
// (used when `gravityOverridePresent` is 1) and an animation to play instead
// of the fall data's (null: none); true when the request was taken.
struct AnimRef;
bool ENEMY_RequestFall(Instance* instance, const qel::Vector3& velocity, int32_t variant, int32_t gravityOverridePresent,
                       float gravityOverride, const AnimRef* anim = nullptr);
// "Vaulted" with the record's pose, time, words and move record;
// nothing for an instance with a network controller or a record naming
// another instance.
bool ENEMY_RequestVaulted(Instance* instance, const EnemyVaultMessage& record, int32_t callerFlag);
// A vault record in the scratch ring (good until the ring wraps, so for the
// messages posted this frame), its fields as given; null when the ring
// gives no space.
EnemyVaultMessage* VaultRecord_Create(Instance* instance, int32_t value, const qel::Vector3& first,
                                      const qel::Vector3& second, float amount, int32_t word1, int32_t word2,
                                      const void* pointer);

// Whether damage of `damageType` lets the enemy regenerate instead of dying
// (`flag` the caller's mode). Least form: no enemy regenerates yet.
bool ENEMY_CanRegenerate(const Instance* instance, int32_t damageType, int32_t flag);
// The damage modifier table of the enemy's state data; null: the state data
// records are not built, so damage is never scaled.
const EnemyDamageModifierTable* ENEMY_GetDamageModifierTable(const Instance* instance);
