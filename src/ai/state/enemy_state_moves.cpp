// MoveIdle, MoveHalt, MoveToPosition and MoveTurn: deciding, walking and
// turning along the route.
#include <cmath>
#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/instance_cue.h"
#include "ai/state/enemy_move_goals.h"
#include "ai/state/enemy_moving_attacks.h"
#include "ai/state/enemy_route_requests.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_move_halt.h"
#include "ai/state/enemy_state_move_idle.h"
#include "ai/state/enemy_state_move_to_position.h"
#include "ai/state/enemy_state_move_turn.h"
#include "ai/state/enemy_state_step_to_position.h"
#include "anim/anim_component.h"
#include "instance/record/family_data.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Turns the degrees stored in a move definition into radians, the unit in which ENEMY_YawTo's
// answers are compared.
constexpr float kDegrees = kPi / 180.0f;
// Within this distance across the target is too close for a tactic.
constexpr float kFoolhardyDistance = 200.0f;
// About the cosine of 30 degrees: a goal within that angle of the target's direction counts as
// advancing.
constexpr float kAdvanceCosine = 0.87f;
// The cosine of 60 degrees: a goal further than that off the target's direction counts as
// flanking.
constexpr float kFlankCosine = 0.5f;

// Checks nothing, so a caller tests the data block for null first and must be in a state whose
// layer data is an EnemyMoveData.
EnemyMoveData& MoveData(Instance* instance, int32_t layer) {
    return *static_cast<EnemyMoveData*>(ENEMY_GetData(instance)->stateMachine.GetData(layer));
}

// May give null, so a caller tests the set before reading an animation from it.
const MoveAnimSet* AnimSetOf(const Instance* instance, const void* moveDef) {
    return static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, moveDef));
}

// The blend flag of a turn set of the definition: the normal animation set's
// or the corner record's (the set while the enemy is tilted); 1 for a set of
// neither.
uint8_t TurnBlendFlag(const void* moveDef, const TurnAnimSet* set) {
    // A single 0 from either set decides the answer. The corner record is asked only when the
    // normal set has not already said 0, and its start is read as a MoveAnimSet, so that layout
    // has to stay at its front.
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    if (def == nullptr || set == nullptr) return 1;
    if (const MoveAnimSet* normal = def->NormalAnimSet(); normal != nullptr && normal->BlendFlagOf(set) == 0) return 0;
    if (!def->cornerRecord.IsNull() &&
        reinterpret_cast<const MoveAnimSet*>(def->cornerRecord.Get())->BlendFlagOf(set) == 0)
        return 0;
    return 1;
}

float ArrivalOf(const EnemyMoveSwitchData& payload) {
    // A negative distance means the payload leaves the choice to the definition, while 0 is a real
    // value. With 16 in the definition, -1 gives 16 and 0 gives 0. Without a definition the
    // fallback is 0.
    if (payload.arrivalDistance >= 0.0f) return payload.arrivalDistance;
    const EnemyMoveDef* def = EnemyMoveDef::From(payload.moveDef);
    return def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
}

// Null when the reference is no longer valid; callers treat that as having no target.
Instance* CurrentTarget(const EnemyDataBlock& block) {
    return block.targeting.current.IsValid() ? block.targeting.CurrentTarget() : nullptr;
}

// The payload's start: the data takes it, the stored route is followed and
// the callout stamp is set. Our target records carry no flag 0x40, so a
// valid current target always stamps.
void TakePayload(Instance* instance, EnemyDataBlock& block, EnemyMoveData& data, const EnemyMoveSwitchData& payload) {
    // The data is filled before the route starts. Callers read flags, request and remaining route
    // length only after this call, because all of them belong to the new move from here on.
    EnemyMoveData::SetFromSwitchData(data, instance, payload);
    block.routing.StartRoute(&block.routing.path, ArrivalOf(payload));
    data.calloutStamp = CurrentTarget(block) != nullptr ? g_enemyTime : GameTime{0, 0};
}

