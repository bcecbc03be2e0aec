// The flying enemy's move through its 3D mover, the goal beside a goal
// instance and the probes that keep that goal reachable.
#include "ai/state/enemy_state_flyer_move.h"

#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_message.h"
#include "ai/enemy_route_follow.h"
#include "ai/behavior/enemy_behavior.h"
#include "ai/state/enemy_moving_attacks.h"
#include "ai/state/enemy_state_anim.h"
#include "anim/anim_component.h"
#include "core/math/random.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"
#include "platform/nav/nav_mover.h"

namespace {

// Flies an enemy by giving its 3D mover a goal and watching how the flight goes. Enter takes the
// payload, sets the mover down at the enemy and sends it off. While the flight lasts, Update
// re-aims at a goal instance that has moved and offers moving attacks; once it has ended, Update
// asks the behaviours for another move and starts it without leaving the state. The goal is held
// both in the layer's data and in the mover, so a change has to reach both.
constexpr uint32_t kFlyerRayFlags = 0x042C11ABu;
constexpr float kOffsetMinimum = 10.0f;
constexpr float kQuarterTurn = 1.5708f;
constexpr float kMoverStrayDistance = 395.0625f;

// Only whether something was hit counts; the hit record is there for the call and is dropped.
bool Clear(const qel::Vector3& a, const qel::Vector3& b) {
    CollisionHit hit;
    return !CollisionRayCast(kFlyerRayFlags, a, b, hit, nullptr);
}

qel::Vector3 Raised(const qel::Vector3& p, float dz) { return qel::Vector3(p.x, p.y, p.z + dz, 0.0f); }

// The definition's arrival distance (its flyer record's float at +64), 0
// without one.
float ArrivalDistance(const EnemyMoveDef* def) {
    // With 0 the "near the goal" test in Update can't pass, so such a move ends only when the
    // mover stops.
    if (def == nullptr || def->flyerRecord.IsNull()) return 0.0f;
    float d;
    // Copied as bytes because the record is reached through a raw pointer, where a direct float
    // read could break alignment or aliasing rules.
    std::memcpy(&d, static_cast<const uint8_t*>(def->flyerRecord.Get()) + 64, sizeof d);
    return d;
}

// Doesn't check the block or the layer's data: callers test ENEMY_GetData first, and the layer
// must already hold EnemyMoveData.
EnemyMoveData& FlyerData(Instance* instance, int32_t layer) {
    return *static_cast<EnemyMoveData*>(ENEMY_GetData(instance)->stateMachine.GetData(layer));
}

// Takes the payload (ENEMY_StartFlyerMove) and plays the move animation.
void StartFlyerMove(Instance* instance, EnemyMoveData& data, const EnemyMoveSwitchData& payload) {
    if (ENEMY_GetData(instance) == nullptr) return;
    ENEMY_StartFlyerMove(instance, 0, nullptr, payload, data);
    // Without a definition no animation set can be chosen, but the mover has already been sent to
    // the goal.
    if (data.request.moveDef == nullptr) return;
    if (const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, data.request.moveDef)))
        ENEMY_PlayAnimation(instance, set->loop, 0, false, nullptr, -1.0f, 1.0f, false);
}

}  // namespace

void ENEMY_StartFlyerMove(Instance* instance, int32_t, const EnemyState*, const EnemyMoveSwitchData& payload,
                          EnemyMoveData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Comes first because the definition and the goal used below are read from data.request.
    EnemyMoveData::SetFromSwitchData(data, instance, payload);
    if (block->mover != nullptr) {
        // A mover left far behind (the enemy was moved without it) starts
        // over where the enemy is.
        float at[3];
        block->mover->GetPosition(at);
        if (qel::Vector3Distance(qel::Vector3(at[0], at[1], at[2], 0.0f), instance->position) > kMoverStrayDistance)
            ENEMY_CreateMover3D(instance);
    }
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    ENEMY_ResolveMoveAttacks(instance, def != nullptr ? def->moveAttacks.Get() : nullptr);
    // Read only after the stray check, since ENEMY_CreateMover3D may have put another mover in the
    // block.
    Mover3D* mover = block->mover;
    if (mover != nullptr) {
        float wxyz[4];
        mover->GetOrientation(wxyz);
        const float at[3] = {instance->position.x, instance->position.y, instance->position.z};
        // The mover takes the enemy's position but keeps its own orientation, so a new move
        // doesn't reset its heading.
        mover->Place(at, wxyz);
        const float goal[3] = {data.request.goalPoint.x, data.request.goalPoint.y, data.request.goalPoint.z};
        mover->GotoPos(goal);
        block->moverDrives = 1;
    }
}

