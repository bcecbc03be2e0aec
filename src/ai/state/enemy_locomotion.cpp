/*
 * Ties the movement states together: it fills their data records, sends their switch requests to
 * the enemy's state machine and answers which kind of movement is running. When route following
 * reports a link, the link starters measure how far the enemy must turn, build a payload and ask
 * for either an align state or the start state directly. States are recognised by name, so the
 * strings here must match the registered names. A contact message received while stepping takes
 * another path, which probes for a low ledge with rays and moves the enemy onto it.
 */
#include "ai/state/enemy_locomotion.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_route_follow.h"
#include "ai/state/enemy_corner.h"
#include "ai/state/enemy_jump.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/enemy_components.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;

// A null state or a state without a name matches nothing, so the predicates below can be given an
// empty layer.
bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

bool NamedAny(const EnemyState* state, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (Named(state, n)) return true;
    }
    return false;
}

const EnemyStateMachine* MachineOf(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? &block->stateMachine : nullptr;
}

// Layer 0 runs one of `running`, or `last` is current or pending there.
bool InSequence(const Instance* instance, std::initializer_list<const char*> running, const char* last) {
    const EnemyStateMachine* machine = MachineOf(instance);
    if (machine == nullptr) return false;
    // A pending priority of -1 means no request is waiting, so the pending slot is read only when
    // it differs. Counting a waiting `last` keeps the sequence reported during the handover to its
    // final state.
    return NamedAny(machine->current[0], running) || Named(machine->current[0], last) ||
           (machine->pendingPriority[0] != -1 && Named(machine->pending[0], last));
}

// Shared by typed payloads: the request describes the payload by pointer and size. Returns false
// when the enemy has no data block.
template <class T>
bool RequestWith(Instance* instance, int32_t layer, const EnemyState* state, const T& payload, int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateSwitch(instance, block->behaviorContext, layer, state, &request, mode);
}

// The link direction with its part along the start normal removed, turned
// around when the enemy hangs upside down relative to it.
qel::Vector3 LinkFacing(const Instance* instance, const RouteFollowResult& result) {
    qel::Vector3 d = qel::Vector3DiffXYZ(result.linkEnd, result.linkStart);
    // The start normal must have unit length for this to leave a direction lying in the starting
    // surface.
    d = qel::Vector3DiffXYZ(d, qel::Vector3ScaledXYZ(result.startNormal, qel::Vector3Dot(d, result.startNormal)));
    qel::Vector3Normalize(d);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
    // Below -0.5 the enemy's up and the link direction are more than 120 degrees apart. Only
    // surface-aligned enemies are turned around.
    if (block != nullptr && block->routing.surfaceAligned != 0 && qel::Vector3Dot(up, d) < -0.5f) {
        d = qel::Vector3ScaledXYZ(d, -1.0f);
    }
    return d;
}

// Degrees at +52 of a jump entry or corner definition.
float AlignmentAngle(const void* record) {
    // Without a record the limit is 0, so any yaw other than 0 leads to the align state first. The
    // result is in radians, to match the yaw it is compared with.
    if (record == nullptr) return 0.0f;
    float degrees;
    std::memcpy(&degrees, static_cast<const uint8_t*>(record) + 52, sizeof degrees);
    return degrees * kDegrees;
}

}  // namespace

// ---- records ----

void EnemyMoveData::SetFromSwitchData(EnemyMoveData& data, const Instance* instance,
                                      const EnemyMoveSwitchData& payload) {
    data.request = payload;
    data.stepSector = 0;
    data.animSet = ENEMY_ChooseMoveAnimSet(instance, payload.moveDef);
    // Only the bits that depend on the payload are cleared; the remaining bits of the record
    // survive a new move request.
    uint32_t flags = data.flags & ~(kFlagOptionA | kFlagEngage | kFlagMayStep | kFlagExplicitStep |
                                    kFlagWithinStep | kFlagMovingGoal);
    if (payload.optionA != 0) flags |= kFlagOptionA;
    if (payload.engageWhileMoving != 0) flags |= kFlagEngage;
    // kNeverStep sets neither step bit, kDefinitionStep sets only the may-step bit, and any other
    // distance sets both.
    if (payload.stepDistance != EnemyMoveSwitchData::kNeverStep) flags |= kFlagMayStep;
    if (payload.stepDistance != EnemyMoveSwitchData::kNeverStep &&
        payload.stepDistance != EnemyMoveSwitchData::kDefinitionStep) {
        flags |= kFlagExplicitStep;
    }
    const EnemyMoveDef* def = EnemyMoveDef::From(payload.moveDef);
    // A moving goal needs both a motion in the payload and bit 0 of the definition's flags.
    if (qel::Vector3LengthSquared(payload.goalMotion) > 0.0f && def != nullptr && (def->flags & 1u) != 0) {
        flags |= kFlagMovingGoal;
    }
    data.flags = flags;
}

