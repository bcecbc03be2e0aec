// The Cover and Flank behaviours: choosing a tactical point, the move there,
// the claims, the delays and what the enemy remembers of the point after.
#include "ai/behavior/enemy_behavior_cover.h"

#include <cmath>

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_flank.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_move_by.h"
#include "ai/behavior/enemy_tactical_search.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// A Flank that reaches its point sends this message to Close and MoveBy; the handlers in this file
// answer it by drawing a new delay from their own ranges.
constexpr int32_t kMessageRedrawDelay = 201;
// Below this the main state gives way to a tactical move at once.
constexpr int32_t kYieldingStatePriority = 4;
// CanContinue looks for tactical points this close to the move's target, so a point that has
// shifted slightly still counts as the chosen one.
constexpr float kStillThereRadius = 20.0f;

// A null move definition gives a distance of 0, so callers can pass their definition without
// testing it first.
float ReachDistance(const void* moveDef) {
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    return def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
}

// The distance is measured from where the enemy stands now, not from the start position kept in
// the move.
bool IsOutOfReach(const Instance* instance, const qel::Vector3& point, const void* moveDef) {
    return ENEMY_IsPointOutOfReach(instance, instance->position, point, ReachDistance(moveDef));
}

// The enemy's own reach sets both limits, a radius and a height, which the targeting data then
// holds against the target.
bool TargetWithinReach(const Instance* instance, const EnemyDataBlock& block) {
    float radius = 0.0f, height = 0.0f;
    ENEMY_GetReach(instance, radius, height);
    return block.targeting.IsTargetWithinReach(radius, height);
}

// The test is whether the current component set fills the ranged attack slot. Flank combines it
// with the ranged-ready flag to decide that no flank is wanted.
bool HasRangedPositions(const Instance* instance) {
    return ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(instance), kEnemySlotRangedAttacks) != nullptr;
}

// The main state gives way to the move when it ranks below 4.
void YieldMainState(EnemyDataBlock& block) {
    // A state of priority 3 is released and one of priority 4 is left alone. The bit is or-ed in,
    // so the other flags of layer 0 stay as they were.
    if (EnemyState::GetPriority(block.stateMachine.current[0]) < kYieldingStatePriority)
        block.stateMachine.layerFlags[0] |= EnemyStateMachine::kLayerReleased;
}

// The move to the chosen point; on acceptance the point becomes the current
// tactical point and is claimed.
bool RequestTacticalMove(Instance* instance, EnemyDataBlock& block, EnemyTacticalMove& move, int32_t calloutKind,
                         float stepDistance) {
    // The request goes to the point stored by Choose, so the choice has to be complete before this
    // runs.
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, move.targetPoint, move.moveDefinition);
    // The move keeps track of the current target while the enemy walks to a different place, the
    // tactical point.
    payload.trackInstance.Set(block.targeting.current.GetInstance());
    payload.calloutKind = calloutKind;
    payload.engageWhileMoving = 1;
    payload.stepDistance = stepDistance;
    payload.facingTolerance = -1.0f;
    payload.startPoint = move.startPosition;
    // The request has to come before the two calls below. When it is turned down, the enemy keeps
    // its old current point and claims nothing it is not walking to.
    if (!RequestMove(instance, payload)) return false;
    SetCurrentTacticalPoint(instance, move.targetPoint, move.layer, move.pointArea, move.pointId, move.pointObject);
    ClaimPoint(instance, move.targetPoint);
    return true;
}

// The length and its start are written together because DelayPassed adds one to the other;
// changing one alone would shift the end of the delay.
void StartDelay(EnemyTacticalMove& move, int32_t min, int32_t max) {
    move.delay = TacticalDelayDraw(min, max);
    move.delayStart = g_enemyTime;
}

