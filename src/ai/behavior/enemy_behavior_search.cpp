// The search behaviours: Search, SearchStart, SearchToLastKnownPos,
// SearchIdle and SearchToPossiblePos, the ground search's point choice and
// the tuning lookups they share.
#include "ai/behavior/enemy_behavior_search.h"

#include <algorithm>
#include <cmath>

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_search_idle.h"
#include "ai/behavior/enemy_behavior_search_start.h"
#include "ai/behavior/enemy_behavior_search_to_last_known_pos.h"
#include "ai/behavior/enemy_behavior_search_to_possible_pos.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/target_slot_manager.h"
#include "core/math/random.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"

namespace {

// Placement option: the search keeps inside the guard zones.
constexpr uint32_t kPlacementSearchInsideZones = 0x1;
// The direction's turn after each possible-position move (radians).
constexpr float kSearchTurn = 0.0174533f;
// At most this many candidates are weighed.
constexpr int32_t kMaxSearchCandidates = 200;
// Above the scores that distances in the world give, so the first usable candidate of each group
// beats it.
constexpr float kNoScore = 1e30f;

// Height is left out: two points on different floors but at the same x and y are 0 apart.
float HorizontalDistance(const qel::Vector3& a, const qel::Vector3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

const EnemyNavSettings* NavSettings(const Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    return data != nullptr ? static_cast<const EnemyNavSettings*>(data->navLayerSettings.Get()) : nullptr;
}

// When the enemy has no record at this intro slot the search stays inside the guard zones; when it
// has one, the placement option decides.
bool KeepSearchInside(const Instance* instance) {
    return ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4) == nullptr ||
           (ENEMY_PlacementOptions(instance) & kPlacementSearchInsideZones) != 0;
}

// The enemy closes in to fight: its close-combat timing has an entry.
bool HasCloseCombatTuning(const Instance* instance) {
    const auto* timing = ENEMY_FindComponentAs<EnemyCloseCombatTiming>(ENEMY_GetCurrentComponentSet(instance),
                                                                       kEnemySlotCloseCombatTiming);
    return timing != nullptr && !timing->entry.IsNull();
}

// The target within the tuning's reach (0 or less: the navigation settings'
// tolerances).
bool TargetWithinReach(const Instance* instance, const EnemyTargeting& targeting, const EnemySearchTuning& tuning) {
    // The two tolerances are replaced one by one: with reachRadius 300 and reachHeight 0 the
    // radius becomes 300, while the height stays what ENEMY_GetReach gave.
    float radius = 0.0f;
    float height = 0.0f;
    ENEMY_GetReach(instance, radius, height);
    if (tuning.reachRadius > 0.0f) radius = tuning.reachRadius;
    if (tuning.reachHeight > 0.0f) height = tuning.reachHeight;
    return targeting.IsTargetWithinReach(radius, height);
}

// Draws a new random height on each call. The callers therefore store the resulting point in
// CanEnter and reuse it in Enter, so that the move goes to the very point that was probed; a
// second call would give another height. Without move tuning the height is 0.
float FlyHeight(const Instance* instance) {
    const EnemyBehaviorMoveTuning* move = FindBehaviorMoveTuning(instance);
    if (move == nullptr) return 0.0f;
    return qel::GlobalRandomGenerator().NextFloat(move->flyHeightMin, move->flyHeightMax);
}

// What makes a flyer here is a mover in its data block. Both position children branch on this:
// flyers take a point above the target, the others use ground points.
bool IsFlyer(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->mover != nullptr;
}

// The stimulus is another one: another source, or 1580.25 or more away.
bool IsOtherStimulus(const StimulusRecord& stored, const Instance* source, const qel::Vector3& position) {
    if (stored.source.Get() != source) return true;
    // Both sides are squared, which spares the root. The negated "less than" makes a distance of
    // exactly the limit count as another stimulus.
    const qel::Vector3 d = position - stored.position;
    const float limit = EnemyBehavior_Search::kSameStimulusDistance;
    return !(qel::Vector3LengthSquared(d) < limit * limit);
}

}  // namespace

