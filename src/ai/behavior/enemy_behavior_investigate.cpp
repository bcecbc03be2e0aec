// The investigate behaviours: Investigate, InvestigateStart, InvestigateMove
// and InvestigateEnd, and the stimulus record they keep.
#include "ai/behavior/enemy_behavior_investigate.h"

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_investigate_end.h"
#include "ai/behavior/enemy_behavior_investigate_move.h"
#include "ai/behavior/enemy_behavior_investigate_start.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_routing.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"

namespace {

// The data block's first flags word: investigating is off.
constexpr uint32_t kEnemyFlagInvestigateOff = 0x80;
// Placement option: the investigation keeps inside the guard zones.
constexpr uint32_t kPlacementInvestigateInsideZones = 0x2;
constexpr int32_t kSenseModeInvestigate = 4;

// The first target is valid and its sense sees it.
bool SeesFirstTarget(const EnemyDataBlock& block) {
    // Validity alone does not count: a target that is known but not detected right now leaves the
    // investigation free to start and to go on.
    if (!block.targeting.current.IsValid()) return false;
    const EnemySense* sense = block.targeting.current.sense.Get();
    return sense != nullptr && (sense->flags & kSenseDetected) != 0;
}

// The sensed target's record, when it is valid and its sense lies in the
// notice cone.
const EnemyTarget* NoticedInCone(const EnemyDataBlock& block) {
    // Starting an investigation needs this stricter cone test, while CanContinue settles for a
    // valid noticed record. The returned pointer refers into the data block, so it is only good
    // while the block lives.
    const EnemyTarget& noticed = block.targeting.noticed;
    if (!noticed.IsValid()) return nullptr;
    const EnemySense* sense = noticed.sense.Get();
    return sense != nullptr && (sense->flags & kSenseConeVisible) != 0 ? &noticed : nullptr;
}

// The animation request with the point to face and the turn it faces with:
// from the tuning's first movement definition, else its walk definition.
EnemyAnimationSwitchData FacingAnimationRequest(const Instance* instance, const EnemyInvestigateTuning& tuning,
                                                const AnimRef* anim, const qel::Vector3& point) {
    EnemyAnimationSwitchData payload = MakeAnimationRequest(anim);
    payload.point = point;
    // The first movement definition wins if it is set, even when the walk definition exists as
    // well. With neither, the request keeps the turn values MakeAnimationRequest gave it and only
    // the point is added.
    const EnemyMoveDef* def = EnemyMoveDef::From(tuning.firstMoveDef.Get());
    if (def == nullptr) def = EnemyMoveDef::From(tuning.walkMoveDef.Get());
    if (def != nullptr) {
        const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, def));
        // The turn set points into the chosen animation set rather than being copied, and stays
        // null when no set fits the enemy.
        payload.turnSet = set != nullptr ? &set->turns : nullptr;
        payload.turnRate = static_cast<float>(static_cast<int32_t>(def->turnRate));
        payload.minAnimatedDegrees = def->turnStartAngle;
    }
    return payload;
}

}  // namespace

// ---- the stimulus record ----

int32_t InstanceAreaValue(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // An instance without an enemy data block yields -1, the same value ResetStimulus stores for
    // no area.
    return block != nullptr ? block->navLayer.layer : -1;
}

void SetStimulus(StimulusRecord& record, Instance* source, const qel::Vector3& position) {
    // The time is the moment of storing, not of the noise itself, so every call restarts the 30
    // second window that CanEnter checks.
    record.source = qel::InstanceHandle{};
    record.source.Set(source);
    record.position = position;
    record.time = EnemyGameTime();
    record.area = InstanceAreaValue(source);
}

void ResetStimulus(StimulusRecord& record) {
    // The time is left as it was, which is why CanEnter tests IsSet before it looks at the age.
    record.position = qel::Vector3(StimulusRecord::kUnset, StimulusRecord::kUnset, StimulusRecord::kUnset, 0.0f);
    record.area = -1;
    record.source = qel::InstanceHandle{};
}

