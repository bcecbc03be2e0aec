// The move-by behaviours: MoveByCombat with its plan, MoveBy, MoveByIdle and
// MoveByMelee.
#include "ai/behavior/enemy_behavior_move_by.h"

#include <algorithm>
#include <cstdlib>

#include "ai/attach_point.h"
#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_move_by_combat.h"
#include "ai/behavior/enemy_behavior_move_by_idle.h"
#include "ai/behavior/enemy_behavior_move_by_melee.h"
#include "ai/behavior/enemy_stimulus.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_state_flyer_move.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/target_slot_manager.h"
#include "core/math/random.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kQueryTargetable = 350;
constexpr int32_t kQueryPlayerUnattackable = 46;
constexpr int32_t kMessageDelayMoveBy = 201;
// Slot kinds: behind the holder's heading, in front of it.
constexpr int32_t kSlotKindBehind = 2;
constexpr int32_t kSlotKindFront = 3;

// The target answers query 350 (or, a player, query 46) with non-zero.
bool TargetRefuses(Instance* target) {
    // No target is not a refusal; callers that need one test for null themselves.
    if (target == nullptr) return false;
    if (INSTANCE_Query(target, kQueryTargetable) != 0) return true;
    return (target->flags & kInstanceFlagPlayer) != 0 && INSTANCE_Query(target, kQueryPlayerUnattackable) != 0;
}

// The sense that tracks `target`: the first target's own when it is that
// instance, else the one of the enemy's senses that follows it.
EnemySense* SenseTracking(EnemyDataBlock& block, const Instance* target) {
    if (target == nullptr) return nullptr;
    // If the current target is this instance but has no sense of its own, the search through the
    // enemy's senses below still gets its turn.
    if (block.targeting.current.GetInstance() == target)
        if (EnemySense* sense = block.targeting.GetCurrentTargetSense()) return sense;
    return block.senses.FindSenseTracking(target);
}

// A target that no sense follows counts as not fresh, just like one lost for too long, so a null
// target also gives false.
bool TrackedAndFresh(EnemyDataBlock& block, const Instance* target) {
    const EnemySense* sense = SenseTracking(block, target);
    return sense != nullptr && !EnemySense_IsLostTooLong(sense);
}

// The cast holds because CanEnter fills plan.timing from the component's moveByMoveDef. Any other
// kind of record stored there would be misread here.
const EnemyMoveDef* MoveDefOf(const MoveByPlan& plan) { return static_cast<const EnemyMoveDef*>(plan.timing); }

// The target's horizontal distance lies in the band: within the larger of
// its two values and not within the smaller.
bool InsideBand(const EnemyCoverFlankComponent& timing, const qel::Vector3& from, const qel::Vector3& to) {
    // The data may give the two values in either order. With a band of 8 and 3, a target at
    // distance 5 is inside, while those at 2 and 9 are outside. Height plays no part.
    const float a = timing.moveByBand[0];
    const float b = timing.moveByBand[1];
    return IsWithinDistance2D(from, to, std::max(a, b)) && !IsWithinDistance2D(from, to, std::min(a, b));
}

AreaHandle ClosestAreaOn(int32_t layer, const qel::Vector3& point) {
    const float at[3] = {point.x, point.y, point.z};
    NavAreaRef area;
    float closest[3];
    // When no area is found, the default handle goes on to the navigation test in CanContinue,
    // which makes the decision.
    if (!NAVKIT_ClosestArea(layer, at, NavSearchParams{}, area, closest)) return AreaHandle();
    return AreaHandle(area);
}

}  // namespace

// ---- the plan ----

const EnemyCoverFlankComponent* FindMoveByTiming(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyCoverFlankComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                           kEnemySlotCoverFlank);
}

int32_t MoveByRandomDelay(int32_t minimum, int32_t maximum) {
    // Object data may give the bounds equal or either way round: the
    // modulo is only taken by a positive range.
    const int64_t range = static_cast<int64_t>(maximum) - minimum;
    // The maximum is exclusive: bounds 200 and 500 give 200 to 499. Equal or reversed bounds give
    // the first argument, so 500 and 200 give 500. The difference is taken in 64 bits because two
    // int32 values far apart would overflow it.
    if (range <= 0) return minimum;
    return minimum + static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint64_t>(range));
}

