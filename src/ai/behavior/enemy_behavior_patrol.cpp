// The patrol behaviours: ForcedPatrol, Patrol, PatrolMove, PatrolAnim and
// PatrolAttack.
#include "ai/behavior/enemy_behavior_patrol.h"

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_forced_patrol.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_patrol_anim.h"
#include "ai/behavior/enemy_behavior_patrol_attack.h"
#include "ai/behavior/enemy_behavior_patrol_move.h"
#include "ai/behavior/enemy_look_at.h"
#include "ai/behavior/enemy_patrol_helpers.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state.h"
#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// Placement option: the patrol keeps inside the guard zones.
constexpr uint32_t kPlacementPatrolInsideZones = 0x4;
// Bits of a target sense's flags: the first decides whether a target holds ordinary patrol back,
// the second whether PatrolAttack may strike.
constexpr uint32_t kSenseSeen = 0x1;
constexpr uint32_t kSenseAttackable = 0x40;
// ForcedPatrol stays this many behaviour-process intervals after Patrol ran.
constexpr float kForcedPatrolIntervals = 4.0f;

// The current index goes to GetWaypoint unchecked, so callers rely on the result and read `out`
// only when it is true.
bool ReadCurrentWaypoint(const EnemyDataBlock& block, PatrolWaypoint& out) {
    return block.patrolPath.GetWaypoint(block.patrolPath.CurrentPoint(), out);
}

}  // namespace

// ---- ForcedPatrol ----

int32_t EnemyBehavior_ForcedPatrol::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // A negative index means no current waypoint, so the kind is not asked for; -1 keeps the node
    // away, -2 lets it compete.
    if (block == nullptr || block->patrolPath.CurrentPoint() < 0) return -1;
    return IsForcedPatrolKind(CurrentPatrolKind(block->patrolPath)) ? -2 : -1;
}

// Once active, the node is judged by the stamp that Patrol writes while it runs, so it gives way
// soon after Patrol stops refreshing it.
int32_t EnemyBehavior_ForcedPatrol::GetActivePriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return -1;
    const float since = EnemyGameTime().Subtract(block->patrolPath.patrolStamp);
    // The window scales with the process's own interval: at a runInterval of 0.25 it is 1.0 long,
    // and an elapsed time of exactly 1.0 already gives -1.
    if (!(since < kForcedPatrolIntervals * block->behaviorProcess.runInterval)) return -1;
    return IsForcedPatrolKind(CurrentPatrolKind(block->patrolPath)) ? -2 : -1;
}

// ---- Patrol ----

EnemyBehavior_Patrol* EnemyBehavior_Patrol::ParentOf(const EnemyBehavior* child) {
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    // While s_typeId is still -1 no type id has been assigned, so a match on it would prove
    // nothing and the cast below could reach a node of another class.
    if (parent == nullptr || parent->GetTypeId() != s_typeId || s_typeId == -1) return nullptr;
    return static_cast<EnemyBehavior_Patrol*>(parent);
}

void EnemyBehavior_Patrol::Init(Instance* enemy) {
    instance = enemy;
    // -1 stands for "no waypoint" in both fields, and the arrival tests here and in the children
    // depend on it.
    animatedPoint = arrivedPoint = -1;
    advance = 0;
}

int32_t EnemyBehavior_Patrol::GetPriority(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || (block->flags.words[0] & kEnemyFlagPatrolOff) != 0) return -1;
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    if (tuning == nullptr || !PathHasCurrentPoint(block->patrolPath)) return -1;
    const EnemySense* sense = block->targeting.GetCurrentTargetSense();
    // Without a sense, with a target not seen, or at a forced waypoint, patrol may run at once;
    // the resume delay below is then not looked at.
    if (sense == nullptr || (sense->flags & kSenseSeen) == 0 || IsForcedPatrolKind(CurrentPatrolKind(block->patrolPath)))
        return -2;
    // A seen target keeps ordinary patrol away for the resume delay after
    // it was last seen; a negative delay for as long as it is seen.
    if (tuning->resumeDelay < 0.0f) return -1;
    // With a resumeDelay of 5, a target last seen 3 ago still gives -1, and from 5 on the result
    // is -2, even though the seen bit is still set.
    if (EnemyGameTime().Subtract(sense->lastSeenTime) < tuning->resumeDelay) return -1;
    return -2;
}