const EnemyInvestigateTuning* FindInvestigateTuning(const Instance* instance) {
    // Looked up again on each call, so a change of the current component set takes effect at once.
    // Null is a normal answer that the callers have to test for.
    return ENEMY_FindComponentAs<EnemyInvestigateTuning>(ENEMY_GetCurrentComponentSet(instance),
                                                         kEnemySlotInvestigateBehavior);
}

// ---- Investigate ----

EnemyBehavior_Investigate* EnemyBehavior_Investigate::ParentOf(const EnemyBehavior* child) {
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    // An id of -1 means the type has no id yet. Without that test, a parent that also reports -1
    // would match and be cast to the wrong class.
    if (parent == nullptr || s_typeId == -1 || parent->GetTypeId() != s_typeId) return nullptr;
    return static_cast<EnemyBehavior_Investigate*>(parent);
}

void EnemyBehavior_Investigate::Init(Instance*) {
    childrenDone = 0;
    abandon = 0;
    ResetStimulus(stimulus);
}

int32_t EnemyBehavior_Investigate::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The off flag is tested here but not in GetActivePriority, so setting it stops new
    // investigations without taking the priority away from a running one.
    if (block == nullptr || (block->flags.words[0] & kEnemyFlagInvestigateOff) != 0) return -1;
    return FindInvestigateTuning(instance) != nullptr ? -2 : -1;
}

int32_t EnemyBehavior_Investigate::GetActivePriority(Instance* instance) {
    return FindInvestigateTuning(instance) != nullptr ? -2 : -1;
}

bool EnemyBehavior_Investigate::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // A detected first target leaves nothing to investigate, so this comes before the stimulus is
    // touched.
    if (block == nullptr || SeesFirstTarget(*block)) return false;
    if (const EnemyTarget* noticed = NoticedInCone(*block)) {
        // This check has a side effect: a target noticed in the cone overwrites the stored
        // stimulus, so the children work from its current position and a fresh time.
        SetStimulus(stimulus, noticed->GetInstance(), noticed->GetPosition());
        return true;
    }
    if (!stimulus.IsSet()) return false;
    // Only entry is bound by age. A stimulus exactly 30 seconds old still passes, one of 30.5 does
    // not; CanContinue has no such limit, so a long walk is not cut short.
    return !(EnemyGameTime().Subtract(stimulus.time) > kStimulusWindow);
}

bool EnemyBehavior_Investigate::CanContinue(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    if (abandon != 0 || SeesFirstTarget(*block)) {
        // The state layer is marked done along with the refusal, so that the child's running
        // animation or walk does not hold the enemy back.
        ENEMY_MarkStateLayerDone(instance, 0);
        return false;
    }
    // A valid noticed target carries the investigation on even without a stored stimulus, whether
    // or not it is still in the cone.
    if (block->targeting.noticed.IsValid()) return true;
    if (!stimulus.IsSet()) {
        ENEMY_MarkStateLayerDone(instance, 0);
        return false;
    }
    return true;
}

void EnemyBehavior_Investigate::Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (newlyActive) {
        childrenDone = 0;
        abandon = 0;
    }
    // Set on every activation, not just the first, so each change of child selects the investigate
    // senses again.
    if (block != nullptr) block->senses.SetSenseMode(kSenseModeInvestigate);
    const int32_t type = leaf != nullptr ? leaf->GetTypeId() : -1;
    // The count follows the child that actually became active, which covers skipped ones: without
    // a start animation InvestigateMove is entered first and sets 1. Any other leaf, or none,
    // gives 3, so no child is left to offer. The -1 tests keep unset type ids from matching.
    if (type != -1 && type == EnemyBehavior_InvestigateStart::s_typeId) childrenDone = 0;
    else if (type != -1 && type == EnemyBehavior_InvestigateMove::s_typeId) childrenDone = 1;
    else if (type != -1 && type == EnemyBehavior_InvestigateEnd::s_typeId) childrenDone = 2;
    else childrenDone = 3;
}

