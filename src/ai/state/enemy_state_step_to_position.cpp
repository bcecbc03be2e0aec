// StepToPosition: the last stretch to the goal in directional steps while
// facing the track instance.
#include <cmath>

#include "ai/enemy_aim.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_route_follow.h"
#include "ai/state/enemy_move_goals.h"
#include "ai/state/enemy_moving_attacks.h"
#include "ai/state/enemy_route_requests.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_move_idle.h"
#include "ai/state/enemy_state_move_to_position.h"
#include "ai/state/enemy_state_step_to_position.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// RotateTowards is given radians here, while stepTurnRate is written in degrees: a rate of 90 with
// an interval of 0.1 allows 9 degrees, about 0.157 radians.
constexpr float kDegrees = kPi / 180.0f;
// Sectors are chosen again, and moving attacks wait, this many units.
constexpr uint32_t kStepUnits = 5;

// The fallback is returned without testing it, so the caller still has to check IsSet on the
// result, as ENEMY_StepAnim does at its end.
const AnimRef* Entry(const AnimRef& first, const AnimRef& fallback) { return first.IsSet() ? &first : &fallback; }

constexpr uint32_t kStatusHasTarget = 0x20;

Instance* CurrentTarget(const EnemyDataBlock& block) {
    return block.targeting.current.IsValid() ? block.targeting.CurrentTarget() : nullptr;
}

// A payload distance of 0 or more wins, so an explicit 0 is kept. A negative one means "take the
// definition's": -1 with a definition of 2 gives 2, and without a definition 0.
float ArrivalOf(const EnemyMoveSwitchData& payload) {
    if (payload.arrivalDistance >= 0.0f) return payload.arrivalDistance;
    const EnemyMoveDef* def = EnemyMoveDef::From(payload.moveDef);
    return def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
}

void PlayHalt(Instance* instance, const MoveAnimSet* set) {
    const AnimRef* halt = ENEMY_GetHaltAnim(instance, set);
    if (halt != nullptr && halt->IsSet()) ENEMY_PlayAnimation(instance, *halt, 0, true, nullptr, -1.0f, 1.0f, false);
}

// With no set, or no step1 in it, nothing is started and the running animation goes on.
void PlayForward(Instance* instance, const MoveAnimSet* set) {
    if (set != nullptr && set->step1.IsSet()) ENEMY_PlayAnimation(instance, set->step1, 0, true, nullptr, -1.0f, 1.0f, false);
}

}  // namespace

// Sectors run from 1 to 8; any other value, such as the 0 that stands for "no step", gives null.
// The even sectors borrow a neighbour when their own entry is unset: 2 and 4 fall back on step3, 6
// and 8 on step7. The odd ones have no substitute, and only sector 1 looks at forwardStep.
const AnimRef* ENEMY_StepAnim(const Instance*, const MoveAnimSet* set, int32_t sector, bool forwardStep) {
    if (set == nullptr) return nullptr;
    const AnimRef* anim = nullptr;
    switch (sector) {
    case 1: anim = forwardStep ? &set->step1 : &set->loop; break;
    case 2: anim = Entry(set->step2, set->step3); break;
    case 3: anim = &set->step3; break;
    case 4: anim = Entry(set->step4, set->step3); break;
    case 5: anim = &set->step5; break;
    case 6: anim = Entry(set->step6, set->step7); break;
    case 7: anim = &set->step7; break;
    case 8: anim = Entry(set->step8, set->step7); break;
    default: return nullptr;
    }
    return anim->IsSet() ? anim : nullptr;
}

// False means nothing was played. The sector is not stored here; Enter and Update record it
// themselves after the call.
bool ENEMY_PlayStepAnim(Instance* instance, const MoveAnimSet* set, int32_t sector) {
    const AnimRef* anim = ENEMY_StepAnim(instance, set, sector, true);
    if (anim == nullptr) return false;
    ENEMY_PlayAnimation(instance, *anim, 0, false, nullptr, -1.0f, 1.0f, false);
    return true;
}

