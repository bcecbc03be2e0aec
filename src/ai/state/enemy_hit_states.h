// The hit reactions on the main layer ("Hit") and beside it ("MoveHit"),
// and the stunned hold ("Stunned"), with the reaction choice they share
// with the melee-move states. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"
#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

class EnemyState;
struct EnemyStateSwitchRequest;
struct EnemyHitRecord;
struct Instance;

// The enemy's hit-reaction record: the query-396 record, the nap record
// while it naps, the alternate one in reaction mode 1, the running melee
// attack's own record, else the default one. Null for no enemy.
const EnemyHitReactionDef* ENEMY_GetHitReactionData(const Instance* instance);
bool ENEMY_IsInNap(const Instance* instance);
bool ENEMY_IsInMeleeAttackState(const Instance* instance);

// The reaction for a hit from `direction` (in the world; it is taken into
// the enemy's frame): the entry, whether it knocks down, the animation,
// whether it may be cut short and the direction code (1 front, 3 side A,
// 5 back, 7 side B). `key` is not used.
struct HitReactionChoice {
    const AnimRef* anim = nullptr;
    const EnemyHitReactionEntry* entry = nullptr;
    uint8_t entryResult = 0;
    uint8_t interrupt = 0;
    int32_t direction = 1;
};
void ENEMY_ChooseHitReaction(HitReactionChoice& out, const EnemyHitRecord& hit, uint8_t hitKey,
                             const qel::Vector3& direction, const EnemyHitReactionDef* reaction, Instance* instance,
                             int32_t key);

namespace enemy_hit {
void HitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void HitUpdate(Instance* instance, int32_t layer);
bool HitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void HitExit(Instance* instance, int32_t layer);
int32_t HitRequestPriority(Instance* instance, int32_t layer, const EnemyState* requested);
bool HitQuery(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId);

void MoveHitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload);
void MoveHitUpdate(Instance* instance, int32_t layer);
bool MoveHitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message);
void MoveHitExit(Instance* instance, int32_t layer);
bool MoveHitCanRunOnLayer(Instance* instance, int32_t layer);
bool MoveHitAllowsLayerChange(Instance* instance, int32_t layer);

void StunnedEnter(Instance* instance, int32_t layer);
void StunnedUpdate(Instance* instance, int32_t layer);
}  // namespace enemy_hit