bool EnemyBehavior_Investigate::Exit(Instance*, EnemyBehavior*, bool stateEnded, bool, EnemyBehavior*,
                                     bool leaving) {
    if (stateEnded) {
        // The child's state finished: Investigate stays the active leaf so
        // that the next evaluation offers the next child.
        if (++childrenDone < 3) return false;
    }
    if (leaving) {
        childrenDone = 0;
        abandon = 0;
        // The point is forgotten on leaving; otherwise CanEnter could take up the same stimulus
        // again while it is younger than 30 seconds.
        ResetStimulus(stimulus);
    }
    return leaving;
}

int32_t EnemyBehavior_Investigate::GetChildren(Instance*, EnemyBehavior** out) {
    // The count doubles as the index of the first child still to offer: 1 skips InvestigateStart
    // and leaves InvestigateMove and InvestigateEnd.
    return ChildrenFrom(childrenDone < 0 ? 0 : childrenDone, out);
}

bool EnemyBehavior_Investigate::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyBehaviorTreeContext& context = block->behaviorContext;
    if (messageId == kEnemyMessageSenseEvent) {
        // The record comes from another instance: without one there is
        // nothing to store.
        const auto* event = reinterpret_cast<const InstanceEventData*>(data);
        if (event == nullptr) return true;
        // The comparison has to come before SetStimulus below, which overwrites the point and
        // source it is made against.
        const qel::Vector3 delta = event->pointA - stimulus.position;
        const bool sameSource = stimulus.source.Get() == event->source;
        // Squared lengths avoid a root; the limit is about 2,497,190. From the same source, a
        // shift of (1200, 1000, 0) gives 2,440,000 and is the same stimulus, while (1300, 1000, 0)
        // gives 2,690,000 and is new.
        const bool isNew = !sameSource || qel::Vector3LengthSquared(delta) > kSameStimulusDistance * kSameStimulusDistance;
        if (IsOnActiveChain(context, this) && isNew) {
            childrenDone = 0;
            abandon = 0;
            // InvestigateEnd is the last child, so its animation is cut off to let the sequence
            // start over. The other children are not interrupted here; for them only the count
            // goes back.
            if (IsActiveLeafType(context, EnemyBehavior_InvestigateEnd::s_typeId) &&
                EnemyBehavior_InvestigateEnd::s_typeId != -1)
                ENEMY_MarkStateLayerDone(instance, 0);
        }
        // Stored even when it is not new. The distance is therefore measured from the latest
        // point, and a source that drifts in small steps never restarts the sequence. Outside an
        // investigation this is what lets CanEnter start one later.
        SetStimulus(stimulus, event->source, event->pointA);
        return true;
    }
    if (messageId == 285) {
        const auto* hit = reinterpret_cast<const DamageMessageData*>(data);
        // Hits only matter during an investigation. Every path of this message returns false,
        // unlike the sense event, which is claimed.
        if (hit == nullptr || !IsOnActiveChain(context, this)) return false;
        if (const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance))
            if (const EnemyHitFilter* filter = tuning->hitFilter.Get())
                ENEMY_MatchHitFilter(instance, hit->value, filter);
        Instance* source = stimulus.source.Get();
        // Alerts the senses only when the hit comes from the very instance being investigated and
        // that is a player. The null test keeps a hit without a source from matching an empty
        // stimulus.
        if (source != nullptr && source == hit->source && (source->flags & kInstanceFlagPlayer) != 0)
            ENEMY_EnsureSenseAlerted(&block->senses, source);
        return false;
    }
    return false;
}

void EnemyBehavior_Investigate::Relocate(const qel::Vector3& offset) {
    // Stored again at the shifted place, which also refreshes its time.
    const qel::Vector3 shifted = stimulus.position + offset;
    SetStimulus(stimulus, stimulus.source.Get(), shifted);
}

// ---- InvestigateStart ----

bool EnemyBehavior_InvestigateStart::CanEnter(Instance* instance) {
    const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance);
    return tuning != nullptr && tuning->startAnim.IsSet();
}

