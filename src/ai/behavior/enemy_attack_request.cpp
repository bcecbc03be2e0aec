/*
 * Keeps an enemy's attack request up to date: it weighs attack definitions against the current
 * situation, draws one by weight and reserves the slots for it. UpdateAttackRequest drives the
 * sequence: the target slot comes first, then ShouldRechooseAttack decides whether a melee choice
 * still holds, then a choice is made and a combat slot is requested for it. Melee entries go
 * through ScoreAt, where one failed condition rules an entry out; ranged entries are matched by
 * stance group, weight and arc. The request carries the choice from one update to the next.
 */
#include "ai/behavior/enemy_attack_request.h"

#include <cmath>

#include "ai/behavior/enemy_attack_origin.h"
#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_marker_lists.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/target_slot_manager.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/player_tuning.h"

namespace {

constexpr int32_t kQueryMarkupVolume = 328;
constexpr int32_t kQueryTargetPosture = 326;
constexpr int32_t kQueryMarkerAnswers = 367;
constexpr float kDegreesPerRadian = 57.2957763671875f;
// Without attack timing a choice holds this long.
constexpr float kDefaultRetryDelay = 90.0f;
// Aim modes of the target point: 0 the sensed bones, 2 the instance.
constexpr int32_t kAimBones = 0;
constexpr int32_t kAimInstance = 2;

const EnemyAttackList* MeleeList(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyAttackList>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotMeleeAttacks);
}

const EnemyAttackDef* ListEntry(const EnemyAttackList& list, uint32_t i) { return list.entries.Get()[i].Get(); }

// The enemy's tilt from upright in degrees.
float TiltDegrees(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Vector3 up;
    qel::Matrix4TransformVector(up, m, qel::kWorldUp);
    float c = qel::Vector3Dot(up, qel::kWorldUp);
    // Rounding can push the product just past 1, where acos gives NaN and the tilt range would
    // turn away even an upright enemy. Upright gives a product of 1 and 0 degrees, lying flat a
    // product of 0 and about 90.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c) * kDegreesPerRadian;
}

