// The at-cover behaviours: AtCover with its spot and modes, and its children
// that crouch, step out and in, idle and dive.
#include "ai/behavior/enemy_behavior_at_cover.h"

#include <cmath>

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_at_cover_crouch.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_from_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_to_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_idle.h"
#include "ai/behavior/enemy_behavior_at_cover_step_into_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_step_out_of_cover.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_stand.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_operations.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"

// The width AtCover's Exit puts back into both peek offsets when the behaviour is left.
float g_coverDefaultLateralWidth = 0.0f;

namespace {

constexpr float kShelterCone = 0.7853982f;   // pi/4
constexpr float kHalfTurn = 1.5707964f;      // pi/2
constexpr uint32_t kDiveRayFlags = 0x042C11ABu;
constexpr float kDiveRayLift = 158.025f;

// The cover spot's modes.
constexpr int32_t kModeUnplaced = 0;
// Modes 1, 4 and 5 are in cover, 2 and 3 out of it. Cover height separates only the standing modes
// 1 and 5; a crouched enemy in cover has mode 4 at either height.
constexpr int32_t kModeLowStanding = 1;
constexpr int32_t kModeOutStanding = 2;
constexpr int32_t kModeOutCrouched = 3;
constexpr int32_t kModeInCrouched = 4;
constexpr int32_t kModeHighStanding = 5;

// Unplaced counts as standing, so before a mode is worked out AllowChild admits the crouch child
// and refuses Stand.
bool IsStandingMode(int32_t mode) {
    return mode == kModeUnplaced || mode == kModeLowStanding || mode == kModeOutStanding || mode == kModeHighStanding;
}

// Null when the enemy has no data block, so the step-out and step-in tests check the result before
// reading its flags.
EnemySense* AtCoverTargetSense(const Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->targeting.current.sense.Get() : nullptr;
}

// The horizontal unit direction from the enemy to `to`; false when there is none.
bool DirectionTo(const Instance* instance, const qel::Vector3& to, qel::Vector3& out) {
    out = qel::Vector3(to.x - instance->position.x, to.y - instance->position.y, 0.0f);
    // A target straight above or below leaves no horizontal direction, and a zero vector cannot be
    // normalised.
    if (out.x == 0.0f && out.y == 0.0f) return false;
    qel::Vector3Normalize(out);
    return true;
}

void SetLateralWidths(EnemyDataBlock& block, float width) {
    block.senses.peekOffsetRight = width;
    block.senses.peekOffsetLeft = width;
}

// The dive's animation request, facing as the animation itself leads.
bool RequestDive(Instance* instance, const AnimRef* anim) {
    if (anim == nullptr) return false;
    return RequestAnimationState(instance, "Animation", MakeAnimationRequest(anim), 0);
}

}  // namespace

EnemyBehavior_AtCover* EnemyBehavior_AtCover::ParentOf(const EnemyBehavior* child) {
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    // The -1 test matters because the base class also answers -1: before any AtCover node is
    // registered, a parent of an unregistered class would otherwise match and be cast to the wrong
    // type.
    if (parent == nullptr || s_typeId == -1 || parent->GetTypeId() != s_typeId) return nullptr;
    return static_cast<EnemyBehavior_AtCover*>(parent);
}

// ---- modes ----

int32_t InitialCoverMode(const Instance* instance, const CoverSpot& spot) {
    // Being in cover takes both a point usable against the current target and an enemy near that
    // point. If either fails, or there is no data block, only the posture decides, between modes 2
    // and 3.
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const bool crouched = IsCrouched(instance);
    if (block != nullptr && IsCoverPointUsable(instance, spot.pointId, block->targeting.current.GetPosition()) &&
        IsPointNearEnemy(instance, spot.pointId)) {
        if (crouched) return kModeInCrouched;
        return IsLowCoverSpot(instance, spot) ? kModeLowStanding : kModeHighStanding;
    }
    return crouched ? kModeOutCrouched : kModeOutStanding;
}

