// The melee behaviours: Melee carries out its CloseCombat ancestor's
// request, MeleeZombie chooses from the second melee list. Both start the
// attack by requesting the attack state; the melee states do the rest.
#include "ai/behavior/enemy_behavior_melee.h"

#include "ai/behavior/enemy_attack_origin.h"
#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_melee_zombie.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/target_slot_manager.h"
#include "core/debug/debug_channel.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

namespace {

// A non-zero answer rules the target out: both places here that ask it refuse the attack on it.
constexpr int32_t kQueryTargetable = 350;
constexpr int32_t kQueryPlayerUnattackable = 46;
constexpr int32_t kMessageMeleeActive = 236;
constexpr int32_t kAimInstance = 2;
// The definition asks for a clear line from the enemy to its target.
constexpr uint32_t kAttackNeedsClearLine = 0x200000;
constexpr uint32_t kClearLineRayFlags = 3;

bool IsPlayer(const Instance* instance) { return (instance->flags & kInstanceFlagPlayer) != 0; }

// The target instance takes attacks now (none: nothing forbids it).
bool TargetAttackable(Instance* target) {
    // With no instance behind the target there is nothing to ask. Query 46 goes to players alone,
    // so a non-player target is judged by query 350 only.
    if (target == nullptr) return true;
    if (INSTANCE_Query(target, kQueryTargetable) != 0) return false;
    return !(IsPlayer(target) && INSTANCE_Query(target, kQueryPlayerUnattackable) != 0);
}

// The centre of the instance's physics shape, else `fallback`.
qel::Vector3 ShapeCentre(const Instance* instance, const qel::Vector3& fallback) {
    // Each link of the chain may be missing, and one null is enough to give the fallback. The
    // clear-line ray passes the enemy's position as the fallback for the enemy and the aim point
    // as the one for the target.
    if (instance != nullptr && instance->physicsProxy != nullptr && instance->physicsProxy->geometry != nullptr)
        return instance->physicsProxy->geometry->GetWorldPosition();
    return fallback;
}

// Steps 4 of both behaviours: the target point in the definition's arc from
// the attack origin, and the target's speed band admitting the attack.
bool InArcAndBand(Instance* instance, const EnemyAttackDef* definition, const qel::Vector3& point) {
    // Both tests must use this one origin: the arc and the speed band are judged from where the
    // attack starts, not from the enemy's position.
    const qel::Vector3 origin = GetAttackOrigin(instance, definition, point, nullptr);
    return IsTargetInArc(origin, INSTANCE_PlacementMatrix(instance), point, definition->arc) &&
           IsAttackApplicable(instance, origin, point, definition, false);
}

void RequestAttack(Instance* instance, const AttackRequest& request) {
    ENEMY_RequestAttackState(instance, request.definition, 0, "MeleeWindup", request.attackSlot, request.marker, 0);
}

}  // namespace

bool ENEMY_MeleeTargetStillAttackable(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // A missing target instance counts as still attackable, so losing it does not end a running
    // attack through this test. Query 350 is not asked here: it bars only the start of an attack.
    Instance* target = block->targeting.current.GetInstance();
    return !(target != nullptr && IsPlayer(target) && INSTANCE_Query(target, kQueryPlayerUnattackable) != 0);
}

void AbandonAttackRequest(AttackRequest& request, bool useAlternate, bool withShared) {
    if (const EnemyAttackDef* d = request.definition) {
        // Owner, slot and definition are all read from the request, so the clearing has to come
        // after this call. Entry 1 of each cooldown array is the shared one and is passed as 0
        // without `withShared`; entries 0 and 2 are passed either way.
        ENEMY_ApplyAttackCooldowns(request.owner, request.attackSlot, useAlternate, d->cooldowns[0],
                                   d->alternateCooldowns[0], withShared ? d->cooldowns[1] : 0,
                                   withShared ? d->alternateCooldowns[1] : 0, d->cooldowns[2],
                                   d->alternateCooldowns[2]);
    }
    ClearAttackRequest(request);
}

// ---- Melee ----

void EnemyBehavior_Melee::Init(Instance* instance) {
    // Cleared before the search, so that an Init that finds no ancestor leaves null, which
    // GetPriority, CanEnter and Enter all test for.
    closeCombatRequest = nullptr;
    for (EnemyBehavior* node = Parent(); node != nullptr; node = node->Parent()) {
        // The type id stays -1 until one is assigned. Without the first test, a node whose own id
        // is still -1 would match and be cast to the wrong class. The walk goes upwards, so the
        // nearest CloseCombat wins.
        if (EnemyBehavior_CloseCombat::s_typeId != -1 && node->GetTypeId() == EnemyBehavior_CloseCombat::s_typeId) {
            // This points into the ancestor's own request instead of copying it: later choices of
            // the ancestor show through here, and clearing it here clears it there. The pointer is
            // valid only as long as that node lives.
            closeCombatRequest = &static_cast<EnemyBehavior_CloseCombat*>(node)->attackRequest;
            return;
        }
    }
    QEL_DPRINTF(ENEMY_Channel(), "EnemyBehavior_Melee::Init: %s%02u has no CloseCombat above its Melee; it never attacks\n",
                instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
                    ? instance->object->name
                    : "?",
                instance != nullptr ? instance->nameNumber : 0u);
}