MeleeAttackScore ScoreAt(Instance* instance, const EnemyAttackDef* def, bool currentFlag, bool checkArc,
                         const qel::Vector3& enemyPosition, const qel::Vector3& targetPosition) {
    MeleeAttackScore none;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 1.
    if (block == nullptr || def == nullptr || !block->targeting.current.IsValid()) return none;
    // The same definition can be open to one pass and closed to the other: currentFlag picks which
    // of the two flags bars it.
    if ((def->flags & (currentFlag ? kAttackNotAsCurrentChoice : kAttackNotAsNewChoice)) != 0) return none;
    Instance* target = block->targeting.current.GetInstance();
    // 2.
    if (target != nullptr) {
        // With both flags set, or neither, no comparison below matches, so the kind of target is
        // not restricted.
        const uint32_t kinds = def->flags & (kAttackNeedsPlayerTarget | kAttackNeedsOtherTarget);
        const bool player = (target->flags & kInstanceFlagPlayer) != 0;
        if (kinds == kAttackNeedsPlayerTarget && !player) return none;
        if (kinds == kAttackNeedsOtherTarget && player) return none;
    }
    // 3.
    const auto* targetVolume =
        target != nullptr ? reinterpret_cast<const MarkupItem*>(INSTANCE_Query(target, kQueryMarkupVolume)) : nullptr;
    const MarkupItem* ownVolume = block->grounding.currentMarkup;
    // Masks 2 and 3 judge the target's volume, 0 and 1 the enemy's own. A target without an
    // instance is judged as standing in no volume.
    if (!MarkupMaskAllows(targetVolume, def->markupMasks[2], def->markupMasks[3])) return none;
    if (!MarkupMaskAllows(ownVolume, def->markupMasks[0], def->markupMasks[1])) return none;
    if ((def->flags & kAttackSameMarkupVolume) != 0 && ownVolume != targetVolume) return none;
    // 4.
    const float tilt = TiltDegrees(instance);
    if (!(tilt >= def->tiltMin && tilt <= def->tiltMax)) return none;
    // 5.
    int16_t marker = AttackRequest::kNoMarker;
    const int16_t listId = AttackMarkerListId(*def);
    if (listId != -1 && target != nullptr) {
        // An id for which no list is found sets no condition, while a list that is found must get
        // an answer, so an empty one rules the attack out. The first marker answered is the one
        // kept, which makes the order in the list matter.
        if (const EnemyMarkerList* list = ENEMY_FindMarkerList(instance, listId)) {
            bool answered = false;
            for (uint32_t i = 0; i < list->count && !answered; ++i) {
                EnemyMarkerQuery query{list->markers[i], list->flags};
                if (INSTANCE_QueryWithData(target, kQueryMarkerAnswers, reinterpret_cast<uintptr_t>(&query)) != 0) {
                    marker = list->markers[i];
                    answered = true;
                }
            }
            if (!answered) return none;
        }
    }
    // 6.
    if (def->groupId != ENEMY_StanceGroup(instance)) return none;
    // Without a target instance there is nobody to ask and the test is passed over. With both
    // flags set, either answer hits one of them, so such an attack is never open against a target
    // instance.
    if ((def->flags & (kAttackNotWhenTarget326Clear | kAttackNotWhenTarget326Set)) != 0 && target != nullptr) {
        if (INSTANCE_Query(target, kQueryTargetPosture) == 0) {
            if ((def->flags & kAttackNotWhenTarget326Set) != 0) return none;
        } else if ((def->flags & kAttackNotWhenTarget326Clear) != 0) {
            return none;
        }
    }
    // 7.
    bool atCover = false;
    // Only the cover flag is wanted here. The returned origin is dropped, and the arc and speed
    // test below works from the caller's enemyPosition.
    GetAttackOrigin(instance, def, targetPosition, &atCover);
    if ((def->flags & (atCover ? kAttackNotAtCover : kAttackNotOutsideCover)) != 0) return none;
    // 8.
    if (!IsAttackApplicable(instance, enemyPosition, targetPosition, def, checkArc)) return none;
    // 9.
    if ((def->flags & (kAttackNotWithinReach | kAttackNotBeyondReach)) != 0) {
        float radius = 0.0f;
        float height = 0.0f;
        ENEMY_GetReach(instance, radius, height);
        const bool within = block->targeting.IsTargetWithinReach(radius, height);
        if ((def->flags & (within ? kAttackNotWithinReach : kAttackNotBeyondReach)) != 0) return none;
    }
    // The weight is handed on as it stands, even when 0 or negative; ChooseMeleeAttack leaves such
    // entries out of its draw.
    return MeleeAttackScore{def->weight, marker};
}

// Matching entries only: a type test, or "no volume" for the bits that admit
// one.
bool TypeIs(const MarkupItem* volume, int32_t type) {
    return volume != nullptr && MarkupItem::GetMarkupType(volume) == type;
}

}  // namespace

// Resets the choice but leaves the ranged field alone, so a cleared request stays of the same
// kind.
void ClearAttackRequest(AttackRequest& request) {
    request.retryTime = GameTime{};
    request.definition = nullptr;
    request.attackSlot = 0;
    request.marker = AttackRequest::kNoMarker;
}

int32_t ENEMY_StanceGroup(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->crouched != 0 ? 1 : 0;
}

bool MarkupMaskMatches(const MarkupItem* volume, uint32_t mask) {
    if ((mask & 0x1) != 0) return true;
    if ((mask & 0x2) != 0 && (volume == nullptr || TypeIs(volume, 15))) return true;
    // This bit cuts off all tests after it: mask 0x14 fails for a type 13 volume that 0x10 alone
    // would match. Mask 0x6 still matches when there is no volume, because 0x2 was tested before.
    if ((mask & 0x4) != 0) return false;
    if ((mask & 0x8) != 0 && (volume == nullptr || TypeIs(volume, 14))) return true;
    struct Bit {
        uint32_t bit;
        int32_t type;
    };
    static constexpr Bit kTypes[] = {{0x10, 13}, {0x20, 12}, {0x40, 11}, {0x80, 9}, {0x100, 8}, {0x200, 7}, {0x1000, 1}};
    for (const Bit& b : kTypes)
        if ((mask & b.bit) != 0 && TypeIs(volume, b.type)) return true;
    if ((mask & 0x400) != 0 && volume != nullptr && MARKUP_IsHorizontalEnough(volume)) return true;
    if ((mask & 0x800) != 0 && volume != nullptr && MARKUP_IsVerticalEnough(volume)) return true;
    return false;
}