// Brings the mode in line with the posture without moving the enemy between in and out: on
// crouching, 1 or 5 becomes 4, and 2 becomes 3. An unplaced spot stays unplaced here, since
// Activate places it.
void UpdateCoverMode(Instance* instance, CoverSpot& spot) {
    const bool crouched = IsCrouched(instance);
    if (crouched && IsStandingMode(spot.mode)) {
        if (spot.mode == kModeLowStanding || spot.mode == kModeHighStanding) spot.mode = kModeInCrouched;
        else if (spot.mode == kModeOutStanding) spot.mode = kModeOutCrouched;
        const EnemyAtCoverData* data = GetAtCoverData(instance);
        // Without at-cover data both hold limits are 0.
        SetHoldTime(spot, data != nullptr ? data->crouchHoldMin : 0, data != nullptr ? data->crouchHoldMax : 0);
    } else if (!crouched && !IsStandingMode(spot.mode)) {
        // Reached only when the mode is 3 or 4 and the enemy is no longer crouched.
        StandUpRule(instance, spot);
    }
}

// ---- AtCover ----

bool EnemyBehavior_AtCover::CanEnter(Instance* instance) {
    // Tests the remembered cover in numbered steps and writes the node's spot only once all of
    // them pass. The tactical memory's cover record can change earlier, in step 6.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    EnemyTacticalMemory& memory = block->combat.tactical;
    // 1.
    if (!block->targeting.current.IsValid()) return false;
    const qel::Vector3 targetPos = block->targeting.current.GetPosition();
    // 2.
    CoverSpot candidate;
    // The previous tactical point must pass step 2 even when the stored cover record replaces it
    // in step 3.
    candidate.point = memory.previous.point;
    candidate.area = memory.previous.area;
    candidate.pointId = memory.previous.pointId;
    if (candidate.pointId == -1) return false;
    TacticalPoint record;
    // Only a record that was found and has kind 2 refuses the point; a failed lookup does not.
    if (GetTacticalPoint(instance, record, candidate.pointId, block->navLayer.layer) && record.kind == 2) return false;
    // 3.
    qel::Vector3 direction;
    float upper = 0.0f, lower = 0.0f;
    // A stored sector brings its own point, direction and band. Otherwise the band is built across
    // the way to the target, reaching the point's half width to either side: a half width of 50
    // gives upper 50 and lower -50.
    const bool fromRecord = memory.cover.HasSector();
    if (fromRecord) {
        candidate.point = memory.cover.point;
        candidate.pointId = memory.cover.pointId;
        candidate.area = memory.cover.area;
        upper = memory.cover.upper;
        lower = memory.cover.lower;
        direction = memory.cover.direction;
        if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) return false;
    } else {
        if (!DirectionTo(instance, targetPos, direction)) return false;
        const float w = CoverHalfWidthAt(instance, candidate.pointId);
        // Written as a negated comparison so that a NaN width is refused along with zero and
        // negative ones.
        if (!(w > 0.0f)) return false;
        upper = w;
        lower = -w;
    }
    // 4.
    if (!IsPointWithinCoverReach(instance, candidate.pointId) ||
        !IsCoverPointUsable(instance, candidate.pointId, targetPos))
        return false;
    // 5.
    if (!CoverShieldsFrom(targetPos, candidate.point, direction, upper, lower, kShelterCone)) return false;
    // 6.
    if (!fromRecord)
        memory.cover = EnemyTacticalMemory::CoverRecord{candidate.point, direction, upper, lower, candidate.pointId,
                                                        candidate.area};
    // 7.
    const EnemyAtCoverData* data = GetAtCoverData(instance);
    // Without at-cover data the clearance is 0. A band stored in step 6 stays in memory even if
    // the box test below refuses.
    const float c = data != nullptr ? data->coverClearance : 0.0f;
    // The second extent uses the band edge farther from the centre, so an uneven band is covered
    // on its longer side. Clearance 10 with upper 40 and lower -60 gives extents of 10 and 70.
    if (!IsWithinSpotBox(instance->position, candidate.point, direction, c,
                         c + std::max(std::fabs(upper), std::fabs(lower))))
        return false;
    // 8.
    spot.point = candidate.point;
    spot.pointId = candidate.pointId;
    spot.area = candidate.area;
    return true;
}