// True when the first processor is playing the animation or has it pending. Counting the pending
// one keeps the per-update callers from asking again for something already queued. An unset
// reference matches nothing.
bool IsSlotAnimation(const EnemyDataBlock& block, const AnimRef& anim) {
    if (!anim.IsSet()) return false;
    const EnemyAnimDriver::Processor& p = block.animDriver.processors[0];
    auto same = [&anim](const EnemyAnimDriver::Request& r) {
        // The processor's requests are compared as 16-bit values, so both halves of the reference
        // are narrowed in the same way first.
        return r.kind == static_cast<int16_t>(anim.kind) && r.animation == static_cast<int16_t>(anim.id);
    };
    return same(p.current) || same(p.pending);
}

// The two idle states are recognised by their name strings, so renaming one of them drops the
// answer back to the base priority without any compile error. A missing request or name also gets
// the base priority.
int32_t IdlePriority(const EnemyState* self, const EnemyState* requested) {
    if (requested != nullptr && requested->name != nullptr &&
        (std::strcmp(requested->name, "SearchIdle") == 0 || std::strcmp(requested->name, "Idle") == 0)) {
        return 5;
    }
    return self->priority;
}

// Does nothing when the instance, its animation component or the first processor is absent, so
// callers need no checks of their own.
void SetTrackBit3(Instance* instance, bool on) {
    if (instance == nullptr || instance->anim == nullptr) return;
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    if (processor == nullptr) return;
    if (on) {
        processor->SetTrackBit3();
    } else {
        processor->ClearTrackBit3();
    }
}

}  // namespace

// ---- deciding and turning ----

int32_t ENEMY_DecideLocomotion(RouteFollowResult& result, Instance* instance, EnemyMoveData& data, int32_t layer,
                               int32_t flag) {
    (void)layer;
    // The answer is a code that MoveIdle::Update and MoveTurn::HandleMessage both switch on, so a
    // new code needs a case in each: 0 still turning to the final facing, 1 finished, 2 step to
    // the goal, 3 walk, 4 turn or wait, 5 jump link, 6 corner link. The caller initialises the
    // result beforehand and reads its direction or link afterwards.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return 0;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    block->routing.FollowRoute(result, data.request.moveDef, 0.0f, block->stateMachine.GetUpdateInterval(),
                               data.request.followMode, flag);
    switch (result.kind) {
    case RouteFollowResult::kMoving: {
        // Tested before the heading, so an enemy close to its goal steps there even when it faces
        // elsewhere.
        if (ENEMY_IsNearMoveGoal(data, instance)) return 2;
        // With a threshold of 30 degrees (0.52 radians), a yaw of 0.4 walks and 0.6 turns first.
        // Without a definition the threshold is 0, and only an exact heading walks.
        const float threshold = def != nullptr ? def->turnThreshold * kDegrees : 0.0f;
        return std::fabs(ENEMY_YawTo(instance, result.direction)) <= threshold ? 3 : 4;
    }
    case RouteFollowResult::kWaiting: return 4;
    case RouteFollowResult::kJumpUp:
    case RouteFollowResult::kJump: return 5;
    case RouteFollowResult::kCornerWalk:
    case RouteFollowResult::kCornerJump: return 6;
    // A route with nothing left to follow ends here. While the final facing is still off, the
    // answer stays 0 and the caller reports nothing; the move counts as finished only once no
    // final turn is needed.
    default: return ENEMY_FaceFinalDirection(instance, data) ? 0 : 1;
    }
}

EnemyFaceResult ENEMY_MoveTurnTowards(Instance* instance, const EnemyMoveData& data, const qel::Vector3& direction,
                                      float minAnimatedDegrees, int32_t mode, float maxDistanceSquared) {
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    // The empty result reads as "no turn started, none accepted", so callers go on to their
    // fallback.
    if (def == nullptr) return EnemyFaceResult{};
    const MoveAnimSet* set = AnimSetOf(instance, def);
    // Mode 0 offers both turn sets, 1 only the plain one and 2 only the animated one.
    const TurnAnimSet* animated = set != nullptr && mode != 1 ? &set->animatedTurns : nullptr;
    const TurnAnimSet* plain = set != nullptr && mode != 2 ? &set->turns : nullptr;
    // A negative value stands for no limit and is passed on as -1, since its square root would be
    // NaN. Otherwise 2500 becomes a limit of 50.
    const float limit = maxDistanceSquared < 0.0f ? -1.0f : std::sqrt(maxDistanceSquared);
    return ENEMY_FaceDirection(instance, direction, "MoveTurn", nullptr, def->turnRate, minAnimatedDegrees,
                               def->turnThreshold, animated, plain, def->turnForwardRoom, def->turnSideRoom, false,
                               limit);
}

