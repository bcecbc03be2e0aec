// The corner states (CornerAlign, CornerWalkStart, CornerWalk, CornerWalkEnd,
// CornerJumpStart, CornerJump, CornerJumpLand) and what they share.
#include "ai/state/enemy_corner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/route_points.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_corner_align.h"
#include "ai/state/enemy_state_corner_jump.h"
#include "ai/state/enemy_state_corner_jump_land.h"
#include "ai/state/enemy_state_corner_jump_start.h"
#include "ai/state/enemy_state_corner_walk.h"
#include "ai/state/enemy_state_corner_walk_end.h"
#include "ai/state/enemy_state_corner_walk_start.h"
#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
// Local forward is minus y, so ENEMY_LocalToWorld of this vector gives the enemy's facing wherever
// this file needs it.
const qel::Vector3 kForward(0.0f, -1.0f, 0.0f, 0.0f);
constexpr uint32_t kAirborne = EnemyGrounding::kFlagNoGroundTest;
constexpr uint32_t kLandedBit = EnemyGrounding::kFlagSnap;
// In radians, 110 degrees. Past this tilt CornerJump gives the arc no height of its own.
constexpr float kTiltLimit = 1.9198622f;
// Signed, pulling down: Update steps with it as it is, while Enter negates it to 3 because its
// time formulas need a positive amount.
constexpr float kCornerGravity = -3.0f;

// Any of these three ids counts as the end of the playing animation. It is what moves the corner
// chain from one state to the next, apart from the steps that the Update methods decide.
bool IsAnimEnd(int32_t id) { return id == 21 || id == 24 || id == 141; }

// States are compared by name, and a null state or a state without a name matches nothing, so an
// Exit can pass its next state on unchecked.
bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

// The cast is not checked against the record's tag: T must be the type that the state's own
// ConstructData built. Null comes back when the instance has no data block, and callers leave
// early on it.
template <class T>
T* DataOf(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Null for a request without data or with too little of it. States entered through RequestNamed
// get no payload, so they go on with the link already in their record, including the ends an
// earlier corner state has corrected.
const EnemyMoveCornerMoveSwitchData* CornerPayload(const EnemyStateSwitchRequest* info) {
    return info != nullptr && info->data != nullptr && info->size >= sizeof(EnemyMoveCornerMoveSwitchData)
               ? static_cast<const EnemyMoveCornerMoveSwitchData*>(info->data)
               : nullptr;
}

// Only the two positions move. The normals are directions and stay the same under a shift of the
// world.
void Shift(EnemyMoveCornerMoveSwitchData& link, const qel::Vector3& offset) {
    link.linkStart = qel::Vector3SumXYZ(link.linkStart, offset);
    link.linkEnd = qel::Vector3SumXYZ(link.linkEnd, offset);
}

// A buffer too small for a corner link holds something else or nothing and is left alone.
void ShiftPayload(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) {
    if (buffer.size >= sizeof(EnemyMoveCornerMoveSwitchData))
        Shift(*static_cast<EnemyMoveCornerMoveSwitchData*>(buffer.Data()), offset);
}

// The bytes are cleared first so that padding is zero as well, then the placement new applies the
// member defaults. Tag and size must match T, since they describe what the raw bytes now hold.
template <class T>
void Construct(EnemyStateDataRecord& record) {
    std::memset(record.Data(), 0, sizeof(T));
    new (record.Data()) T{};
    record.tag = T::kTypeName;
    record.size = sizeof(T);
}

// Works on processor 0 whatever layer the state runs on. Missing parts are tolerated, so each Exit
// can clear the bit without knowing whether Enter had set it.
void SetTrackBit3(Instance* instance, bool on) {
    if (instance == nullptr || instance->anim == nullptr) return;
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    if (processor == nullptr) return;
    if (on) processor->SetTrackBit3();
    else processor->ClearTrackBit3();
}

// The null payload of size 0 is deliberate in the chain: the next corner state then keeps the link
// it finds in the record.
void RequestNamed(Instance* instance, int32_t layer, const char* name) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, name, nullptr, 0);
}

// The flags have two entries: layer 1 uses the second, and every other number falls back to the
// first.
void ReleaseLayer(Instance* instance, int32_t layer) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->stateMachine.layerFlags[layer == 1 ? 1 : 0] |= EnemyStateMachine::kLayerReleased;
}

// Leaving the corner states brings back the locomotion data pushed below.
void PopUnlessCorner(Instance* instance, int32_t layer, const EnemyState* next) {
    // Between two corner states nothing is popped, because the next one still works on the same
    // pushed record. The pop is only marked here as pending, to go with the change to a state
    // outside the family.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr && !IsCornerState(next))
        block->stateMachine.pendingMode[layer == 1 ? 1 : 0] = EnemyStateMachine::kPop;
}

// Down on the far surface: landed, the proxy shaped again, no longer airborne.
void Land(Instance* instance) {
    // The counterpart of LeaveGround. An exit that does not come through here, such as a jump
    // broken off into "Fall", keeps the airborne flag set for the state that follows.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->grounding.flags |= kLandedBit;
    ENEMY_ApplyProxyShape(instance, nullptr, false);
    block->grounding.flags &= ~kAirborne;
}

