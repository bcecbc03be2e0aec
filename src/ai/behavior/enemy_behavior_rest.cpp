// The idle and rest behaviours: Idle, IdleParent, NonCombat, Nap_Nap,
// Nap_Wake and Stand.
#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_idle.h"
#include "ai/behavior/enemy_behavior_idle_parent.h"
#include "ai/behavior/enemy_behavior_nap_nap.h"
#include "ai/behavior/enemy_behavior_nap_wake.h"
#include "ai/behavior/enemy_behavior_non_combat.h"
#include "ai/behavior/enemy_behavior_ranged_combat.h"
#include "ai/behavior/enemy_behavior_stand.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_regenerate.h"
#include "core/math/random.h"

namespace {

// The sense modes these behaviours choose.
constexpr int32_t kSenseModeDefault = 0;
constexpr int32_t kSenseModeNap = 3;

}  // namespace

// ---- Idle ----

void EnemyBehavior_Idle::Init(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    idleMode = 0;
    if (block == nullptr) return;
    // RangedCombat is asked first: it wins when both are above.
    if (block->behaviorContext.IsTypeInChain(this, EnemyBehavior_RangedCombat::s_typeId))
        idleMode = 1;
    else if (block->behaviorContext.IsTypeInChain(this, EnemyBehavior_CloseCombat::s_typeId))
        idleMode = 2;
}

void EnemyBehavior_Idle::Enter(Instance* instance) {
    EnemyIdleSwitchData payload{};
    payload.animList = GetCombatIdleData(idleMode, instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Idle", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- IdleParent and NonCombat ----

bool EnemyBehavior_IdleParent::CanEnter(Instance*) {
    // The circling child takes the enemy's place as its centre once the
    // Circle behaviour keeps one.
    return true;
}

// Nap_Nap sets the nap sense mode and its code here does not put the old one back; becoming active
// here restores the default. The newlyActive test avoids overwriting a mode chosen while this node
// stays active.
void EnemyBehavior_NonCombat::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (newlyActive && block != nullptr) block->senses.SetSenseMode(kSenseModeDefault);
}

// ---- Nap_Nap ----

void EnemyBehavior_Nap_Nap::Init(Instance* instance) {
    // Deep sleep outlasts a new Init, which then leaves awake as it was. Otherwise an enemy placed
    // napping starts with awake 0 and any other with 1.
    if (deepSleep != 0) return;
    awake = (ENEMY_PlacementOptions(instance) & kPlacementStartsNapping) != 0 ? 0 : 1;
}

int32_t EnemyBehavior_Nap_Nap::GetPriority(Instance* instance) {
    if (GetNapComponent(instance) == nullptr) return -1;
    return awake != 0 ? -1 : -2;
}

void EnemyBehavior_Nap_Nap::Enter(Instance* instance) { RequestPlainState(instance, "Nap"); }

void EnemyBehavior_Nap_Nap::Activate(Instance* instance, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->senses.SetSenseMode(kSenseModeNap);
    // Makes the wake animation due as soon as the nap begins, so it can play once Nap_Nap steps
    // aside. The message is addressed to Nap_Wake by type id, because Nap_Nap itself takes 244 as
    // an order to wake.
    block->behaviorContext.SendMessageToBehaviors(instance, nullptr, 244, 0, EnemyBehavior_Nap_Wake::s_typeId);
}

bool EnemyBehavior_Nap_Nap::HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return messageId == 285;
    const bool activeLeaf = block->behaviorContext.activeLeaf == this;
    // Decides how firm the sleep is: at 0 or below, message 220 also sets deepSleep, and from then
    // on a hit the enemy survives no longer sets awake.
    const float wakeValue = block->napRecord.threshold;
    switch (messageId) {
    case 193:
        if (activeLeaf) Wake();
        return false;
    case 220:
        if (deepSleep == 0) {
            awake = 0;
            if (wakeValue <= 0.0f) deepSleep = 1;
        }
        return false;
    case 244:
        // Deep sleep is lifted before Wake is called, and only with a threshold above 0.
        if (wakeValue > 0.0f) deepSleep = 0;
        Wake();
        return false;
    case 285: {
        // A hit: it may kill the sleeper; one that does not wakes it.
        if (activeLeaf) {
            const qel::Vector3 direction(0.0f, -1.0f, 0.0f);
            // With no sender, the last hit's attacker is passed instead. A hit that arrives while
            // another leaf is active changes nothing here yet is still claimed.
            const bool died = ENEMY_ProcessDeath(instance, direction, 0, block->lastHit.damageType, 0, 0, 0,
                                                 sender != nullptr ? sender : block->lastHit.attacker.Get());
            if (!died && deepSleep == 0) awake = 1;
        }
        (void)data;
        return true;
    }
    case 498: Wake(); return false;
    default: return false;
    }
}