bool ENEMY_FaceFinalDirection(Instance* instance, const EnemyMoveData& data) {
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    const float tolerance = data.request.facingTolerance;
    // A tolerance of 0 or less means the move asks for no final facing. The negated comparison
    // makes a NaN tolerance end here too.
    if (!(tolerance > 0.0f) || def == nullptr) return false;
    // The tolerance is compared with the yaw as it is, so it is in radians, unlike the
    // definition's turn angles.
    if (!(std::fabs(ENEMY_YawTo(instance, data.request.finalFacing)) > tolerance)) return false;
    const MoveAnimSet* set = AnimSetOf(instance, def);
    // Only the plain turns are offered. The outcome is not looked at: true means the facing is
    // still off, and a caller that runs each update simply asks again.
    ENEMY_FaceDirection(instance, data.request.finalFacing, "MoveTurn", nullptr, def->turnRate, def->turnStartAngle,
                        def->turnThreshold, nullptr, set != nullptr ? &set->turns : nullptr, def->turnForwardRoom,
                        def->turnSideRoom, false, 0.0f);
    return true;
}

const char* ENEMY_MoveCallout(Instance* instance, const qel::Vector3& goal, int32_t calloutKind) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Kinds other than 1 and 2 are silent moves.
    if (block == nullptr || (calloutKind != 1 && calloutKind != 2)) return nullptr;
    const Instance* target = CurrentTarget(*block);
    if (target == nullptr) return nullptr;
    // A NaN goal (from the requester) has no direction: no cue.
    if (!std::isfinite(goal.x) || !std::isfinite(goal.y) || !std::isfinite(goal.z)) return nullptr;
    // Both vectors are taken into the enemy's own space, so "across" is measured against its own
    // up axis even when it stands on a tilted surface.
    qel::Vector3 t = ENEMY_WorldToLocal(instance, qel::Vector3DiffXYZ(target->position, instance->position));
    const char* cue = nullptr;
    // Height is left out: a target 100 across and 300 above is at distance 100 and gives the cue,
    // wherever the goal lies.
    if (std::sqrt(t.x * t.x + t.y * t.y) < kFoolhardyDistance) {
        cue = "foolhardy";
    } else {
        qel::Vector3 g = ENEMY_WorldToLocal(instance, qel::Vector3DiffXYZ(goal, instance->position));
        // A goal directly above, below or at the enemy has no direction across, and a zero vector
        // cannot be normalised.
        if ((t.x == 0.0f && t.y == 0.0f) || (g.x == 0.0f && g.y == 0.0f)) return nullptr;
        t.z = g.z = 0.0f;
        qel::Vector3NormalizeXY(t);
        qel::Vector3NormalizeXY(g);
        // A goal 20 degrees off the target gives 0.94 and "advance", 90 degrees gives 0 and
        // "flank", and 45 degrees gives 0.71, which lies between the limits and plays nothing.
        const float c = qel::Vector3DotXY(t, g);
        cue = c > kAdvanceCosine ? "advance" : (c < kFlankCosine ? "flank" : nullptr);
    }
    if (cue != nullptr) INSTANCE_PlayCue(instance, cue);
    return cue;
}

// ---- MoveIdle ----

