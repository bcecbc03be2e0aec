// What an enemy does when damage lands: it tells its behaviours and states,
// alerts its neighbours to the attacker, barks, chooses the hit reaction of
// its data and plays it as a ragdoll, an animation event, a launch, a death
// or a hit state. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_hit_record.h"
#include "ai/enemy_object_data.h"

struct Instance;
namespace qel {
struct DamageCallbackData;
}

// The flags the damage callback hands the reaction: bit 0 runs the death
// handling when no reaction was requested; bit 1 lets a reaction end in the
// death handling when the damage left the enemy without health.
inline constexpr uint32_t kHitDataDeathCheck = 0x1;
inline constexpr uint32_t kHitDataDeathFlag = 0x2;
inline constexpr uint32_t kHitDataDefault = kHitDataDeathCheck | kHitDataDeathFlag;

// The messages of the reaction: the hit to the behaviours and states (a
// DamageMessageData, as every sender of 285 gives it), the ambush to the
// other enemies ({enemy, player}) and the enemy that was hit.
inline constexpr int32_t kEnemyMessageHit = 285;
inline constexpr int32_t kEnemyMessageAmbush = 222;
inline constexpr int32_t kEnemyMessageEnemyHit = 245;
struct EnemyAmbushNotice {
    Instance* enemy = nullptr;
    Instance* player = nullptr;
};

// The enemy's hit reactions (+236) from its current set onward, or null.
const EnemyHitReactionDef* GetHitReactionSet(const Instance* enemy);
const EnemyHitFilter* GetHitFilter(const Instance* enemy);

// The bone group of a hit: -bone for a negative bone, else the bone's group
// in the set's bone table; 255 for a bone past the table or without a set.
uint8_t ENEMY_HitBoneGroup(const EnemyHitReactionDef* set, int32_t bone);

// The entry for the hit into `outEntry`: the default one for a forced hit;
// else the last bone-specific entry that passes the damage kind, the angle
// band, the damage range and the bone group, or, without one, the first
// generic entry that passes the first three. Null when none passes or
// without a record. Returns 1 when the entry knocks the enemy down.
uint8_t ENEMY_SelectHitReactionEntry(const EnemyHitReactionEntry*& outEntry, const EnemyHitRecord& hit,
                                     const EnemyHitReactionDef* record, const Instance* enemy);

// "heavy hit" for damage kinds 3 and 8, "explosion" for 7 and 10, else
// "light hit".
const char* ENEMY_HitBarkName(int32_t damageKind);

// sqrt(gravity x distance / sin(2 x elevation)) into `speed`; false when
// sin(2 x elevation) is not positive.
bool ENEMY_LaunchSpeed(float gravity, float distance, float elevation, float& speed);

// The reaction to a damage (the damage callback's), `allowReaction` false
// while a grapple pulls the enemy. True when a reaction was requested (a
// ragdoll, an animation event, a launch, a death or a hit state).
bool ENEMY_HandleDamage(Instance* enemy, const qel::DamageCallbackData& damage, bool allowReaction, uint32_t data);