// A landing follows: "Land", "LandDeath" or the end state of the corner's
// own family.
bool Landing(const EnemyState* next, const char* endState) {
    return Named(next, "Land") || Named(next, "LandDeath") || Named(next, endState);
}

// The flag is raised after the reset, so the reset cannot take it away again.
void LeaveGround(EnemyDataBlock* block) {
    block->grounding.Reset();
    block->grounding.flags |= kAirborne;
}

// A link without a markup item keeps the markup the enemy already has instead of clearing it.
void TakeMarkup(EnemyDataBlock* block, const void* markupItem) {
    if (markupItem != nullptr) block->grounding.currentMarkup = static_cast<const MarkupItem*>(markupItem);
}

// An unset animation changes nothing, the alignment included. The alignment follows the play call
// because it belongs to the animation just put in the slot, and an inactive one is not passed on.
void PlayInSlot(Instance* instance, int32_t slot, const AnimRef& anim, const EnemyAnimDriver::Alignment* alignment) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !anim.IsSet()) return;
    ENEMY_PlayAnimation(instance, anim, slot, true, nullptr, -1.0f, 1.0f, false);
    if (alignment != nullptr && alignment->active) block->animDriver.SetSlotAlignment(slot, *alignment);
}

qel::Quat CurrentOrientation(const Instance* instance) {
    qel::Quat q;
    qel::QuatFromEuler(q, instance->rotation);
    qel::QuatNormalize(q);
    return q;
}

void StoreOrientation(Instance* instance, const qel::Quat& q, const char* reason) {
    qel::Vector3 angles;
    qel::EulerFromQuat(angles, q);
    INSTANCE_StoreRotation(instance, qel::Vector3(angles.x, angles.y, angles.z, 0.0f), reason);
}

// Without a data block the interval is 0, so a step scaled by it moves nothing.
float UpdateInterval(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->stateMachine.GetUpdateInterval() : 0.0f;
}

// Looked up again at each use from the link's present ends and jump word, since Enter may have
// replaced an end by then. The result can be null and callers allow for that.
const JumpEntry* DefinitionOf(const Instance* instance, const EnemyMoveCornerMoveSwitchData& link) {
    return ENEMY_GetCornerDefinition(instance, link.moveDef, link.linkStart, link.linkEnd, link.jump != 0);
}

qel::Vector3 Point(const CollisionHit& hit) { return qel::Vector3(hit.position.x, hit.position.y, hit.position.z, 0.0f); }

// Normalises in place and reports success. On false the vector keeps its length with w at 0, so
// callers must not treat it as a unit direction. Conditions that call it rely on this side effect.
bool Normalised(qel::Vector3& v) {
    v.w = 0.0f;
    if (!qel::Vector3CanNormalize(v)) return false;
    qel::Vector3Normalize(v);
    v.w = 0.0f;
    return true;
}

// Both inputs must have unit length. Rounding can push their dot product slightly past 1, where
// acos gives NaN, hence the clamp.
float AngleBetween(const qel::Vector3& a, const qel::Vector3& b) {
    const float c = std::clamp(qel::Vector3Dot(a, b), -1.0f, 1.0f);
    return std::acos(c);
}

// The next state after the alignment: the jump when the definition has no
// corner record or its jump word is set, else the walk (with its start when
// there is one).
void RequestNextCornerState(Instance* instance, int32_t layer, const EnemyMoveCornerMoveSwitchData& link) {
    // The jump word is copied out of the raw record bytes with memcpy, which needs no alignment.
    // The decision is written back into the payload, so from here the jump states see jump as 1
    // and the walk states see 0. With a record whose word is 0 and a start animation set, the
    // request is "CornerWalkStart" with jump 0.
    const EnemyMoveDef* def = EnemyMoveDef::From(link.moveDef);
    bool jump = true;
    if (def != nullptr && !def->cornerRecord.IsNull()) {
        int32_t word;
        std::memcpy(&word, def->cornerRecord.Get() + 392, sizeof word);
        jump = word != 0;
    }
    const char* next = jump ? "CornerJumpStart" : (link.startAnim.IsSet() ? "CornerWalkStart" : "CornerWalk");
    EnemyMoveCornerMoveSwitchData payload = link;
    payload.jump = jump ? 1 : 0;
    ENEMY_RequestCornerState(instance, layer, next, payload);
}

}  // namespace

// ---- shared ----------------------------------------------------------------------------------

qel::Vector3 CORNER_LinkDirection(const EnemyMoveCornerMoveSwitchData& link) {
    // Takes the start normal's part out of the link, leaving the direction within the start
    // surface; the normal must have unit length. From (0,0,0) to (0,-100,-50) with normal (0,0,1)
    // the dot product is -50, the rest is (0,-100,0) and the result (0,-1,0). A link running
    // straight along the normal gives the zero vector.
    qel::Vector3 d = qel::Vector3DiffXYZ(link.linkEnd, link.linkStart);
    d = qel::Vector3DiffXYZ(d, qel::Vector3ScaledXYZ(link.startNormal, qel::Vector3Dot(d, link.startNormal)));
    if (!Normalised(d)) return qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return d;
}