void EnemyState_MoveIdle::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = MoveData(instance, layer);
    // An entry without a payload carries on with the move already in the layer's data, which is
    // how MoveTurn comes back here.
    if (switchInfo != nullptr && switchInfo->data != nullptr) {
        const auto& payload = *static_cast<const EnemyMoveSwitchData*>(switchInfo->data);
        TakePayload(instance, *block, data, payload);
        // Cleared first so that a mark from the previous move cannot survive. The length tested
        // next is that of the route TakePayload has just started: with a step distance of 100, a
        // route of 80 sets the flag and one of exactly 100 does not.
        data.flags &= ~EnemyMoveData::kFlagWithinStep;
        if ((data.flags & EnemyMoveData::kFlagExplicitStep) != 0 &&
            block->routing.GetRemainingRouteLength() < payload.stepDistance) {
            data.flags |= EnemyMoveData::kFlagWithinStep;
        }
        // A negative limit leaves the deadline alone; MoveToPosition::Update makes the same sign
        // test before it reads it. A limit of 0 expires as soon as the clock moves on.
        if (payload.timeLimit >= 0) data.deadline = g_enemyTime.Plus(static_cast<uint32_t>(payload.timeLimit));
    }
    // MoveToPosition puts the speed mode to 2, so an enemy that drops in here from a walk is not
    // forced into its stand animation on entry.
    if (data.request.moveDef != nullptr && block->locomotion.speedMode != 2 && data.request.allowStandAnim != 0) {
        if (const MoveAnimSet* set = AnimSetOf(instance, data.request.moveDef)) {
            ENEMY_PlayAnimation(instance, set->stand, 0, false, nullptr, -1.0f, 1.0f, false);
        }
    }
    ENEMY_SetLocomotionRequest(instance, data.request.moveDef);
}

void EnemyState_MoveIdle::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = MoveData(instance, layer);
    RouteFollowResult result;
    RouteFollowResult::Init(result);
    EnemyMoveData::EnsureTrackTarget(data, CurrentTarget(*block));
    switch (ENEMY_DecideLocomotion(result, instance, data, layer, 0)) {
    case 1: ENEMY_ReportStateResult(instance, true); break;
    case 2: ENEMY_RequestLocomotionState(instance, layer, &EnemyState_StepToPosition::s_state, 0); break;
    case 3: ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveToPosition::s_state, 0); break;
    case 4: {
        // Reached both for a heading too far off and for a waiting route.
        const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
        const float start = def != nullptr ? def->turnStartAngle : 0.0f;
        const EnemyFaceResult turn = ENEMY_MoveTurnTowards(instance, data, result.direction, start, 0, -1.0f);
        // A turn that has begun owns the body's animation; playing the stand now would replace it.
        if (turn.turnAnimStarted != 0 || turn.requestAccepted != 0) break;
        const MoveAnimSet* set = AnimSetOf(instance, data.request.moveDef);
        // This runs each update, so the stand is requested only when it is neither playing nor
        // pending; otherwise it would keep restarting.
        if (set != nullptr && !IsSlotAnimation(*block, set->stand)) {
            ENEMY_PlayAnimation(instance, set->stand, 0, true, nullptr, -1.0f, 1.0f, false);
        }
        break;
    }
    case 5: ENEMY_StartJumpLink(instance, layer, data.request.moveDef, result, this); break;
    case 6: ENEMY_StartCornerLink(instance, layer, data, result); break;
    // Code 0: the final turn has already been requested inside the decision, so there is nothing
    // to add.
    default: break;
    }
}

void EnemyState_MoveIdle::Exit(Instance* instance, int32_t, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    ENEMY_LocomotionExit(instance, next);
}

int32_t EnemyState_MoveIdle::RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                             const EnemyStateSwitchRequest*) const {
    return IdlePriority(this, requested);
}

void EnemyState_MoveIdle::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    // The buffer may be empty or hold something smaller, so its size is checked before it is read
    // as a move payload.
    if (buffer.tag == nullptr || buffer.size < sizeof(EnemyMoveSwitchData)) return;
    auto* payload = static_cast<EnemyMoveSwitchData*>(buffer.Data());
    // Only the points are moved; distances and times stay true under a shift.
    payload->startPoint = qel::Vector3SumXYZ(payload->startPoint, offset);
    payload->goalPoint = qel::Vector3SumXYZ(payload->goalPoint, offset);
}

// ---- MoveHalt ----

