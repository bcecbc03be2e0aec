// The attack and target queries the behaviours share: the combat idle
// data, how long a sense may stay lost, how near the target stands, whether
// an attack fits the target's speed, and the sidestep request.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"

struct Instance;
class EnemySense;

// The idle record for `idleMode` (1 ranged, 2 close combat, 0 none): in a
// combat branch the close-combat timing's idle set for it (mode 1 the second,
// mode 2 the first) gives its taunt idle while the target stands in front
// within the taunt distance, else its waiting idles while the target-slot or
// the combat-slot reservation is pending, else its default; otherwise (or
// when the set has no such record) the enemy's idle data; null without one.
const EnemyIdleAnimRecord* GetCombatIdleData(int32_t idleMode, const Instance* instance);

// Now lies past the sense's last sighting plus the larger of twice its hold
// time and the sense data's lost time (300 without sense data). False for
// null.
bool EnemySense_IsLostTooLong(const EnemySense* sense);
// The same memory end still lies after now (at the end itself the sense is
// neither lost too long nor seen recently). False for null.
bool EnemySense_IsSeenRecently(const EnemySense* sense);

// The enemy is an enemy, its target instance exists and answers query 350
// with non-zero, and stands within `distance` inside the enemy's forward
// cone (a cosine of 0.5: 60 degrees to each side).
bool IsTargetInFrontWithin(const Instance* instance, float distance);

// How far the enemy reaches without moving: its navigation settings'
// tolerances across and along the up axis (0 without them).
void ENEMY_GetReach(const Instance* instance, float& radius, float& height);

// The Sidestep behaviour's request: beside the target on a free sector of a
// granted target slot, else along a clear probed direction; "Sidestep" with
// {target, left, sidestep data}. In the probed case the left flag follows the
// side the probe chose. True when the state machine took the request.
bool RequestSidestep(Instance* instance);

struct EnemyAttackDef;
namespace qel {
struct Vector3;
}

// Whether the attack can be made at the target point from the enemy's
// position: inside the attack's arc (when `checkArc`), and the target's
// speed toward or away from the enemy inside the definition's band for that
// case (a band whose bounds are reversed admits nothing).
bool IsAttackApplicable(const Instance* instance, const qel::Vector3& enemyPosition, const qel::Vector3& targetPoint,
                        const EnemyAttackDef* definition, bool checkArc);
