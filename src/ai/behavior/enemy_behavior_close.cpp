// The behaviours that place an enemy round its target in combat: Close and
// Circle.
#include "ai/behavior/enemy_behavior_close.h"

#include "ai/attach_point.h"
#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_circle.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_stimulus.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/character_motion.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/random.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

// Despite its name, any nonzero answer to query 350 rules the target out. Query 46 works the same
// way, but is put only to a target that carries the player flag.
constexpr int32_t kQueryTargetable = 350;
constexpr int32_t kQueryPlayerUnattackable = 46;
constexpr int32_t kQueryIsClosing = 363;
constexpr int32_t kQueryCircleMove = 395;
constexpr int32_t kMessageRestartPause = 201;
// The definition's flags: it engages while it moves.
constexpr uint32_t kMoveDefEngages = 0x2;
constexpr int32_t kCalloutClose = 2;
constexpr int32_t kLastMoveCircle = 5;

// An invalid handle stands for a failed search. The closest point itself is dropped, so a caller
// that needs a position on the area has to project its point separately, as CanEnter does for
// Close.
AreaHandle ClosestAreaOn(int32_t layer, const qel::Vector3& point) {
    const float at[3] = {point.x, point.y, point.z};
    NavAreaRef area;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, at, NavSearchParams{}, area, closest)) return AreaHandle();
    return AreaHandle(area);
}

// False when the target has no sense at all, so such a target is not turned down by the callers.
bool SenseMarksTarget(const EnemyDataBlock& block) {
    const EnemySense* sense = block.targeting.GetCurrentTargetSense();
    return sense != nullptr && (sense->flags & kSenseKnownSearched) != 0;
}

}  // namespace

// ---- Close ----

const EnemyCloseCombatTiming* FindCloseTuning(const Instance* instance) {
    const auto* timing = ENEMY_FindComponentAs<EnemyCloseCombatTiming>(ENEMY_GetCurrentComponentSet(instance),
                                                                       kEnemySlotCloseCombatTiming);
    // A timing without a closing movement counts as no tuning. This is why CanEnter can read the
    // arrival distance of the definition without testing the handle again.
    return timing != nullptr && !timing->closeMoveDef.IsNull() ? timing : nullptr;
}

int32_t EnemyBehavior_Close::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || FindCloseTuning(instance) == nullptr || !ENEMY_CanUseCoverTactics(instance)) return -1;
    if (!block->targeting.current.IsValid()) return -1;
    // The result -2 makes the behaviour a candidate and -1 rules it out. A target whose slots
    // cannot be reserved is dropped here, before CanEnter does the work of finding a goal.
    return CanReserveTargetSlot(block->combat.reservation, block->targeting.current.GetInstance()) ? -2 : -1;
}