// The radius is the room an animated turn needs: the set is refused when the leg from `from` to
// `to` is shorter than it, or when `to` lies nearer than it to the enemy.
const TurnAnimSet* ENEMY_ChooseAnimatedTurnSet(const Instance* instance, const MoveAnimSet* set,
                                               const qel::Vector3& from, const qel::Vector3& to) {
    if (instance == nullptr || set == nullptr || !TurnAnimSet::IsUsable(&set->animatedTurns)) return nullptr;
    float r = set->animatedTurnRadius;
    // No length is below 0, so a radius that is not finite switches both distance tests off.
    if (!std::isfinite(r)) r = 0.0f;
    if (qel::Vector3Length(qel::Vector3DiffXYZ(from, to)) < r) return nullptr;
    if (qel::Vector3Length(qel::Vector3DiffXYZ(to, instance->position)) < r) return nullptr;
    return &set->animatedTurns;
}

// True means the main animation was chosen and aligned. False means no alignment was made: the
// request then holds the alternate, or the main one if the caller allows it and there is no
// alternate, or is left untouched.
bool ENEMY_PrepareCornerAnim(EnemyJumpAnimRequest& request, const Instance* instance, const EnemyCornerData& data,
                             bool takeOff, bool continueRoute, bool allowFallback) {
    const EnemyMoveCornerMoveSwitchData& link = data.request;
    const JumpEntry* definition = DefinitionOf(instance, link);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const qel::Vector3 normal = takeOff ? link.startNormal : link.endNormal;
    // At take-off the enemy should leave along the link; on landing what counts is the route
    // segment after it, hence pointIndex + 1. Without a data block the direction is zero and the
    // angle test below drops out.
    qel::Vector3 d = takeOff ? CORNER_LinkDirection(link)
                             : (block != nullptr ? block->routing.GetSegmentDirection(link.pointIndex + 1)
                                                 : qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    const qel::Vector3 target = takeOff ? link.linkStart : link.linkEnd;
    const uint8_t* landing = definition != nullptr && !definition->landing.IsNull() ? definition->landing.Get() : nullptr;
    // Reads an animation reference at a byte offset of the landing record. A missing record gives
    // an unset reference, which sends the choice to the failure path.
    auto at = [](const uint8_t* record, uint32_t offset) {
        AnimRef a{0, kAnimRefNone};
        if (record != nullptr) std::memcpy(&a, record + offset, sizeof a);
        return a;
    };
    const AnimRef none{0, kAnimRefNone};
    const AnimRef candidate = definition == nullptr ? none : takeOff ? definition->takeOff : at(landing, 0);
    const AnimRef fallback = definition == nullptr ? none
                             : takeOff             ? definition->takeOffAlternate
                                                   : at(landing, kJumpLandingAlternate);
    auto fail = [&]() {
        if (fallback.IsSet()) request.anim = fallback;
        else if (allowFallback) request.anim = candidate;
        return false;
    };
    // A set candidate can only come from a definition, so the code below may use the definition
    // without another null test.
    if (instance == nullptr || !candidate.IsSet()) return fail();
    qel::Vector3 m = ENEMY_LocalToWorld(instance, kForward);
    // The main animation is dropped when the target lies behind the facing. A target exactly
    // abeam, or at the enemy's own position, gives 0 and passes.
    if (qel::Vector3Dot(m, qel::Vector3DiffXYZ(target, instance->position)) < 0.0f) return fail();
    // The tolerance only applies when both directions can be normalised; otherwise the animation
    // is accepted without it. With a tolerance of 30 degrees a route 40 degrees off the facing
    // fails.
    if (continueRoute && Normalised(d) && Normalised(m)) {
        const float tolerance =
            (takeOff ? definition->takeOffToleranceDegrees : definition->landingToleranceDegrees) * kDegrees;
        // Written as a negated less-than so that a NaN tolerance fails as well.
        if (!(AngleBetween(d, m) < tolerance)) return fail();
    }
    request.anim = candidate;
    // When there is no usable route or link direction, the enemy's own facing stands in for it.
    ENEMY_AlignJumpAnim(request, instance, target, normal, Normalised(d) ? d : m);
    return true;
}

// Fits a flight animation that does not loop to the flight time by way of the blend argument. With
// 30 frames, a frame time of 100 and a flight of 0.5 this is 100 x 30 x 30 / 1500 = 60, and twice
// the flight time gives 30. A looping animation, a time of 0 or failed timing keeps the default
// -1, which also keeps the division away from 0.
void ENEMY_PlayCornerAnim(Instance* instance, const JumpEntry* definition, float time) {
    if (instance == nullptr || definition == nullptr) return;
    const AnimRef& anim = definition->flight;
    float blend = -1.0f;
    int32_t frames = 0, frameTime = 0;
    if (anim.kind == kAnimPlayRequest && !ENEMY_IsAnimLooping(instance, anim) && time > 0.0f &&
        INSTANCE_GetAnimTiming(instance, anim.id, frames, frameTime))
        blend = static_cast<float>(frameTime) * static_cast<float>(frames) * 30.0f / (time * 3000.0f);
    ENEMY_PlayAnimation(instance, anim, 0, true, nullptr, blend, 1.0f, false);
}

void ENEMY_AdvanceAtLinkEnd(Instance* instance, const qel::Vector3& point) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const qel::Vector3 forward = ENEMY_LocalToWorld(instance, kForward);
    // The distance is measured along the facing only: sideways offset does not count, and a point
    // already passed gives a negative value.
    if (qel::Vector3Dot(qel::Vector3DiffXYZ(point, instance->position), forward) < kCornerLinkEndReach)
        block->routing.AdvancePastLink();
}