// Both CanEnter methods call this before their tests, so the start position and layer are fresh
// even when the choice is refused later. The layer is used again when the point becomes the
// current one.
void BeginChoice(const Instance* instance, const EnemyDataBlock& block, EnemyTacticalMove& move) {
    move.startPosition = instance->position;
    move.layer = block.navLayer.layer;
}

}  // namespace

int32_t TacticalDelayDraw(int32_t min, int32_t max) {
    // An empty or reversed range returns min without drawing a random number, which also keeps the
    // modulo below from dividing by zero.
    if (max <= min) return min;
    // The subtraction is done in 64 bits because the distance between two int32 values may not fit
    // in one: from -2000000000 to 2000000000 it is 4000000000, which still fits in the unsigned
    // span.
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
    // The upper end is left out. With min 2 and max 5 the span is 3, the remainder is 0, 1 or 2,
    // and the result is 2, 3 or 4.
    return static_cast<int32_t>(min + static_cast<int64_t>(qel::GlobalRandomGenerator().Next() % span));
}

// A delay of 0 ends at its own start. With a start of 1000 and a delay of 500, the answer is false
// until now reaches 1500, and true from that moment on.
bool EnemyTacticalMove::DelayPassed() const {
    GameTime end = delayStart;
    // Positive and negative delays take different overloads of Add. A negative value cast to
    // uint32_t would wrap to a huge one and push the end far into the future.
    if (delay > 0) end.Add(static_cast<uint32_t>(delay));
    else if (delay < 0) end.Add(static_cast<float>(delay));
    return !end.IsAfterNow();
}

// Start position and layer are not touched here; BeginChoice has to have set them for the same
// choice.
void EnemyTacticalMove::Choose(const qel::Vector3& point, int32_t area, int32_t id, const void* definition) {
    targetPoint = point;
    pointArea = area;
    pointId = id;
    // The object and its serial are reset so that those of an earlier choice are never recorded
    // together with this point.
    pointObject = nullptr;
    pointObjectSerial = 0;
    moveDefinition = definition;
}

// ---- Cover ----

int32_t EnemyBehavior_Cover::GetPriority(Instance* instance) {
    // Each refusal answers -1, and -2 stands for the cases where the behaviour may be tried.
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (!ENEMY_CanUseCoverTactics(instance)) return -1;
    if (component == nullptr || (component->flags & kCoverFlankNoCover) != 0) return -1;
    // Pressure is tested before the delay, so an enemy under enough pressure may look for cover
    // again while its re-entry delay still runs.
    if (IsPressureAtCoverThreshold(instance)) return -2;
    return move.DelayPassed() ? -2 : -1;
}

