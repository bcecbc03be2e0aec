// The jump sequence (JumpAlign, JumpStart, JumpLoop, JumpLand) and the timed
// JumpOverJump.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_requests.h"
#include "ai/route_points.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_corner.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "ai/state/enemy_jump.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_jump_align.h"
#include "ai/state/enemy_state_jump_land.h"
#include "ai/state/enemy_state_jump_loop.h"
#include "ai/state/enemy_state_jump_over_jump.h"
#include "ai/state/enemy_state_jump_start.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_registry.h"
#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance_matrices.h"
#include "physics/collision_ray.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Factor from degrees to radians: a turnThreshold of 5 becomes about 0.087, which can be compared
// with the yaw.
constexpr float kDegrees = kPi / 180.0f;
const qel::Vector3 kUp(0.0f, 0.0f, 1.0f, 0.0f);
// Forward is the local negative y axis. The landing rotation in RefineLanding is built to match
// this.
const qel::Vector3 kForward(0.0f, -1.0f, 0.0f, 0.0f);
// Set by LeaveGround and cleared again when JumpStart or JumpLoop exits.
constexpr uint32_t kAirborne = EnemyGrounding::kFlagNoGroundTest;
// The grounding's snap flag: cleared at take-off, set again once a landing is due.
constexpr uint32_t kLandedBit = EnemyGrounding::kFlagSnap;
constexpr uint32_t kProbeFlags = 0x042C11ABu;
constexpr int32_t kMarkupTypeGroundEdge = 15;
constexpr float kTiltLimit = 1.91986f;
constexpr float kLandingEventRaise = 316.05f;
constexpr float kLandingEventMaxDrop = 237.038f;
constexpr float kTerrainNudge = 10.0f;

bool IsAnimEnd(int32_t id) { return id == 21 || id == 24 || id == 141; }

// States are matched by name, so a null state or a state without a name matches nothing.
bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

template <class T>
T* DataOf(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Gives null for a missing or short payload. The Enter methods then keep the jump already stored
// in the data.
const EnemyMoveSpecialMoveSwitchData* JumpPayload(const EnemyStateSwitchRequest* info) {
    return info != nullptr && info->data != nullptr && info->size >= sizeof(EnemyMoveSpecialMoveSwitchData)
               ? static_cast<const EnemyMoveSpecialMoveSwitchData*>(info->data)
               : nullptr;
}

// Only the two link points move. The normals are directions, which a translation does not change.
void Shift(EnemyMoveSpecialMoveSwitchData& jump, const qel::Vector3& offset) {
    jump.linkStart = qel::Vector3SumXYZ(jump.linkStart, offset);
    jump.linkEnd = qel::Vector3SumXYZ(jump.linkEnd, offset);
}

// NaN marks a landing rotation that has not been worked out yet. IsFinite is the test for it, and
// one NaN component is enough.
qel::Quat UnsetRotation() {
    const float n = std::numeric_limits<float>::quiet_NaN();
    return qel::Quat(n, n, n, n);
}

bool IsFinite(const qel::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The instance keeps its rotation as Euler angles, so the quaternion is converted before it is
// stored.
void StoreRotation(Instance* instance, const qel::Quat& q, const char* reason) {
    qel::Vector3 angles;
    qel::EulerFromQuat(angles, q);
    INSTANCE_StoreRotation(instance, qel::Vector3(angles.x, angles.y, angles.z, 0.0f), reason);
}

void SetTrackBit3(Instance* instance, bool on) {
    if (instance == nullptr || instance->anim == nullptr) return;
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    if (processor == nullptr) return;
    if (on) processor->SetTrackBit3();
    else processor->ClearTrackBit3();
}

void Request(Instance* instance, int32_t layer, const char* name, const EnemyStateSwitchRequest* payload,
             int32_t mode) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, name, payload, mode);
}

// Both callers pass the jump held in JumpAlign's own layer data. The local copy keeps the payload
// independent of that record while the state is being replaced.
void RequestJumpStart(Instance* instance, int32_t layer, const EnemyMoveSpecialMoveSwitchData& jump) {
    const EnemyMoveSpecialMoveSwitchData payload = jump;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    Request(instance, layer, "JumpStart", &request, EnemyStateMachine::kReplace);
}

// Leaving the sequence brings back the data pushed below it.
void PopUnlessJump(Instance* instance, int32_t layer, const EnemyState* next) {
    // Another jump state as next keeps the pushed data in place, since the sequence goes on. Layer
    // 1 has its own pending mode, and any other layer uses slot 0.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr && !IsJumpState(next))
        block->stateMachine.pendingMode[layer == 1 ? 1 : 0] = EnemyStateMachine::kPop;
}