// ---- CornerAlign -----------------------------------------------------------------------------

void EnemyState_CornerAlign::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerAlignData>(record); }

void EnemyState_CornerAlign::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerAlignData*>(record.Data())->request, offset);
}

void EnemyState_CornerAlign::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    ShiftPayload(buffer, offset);
}

// There are two ways through this state. If a turn animation starts, its end message requests the
// next state; if not, Update turns the enemy step by step and makes the request.
void EnemyState_CornerAlign::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                   const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyCornerAlignData>(instance, layer);
    if (data == nullptr) return;
    if (const EnemyMoveCornerMoveSwitchData* payload = CornerPayload(switchInfo)) data->request = *payload;
    data->turning = 0;
    const void* moveDef = data->request.moveDef;
    // Set before the definition is tested, so the locomotion request is in place even when the
    // state has nothing to turn with.
    ENEMY_SetLocomotionRequest(instance, moveDef);
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    if (def == nullptr) return;
    const qel::Vector3 d = CORNER_LinkDirection(data->request);
    const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, moveDef));
    // Both points are the enemy's own position, so both distances are 0 and the animated set is
    // chosen only when its radius is not above 0.
    const TurnAnimSet* animated = ENEMY_ChooseAnimatedTurnSet(instance, set, instance->position, instance->position);
    const TurnAnimSet* plain = set != nullptr && TurnAnimSet::IsUsable(&set->turns) ? &set->turns : nullptr;
    // Each set stands in for the other when only one is usable. When neither is, both pointers
    // stay null.
    if (animated == nullptr) animated = plain;
    if (plain == nullptr) plain = animated;
    qel::Vector3 v = qel::Vector3DiffXYZ(data->request.linkStart, instance->position);
    float allowed = 0.0f;
    qel::Vector3 unit = v;
    // An enemy standing exactly on the link start has no direction to it, and the allowed radius
    // stays 0.
    if (Normalised(unit)) allowed = JumpTurnRadius(v, AngleBetween(ENEMY_LocalToWorld(instance, kForward), unit));
    const EnemyFaceResult face = ENEMY_FaceDirection(instance, d, nullptr, nullptr, def->turnRate, def->turnStartAngle,
                                                     def->turnThreshold, animated, plain, def->turnForwardRoom,
                                                     def->turnSideRoom, false, allowed);
    data->turning = face.turnAnimStarted;
    const TurnAnimSet* used = face.usedAnimatedSet ? animated : plain;
    // The parameter is zeroed for a turn set without a blend flag. Exit puts it back to 1.
    if (face.turnAnimStarted && set != nullptr && set->BlendFlagOf(used) == 0)
        ENEMY_SetAnimBlendParameter(instance, 0.0f);
    // With no turn animation the halt animation plays while Update does the turning.
    if (!face.turnAnimStarted && set != nullptr && set->halt.IsSet())
        ENEMY_PlayAnimation(instance, set->halt, layer, true, nullptr, -1.0f, 1.0f, false);
}

void EnemyState_CornerAlign::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyCornerAlignData>(instance, layer);
    // While a turn animation runs it owns the rotation, so Update keeps out and HandleMessage
    // takes over at its end.
    if (data == nullptr || data->turning) return;
    const EnemyMoveDef* def = EnemyMoveDef::From(data->request.moveDef);
    const qel::Vector3 d = CORNER_LinkDirection(data->request);
    // The threshold is degrees here too, as Enter hands it on.
    const float threshold = def != nullptr ? def->turnThreshold * kDegrees : 0.0f;
    // A turnThreshold of 10 makes the limit about 0.1745 radians. An enemy 15 degrees off (0.2618)
    // turns one step and is tested again at the next update; one 5 degrees off goes straight on to
    // the next state.
    if (std::fabs(ENEMY_YawTo(instance, d)) > threshold) {
        ENEMY_TurnTowards(instance, d, def != nullptr ? def->turnRate : 0.0f, 0.0f);
        return;
    }
    RequestNextCornerState(instance, layer, data->request);
}

bool EnemyState_CornerAlign::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    auto* data = DataOf<EnemyCornerAlignData>(instance, layer);
    // The halt animation can end too. Without this test its end would start the corner before
    // Update has finished the turn, so the message is consumed but requests nothing.
    if (data != nullptr && data->turning) RequestNextCornerState(instance, layer, data->request);
    return true;
}

void EnemyState_CornerAlign::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                  const EnemyStateSwitchRequest*) const {
    PopUnlessCorner(instance, layer, next);
    // Done whether or not Enter had zeroed the parameter, so no later state inherits the 0.
    ENEMY_SetAnimBlendParameter(instance, 1.0f);
}

// ---- CornerWalkStart -------------------------------------------------------------------------

void EnemyState_CornerWalkStart::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerData>(record); }

void EnemyState_CornerWalkStart::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerData*>(record.Data())->request, offset);
}

void EnemyState_CornerWalkStart::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    ShiftPayload(buffer, offset);
}