// ---- lookups ----

const EnemySearchTuning* FindSearchTuning(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemySearchTuning>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotSearch);
}

const EnemySidestepComponent* FindSidestepTuning(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemySidestepComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotSidestep);
}

const EnemyHitFilter* ENEMY_GetHitFilterList(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    // As long as the type id is -1 no Search can be active, and the enemy's own filter is used.
    // Once a Search is active there is no fallback: a search tuning without a filter gives null,
    // not the enemy's own filter.
    if (EnemyBehavior_Search::s_typeId != -1 && block->behaviorContext.IsBehaviorActive(EnemyBehavior_Search::s_typeId)) {
        const EnemySearchTuning* tuning = FindSearchTuning(instance);
        return tuning != nullptr ? tuning->hitFilter.Get() : nullptr;
    }
    return ENEMY_FindComponentAs<EnemyHitFilter>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotHitFilter);
}

// Returns a reference, so the case without a data block needs an object that outlives the call:
// the static empty target. The noticed target is handed back without a check, which is why callers
// must test IsValid() themselves.
const EnemyTarget& SearchTarget(const Instance* instance) {
    static const EnemyTarget none{};
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return none;
    return block->targeting.current.IsValid() ? block->targeting.current : block->targeting.noticed;
}

// ---- the ground search's point choice ----

namespace {

// The position tracker's searched points: an accepted move's goal is pending
// until the move's behaviour exits.
void RecordSearchedIfAccepted(Instance* instance, bool accepted, const qel::Vector3& point) {
    // A refused move records nothing, so its point stays open for a later choice.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (accepted && block != nullptr) block->positionTracker.RecordSearchedPoint(point);
}
void FlushSearched(Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->positionTracker.FlushSearched();
}

}  // namespace

// Writes the first n entries of `out` and returns n; entries beyond that are left as they were. n
// is bounded by both `max` and the size of the local point array, and a null `out` or a `max` of 0
// or less gives 0.
int32_t QuerySearchCandidates(const Instance* instance, SearchCandidate* out, int32_t max, float radius) {
    if (out == nullptr || max <= 0) return 0;
    TacticalPoint points[kTacticalQueryMax];
    const int32_t n = QueryTacticalPoints(instance, points, std::min(max, kTacticalQueryMax), radius, false);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    for (int32_t i = 0; i < n; ++i) {
        out[i].point = points[i].position;
        // The navigation area the point stands on; 0 for none.
        out[i].area = static_cast<int32_t>(points[i].areaRef.Id());
        // Searched points stay in the list and are only marked; FindPossibleSearchPosition does
        // the skipping. Without a data block there is no tracker to ask, and nothing is marked.
        out[i].used = block != nullptr && block->positionTracker.IsSearched(out[i].point) ? 1 : 0;
    }
    return n;
}