void EnemyBehavior_InvestigateStart::Enter(Instance* instance) {
    const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance);
    const EnemyBehavior_Investigate* parent = EnemyBehavior_Investigate::ParentOf(this);
    if (tuning == nullptr) return;
    // Without an Investigate parent the enemy's own position stands in, which gives it no other
    // place to turn to.
    const qel::Vector3 point = parent != nullptr ? parent->stimulus.position : instance->position;
    RequestAnimationState(instance, "Animation", FacingAnimationRequest(instance, *tuning, &tuning->startAnim, point),
                          0);
}

// ---- InvestigateMove ----

void EnemyBehavior_InvestigateMove::Init(Instance*) {
    targetPoint = qel::Vector3();
    area = -1;
    waitingForRoute = 0;
}

// Besides deciding, this prepares targetPoint, moveDef and waitingForRoute for Enter, so Enter
// relies on a successful call just before it.
bool EnemyBehavior_InvestigateMove::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance);
    const EnemyMoveDef* walk = tuning != nullptr ? EnemyMoveDef::From(tuning->walkMoveDef.Get()) : nullptr;
    if (block == nullptr || walk == nullptr) return false;
    qel::Vector3 point;
    // A noticed target goes before the stored point because its position is current, while the
    // stimulus may be old.
    if (Instance* sensed = block->targeting.noticed.GetInstance()) {
        point = block->targeting.noticed.GetPosition();
        area = InstanceAreaValue(sensed);
    } else {
        const EnemyBehavior_Investigate* parent = EnemyBehavior_Investigate::ParentOf(this);
        if (parent == nullptr || !parent->stimulus.IsSet()) return false;
        point = parent->stimulus.position;
        area = parent->stimulus.area;
    }
    // An enemy without the intro record is always kept inside; one that has it is kept inside only
    // when the placement bit is set. A point already in the zone is used unchanged.
    const bool keepInside = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4) == nullptr ||
                            (ENEMY_PlacementOptions(instance) & kPlacementInvestigateInsideZones) != 0;
    if (keepInside && !IsInGuardZone(instance, point, true)) point = ClampToGuardZone(instance, point, true, 1.0f, 0);
    targetPoint = point;
    moveDef = walk;
    waitingForRoute = 0;
    // A point already within the walk's arrival distance needs no walk, so the sequence can pass
    // on to InvestigateEnd.
    if (!ENEMY_IsPointOutOfReach(instance, instance->position, point, static_cast<float>(walk->arrivalDistance)))
        return false;
    if (UpdatePathProbe(instance, walk, point)) return true;
    // The route service answers in a later frame. Refusing now would hand
    // the sequence to InvestigateEnd (or, without an end animation, to the
    // next branch, which forgets the point): the walk holds its place with
    // no request until the answer comes.
    waitingForRoute = block->routeRequest.state == PathProbe::kPending ? 1 : 0;
    return waitingForRoute != 0;
}

void EnemyBehavior_InvestigateMove::Enter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance);
    // While the route is pending, entering must not send a request, since no way to the point is
    // known yet.
    if (block == nullptr || tuning == nullptr || waitingForRoute != 0) return;
    EnemyMoveSwitchData payload = MakeBehaviorMoveRequest(instance, targetPoint, moveDef);
    payload.trackInstance.Set(block->targeting.noticed.GetInstance());
    // A tuning radius of zero or less keeps the one MakeBehaviorMoveRequest chose.
    if (tuning->routeRadius > 0.0f) payload.routeRadius = tuning->routeRadius;
    RequestMove(instance, payload);
}

// ---- InvestigateEnd ----

bool EnemyBehavior_InvestigateEnd::CanEnter(Instance* instance) {
    const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance);
    // Refusing without an end animation keeps Enter from requesting an empty one; the
    // investigation then ends after the walk.
    return tuning != nullptr && tuning->endAnim.IsSet();
}

void EnemyBehavior_InvestigateEnd::Enter(Instance* instance) {
    if (const EnemyInvestigateTuning* tuning = FindInvestigateTuning(instance))
        RequestAnimationState(instance, "Animation", MakeAnimationRequest(&tuning->endAnim), 0);
}