// An enemy with no track target tracks itself, so later readers find an instance here.
void EnemyMoveData::EnsureTrackTarget(EnemyMoveData& data, const Instance* instance) {
    if (data.request.trackInstance.Get() == nullptr && instance != nullptr) {
        data.request.trackInstance.Set(const_cast<Instance*>(instance));
    }
}

void ENEMY_ConstructMoveData(EnemyStateDataRecord& record) {
    // Zeroing must come before the placement new, otherwise it would wipe the defaults that the
    // request's constructor has just set.
    std::memset(record.Data(), 0, sizeof(EnemyMoveData));
    auto* data = static_cast<EnemyMoveData*>(record.Data());
    new (&data->request) EnemyMoveSwitchData();
    record.tag = EnemyMoveData::kTypeName;
    record.size = sizeof(EnemyMoveData);
}

void ENEMY_ConstructMoveSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) {
    auto* payload = new (buffer.Data()) EnemyMoveSwitchData();
    // The defaults are built first and then overwritten by as many bytes as both sides hold. A
    // shorter request keeps defaults in its tail, a longer one is cut off, and null data leaves
    // the defaults entirely.
    const uint32_t bytes = request.size < sizeof(EnemyMoveSwitchData) ? request.size : sizeof(EnemyMoveSwitchData);
    if (request.data != nullptr && bytes != 0) std::memcpy(payload, request.data, bytes);
    buffer.tag = EnemyMoveSwitchData::kTypeName;
    buffer.size = sizeof(EnemyMoveSwitchData);
}

// Shifts the stored positions when the coordinates move. The goal's motion is a displacement, not
// a place, and is left alone.
void ENEMY_TranslateMoveData(EnemyStateDataRecord& record, const qel::Vector3& offset) {
    auto* data = static_cast<EnemyMoveData*>(record.Data());
    data->request.startPoint = qel::Vector3SumXYZ(data->request.startPoint, offset);
    data->request.goalPoint = qel::Vector3SumXYZ(data->request.goalPoint, offset);
    data->turnStart = qel::Vector3SumXYZ(data->turnStart, offset);
}

// Between two locomotion states the request is kept, so a walk that turns or jumps still knows its
// goal. A null `next` counts as leaving locomotion and clears it.
void ENEMY_LocomotionExit(Instance* instance, const EnemyState* next) {
    if (!IsNonLocomotionState(next)) return;
    ENEMY_ClearLocomotionRequest(instance);
}

bool ENEMY_HandleLocomotionMessage(Instance* instance, const EnemyMessage& message, bool stepping) {
    // Answered whether or not the state steps, and consumed even without a query to fill in.
    if (message.id == kMessageWaitChain) {
        auto* query = reinterpret_cast<EnemyWaitChainQuery*>(message.data);
        if (query != nullptr) ENEMY_AnswerWaitChain(*query, instance);
        return true;
    }
    if (!stepping) return false;
    // Only a stepping state consumes 286 and 287; for the others they are reported as unhandled.
    if (message.id == 286) return true;
    if (message.id == 287) {
        const auto* contact = reinterpret_cast<const qel::Vector3*>(message.data);
        if (contact != nullptr) ENEMY_HandlePush(instance, *contact);
        return true;
    }
    return false;
}

// ---- requests ----

bool ENEMY_RequestLocomotionState(Instance* instance, int32_t layer, const EnemyState* state, int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    return block->stateMachine.RequestStateSwitch(instance, block->behaviorContext, layer, state, nullptr, mode);
}

bool ENEMY_RequestMoveAttack(Instance* instance, int32_t layer, const EnemyState* state,
                             const EnemyMoveAttackSwitchData& payload, int32_t mode) {
    return RequestWith(instance, layer, state, payload, mode);
}