void EnemyState_CornerWalkStart::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                       const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    if (const EnemyMoveCornerMoveSwitchData* payload = CornerPayload(switchInfo)) data->request = *payload;
    TakeMarkup(block, data->request.markupItem);
    LeaveGround(block);
    ENEMY_SetLocomotionRequest(instance, data->request.moveDef);
    // A start that is not placed is taken to be where the enemy stands now. This also changes what
    // DefinitionOf is given later, since it looks up by the link's ends. Track bit 3 stays on
    // until Exit.
    if (!data->request.startPlaced) {
        data->request.linkStart = instance->position;
        SetTrackBit3(instance, true);
    }
    PlayInSlot(instance, 0, data->request.startAnim, &data->request.startAlignment);
}

bool EnemyState_CornerWalkStart::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    (void)layer;
    // Sent to layer 0 whatever layer the message came for, and without a payload, so CornerWalk
    // works on the link with the start written by Enter.
    RequestNamed(instance, 0, "CornerWalk");
    return true;
}

void EnemyState_CornerWalkStart::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                      const EnemyStateSwitchRequest*) const {
    SetTrackBit3(instance, false);
    PopUnlessCorner(instance, layer, next);
    // On the way to CornerWalk the enemy has to stay airborne, so Land runs only when the next
    // state is a landing or the end state.
    if (Landing(next, "CornerWalkEnd")) Land(instance);
}

// ---- CornerWalk ------------------------------------------------------------------------------

void EnemyState_CornerWalk::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerData>(record); }

void EnemyState_CornerWalk::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerData*>(record.Data())->request, offset);
}

void EnemyState_CornerWalk::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    ShiftPayload(buffer, offset);
}

void EnemyState_CornerWalk::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    // A payload arrives when the alignment skips CornerWalkStart. Otherwise the record already
    // holds the link, and CornerWalkStart has already taken its markup.
    if (const EnemyMoveCornerMoveSwitchData* payload = CornerPayload(switchInfo)) {
        data->request = *payload;
        TakeMarkup(block, data->request.markupItem);
    }
    EnemyMoveCornerMoveSwitchData& link = data->request;
    ENEMY_SetLocomotionRequest(instance, link.moveDef);
    // A speed mode of 0 and a locked locomotion are both left as they are.
    if (block->locomotion.speedMode != 0 && !block->locomotion.locked) block->locomotion.speedMode = 2;
    data->startOrientation = CurrentOrientation(instance);
    qel::Quat arc;
    // The turn that carries the start normal onto the end normal is added to the present
    // orientation. With normals (0,0,1) and (0,-1,0) it is a quarter turn about x, so an unrotated
    // enemy facing (0,-1,0) ends facing (0,0,-1), down the far side.
    qel::QuatFromTwoVectors(arc, link.startNormal, link.endNormal);
    data->targetOrientation = qel::QuatProduct(arc, data->startOrientation);
    qel::QuatNormalize(data->targetOrientation);
    LeaveGround(block);
    const JumpEntry* definition = DefinitionOf(instance, link);
    if (definition != nullptr) PlayInSlot(instance, layer, definition->flight, nullptr);
    // The walk rate: how far the enemy's facing already runs along the far
    // surface's normal.
    float rate = qel::Vector3Dot(ENEMY_LocalToWorld(instance, kForward), link.endNormal) / kCornerWalkRateScale;
    // Before scaling, a facing of (0,-1,0) gives 1 against a far normal of (0,-1,0), an edge to
    // walk over, and -1 against (0,1,0), a wall ahead. The sign thus tells the two kinds of corner
    // apart, and the jump word reverses it.
    if (link.jump) rate = -rate;
    rate = std::max(rate, -1.0f);
    if (rate >= 1.0f) rate = 1.0f;
    // The two limits cut off infinities but let NaN through, because comparisons with it are
    // false. This line turns NaN into 0.
    if (!std::isfinite(rate)) rate = 0.0f;
    block->animDriver.processors[layer == 1 ? 1 : 0].parameters[0] = rate;
    CollisionHit hit;
    // The ray starts off the far surface and runs through the link end to the same distance behind
    // it, so a link end slightly above or below the geometry is moved onto it. On a miss the
    // link's own end stays.
    const qel::Vector3 from = qel::Vector3SumXYZ(link.linkEnd, qel::Vector3ScaledXYZ(link.endNormal, kCornerSurfaceReach));
    const qel::Vector3 to = qel::Vector3DiffXYZ(link.linkEnd, qel::Vector3ScaledXYZ(link.endNormal, kCornerSurfaceReach));
    if (CollisionRayCast(kCornerSurfaceMask, from, to, hit, instance)) link.linkEnd = Point(hit);
    // Built after the ray so that it aims at the corrected end, and set after the flight animation
    // was put in the slot. It carries both the position and the turned orientation the walk has to
    // finish with.
    EnemyAnimDriver::Alignment alignment;
    alignment.mode = 3;
    alignment.orientation = data->targetOrientation;
    alignment.position = link.linkEnd;
    alignment.useAnimationLength = 1;
    block->animDriver.SetSlotAlignment(layer == 1 ? 1 : 0, alignment);
}

