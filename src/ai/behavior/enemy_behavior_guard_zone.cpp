// The guard-zone, evasion and jump behaviours: MoveToGuardZone, MoveAway,
// Jump and Jump_Turn.
#include <cmath>

#include "ai/enemy_requests.h"
#include "ai/state/enemy_state_anim_turn.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_jump.h"
#include "ai/behavior/enemy_behavior_jump_turn.h"
#include "ai/behavior/enemy_behavior_move_away.h"
#include "ai/behavior/enemy_behavior_move_by_combat.h"
#include "ai/behavior/enemy_behavior_move_to_guard_zone.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_nav_probe.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// Used by both the return to the guard zone and the move away.
constexpr int32_t kCalloutReturn = 1;

// Returns an invalid handle when no area is found on the layer; callers have to test it or pass it
// on to a call that does.
AreaHandle ClosestAreaOn(int32_t layer, const qel::Vector3& point) {
    const float at[3] = {point.x, point.y, point.z};
    NavAreaRef area;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, at, NavSearchParams{}, area, closest)) return AreaHandle();
    return AreaHandle(area);
}

// The enemy's up axis can differ from the world's when it is tilted. MoveToGuardZone uses it to
// lay its direction flat on the enemy's own plane.
qel::Vector3 EnemyUp(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Vector3 up;
    qel::Matrix4TransformVector(up, m, qel::kWorldUp);
    return up;
}

// The heading of `point` in the enemy's own frame (0 straight ahead).
float HeadingInFrame(const Instance* instance, const qel::Vector3& point) {
    qel::Matrix4 rotation, inverse;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    // For a pure rotation the transpose is the inverse, so this turns world directions into the
    // enemy's frame without a full matrix inversion.
    qel::Matrix4TransposeRotation(inverse, rotation);
    qel::Vector3 local;
    qel::Matrix4TransformVector(local, inverse, qel::Vector3DiffXYZ(point, instance->position));
    // A point straight above, below or at the enemy has no heading, so it counts as straight ahead
    // and asks for no turn.
    if (local.x == 0.0f && local.y == 0.0f) return 0.0f;
    // Forward is the negative y axis. A local offset of (0, -1) gives 0, (1, 0) gives about 1.57
    // and (-1, 0) gives about -1.57.
    return std::atan2(local.x, -local.y);
}

// Jumps borrow the definition of the close-combat tuning. The result is null when the enemy has no
// such tuning.
const EnemyMoveDef* CloseMoveDef(const Instance* instance) {
    const EnemyCloseCombatTiming* tuning = FindCloseTuning(instance);
    return tuning != nullptr ? EnemyMoveDef::From(tuning->closeMoveDef.Get()) : nullptr;
}

// Null covers a missing definition, a missing animation set and turns that cannot be used, so
// callers have one test to make. The pointer leads into the set and is not owned by the caller.
const TurnAnimSet* JumpTurnSet(const Instance* instance) {
    const EnemyMoveDef* def = CloseMoveDef(instance);
    const auto* set = def != nullptr ? static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, def)) : nullptr;
    return set != nullptr && TurnAnimSet::IsUsable(&set->turns) ? &set->turns : nullptr;
}

}  // namespace

// ---- MoveToGuardZone ----

void EnemyBehavior_MoveToGuardZone::Destroy(EnemyBehavior* node) {
    // Runs the destructor and does not free the memory the node lies in.
    static_cast<EnemyBehavior_MoveToGuardZone*>(node)->~EnemyBehavior_MoveToGuardZone();
}

int32_t EnemyBehavior_MoveToGuardZone::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (block == nullptr || tuning == nullptr || (tuning->flags & kBehaviorMoveNeverReturn) != 0) return -1;
    const EnemyGuardZones& zones = block->combat.guardZones;
    // One circle or one half-plane is enough; without either there is no zone to go back to.
    return zones.circleCount + zones.halfPlaneCount > 0 ? -2 : -1;
}