// Closes one plan and opens the next. How the old plan ended decides how long the next must wait,
// so its state and target are read before they are overwritten. The goal, start position, attack
// slot and move definition are left as they were.
void ResetMoveByPlan(Instance* instance, MoveByPlan& plan) {
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    int32_t delay = 0;
    if (plan.state == MoveByPlan::kFailed) {
        // The pair is stored with the upper bound first, hence entry 1 as the minimum and entry 0
        // as the maximum.
        delay = timing != nullptr ? MoveByRandomDelay(timing->moveByRunRetry[1], timing->moveByRunRetry[0])
                                  : MoveByPlan::kMinRetryAfterFailedRun;
        // The floor applies even if the object data gives a shorter wait, so a failed run cannot
        // be retried at once.
        delay = std::max(delay, MoveByPlan::kMinRetryAfterFailedRun);
    } else if (plan.state == MoveByPlan::kStrikeFailed && timing != nullptr) {
        delay = MoveByRandomDelay(timing->moveByStrikeRetry[1], timing->moveByStrikeRetry[0]);
    }
    // Has to run while plan.target still names the old target, since CanUse is asked about it; the
    // handle is emptied just below.
    if (CombatSlotReservation* slots = ENEMY_GetCombatSlotReservation(instance))
        if (slots->CanUse(plan.target.Get())) slots->attacking = 0;
    plan.delay = delay;
    plan.delayStart = EnemyGameTime();
    plan.target = qel::InstanceHandle{};
    plan.attack = nullptr;
    plan.state = MoveByPlan::kPlanned;
    // Without a positive duration the deadline is simply the current time.
    plan.deadline = EnemyGameTime();
    if (timing != nullptr && timing->moveByPlanDuration > 0)
        plan.deadline.Add(static_cast<uint32_t>(timing->moveByPlanDuration));
}

bool MoveByAllowed(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->flags.Test(kEnemyFlagNoMoveBy) || !ENEMY_CanUseCoverTactics(instance)) return false;
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (timing == nullptr || (timing->flags & kCoverFlankNoMoveBy) != 0) return false;
    // One of the two attacks is enough here. If the target then turns out to be on the side that
    // has none, ChooseMoveByAttack leaves plan.attack null and CanEnter refuses.
    return !timing->moveByFrontAttack.IsNull() || !timing->moveByBackAttack.IsNull();
}

// Sets side, attack and attack slot together so that they agree. Without a component or a target
// the plan keeps its earlier values. The attack may come out null, when the component has none for
// that side.
void ChooseMoveByAttack(Instance* instance, MoveByPlan& plan, const Instance* target) {
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (timing == nullptr || target == nullptr) return;
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Vector3 forward;
    qel::Matrix4TransformVector(forward, m, qel::kWorldForward);
    // The sign of the dot product tells the side: a target within 90 degrees of the heading is
    // ahead, and one exactly abeam gives 0 and counts as behind.
    const bool ahead = qel::Vector3Dot(forward, qel::Vector3DiffXYZ(target->position, instance->position)) > 0.0f;
    plan.front = ahead ? 1 : 0;
    plan.attack = ahead ? timing->moveByFrontAttack.Get() : timing->moveByBackAttack.Get();
    plan.attackSlot = ahead ? MoveByPlan::kFrontSlot : MoveByPlan::kBackSlot;
}