bool FindPossibleSearchPosition(SearchPositionResult& out, const Instance* instance, const SearchCandidate* candidates,
                                int32_t count, const qel::Vector3& centre, const qel::Vector3& direction, float radius,
                                bool side, float nearDistance, float farDistance, bool keepInside) {
    // Two separate contests run over one pass, one for the points in front on the chosen side and
    // one for the rest. Their scores are not compared with each other here; the caller decides
    // which group it prefers.
    float bestFront = kNoScore;
    float bestOther = kNoScore;
    out = SearchPositionResult{};
    for (int32_t i = 0; i < count && i < kMaxSearchCandidates; ++i) {
        const SearchCandidate& c = candidates[i];
        if (c.used != 0) continue;
        if (keepInside && !IsInGuardZone(instance, c.point, true)) continue;
        const float xe = HorizontalDistance(instance->position, c.point);
        const float xc = HorizontalDistance(centre, c.point);
        if (std::fabs(xe - nearDistance) + std::fabs(xc - radius) == 0.0f) continue;
        // The lower score wins. With a far distance of 1000, points 900 and 1200 away from the
        // enemy score 100 and 200, so the first is kept. The comparisons below are strict, so on a
        // tie the earlier candidate stays.
        const float score = std::fabs(xe - farDistance);
        const qel::Vector3 d = c.point - centre;
        // The dot product tells ahead from behind, the cross product left from right. With
        // direction (1, 0) and d = (3, -2), ahead is 3 and cross is 0 * 3 - (-2) * 1 = 2, so the
        // point is in front for side true; d = (3, 2) gives cross -2 and is in front for side
        // false. A point straight ahead has cross 0 and passes for both sides.
        const float ahead = direction.x * d.x + direction.y * d.y;
        const float cross = direction.y * d.x - d.y * direction.x;
        const bool inFront = ahead >= 0.0f && (side ? cross >= 0.0f : cross <= 0.0f);
        if (inFront && score < bestFront) {
            bestFront = score;
            out.front = c.point;
            out.frontArea = c.area;
        } else if (!inFront && score < bestOther) {
            // Reached by points behind the centre and by those ahead of it on the side not chosen.
            bestOther = score;
            out.other = c.point;
            out.otherArea = c.area;
        }
    }
    // The area values, not the scores, say whether a point was found, so a kept point with area 0
    // counts as none. A caller must test frontArea and otherArea in the same way before it uses a
    // point.
    return out.frontArea != 0 || out.otherArea != 0;
}

// ---- Search ----

EnemyBehavior_Search* EnemyBehavior_Search::ParentOf(const EnemyBehavior* child) {
    // The type check has to come before the cast, since the parent may be some other behaviour.
    // The test for -1 keeps a parent without an id from matching a Search type that has none yet.
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    if (parent == nullptr || s_typeId == -1 || parent->GetTypeId() != s_typeId) return nullptr;
    return static_cast<EnemyBehavior_Search*>(parent);
}

void EnemyBehavior_Search::Init(Instance*) {
    childrenDone = 0;
    stopped = 0;
    ResetStimulus(stimulus);
}

// Decided by the move definition alone; whether there is a target to search for is left to
// CanEnter.
int32_t EnemyBehavior_Search::GetPriority(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    return tuning != nullptr && !tuning->moveDef.IsNull() ? -2 : -1;
}

bool EnemyBehavior_Search::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    if (block == nullptr || tuning == nullptr) return false;
    const EnemyTargeting& targeting = block->targeting;
    // Entry needs a valid current target. SearchTarget's fallback to the noticed one serves the
    // children, not this test.
    if (!targeting.current.IsValid()) return false;
    const EnemySense* sense = targeting.GetCurrentTargetSense();
    if (EnemySense_IsSeenRecently(sense)) return true;
    const bool closeCombat = HasCloseCombatTuning(instance);
    // A close-combat enemy whose sense is missing or passes the flag test skips the reach test,
    // and the slot test below decides. In the other cases a target out of reach is enough to
    // search. For one within reach a close-combat enemy is refused here, while an enemy without
    // that tuning goes on to the slot test.
    if (!closeCombat || (sense != nullptr && !EnemySense::TestFlags2000And1000Or4000(sense))) {
        if (!TargetWithinReach(instance, targeting, *tuning)) return true;
        if (closeCombat) return false;
    }
    // Within reach: searching still helps when the target stands where the
    // enemy cannot go but a slot around it can be had.
    Instance* target = targeting.current.GetInstance();
    // All four must hold: the target instance exists, its support cannot be reached, a slot around
    // it can be reserved, and no layer blocks that slot.
    const TargetSlotReservation& reservation = block->combat.reservation;
    return target != nullptr && !CanReachTargetSupport(instance, target) && CanReserveTargetSlot(reservation, target) &&
           TargetSlotLayerBlocked(reservation, target) == 0;
}

// The first search area is the enemy's own place and heading. SearchToPossiblePos moves the centre
// and turns the direction from here on.
void EnemyBehavior_Search::Enter(Instance* instance) {
    centre = instance->position;
    qel::Vector3FromHeading(direction, instance->rotation.z);
    direction.w = 0.0f;
    // The lowest random bit picks the side, 0 or 1.
    side = static_cast<uint8_t>(qel::GlobalRandomGenerator().Next() & 1u);
}