// Keeps the cover while it still shields from the target, turning the stored band when the target
// has moved round it. The spot is then refreshed from the record, so the children work with the
// same point as the tactical memory.
bool EnemyBehavior_AtCover::CanContinue(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.IsValid()) return false;
    if (!IsPointWithinCoverReach(instance, spot.pointId)) return false;
    EnemyTacticalMemory::CoverRecord& cover = block->combat.tactical.cover;
    const qel::Vector3 aimed = block->targeting.GetTargetPosition();
    if (!CoverShieldsFrom(aimed, cover.point, cover.direction, cover.upper, cover.lower, kShelterCone)) {
        // The target moved round: a band across the way to it must hold.
        qel::Vector3 direction;
        if (!DirectionTo(instance, aimed, direction)) return false;
        const float w = CoverHalfWidthAt(instance, cover.pointId);
        if (!(w > 0.0f)) return false;
        // The new band is tested before it is stored, so a failure here leaves the old direction
        // and widths in the record.
        if (!CoverShieldsFrom(aimed, cover.point, direction, w, -w, kShelterCone)) return false;
        cover.direction = direction;
        cover.upper = w;
        cover.lower = -w;
    }
    if (!IsCoverPointUsable(instance, cover.pointId, block->targeting.current.GetPosition())) return false;
    spot.point = cover.point;
    spot.pointId = cover.pointId;
    spot.area = cover.area;
    return true;
}

void EnemyBehavior_AtCover::Update(Instance* instance) { UpdateCoverMode(instance, spot); }

void EnemyBehavior_AtCover::Activate(Instance* instance, EnemyBehavior*, bool newlyActive) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The chain may be committed again while this node stays on it; the peek offsets and the mode
    // are set up only when it joins.
    if (!newlyActive || block == nullptr) return;
    const float w = CoverHalfWidthAt(instance, spot.pointId);
    // A point without a positive half width leaves the peek offsets as they were.
    if (w > 0.0f) SetLateralWidths(*block, w);
    if (spot.mode == kModeUnplaced) spot.mode = InitialCoverMode(instance, spot);
}

bool EnemyBehavior_AtCover::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) {
    if (leaving) {
        // Unplaced makes the next Activate work the mode out afresh instead of trusting one from
        // an earlier stay.
        spot.mode = kModeUnplaced;
        if (EnemyDataBlock* block = ENEMY_GetData(instance)) SetLateralWidths(*block, g_coverDefaultLateralWidth);
    }
    // When this node is also on the new chain the answer is false, which stops the exit walk here
    // and keeps the mode and the peek offsets.
    return leaving;
}

// Offers the children that fit the mode. In mode 4, for example, StepOutOfCover and Stand may run
// while StepIntoCover and Crouch may not; in mode 2 it is the reverse.
bool EnemyBehavior_AtCover::AllowChild(Instance*, EnemyBehavior* child, bool) {
    const int32_t type = child != nullptr ? child->GetTypeId() : -1;
    const bool out = spot.mode == kModeOutStanding || spot.mode == kModeOutCrouched;
    // Must come before the comparisons: a class with no node in a tree still has s_typeId -1, so a
    // child answering -1 would match it by accident.
    if (type == -1) return true;
    if (type == EnemyBehavior_AtCoverStepOutOfCover::s_typeId) return !out;
    if (type == EnemyBehavior_AtCoverStepIntoCover::s_typeId) return out;
    if (type == EnemyBehavior_AtCoverCrouch::s_typeId) return IsStandingMode(spot.mode);
    if (type == EnemyBehavior_Stand::s_typeId) return !IsStandingMode(spot.mode);
    // Close is refused under AtCover in every mode.
    if (type == EnemyBehavior_Close::s_typeId) return false;
    return true;
}