bool ENEMY_RequestMoveHalt(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    return block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, "MoveHalt", nullptr, 0);
}

bool ENEMY_RequestMoveHaltAnim(Instance* instance, int32_t layer, const AnimRef& anim) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    EnemyMoveHaltSwitchData payload{};
    // The animation reference travels as raw bytes in haltValue, so whoever reads the payload must
    // copy it back out the same way.
    std::memcpy(&payload.haltValue, &anim, sizeof anim);
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, "MoveHalt", &request, 0);
}

void ENEMY_ReportStateResult(Instance* instance, bool success) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr) block->behaviorContext.NotifyStateEnded(instance, success);
}

// ---- predicates ----

bool IsJumpState(const EnemyState* state) {
    return NamedAny(state, {"JumpAlign", "JumpStart", "JumpLoop", "JumpLand"});
}

bool IsCornerState(const EnemyState* state) {
    return NamedAny(state, {"CornerAlign", "CornerJumpStart", "CornerJump", "CornerJumpLand", "CornerWalkStart",
                            "CornerWalk", "CornerWalkEnd"});
}

// Defined by exclusion: an unknown or null state is non-locomotion. A new movement state must be
// added to one of these lists, or entering it will drop the locomotion request on exit from the
// previous one.
bool IsNonLocomotionState(const EnemyState* state) {
    return !NamedAny(state, {"MoveIdle", "MoveToPosition", "StepToPosition", "MoveTurn", "MoveHalt"}) &&
           !IsJumpState(state) && !IsCornerState(state);
}

// Looks at layer 1, where attacks run beside movement, whereas the sequence predicates below look
// at layer 0.
bool ENEMY_IsMovingCombatState(const Instance* instance) {
    const EnemyStateMachine* machine = MachineOf(instance);
    return machine != nullptr &&
           NamedAny(machine->current[1], {"MoveAttack", "MoveFire", "FinishMoveAttack", "MoveMeleeAttack"});
}

bool ENEMY_IsInJumpSequence(const Instance* instance) {
    return InSequence(instance, {"JumpAlign", "JumpStart", "JumpLoop"}, "JumpLand");
}

bool ENEMY_IsInCornerJump(const Instance* instance) {
    return InSequence(instance, {"CornerAlign", "CornerJumpStart", "CornerJump"}, "CornerJumpLand");
}

// CornerAlign belongs to both corner sequences, so while it runs this and ENEMY_IsInCornerJump are
// both true.
bool ENEMY_IsInCornerWalk(const Instance* instance) {
    return InSequence(instance, {"CornerAlign", "CornerWalkStart", "CornerWalk"}, "CornerWalkEnd");
}

bool ENEMY_IsInJumpOrCornerJump(const Instance* instance) {
    return ENEMY_IsInJumpSequence(instance) || ENEMY_IsInCornerJump(instance);
}

// ---- turning ----