// The first mask excludes and the second requires, so exclusion wins when a volume matches both.
bool MarkupMaskAllows(const MarkupItem* volume, uint32_t maskA, uint32_t maskB) {
    if (MarkupMaskMatches(volume, maskA)) return false;
    // A second mask of 0, or one with 0x4 and neither of the two low bits, can match nothing and
    // would bar every volume, so it is read as no requirement. Mask 0x10 does require something: a
    // type 13 volume passes, standing in no volume does not.
    const bool restrictsNothing = (maskB & 0x3) == 0 && ((maskB & 0x4) != 0 || (maskB & 0x1FF8) == 0);
    if (restrictsNothing) return true;
    return MarkupMaskMatches(volume, maskB);
}

MeleeAttackScore ScoreMeleeAttack(Instance* instance, const EnemyAttackDef* definition, bool currentFlag,
                                  bool checkArc) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return MeleeAttackScore{};
    return ScoreAt(instance, definition, currentFlag, checkArc, instance->position,
                   block->targeting.current.GetPosition());
}

bool ChooseMeleeAttack(Instance* instance, AttackRequest& request, const qel::Vector3& enemyPosition,
                       const qel::Vector3& targetPoint, bool currentFlag, bool checkArc, const EnemyAttackList* list) {
    if (list == nullptr) list = MeleeList(instance);
    bool chosen = false;
    if (list != nullptr && list->count > 0) {
        // Weights are object data: a negative one counts as 0 and the sum is
        // kept in 64 bits, so the draw always lands inside the list.
        constexpr uint32_t kMaxScored = 256;
        const uint32_t n = list->count < kMaxScored ? list->count : kMaxScored;
        MeleeAttackScore scores[kMaxScored];
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            scores[i] = ScoreAt(instance, ListEntry(*list, i), currentFlag, checkArc, enemyPosition, targetPoint);
            if (scores[i].weight > 0) sum += static_cast<uint64_t>(scores[i].weight);
        }
        if (sum > 0) {
            // The draw lies in 0 to sum - 1. Weights 10, 0 and 30 give a sum of 40: draws 0 to 9
            // fall to the first entry, 10 to 39 to the third.
            const uint64_t r = qel::GlobalRandomGenerator().Next() % sum;
            uint64_t running = 0;
            for (uint32_t i = 0; i < n; ++i) {
                // An entry that scored nothing is no choice, even where the
                // draw is passed on to it.
                if (scores[i].weight <= 0) continue;
                running += static_cast<uint64_t>(scores[i].weight);
                if (running <= r) continue;
                const int32_t slot = AttackRequest::kMeleeSlotBase + static_cast<int32_t>(i);
                // An entry on cooldown still counted in the sum, and its draw goes to the next
                // scored entry that is ready. When no later one is, nothing is picked, as the walk
                // does not return to the start.
                if (EnemyCombat_GetAttackCooldown(instance, slot).IsAfterNow()) continue;
                request.definition = ListEntry(*list, i);
                request.attackSlot = slot;
                request.marker = scores[i].marker;
                chosen = true;
                break;
            }
        }
    }
    const EnemyAttackTiming* timing = ENEMY_GetAttackTiming(instance);
    const float delay = timing == nullptr                ? kDefaultRetryDelay
                        : chosen                        ? timing->retryAfterChoice
                                                        : timing->retryAfterNone;
    request.retryTime = g_enemyTime;
    request.retryTime.Add(delay);
    // This tests the request and not the draw: a definition kept from an earlier choice gives true
    // even when nothing new was drawn.
    return request.definition != nullptr;
}

bool ChooseRangedAttack(Instance* instance, const qel::Vector3& position, const qel::Vector3& rotation,
                        const qel::Vector3& targetPoint, AttackRequest& request) {
    const auto* list =
        ENEMY_FindComponentAs<EnemyRangedAttackList>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotRangedAttacks);
    if (list == nullptr) return false;
    qel::Matrix4 orientation;
    qel::Matrix4BuildRotationZYX(orientation, rotation);
    const int32_t group = ENEMY_StanceGroup(instance);
    const auto entries = list->entries.Get();
    // Negative weights count as 0 and the sum is 64-bit (see the melee draw).
    uint64_t sum = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const EnemyAttackDef* def = entries[i].Get();
        if (def == nullptr || def->groupId != group || def->weight <= 0) continue;
        if (IsTargetInArc(position, orientation, targetPoint, def->arc)) sum += static_cast<uint64_t>(def->weight);
    }
    // A remainder by 0 is undefined, and returning here leaves the request as it was.
    if (sum == 0) return false;
    // The walk takes off the weight of every entry, matching or not, so a
    // non-matching entry before a matching one can be the one chosen.
    int64_t r = static_cast<int64_t>(qel::GlobalRandomGenerator().Next() % sum);
    for (uint32_t i = 0; i < list->count; ++i) {
        const EnemyAttackDef* def = entries[i].Get();
        if (def == nullptr) continue;
        r -= def->weight > 0 ? def->weight : 0;
        if (r > 0) continue;
        request.definition = def;
        request.attackSlot = AttackRequest::kRangedSlotBase + static_cast<int32_t>(i);
        request.marker = AttackRequest::kNoMarker;
        return true;
    }
    return false;
}