// A landing state follows: the grounding may snap again and the proxy takes
// its shape back.
void LandIfLanding(Instance* instance, const EnemyState* next, bool withLand) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // "Land" counts only when the caller asks for it: JumpStart does, JumpLoop does not.
    if (Named(next, "LandDeath") || Named(next, "JumpLand") || (withLand && Named(next, "Land"))) {
        block->grounding.flags |= kLandedBit;
        ENEMY_ApplyProxyShape(instance, nullptr, false);
    }
}

void PlayAligned(Instance* instance, int32_t layer, const EnemyJumpAnimRequest& request) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A request that ENEMY_PrepareJumpAnim left without an animation ends here, so callers can
    // pass it on without a test.
    if (block == nullptr || !request.anim.IsSet()) return;
    ENEMY_PlayAnimation(instance, request.anim, 0, true, nullptr, -1.0f, 1.0f, false);
    if (request.alignment.active) block->animDriver.SetSlotAlignment(0, request.alignment);
    (void)layer;
}

// Without a data block the interval is 0, and a drift scaled by it moves nothing.
float UpdateInterval(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->stateMachine.GetUpdateInterval() : 0.0f;
}

// No health alone is not enough: an enemy that can still regenerate from the last hit's damage
// type is not dying.
bool IsDying(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return ENEMY_HasNoHealth(instance) &&
           !ENEMY_CanRegenerate(instance, block != nullptr ? block->lastHit.damageType : 0, 0);
}

// One follower step after a landing: another jump link ahead starts the
// next jump (true).
bool NextJump(Instance* instance, int32_t layer, const EnemyJumpData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    RouteFollowResult result;
    // Takes one route step with this update's interval. Only a result of kind kJumpUp or kJump
    // starts another jump; any other kind leaves the choice to the caller.
    block->routing.FollowRoute(result, data.jump.moveDef, 1.0f, block->stateMachine.GetUpdateInterval(), 0, 1);
    if (result.kind != RouteFollowResult::kJumpUp && result.kind != RouteFollowResult::kJump) return false;
    ENEMY_StartJumpLink(instance, layer, data.jump.moveDef, result, &EnemyState_JumpLand::s_state);
    return true;
}