int32_t EnemyBehavior_Patrol::GetActivePriority(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return -1;
    // The stamp is renewed before the priority is worked out, so an evaluation that ends in -1
    // refreshes it too. ForcedPatrol::GetActivePriority measures its window from here.
    block->patrolPath.patrolStamp = EnemyGameTime();
    if (const PatrolTuning* tuning = FindPatrolTuning(enemy)) UpdateLookAt(enemy, &tuning->look);
    return GetPriority(enemy);
}

// Acts on an arrival noted earlier, by the previous Update or by PatrolMove::Exit, and only then
// looks for a new one. An arrival found at the end therefore stays current until the next Update,
// and PatrolAnim::CanEnter can see it in between.
void EnemyBehavior_Patrol::Update(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    EnemyPatrolPath& path = block->patrolPath;
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    const int32_t current = path.CurrentPoint();
    if (arrivedPoint != -1 && arrivedPoint == current) {
        const bool hasAnimList = tuning != nullptr && !tuning->animList.IsNull();
        // Without an animation list the arrival alone is enough. With one, arrivedPoint 3 and
        // animatedPoint -1 keep the path at point 3 until PatrolAnim::Activate sets animatedPoint
        // to 3; the Update after that advances.
        if (!hasAnimList || animatedPoint == current) advance = 1;
    }
    if (advance != 0) {
        if (!path.SelectNextPoint(path.Mode())) path.RaisePatrolEnded();
        advance = 0;
    }
    // Runs after the selection, so the distance is measured to the newly chosen waypoint and not
    // to the one just finished.
    NoteArrival(enemy);
}

void EnemyBehavior_Patrol::NoteArrival(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    const EnemyMoveDef* def = FindPatrolMoveDef(block->patrolPath, tuning);
    PatrolWaypoint waypoint;
    if (tuning == nullptr || def == nullptr || !ReadCurrentWaypoint(*block, waypoint)) return;
    // Being out of reach leaves arrivedPoint as it was: an enemy pushed away after arriving still
    // counts as arrived. An old index does no harm once the path moves on, because readers compare
    // it with the current point.
    if (!ENEMY_IsPointOutOfReach(enemy, enemy->position, waypoint.position, static_cast<float>(def->arrivalDistance)))
        arrivedPoint = block->patrolPath.CurrentPoint();
}

void EnemyBehavior_Patrol::Activate(Instance* enemy, EnemyBehavior*, bool newlyActive) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    block->patrolPath.patrolStamp = EnemyGameTime();
    block->senses.SetSenseMode(0);
    // The stamp and the sense mode are renewed on any activation, but the arrival memory is
    // dropped only when Patrol newly joins the chain; otherwise switching between its children
    // would make it forget the waypoint it has reached.
    if (!newlyActive) return;
    advance = 0;
    animatedPoint = arrivedPoint = -1;
}

bool EnemyBehavior_Patrol::Exit(Instance* enemy, EnemyBehavior*, bool stateEnded, bool, EnemyBehavior* newLeaf,
                                bool leaving) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    // The walk ended at the current waypoint: Patrol stays the active leaf,
    // so that its next Update advances (or PatrolAnim plays) with the arrival
    // kept. Left, the next commit would find it newly active and forget the
    // arrival, and with no child able to run the enemy would idle there.
    if (stateEnded && newLeaf == nullptr && block != nullptr && arrivedPoint != -1 &&
        arrivedPoint == block->patrolPath.CurrentPoint())
        return false;
    // The waypoint claims are kept while Patrol merely changes children, and given back only when
    // it is really left.
    if (leaving && block != nullptr && PathHasCurrentPoint(block->patrolPath)) ReleasePatrolPointClaims(enemy);
    // A Patrol that is not left stops the exit walk and stays the leaf.
    return leaving;
}

bool EnemyBehavior_Patrol::HandleMessage(Instance* enemy, Instance*, int32_t messageId, uintptr_t) {
    if (messageId != 202 && messageId != 224) return false;
    // Only a flag is raised here; the chain itself is not touched while the message is being
    // handled.
    if (EnemyDataBlock* block = ENEMY_GetData(enemy)) block->behaviorContext.stateRequestedWithoutBehavior = 1;
    return true;
}

// ---- PatrolMove ----

