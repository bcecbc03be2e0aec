// The combat behaviours: Combat, CloseCombat, RangedCombat, Attack and
// Reload.
#include "ai/behavior/enemy_behavior_combat.h"

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_attack.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_ranged_combat.h"
#include "ai/behavior/enemy_behavior_reload.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_sidestep.h"
#include "ai/target_slot_manager.h"
#include "core/math/random.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

constexpr int32_t kSenseModeDefault = 0;
constexpr int32_t kSenseModeCombat = 1;
constexpr int32_t kQueryTargetable = 350;
constexpr int32_t kQueryPlayerUnattackable = 46;
constexpr int32_t kMessageClearRequest = 200;
constexpr int32_t kMessageRestartReentry = 201;
constexpr int32_t kMessageRequestAttack = 227;
constexpr int32_t kPatrolModeKeep = 1;
constexpr int32_t kAimInstance = 2;

// The current target's sense while its handle is valid.
EnemySense* TargetSense(const EnemyDataBlock& block) { return block.targeting.GetCurrentTargetSense(); }

// A whole number of units in [minimum, maximum): the minimum when the range
// is empty.
int32_t RandomDelay(const EnemyDelayRange& range) {
    // Reversed bounds also give the minimum. The upper bound is never drawn: 2 and 5 draw an
    // offset from 0 to 2, which gives 2, 3 or 4.
    if (range.maximum - range.minimum < 1) return range.minimum;
    return range.minimum + qel::GlobalRandomGenerator().NextInt(0, range.maximum - range.minimum - 1);
}

// Unlike FindCloseTuning, this accepts a timing without a closing movement, so melee does not
// depend on Close being usable.
const EnemyCloseCombatTiming* CloseCombatTiming(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyCloseCombatTiming>(ENEMY_GetCurrentComponentSet(instance),
                                                         kEnemySlotCloseCombatTiming);
}

// The target instance may be attacked now: it answers query 350 with 0 and,
// a player, query 46 with 0.
bool TargetAttackable(Instance* target) {
    // A target without an instance has nobody to ask and passes, so callers need no null test of
    // their own.
    if (target == nullptr) return true;
    if (INSTANCE_Query(target, kQueryTargetable) != 0) return false;
    if ((target->flags & kInstanceFlagPlayer) != 0 && INSTANCE_Query(target, kQueryPlayerUnattackable) != 0)
        return false;
    return true;
}

}  // namespace

// ---- Combat ----

int32_t EnemyBehavior_Combat::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return -1;
    // A weapon entry that names an object must also have it in hand. One such entry with nothing
    // held keeps the enemy out of combat, while entries with object id -1 are ignored.
    for (const EnemyWeapon& weapon : block->weapons)
        if (weapon.objectId != -1 && weapon.held.Get() == nullptr) return -1;
    return -2;
}

bool EnemyBehavior_Combat::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid()) return false;
    const EnemySense* sense = TargetSense(*block);
    // A target without a sense is accepted. Where there is a sense, it must have detected the
    // target.
    return sense == nullptr || (sense->flags & kSenseDetected) != 0;
}

void EnemyBehavior_Combat::Activate(Instance* instance, EnemyBehavior*, bool) {
    // The mode is set on each activation, not only a new one.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->senses.SetSenseMode(kSenseModeCombat);
}

bool EnemyBehavior_Combat::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // Everything is undone only on a real departure. Otherwise the combat sense mode, the slots
    // and the marker stay in place.
    if (leaving && block != nullptr) {
        block->senses.SetSenseMode(kSenseModeDefault);
        ReleaseCombatSlots(instance);
        // Patrol mode 1 keeps its current point; the other modes start again from point 0.
        if (block->patrolPath.Mode() != kPatrolModeKeep) block->patrolPath.SelectPoint(0);
        block->flags.Clear(kEnemyFlagCombatMarker);
    }
    return leaving;
}

// ---- CloseCombat ----

void EnemyBehavior_CloseCombat::Init(Instance* instance) {
    attackRequest.owner = instance;
    ClearAttackRequest(attackRequest);
    // A delay of zero starting now leaves no waiting time, so the first entry is not held back.
    reentryDelay = 0;
    reentryStart = g_enemyTime;
}