// The landing point and normal refined by the landing probe and, with the
// entry's ledge extents, onto the ledge's edge (with the landing rotation
// along it).
void RefineLanding(Instance* instance, EnemyJumpData& data, const JumpEntry* entry) {
    EnemyMoveSpecialMoveSwitchData& jump = data.jump;
    // A markup item of any type but ground edge keeps its landing point as given, and the landing
    // rotation stays unset for JumpLoop to compute. A jump without a markup item is refined.
    if (jump.markupItem != nullptr && MarkupItem::GetMarkupType(static_cast<const MarkupItem*>(jump.markupItem)) !=
                                          kMarkupTypeGroundEdge)
        return;
    const EnemyObjectDataRecord* object = ENEMY_GetObjectDataRecord(instance);
    const float up = object != nullptr ? object->landingProbeUp : 0.0f;
    const float down = object != nullptr ? object->landingProbeDown : 0.0f;
    qel::Vector3 n = jump.endNormal;
    CollisionHit hit;
    // The ray runs along the landing normal, from landingProbeUp above the point to
    // landingProbeDown below it. With 20 and 30 it finds ground up to 20 higher or 30 lower than
    // the link says.
    if (CollisionRayCast(kProbeFlags, qel::Vector3SumXYZ(jump.linkEnd, qel::Vector3ScaledXYZ(n, up)),
                         qel::Vector3DiffXYZ(jump.linkEnd, qel::Vector3ScaledXYZ(n, down)), hit, instance)) {
        jump.linkEnd = qel::Vector3(hit.position.x, hit.position.y, hit.position.z, 0.0f);
        jump.endNormal = qel::Vector3(hit.normal.x, hit.normal.y, hit.normal.z, 0.0f);
        // The ledge search below has to work with the normal of the surface that was hit, not with
        // the one from the link.
        n = jump.endNormal;
    }
    // The negated comparisons also turn away NaN. All three extents must be positive for a ledge
    // search.
    if (entry == nullptr || !(entry->ledgeBackOff > 0.0f) || !(entry->ledgeDepth > 0.0f) || !(entry->ledgeReach > 0.0f))
        return;
    qel::Vector3 c = qel::Vector3DiffXYZ(jump.linkEnd, jump.linkStart);
    // Takes the part along the normal out of the jump direction. From (0,0,0) to (300,0,100) with
    // normal (0,0,1) this leaves (300,0,0), then (1,0,0) as a unit vector.
    c = qel::Vector3DiffXYZ(c, qel::Vector3ScaledXYZ(n, qel::Vector3Dot(c, n)));
    if (qel::Vector3CanNormalize(c)) qel::Vector3Normalize(c);
    // The second ray starts behind the landing point and below its surface, then runs forward to
    // strike the ledge's face. For a landing at (300,0,100) with back-off 50, depth 10 and reach
    // 100, it goes from (250,0,90) to (350,0,90).
    const qel::Vector3 start = qel::Vector3DiffXYZ(
        qel::Vector3DiffXYZ(jump.linkEnd, qel::Vector3ScaledXYZ(c, entry->ledgeBackOff)),
        qel::Vector3ScaledXYZ(n, entry->ledgeDepth));
    const qel::Vector3 end = qel::Vector3SumXYZ(start, qel::Vector3ScaledXYZ(c, entry->ledgeReach));
    if (!CollisionRayCast(kProbeFlags, start, end, hit, instance)) return;
    const qel::Vector3 t(hit.normal.x, hit.normal.y, hit.normal.z, 0.0f);
    qel::Vector3 e;
    // The edge lies in both the landing surface and the face, so it runs along the cross product
    // of their normals. When the two are parallel there is no edge, and the landing point stays as
    // probed.
    qel::Vector3Cross(e, n, t);
    if (!qel::Vector3CanNormalize(e)) return;
    qel::Vector3Normalize(e);
    e.w = 0.0f;
    // The landing surface, the face and the plane across the edge through
    // the landing point meet in one point.
    const qel::Vector3 p0 = jump.linkEnd;
    const qel::Vector3 p1(hit.position.x, hit.position.y, hit.position.z, 0.0f);
    // Each plane is kept as normal and distance. With n (0,0,1) through (300,0,100), t (-1,0,0)
    // through (280,0,90) and e (0,-1,0), the distances are 100, -280 and 0.
    const float d0 = qel::Vector3Dot(n, p0), d1 = qel::Vector3Dot(t, p1), d2 = qel::Vector3Dot(e, p0);
    qel::Vector3 te, en, nt;
    qel::Vector3Cross(te, t, e);
    qel::Vector3Cross(en, e, n);
    qel::Vector3Cross(nt, n, t);
    // The three-plane formula divides by this determinant, so a value near zero means no single
    // meeting point. In the example it is 1 and the sum is (280,0,100): the height of the surface
    // at the face's x, which is the edge itself.
    const float det = qel::Vector3Dot(n, te);
    if (!(std::fabs(det) > 1e-12f)) return;
    const qel::Vector3 sum = qel::Vector3SumXYZ(
        qel::Vector3SumXYZ(qel::Vector3ScaledXYZ(te, d0), qel::Vector3ScaledXYZ(en, d1)), qel::Vector3ScaledXYZ(nt, d2));
    jump.linkEnd = qel::Vector3ScaledXYZ(sum, 1.0f / det);
    jump.linkEnd.w = 0.0f;
    // Facing along the edge, up world up.
    const qel::Vector3 x = qel::Vector3ScaledXYZ(e, -1.0f);
    // In the example x is (0,1,0) and y becomes (-1,0,0). As forward is local negative y, the
    // enemy lands looking along (1,0,0), onto the ledge. An edge that runs straight up gives no y,
    // and the rotation stays unset while the moved landing point is kept.
    qel::Vector3 y;
    qel::Vector3Cross(y, kUp, x);
    if (!qel::Vector3CanNormalize(y)) return;
    qel::Vector3Normalize(y);
    y.w = 0.0f;
    qel::Matrix4 m;
    const qel::Vector3* rows[3] = {&x, &y, &kUp};
    for (int32_t r = 0; r < 3; ++r) m.m[r][0] = rows[r]->x, m.m[r][1] = rows[r]->y, m.m[r][2] = rows[r]->z;
    qel::QuatFromMatrix4(data.landingRotation, m);
    // Once this is set, JumpLoop finds a finite rotation and does not compute its own.
    qel::QuatNormalize(data.landingRotation);
}

// The grounding lets go: it neither snaps the enemy back onto the ground it
// leaves nor counts it as standing until it comes down on ground again.
void LeaveGround(EnemyDataBlock* block) {
    // The flags are written after the reset, so they hold whatever the reset leaves behind.
    block->grounding.Reset();
    block->grounding.flags &= ~(kLandedBit | EnemyGrounding::kFlagOnGround);
    block->grounding.flags |= kAirborne;
}