// ---- AtCoverCrouch ----

bool EnemyBehavior_AtCoverCrouch::CanEnter(Instance* instance) {
    // The low cover, suppression and hold conditions apply only under an AtCover parent. Elsewhere
    // the posture and the target sense alone decide.
    if (const EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this)) {
        if (!IsLowCoverSpot(instance, parent->spot) || !IsSuppressed(instance)) return false;
        // In mode 1 the spot's second stamp must have passed before the enemy may crouch.
        if (parent->spot.mode == kModeLowStanding && parent->spot.secondStamp.IsAfterNow()) return false;
    }
    if (IsCrouched(instance) || IsChangingPosture(instance)) return false;
    return EnemySense::TestFlags2000And1000Or4000(AtCoverTargetSense(instance));
}

void EnemyBehavior_AtCoverCrouch::Enter(Instance* instance) {
    EnemyCrouchSwitchData payload{GetCrouchData(instance)};
    // The hold time starts only if the crouch state was accepted, so a refused request leaves the
    // spot's timers alone.
    if (!RequestCrouchState(instance, "StandToCrouch", payload, 0)) return;
    if (EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this)) {
        const EnemyAtCoverData* data = GetAtCoverData(instance);
        SetHoldTime(parent->spot, data != nullptr ? data->crouchHoldMin : 0, data != nullptr ? data->crouchHoldMax : 0);
    }
}

// The node has done its work once the enemy is crouched, so it does not continue past that.
bool EnemyBehavior_AtCoverCrouch::CanContinue(Instance* instance) { return !IsCrouched(instance); }

// ---- AtCoverStepOutOfCover and AtCoverStepIntoCover ----

int32_t EnemyBehavior_AtCoverStepOutOfCover::GetPriority(Instance* instance) {
    // Gives the static priority when cover tactics are allowed, and otherwise withdraws the node
    // as a candidate.
    return ENEMY_CanUseCoverTactics(instance) ? -2 : -1;
}

bool EnemyBehavior_AtCoverStepOutOfCover::CanEnter(Instance* instance) {
    // Stepping out needs an enemy that is not suppressed and stepping in needs a suppressed one,
    // so the two cannot both be entered from the same state.
    if (EnemyBehavior_AtCover::ParentOf(this) == nullptr || IsSuppressed(instance)) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.sense.IsValid()) return false;
    const EnemySense* sense = AtCoverTargetSense(instance);
    // Either the sense fails the flag test that the crouch child requires, or a friend stands in
    // the line; the second is a reason to step out even when the test passes.
    return sense != nullptr &&
           (!EnemySense::TestFlags2000And1000Or4000(sense) || (sense->flags & kSenseFriendlyInLine) != 0);
}

// The mode is set however the step ended, since none of the exit arguments are looked at. The
// posture at that moment picks mode 3 or 2, and AllowChild then offers stepping in instead of out.
bool EnemyBehavior_AtCoverStepOutOfCover::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    if (EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this))
        parent->spot.mode = IsCrouched(instance) ? kModeOutCrouched : kModeOutStanding;
    return true;
}

int32_t EnemyBehavior_AtCoverStepIntoCover::GetPriority(Instance* instance) {
    return ENEMY_CanUseCoverTactics(instance) ? -2 : -1;
}

bool EnemyBehavior_AtCoverStepIntoCover::CanEnter(Instance* instance) {
    if (EnemyBehavior_AtCover::ParentOf(this) == nullptr || !IsSuppressed(instance)) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->targeting.current.sense.IsValid()) return false;
    const EnemySense* sense = AtCoverTargetSense(instance);
    return sense != nullptr && (sense->flags & kSenseZoneVisible) != 0;
}