// Secures what the passing attack needs and writes plan.goal. True means that slot and goal are
// both ready. False may mean waiting or refusal, and Update tells the two apart by the reservation
// states. The goal can be new even when the result is false, if only the combat slot is missing.
bool ChooseMoveByGoal(Instance* instance, EnemyBehavior_MoveByCombat& moveBy, Instance* target, bool keep) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (block == nullptr || target == nullptr) return false;
    MoveByPlan& plan = moveBy.plan;
    // 1. The combat slot for the passing attack.
    bool result = true;
    CombatSlotReservation& slots = block->combat.slotRequest;
    // If slots do not apply to this target, the result stays true and the goal alone decides.
    if (slots.CanUse(target)) {
        const bool held = slots.IsHeldFor(plan.attack, target);
        // After arrival, without an attack, or while an earlier request is pending, no new
        // reservation is made; only a slot already held counts.
        if (plan.state == MoveByPlan::kArrived || plan.attack == nullptr || slots.state == CombatSlotReservation::kPending)
            result = held;
        else
            result = held || slots.Reserve(plan.attack, target, -1);
    }
    // 2. Arrived: the goal is where the enemy stands.
    if (plan.state == MoveByPlan::kArrived) {
        // From here on the goal moves with the enemy, so no further position beside the target is
        // reserved or sought.
        plan.goal = instance->position;
        plan.targetLayer = InstanceAreaValue(target);
        return result;
    }
    // 3. The point beside the target.
    TargetSlotReservation& reservation = block->combat.reservation;
    // A target without slots around it gets a point worked out from the component's offset; a
    // failure there ends the choice at once.
    if (!CanReserveTargetSlot(reservation, target)) {
        const float offset = timing != nullptr ? static_cast<float>(timing->moveByOffset) : 0.0f;
        if (!FLYER_PickOffsetPoint(plan.goal, instance, target->position, offset)) return false;
    } else {
        const int32_t kind = plan.front != 0 ? kSlotKindFront : kSlotKindBehind;
        // A granted slot of the other kind does not count: if the plan now wants the front and the
        // slot held is behind, a new one is reserved.
        const bool granted = reservation.IsGrantedFor(target) && reservation.kind == kind;
        if (!granted) {
            // State 1 is a request still waiting for its answer, so it is not repeated; Update
            // reads the same state as a reason to wait.
            if (reservation.state == 1) return false;
            if (!reservation.Reserve(target, kind, instance->position, keep)) return false;
        }
        // Read on every call, even with an unchanged grant, so that the goal is the slot's present
        // position.
        if (!ReservedSlotPosition(reservation, plan.goal)) return false;
    }
    // 4.
    plan.targetLayer = InstanceAreaValue(target);
    return result;
}

// Tests sense, guard zone and path in that order. validatedPoint changes only if all three pass,
// so after a failure it still holds the last point that did; MoveByMelee measures the strike
// against it.
bool ValidateMoveByGoal(Instance* instance, MoveByPlan& plan) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !TrackedAndFresh(*block, plan.target.Get())) return false;
    if (!IsInGuardZone(instance, plan.goal, true)) return false;
    qel::Vector3 reached;
    if (!ProbeMoveByPath(reached, plan.goal, -1.0f, instance)) return false;
    plan.validatedPoint = reached;
    return true;
}

// ---- MoveByCombat ----

EnemyBehavior_MoveByCombat* EnemyBehavior_MoveByCombat::ParentOf(const EnemyBehavior* child) {
    // Looks at the direct parent only. The move-by children all reach the shared plan through this
    // and do nothing useful without it, so they have to be placed directly below MoveByCombat.
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    if (parent == nullptr || s_typeId == -1 || parent->GetTypeId() != s_typeId) return nullptr;
    return static_cast<EnemyBehavior_MoveByCombat*>(parent);
}

void EnemyBehavior_MoveByCombat::Init(Instance* instance) { ResetMoveByPlan(instance, plan); }

int32_t EnemyBehavior_MoveByCombat::GetPriority(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !MoveByAllowed(instance)) return -1;
    Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr || !TrackedAndFresh(*block, target)) return -1;
    // plan.attackSlot is the slot of the last attack chosen, because the reset does not touch it;
    // the side for the next run is not known yet.
    if (EnemyCombat_GetAttackCooldown(instance, plan.attackSlot).IsAfterNow()) return -1;
    // The wait that the last reset or the delay message left behind: the behaviour stays shut
    // until delayStart plus delay has passed.
    GameTime open = plan.delayStart;
    open.Add(static_cast<float>(plan.delay));
    return open.IsAfterNow() ? -1 : -2;
}