bool EnemyBehavior_Close::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCloseCombatTiming* tuning = FindCloseTuning(instance);
    if (block == nullptr || tuning == nullptr) return false;
    // 1.
    const EnemyTargeting& targeting = block->targeting;
    // A negative layer must stop here, because the layer is used below both as the fallback for
    // snapping the goal and for finding its area.
    if (!targeting.current.IsValid() || block->navLayer.layer < 0 || SenseMarksTarget(*block)) return false;
    Instance* target = targeting.current.GetInstance();
    if (target != nullptr) {
        if (INSTANCE_Query(target, kQueryTargetable) != 0) return false;
        if ((target->flags & kInstanceFlagPlayer) != 0 && INSTANCE_Query(target, kQueryPlayerUnattackable) != 0)
            return false;
    }
    // 2.
    const EnemyMoveDef* def = EnemyMoveDef::From(tuning->closeMoveDef.Get());
    // The start point and arrival distance are stored before the remaining tests, so a refused
    // entry still changes them. Enter may rely on the stored members only after this method has
    // returned true.
    startPoint = instance->position;
    reachDistance = static_cast<float>(def->arrivalDistance);
    // 3.
    float radius = 0.0f, height = 0.0f;
    ENEMY_GetReach(instance, radius, height);
    qel::Vector3 point;
    const TargetSlotReservation& reservation = block->combat.reservation;
    // With a granted slot the goal is the slot's position, and there is nothing to do once the
    // enemy is in it within the arrival distance. Without one, the goal is the target's own
    // position snapped to the navigation.
    if (target != nullptr && reservation.IsGrantedFor(target)) {
        if (!ReservedSlotPosition(reservation, point) || reservation.IsInSlot(reachDistance)) return false;
    } else {
        if (!targeting.IsTargetWithinReach(radius, height) && !CanReachTargetSupport(instance, target)) return false;
        const TargetSlotManager* manager = GetTargetSlotManager(target);
        // The layer of the target's slot manager goes first, and the enemy's own layer is used
        // when the manager or its layer is null. The area search further down uses the enemy's
        // layer in both cases.
        const int32_t layer = manager != nullptr && manager->NavLayer() != nullptr ? manager->NavLayer()->layer
                                                                                 : block->navLayer.layer;
        // The engage distance is measured to this point, before the lead and the guard zone can
        // move it. With an engage distance of 10, a point 9 away passes even if the lead then puts
        // the goal 12 away.
        if (!SnapToNavArea(point, targeting.current.GetPosition(), layer)) return false;
    }
    // 4.
    if (!IsWithinDistance3D(point, instance->position, static_cast<float>(tuning->engageDistance))) return false;
    // 5. The animation set follows the definition once the move starts.
    // 6.
    if (tuning->leadSwitch != 0 && target != nullptr)
        point = PredictInterceptPoint(instance, target, point, -1, true, tuning->leadHundredths / 100.0f, 0.0f);
    // 7.
    if (!IsInGuardZone(instance, point, true))
        point = ClampToGuardZone(instance, point, true, tuning->guardZoneScale, tuning->guardZoneIndex);
    // 8.
    const AreaHandle area = ClosestAreaOn(block->navLayer.layer, point);
    // The area is looked up only now because the lead and the clamp may have changed the point.
    // The projection onto it then replaces the point, so the last distance test judges the place
    // the enemy will really go to.
    if (!area.IsValid()) return false;
    qel::Vector3 projected;
    if (!IsPointOnNavigation(instance, instance->position, point, area, radius, height, projected)) return false;
    point = projected;
    if (!ENEMY_IsPointOutOfReach(instance, instance->position, point, reachDistance)) return false;
    goal = point;
    moveDef = def;
    // The path probe has the last word. Goal and definition are already stored when it refuses.
    return UpdatePathProbe(instance, def, goal);
}

void EnemyBehavior_Close::Enter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    Instance* target = block != nullptr ? block->targeting.current.GetInstance() : nullptr;
    // The request tracks the target's instance and motion, so no move is requested without one.
    if (target == nullptr) return;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, goal, moveDef);
    payload.startPoint = startPoint;
    payload.goalInstance.Set(target);
    payload.trackInstance.Set(target);
    payload.goalMotion = INSTANCE_GetCharacterMotion(target);
    payload.calloutKind = kCalloutClose;
    // Without a definition the enemy engages while it moves. With one, bit 0x2 decides: flags 0x3
    // give 1, flags 0x5 give 0.
    payload.engageWhileMoving = moveDef == nullptr || (moveDef->flags & kMoveDefEngages) != 0 ? 1 : 0;
    payload.arrivalDistance = reachDistance;
    payload.useCombatSlot = 1;
    RequestMove(instance, payload);
}

void EnemyBehavior_Close::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    // The close combat state is reset only on a new activation, so a repeated call while already
    // active keeps what has been gathered.
    if (!newlyActive) return;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->closeCombatState = EnemyCloseCombatState{};
}

bool EnemyBehavior_Close::HandleQuery(uint32_t* result, Instance* instance, int32_t queryId, uintptr_t) {
    if (queryId != kQueryIsClosing) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The test is on the type of the active leaf, not on this object. Query 363 counts as handled
    // even when there is no result to write to.
    const bool closing = block != nullptr && IsActiveLeafType(block->behaviorContext, s_typeId);
    if (result != nullptr) *result = closing ? 1u : 0u;
    return true;
}

void EnemyBehavior_Close::Relocate(const qel::Vector3& offset) {
    // Both stored points are world positions and must shift together. The arrival distance is a
    // length and stays as it is.
    startPoint = startPoint + offset;
    goal = goal + offset;
}

// ---- Circle ----

int32_t CirclePauseSeconds(const EnemyBehaviorMoveTuning* tuning) {
    if (tuning == nullptr) return 0;
    const int32_t minimum = tuning->circle.pauseMin;
    const int32_t maximum = tuning->circle.pauseMax;
    // Equal or reversed bounds give the minimum: the modulo is only taken
    // by a positive range.
    if (!(minimum < maximum)) return minimum;
    // The maximum is never drawn: with bounds 3 and 6, r mod 3 is 0 to 2 and the pause is 3, 4 or
    // 5 seconds.
    return minimum + static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint32_t>(maximum - minimum));
}

void EnemyBehavior_Circle::RestartTimer(Instance* instance) {
    record.timerDuration = CirclePauseSeconds(FindBehaviorMoveTuning(instance));
    record.timerStart = EnemyGameTime();
}