void EnemyState_MoveHalt::Enter(Instance* instance, int32_t, const EnemyState*,
                                const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Done before the payload is looked at, so a halt without one still gives up the route.
    block->routing.routeFlags &= ~EnemyRouting::kRoutePresent;
    if (switchInfo == nullptr || switchInfo->data == nullptr) return;
    const auto& payload = *static_cast<const EnemyMoveHaltSwitchData*>(switchInfo->data);
    if (payload.haltValue == 0) return;
    AnimRef anim;
    // The value carries the bytes of an AnimRef. Copying them avoids reading one type through a
    // pointer to another, and needs the value to be at least as large as an AnimRef.
    std::memcpy(&anim, &payload.haltValue, sizeof anim);
    if (anim.IsSet()) ENEMY_PlayAnimation(instance, anim, 0, true, nullptr, -1.0f, 1.0f, false);
}

void EnemyState_MoveHalt::Exit(Instance* instance, int32_t, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    ENEMY_LocomotionExit(instance, next);
}

int32_t EnemyState_MoveHalt::RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                             const EnemyStateSwitchRequest*) const {
    return IdlePriority(this, requested);
}

// ---- MoveToPosition ----

void EnemyState_MoveToPosition::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                      const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = MoveData(instance, layer);
    if (switchInfo != nullptr && switchInfo->data != nullptr) {
        TakePayload(instance, *block, data, *static_cast<const EnemyMoveSwitchData*>(switchInfo->data));
    }
    const MoveAnimSet* set = AnimSetOf(instance, data.request.moveDef);
    if (set != nullptr) {
        const AnimRef* anim = &set->loop;
        // The start animation belongs to the first entry of a move. The mark is used up even when
        // the start is not played, so a later entry, for instance after a turn, goes straight into
        // the loop.
        if (data.request.firstEntry != 0) {
            data.request.firstEntry = 0;
            if (block->locomotion.speedMode != 2 && set->start.IsSet()) anim = &set->start;
        }
        ENEMY_PlayAnimation(instance, *anim, 0, true, nullptr, -1.0f, 1.0f, false);
        int32_t frames = 0, frameTime = 0;
        // The speed is taken from the loop even when the start animation is the one playing, since
        // the loop is what carries the walk.
        if (set->loop.IsSet() && INSTANCE_GetAnimTiming(instance, set->loop.id, frames, frameTime) && frames != 0 &&
            frameTime != 0) {
            // A record without frames or frame time would give an infinite
            // speed: the speed stays as it was.
            qel::Vector3 root;
            INSTANCE_GetAnimRootMotion(root, instance, set->loop.id);
            // 30 frames with a frame time of 3 give 90 * 30 / 3000 = 0.9; a loop that moves the
            // root 90 forward in that time has a natural speed of 100. Sideways movement does not
            // count.
            const float time = static_cast<float>(frames) * static_cast<float>(frameTime) * 30.0f / 3000.0f;
            block->locomotion.naturalSpeed = qel::Vector3Dot(qel::kWorldForward, root) / time;
        }
    }
    ENEMY_MoveCallout(instance, data.request.goalPoint, data.request.calloutKind);
    if (const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef))
        ENEMY_ResolveMoveAttacks(instance, def->moveAttacks.Get());
    // MoveTurn::Enter takes this flag away, so each return to walking has to set it again.
    block->grounding.flags |= EnemyGrounding::kFlagAlignToEdge;
    // Kept after the animation choice above, which reads the mode: set earlier, the 2 would
    // suppress the start animation. Mode 0 and a locked mode are left as they are.
    if (block->locomotion.speedMode != 0 && block->locomotion.locked == 0) block->locomotion.speedMode = 2;
}