bool EnemyBehavior_MoveToGuardZone::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (block == nullptr || tuning == nullptr) return false;
    // 1.
    const bool hasTarget = block->targeting.current.IsValid();
    // Whether there is a target is passed along, so the zone test can depend on it. An enemy
    // already inside has no need to move.
    if (block->flags.Test(kEnemyFlagNoCoverTactics) || IsInGuardZone(instance, instance->position, hasTarget))
        return false;
    // 2.
    const EnemyMoveDef* combat = EnemyMoveDef::From(tuning->combatMoveDef.Get());
    const EnemyMoveDef* nonCombat = EnemyMoveDef::From(tuning->nonCombatMoveDef.Get());
    const EnemySense* sense = hasTarget ? block->targeting.GetCurrentTargetSense() : nullptr;
    const bool seen = sense != nullptr && (sense->flags & kSenseDetected) != 0;
    // A detected target asks for the combat definition, anything else for the non-combat one, and
    // each falls back on the other. The result is null when both are missing.
    const EnemyMoveDef* def = seen ? (combat != nullptr ? combat : nonCombat) : (nonCombat != nullptr ? nonCombat : combat);
    if (def == nullptr) return false;
    const bool closeCombat =
        ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(instance), kEnemySlotCloseCombatTiming) != nullptr;
    // An enemy with close-combat timing that is ready for ranged attacks is not pulled back to its
    // zone.
    if (closeCombat && block->flags.Test(kEnemyFlagRangedReady)) return false;
    // 3.
    qel::Vector3 centre;
    int32_t radius = 0, outer = 0;
    if (!GetGuardZone(instance, tuning->guardZoneIndex, centre, radius, outer)) return false;
    AreaHandle centreArea = ClosestAreaOn(block->navLayer.layer, centre);
    float horizontal = 0.0f, vertical = 0.0f;
    ENEMY_GetReach(instance, horizontal, vertical);
    qel::Vector3 projected;
    if (!IsPointOnNavigation(instance, instance->position, centre, centreArea, horizontal, vertical, projected))
        return false;
    // The probe below starts from this point, so the zone's centre is replaced by its projection
    // onto the navigation surface.
    centre = projected;
    // 4.
    qel::Vector3 direction;
    float length;
    // With a target, the goal lies on the target's side of the centre. Radii of 300 and 400 with a
    // scale of 0.5 give a distance of 200, as the larger radius counts.
    if (hasTarget) {
        direction = qel::Vector3DiffXYZ(block->targeting.current.GetPosition(), centre);
        length = static_cast<float>(radius > outer ? radius : outer) * tuning->guardZoneScale;
    } else {
        qel::RandomGenerator& random = qel::GlobalRandomGenerator();
        const float x = random.NextFloat(0.0f, 1.0f);
        const float y = random.NextFloat(0.0f, 1.0f);
        const float z = random.NextFloat(0.0f, 1.0f);
        direction = qel::Vector3(x, y, z, 0.0f);
        // Without a target the distance is random and uses the first radius alone: a radius of 300
        // and a scale of 0.5 give up to 150 from the centre.
        length = random.NextFloat(0.0f, tuning->guardZoneScale) * static_cast<float>(radius);
    }
    // 5.
    const qel::Vector3 up = EnemyUp(instance);
    // Taking away the part along the up axis keeps the goal from rising or sinking. With up at (0,
    // 0, 1), a direction of (3, 4, 5) becomes (3, 4, 0), which is scaled to (0.6, 0.8, 0) below.
    direction = direction - up * qel::Vector3Dot(direction, up);
    direction.w = 0.0f;
    qel::Vector3 point = centre;
    AreaHandle pointArea = centreArea;
    const float lengthSq = qel::Vector3LengthSquared(direction);
    // A direction that has almost vanished, such as that to a target right above the centre,
    // cannot be normalised without dividing by nearly zero. The centre stays the goal then.
    if (lengthSq > 1e-12f) {
        direction = direction * (1.0f / std::sqrt(lengthSq));
        NavProbeResult probe;
        // The walk along the surface may end before the full length, so the probe's own point is
        // taken. If it fails or yields no valid area, the centre remains the goal.
        if (NavProbeFromArea(probe, centre, direction, up, length, centreArea, NavSearchParams{}, kOffAreaLimit,
                             kLinkAngleDegrees) &&
            probe.area.IsValid()) {
            point = probe.point;
            pointArea = probe.area;
        }
    }
    // 6.
    if (!ENEMY_IsPointOutOfReach(instance, instance->position, point, static_cast<float>(def->arrivalDistance)))
        return false;
    // The members are written once the goal is known to need a move, so a refusal above leaves the
    // previous ones unchanged. Enter reads them.
    goal = point;
    area = pointArea;
    moveDef = def;
    return UpdatePathProbe(instance, def, goal);
}

void EnemyBehavior_MoveToGuardZone::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (block == nullptr) return;
    // The area may have become invalid since the choice, so it is looked up again from the goal.
    if (!area.IsValid()) area = ClosestAreaOn(block->navLayer.layer, goal);
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, goal, moveDef);
    const EnemyTargeting& targeting = block->targeting;
    // Without a valid current target the enemy tracks the one it has noticed.
    payload.trackInstance.Set(targeting.current.IsValid() ? targeting.current.GetInstance()
                                                          : targeting.noticed.GetInstance());
    payload.calloutKind = kCalloutReturn;
    // A step of 0 is taken as given; a negative one, or missing tuning, leaves the step to the
    // move definition.
    payload.stepDistance = tuning != nullptr && tuning->guardZoneStep >= 0 ? static_cast<float>(tuning->guardZoneStep)
                                                                           : EnemyMoveSwitchData::kDefinitionStep;
    RequestMove(instance, payload);
}