// Besides answering, this fills the move that Enter requests, and it can take over a point
// directly when the enemy already stands there. It is therefore not a test without side effects.
bool EnemyBehavior_Cover::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (block == nullptr || component == nullptr) return false;
    const EnemyCoverParams& params = component->cover;
    const EnemyTacticalMemory& memory = block->combat.tactical;
    // 1.
    BeginChoice(instance, *block, move);
    // 2.
    const EnemySense* sense = block->targeting.current.sense.Get();
    // The sense is needed for the rest of the choice, because distance and shielding are judged
    // against the position it holds for the target.
    if (sense == nullptr || EnemySense_IsLostTooLong(sense)) return false;
    // 3.
    const qel::Vector3& seen = sense->targetPosition;
    // The distance is flat: height is left out. An offset of 300 and 400 gives 500 whatever the
    // difference in z.
    const float d = std::sqrt((seen.x - instance->position.x) * (seen.x - instance->position.x) +
                              (seen.y - instance->position.y) * (seen.y - instance->position.y));
    // A negative maximum means no upper bound. With a range of 300 to 900, a distance of 500 is
    // inside and sets this, while exactly 300 or 900 does not.
    const bool far = d > params.minCoverDistance && (params.maxCoverDistance < 0.0f || d < params.maxCoverDistance);
    // The flag picks which side of the range test asks for cover. At 500 in a range of 300 to 900,
    // the enemy matches with the flag set and does not match with it clear.
    const bool match = ((params.flags & kCoverFarMatch) != 0) == far;
    // 4.
    if (!IsPressureAtCoverThreshold(instance) && !((sense->flags & kSenseDetectedNow) != 0 && match) &&
        !memory.coverHoldTime.IsAfterNow())
        return false;
    // 5.
    TacticalPoint current;
    // The order of these tests matters: GetTacticalPoint fills `current`, and PointShieldsFrom
    // reads it afterwards. A point that no longer shields from the sensed position is not reused,
    // and the search below picks another.
    if (memory.current.pointId != -1 && (params.flags & kCoverReusePoint) != 0 &&
        GetTacticalPoint(instance, current, memory.current.pointId, block->navLayer.layer) &&
        PointShieldsFrom(instance, current, seen)) {
        // An enemy in one of these states is not sent back to its point by the branch below.
        const bool attacking = ENEMY_IsInState(instance, "Attack") || ENEMY_IsInState(instance, "Fire") ||
                               ENEMY_IsInState(instance, "FinishAttack");
        // The enemy has drifted away from a point that still shields it, so it is sent back there
        // without a new search.
        if ((sense->flags & kSenseZoneVisible) != 0 && !attacking && !params.moveDef.IsNull() &&
            IsOutOfReach(instance, current.position, params.moveDef.Get())) {
            move.Choose(current.position, current.area, current.pointId, params.moveDef.Get());
            return UpdatePathProbe(instance, move.moveDefinition, move.targetPoint);
        }
        // With no sector held and the remembered cover point within reach, the enemy stays where
        // it is. Otherwise the search below runs even though the current point still shields it.
        if (!memory.cover.HasSector() && IsPointWithinCoverReach(instance, memory.cover.pointId)) return false;
    }
    // 6. The current point is left out whatever its area.
    CoverQuery query;
    query.Init(instance, seen, &params, memory.current.pointId, -1);
    TacticalSearchResult found;
    if (!FindCoverPoint(instance, query, found)) return false;
    // The move is stored before the reach test because that test and the path probe read the
    // definition and target from it.
    move.Choose(found.position, found.area, found.pointId, params.moveDef.Get());
    if (IsOutOfReach(instance, found.position, move.moveDefinition))
        return TargetWithinReach(instance, *block) && UpdatePathProbe(instance, move.moveDefinition, move.targetPoint);
    // Already there: no move is needed.
    SetCurrentTacticalPoint(instance, found.position, move.layer, found.area, found.pointId, nullptr);
    // RequestTacticalMove does these same two steps for a point that needs a move. Here they are
    // done directly, since false is returned and no move is requested.
    ClaimPoint(instance, found.position);
    return false;
}

// The run goes on when there is no valid target or no point is found near the goal; a found point
// that has stopped shielding ends it.
bool EnemyBehavior_Cover::CanContinue(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid()) return true;
    TacticalPoint points[2];
    const int32_t n =
        QueryTacticalPoints(instance, move.targetPoint, points, 2, kStillThereRadius, false, block->navLayer.layer);
    if (n == 0) return true;
    // This uses the target's position from the targeting data, while CanEnter judged the point
    // against the sensed position. Of the points found, the first one decides.
    return PointShieldsFrom(instance, points[0], block->targeting.current.GetPosition());
}

void EnemyBehavior_Cover::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Without this pressure the main state is not released here, and the move is requested on top
    // of whatever runs.
    if (IsPressureAtCoverThreshold(instance)) YieldMainState(*block);
    RequestTacticalMove(instance, *block, move, 3, -1.0f);
}