// The bytes are zeroed before construction, which leaves no old content in the record. The
// rotation then has to be marked unset by hand, since a quaternion of zeros is finite and would
// pass for a real one.
void ConstructJumpData(EnemyStateDataRecord& record) {
    std::memset(record.Data(), 0, sizeof(EnemyJumpData));
    auto* data = new (record.Data()) EnemyJumpData{};
    data->jump = EnemyMoveSpecialMoveSwitchData();
    data->landingRotation = UnsetRotation();
    record.tag = EnemyJumpData::kTypeName;
    record.size = sizeof(EnemyJumpData);
}

// Valid for any of the states that keep EnemyJumpData. The rotations in it need no change when the
// world is shifted.
void TranslateJumpData(EnemyStateDataRecord& record, const qel::Vector3& offset) {
    Shift(static_cast<EnemyJumpData*>(record.Data())->jump, offset);
}

// A waiting payload holds world positions too, so it has to move along with the data. A buffer too
// small for a jump payload is left alone.
void TranslateJumpPayload(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) {
    if (buffer.size >= sizeof(EnemyMoveSpecialMoveSwitchData))
        Shift(*static_cast<EnemyMoveSpecialMoveSwitchData*>(buffer.Data()), offset);
}

}  // namespace

// ---- JumpAlign ----

void EnemyState_JumpAlign::ConstructData(EnemyStateDataRecord& record) const {
    std::memset(record.Data(), 0, sizeof(EnemyJumpAlignData));
    auto* data = new (record.Data()) EnemyJumpAlignData{};
    data->jump = EnemyMoveSpecialMoveSwitchData();
    record.tag = EnemyJumpAlignData::kTypeName;
    record.size = sizeof(EnemyJumpAlignData);
}

void EnemyState_JumpAlign::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    Shift(static_cast<EnemyJumpAlignData*>(record.Data())->jump, offset);
}

void EnemyState_JumpAlign::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    TranslateJumpPayload(buffer, offset);
}

namespace {

// The jump direction flattened onto the ground at the start. From (0,0,0) to (300,400,200) with
// start normal (0,0,1), the dot product 200 removes the height, and (300,400,0) becomes
// (0.6,0.8,0).
qel::Vector3 JumpDirection(const EnemyMoveSpecialMoveSwitchData& jump) {
    qel::Vector3 d = qel::Vector3DiffXYZ(jump.linkEnd, jump.linkStart);
    d = qel::Vector3DiffXYZ(d, qel::Vector3ScaledXYZ(jump.startNormal, qel::Vector3Dot(d, jump.startNormal)));
    qel::Vector3Normalize(d);
    d.w = 0.0f;
    return d;
}

}  // namespace

// Starts the turn towards the jump. Either a turn animation runs, whose end message starts the
// jump, or Update turns the enemy step by step; turnAnimating tells the two apart.
void EnemyState_JumpAlign::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyJumpAlignData>(instance, layer);
    const EnemyMoveSpecialMoveSwitchData* payload = JumpPayload(switchInfo);
    if (data == nullptr) return;
    if (payload != nullptr) data->jump = *payload;
    data->turnAnimating = 0;
    const void* moveDef = data->jump.moveDef;
    ENEMY_SetLocomotionRequest(instance, moveDef);
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    if (def == nullptr) return;
    const qel::Vector3 d = JumpDirection(data->jump);
    qel::Vector3 v = qel::Vector3DiffXYZ(data->jump.linkStart, instance->position);
    float allowed = 0.0f;
    // An enemy already standing on the link start has no direction to it, and the allowed radius
    // stays 0.
    if (qel::Vector3CanNormalize(v)) {
        qel::Vector3 unit = v;
        qel::Vector3Normalize(unit);
        float c = qel::Vector3Dot(ENEMY_LocalToWorld(instance, kForward), unit);
        // Rounding can push the dot product of two unit vectors slightly past 1, for which acos
        // would give NaN.
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        allowed = JumpTurnRadius(v, std::acos(c));
    }
    const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, moveDef));
    const EnemyFaceResult face = ENEMY_FaceDirection(
        instance, d, nullptr, nullptr, def->turnRate, def->turnStartAngle, def->turnThreshold,
        set != nullptr ? &set->animatedTurns : nullptr, set != nullptr ? &set->turns : nullptr, def->turnForwardRoom,
        def->turnSideRoom, false, allowed);
    data->turnAnimating = face.turnAnimStarted;
    // The halt animation plays only when no turn animation was started, because it would replace
    // the turn.
    if (!face.turnAnimStarted && set != nullptr && set->halt.IsSet())
        ENEMY_PlayAnimation(instance, set->halt, layer, true, nullptr, -1.0f, 1.0f, false);
}