// Marks the enemy as in cover however the step ended. Unlike InitialCoverMode, it does not test
// again whether the point is near or usable.
bool EnemyBehavior_AtCoverStepIntoCover::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this);
    if (parent == nullptr) return true;
    if (IsCrouched(instance)) parent->spot.mode = kModeInCrouched;
    else parent->spot.mode = IsLowCoverSpot(instance, parent->spot) ? kModeLowStanding : kModeHighStanding;
    return true;
}

// ---- AtCoverIdle ----

bool EnemyBehavior_AtCoverIdle::CanEnter(Instance* instance) { return GetIdleAnimComponent(instance) != nullptr; }

void EnemyBehavior_AtCoverIdle::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyIdleSwitchData payload{};
    // CanEnter refuses the node when there is no idle component, so the state is normally given a
    // list to play from.
    payload.animList = GetIdleAnimComponent(instance);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Idle", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- the dives ----

const AnimRef* DiveAnimToward(const Instance* instance, const EnemyDiveAnimSet* set, const qel::Vector3& point) {
    // Picks the set's animation for the direction nearest to the point, measured from the enemy's
    // own facing. Null means the set has none for it, and both dives then refuse to start.
    if (instance == nullptr || set == nullptr) return nullptr;
    const float toward = qel::Vector3YawFromTo(instance->position, point);
    // Wrapped so that a small turn across the half-circle seam stays small instead of becoming
    // nearly a full circle.
    const float relative = qel::AngleWrapPi(toward - instance->rotation.z);
    constexpr float kSector = 0.7853982f;
    // Rounds to the nearest 45 degree sector: a relative angle of 1.7 is about 2.16 sectors and
    // gives k = 2.
    int32_t k = static_cast<int32_t>(std::lround(relative / kSector));
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. k = -1 becomes kDirections - 1, a valid index.
    k = ((k % EnemyDiveAnimSet::kDirections) + EnemyDiveAnimSet::kDirections) % EnemyDiveAnimSet::kDirections;
    const AnimRef* anim = &set->anims[k];
    return anim->IsSet() ? anim : nullptr;
}

// Looks for a clear landing to one side of the cover and picks an animation for it. The result is
// stored in the node because Enter only plays what was chosen here.
bool EnemyBehavior_AtCoverDiveFromCover::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyAtCoverData* data = GetAtCoverData(instance);
    const EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this);
    // 1.
    if (block == nullptr || data == nullptr || parent == nullptr || !ENEMY_CanUseCoverTactics(instance)) return false;
    if (!IsSettled(parent->spot) || IsSuppressed(instance)) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr) return false;
    // 2.
    const float d = CoverHalfWidthAt(instance, parent->spot.pointId) + data->coverClearance;
    if (d > data->maxDiveFrom) return false;
    // 3. Without a sense the dive goes to the left of the way from the target.
    const EnemySense* sense = block->targeting.GetCurrentTargetSense();
    float side = kHalfTurn;
    if (sense != nullptr) {
        // The right side wins when both peeks are clear. With a sense but neither side clear there
        // is no dive.
        if ((sense->flags & kSenseRightPeekClear) != 0) side = kHalfTurn;
        else if ((sense->flags & kSenseLeftPeekClear) != 0) side = -kHalfTurn;
        else return false;
    }
    // 4. A direction across the way from the target makes the side +1.
    const qel::Vector3 away = qel::Vector3DiffXYZ(instance->position, target->position);
    // Swapping the components and negating one gives a perpendicular: (3, 4) becomes (4, -3), and
    // (16, -12) after scaling.
    const qel::Vector3 across = qel::Vector3(away.y, -away.x, 0.0f) * 4.0f;
    // The fraction is dropped for the search, while the choice of set below still compares the
    // full length.
    const int32_t length = static_cast<int32_t>(d);
    qel::Vector3 offset;
    float sideSign = 1.0f;
    bool clear = ENEMY_FindClearDirection(offset, sideSign, across, instance, target, side, length, 0, 1);
    // The opposite side is tried only when there is a sense; without one the first side is the
    // only attempt.
    if (!clear && sense != nullptr)
        clear = ENEMY_FindClearDirection(offset, sideSign, across, instance, target, -side, length, 0, 1);
    if (!clear) return false;
    // 5.
    const bool crouched = IsCrouched(instance);
    const EnemyDiveAnimSet* set = nullptr;
    // With limits of 100 and 200, a length of 80 takes the short set and 150 the long one. Exactly
    // 200 passes step 2 but gets no set, so the dive is refused.
    if (d < data->shortDiveFrom) set = crouched ? &data->diveFromShortCrouched : &data->diveFromShortStanding;
    else if (d < data->maxDiveFrom) set = crouched ? &data->diveFromLongCrouched : &data->diveFromLongStanding;
    if (set == nullptr) return false;
    const qel::Vector3 landing = instance->position + offset;
    const AnimRef* chosen = DiveAnimToward(instance, set, landing);
    if (chosen == nullptr) return false;
    // 6.
    anim = chosen;
    // Stored only after every test has passed, so a refused attempt leaves the earlier choice
    // untouched.
    landingPoint = landing;
    lowCover = 0;
    return true;
}