void EnemyBehavior_Circle::Init(Instance* instance) {
    // An unset centre means an orbit round the current target, and CanEnter then asks more of that
    // target. The first pause runs from here.
    record.centre = UnsetPoint();
    RestartTimer(instance);
}

bool EnemyBehavior_Circle::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    // The message is not claimed: the result is false for 201 as well.
    if (messageId == kMessageRestartPause) RestartTimer(instance);
    return false;
}

int32_t EnemyBehavior_Circle::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->flags.Test(kEnemyFlagNoCoverTactics)) return -1;
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (tuning == nullptr || (tuning->flags & kBehaviorMoveNoCircling) != 0 || tuning->circle.moveDef.IsNull())
        return -1;
    GameTime end = record.timerStart;
    // A duration of zero or less is left out, since the cast would turn -1 into a wait of
    // 4294967295 seconds. The pause then ends at its own start.
    if (record.timerDuration > 0) end.Add(static_cast<uint32_t>(record.timerDuration));
    return end.IsAfterNow() ? -1 : -2;
}

bool EnemyBehavior_Circle::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    if (block == nullptr || tuning == nullptr) return false;
    // 1.
    if (IsUnsetPoint(record.centre)) {
        // Only an orbit round the target needs a valid target within reach. A fixed centre skips
        // these tests.
        float radius = 0.0f, height = 0.0f;
        ENEMY_GetReach(instance, radius, height);
        if (!block->targeting.current.IsValid() || !block->targeting.IsTargetWithinReach(radius, height) ||
            SenseMarksTarget(*block))
            return false;
    }
    // 2.
    const qel::Vector3 p = CirclePoint(record, instance);
    // The orbit point has to lie in a band: with limits 2 and 15, a point 1 away is too near, 8
    // passes and 20 is too far.
    if (IsUnsetPoint(p) || IsWithinDistance3D(p, instance->position, tuning->minGoalDistance) ||
        !IsWithinDistance3D(p, instance->position, tuning->maxGoalDistance))
        return false;
    // 3.
    const qel::Vector3 start = instance->position;
    // The free position may differ from the orbit point and is not held to that band again. An
    // unset result means none was found.
    const qel::Vector3 point = FindFreeCirclePosition(instance, p);
    if (IsUnsetPoint(point)) return false;
    // 4.
    if (block->mover == nullptr && !IsInGuardZone(instance, point, block->targeting.FirstTargetValid())) return false;
    // 5.
    record.startPoint = start;
    record.goal = point;
    record.enemyArea = InstanceAreaValue(instance);
    record.moveDef = EnemyMoveDef::From(tuning->circle.moveDef.Get());
    const Instance* target = block->targeting.current.GetInstance();
    // Zero stands for a target without an instance. Exit later copies this area into the last
    // move.
    record.targetArea = target != nullptr ? InstanceAreaValue(target) : 0;
    return UpdatePathProbe(instance, record.moveDef, record.goal);
}

bool EnemyBehavior_Circle::CanContinue(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // On a mover the guard zone does not count, just as on entry. Otherwise the goal is tested,
    // not the place the enemy has reached so far.
    if (block->mover != nullptr) return true;
    return IsInGuardZone(instance, record.goal, block->targeting.SecondTargetValid());
}

void EnemyBehavior_Circle::Enter(Instance* instance) {
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, record.goal, record.moveDef);
    FillCircleMoveRequest(instance, payload, record);
    RequestMove(instance, payload);
}

bool EnemyBehavior_Circle::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) {
        EnemyLastMove& last = block->lastMove;
        // The last move is recorded on every exit, whether or not the behaviour is being left.
        last.kind = kLastMoveCircle;
        last.point = record.goal;
        last.area = record.targetArea;
        last.words[0] = -1;
        last.words[1] = 0;
        last.words[2] = 0;
    }
    // The new pause counts from the end of the move, so the time spent moving does not use it up.
    if (leaving) RestartTimer(instance);
    return true;
}

bool EnemyBehavior_Circle::HandleQuery(uint32_t* result, Instance* instance, int32_t queryId, uintptr_t data) {
    if (queryId != kQueryCircleMove) return false;
    // The answer is built in a copy, so asking for the next move leaves the goal and start of the
    // current one untouched.
    CircleRecord move = record;
    move.startPoint = instance->position;
    move.enemyArea = InstanceAreaValue(instance);
    move.goal = FindFreeCirclePosition(instance, CirclePoint(record, instance));
    if (auto* moveData = reinterpret_cast<EnemyMoveSwitchData*>(data)) FillCircleMoveRequest(instance, *moveData, move);
    if (result != nullptr) *result = 1;
    return true;
}