float ENEMY_TurnBlend(const Instance* instance, const qel::Vector3& direction, float angleDeg) {
    // A zero direction has no yaw, so there is nothing to turn toward.
    if (qel::Vector3LengthSquared(direction) == 0.0f) return 0.0f;
    const float yaw = ENEMY_YawTo(instance, direction);
    const float angle = angleDeg * kDegrees;
    // A zero angle (from data) would divide into an infinity, or a NaN for a
    // zero yaw: it turns fully, toward the yaw's side.
    if (angle == 0.0f) return yaw > 0.0f ? 1.0f : (yaw < 0.0f ? -1.0f : 0.0f);
    // With a 90 degree angle, a yaw of 45 degrees blends to 0.5, and one of -120 degrees is held
    // at -1.
    const float v = yaw / angle;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

float ENEMY_TurnBlendToPoint(const Instance* instance, const qel::Vector3& point, float angleDeg) {
    if (instance == nullptr) return 0.0f;
    return ENEMY_TurnBlend(instance, qel::Vector3DiffXYZ(point, instance->position), angleDeg);
}

// ---- links ----

const JumpEntry* ENEMY_GetCornerDefinition(const Instance* instance, const void* moveDef, const qel::Vector3& linkStart,
                                           const qel::Vector3& linkEnd, bool jump) {
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    if (def != nullptr && !def->cornerRecord.IsNull()) {
        // Falling (the end lower than the start) or rising, each walked and
        // jumped; the object-data check keeps the record whole in the data.
        const bool falling = linkEnd.z < linkStart.z;
        const uint32_t at = falling ? (jump ? kCornerFallingJumped : kCornerFalling)
                                    : (jump ? kCornerRisingJumped : kCornerRising);
        const auto* corner = reinterpret_cast<const JumpEntry*>(def->cornerRecord.Get() + at);
        // A corner record without a flight animation is treated as absent, and the ordinary jump
        // entries are used.
        if (corner->flight.id != kAnimRefNone) return corner;
    }
    return ENEMY_SelectJumpEntry(linkStart, linkEnd, moveDef, instance);
}

void ENEMY_StartJumpLink(Instance* instance, int32_t layer, const void* moveDef, const RouteFollowResult& result,
                         const EnemyState* fromState) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->grounding.flags &= ~EnemyGrounding::kFlagAlignToEdge;
    const qel::Vector3 d = LinkFacing(instance, result);
    const float yaw = ENEMY_YawTo(instance, d);
    const JumpEntry* entry = ENEMY_SelectJumpEntry(result.linkStart, result.linkEnd, moveDef, instance);
    EnemyMoveSpecialMoveSwitchData payload;
    payload.moveDef = moveDef;
    payload.linkStart = result.linkStart;
    payload.linkEnd = result.linkEnd;
    payload.startNormal = result.startNormal;
    payload.endNormal = result.endNormal;
    payload.markupItem = result.markupItem;
    payload.pointIndex = result.pointIndex;
    // Only whether there was a state to come from is passed on, not which one.
    payload.fromState = fromState != nullptr ? 1 : 0;
    // A jump begun during another jump replaces it; otherwise the jump is pushed over the running
    // movement.
    const int32_t mode = ENEMY_IsInJumpSequence(instance) ? EnemyStateMachine::kReplace : EnemyStateMachine::kPush;
    // With a 30 degree limit (0.524 rad), a yaw of 0.6 aligns first and a yaw of 0.5 starts at
    // once.
    const char* next = std::fabs(yaw) > AlignmentAngle(entry) ? "JumpAlign" : "JumpStart";
    ENEMY_RequestSpecialMove(instance, layer, next, payload, mode);
}

void ENEMY_StartCornerLink(Instance* instance, int32_t layer, const EnemyMoveData& data,
                           const RouteFollowResult& result) {
    // The link's kind picks the definition and is what the payload carries if alignment comes
    // first. Without alignment, the definition's own word decides below.
    bool jump = result.kind == RouteFollowResult::kCornerJump;
    const qel::Vector3 d = LinkFacing(instance, result);
    const float yaw = ENEMY_YawTo(instance, d);
    const void* moveDef = data.request.moveDef;
    const void* corner = ENEMY_GetCornerDefinition(instance, moveDef, result.linkStart, result.linkEnd, jump);
    EnemyMoveCornerMoveSwitchData payload;
    payload.linkStart = result.linkStart;
    payload.linkEnd = result.linkEnd;
    payload.startNormal = result.startNormal;
    payload.endNormal = result.endNormal;
    payload.moveDef = moveDef;
    payload.markupItem = result.markupItem;
    payload.pointIndex = result.pointIndex;
    const int32_t mode = ENEMY_IsInCornerJump(instance) || ENEMY_IsInCornerWalk(instance) ? EnemyStateMachine::kReplace
                                                                                         : EnemyStateMachine::kPush;
    const char* next = "CornerAlign";
    if (!(std::fabs(yaw) > AlignmentAngle(corner))) {
        const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
        // With no corner record there is no walk to play, so the corner is jumped.
        if (def == nullptr || def->cornerRecord.IsNull()) {
            jump = true;
        } else {
            int32_t word;
            std::memcpy(&word, def->cornerRecord.Get() + 392, sizeof word);
            jump = word != 0;
        }
        next = jump ? "CornerJumpStart" : "CornerWalk";
    }
    payload.jump = jump ? 1 : 0;
    // Without alignment the take-off or start animation is chosen now.
    if (std::strcmp(next, "CornerAlign") != 0) {
        // The animation choice takes a full corner record, so a temporary one is built around the
        // payload. The payload's jump field must be set before this copy.
        EnemyCornerData corner{};
        corner.request = payload;
        EnemyJumpAnimRequest start;
        ENEMY_PrepareCornerAnim(start, instance, corner, true, true, true);
        payload.startAnim = start.anim;
        payload.startAlignment = start.alignment;
        // A walk without a start animation goes straight to its loop; a jump keeps its start state
        // either way.
        if (!jump) next = payload.startAnim.IsSet() ? "CornerWalkStart" : "CornerWalk";
    }
    ENEMY_RequestCornerMove(instance, layer, next, payload, mode);
}