void EnemyState_JumpAlign::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyJumpAlignData>(instance, layer);
    if (data == nullptr || data->turnAnimating) return;
    const EnemyMoveDef* def = EnemyMoveDef::From(data->jump.moveDef);
    const qel::Vector3 d = JumpDirection(data->jump);
    const float tolerance = def != nullptr ? def->turnThreshold * kDegrees : 0.0f;
    // Turns a step at a time and asks for the jump in the first update that finds the yaw within
    // the threshold. Without a move definition the tolerance is 0.
    if (std::fabs(ENEMY_YawTo(instance, d)) > tolerance) {
        ENEMY_TurnTowards(instance, d, def != nullptr ? def->turnRate : 0.0f, 0.0f);
        return;
    }
    RequestJumpStart(instance, layer, data->jump);
}

bool EnemyState_JumpAlign::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    auto* data = DataOf<EnemyJumpAlignData>(instance, layer);
    // The end of the turn animation starts the jump without another yaw check. An end message from
    // some other animation, such as the halt, is only consumed.
    if (data != nullptr && data->turnAnimating) RequestJumpStart(instance, layer, data->jump);
    return true;
}

void EnemyState_JumpAlign::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                const EnemyStateSwitchRequest*) const {
    PopUnlessJump(instance, layer, next);
}

// ---- JumpStart ----

void EnemyState_JumpStart::ConstructData(EnemyStateDataRecord& record) const { ConstructJumpData(record); }

void EnemyState_JumpStart::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    TranslateJumpData(record, offset);
}

void EnemyState_JumpStart::TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const {
    TranslateJumpPayload(buffer, offset);
}

// Prepares the take-off. The entry is chosen from the link ends as given, before RefineLanding
// moves the end. JumpLoop and JumpLand receive no payload and go on with the jump stored here.
void EnemyState_JumpStart::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveSpecialMoveSwitchData* payload = JumpPayload(switchInfo);
    if (payload != nullptr) data->jump = *payload;
    ENEMY_SetLocomotionRequest(instance, data->jump.moveDef);
    // A speed mode of 0 or a locked one is left untouched; any other becomes 2 for the jump.
    if (block->locomotion.speedMode != 0 && !block->locomotion.locked) block->locomotion.speedMode = 2;
    data->animFinished = 0;
    // Clears the rotation of an earlier jump. This must come before RefineLanding, which may set a
    // new one.
    data->landingRotation = UnsetRotation();
    const JumpEntry* entry = ENEMY_SelectJumpEntry(data->jump.linkStart, data->jump.linkEnd, data->jump.moveDef, instance);
    block->grounding.currentMarkup = static_cast<const MarkupItem*>(data->jump.markupItem);
    RefineLanding(instance, *data, entry);
    LeaveGround(block);
    // JumpLand sets this back to 1 when it is entered.
    block->jumpLanded = 0;
    EnemyJumpAnimRequest request;
    if (!ENEMY_PrepareJumpAnim(request, instance, *data, true, data->jump.fromState != 0, true)) {
        // With no prepared animation to carry the enemy to the link start, the jump counts as
        // starting where it stands now. This also moves the start used for later entry selection.
        data->jump.linkStart = qel::Vector3(instance->position.x, instance->position.y, instance->position.z, 0.0f);
        SetTrackBit3(instance, true);
    }
    PlayAligned(instance, layer, request);
}

bool EnemyState_JumpStart::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    // The flight begins only when the start animation ends. No payload is sent, as JumpLoop reads
    // the jump from the layer's data.
    Request(instance, layer, "JumpLoop", nullptr, EnemyStateMachine::kReplace);
    return true;
}

void EnemyState_JumpStart::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                const EnemyStateSwitchRequest*) const {
    LandIfLanding(instance, next, true);
    PopUnlessJump(instance, layer, next);
    // Cleared whatever state comes next; if that is JumpLoop, its Enter calls LeaveGround and sets
    // the bit again.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->grounding.flags &= ~kAirborne;
    SetTrackBit3(instance, false);
}

// ---- JumpLoop ----

void EnemyState_JumpLoop::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    TranslateJumpData(record, offset);
}