bool EnemyState_CornerWalk::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return true;
    // The route moves past the link before the next state is requested, so that state does not
    // meet the same corner again.
    block->routing.AdvancePastLink();
    if (data->request.endAnim.IsSet()) {
        RequestNamed(instance, layer, "CornerWalkEnd");
    } else {
        // With no end animation the corner is over here, so the layer is released before
        // "MoveIdle" is requested.
        ReleaseLayer(instance, layer);
        RequestNamed(instance, layer, "MoveIdle");
    }
    return true;
}

void EnemyState_CornerWalk::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                 const EnemyStateSwitchRequest*) const {
    PopUnlessCorner(instance, layer, next);
    // Runs for every next state, unlike in the start and jump states, so even a walk that is
    // broken off leaves the enemy grounded.
    Land(instance);
    if (IsNonLocomotionState(next)) ENEMY_ClearLocomotionRequest(instance);
}

// The walk gives 5 to its own two successors. The falling and dying states get 5 only once the
// enemy has no health; while it has health, "Fall" gets -1 like any other request.
int32_t EnemyState_CornerWalk::RequestPriority(Instance* instance, int32_t, const EnemyState* requested,
                                               const EnemyStateSwitchRequest*) const {
    if (Named(requested, "CornerWalkEnd") || Named(requested, "MoveIdle")) return 5;
    if (ENEMY_HasNoHealth(instance))
        for (const char* name : {"Fall", "Land", "LandDeath", "Death"})
            if (Named(requested, name)) return 5;
    return -1;
}

// ---- CornerWalkEnd ---------------------------------------------------------------------------

void EnemyState_CornerWalkEnd::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerData>(record); }

void EnemyState_CornerWalkEnd::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerData*>(record.Data())->request, offset);
}

// Reads no payload: the link, with its end animation and alignment, is the one CornerWalk left in
// the record.
void EnemyState_CornerWalkEnd::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                     const EnemyStateSwitchRequest*) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    if (data == nullptr) return;
    // An end that is not placed is played with track bit 3 on, and Exit clears it again.
    if (!data->request.endPlaced) SetTrackBit3(instance, true);
    PlayInSlot(instance, 0, data->request.endAnim, &data->request.endAlignment);
}

bool EnemyState_CornerWalkEnd::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    // The route was already advanced by CornerWalk, so doing it here again would skip a point.
    RequestNamed(instance, layer, "MoveIdle");
    return true;
}

// Land is not needed here, because CornerWalk's Exit has already called it.
void EnemyState_CornerWalkEnd::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                    const EnemyStateSwitchRequest*) const {
    SetTrackBit3(instance, false);
    PopUnlessCorner(instance, layer, next);
}

// ---- CornerJumpStart -------------------------------------------------------------------------

void EnemyState_CornerJumpStart::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerData>(record); }

void EnemyState_CornerJumpStart::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerData*>(record.Data())->request, offset);
}

void EnemyState_CornerJumpStart::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    ShiftPayload(buffer, offset);
}

void EnemyState_CornerJumpStart::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                       const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    if (const EnemyMoveCornerMoveSwitchData* payload = CornerPayload(switchInfo)) data->request = *payload;
    EnemyMoveCornerMoveSwitchData& link = data->request;
    ENEMY_SetLocomotionRequest(instance, link.moveDef);
    // Cleared first, since a failure left in the record would make Update give up a jump that is
    // fine.
    data->failed = 0;
    // A link with a markup item keeps its end as given. Without one the landing point has to be
    // found by a ray, and the jump fails when there is none.
    if (link.markupItem != nullptr) {
        TakeMarkup(block, link.markupItem);
    } else {
        qel::Vector3 from, to;
        if (link.jump) {
            qel::Vector3 axis;
            // The cross product of the two normals runs along the edge between the surfaces. With
            // (0,0,1) and (0,1,0) the axis is (-1,0,0) and `across` becomes (0,0,-1): it lies in
            // the far surface and points against the start normal.
            qel::Vector3Cross(axis, link.startNormal, link.endNormal);
            axis.w = 0.0f;
            const auto tiny = [](float c) { return c > -kCornerAxisEpsilon && c < kCornerAxisEpsilon; };
            // Parallel or opposite normals have no edge between them, so the axis is zero and
            // there is no direction to probe along. The test must come before the axis is
            // normalised.
            if (tiny(axis.x) && tiny(axis.y) && tiny(axis.z)) {
                data->failed = 1;
                return;
            }
            Normalised(axis);
            qel::Vector3 across;
            qel::Vector3Cross(across, axis, link.endNormal);
            across.w = 0.0f;
            // The ray begins raised off the far surface and shifted along it, then drops back
            // against the surface's normal.
            from = qel::Vector3SumXYZ(qel::Vector3SumXYZ(link.linkEnd, qel::Vector3ScaledXYZ(link.endNormal, kCornerJumpRaise)),
                                      qel::Vector3ScaledXYZ(across, kCornerJumpAcross));
            to = qel::Vector3DiffXYZ(from, qel::Vector3ScaledXYZ(link.endNormal, kCornerJumpDrop));
        } else {
            from = qel::Vector3SumXYZ(link.linkEnd, qel::Vector3ScaledXYZ(link.endNormal, kCornerSurfaceReach));
            to = qel::Vector3DiffXYZ(link.linkEnd, qel::Vector3ScaledXYZ(link.endNormal, kCornerSurfaceReach));
        }
        CollisionHit hit;
        // Both failures return before LeaveGround, so an enemy that cannot jump is never marked
        // airborne and starts no animation. Update then ends the state.
        if (!CollisionRayCast(kCornerLandingMask, from, to, hit, instance)) {
            data->failed = 1;
            return;
        }
        // CornerJump later flies to this point, not to the link's original end.
        link.linkEnd = Point(hit);
    }
    LeaveGround(block);
    block->flags.Clear(kEnemyFlagJumping);
    if (!link.startPlaced) {
        link.linkStart = instance->position;
        SetTrackBit3(instance, true);
    }
    PlayInSlot(instance, 0, link.startAnim, &link.startAlignment);
}