void EnemyState_StepToPosition::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                      const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    auto& data = *static_cast<EnemyMoveData*>(block->stateMachine.GetData(layer));
    // Without payload data the layer's record keeps its present request and no route is started
    // here.
    if (switchInfo != nullptr && switchInfo->data != nullptr) {
        const auto& payload = *static_cast<const EnemyMoveSwitchData*>(switchInfo->data);
        EnemyMoveData::SetFromSwitchData(data, instance, payload);
        block->routing.StartRoute(&block->routing.path, ArrivalOf(payload));
        // The stamp is the current time only when there is a target at entry; otherwise it is
        // zero.
        data.calloutStamp = CurrentTarget(*block) != nullptr ? g_enemyTime : GameTime{0, 0};
    }
    ENEMY_MoveCallout(instance, data.request.goalPoint, data.request.calloutKind);
    // Comes before the facing is worked out, since that reads trackInstance.
    EnemyMoveData::EnsureTrackTarget(data, CurrentTarget(*block));
    const qel::Vector3 forward = ENEMY_LocalToWorld(instance, qel::kWorldForward);
    qel::Vector3 facing = forward;
    if (const Instance* track = data.request.trackInstance.Get()) {
        facing = qel::Vector3DiffXYZ(track->position, instance->position);
        qel::Vector3Normalize(facing);
        // Standing exactly on the track instance gives no direction, so the enemy's own forward is
        // used instead.
        if (qel::Vector3IsZero(facing)) facing = forward;
    }
    qel::Vector3 movement = facing;
    qel::Vector3 point;
    if (block->routing.GetCurrentPoint(point)) movement = qel::Vector3DiffXYZ(point, instance->position);
    // Without a route point, or when already on it, movement equals facing, so the sector choice
    // never gets a zero vector from a missing point.
    if (qel::Vector3IsZero(movement)) movement = facing;
    const int32_t sector = ENEMY_StepSector(instance, facing, movement);
    block->locomotion.stepSector = sector;
    const MoveAnimSet* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, data.request.moveDef));
    // Locomotion keeps the chosen sector even if the set has no animation for it, but the state's
    // own record then holds 0. That 0 makes the first moving Update with a track instance choose
    // again without waiting for nextStepCheck.
    data.stepSector = ENEMY_PlayStepAnim(instance, set, sector) ? sector : 0;
    data.nextStepCheck = g_enemyTime.Plus(kStepUnits);
    data.stepStart = g_enemyTime;
    // Starts equal to nextStepCheck, but Update moves only that one on. This one stays at entry
    // time plus five and holds back moving attacks until then.
    data.stepDeadline = g_enemyTime.Plus(kStepUnits);
    // A speed mode of 0 or a locked one is left alone.
    if (block->locomotion.speedMode != 0 && block->locomotion.locked == 0) block->locomotion.speedMode = 2;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    ENEMY_ResolveMoveAttacks(instance, def != nullptr ? def->moveAttacks.Get() : nullptr);
}