bool ShouldRechooseAttack(Instance* instance, const EnemyTarget& target, const AttackRequest& request) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return true;
    const CombatSlotReservation& slots = block->combat.slotRequest;
    // A usable slot of class 0 pins the choice even when the retry time has run out or the attack
    // is on cooldown, so this test has to come before those.
    if (slots.CanUse(target.GetInstance()) && slots.slotClass == 0) return false;
    if (!request.retryTime.IsAfterNow()) return true;
    if (EnemyCombat_GetAttackCooldown(instance, request.attackSlot).IsAfterNow()) return true;
    // An empty request is chosen again even while its retry time still lies ahead.
    if (request.definition == nullptr) return true;
    qel::Vector3 point;
    if (!block->targeting.GetTargetPoint(point, kAimInstance)) point = target.GetPosition();
    // While the Close behaviour is active the arc is left out, so a target outside it does not
    // force a new choice.
    const bool checkArc = !block->behaviorContext.IsBehaviorActive(EnemyBehavior_Close::s_typeId);
    return !IsAttackApplicable(instance, instance->position, point, request.definition, checkArc);
}

void UpdateAttackRequest(Instance* instance, AttackRequest& request) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 1.
    if (block == nullptr || !block->targeting.current.IsValid()) return;
    Instance* target = block->targeting.current.GetInstance();
    EnemyCombat& combat = block->combat;
    // 2.
    if (target != nullptr) {
        // In state 1 the target slot is still being waited for, and the request stays untouched
        // until that is settled.
        if (combat.reservation.state == 1) return;
        // Reserve is called only without a grant for this target. When it succeeds the update goes
        // on in the same call; when it fails, no attack is chosen this time.
        if (!combat.reservation.IsGrantedFor(target) &&
            !combat.reservation.Reserve(target, 1, instance->position, true))
            return;
    }
    // 3.
    const bool slotsInUse = target != nullptr && combat.slotRequest.CanUse(target);
    // Both flags are read before the choice and used again in step 5. That step reserves only when
    // nothing is pending and the slot is not already held for this definition and target, so an
    // unchanged choice is not reserved twice.
    const bool slotPending = combat.slotRequest.state == CombatSlotReservation::kPending;
    // 4.
    if ((request.ranged || ShouldRechooseAttack(instance, block->targeting.current, request)) &&
        !(slotsInUse && slotPending)) {
        // Ranged requests get here on each update without a pending slot in use, melee ones only
        // when the current choice no longer holds. Staying out during a pending reservation keeps
        // the definition from changing while its slot is awaited.
        qel::Vector3 point;
        if (request.ranged) {
            if (!block->targeting.GetTargetPoint(point, kAimBones)) point = block->targeting.current.GetPosition();
            if (!ChooseRangedAttack(instance, instance->position, instance->rotation, point, request))
                ChooseRangedAttack(instance, instance->position, instance->rotation, point, request);
        } else {
            if (!block->targeting.GetTargetPoint(point, kAimInstance)) point = block->targeting.current.GetPosition();
            // The first pass applies the flag for current choices, the second the one for new
            // choices. The second runs only while the request still has no definition, so it
            // cannot replace what the first one drew.
            if (!ChooseMeleeAttack(instance, request, instance->position, point, true, true))
                ChooseMeleeAttack(instance, request, instance->position, point, false, true);
        }
    }
    // 5.
    if (slotsInUse && request.definition != nullptr && !slotPending &&
        !combat.slotRequest.IsHeldFor(request.definition, target))
        combat.slotRequest.Reserve(request.definition, target, -1);
}