bool FLYER_ProbePoint(const qel::Vector3& point, const qel::Vector3& from, const qel::Vector3* side, bool deep) {
    if (!Clear(Raised(from, 300.0f), Raised(point, 300.0f)) || !Clear(Raised(from, 100.0f), Raised(point, 100.0f)))
        return false;
    // Here a clear ray is the failure: for a point at z 500 the segment runs from 600 down to 400
    // and has to hit something.
    if (Clear(Raised(point, 100.0f), Raised(point, -100.0f))) return false;   // no ground below
    if (side != nullptr) {
        // The side points are probed from the point with no side and not deep, which ends the
        // recursion there. `side` has to be of unit length for the 1000 to hold.
        for (const float sign : {-1.0f, 1.0f})
            if (!FLYER_ProbePoint(point + *side * (1000.0f * sign), point, nullptr, false)) return false;
    }
    if (deep) {
        qel::Vector3 along = point - from;
        along.w = 0.0f;
        const float length = qel::Vector3Length(along);
        // When both points coincide there is no direction to extend, and the deep test is skipped
        // rather than failed.
        if (length > 0.0f) {
            // For a segment 400 long the factor is 0.5, which puts the next point 200 further
            // along the same line.
            const qel::Vector3 beyond = point + along * (200.0f / length);
            if (!FLYER_ProbePoint(beyond, point, side, false)) return false;
        }
    }
    return true;
}

bool FLYER_PickOffsetPoint(qel::Vector3& out, const Instance* instance, const qel::Vector3& goal, float distance) {
    // The goal is handed back without any probe in this case.
    if (distance < kOffsetMinimum || instance == nullptr) {
        out = goal;
        return true;
    }
    qel::Vector3 dir = goal - instance->position;
    dir.w = 0.0f;
    const float length = qel::Vector3Length(dir);
    // An enemy exactly at the goal keeps a zero direction, so both candidates fall on the goal
    // itself.
    if (length > 0.0f) dir = dir * (1.0f / length);
    const float c = std::cos(kQuarterTurn), s = std::sin(kQuarterTurn);
    // Turns the direction a quarter turn about z: (1, 0, 0) becomes about (0, 1, 0), so sign 1 and
    // sign -1 give the two opposite sides.
    const qel::Vector3 side(dir.x * c - dir.y * s, dir.x * s + dir.y * c, dir.z, 0.0f);
    qel::Vector3 valid[2];
    int32_t count = 0;
    for (const float sign : {1.0f, -1.0f}) {
        const qel::Vector3 candidate = goal + side * (distance * sign);
        if (FLYER_ProbePoint(candidate, goal, &side, true)) valid[count++] = candidate;
    }
    // `out` is left untouched on failure.
    if (count == 0) return false;
    out = valid[count == 1 ? 0 : qel::GlobalRandomGenerator().Next() % 2];
    return true;
}

bool FLYER_RefreshGoal(Mover3D* mover, Instance* instance, EnemyMoveData& data, int32_t) {
    const Instance* goalInstance = data.request.goalInstance.Get();
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    if (goalInstance == nullptr || def == nullptr) return false;
    // Measured to the instance itself, not to the point beside it: after a refresh with a side
    // offset of 300 this starts at about 300, not 0.
    const float e = qel::Vector3Distance(data.request.goalPoint, goalInstance->position);
    // A negative re-goal distance turns refreshing off. With 500 here and a follow limit of 2000,
    // the goal moves only while e is above 500 and below 2000; a negative limit sets no upper
    // bound.
    if (def->regoalDistance < 0 || !(e > static_cast<float>(def->regoalDistance))) return false;
    if (def->followLimit >= 0 && !(e < static_cast<float>(def->followLimit))) return false;
    qel::Vector3 point;
    // If both sides are blocked, the old goal stays and the flight goes on towards it.
    if (!FLYER_PickOffsetPoint(point, instance, goalInstance->position, data.request.sideOffset)) return false;
    data.request.goalPoint = point;
    if (mover != nullptr) {
        const float goal[3] = {point.x, point.y, point.z};
        mover->GotoPos(goal);
    }
    return true;
}