// Plans the arc and launches the enemy. The rotation at lift-off is kept as one end of the blend
// that Update runs, with the landing rotation as the other.
void EnemyState_JumpLoop::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    LeaveGround(block);
    block->flags.Set(kEnemyFlagJumping);
    data->animFinished = 0;
    data->landingEventDone = 0;
    const EnemyMoveSpecialMoveSwitchData& jump = data->jump;
    const JumpEntry* entry = ENEMY_SelectJumpEntry(jump.linkStart, jump.linkEnd, jump.moveDef, instance);
    qel::QuatFromEuler(data->liftOffRotation, instance->rotation);
    // A rotation found by RefineLanding is kept; only an unset one is computed here.
    if (!IsFinite(data->landingRotation))
        data->landingRotation = ENEMY_ComputeLandingRotation(instance, entry, jump.linkStart, jump.linkEnd,
                                                             jump.endNormal, jump.pointIndex);
    // A strongly tilted enemy, or one without a jump entry, gets no extra height over the arc.
    const float apex =
        ENEMY_IsTilted(instance->rotation, kTiltLimit, kTiltLimit) || entry == nullptr ? 0.0f : entry->apexHeight;
    const float gravity = ENEMY_JumpGravity(entry);
    qel::Vector3 velocity;
    // Planned from where the enemy really is, not from the link start, because the start animation
    // may have moved it.
    const float t = ENEMY_PlanJumpLaunch(velocity, qel::Vector3DiffXYZ(jump.linkEnd, instance->position), apex, gravity);
    // A flight with nothing to climb or fall (apex 0, no height) lands at
    // once, on the landing point.
    if (!(t > 0.0f)) {
        data->progressRate = 0.0f;
        data->progress = 1.0f;
        INSTANCE_StorePosition(instance, jump.linkEnd, "jump");
        ENEMY_StopBallistic(instance);
        Request(instance, layer, "JumpLand", nullptr, EnemyStateMachine::kReplace);
        return;
    }
    // Progress goes from 0 to 1 over the flight. A flight time of 0.8 gives a rate of 1.25, so
    // steps of 0.1 add 0.125 each and reach 1 after eight updates.
    data->progressRate = 1.0f / t;
    data->progress = 0.0f;
    ENEMY_SetBallistic(instance, velocity, gravity);
    SetTrackBit3(instance, true);
    if (entry != nullptr && entry->flight.IsSet()) {
        float speed = -1.0f;
        int32_t frames = 0, frameTime = 0;
        // A flight animation that does not loop is stretched or squeezed to last as long as the
        // flight. With 20 frames, frame time 4 and t 0.5 the speed is 80 * 30 / 1500 = 1.6.
        // Looping ones, and those without timing, play at 1.
        if (entry->flight.kind == kAnimPlayRequest && !ENEMY_IsAnimLooping(instance, entry->flight) &&
            INSTANCE_GetAnimTiming(instance, entry->flight.id, frames, frameTime))
            speed = static_cast<float>(frames * frameTime) * 30.0f / (t * 3000.0f);
        ENEMY_PlayAnimation(instance, entry->flight, 0, true, nullptr, -1.0f, speed > 0.0f ? speed : 1.0f, false);
    }
    // The partner's copy flies the same arc.
    if (InstanceNetworkController* local = instance->localController)
        if (NetworkManagerPC* net = GetNetworkManager())
            net->BroadcastPacket(JumpPacketAI(local->networkId, jump.linkEnd, apex, gravity));
}

// Flies one step and checks for a landing. What ends the flight is the grounding's on-ground flag,
// not progress: at progress 1 the enemy keeps moving until it touches down.
void EnemyState_JumpLoop::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveSpecialMoveSwitchData& jump = data->jump;
    const JumpEntry* entry = ENEMY_SelectJumpEntry(jump.linkStart, jump.linkEnd, jump.moveDef, instance);
    const float dt = block->stateMachine.GetUpdateInterval();
    if (data->progress < 1.0f) {
        data->progress += dt * data->progressRate;
        // The clamp keeps the blend from turning past the landing rotation when a flight lasts
        // longer than planned.
        if (data->progress > 1.0f) data->progress = 1.0f;
    }
    ENEMY_BallisticStep(instance, dt, ENEMY_JumpGravity(entry));
    if (IsFinite(data->landingRotation)) {
        qel::Quat q;
        qel::QuatSlerp(q, data->liftOffRotation, data->landingRotation, data->progress);
        StoreRotation(instance, q, "jump");
    }
    const bool dying = IsDying(instance);
    if (block->grounding.flags & EnemyGrounding::kFlagOnGround) {
        Request(instance, layer, dying ? "LandDeath" : "JumpLand", nullptr, EnemyStateMachine::kReplace);
    } else if (dying) {
        // An enemy that dies in mid-air does not finish the jump but goes over to a fall, which
        // takes on its current velocity.
        const qel::Vector3 v(instance->motion[kInstanceMotionVelocity], instance->motion[kInstanceMotionVelocity + 1],
                             instance->motion[kInstanceMotionVelocity + 2], 0.0f);
        ENEMY_RequestFall(instance, v, 0, 1, 0.0f);
    }
    ENEMY_LandingEventProbe(instance, kLandingEventRaise, kLandingEventMaxDrop, data->landingEventDone);
}