// More than a query: when the tuning is complete but the entry conditions no longer hold, it also
// marks state layer 0 done, unless the enemy is dead or napping. Missing tuning returns -1 before
// that and marks nothing.
int32_t EnemyBehavior_Search::GetActivePriority(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    if (tuning == nullptr || tuning->moveDef.IsNull()) return -1;
    if (CanEnter(instance)) return -2;
    if (!IsDeadOrNapping(instance)) ENEMY_MarkStateLayerDone(instance, 0);
    return -1;
}

// The whole entry test runs again, so a search under way depends on the same target, sense, reach
// and slot conditions as a new one.
bool EnemyBehavior_Search::CanContinue(Instance* instance) { return stopped == 0 && CanEnter(instance); }

void EnemyBehavior_Search::Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) {
    if (newlyActive) {
        // The start time is set when the search begins, not when it moves from one child to the
        // next.
        if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->searchStartTime = EnemyGameTime();
        childrenDone = 0;
        stopped = 0;
    }
    const int32_t type = leaf != nullptr ? leaf->GetTypeId() : -1;
    // The index in this array is the value childrenDone takes, so the order here must stay that of
    // the children in the tree and of the numbers in Exit.
    const int32_t order[4] = {EnemyBehavior_SearchStart::s_typeId, EnemyBehavior_SearchToLastKnownPos::s_typeId,
                              EnemyBehavior_SearchIdle::s_typeId, EnemyBehavior_SearchToPossiblePos::s_typeId};
    // 4 stands for "none of the four" and remains when the leaf is null or of another type. With
    // SearchIdle as the leaf the loop sets 2. The test for -1 keeps a missing leaf from matching a
    // child type that has no id yet.
    childrenDone = 4;
    for (int32_t i = 0; i < 4; ++i)
        if (type != -1 && type == order[i]) childrenDone = i;
}

// An ended state takes precedence over leaving: it steps to the next child and keeps the stimulus.
// From SearchToLastKnownPos (1) the count goes to 2, then 3, and the next step gives 4, which
// wraps to 2, so SearchStart and SearchToLastKnownPos are not repeated. Leaving without an ended
// state clears the sequence and the stimulus, so the next search does not head for an old one.
bool EnemyBehavior_Search::Exit(Instance*, EnemyBehavior*, bool stateEnded, bool, EnemyBehavior*, bool leaving) {
    if (stateEnded) {
        // SearchIdle and SearchToPossiblePos alternate from then on.
        if (++childrenDone > 3) childrenDone = 2;
        return false;
    }
    if (!leaving) return false;
    childrenDone = 0;
    stopped = 0;
    ResetStimulus(stimulus);
    return true;
}

int32_t EnemyBehavior_Search::GetChildren(Instance*, EnemyBehavior** out) {
    // childrenDone is the index of the first child offered; a negative value is treated as 0.
    return ChildrenFrom(childrenDone < 0 ? 0 : childrenDone, out);
}

bool EnemyBehavior_Search::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // A sense event is stored whether or not the Search is active, so a search that starts later
    // can already head for it. The alert and the hit filter do need it active.
    const bool active = IsOnActiveChain(block->behaviorContext, this);
    if (messageId == kEnemyMessageSenseEvent) {
        // The record comes from another instance: without one there is
        // nothing to store.
        const auto* event = reinterpret_cast<const InstanceEventData*>(data);
        if (event == nullptr) return true;
        // Must run before SetStimulus below: it compares the event with the stored stimulus, which
        // that call replaces. A repeat from the same source close by updates the position but lets
        // the sequence go on where it is.
        if (IsOtherStimulus(stimulus, event->source, event->pointA)) {
            childrenDone = 0;
            stopped = 0;
        }
        // Only a player as the source raises the alert, and only during an active search.
        if (active && event->source != nullptr && (event->source->flags & kInstanceFlagPlayer) != 0)
            ENEMY_EnsureSenseAlerted(&block->senses, event->source);
        SetStimulus(stimulus, event->source, event->pointA);
        return true;
    }
    if (messageId == 285) {
        const auto* hit = reinterpret_cast<const DamageMessageData*>(data);
        const EnemySearchTuning* tuning = FindSearchTuning(instance);
        // The message is reported as not handled in either case, even after the filter has run.
        if (hit != nullptr && active && tuning != nullptr && !tuning->hitFilter.IsNull())
            ENEMY_MatchHitFilter(instance, hit->value, tuning->hitFilter.Get());
        return false;
    }
    return false;
}