int32_t EnemyBehavior_Melee::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || closeCombatRequest == nullptr) return -1;
    if (block->flags.Test(kEnemyFlagAttacksSuppressed)) return -1;
    // This is the same slot AbandonAttackRequest hands to the cooldowns, so while a cooldown on it
    // lasts after a blocked line the behaviour answers -1.
    if (EnemyCombat_GetAttackCooldown(instance, closeCombatRequest->attackSlot).IsAfterNow()) return -1;
    return -2;
}

bool EnemyBehavior_Melee::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || closeCombatRequest == nullptr) return false;
    // Taken by reference because step 5 may abandon the request, and the ancestor has to see that.
    AttackRequest& request = *closeCombatRequest;
    // 1
    if (ENEMY_IsMovingCombatState(instance)) return false;
    // 2
    const EnemyAttackDef* d = request.definition;
    // Nothing is chosen here: without a definition from the ancestor there is no attack to carry
    // out.
    if (d == nullptr || !block->targeting.current.IsValid()) return false;
    // 3
    Instance* target = block->targeting.current.GetInstance();
    // The target can be valid without an instance. The query and slot tests are then skipped, and
    // the aim point alone decides.
    if (target != nullptr) {
        if (!TargetAttackable(target)) return false;
        const CombatSlotReservation& slot = block->combat.slotRequest;
        // The reservation is only read, not made. When slots apply to this target, a pending one
        // refuses, and so does one held for another definition or another target.
        if (slot.CanUse(target) && (slot.state == CombatSlotReservation::kPending || !slot.IsHeldFor(d, target)))
            return false;
    }
    // 4
    qel::Vector3 point;
    if (!block->targeting.GetTargetPoint(point, kAimInstance) || !InArcAndBand(instance, d, point)) return false;
    // 5
    if ((d->flags & kAttackNeedsClearLine) != 0) {
        CollisionHit hit;
        // The ray is cast last, after the cheaper tests have passed, and it alone has a side
        // effect. Any hit between the two centres counts as a blocked line.
        if (CollisionRayCast(kClearLineRayFlags, ShapeCentre(instance, instance->position), ShapeCentre(target, point),
                             hit, instance)) {
            // Puts the attack on cooldown without the shared one and clears the ancestor's
            // request, so later calls stop at step 2 until a new attack has been chosen.
            AbandonAttackRequest(request, false, false);
            return false;
        }
    }
    return true;
}

void EnemyBehavior_Melee::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || closeCombatRequest == nullptr) return;
    Instance* target = block->targeting.current.GetInstance();
    const CombatSlotReservation& slot = block->combat.slotRequest;
    // The slot is checked again because its holder may have changed since CanEnter. If it is no
    // longer held, no state is requested and the enemy stays in the one it has.
    if (!slot.CanUse(target) || slot.IsHeldFor(closeCombatRequest->definition, target))
        RequestAttack(instance, *closeCombatRequest);
}

bool EnemyBehavior_Melee::CanContinue(Instance* instance) { return ENEMY_MeleeTargetStillAttackable(instance); }

void EnemyBehavior_Melee::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    // Limits the message to one per activation; repeated calls while the behaviour stays active
    // send nothing.
    if (!newlyActive) return;
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->behaviorContext.BroadcastToBehaviors(instance, nullptr, kMessageMeleeActive, 0);
}

// ---- MeleeZombie ----

int32_t EnemyBehavior_MeleeZombie::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // No cooldown is tested here, unlike in Melee: the attack, and with it the slot, is not chosen
    // until CanEnter.
    if (block == nullptr || block->flags.Test(kEnemyFlagAttacksSuppressed)) return -1;
    return -2;
}

bool EnemyBehavior_MeleeZombie::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid() || block->routingBusy != 0) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (target != nullptr && INSTANCE_Query(target, kQueryTargetable) != 0) return false;
    const auto* list = ENEMY_FindComponentAs<EnemyAttackList>(ENEMY_GetCurrentComponentSet(instance),
                                                             kEnemySlotSecondMeleeAttacks);
    if (list == nullptr) return false;
    qel::Vector3 point;
    if (!block->targeting.GetTargetPoint(point, kAimInstance)) return false;
    // The constructor leaves the request cleared, so the owner is filled in before the request is
    // handed to the choice.
    attackRequest.owner = instance;
    // The choice is written straight into the member and stays there even if the arc or band test
    // below refuses. A definition in attackRequest therefore does not mean that CanEnter
    // succeeded.
    if (!ChooseMeleeAttack(instance, attackRequest, instance->position, point, false, true, list) ||
        attackRequest.definition == nullptr)
        return false;
    // The choice measured from the enemy's position; this measures again from the chosen
    // definition's own attack origin, which cannot be known before the choice.
    return InArcAndBand(instance, attackRequest.definition, point);
}

void EnemyBehavior_MeleeZombie::Enter(Instance* instance) {
    // The request names "Attack" itself for a definition of the ranged kind.
    if (attackRequest.definition != nullptr) RequestAttack(instance, attackRequest);
}

bool EnemyBehavior_MeleeZombie::CanContinue(Instance* instance) { return ENEMY_MeleeTargetStillAttackable(instance); }