bool EnemyState_JumpLoop::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    // Ends the arc and gives back snapping and the proxy shape, as LandIfLanding does, but without
    // asking for another state. Update sees the landing through the on-ground flag.
    if (message.id == 213) {
        ENEMY_StopBallistic(instance);
        block->grounding.flags |= kLandedBit;
        ENEMY_ApplyProxyShape(instance, nullptr, false);
        return true;
    }
    if (message.id == kEnemyMessageContact) {
        if (const auto* hit = reinterpret_cast<const EnemyContactMessage*>(message.data))
            ENEMY_JumpHitDamage(instance, *hit, data->jump.linkStart, data->jump.linkEnd);
        return true;
    }
    if (message.id == kEnemyMessageWorldContact) {
        // A normal of (0.6,0,0.8) points upward and has a horizontal part of 0.36, so the enemy is
        // moved 10 units forward. A wall's normal (1,0,0) has no upward part and changes nothing.
        const auto* n = reinterpret_cast<const qel::Vector3*>(message.data);
        // Only a contact from below that is not flat against a wall lets the
        // enemy slip forward off it.
        if (n != nullptr && qel::Vector3Dot(*n, kUp) > 0.0f && n->x * n->x + n->y * n->y < 1.0f)
            INSTANCE_OffsetPosition(instance, qel::Vector3ScaledXYZ(ENEMY_LocalToWorld(instance, kForward), kTerrainNudge),
                                    "jump hit terrain");
        return true;
    }
    return false;
}

// A plain "Land" as next state gets no snap bit or proxy shape here, unlike in JumpStart. The
// airborne bit and the jumping flag are cleared for any next state.
void EnemyState_JumpLoop::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    LandIfLanding(instance, next, false);
    PopUnlessJump(instance, layer, next);
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) {
        block->grounding.flags &= ~kAirborne;
        block->flags.Clear(kEnemyFlagJumping);
    }
    SetTrackBit3(instance, false);
}

// In flight only a few states may take over. JumpLand and LandDeath, which Update itself asks for,
// are among the names that get 5; host animation and regeneration keep their own priority, and
// everything else gets -1, an ordinary hit included.
int32_t EnemyState_JumpLoop::RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                             const EnemyStateSwitchRequest*) const {
    if (Named(requested, "HostAnimation") || ENEMY_IsRegenerateState(requested))
        return EnemyState::GetPriority(requested);
    for (const char* name : {"Fall", "LandDeath", "DrownDeath", "JumpLand", "DeferredInstantDie"})
        if (Named(requested, name)) return 5;
    return -1;
}

// ---- JumpLand ----

void EnemyState_JumpLand::TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const {
    TranslateJumpData(record, offset);
}

void EnemyState_JumpLand::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveSpecialMoveSwitchData& jump = data->jump;
    const JumpEntry* entry = ENEMY_SelectJumpEntry(jump.linkStart, jump.linkEnd, jump.moveDef, instance);
    data->animFinished = 0;
    const EnemyRouting& routing = block->routing;
    const int32_t at = routing.cursor.target;
    // Needs two more route points after the target: with 5 points, target 2 passes and target 3
    // does not. The lower bound is tested before the index is used.
    if (at + 2 < routing.route.count && at >= 0 && RoutePointIsJumpLink(routing.route.kinds[at])) SetTrackBit3(instance, true);
    EnemyJumpAnimRequest request;
    if (!ENEMY_PrepareJumpAnim(request, instance, *data, false, jump.fromState != 0, true)) SetTrackBit3(instance, true);
    PlayAligned(instance, layer, request);
    // Touchdown can come before progress reaches 1, with the blend unfinished, so the full landing
    // rotation is stored here.
    if (IsFinite(data->landingRotation)) StoreRotation(instance, data->landingRotation, "jump land");
    // Pulls the enemy onto the exact landing point only from close by. With a snap distance of 30,
    // an offset of 25 is corrected (625 < 900) and one of 40 is not. A distance of 0 turns this
    // off.
    if (entry != nullptr && entry->snapDistance > 0.0f &&
        qel::Vector3LengthSquared(qel::Vector3DiffXYZ(jump.linkEnd, instance->position)) <
            entry->snapDistance * entry->snapDistance)
        INSTANCE_StorePosition(instance, jump.linkEnd, "jump land");
    block->jumpLanded = 1;
}