bool EnemyBehavior_Nap_Nap::HandleQuery(uint32_t* result, Instance*, int32_t queryId, uintptr_t) {
    if (queryId != 399) return false;
    if (result != nullptr) *result = 1;
    return true;
}

// ---- Nap_Wake ----

bool EnemyBehavior_Nap_Wake::CanEnter(Instance* instance) {
    // Entry needs an earlier message 244, which Nap_Nap sends when it becomes active, as well as a
    // wake animation to play.
    const EnemyNapComponent* nap = GetNapComponent(instance);
    return wakeRequested != 0 && nap != nullptr && nap->wakeAnim.IsSet();
}

void EnemyBehavior_Nap_Wake::Enter(Instance* instance) {
    if (const EnemyNapComponent* nap = GetNapComponent(instance))
        RequestAnimationState(instance, "Animation", MakeAnimationRequest(&nap->wakeAnim), 0);
}

bool EnemyBehavior_Nap_Wake::HandleMessage(Instance*, Instance*, int32_t messageId, uintptr_t) {
    if (messageId == 244) wakeRequested = 1;
    return false;
}

// ---- Stand ----

int32_t EnemyBehavior_Stand::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // While an AtCover node is active, a Stand outside it bows out, so the enemy is not raised
    // from cover by a node that knows nothing of the spot. The Stand under AtCover still competes.
    if (block != nullptr && EnemyBehavior_AtCover::s_typeId != -1 &&
        block->behaviorContext.IsBehaviorActive(EnemyBehavior_AtCover::s_typeId) &&
        EnemyBehavior_AtCover::ParentOf(this) == nullptr)
        return -1;
    return -2;
}

bool EnemyBehavior_Stand::CanEnter(Instance* instance) {
    if (!IsCrouched(instance) || IsChangingPosture(instance)) return false;
    EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this);
    const EnemyCoverData* cover = GetCoverData(instance);
    // At a high cover, unsuppressed or without cover data nothing holds the
    // enemy down.
    if (parent == nullptr || !IsLowCoverSpot(instance, parent->spot) || !IsSuppressed(instance) || cover == nullptr)
        return true;
    if (!IsSettled(parent->spot) || !IsHoldOver(parent->spot)) return false;
    if (qel::GlobalRandomGenerator().NextInt(0, 100) <= cover->standUpChance) return true;
    // A failed roll starts a new hold, so the next roll waits until that is over; without it the
    // chance would be rolled again at the next evaluation. CanEnter therefore changes the spot's
    // state.
    SetHoldTime(parent->spot, cover->holdMin, cover->holdMax);
    return false;
}

void EnemyBehavior_Stand::Enter(Instance* instance) {
    const EnemyPostureRecord* crouch = GetCrouchData(instance);
    if (crouch == nullptr) return;
    // The spot's stamp is restarted below only after the request was accepted; a refused one
    // leaves the timing as it was.
    if (!RequestCrouchState(instance, "CrouchToStand", EnemyCrouchSwitchData{crouch}, 0)) return;
    if (EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this)) {
        const EnemyAtCoverData* data = GetAtCoverData(instance);
        RestartSecondStamp(parent->spot, data != nullptr ? data->secondMin : 0, data != nullptr ? data->secondMax : 0);
    }
}