bool EnemyBehavior_Cover::Exit(Instance* instance, EnemyBehavior*, bool stateEnded, bool stateEndedFlag,
                               EnemyBehavior*, bool) {
    // The claim goes on every exit, whether the enemy arrived, failed or was interrupted, so that
    // the point does not stay taken by an enemy that left it.
    ReleaseClaims(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    // The re-entry delay restarts on every exit too. Without cover data it is set to 0, which
    // DelayPassed treats as over at once.
    if (component != nullptr) StartDelay(move, component->cover.delayMin, component->cover.delayMax);
    else StartDelay(move, 0, 0);
    // A run that was cut off before its state ended says nothing about the point, so it is neither
    // remembered nor marked bad.
    if (stateEnded) {
        if (stateEndedFlag)
            RecordPreviousTacticalPoint(instance, move.targetPoint, move.pointArea, move.pointId, move.pointObject,
                                        move.pointObjectSerial, kTacticalPointCover);
        else
            MarkTacticalPointBad(instance);
    }
    return true;
}

bool EnemyBehavior_Cover::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    // The answer is false for the handled message as well, so the return value does not tell
    // whether a delay was drawn.
    if (messageId != kMessageRedrawDelay) return false;
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (component != nullptr) StartDelay(move, component->cover.delayMin, component->cover.delayMax);
    return false;
}

// Both stored positions are in world space and have to shift by the same offset, or the goal would
// no longer match the moved surroundings. Delay and point ids do not depend on position.
void EnemyBehavior_Cover::Relocate(const qel::Vector3& offset) {
    move.startPosition = move.startPosition + offset;
    move.targetPoint = move.targetPoint + offset;
}

// ---- Flank ----

namespace {

// Wraps the memory's integer flag; the other fields of the at-cover record are read here only
// together with it.
bool AtCover(const EnemyTacticalMemory& memory) { return memory.atCover.atCover != 0; }

}  // namespace

int32_t EnemyBehavior_Flank::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (block == nullptr || !ENEMY_CanUseCoverTactics(instance) || component == nullptr) return -1;
    // At cover, the delay is not looked at: the fixed priority is returned even if it still runs.
    // Away from cover the delay decides, unless the data allows flanking from cover alone.
    const bool atCover = AtCover(block->combat.tactical);
    if ((component->flags & kCoverFlankOnlyFromCover) != 0 && !atCover) return -1;
    if (atCover) return kAtCoverPriority;
    return move.DelayPassed() ? -2 : -1;
}

bool EnemyBehavior_Flank::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (block == nullptr || component == nullptr) return false;
    const EnemyTacticalMemory& memory = block->combat.tactical;
    // 1.
    BeginChoice(instance, *block, move);
    // 2.
    if (HasRangedPositions(instance) && block->flags.Test(kEnemyFlagRangedReady)) return false;
    // 3.
    const EnemyTarget& target = block->targeting.current;
    // A missing sense does not stop a flank, unlike in Cover; a valid target is enough here.
    if (!target.IsValid()) return false;
    // A target whose sense carries the known-searched flag is not flanked, except by an enemy at
    // cover whose at-cover record is claimed.
    if (const EnemySense* sense = target.sense.Get();
        sense != nullptr && (sense->flags & kSenseKnownSearched) != 0 &&
        !(AtCover(memory) && memory.atCover.claimed != 0))
        return false;
    // 4.
    if (!TargetWithinReach(instance, *block)) return false;
    // 5.
    const int32_t side = ChooseFlankSide(instance, target.GetPosition());
    // 6.
    const EnemyFlankParams* params =
        AtCover(memory) && memory.atCover.record != nullptr ? memory.atCover.record : &component->flank;
    // From here on `params` is either the record kept with the cover or the component's own flank
    // data, and both the search and the move definition come from that same source.
    TacticalSearchResult found;
    if (!EvaluateFlankPoint(found, instance, side, params, -1, -1)) return false;
    // 7.
    const bool differs = found.area != memory.current.area ||
                         (found.pointId != -1 && found.pointId != memory.current.pointId);
    // With area 4 and point 7 as the current ones, area 5 counts as different, and so does point 9
    // in area 4. Area 4 with an id of -1 does not, as there is no id to compare.
    if (!differs) return false;
    move.Choose(found.position, found.area, found.pointId, params->moveDef.Get());
    // A point already within reach is refused and, unlike in Cover, not taken over as the current
    // one.
    if (!IsOutOfReach(instance, found.position, move.moveDefinition) || IsBadPoint(found.pointId, found.area))
        return false;
    return UpdatePathProbe(instance, move.moveDefinition, move.targetPoint);
}