int32_t EnemyBehavior_CloseCombat::GetPriority(Instance* instance) {
    const EnemyCloseCombatTiming* timing = ENEMY_GetData(instance) != nullptr ? CloseCombatTiming(instance) : nullptr;
    // The entry data supplies the roll chances and the delay after leaving, so melee is no
    // candidate without it.
    if (timing == nullptr || timing->entry.Get() == nullptr) return -1;
    GameTime open = reentryStart;
    open.Add(static_cast<float>(reentryDelay));
    return open.IsAfterNow() ? -1 : -2;
}

// CanContinue calls this too, so each test here can also end a fight in progress. The call is not
// free of effects: it may roll the chance again and may drop the held attack request.
bool EnemyBehavior_CloseCombat::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyTargeting& targeting = block->targeting;
    // 1.
    if (!targeting.current.IsValid() || !ENEMY_HasMeleeAttacks(instance)) return false;
    Instance* target = targeting.current.GetInstance();
    const TargetSlotReservation& reservation = block->combat.reservation;
    // 2.
    if (!CanReserveTargetSlot(reservation, target)) return false;
    // 3.
    const EnemySense* sense = TargetSense(*block);
    // Only a sense that exists can be lost too long. RangedCombat is stricter and refuses a target
    // without one.
    if (sense != nullptr && EnemySense_IsLostTooLong(sense)) return false;
    // 4.
    if (TargetSlotLayerBlocked(reservation, target) != 0) return false;
    // 5.
    float radius = 0.0f;
    float height = 0.0f;
    ENEMY_GetReach(instance, radius, height);
    // A target within reach and inside the guard zone is fought without a roll, and the roll state
    // stays untouched.
    if (targeting.IsTargetWithinReach(radius, height) && IsInGuardZone(instance, targeting.current.GetPosition(), false))
        return true;
    // 6.
    const EnemyCloseCombatTiming* timing = CloseCombatTiming(instance);
    const EnemyCloseCombatEntry* entry = timing != nullptr ? timing->entry.Get() : nullptr;
    // This gate applies only if the entry data asks for it, and a missing sense does not fail it.
    if (entry != nullptr && (entry->flags & kCloseCombatNeedsZoneSense) != 0 && sense != nullptr &&
        (sense->flags & kSenseZoneVisible) == 0)
        return false;
    // 7.
    if (!nextRollTime.IsAfterNow()) {
        // The previous result picks the chance before it is overwritten, so a success is followed
        // by the repeat chance and a failure by the first chance. A chance of 30 succeeds on rolls
        // 0 to 29; without entry data the chance is 0 and cannot succeed.
        const int32_t chance = entry == nullptr ? 0 : rollSucceeded ? entry->repeatChance : entry->firstChance;
        rollSucceeded = qel::GlobalRandomGenerator().NextInt(0, 99) < chance;
        // Until this time the last result stands. Without the interval, a running fight would be
        // rolled for again at every check, which is what an interval of 0 does.
        nextRollTime = g_enemyTime;
        nextRollTime.Add(static_cast<float>(entry != nullptr ? entry->rerollInterval : 0));
    }
    if (!rollSucceeded) return false;
    // 8.
    if (attackRequest.definition != nullptr &&
        ScoreMeleeAttack(instance, attackRequest.definition, true, true).weight < 1)
        ClearAttackRequest(attackRequest);
    // 9.
    if (attackRequest.definition != nullptr) return true;
    // With no attack held, an aim point on the target is enough to go in. Update then works on the
    // request while the behaviour runs.
    qel::Vector3 point;
    return targeting.GetTargetPoint(point, kAimInstance);
}

void EnemyBehavior_CloseCombat::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    // A new activation starts with an empty request; a repeated one keeps the attack being carried
    // out.
    if (newlyActive) ClearAttackRequest(attackRequest);
    // The ranged-ready flag switches between two behaviours: clear, it lets Attack be a candidate;
    // set, it lets Reload be one.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Clear(kEnemyFlagRangedReady);
}

bool EnemyBehavior_CloseCombat::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    if (leaving) {
        const EnemyCloseCombatTiming* timing = CloseCombatTiming(instance);
        const EnemyCloseCombatEntry* entry = timing != nullptr ? timing->entry.Get() : nullptr;
        // The delay after leaving comes from the entry data, while message 201 draws from the
        // timing's own range. The two can differ.
        reentryDelay = entry != nullptr ? RandomDelay(entry->delay) : 0;
        reentryStart = g_enemyTime;
        if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Set(kEnemyFlagRangedReady);
    }
    // The slots are given up on every exit, even when the behaviour itself is not being left.
    ReleaseCombatSlots(instance);
    return leaving;
}