void EnemyState_CornerJumpStart::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A start that worked needs nothing here: its end message leads on. Only a failure noted by
    // Enter is handled, by releasing the layer, requesting "MoveHalt" and telling the behaviours
    // that the state ended.
    if (data == nullptr || block == nullptr || !data->failed) return;
    ReleaseLayer(instance, layer);
    RequestNamed(instance, layer, "MoveHalt");
    block->behaviorContext.NotifyStateEnded(instance, false);
}

bool EnemyState_CornerJumpStart::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    // The request carries no payload, so CornerJump gets the probed end and the start from the
    // record.
    RequestNamed(instance, layer, "CornerJump");
    return true;
}

void EnemyState_CornerJumpStart::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                      const EnemyStateSwitchRequest*) const {
    SetTrackBit3(instance, false);
    PopUnlessCorner(instance, layer, next);
    // Going on to CornerJump keeps the enemy airborne; only a landing grounds it.
    if (Landing(next, "CornerJumpLand")) Land(instance);
}

// ---- CornerJump ------------------------------------------------------------------------------

void EnemyState_CornerJump::ConstructData(EnemyStateDataRecord& record) const { Construct<EnemyCornerData>(record); }

void EnemyState_CornerJump::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyCornerData*>(record.Data())->request, offset);
}

// Sets up one of two flights. With the jump word the enemy moves in a straight line at a fixed
// rate; without it, it flies a ballistic arc whose time also sets the pace of the rotation.
void EnemyState_CornerJump::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest*) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    const EnemyMoveCornerMoveSwitchData& link = data->request;
    if (block->locomotion.speedMode != 0 && !block->locomotion.locked) block->locomotion.speedMode = 2;
    data->speed = kCornerStraightSpeed;
    data->progress = 0.0f;
    const JumpEntry* definition = DefinitionOf(instance, link);
    data->startOrientation = CurrentOrientation(instance);
    // The rotation is worked out before the flight begins, so Update can blend between two fixed
    // orientations.
    data->targetOrientation = ENEMY_ComputeLandingRotation(instance, definition, link.linkStart, link.linkEnd,
                                                           link.endNormal, link.pointIndex);
    float time = kCornerStraightTime;
    if (!link.jump) {
        const qel::Vector3 v = qel::Vector3DiffXYZ(link.linkEnd, link.linkStart);
        // A definition without gravity falls under the flight's own.
        float g = definition != nullptr ? std::fabs(definition->gravity) : 0.0f;
        // The negated comparison also catches NaN. A definition with gravity 0 is treated as 3.
        if (!(g > 0.0f) || !std::isfinite(g)) g = -kCornerGravity;
        float h = definition != nullptr && std::isfinite(definition->apexHeight) ? definition->apexHeight : 0.0f;
        // For a strongly tilted enemy the extra rise is dropped, and the arc only covers the
        // height between the two ends.
        if (ENEMY_IsTilted(instance->rotation, kTiltLimit, kTiltLimit)) h = 0.0f;
        h = std::max(h, 0.0f);
        // One leg covers the height difference plus h, the other h alone. With g 3, h 1.5 and an
        // end 4.5 lower this is sqrt(12 / 3) + sqrt(3 / 3) = 2 + 1 = 3.
        time = std::sqrt(2.0f * (std::fabs(v.z) + h) / g) + std::sqrt(2.0f * h / g);
        qel::Vector3 velocity(0.0f, 0.0f, 0.0f, 0.0f);
        if (time > 0.0f && std::isfinite(time)) {
            // Dividing by the time gives the horizontal speed; z is then replaced by the take-off
            // speed. In the same example that is sqrt(2 x 3 x 1.5) = 3, and 3 x 3 - 0.5 x 3 x 9 =
            // -4.5 is the height wanted. For an end 4.5 higher it is sqrt(36) = 6, which arrives
            // at +4.5.
            velocity = qel::Vector3ScaledXYZ(v, 1.0f / time);
            velocity.z = v.z > 0.0f ? std::sqrt(2.0f * g * (h + v.z)) : std::sqrt(2.0f * g * h);
            // Progress thus reaches 1 when the computed flight time is over: a time of 3 adds a
            // third per second.
            data->speed = 1.0f / time;
        } else {
            // Nothing to climb or fall: the corner ends at once.
            time = 0.0f;
            data->speed = 0.0f;
            data->progress = 1.0f;
        }
        velocity.w = 0.0f;
        ENEMY_SetBallistic(instance, velocity, kCornerGravity);
    }
    LeaveGround(block);
    // Uses the time of whichever flight was chosen. A time of 0 plays the animation with its
    // default blend.
    ENEMY_PlayCornerAnim(instance, definition, time);
}