// Shifts what is stored as world positions. The direction and radius do not depend on the origin
// and stay as they are. An unset stimulus is skipped, because SetStimulus would be storing a
// position that was never sensed.
void EnemyBehavior_Search::Relocate(const qel::Vector3& offset) {
    centre = centre + offset;
    if (stimulus.IsSet()) SetStimulus(stimulus, stimulus.source.Get(), stimulus.position + offset);
}

// ---- SearchStart ----

int32_t EnemyBehavior_SearchStart::GetPriority(Instance* instance) {
    // Without a start animation this step has nothing to play and gets the lower ranking value -1.
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    return tuning != nullptr && tuning->startAnim.IsSet() ? -2 : -1;
}

bool EnemyBehavior_SearchStart::CanEnter(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    const EnemyTarget& target = SearchTarget(instance);
    if (tuning == nullptr || !target.IsValid()) return false;
    // Distance is taken without height: a target nearer than nearDistance in the plane rules the
    // start animation out, even if it is far above.
    return !IsWithinDistance2D(target.GetPosition(), instance->position, static_cast<float>(tuning->nearDistance));
}

void EnemyBehavior_SearchStart::Enter(Instance* instance) {
    if (const EnemySearchTuning* tuning = FindSearchTuning(instance))
        RequestAnimationState(instance, "Animation", MakeAnimationRequest(&tuning->startAnim), 0);
}

// ---- SearchToLastKnownPos ----

bool EnemyBehavior_SearchToLastKnownPos::CanEnter(Instance* instance) {
    // Besides testing, this fills moveDef, area, targetPoint and reachDistance, which Enter then
    // uses without working them out again. Enter therefore relies on a CanEnter that succeeded
    // just before it.
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    const EnemyTarget& target = SearchTarget(instance);
    if (tuning == nullptr || !target.IsValid()) return false;
    const EnemyBehavior_Search* search = EnemyBehavior_Search::ParentOf(this);
    qel::Vector3 point;
    // A stored stimulus goes before the target's position. It is used as it is: neither the
    // near-distance test nor the flying height applies to it.
    if (search != nullptr && search->stimulus.IsSet()) {
        point = search->stimulus.position;
        area = search->stimulus.area;
    } else {
        const qel::Vector3 at = target.GetPosition();
        if (IsWithinDistance2D(at, instance->position, static_cast<float>(tuning->nearDistance))) return false;
        point = at;
        // A flyer takes a height above the target; our flying volume's
        // nearest free point is the point itself.
        if (IsFlyer(instance)) point.z += FlyHeight(instance);
        area = InstanceAreaValue(target.GetInstance());
    }
    moveDef = tuning->moveDef.Get();
    // Clamping comes before the reach test and the path probe, so both judge the point the enemy
    // will really be sent to.
    if (KeepSearchInside(instance) && !IsInGuardZone(instance, point, true))
        point = ClampToGuardZone(instance, point, true, 1.0f, 0);
    targetPoint = point;
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    // Without a move definition the arrival distance is 0.
    reachDistance = def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
    // A point already within arrival distance is refused, as there would be nowhere to go; the
    // path probe is then not run at all.
    return ENEMY_IsPointOutOfReach(instance, instance->position, point, reachDistance) &&
           UpdatePathProbe(instance, moveDef, point);
}