bool EnemyBehavior_CloseCombat::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t data) {
    if (messageId == kMessageClearRequest) {
        ClearAttackRequest(attackRequest);
    } else if (messageId == kMessageRestartReentry) {
        const EnemyCloseCombatTiming* timing = CloseCombatTiming(instance);
        reentryDelay = timing != nullptr ? RandomDelay(timing->delay) : 0;
        reentryStart = g_enemyTime;
    } else if (messageId == kMessageRequestAttack && data != 0) {
        // Only the pointer is kept, so the definition must outlive the request. Slot and marker
        // are reset with it, or those of the previous attack would be applied to this one. Zero
        // data leaves the request as it was.
        attackRequest.definition = reinterpret_cast<const EnemyAttackDef*>(data);
        attackRequest.attackSlot = 0;
        attackRequest.marker = AttackRequest::kNoMarker;
    }
    // No message is claimed, not even those acted on above.
    return false;
}

// ---- RangedCombat ----

void EnemyBehavior_RangedCombat::Init(Instance* instance) {
    attackRequest.owner = instance;
    ClearAttackRequest(attackRequest);
}

bool EnemyBehavior_RangedCombat::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemySense* sense = TargetSense(*block);
    // A sense is required here, since Attack works from its flags and its target position.
    if (sense == nullptr || EnemySense_IsLostTooLong(sense)) return false;
    const auto* list =
        ENEMY_FindComponentAs<EnemyRangedAttackList>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotRangedAttacks);
    if (list == nullptr || list->count < 1) return false;
    if (block->flags.Test(kEnemyFlagAttacksSuppressed)) return false;
    // No ranged attack is started in the middle of a stance change on layer 0.
    if (ENEMY_IsInStateOnLayer(instance, 0, "StandToCrouch") || ENEMY_IsInStateOnLayer(instance, 0, "CrouchToStand"))
        return false;
    // An attack already chosen is kept and not weighed again. Otherwise the choice is written
    // straight into the request, where the Attack and Reload children find it.
    if (attackRequest.definition != nullptr) return true;
    return ChooseRangedAttack(instance, instance->position, instance->rotation, block->targeting.current.GetPosition(),
                              attackRequest);
}

bool EnemyBehavior_RangedCombat::AllowChild(Instance*, EnemyBehavior* child, bool) {
    const EnemyBehavior* parent = Parent();
    // Close is refused only when this behaviour sits directly under an AtCover, as closing in
    // would take the enemy away from its cover point. The tests against -1 keep types that have no
    // id yet from matching each other.
    return !(child != nullptr && child->GetTypeId() == EnemyBehavior_Close::s_typeId &&
             EnemyBehavior_Close::s_typeId != -1 && parent != nullptr &&
             parent->GetTypeId() == EnemyBehavior_AtCover::s_typeId && EnemyBehavior_AtCover::s_typeId != -1);
}

// ---- Attack ----

AttackRequest* EnemyBehavior_Attack::ParentRequest() const {
    EnemyBehavior* parent = Parent();
    // The cast below is valid only once the type id matches. The returned pointer leads into the
    // parent, so the child reads the parent's current choice and holds no copy.
    if (parent == nullptr || EnemyBehavior_RangedCombat::s_typeId == -1 ||
        parent->GetTypeId() != EnemyBehavior_RangedCombat::s_typeId)
        return nullptr;
    return &static_cast<EnemyBehavior_RangedCombat*>(parent)->attackRequest;
}

int32_t EnemyBehavior_Attack::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Activate sets this flag and Exit clears it, so the flag also marks an attack in progress.
    return block != nullptr && !block->flags.Test(kEnemyFlagRangedReady) ? -2 : -1;
}