// The goal is a world position and has to follow the offset.
void EnemyBehavior_MoveToGuardZone::Relocate(const qel::Vector3& offset) { goal = goal + offset; }

// ---- MoveAway ----

namespace {

// Comparing squares gives the same order as comparing distances and saves the square roots.
float DistanceSq(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(a, b));
}

}  // namespace

// The parent node makes the plan and this one carries it out, so nothing is chosen here and a plan
// in another state is refused.
bool EnemyBehavior_MoveAway::CanEnter(Instance* instance) {
    const EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    if (parent == nullptr || parent->plan.state != kPlanned) return false;
    const Instance* avoid = parent->plan.target.Get();
    if (avoid == nullptr) return false;
    // The goal must be strictly farther from the avoided instance than the enemy is now. From 200
    // away, a goal at 350 passes and one at 200 does not.
    if (!(DistanceSq(parent->plan.goal, avoid->position) > DistanceSq(instance->position, avoid->position)))
        return false;
    return UpdatePathProbe(instance, parent->plan.timing, parent->plan.goal);
}

void EnemyBehavior_MoveAway::Enter(Instance* instance) {
    EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (parent == nullptr || block == nullptr) return;
    MoveByPlan& plan = parent->plan;
    const Instance* avoid = plan.target.Get();
    if (avoid == nullptr) return;
    // The test is repeated because the enemy and the instance it avoids may have moved since
    // CanEnter. If the goal no longer gains distance, the plan is given up and no move is
    // requested.
    if (!(DistanceSq(plan.goal, avoid->position) > DistanceSq(instance->position, avoid->position))) {
        plan.state = kGivenUp;
        return;
    }
    // The reservation is cancelled after the last test, so an attempt that gives up above leaves
    // it in place.
    block->combat.reservation.Cancel();
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    EnemyMoveSwitchData payload =
        MakeBehaviorMoveRequest(instance, plan.goal, tuning != nullptr ? tuning->backAwayMoveDef.Get() : nullptr);
    payload.calloutKind = kCalloutReturn;
    // The enemy is not to step on its way, whatever its definition says about step distances.
    payload.stepDistance = EnemyMoveSwitchData::kNeverStep;
    payload.allowStandAnim = 0;
    RequestMove(instance, payload);
}

bool EnemyBehavior_MoveAway::Exit(Instance*, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    // States 4 to 6 are left as they are; any other state becomes given up, so that a plan this
    // move has finished with is not taken for a fresh one.
    if (EnemyBehavior_MoveByCombat* parent = EnemyBehavior_MoveByCombat::ParentOf(this))
        if (parent->plan.state < 4 || parent->plan.state > 6) parent->plan.state = kGivenUp;
    return leaving;
}

// ---- Jump and Jump_Turn ----

void EnemyBehavior_Jump::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The link has been prepared in the jump data beforehand, so this starts that jump and does
    // not look for one.
    ENEMY_StartJumpLink(instance, 0, CloseMoveDef(instance), block->jump.prepared, nullptr);
}

void EnemyBehavior_Jump::Activate(Instance* instance, EnemyBehavior*, bool) {
    // Clearing the mark on activation uses up the pending jump, so it is not started a second
    // time.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->jump.pending = 0;
}

bool EnemyBehavior_Jump_Turn::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || JumpTurnSet(instance) == nullptr) return false;
    // The absolute value makes left and right turns equal. A heading within the limit needs no
    // turn before the jump.
    return std::fabs(HeadingInFrame(instance, block->jump.TargetPoint())) > kMinTurnRadians;
}

void EnemyBehavior_Jump_Turn::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const TurnAnimSet* set = JumpTurnSet(instance);
    // The set is looked up again and not kept from CanEnter, so it has to be tested again as well.
    if (block == nullptr || set == nullptr) return;
    EnemyAnimTurnSwitchData payload;
    // The turn is given as the direction from the enemy to the jump's target point, taken at this
    // moment.
    payload.Init(nullptr, set, qel::Vector3DiffXYZ(block->jump.TargetPoint(), instance->position), 0, 0, 0, nullptr);
    ENEMY_RequestAnimTurn(instance, &EnemyState_AnimTurn::s_state, payload, EnemyStateMachine::kReplace);
}