bool EnemyBehavior_MoveByCombat::CanEnter(Instance* instance) {
    // A reset from kPlanned writes a delay of 0, so whatever wait was left is gone after this
    // call. It has to be tested beforehand, as GetPriority does.
    ResetMoveByPlan(instance, plan);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (block == nullptr || timing == nullptr || block->crouched != 0) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr || TargetRefuses(target)) return false;
    TargetSlotReservation& reservation = block->combat.reservation;
    // Only matters when the target hands out slots; otherwise the goal is an offset point and no
    // slot layer is involved.
    if (CanReserveTargetSlot(reservation, target) && TargetSlotLayerBlocked(reservation, target) != 0) return false;
    float radius = 0.0f, height = 0.0f;
    ENEMY_GetReach(instance, radius, height);
    if (!block->targeting.IsTargetWithinReach(radius, height)) return false;
    if (!InsideBand(*timing, instance->position, target->position)) return false;
    // Comes before the goal is chosen, because plan.front selects the slot kind and plan.attack is
    // what the combat slot is reserved for.
    ChooseMoveByAttack(instance, plan, target);
    plan.deadline = EnemyGameTime();
    if (timing->moveByPlanDuration > 0) plan.deadline.Add(static_cast<uint32_t>(timing->moveByPlanDuration));
    if (plan.attack == nullptr ||
        !IsAttackApplicable(instance, instance->position, target->position, plan.attack, false))
        return false;
    plan.target.Set(target);
    // MoveByMelee measures the run-up from here, so it must be the position at the start of the
    // run.
    plan.startPosition = instance->position;
    plan.timing = timing->moveByMoveDef.Get();
    // False here still enters, with the plan in kPlanned: a slot may only be pending. Update then
    // asks again and fails the plan if nothing is being waited for.
    if (!ChooseMoveByGoal(instance, *this, target, timing->moveByPlanDuration == 0)) return true;   // state 0
    if (!ValidateMoveByGoal(instance, plan)) {
        // ChooseMoveByGoal may already have reserved slots; without the release a refused entry
        // would go on holding them.
        ReleaseCombatSlots(instance);
        return false;
    }
    plan.state = MoveByPlan::kMoving;
    return true;
}

int32_t EnemyBehavior_MoveByCombat::GetActivePriority(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // Follows the plan's own target, not the current one, so a change of target alone does not end
    // the run.
    if (block != nullptr && MoveByAllowed(instance) && TrackedAndFresh(*block, plan.target.Get())) return -2;
    // The query changes the plan. As kTargetLost is neither kFailed nor kStrikeFailed, the reset
    // on leaving adds no retry delay for it.
    plan.state = MoveByPlan::kTargetLost;
    return -1;
}

bool EnemyBehavior_MoveByCombat::CanContinue(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    Instance* target = plan.target.Get();
    if (block == nullptr || FindMoveByTiming(instance) == nullptr || target == nullptr) {
        plan.state = MoveByPlan::kFailed;
        return false;
    }
    // The way to the goal is tested only while running. These refusals leave the state as it is,
    // so by themselves they bring no retry delay.
    if (plan.state == MoveByPlan::kMoving) {
        TargetSlotReservation& reservation = block->combat.reservation;
        if (CanReserveTargetSlot(reservation, target) && TargetSlotLayerBlocked(reservation, target) != 0) return false;
        float radius = 0.0f, height = 0.0f;
        ENEMY_GetReach(instance, radius, height);
        const AreaHandle area = ClosestAreaOn(block->navLayer.layer, plan.goal);
        qel::Vector3 on;
        if (!IsPointOnNavigation(instance, instance->position, plan.goal, area, radius, height, on)) return false;
    }
    // Once arrived, neither a missing attack nor a refusing target ends the behaviour here, which
    // lets a strike already under way finish.
    if (plan.state == MoveByPlan::kPlanned || plan.state == MoveByPlan::kMoving) {
        if (plan.attack == nullptr) {
            plan.state = MoveByPlan::kFailed;
            return false;
        }
        if (TargetRefuses(target)) return false;
    }
    // Relies on the order of the state values: whatever must end the behaviour has to be numbered
    // kFailed or above.
    return plan.state < MoveByPlan::kFailed;
}

// Chooses the goal again on each call, since the target and its slots move, and turns the outcome
// into the plan's state: ready, waiting or failed. The children act on that state.
void EnemyBehavior_MoveByCombat::Update(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    Instance* target = plan.target.Get();
    if (block == nullptr || target == nullptr || plan.state == MoveByPlan::kStruck) return;
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    const bool keep = timing == nullptr || timing->moveByPlanDuration == 0;
    if (ChooseMoveByGoal(instance, *this, target, keep)) {
        // Only kPlanned is raised to kMoving; a plan that has arrived keeps its state, or the run
        // would start over.
        if (!ValidateMoveByGoal(instance, plan)) plan.state = MoveByPlan::kFailed;
        else if (plan.state == MoveByPlan::kPlanned) plan.state = MoveByPlan::kMoving;
        return;
    }
    // The choice failed. It is worth waiting only if one of the two reservations is still
    // unanswered.
    const bool waiting = block->combat.reservation.state == 1 ||
                         block->combat.slotRequest.state == CombatSlotReservation::kPending;
    if (!waiting) {
        plan.state = MoveByPlan::kFailed;
        return;
    }
    // Waiting puts even a moving plan back to kPlanned, which keeps MoveBy and MoveByMelee from
    // entering. With a duration of 0 the deadline is the time of CanEnter, so a wait fails at the
    // first later Update.
    plan.state = EnemyGameTime() > plan.deadline ? MoveByPlan::kFailed : MoveByPlan::kPlanned;
}