void EnemyState_MoveToPosition::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = MoveData(instance, layer);
    EnemyMoveData::EnsureTrackTarget(data, CurrentTarget(*block));
    // A negative limit switches the check off, so a deadline left from before is not consulted.
    // Running out of time is reported with the same true as an arrival.
    if (data.request.timeLimit >= 0 && data.deadline < g_enemyTime) {
        ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        ENEMY_ReportStateResult(instance, true);
    }
    ENEMY_EnsureRoute(instance, data, layer);
    ENEMY_CheckGroundAhead(instance, data);
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    RouteFollowResult result;
    RouteFollowResult::Init(result);
    EnemyRouting& routing = block->routing;
    routing.FollowRoute(result, data.request.moveDef, 10.0f, block->stateMachine.GetUpdateInterval(),
                        data.request.followMode, 1);
    // The walk's turn value: how far the route bends off the facing, -1 to 1
    // over 90 degrees, as the first blend parameter of the body's processor.
    block->animDriver.SetSlotValue(0, 0, ENEMY_TurnBlend(instance, result.direction, 90.0f));
    const float turnStart = def != nullptr ? def->turnStartAngle : 0.0f;
    switch (result.kind) {
    case RouteFollowResult::kMoving: {
        // The radius is squared because ENEMY_MoveTurnTowards takes a squared distance and roots
        // it again. Mode 2 allows animated turns only. An accepted turn ends the update, so
        // neither the stop animation nor a moving attack competes with it.
        const float radius = result.turnRadius;
        if (ENEMY_MoveTurnTowards(instance, data, result.direction, turnStart, 2, radius * radius).requestAccepted)
            return;
        // The step is requested at once, but the stop animation is still considered before the
        // update ends.
        const bool stepping = ENEMY_IsNearMoveGoal(data, instance);
        if (stepping) ENEMY_RequestLocomotionState(instance, layer, &EnemyState_StepToPosition::s_state, 0);
        const MoveAnimSet* set = AnimSetOf(instance, data.request.moveDef);
        int32_t frames = 0, frameTime = 0;
        // The timing values are not used here; the call only filters out a stop animation that has
        // none. One already playing or pending is not started again.
        if (data.request.playStopAnim != 0 && set != nullptr && set->stop.IsSet() &&
            !IsSlotAnimation(*block, set->stop) && INSTANCE_GetAnimTiming(instance, set->stop.id, frames, frameTime)) {
            qel::Vector3 root;
            INSTANCE_GetAnimRootMotion(root, instance, set->stop.id);
            const float s = qel::Vector3Dot(qel::kWorldForward, root);
            // A stop that does not carry the enemy forward cannot be matched to the distance left.
            if (s > 0.0f) {
                // An enemy on its own surface measures in 3D along the
                // route; the others across their up axis.
                qel::Vector3 toGoal = qel::Vector3DiffXYZ(data.request.goalPoint, instance->position);
                float R;
                if (INSTANCE_ChainPayloadFlag(instance)) {
                    R = 0.9f * routing.GetRemainingRouteLength();
                } else {
                    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
                    // Takes out the part along the up axis: with up (0, 0, 1), an offset of (30,
                    // 40, 10) becomes (30, 40, 0), length 50.
                    toGoal = qel::Vector3DiffXYZ(toGoal, qel::Vector3ScaledXYZ(up, qel::Vector3Dot(toGoal, up)));
                    R = 0.9f * routing.GetRemainingDistance(up);
                }
                const float d = qel::Vector3Length(toGoal);
                // The stop must carry the enemy into the arrival distance, and the straight
                // distance must exceed 0.9 of the route left, so that no real bend remains. With
                // arrival 10, stop travel 60 and distance 65, a remaining route of 70 plays it (70
                // > 65 > 63); a remaining route of 100 does not, as 65 is below 90.
                if (routing.arrivalDistance + s > d && d > R) {
                    ENEMY_PlayAnimation(instance, set->stop, 0, true, nullptr, -1.0f, 1.0f, false);
                }
            }
        }
        if (stepping) {
            // A moving attack cannot go on into the step: layer 1 is marked released and then
            // asked to stop. The return below also keeps a new one from starting in this update.
            if (ENEMY_IsMovingCombatState(instance)) {
                block->stateMachine.layerFlags[1] |= EnemyStateMachine::kLayerReleased;
                block->stateMachine.RequestStop(instance, block->behaviorContext, 1);
            }
            return;
        }
        break;
    }
    case RouteFollowResult::kWaiting: {
        // If the wait is not filled by an animated turn towards the route, the enemy stands in
        // MoveIdle, which decides afresh each update.
        const float radius = result.turnRadius;
        if (!ENEMY_MoveTurnTowards(instance, data, result.direction, turnStart, 2, radius * radius).requestAccepted)
            ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        break;
    }
    case RouteFollowResult::kDone:
        // The walk does not turn to the final facing itself; that is part of the decision MoveIdle
        // makes.
        ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0);
        ENEMY_ReportStateResult(instance, true);
        SetTrackBit3(instance, true);
        routing.routeFlags &= ~EnemyRouting::kRoutePresent;
        break;
    case RouteFollowResult::kJumpUp:
    case RouteFollowResult::kJump: ENEMY_StartJumpLink(instance, layer, data.request.moveDef, result, this); break;
    case RouteFollowResult::kCornerWalk:
    case RouteFollowResult::kCornerJump: ENEMY_StartCornerLink(instance, layer, data, result); break;
    // An unknown kind falls back to standing without reporting a result.
    default: ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveIdle::s_state, 0); break;
    }
    // Reached after every kind of result except an accepted turn or a step, which return earlier.
    // The attack list is the one Enter resolved.
    if (def != nullptr && block->targeting.current.IsValid())
        ENEMY_TryMovingAttack(instance, &block->targeting.current, (data.flags & EnemyMoveData::kFlagEngage) != 0,
                              def->moveAttacks.Get(), 0);
}

