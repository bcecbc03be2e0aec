// What every enemy combat state shares: requests, how a contact turns into
// damage, the attack volumes, the cooldowns an attack leaves, follow-ups,
// arcs, turning and looking, the aim line and the short melee scoot. All on
// the enemy instance; nothing here holds state of its own. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

class EnemyState;
struct ContactPoint;
struct Instance;

// ---- requests ----

// A main-layer request without payload / by registered name.
bool ENEMY_RequestState(Instance* instance, const EnemyState* state, int32_t mode);
bool ENEMY_RequestStateByName(Instance* instance, const char* name, int32_t mode);
// A request on `layer` with a get-up payload.
bool ENEMY_RequestGetup(Instance* instance, int32_t layer, const char* state, const EnemyGetupSwitchData& payload,
                        int32_t mode);
// The layer finished and the behaviours told that the state ended by itself.
void ENEMY_FinishStateLayer(Instance* instance, int32_t layer);

// ---- damage ----

// Damage to the victim's health component (nothing without one or for an
// amount not above 0, NaN included): kind 2 with the kill flag, the amount
// truncated and held inside the int32 range, the attacker as source, the
// heading the attacker's yaw plus the offset, the push vector; a hold time
// whose magnitude is above 2^-23 makes it mode 2 with a repeat delay of the
// hold in milliseconds (-1 for a negative hold). Returns 0.
int32_t ENEMY_DealDamage(Instance* attacker, Instance* victim, float amount, int32_t damageType,
                         float headingOffsetDeg, const qel::Vector3& push, float holdSeconds, bool kill);
// Both damage entries of the definition, scaled.
void ENEMY_ApplyAttackDamage(Instance* attacker, Instance* victim, const EnemyAttackDef* definition, float scale);
// A contact of the attack with `victim`: nothing for a kind-3 attack; the
// current target is damaged while the data's target-hit flag is clear, any
// other instance once (the hit list). A counted hit raises the definition's
// hit event on the attacker, sends 276 when the definition asks and lists
// the victim; a victim that is the target sets data flags 1 and 4. Returns
// the current target.
Instance* ENEMY_ApplyAttackHit(Instance* attacker, Instance* victim, EnemyAttackData& data, float scale);
// The contact message of the attack states (its data the touched instance):
// the hit on it with the current target's damage scale.
void ENEMY_HandleAttackContact(Instance* instance, EnemyAttackData& data, Instance* touched);

// ---- attack volumes ----

// Every kind-9 collision primitive whose identifier byte is `identifier`
// (all of them for a negative one) has bit 0 of its bits set or cleared.
void ENEMY_SetModelPrimitiveEnabled(Instance* instance, int32_t identifier, bool on);
// The definition's primitives, then its physics shapes (the first attached
// shape of each index; an index the enemy has not is skipped), on or off.
void ENEMY_SetAttackVolumes(Instance* instance, const EnemyAttackDef* definition, bool on);
void ENEMY_SetMoveAttackVolumes(Instance* instance, const EnemyMoveAttackDef* definition, bool on);

// ---- cooldowns, follow-ups and the end ----

// With useAlternate each value is replaced by its alternate unless that is
// -1; then the slot's entry and the shared next-attack time (now + shared).
void ENEMY_ApplyAttackCooldowns(Instance* instance, int32_t attackSlot, bool useAlternate, int32_t first,
                                int32_t firstAlt, int32_t shared, int32_t sharedAlt, int32_t second, int32_t secondAlt);
// The cooldowns of the attack family's data / of the upper-body family's.
void ENEMY_ApplyAttackDataCooldowns(Instance* instance, const EnemyAttackData& data);
void ENEMY_ApplyMoveAttackDataCooldowns(Instance* instance, const EnemyMoveAttackData& data);
// The definition's follow-up ("Attack" for the first ranged one, else
// "MeleeAttack" for the melee one), requested while the first target is
// valid, with message 227 to the attack behaviours. A melee follow-up first
// reserves its combat slot when the enemy uses slots for that target; a
// refused slot answers false.
bool ENEMY_ChainFollowUpAttack(Instance* instance, const EnemyAttackData& data);
// The follow-up when the definition has no finish time (true when chained);
// otherwise "FinishAttack" is requested (false).
bool ENEMY_EndAttack(Instance* instance, const EnemyAttackData& data);

// ---- arcs and turning ----

// The arc's distance, height and heading bounds for a point at horizontal
// distance d, local height h and heading (radians, -pi..pi).
bool ArcRangeTest(const AttackArc& arc, float d, float h, float heading);
// The target point seen in the frame of `position` and `orientation` (its
// axis rows) lies in the arc.
bool IsTargetInArc(const qel::Vector3& position, const qel::Matrix4& orientation, const qel::Vector3& target,
                   const AttackArc& arc);
// The current target struck when it lies in the definition's arc from the
// enemy's placement (after the aim query).
void ENEMY_HitTargetIfInArc(Instance* instance, EnemyAttackData& data);
// A contact report of the enemy's target pushing back: the contacts it
// names, each between two geometries with bodies.
struct EnemyContactReport {
    Instance* reporter = nullptr;
    const ContactPoint* contacts = nullptr;
    int32_t count = 0;
};
bool ENEMY_TargetPushesBack(Instance* instance, const EnemyContactReport& report);
void ENEMY_TurnTowardPoint(Instance* instance, const qel::Vector3& point, float degreesPerUnit, float yawOffset);
// The middle of the definition's turn-facing range, in radians, -pi..pi.
float ArcMiddleAngle(const EnemyAttackDef* definition);

// ---- looking and aiming ----

// The held weapon hears queries 51, 55 and 58; the point becomes the
// secondary or the primary look point.
void ENEMY_SetLookTarget(Instance* instance, const qel::Vector3& point, bool secondary);
// With a current target: the primary look point is the aim point when the
// aim query succeeds, else the first target's position.
void ENEMY_LookAtAttackTarget(Instance* instance, const EnemyAttackData& data);
// The aim line of a laser-sighted weapon from the weapon (or the aim bone)
// toward the aim point, jittered by the spread; true when it hits a geometry
// of the target instance. The weapon hears 443 with the line's end.
bool ENEMY_TraceAimLine(Instance* instance, const qel::Vector3& aimPoint, const Instance* targetInstance,
                        float spreadDeg, float pitchOffset);
// The direction turned by a random roll about itself and a random tilt of
// up to angleDeg away from it.
qel::Vector3 RandomDirectionInCone(const qel::Vector3& direction, float angleDeg);

// ---- melee movement ----

// A step toward the point, written straight to the position, stopping
// stopDistance short of it and no longer than speed x the update interval.
void ENEMY_ScootTowardPoint(Instance* instance, const qel::Vector3& point, float speed, float stopDistance);
