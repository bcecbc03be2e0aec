// The state code's reactions the enemy's message callback starts: pushes an
// attached enemy hands to what holds it, the stagger and panic reactions,
// the combat move's test and start, the fall and vault requests, and the
// damage modifier table. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct EnemyDamageModifierTable;
struct EnemyThreatReactionComponent;
struct EnemyVaultMessage;

// A push or impulse that reaches an enemy attached to something: the first
// holder up the attachment chain that is not itself an attached enemy takes
// it, an enemy in its push accumulator, anything else on its rigid body
// (woken; the impulse along `direction` at `length` times the push factor).
// Nothing without a holder or for values that are not finite.
void ENEMY_AttachedPush(Instance* instance, const qel::Vector3& point, const qel::Vector3& impulse);
void ENEMY_AttachedImpulse(Instance* instance, const qel::Vector3& vector, const qel::Vector3& direction, float length);
// The stagger: "Hit" from `hitter` with the enemy's hit-reaction record, the
// threat reaction's panic (`component`, as the panic record) left for the
// hit's end. False for a dying enemy or a refused request.
bool ENEMY_StartStaggerReaction(Instance* instance, Instance* hitter, const EnemyThreatReactionComponent* component);
// The panic a threat starts (`heading` toward it, radians), by the panic
// record's chances (ENEMY_TryPanicReaction); while a hit runs it waits for
// the hit's end. True when a panic state was requested or left waiting.
bool ENEMY_StartPanicReaction(Instance* instance, Instance* threat, const EnemyThreatReactionComponent* component,
                              float heading);
// Whether the combat move (an EnemyCombatMoveComponent) may throw the
// enemy now: not while attached or already falling, nor while dying when
// the move's flag 0x2 forbids it.
bool ENEMY_CombatMoveTest(Instance* instance, const void* combatMove);
// The combat move throws the enemy along `motion`: a remote copy flies it
// as its peer's launch, any other enemy falls ("Fall", backwards when the
// motion points behind it). False for a motion that is not finite.
bool ENEMY_StartCombatMove(Instance* instance, const qel::Vector3& motion, const void* combatMove, bool remote);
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
EnemyVaultMessage* VaultRecord_Create(Instance* instance, Instance* vaulter, const qel::Vector3& first,
                                      const qel::Vector3& second, float amount, int32_t word1, int32_t word2,
                                      const void* pointer);
// The vault record a paired-move request (message 192) gives its partner:
// the player vaults, the partner turns on the spot to the facing the player
// gives it (the player's own goal position is where the player stands, not
// the partner) over the blend time, keyed by the move's kind. Null when the
// request names another partner or the ring gives no space.
struct PairedMoveData;
EnemyVaultMessage* ENEMY_VaultRecordFromPairedMove(Instance* instance, const PairedMoveData& request);

// Whether damage of `damageType` lets the enemy regenerate instead of dying
// (`flag` the caller's mode). Least form: no enemy regenerates yet.
bool ENEMY_CanRegenerate(const Instance* instance, int32_t damageType, int32_t flag);
// The damage modifier table the enemy's hit-reaction record (its state data
// in the component chain) names; null for no enemy, no record or no table:
// damage is not scaled.
const EnemyDamageModifierTable* ENEMY_GetDamageModifierTable(const Instance* instance);