// ---- the contact step ----

void ENEMY_HandlePush(Instance* instance, const qel::Vector3& contactVector) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The step is taken toward the route's carrot point, so an enemy without a route is not moved.
    if (block == nullptr || !block->routing.HasRoute()) return;
    qel::Vector3 carrot;
    block->routing.GetCarrotPoint(carrot);
    qel::Vector3 dir = qel::Vector3DiffXYZ(carrot, instance->position);
    if (qel::Vector3IsZero(dir)) return;
    qel::Vector3Normalize(dir);
    const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
    // 0.9397 is the cosine of 20 degrees: a contact vector within 20 degrees of the enemy's up or
    // down is a floor or ceiling, not something to step onto.
    if (!(std::fabs(qel::Vector3Dot(up, contactVector)) < 0.9397f)) return;
    // The contact must oppose the movement. Heading along +X, a contact vector of -X gives -1 and
    // is tried; one of +X comes from behind and is ignored.
    if (!(qel::Vector3Dot(contactVector, dir) < 0.0f)) return;
    qel::Vector3 landing;
    if (!ENEMY_ProbeStep(landing, instance, contactVector, up)) return;
    INSTANCE_SetPosition(instance, &landing);
    // The physics body has its own position, so it is moved with the instance; otherwise the two
    // would disagree after the step.
    if (instance->physicsProxy != nullptr) {
        instance->physicsProxy->SetPosition(landing);
        instance->physicsProxy->SyncBody();
    }
}

// Three rays trace the step: up, across and down. `out` is written only when all of them agree, so
// callers must not read it after a false.
bool ENEMY_ProbeStep(qel::Vector3& out, const Instance* instance, const qel::Vector3& vector, const qel::Vector3& up) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr || !(data->stepHeight > 0.0f) || !(data->stepLength > 0.0f)) return false;
    constexpr uint32_t kClearFlags = 0x042C11ABu;
    constexpr uint32_t kGroundFlags = 0x442C11E3u;
    // Rays start this far above the feet, clear of the floor they stand on.
    constexpr float kFootLift = 9.4815f;
    auto* self = const_cast<Instance*>(instance);
    const qel::Vector3 base = qel::Vector3SumXYZ(instance->position, qel::Vector3ScaledXYZ(up, kFootLift));
    const qel::Vector3 raised = qel::Vector3SumXYZ(base, qel::Vector3ScaledXYZ(up, data->stepHeight));
    CollisionHit hit;
    // A hit on the way up means there is no headroom for the step.
    if (CollisionRayCast(kClearFlags, base, raised, hit, self)) return false;
    // Across, against the contact's horizontal part.
    qel::Vector3 across = qel::Vector3DiffXYZ(vector, qel::Vector3ScaledXYZ(up, qel::Vector3Dot(vector, up)));
    qel::Vector3Normalize(across);
    if (qel::Vector3IsZero(across)) return false;
    // The contact vector points back at the enemy, so subtracting it moves forward. With a contact
    // of -X and a step length of 20, the point lies 20 further along +X.
    const qel::Vector3 over = qel::Vector3DiffXYZ(raised, qel::Vector3ScaledXYZ(across, data->stepLength));
    if (CollisionRayCast(kClearFlags, raised, over, hit, self)) return false;
    // The ray ends level with the lifted start, not the feet. With a step height of 40 it finds
    // ground from about 9.5 to 49.5 above the feet; anything lower is no step.
    const qel::Vector3 down = qel::Vector3DiffXYZ(over, qel::Vector3ScaledXYZ(up, data->stepHeight));
    if (!CollisionRayCast(kGroundFlags, over, down, hit, self) || hit.kind != CollisionHit::kFace) return false;
    out = qel::Vector3(hit.position.x, hit.position.y, hit.position.z, 0.0f);
    return true;
}