// Relies on CanEnter having stored the animation; with none stored, no request is made.
void EnemyBehavior_AtCoverDiveFromCover::Enter(Instance* instance) { RequestDive(instance, anim); }

// Accepts a dive to the parent's spot when the enemy is not yet in cover, the way is clear and an
// animation leads there.
bool EnemyBehavior_AtCoverDiveToCover::CanEnter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyAtCoverData* data = GetAtCoverData(instance);
    const EnemyBehavior_AtCover* parent = EnemyBehavior_AtCover::ParentOf(this);
    // 1.
    if (block == nullptr || data == nullptr || parent == nullptr || !ENEMY_CanUseCoverTactics(instance)) return false;
    if (!block->targeting.current.IsValid()) return false;
    // 2.
    const int32_t mode = parent->spot.mode;
    // An enemy that is not suppressed may dive only while the spot is unplaced. With the next
    // test, a suppressed one may dive from modes 0, 2 and 3, but not from the in-cover modes 1, 4
    // and 5.
    if (!IsSuppressed(instance) && mode != kModeUnplaced) return false;
    if (mode == kModeLowStanding || mode == kModeInCrouched || mode == kModeHighStanding) return false;
    // 3.
    if (!IsPointWithinCoverReach(instance, parent->spot.pointId)) return false;
    // 4.
    const qel::Vector3 from(instance->position.x, instance->position.y, instance->position.z + kDiveRayLift);
    CollisionHit hit;
    // The ray starts above the enemy's position but ends at the spot itself, so it slopes down to
    // a spot at the enemy's height. Any hit refuses the dive.
    if (CollisionRayCast(kDiveRayFlags, from, parent->spot.point, hit, instance)) return false;
    // 5.
    const bool low = IsLowCoverSpot(instance, parent->spot);
    // The height difference counts in this distance, though the animation's direction is chosen by
    // yaw alone.
    const float distance = std::sqrt(
        qel::Vector3LengthSquared(qel::Vector3DiffXYZ(parent->spot.point, instance->position)));
    const EnemyDiveAnimSet* set = nullptr;
    // Distance picks the near or far set and cover height the low or high one. At farDistance or
    // beyond no set fits and the dive is refused.
    if (distance < data->nearDistance) set = low ? &data->diveToNearLow : &data->diveToNearHigh;
    else if (distance < data->farDistance) set = low ? &data->diveToFarLow : &data->diveToFarHigh;
    if (set == nullptr) return false;
    const AnimRef* chosen = DiveAnimToward(instance, set, parent->spot.point);
    if (chosen == nullptr) return false;
    // 6.
    anim = chosen;
    landingPoint = parent->spot.point;
    // Keeps the height the animation was chosen for, alongside the landing point.
    lowCover = low ? 1 : 0;
    return true;
}

void EnemyBehavior_AtCoverDiveToCover::Enter(Instance* instance) { RequestDive(instance, anim); }
