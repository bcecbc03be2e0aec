// Which attack an enemy means to make next: the attack request CloseCombat
// and RangedCombat keep and refresh, the weighted draws that fill it (among
// the melee definitions whose conditions hold, or among the ranged attack
// positions whose firing arc holds the target) and the scoring and markup
// tests behind the melee draw. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyAttackDef;
struct EnemyAttackList;
struct EnemyTarget;
struct MarkupItem;

struct AttackRequest {
    static constexpr int16_t kNoMarker = -666;
    // Where the chosen entry's cooldown lives in the enemy's table: these
    // bases plus the entry's index in its list.
    static constexpr int32_t kRangedSlotBase = 6;
    static constexpr int32_t kMeleeSlotBase = 61;

    bool ranged = false;                          // set once, for RangedCombat's
    Instance* owner = nullptr;
    const EnemyAttackDef* definition = nullptr;   // null: nothing chosen
    int32_t attackSlot = 0;
    int16_t marker = kNoMarker;                   // the target bone or marker the attack aims at
    GameTime retryTime{};                         // once passed, the choice is made again
};

// Nothing chosen, retry at once; `ranged` and `owner` stay.
void ClearAttackRequest(AttackRequest& request);

// The combat branches' per-evaluation step: reserve a place around the
// target instance first, then choose again when due (a ranged request every
// time), then ask for the chosen attack's combat slot.
void UpdateAttackRequest(Instance* instance, AttackRequest& request);

// The weighted draw over `list` (null: the enemy's melee attack list). A
// drawn entry that is still cooling passes the draw on to the entries after
// it. The request's retry time is set whether or not an attack was found.
bool ChooseMeleeAttack(Instance* instance, AttackRequest& request, const qel::Vector3& enemyPosition,
                       const qel::Vector3& targetPoint, bool currentFlag, bool checkArc,
                       const EnemyAttackList* list = nullptr);

struct MeleeAttackScore {
    int32_t weight = 0;
    int16_t marker = AttackRequest::kNoMarker;
};
// The definition's weight when every condition for choosing it holds, else
// 0; `currentFlag` asks for the attack already held.
MeleeAttackScore ScoreMeleeAttack(Instance* instance, const EnemyAttackDef* definition, bool currentFlag,
                                  bool checkArc);

// A markup mask pair: the volume must not match mask A; mask B then admits it
// when it restricts nothing, else when the volume matches it.
bool MarkupMaskAllows(const MarkupItem* volume, uint32_t maskA, uint32_t maskB);
bool MarkupMaskMatches(const MarkupItem* volume, uint32_t mask);

// The weighted draw over the ranged attack positions whose group is the
// enemy's stance group and whose firing arc from `position` facing
// `rotation` holds `targetPoint`.
bool ChooseRangedAttack(Instance* instance, const qel::Vector3& position, const qel::Vector3& rotation,
                        const qel::Vector3& targetPoint, AttackRequest& request);

// Whether the held choice should be made again.
bool ShouldRechooseAttack(Instance* instance, const EnemyTarget& target, const AttackRequest& request);

// The enemy's stance group: 1 while crouched, else 0.
int32_t ENEMY_StanceGroup(const Instance* instance);