// Becoming ready for ranged attacks ends a flank under way, the same condition that keeps one from
// starting.
bool EnemyBehavior_Flank::CanContinue(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block == nullptr || !(HasRangedPositions(instance) && block->flags.Test(kEnemyFlagRangedReady));
}

void EnemyBehavior_Flank::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (block == nullptr) return;
    if (AtCover(block->combat.tactical)) YieldMainState(*block);
    // A missing component or a negative value passes -1 on as the step distance; 0 is a real value
    // and goes through unchanged.
    const int16_t step = component != nullptr ? component->flankStepDistance : -1;
    RequestTacticalMove(instance, *block, move, 1, step < 0 ? -1.0f : static_cast<float>(step));
}

void EnemyBehavior_Flank::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The rest runs on the first activation, so a repeated call does not restart the delay.
    if (!newlyActive || block == nullptr) return;
    EnemyTacticalMemory& memory = block->combat.tactical;
    // A record marked as kept outlives this point and is cleared in Exit once the flank arrives;
    // one that is not kept is dropped now.
    if (!(AtCover(memory) && memory.atCover.kept != 0)) memory.atCover.Clear();
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    // The first delay range applies from activation. The second replaces it on arrival or when the
    // redraw message comes in.
    if (component != nullptr) StartDelay(move, component->flank.firstDelayMin, component->flank.firstDelayMax);
}

bool EnemyBehavior_Flank::Exit(Instance* instance, EnemyBehavior*, bool stateEnded, bool stateEndedFlag,
                               EnemyBehavior*, bool) {
    ReleaseClaims(instance);
    if (!stateEnded) return true;
    // A failed flank marks its point bad and leaves the delay drawn in Activate running.
    if (!stateEndedFlag) {
        MarkTacticalPointBad(instance);
        return true;
    }
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return true;
    EnemyTacticalMemory& memory = block->combat.tactical;
    // The kept record has done its work once the enemy arrives, so it goes now. After an
    // interrupted or failed flank it stays.
    if (AtCover(memory) && memory.atCover.kept != 0) memory.atCover.Clear();
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (component != nullptr) StartDelay(move, component->flank.secondDelayMin, component->flank.secondDelayMax);
    RecordPreviousTacticalPoint(instance, move.targetPoint, move.pointArea, move.pointId, move.pointObject,
                                move.pointObjectSerial, kTacticalPointFlank);
    EnemyBehaviorTreeContext& context = block->behaviorContext;
    // A type id of -1 means no built tree holds that behaviour, so there is nobody to address.
    if (EnemyBehavior_Close::s_typeId != -1)
        context.SendMessageToBehaviors(instance, nullptr, kMessageRedrawDelay, 0, EnemyBehavior_Close::s_typeId);
    if (EnemyBehavior_MoveBy::s_typeId != -1)
        context.SendMessageToBehaviors(instance, nullptr, kMessageRedrawDelay, 0, EnemyBehavior_MoveBy::s_typeId);
    return true;
}

bool EnemyBehavior_Flank::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    if (messageId != kMessageRedrawDelay) return false;
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    // The later range is used here, not the one for the first delay.
    if (component != nullptr) StartDelay(move, component->flank.secondDelayMin, component->flank.secondDelayMax);
    return false;
}

// Start and goal shift together, as in Cover, so that the stored move keeps its shape.
void EnemyBehavior_Flank::Relocate(const qel::Vector3& offset) {
    move.startPosition = move.startPosition + offset;
    move.targetPoint = move.targetPoint + offset;
}