// Does nothing until the landing animation has ended. From then on a jump with fromState set looks
// for a following jump link on each update, and one without it reports success.
void EnemyState_JumpLand::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (data == nullptr || !data->animFinished) return;
    if (data->jump.fromState != 0) {
        NextJump(instance, layer, *data);
    } else {
        ENEMY_ReportStateResult(instance, true);
    }
}

bool EnemyState_JumpLand::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemyJumpData>(instance, layer);
    if (block == nullptr || data == nullptr) return true;
    data->animFinished = 1;
    if (data->jump.fromState == 0) {
        ENEMY_ReportStateResult(instance, true);
        return true;
    }
    // The route passes the link once the enemy stands within reach of the
    // landing point.
    ENEMY_AdvanceAtLinkEnd(instance, data->jump.linkEnd);
    // The route has to be advanced first, or the follower could still be at the link just jumped.
    // With no further jump the enemy goes to MoveIdle, which is requested on layer 0 whatever
    // layer this state runs on.
    if (!NextJump(instance, layer, *data)) Request(instance, 0, "MoveIdle", nullptr, EnemyStateMachine::kReplace);
    return true;
}

void EnemyState_JumpLand::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    PopUnlessJump(instance, layer, next);
    ENEMY_LocomotionExit(instance, next);
    // Enter may have set the bit for a coming link or for a missing animation; it must not outlast
    // the landing.
    SetTrackBit3(instance, false);
}

// ---- JumpOverJump ----

void EnemyState_JumpOverJump::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                    const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemyJumpOverJumpData>(instance, layer);
    if (data == nullptr) return;
    const GameTime now = EnemyGameTime();
    const auto* payload = switchInfo != nullptr && switchInfo->data != nullptr &&
                                  switchInfo->size >= sizeof(EnemyJumpOverJumpSwitchData)
                              ? static_cast<const EnemyJumpOverJumpSwitchData*>(switchInfo->data)
                              : nullptr;
    // Stays 0 without a payload or with a negative duration other than kUntilAnimEnds, so the
    // first update ends the state. The cast to unsigned further down would turn a negative value
    // into a huge one.
    int32_t duration = 0;
    data->endsWithAnim = 0;
    data->driftActive = 0;
    if (payload != nullptr) {
        if (payload->anim != nullptr && payload->anim->IsSet()) ENEMY_PlayAnimation(instance, *payload->anim);
        data->driftVelocity = payload->driftVelocity;
        data->driftActive = payload->driftEnabled;
        // Both delays count from now, not from each other. A start delay of 200 and an end delay
        // of 500 give a drift that lasts 300.
        data->driftStart = now;
        data->driftStart.Add(payload->driftStartDelay);
        data->driftEnd = now;
        data->driftEnd.Add(payload->driftEndDelay);
        if (payload->duration == EnemyJumpOverJumpSwitchData::kUntilAnimEnds) {
            data->endsWithAnim = 1;
        } else if (payload->duration > 0) {
            duration = payload->duration;
        }
    }
    data->start = now;
    data->end = now.Plus(static_cast<uint32_t>(duration));
}

// The end of the state and the drift are checked independently, so the drift can still move the
// enemy in the update that reports the result.
void EnemyState_JumpOverJump::Update(Instance* instance, int32_t layer) const {
    auto* data = DataOf<EnemyJumpOverJumpData>(instance, layer);
    if (data == nullptr) return;
    const GameTime now = EnemyGameTime();
    if (!data->endsWithAnim && now.GreaterOrEqual(data->end)) {
        ENEMY_MarkStateLayerDone(instance, layer);
        ENEMY_ReportStateResult(instance, true);
    }
    if (!data->driftActive) return;
    // The end is tested before the start, so a window that ends no later than it begins never
    // moves the enemy.
    if (now.GreaterOrEqual(data->driftEnd)) {
        data->driftActive = 0;
    } else if (now.GreaterOrEqual(data->driftStart)) {
        // The velocity is scaled by the update interval: 100 at an interval of 0.05 moves the
        // enemy 5 units.
        INSTANCE_OffsetPosition(instance, qel::Vector3ScaledXYZ(data->driftVelocity, UpdateInterval(instance)),
                                "jumpover align");
    }
}

bool EnemyState_JumpOverJump::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (!IsAnimEnd(message.id)) return false;
    auto* data = DataOf<EnemyJumpOverJumpData>(instance, layer);
    // A state with a fixed duration consumes the end message but runs on until its time is up.
    if (data != nullptr && data->endsWithAnim) {
        ENEMY_MarkStateLayerDone(instance, layer);
        ENEMY_ReportStateResult(instance, true);
    }
    return true;
}