void EnemyState_CornerJump::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    const EnemyMoveCornerMoveSwitchData& link = data->request;
    if (data->progress < 1.0f) {
        // Capped at 1 so that a long update cannot carry the straight move or the rotation past
        // the end.
        data->progress = std::min(data->progress + UpdateInterval(instance) * data->speed, 1.0f);
        // The straight move writes the position itself, from start to end by progress. In the
        // ballistic case the position comes from the step instead, and progress only drives the
        // rotation.
        if (link.jump) {
            qel::Vector3 at = qel::Vector3SumXYZ(qel::Vector3ScaledXYZ(link.linkStart, 1.0f - data->progress),
                                                 qel::Vector3ScaledXYZ(link.linkEnd, data->progress));
            at.w = 0.0f;
            INSTANCE_SetPosition(instance, &at);
        } else {
            const JumpEntry* definition = DefinitionOf(instance, link);
            float g = definition != nullptr ? definition->gravity : kCornerGravity;
            if (g == 0.0f || !std::isfinite(g)) g = kCornerGravity;
            ENEMY_BallisticStep(instance, UpdateInterval(instance), g);
        }
        qel::Quat q;
        qel::QuatSlerp(q, data->startOrientation, data->targetOrientation, data->progress);
        // A blend that is not finite is not stored, so the enemy keeps its last good rotation.
        if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
            StoreOrientation(instance, q, "corner");
    }
    // The straight move, and the corner with nothing to climb or fall whose speed Enter set to
    // exactly 0, end by progress. A real arc ends when the grounding reports ground, whatever the
    // computed time said.
    const bool ended = link.jump || data->speed == 0.0f ? data->progress >= 1.0f
                                                        : (block->grounding.flags & EnemyGrounding::kFlagOnGround) != 0;
    if (!ended) return;
    block->routing.AdvancePastLink();
    RequestNamed(instance, 0, "CornerJumpLand");
}

// Message 213 ends the ballistic flight and marks the landing, but it answers false, so it does
// not count as handled. The airborne flag stays on until Exit calls Land.
bool EnemyState_CornerJump::HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const {
    if (message.id == 213) {
        ENEMY_StopBallistic(instance);
        if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->grounding.flags |= kLandedBit;
        ENEMY_ApplyProxyShape(instance, nullptr, false);
        return false;
    }
    if (message.id == 287 && message.data != 0) {
        const auto* contact = reinterpret_cast<const qel::Vector3*>(message.data);
        const float across = std::sqrt(contact->x * contact->x + contact->y * contact->y);
        // A vector pointing upward with a horizontal length below 1 moves the enemy a step along
        // its facing and counts as handled. (0.6, 0.6, 0.5) has a length of about 0.85 and does
        // so; (0.8, 0.8, 0.5) has about 1.13 and does not.
        if (contact->z > 0.0f && across < 1.0f) {
            INSTANCE_OffsetPosition(instance, qel::Vector3ScaledXYZ(ENEMY_LocalToWorld(instance, kForward), kCornerContactStep),
                                    "corner");
            return true;
        }
    }
    return false;
}

void EnemyState_CornerJump::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                 const EnemyStateSwitchRequest*) const {
    PopUnlessCorner(instance, layer, next);
    // A jump that breaks off into "Fall" is not grounded here and stays airborne.
    if (Landing(next, "CornerJumpLand")) Land(instance);
    if (IsNonLocomotionState(next)) ENEMY_ClearLocomotionRequest(instance);
}

// Unlike the walk, the jump lets "Fall" and the deaths listed through whether or not the enemy has
// health. "Land" is not among the names, so it gets -1.
int32_t EnemyState_CornerJump::RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                               const EnemyStateSwitchRequest*) const {
    for (const char* name : {"Fall", "LandDeath", "DrownDeath", "CornerJumpLand", "DeferredInstantDie"})
        if (Named(requested, name)) return 5;
    return -1;
}

// ---- CornerJumpLand --------------------------------------------------------------------------

void EnemyState_CornerJumpLand::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                      const EnemyStateSwitchRequest*) const {
    auto* data = DataOf<EnemyCornerData>(instance, layer);
    if (data == nullptr) return;
    EnemyJumpAnimRequest request;
    // Asks for the landing animation that fits the next route segment, with a fallback allowed.
    // When that fails, the chosen animation has no alignment to guide it, so track bit 3 is turned
    // on instead.
    if (!ENEMY_PrepareCornerAnim(request, instance, *data, false, true, true)) SetTrackBit3(instance, true);
    PlayInSlot(instance, 0, request.anim, &request.alignment);
}

bool EnemyState_CornerJumpLand::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    // CornerJump has already moved the route past the link, so only the idle state is left to
    // request.
    RequestNamed(instance, layer, "MoveIdle");
    return true;
}

void EnemyState_CornerJumpLand::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                     const EnemyStateSwitchRequest*) const {
    // Cleared on every exit, also when the aligned landing never set it. Grounding was already
    // done by CornerJump's Exit.
    SetTrackBit3(instance, false);
    PopUnlessCorner(instance, layer, next);
}