void EnemyBehavior_SearchToLastKnownPos::Enter(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    if (tuning == nullptr) return;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, targetPoint, moveDef);
    // The goal stays the stored point; the target instance is passed along beside it.
    payload.trackInstance.Set(SearchTarget(instance).GetInstance());
    payload.optionA = 1;
    payload.engageWhileMoving = 0;
    payload.stepDistance = EnemyMoveSwitchData::kNeverStep;
    payload.arrivalDistance = reachDistance;
    // A tuning value of 0 or less leaves the route radius that MakeBehaviorMoveRequest put in.
    if (tuning->routeRadius > 0.0f) payload.routeRadius = tuning->routeRadius;
    // The move is requested first, as an argument, and its result decides whether the point is
    // recorded.
    RecordSearchedIfAccepted(instance, RequestMove(instance, payload), targetPoint);
}

bool EnemyBehavior_SearchToLastKnownPos::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    // Runs on every exit, finished or interrupted, so the point recorded in Enter does not stay
    // pending.
    FlushSearched(instance);
    return true;
}

// ---- SearchIdle ----

int32_t EnemyBehavior_SearchIdle::GetPriority(Instance* instance) {
    // Needs the idle record with both an animation list and an animation; if one is missing the
    // value is -1.
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    const EnemySearchIdleRecord* idle = tuning != nullptr ? tuning->idle.Get() : nullptr;
    return idle != nullptr && !idle->animList.IsNull() && idle->anim.IsSet() ? -2 : -1;
}

void EnemyBehavior_SearchIdle::Enter(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (tuning == nullptr || block == nullptr) return;
    EnemySearchIdleSwitchData payload;
    payload.record = tuning->idle.Get();
    if (const EnemyBehavior_Search* search = EnemyBehavior_Search::ParentOf(this)) {
        // The position is copied even when no stimulus is set; facePoint tells whether it means
        // anything.
        payload.point = search->stimulus.position;
        payload.facePoint = search->stimulus.IsSet() ? 1 : 0;
    }
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "SearchIdle", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- SearchToPossiblePos ----

bool EnemyBehavior_SearchToPossiblePos::CanEnter(Instance* instance) {
    // The choice is kept in this node: goal, area and the values with "Back" in their names. The
    // parent is left alone until Activate, so a test that fails, or a node that is not picked,
    // does not shift the search. Unlike SearchToLastKnownPos, this child cannot run without its
    // Search parent.
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    const EnemyTarget& target = SearchTarget(instance);
    const EnemyBehavior_Search* search = EnemyBehavior_Search::ParentOf(this);
    if (block == nullptr || tuning == nullptr || search == nullptr || !target.IsValid()) return false;
    moveDef = tuning->moveDef.Get();
    if (IsFlyer(instance)) {
        // A flyer does not use the ground candidates: it takes a free place around a point above
        // the target, and the parent's side, centre and radius are handed back unchanged.
        qel::Vector3 point = target.GetPosition();
        point.z += FlyHeight(instance);
        goal = FindFreeCirclePosition(instance, point);
        area = InstanceAreaValue(target.GetInstance());
        sideBack = search->side;
        centreBack = search->centre;
        radiusBack = search->radius;
    } else {
        SearchCandidate candidates[kMaxSearchCandidates];
        const EnemyNavSettings* nav = NavSettings(instance);
        // The navigation settings' horizontal tolerance is the query radius; without settings it
        // is 0.
        const int32_t count = QuerySearchCandidates(instance, candidates, kMaxSearchCandidates,
                                                    nav != nullptr ? nav->horizontalTolerance : 0.0f);
        SearchPositionResult found;
        if (!FindPossibleSearchPosition(found, instance, candidates, count, search->centre, search->direction,
                                        search->radius, search->side != 0, static_cast<float>(tuning->nearDistance),
                                        static_cast<float>(tuning->farDistance), KeepSearchInside(instance)))
            return false;
        // A point in front is taken even when the other one scored better: a front score of 400
        // still goes before an other score of 10.
        if (found.frontArea != 0) {
            goal = found.front;
            area = found.frontArea;
            sideBack = search->side;
            centreBack = search->centre;
            radiusBack = search->radius;
        } else {
            // With nothing left in front the search turns over: the side flips, the centre moves
            // to where the enemy stands now and the radius starts again from 0.
            goal = found.other;
            area = found.otherArea;
            sideBack = search->side != 0 ? 0 : 1;
            centreBack = instance->position;
            radiusBack = 0.0f;
        }
        qel::Vector3 onArea;
        // A goal that cannot be placed on the navigation area of the enemy's layer is refused
        // before a path is probed.
        if (!SnapToNavArea(onArea, goal, block->navLayer.layer)) return false;
    }
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    reachDistance = def != nullptr ? static_cast<float>(def->arrivalDistance) : 0.0f;
    return ENEMY_IsPointOutOfReach(instance, instance->position, goal, reachDistance) &&
           UpdatePathProbe(instance, moveDef, goal);
}

void EnemyBehavior_SearchToPossiblePos::Enter(Instance* instance) {
    const EnemySearchTuning* tuning = FindSearchTuning(instance);
    if (tuning == nullptr) return;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, goal, moveDef);
    // Unlike the move to the last known position, this request sets no target instance to track,
    // since the goal is a guess and not the target's own place.
    payload.engageWhileMoving = 0;
    payload.arrivalDistance = reachDistance;
    if (tuning->routeRadius > 0.0f) payload.routeRadius = tuning->routeRadius;
    RecordSearchedIfAccepted(instance, RequestMove(instance, payload), goal);
}