bool EnemyBehavior_Attack::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const AttackRequest* request = ParentRequest();
    if (block == nullptr || request == nullptr || request->definition == nullptr) return false;
    const EnemyAttackDef& def = *request->definition;
    // The cooldown belongs to the attack slot, so one attack cooling down does not block a request
    // in another slot.
    if (EnemyCombat_GetAttackCooldown(instance, request->attackSlot).IsAfterNow()) return false;
    const EnemySense* sense = TargetSense(*block);
    if (sense == nullptr) return false;
    // Slot class 1 attacks without a combat slot. Any other class must already hold one, for this
    // very definition and this target.
    if (def.slotClass != 1 && !block->combat.slotRequest.IsHeldFor(&def, sense->Target())) return false;
    if (!TargetAttackable(block->targeting.current.GetInstance())) return false;
    const auto* ranged =
        ENEMY_FindComponentAs<EnemyRangedAttackList>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotRangedAttacks);
    if (ranged != nullptr && ranged->needsClearShot != 0 && !EnemySense::TestFlags2000And1000Or4000(sense)) return false;
    if ((sense->flags & kSenseFriendlyInLine) != 0) return false;
    if (ranged != nullptr && ranged->needsReactionDelay != 0 && (sense->flags & kSenseZoneVisible) == 0) {
        // The wait is skipped only if all three hold: the target is detected, the attack allows
        // the skip and the target is known to be behind a mover.
        const bool skip = (sense->flags & kSenseDetected) != 0 && (def.flags & kAttackSkipsReactionWhenBehindMover) != 0 &&
                          (sense->flags & kSenseKnownBehindMover) != 0;
        // The wait runs from the last sighting: seen at 10 with a delay of 2, the attack is
        // refused until 12. A target visible in the zone never gets to this test.
        GameTime ready = sense->lastSeenTime;
        ready.Add(static_cast<float>(def.reactionDelay));
        if (!skip && ready.IsAfterNow()) return false;
    }
    // The arc is tested against the position the sense holds, which need not be where the target
    // is now.
    return IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), sense->targetPosition, def.arc);
}

void EnemyBehavior_Attack::Enter(Instance* instance) {
    const AttackRequest* request = ParentRequest();
    if (request == nullptr) return;
    ENEMY_RequestAttackState(instance, request->definition, 0, "Attack", request->attackSlot,
                             AttackRequest::kNoMarker, 0);
}

// Cooldown, line of fire and arc decide only the start of an attack and are not tested again here.
bool EnemyBehavior_Attack::CanContinue(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (const CombatSlotManager* slots = GetCombatSlotManager(target)) {
        const Instance* exclusive = slots->ExclusiveHolder();
        // Another enemy holding the target exclusively ends this attack; holding it oneself does
        // not. A target without a slot manager has no such limit.
        if (exclusive != nullptr && exclusive != instance) return false;
    }
    return TargetAttackable(target);
}

void EnemyBehavior_Attack::Activate(Instance* instance, EnemyBehavior*, bool) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Set(kEnemyFlagRangedReady);
}

bool EnemyBehavior_Attack::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    // The flag is cleared on every exit, which opens Attack again and takes Reload out of the
    // candidates.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Clear(kEnemyFlagRangedReady);
    return true;
}

// ---- Reload ----

int32_t EnemyBehavior_Reload::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->flags.Test(kEnemyFlagRangedReady)) return -1;
    return GetReloadData(instance) != nullptr ? -2 : -1;
}

int32_t EnemyBehavior_Reload::GetActivePriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Once running, only the flag counts. The animation was handed over on entry, so losing its
    // data later does not end the reload.
    return block != nullptr && block->flags.Test(kEnemyFlagRangedReady) ? -2 : -1;
}

void EnemyBehavior_Reload::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyReloadSwitchData payload;
    // The animation is looked up again because GetPriority keeps no result.
    payload.anim = GetReloadData(instance);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Reload", &request,
                                           EnemyStateMachine::kReplace);
}

// The chosen attack's own reload animation goes first, but only under a RangedCombat parent. Any
// other case falls back on the component sets. The result points into that data and is not owned
// by the caller.
const AnimRef* EnemyBehavior_Reload::GetReloadData(Instance* instance) const {
    const EnemyBehavior* parent = Parent();
    if (parent != nullptr && EnemyBehavior_RangedCombat::s_typeId != -1 &&
        parent->GetTypeId() == EnemyBehavior_RangedCombat::s_typeId) {
        const EnemyAttackDef* def = static_cast<const EnemyBehavior_RangedCombat*>(parent)->attackRequest.definition;
        if (def != nullptr && def->reloadAnim.IsSet()) return &def->reloadAnim;
    }
    const EnemyComponentSet* set = ENEMY_GetCurrentComponentSet(instance);
    // The nearest set with a usable animation wins, and an entry that is not set passes the search
    // on to the next. The step limit ends the walk even if the chain loops.
    for (int32_t n = 0; set != nullptr && n < kEnemyMaxChain; ++n, set = set->next.Get()) {
        // Slot constants are 4 apart, so a constant 8 above the first one gives index 2.
        const auto* reload = static_cast<const AnimRef*>(set->slots[(kEnemySlotReload - kEnemyFirstSlot) / 4].Get());
        if (reload != nullptr && reload->IsSet()) return reload;
    }
    return nullptr;
}