// ---- MoveTurn ----

void EnemyState_MoveTurn::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The payload is required: without it no turn is started and the layer's data stays untouched.
    if (block == nullptr || switchInfo == nullptr || switchInfo->data == nullptr) return;
    const auto& payload = *static_cast<const EnemyAnimTurnSwitchData*>(switchInfo->data);
    // The animated set wins when the payload brings both.
    const TurnAnimSet* set = payload.animatedSet != nullptr ? payload.animatedSet : payload.turnSet;
    ENEMY_StartTurn(instance, set, ENEMY_YawTo(instance, payload.direction));
    // The payload describes only the turn, so the move definition comes from the request still
    // held in the layer's data. This is why the move survives the turn.
    EnemyMoveData& data = MoveData(instance, layer);
    // Only a flag of 0 changes the blend parameter; Exit brings it back for the next state.
    if (TurnBlendFlag(data.request.moveDef, set) == 0) ENEMY_SetAnimBlendParameter(instance, 0.0f);
    data.turnDirection = payload.direction;
    data.turnStart = instance->position;
    // Off for the length of the turn; MoveToPosition::Enter switches it on again.
    block->grounding.flags &= ~EnemyGrounding::kFlagAlignToEdge;
}

void EnemyState_MoveTurn::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = MoveData(instance, layer);
    EnemyMoveData::EnsureTrackTarget(data, CurrentTarget(*block));
    RouteFollowResult result;
    RouteFollowResult::Init(result);
    // The route is followed so that it stays current during the turn, but the result is dropped:
    // what comes next is decided in HandleMessage.
    block->routing.FollowRoute(result, data.request.moveDef, 0.0f, block->stateMachine.GetUpdateInterval(),
                               data.request.followMode, 1);
}

bool EnemyState_MoveTurn::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // Other messages get the shared locomotion handling, and its answer is passed on.
    if (message.id != 21 && message.id != 24 && message.id != 141) {
        return ENEMY_HandleLocomotionMessage(instance, message, false);
    }
    EnemyMoveData& data = MoveData(instance, layer);
    RouteFollowResult result;
    RouteFollowResult::Init(result);
    switch (ENEMY_DecideLocomotion(result, instance, data, layer, 1)) {
    case 1: ENEMY_ReportStateResult(instance, true); break;
    case 2: ENEMY_RequestLocomotionState(instance, layer, &EnemyState_StepToPosition::s_state, 0); break;
    case 3:
    // Unlike MoveIdle, a heading still off after the turn also leads to walking; MoveToPosition
    // can ask for a further animated turn itself.
    case 4: ENEMY_RequestLocomotionState(instance, layer, &EnemyState_MoveToPosition::s_state, 0); break;
    case 5: ENEMY_StartJumpLink(instance, layer, data.request.moveDef, result, this); break;
    case 6: ENEMY_StartCornerLink(instance, layer, data, result); break;
    default:
        // Code 0 goes back to MoveIdle without a payload, so the move's data is kept and its
        // updates go on asking for the final turn.
        block->stateMachine.RequestMainState(instance, block->behaviorContext, &EnemyState_MoveIdle::s_state, nullptr,
                                             0);
        break;
    }
    // The three messages count as handled whatever the decision was.
    return true;
}