bool EnemyBehavior_PatrolMove::CanEnter(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    PatrolWaypoint waypoint;
    if (block == nullptr || !ReadCurrentWaypoint(*block, waypoint)) return false;
    const EnemyMoveDef* def = FindPatrolMoveDef(block->patrolPath, FindPatrolTuning(enemy));
    qel::Vector3 point = waypoint.position;
    // An enemy without the intro record is kept inside. With the record, only the placement bit
    // keeps it inside, so a cleared bit lets it walk to a waypoint beyond the zones.
    const bool keepInside = ENEMY_GetIntroRecord(enemy, kEnemyIntroFlags + 4) == nullptr ||
                            (ENEMY_PlacementOptions(enemy) & kPlacementPatrolInsideZones) != 0;
    if (keepInside && !IsInGuardZone(enemy, point, false)) point = ClampToGuardZone(enemy, point, true, 1.0f, 0);
    const EnemyBehavior_Patrol* patrol = EnemyBehavior_Patrol::ParentOf(this);
    const int32_t current = block->patrolPath.CurrentPoint();
    // A waypoint already reached is not walked to again; without this the move could restart while
    // Patrol waits for the animation or the next selection.
    if (patrol != nullptr && patrol->arrivedPoint != -1 && patrol->arrivedPoint == current) return false;
    // Goal and definition are stored before the probe answers, and Enter sends exactly these, so
    // the point that was probed is the point walked to.
    targetPoint = point;
    moveDef = def;
    return UpdatePathProbe(enemy, def, point);
}

void EnemyBehavior_PatrolMove::Enter(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    EnemyMoveSwitchData payload{};
    payload.goalPoint = targetPoint;
    payload.startPoint = enemy->position;
    payload.moveDef = moveDef;
    // Kind 1 is the one kind that walks without engaging on the way.
    payload.engageWhileMoving = CurrentPatrolKind(block->patrolPath) != 1 ? 1 : 0;
    RequestMove(enemy, payload);
}

void EnemyBehavior_PatrolMove::Activate(Instance* enemy, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    // The flag is also raised when the path has no current point. Exit clears it without looking
    // at the kind, so a waypoint change during the move cannot leave it set.
    if (!PathHasCurrentPoint(block->patrolPath) || CurrentPatrolKind(block->patrolPath) < kPatrolKindPlain)
        block->flags.words[0] |= kEnemyFlagPatrolMove;
}

bool EnemyBehavior_PatrolMove::Exit(Instance* enemy, EnemyBehavior*, bool stateEnded, bool stateEndedFlag,
                                    EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return true;
    block->flags.words[0] &= ~kEnemyFlagPatrolMove;
    PatrolWaypoint waypoint;
    // Both flags are needed: a move that was interrupted, or that ended without success, reports
    // no waypoint and notes no arrival.
    if (stateEnded && stateEndedFlag && ReadCurrentWaypoint(*block, waypoint)) {
        block->patrolPath.RaiseWaypointReached(waypoint.pointKey);
        // The move ends within 0.9 of the stop distance, often before an
        // evaluation saw the enemy inside it: the arrival is noted here.
        if (EnemyBehavior_Patrol* patrol = EnemyBehavior_Patrol::ParentOf(this)) patrol->NoteArrival(enemy);
    }
    return true;
}

// ---- PatrolAnim ----

bool EnemyBehavior_PatrolAnim::CanEnter(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const int32_t current = block->patrolPath.CurrentPoint();
    const EnemyBehavior_Patrol* patrol = EnemyBehavior_Patrol::ParentOf(this);
    // PatrolAnim depends on Patrol's bookkeeping: the current waypoint must be the arrived one and
    // must not have been animated yet.
    if (current == -1 || patrol == nullptr || patrol->arrivedPoint != current) return false;
    if (patrol->animatedPoint != -1 && patrol->animatedPoint == current) return false;
    // Cleared before choosing, because Enter picks its route by animId; a value left from an
    // earlier waypoint would play the wrong animation.
    anim = nullptr;
    animId = -1;
    valueA = -1;
    PatrolWaypoint waypoint;
    if (!ReadCurrentWaypoint(*block, waypoint)) return false;
    // The waypoint's own animation wins over the tuning's list, and works without any list.
    if (waypoint.valueB >= 0) {
        animId = waypoint.valueB;
        valueC = waypoint.valueC;
        valueA = waypoint.valueA;
        return true;
    }
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    const EnemyWeightedAnimList* list = tuning != nullptr ? tuning->animList.Get() : nullptr;
    if (list == nullptr) return false;
    pick = 1;
    const EnemyWeightedAnimEntry* entries = list->Entries();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < list->count; ++i) sum += entries[i].weight;
    // An empty list or one with only zero weights stops here, which also keeps the modulo below
    // from dividing by zero.
    if (sum == 0) return false;
    // Weighted pick: with weights 1, 3, 2 the sum is 6; r = 4 passes the first entry (3 left) and
    // the second (0 left) and takes the third. An entry of weight 0 cannot be picked, since r is
    // unsigned. The roll is made anew on each call that gets this far.
    uint32_t r = static_cast<uint32_t>(qel::Rand()) % sum;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (r < entries[i].weight) {
            anim = &entries[i];
            break;
        }
        r -= entries[i].weight;
    }
    if (anim == nullptr) return false;
    // The entry's duration counts only if it is not negative and marked valid; otherwise -1 lets
    // the animation run to its end.
    valueA = anim->duration >= 0 && anim->durationValid > 0 ? anim->duration : -1;
    return anim->anim.IsSet();
}