void EnemyBehavior_MoveByCombat::Activate(Instance* instance, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The first activation of a run publishes the move definition with mode 1, later ones only
    // switch to mode 2. Exit clears the flag, so each run begins with mode 1 again.
    if (activated == 0) {
        block->moveBy.mode = 1;
        block->moveBy.subRecord = plan.timing;
        activated = 1;
    } else {
        block->moveBy.mode = 2;
    }
    block->moveBy.started = 1;
}

bool EnemyBehavior_MoveByCombat::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    // Nothing is torn down unless the behaviour is really being left, so the plan and its slots
    // survive a change between its children.
    if (!leaving) return false;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->moveBy = EnemyMoveByStatus{};
    activated = 0;
    // Turns the final state into the retry delay that GetPriority tests, and so has to come after
    // the last change of state.
    ResetMoveByPlan(instance, plan);
    ReleaseCombatSlots(instance);
    return true;
}

bool EnemyBehavior_MoveByCombat::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    if (messageId != kMessageDelayMoveBy) return false;
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    // Postpones the next run by a fresh strike delay, or by 0 without the component. During a run
    // it has no lasting effect, because the reset in Exit overwrites it.
    plan.delay = timing != nullptr ? MoveByRandomDelay(timing->moveByStrikeRetry[1], timing->moveByStrikeRetry[0]) : 0;
    plan.delayStart = EnemyGameTime();
    // False even though the message was acted on, the same answer as for messages not meant for
    // this behaviour.
    return false;
}

// Moves the plan's three stored world positions together. If one were left behind, the run-up
// distance or the strike comparison would mix positions from before and after the shift.
void EnemyBehavior_MoveByCombat::Relocate(const qel::Vector3& offset) {
    plan.validatedPoint = plan.validatedPoint + offset;
    plan.startPosition = plan.startPosition + offset;
    plan.goal = plan.goal + offset;
}

// ---- MoveBy ----

bool IsMoveByGoalReached(const MoveByPlan& plan, const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const Instance* target = plan.target.Get();
    const TargetSlotReservation& reservation = block->combat.reservation;
    // Without slots around the target, arrival is a matter of distance to the goal, with a reach
    // of 0 if there is no move definition.
    if (!CanReserveTargetSlot(reservation, target)) {
        const EnemyMoveDef* def = MoveDefOf(plan);
        const float reach = def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
        return !ENEMY_IsPointOutOfReach(instance, instance->position, plan.goal, reach);
    }
    const int32_t kind = plan.front != 0 ? kSlotKindFront : kSlotKindBehind;
    // With slots, being near is not enough: the grant must be for this target and for the side the
    // plan wants now, so a change of side makes the goal unreached again.
    return reservation.IsGrantedFor(target) && reservation.kind == kind && reservation.IsInSlot(kTargetSlotReach);
}

bool EnemyBehavior_MoveBy::CanEnter(Instance* instance) {
    const EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    // A plan still waiting for its slots is kPlanned and does not move; MoveByCombat's Update
    // raises it when they are ready.
    if (parent == nullptr || parent->plan.state != MoveByPlan::kMoving) return false;
    if (IsMoveByGoalReached(parent->plan, instance)) return false;
    return UpdatePathProbe(instance, parent->plan.timing, parent->plan.goal);
}

void EnemyBehavior_MoveBy::Enter(Instance* instance) {
    const EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (parent == nullptr || block == nullptr || timing == nullptr) return;
    const MoveByPlan& plan = parent->plan;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, plan.goal, plan.timing);
    // Replaces the arrival distance of the request just built with the component's offset.
    payload.arrivalDistance = static_cast<float>(timing->moveByOffset);
    Instance* target = plan.target.Get();
    // With slots around it the target is given as the instance to track; otherwise the move has
    // only the goal point.
    if (CanReserveTargetSlot(block->combat.reservation, target)) payload.trackInstance.Set(target);
    RequestMove(instance, payload);
}

bool EnemyBehavior_MoveBy::CanContinue(Instance* instance) {
    EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    if (parent == nullptr) return false;
    if (!IsMoveByGoalReached(parent->plan, instance)) return true;
    // Tells the parent that the run is over. ChooseMoveByGoal then stops reserving and keeps the
    // goal at the enemy's own position.
    parent->plan.state = MoveByPlan::kArrived;
    return false;
}