void EnemyState_FlyerMove::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    if (ENEMY_GetData(instance) == nullptr) return;
    EnemyMoveData& data = FlyerData(instance, layer);
    // A request without a payload starts the move from a zeroed one.
    EnemyMoveSwitchData payload{};
    if (switchInfo != nullptr && switchInfo->data != nullptr)
        payload = *static_cast<const EnemyMoveSwitchData*>(switchInfo->data);
    StartFlyerMove(instance, data, payload);
    if (instance->anim != nullptr)
        if (AnimProcessor* p = instance->anim->GetProcessor(0)) p->SetTrackBit3();
}

void EnemyState_FlyerMove::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyMoveData& data = FlyerData(instance, layer);
    Mover3D* mover = block->mover;
    const EnemyMoveDef* def = EnemyMoveDef::From(data.request.moveDef);
    // An enemy without a mover counts as finished at once, so it goes straight to asking for the
    // next move.
    bool ended = mover == nullptr || mover->IsIdle();
    if (!ended && def != nullptr) {
        // Near the goal but flying away from it (more than 80 degrees off):
        // the move counts as ended.
        static const float kAway = std::cos(1.39626f);
        const qel::Vector3 d = data.request.goalPoint - instance->position;
        float v[3];
        mover->GetVelocity(v);
        const qel::Vector3 velocity(v[0], v[1], v[2], 0.0f);
        const float dl = qel::Vector3Length(d), vl = qel::Vector3Length(velocity);
        // The cosine of 80 degrees is about 0.17: a goal along x with a velocity along y gives 0
        // and ends the move, a velocity straight at the goal gives 1 and doesn't. The epsilon
        // tests keep the division from a zero length, so a hovering enemy isn't judged by its
        // direction.
        if (dl < ArrivalDistance(def) && dl > qel::kVectorZeroEpsilon && vl > qel::kVectorZeroEpsilon &&
            qel::Vector3Dot(d, velocity) / (dl * vl) < kAway)
            ended = true;
    }
    if (!ended) {
        FLYER_RefreshGoal(mover, instance, data, layer);
        // The upper body may attack the sensed target while flying.
        const EnemyTarget& target = block->targeting.current;
        if (def != nullptr && target.type == EnemyTarget::kSensed && target.IsValid())
            ENEMY_TryMovingAttack(instance, &target, (data.flags & EnemyMoveData::kFlagEngage) != 0,
                                  def->moveAttacks.Get(), 0);
        return;
    }
    EnemyMoveSwitchData next{};
    next.startPoint = instance->position;
    uint32_t answer = 0;
    // The address of `next` travels as an integer and the behaviours write the move through it;
    // only the returned bool is used, not `answer`.
    if (block->behaviorContext.QueryActiveChain(&answer, instance, kFlyerNextMoveQuery,
                                                reinterpret_cast<uintptr_t>(&next))) {
        // Restarts within the state, so neither Exit nor Enter runs and the track bit stays set.
        StartFlyerMove(instance, data, next);
        return;
    }
    ENEMY_ReportStateResult(instance, true);
}

bool EnemyState_FlyerMove::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    if (message.id != 212) return false;
    return ENEMY_HandleLocomotionMessage(instance, message, false);
}

void EnemyState_FlyerMove::Exit(Instance* instance, int32_t, const EnemyState* next,
                                const EnemyStateSwitchRequest*) const {
    // Cleared even when the same state follows, as Enter sets it again.
    if (instance->anim != nullptr)
        if (AnimProcessor* p = instance->anim->GetProcessor(0)) p->ClearTrackBit3();
    // A flyer move followed by another keeps the mover driving and its locomotion request; both
    // are given up only when a different state takes over.
    if (next == &s_state) return;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->moverDrives = 0;
    ENEMY_ClearLocomotionRequest(instance);
}