void EnemyBehavior_PatrolAnim::Enter(Instance* enemy) {
    // -1 means CanEnter chose from the list; any other value is the waypoint's own id and goes
    // through "HostAnimation".
    if (animId == -1) {
        if (anim != nullptr) RequestAnimationState(enemy, "Animation", MakeAnimationRequest(&anim->anim, valueA), 0);
        return;
    }
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    EnemyHostAnimationSwitchData payload{};
    payload.host = enemy;
    payload.entry = animId;
    payload.frame = 0.0f;
    payload.speedFactor = 3.0f;
    payload.mode = valueC;
    payload.reportEnd = 1;
    payload.duration = valueA;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(enemy, block->behaviorContext, "HostAnimation", &request,
                                           EnemyStateMachine::kReplace);
}

void EnemyBehavior_PatrolAnim::Activate(Instance*, EnemyBehavior*, bool newlyActive) {
    EnemyBehavior_Patrol* patrol = EnemyBehavior_Patrol::ParentOf(this);
    // Marking the point closes CanEnter for this waypoint, so it is not animated twice, and meets
    // the condition on which Patrol::Update advances.
    if (newlyActive && patrol != nullptr && patrol->arrivedPoint >= 0) patrol->animatedPoint = patrol->arrivedPoint;
}

// ---- PatrolAttack ----

namespace {

// The patrol tuning's attack record for the current waypoint's kind (2 or
// 3), or null.
const EnemyAttackDef* PatrolAttackRecord(const EnemyDataBlock& block, const PatrolTuning& tuning) {
    // Other kinds give null, which makes CanEnter refuse; so attacks happen only at waypoints of
    // kind 2 or 3.
    const int32_t kind = CurrentPatrolKind(block.patrolPath);
    if (kind == 2) return static_cast<const EnemyAttackDef*>(tuning.attackKind2.Get());
    if (kind == 3) return static_cast<const EnemyAttackDef*>(tuning.attackKind3.Get());
    return nullptr;
}

}  // namespace

bool EnemyBehavior_PatrolAttack::CanEnter(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    if (block == nullptr || tuning == nullptr || block->patrolPath.CurrentPoint() == -1) return false;
    const EnemyAttackDef* record = PatrolAttackRecord(*block, *tuning);
    if (record == nullptr) return false;
    // The target must be valid before its position is read for the range test at the end.
    if (!block->targeting.current.IsValid()) return false;
    const EnemySense* sense = block->targeting.GetCurrentTargetSense();
    // A missing sense does not block the attack; only a sense that exists and lacks the attackable
    // bit does.
    if (sense != nullptr && (sense->flags & kSenseAttackable) == 0) return false;
    if (block->combat.AttackTimingStamp(0).IsAfterNow()) return false;
    return IsAttackApplicable(enemy, enemy->position, block->targeting.current.GetPosition(), record, true);
}

void EnemyBehavior_PatrolAttack::Enter(Instance* enemy) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    const PatrolTuning* tuning = FindPatrolTuning(enemy);
    if (block == nullptr || tuning == nullptr) return;
    // The record is looked up again and not kept from CanEnter, so it follows the waypoint's kind
    // at the moment of entering.
    ENEMY_RequestAttackState(enemy, PatrolAttackRecord(*block, *tuning), 0, "MeleeWindup", 0,
                             EnemyAttackSwitchData::kNoMarker, 0);
}