bool EnemyBehavior_MoveBy::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    if (block != nullptr && parent != nullptr) {
        // Written however the move ended, so kArrived here is no proof that the goal was reached.
        // The goal and layer are the plan's latest.
        block->moveBy.result.state = MoveByPlan::kArrived;
        block->moveBy.result.point = parent->plan.goal;
        block->moveBy.result.layer = parent->plan.targetLayer;
    }
    return true;
}

// ---- MoveByIdle ----

bool EnemyBehavior_MoveByIdle::CanEnter(Instance* instance) {
    const EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    const Instance* target = parent != nullptr ? parent->plan.target.Get() : nullptr;
    // The plan's state is not looked at, so the enemy can idle in the band while its slots are
    // still pending.
    return target != nullptr && timing != nullptr && InsideBand(*timing, instance->position, target->position);
}

void EnemyBehavior_MoveByIdle::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyIdleSwitchData payload{};
    payload.animList = GetIdleAnimComponent(instance);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Idle", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- MoveByMelee ----

bool EnemyBehavior_MoveByMelee::CanEnter(Instance* instance) {
    EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* timing = FindMoveByTiming(instance);
    if (parent == nullptr || block == nullptr || timing == nullptr) return false;
    MoveByPlan& plan = parent->plan;
    Instance* target = plan.target.Get();
    if (target == nullptr) return false;
    if (plan.attack == nullptr) {
        // Without an attack there is nothing to strike with; the parent's plan is marked, not just
        // this entry refused.
        plan.state = MoveByPlan::kTargetLost;
        return false;
    }
    // Demands a run-up: with a value of 4, an enemy 3 away from where the run began may not strike
    // yet.
    if (IsWithinDistance2D(instance->position, plan.startPosition, static_cast<float>(timing->moveByRunBeforeStrike)))
        return false;
    if (plan.state == MoveByPlan::kPlanned) return false;
    const CombatSlotReservation& slots = block->combat.slotRequest;
    // Same rule as for the goal: if slots apply to the target, this very attack must hold one. The
    // target slot below must likewise be granted, not just requested.
    if (slots.CanUse(target) && !slots.IsHeldFor(plan.attack, target)) return false;
    const TargetSlotReservation& reservation = block->combat.reservation;
    if (CanReserveTargetSlot(reservation, target) && !reservation.IsGrantedFor(target)) return false;
    return IsAttackApplicable(instance, instance->position, target->position, plan.attack, true);
}

void EnemyBehavior_MoveByMelee::Enter(Instance* instance) {
    EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    if (parent == nullptr) return;
    MoveByPlan& plan = parent->plan;
    // The enemy has run on since the plan was made, so a target that was ahead may now be behind.
    // Choosing again keeps the attack and its slot matched to the side it is on now.
    ChooseMoveByAttack(instance, plan, plan.target.Get());
    ENEMY_RequestAttackState(instance, plan.attack, 1, "MeleeWindup", plan.attackSlot, -666, 0);
}

void EnemyBehavior_MoveByMelee::Activate(Instance*, EnemyBehavior*, bool) {
    // Marks the run as over once the strike is active, so that the parent's updates reserve no
    // further slots during it.
    if (EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this))
        parent->plan.state = MoveByPlan::kArrived;
}

bool EnemyBehavior_MoveByMelee::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    if (parent == nullptr) return true;
    MoveByPlan& plan = parent->plan;
    // An end already recorded in this range of states is kept; the comparison below would
    // otherwise overwrite it and with it the retry delay.
    if (plan.state >= MoveByPlan::kFailed && plan.state <= MoveByPlan::kStrikeFailed) return true;
    const Instance* target = plan.target.Get();
    if (target == nullptr) {
        plan.state = MoveByPlan::kStrikeFailed;
        return true;
    }
    // The strike counts if the enemy is now closer to the target than the last validated point is.
    // At distances 2 and 5 the squares 4 and 25 give kStruck; equal distances give kStrikeFailed.
    // Squares are enough, as only their order matters.
    const float now = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(target->position, instance->position));
    const float then = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(target->position, plan.validatedPoint));
    // The choice sets the next wait: kStrikeFailed makes the parent's reset draw a strike delay,
    // kStruck leaves it at 0 and stops further plan updates.
    plan.state = now < then ? MoveByPlan::kStruck : MoveByPlan::kStrikeFailed;
    return true;
}