void EnemyState_StepToPosition::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    auto& data = *static_cast<EnemyMoveData*>(block->stateMachine.GetData(layer));
    EnemyMoveData::EnsureTrackTarget(data, CurrentTarget(*block));
    if (block->targeting.current.IsValid()) {
        // Facing its target while it steps: aim mode 0 with look-at tuning,
        // else the target's own position.
        block->statusFlags |= kStatusHasTarget;
        const bool lookTuning =
            ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(instance), kEnemySlotLookAt) != nullptr;
        ENEMY_LookAtCurrentTarget(instance, lookTuning ? 0 : 2);
    }
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    const MoveAnimSet* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, data.request.moveDef));
    const float dt = block->stateMachine.GetUpdateInterval();
    const float stepRate = def != nullptr ? def->stepTurnRate : 0.0f;
    const float turnStart = def != nullptr ? def->turnStartAngle : 0.0f;
    // Has to precede FollowRoute, which works on the route held in the block.
    ENEMY_EnsureRoute(instance, data, layer);
    RouteFollowResult result;
    RouteFollowResult::Init(result);
    block->routing.FollowRoute(result, data.request.moveDef, 10.0f, dt, data.request.followMode, 1);
    // Every outcome except moving with a track instance clears data.stepSector, so the next
    // tracked step is picked at once instead of keeping a stale sector.
    switch (result.kind) {
    case RouteFollowResult::kMoving: {
        if (const Instance* track = data.request.trackInstance.Get()) {
            qel::Vector3 facing = ENEMY_LocalToWorld(instance, qel::kWorldForward);
            qel::Vector3 toTrack = qel::Vector3DiffXYZ(track->position, instance->position);
            qel::Vector3Normalize(toTrack);
            // The facing used for the sector is the one reachable in this update, not the full
            // direction to the track instance. A sudden jump of the target therefore changes the
            // sector gradually.
            if (!qel::Vector3IsZero(toTrack)) RotateTowards(facing, toTrack, stepRate * kDegrees * dt);
            int32_t sector = data.stepSector;
            bool turn = true;
            // The comparison is strict: a sector chosen at time 100 sets the check to 105 and is
            // chosen again from 106 on.
            if (data.stepSector == 0 || g_enemyTime > data.nextStepCheck) {
                const int32_t next = ENEMY_StepSector(instance, facing, result.direction);
                if (ENEMY_StepAnim(instance, set, next, true) == nullptr) {
                    // With no animation for the new sector, the forward step plays and turning is
                    // skipped. Neither the stored sector nor the check time changes, so the choice
                    // is tried again on the next update.
                    PlayForward(instance, set);
                    turn = false;
                } else {
                    ENEMY_PlayStepAnim(instance, set, next);
                    sector = data.stepSector = block->locomotion.stepSector = next;
                    data.nextStepCheck = g_enemyTime.Plus(kStepUnits);
                }
            }
            // Sector 1 gets no turn from here; the others turn towards the limited facing, so the
            // body follows the track instance while the feet go elsewhere.
            if (turn && sector != 1) ENEMY_TurnTowards(instance, facing, stepRate, 0.0f);
        } else {
            // With nothing to track there is no sector to hold; the enemy turns along the route
            // and steps forward, and only while kFlagWithinStep is set.
            data.stepSector = block->locomotion.stepSector = 0;
            if ((data.flags & EnemyMoveData::kFlagWithinStep) != 0) {
                ENEMY_TurnTowards(instance, result.direction, stepRate, 0.0f);
                PlayForward(instance, set);
            }
        }
        if (ENEMY_HasLeftStepRange(data, instance)) {
            const float r = result.turnRadius;
            // Out of step range, an accepted turn keeps this state going. Otherwise MoveToPosition
            // takes over, and a moving combat state on layer 1 is released and then stopped. The
            // return skips the moving attack below.
            if (!ENEMY_MoveTurnTowards(instance, data, result.direction, turnStart, 2, r * r).requestAccepted) {
                ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveToPosition::s_state, 0);
                if (ENEMY_IsMovingCombatState(instance)) {
                    block->stateMachine.layerFlags[1] |= EnemyStateMachine::kLayerReleased;
                    block->stateMachine.RequestStop(instance, block->behaviorContext, 1);
                }
                return;
            }
        }
        break;
    }
    case RouteFollowResult::kWaiting: {
        data.stepSector = 0;
        const float r = result.turnRadius;
        const EnemyFaceResult turn = ENEMY_MoveTurnTowards(instance, data, result.direction, turnStart, 2, r * r);
        // The halt is played only if no turn animation has started, as it would otherwise replace
        // that turn. Likewise MoveIdle is requested only if the turn request was not accepted.
        if (turn.turnAnimStarted == 0) PlayHalt(instance, set);
        if (turn.requestAccepted == 0) ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        break;
    }
    case RouteFollowResult::kDone:
        PlayHalt(instance, set);
        data.stepSector = 0;
        ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        // Success is reported only on this path; the default case also halts and asks for MoveIdle
        // but reports nothing.
        ENEMY_ReportStateResult(instance, true);
        break;
    case RouteFollowResult::kJumpUp:
    case RouteFollowResult::kJump:
        data.stepSector = 0;
        ENEMY_StartJumpLink(instance, layer, data.request.moveDef, result, this);
        break;
    case RouteFollowResult::kCornerWalk:
    case RouteFollowResult::kCornerJump:
        ENEMY_StartCornerLink(instance, layer, data, result);
        [[fallthrough]];
    default:
        PlayHalt(instance, set);
        data.stepSector = 0;
        ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        break;
    }
    // No moving attack in the first five units of a step.
    if (def != nullptr && block->targeting.current.IsValid() && !(g_enemyTime < data.stepDeadline))
        ENEMY_TryMovingAttack(instance, &block->targeting.current, (data.flags & EnemyMoveData::kFlagEngage) != 0,
                              def->moveAttacks.Get(), 1);
}