void EnemyBehavior_SearchToPossiblePos::Activate(Instance*, EnemyBehavior*, bool newlyActive) {
    EnemyBehavior_Search* search = EnemyBehavior_Search::ParentOf(this);
    // The parent takes over the values once, when this child really becomes active. Exit relies on
    // that, as it measures the goal from the new centre.
    if (!newlyActive || search == nullptr) return;
    search->side = sideBack;
    search->centre = centreBack;
    search->radius = radiusBack;
}

bool EnemyBehavior_SearchToPossiblePos::Exit(Instance* instance, EnemyBehavior*, bool stateEnded, bool, EnemyBehavior*,
                                             bool) {
    FlushSearched(instance);
    EnemyBehavior_Search* search = EnemyBehavior_Search::ParentOf(this);
    // After an interruption the radius and direction stay as they were; they change only when the
    // move's state ended by itself.
    if (!stateEnded || search == nullptr) return true;
    // A goal equal to the centre gives no direction to go on from.
    if (goal.x == search->centre.x && goal.y == search->centre.y && goal.z == search->centre.z) return true;
    const uint32_t r = qel::GlobalRandomGenerator().Next();
    // r % 3001 lies in 0 to 3000, so the radius changes by -1000 to 2000 and tends to grow. The
    // cast to a signed type must come before the subtraction, or small values would wrap round.
    // From a radius of 500, a remainder of 200 gives -300, which is raised to 0.
    search->radius += static_cast<float>(static_cast<int32_t>(r % 3001u) - 1000);
    if (search->radius < 0.0f) search->radius = 0.0f;
    qel::Vector3 d = goal - search->centre;
    const float length = std::hypot(d.x, d.y);
    // A goal straight above or below the centre has length 0: the old direction is kept and the
    // division is avoided.
    if (length > 0.0f) {
        // The turn goes towards the chosen side, matching the cross product test in
        // FindPossibleSearchPosition. For side 0 and d = (300, 400) the unit vector (0.6, 0.8)
        // turns by about one degree to roughly (0.586, 0.810).
        const float turn = search->side != 0 ? -kSearchTurn : kSearchTurn;
        const float c = std::cos(turn), s = std::sin(turn);
        const float x = d.x / length, y = d.y / length;
        search->direction = qel::Vector3(x * c - y * s, x * s + y * c, 0.0f, 0.0f);
    }
    return true;
}
