/*
 * Helpers with which enemy states look up an enemy's animations, pick one and turn the enemy.
 * Facing a direction measures the signed yaw to it, then starts a turn animation, requests a turn
 * state, or rotates the instance by a limited step. An animated set is dropped first when sweeps
 * find too little room or its root motion is too long. The functions keep no state of their own:
 * what they change lies in the enemy's data block, its rotation and its animation component. The
 * remaining helpers handle the locomotion request and test states, health, tilt and raw move
 * definitions.
 */
#include "ai/state/enemy_state_anim.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/animation_data.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "data/objects/object_loaded.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/geom.h"
#include "physics/shape_sweep.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;

bool Valid(const AnimRef& ref) { return ref.IsSet(); }

// The first of the three that is set, with its nominal angle.
const AnimRef* FirstOf(const AnimRef& a, float angleA, const AnimRef& b, float angleB, const AnimRef& c, float angleC,
                       float* outAngle) {
    // Argument order is the order of preference, so the caller lists the best fit first. When none
    // is set, outAngle is left unwritten.
    const AnimRef* refs[3] = {&a, &b, &c};
    const float angles[3] = {angleA, angleB, angleC};
    for (int32_t i = 0; i < 3; ++i) {
        if (!Valid(*refs[i])) continue;
        if (outAngle != nullptr) *outAngle = angles[i];
        return refs[i];
    }
    return nullptr;
}

qel::Vector3 Facing(const Instance* instance) {
    qel::Vector3 forward;
    qel::Vector3FromHeading(forward, instance->rotation.z);
    forward.w = 0.0f;
    return forward;
}

uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    // Copied rather than read through a cast pointer, because p points into raw bytes and need not
    // be aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return v;
}

// Whether the sphere swept from `start` to `end` meets the level's meshes of
// the enemy's unit or a geometry of the world.
bool SweepBlocked(const Instance* instance, const qel::GeomSphere& sphere, const qel::Vector3& start,
                  const qel::Vector3& end) {
    float fraction = 1.0f;
    // The world's geometries need no stream unit, so they are tested before the unit is looked up.
    if (SweepShapeAgainstGeometries(end, fraction, sphere, start)) return true;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    // Without a level or its mesh block only the geometries count, and the path is reported free.
    if (unit == nullptr || unit->level == nullptr || unit->level->collisionMeshes.IsNull()) return false;
    const LevelCollisionMeshBlock& block = *unit->level->collisionMeshes;
    for (uint32_t i = 0; i < block.count; ++i) {
        const CollisionMesh* mesh = &block.meshes[i].mesh;
        const CollisionMeshList list{&mesh, 1};
        // Reset for each mesh so that every sweep starts from the full length, whatever an earlier
        // call left here.
        fraction = 1.0f;
        if (SweepShapeAgainstMeshes(end, fraction, sphere, list, start)) return true;
    }
    return false;
}

}  // namespace

// ---- animations ----

const AnimRequest* INSTANCE_GetAnimListEntry(const Instance* instance, int32_t id) {
    if (instance == nullptr || id < 0) return nullptr;
    return OBJECT_GetAnimRequest(instance, nullptr, id);
}

const AnimationData* INSTANCE_GetAnimRecord(const Instance* instance, int32_t id) {
    const AnimRequest* entry = INSTANCE_GetAnimListEntry(instance, id);
    uint16_t first = 0;
    uint8_t events = 0;
    // Only entry 0 of the request is read, so a request that lists several animations is
    // represented by its first one.
    if (entry == nullptr || !entry->ListEntry(0, first, events)) return nullptr;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectAnim == nullptr || hooks.instanceObject == nullptr) return nullptr;
    return hooks.getObjectAnim(hooks.instanceObject(instance), first);
}

// Despite its name this yields a rotation: the root rotation of the request's first animation,
// stored as a rotation vector (axis times angle) and converted to a quaternion. When it returns
// false, `out` has not been written.
bool INSTANCE_GetBoneListPosition(qel::Quat& out, const Instance* instance, int32_t id) {
    const AnimationData* data = INSTANCE_GetAnimRecord(instance, id);
    if (data == nullptr) return false;
    qel::QuatFromRotationVector(
        out, qel::Vector3(data->rootRotation[0], data->rootRotation[1], data->rootRotation[2], 0.0f));
    return true;
}

void INSTANCE_GetAnimRootMotion(qel::Vector3& out, const Instance* instance, int32_t id) {
    // Zeroed up front, so each failed lookup below yields zero motion; a caller cannot tell that
    // from an animation that stays in place.
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const AnimRequest* entry = INSTANCE_GetAnimListEntry(instance, id);
    uint16_t first = 0;
    uint8_t events = 0;
    if (entry == nullptr || !entry->ListEntry(0, first, events)) return;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectAnim == nullptr || hooks.instanceObject == nullptr) return;
    const AnimationData* data = hooks.getObjectAnim(hooks.instanceObject(instance), first);
    if (data == nullptr) return;
    out = qel::Vector3(data->rootTranslation[0], data->rootTranslation[1], data->rootTranslation[2], 0.0f);
}

bool INSTANCE_GetAnimTiming(const Instance* instance, int32_t id, int32_t& outFrames, int32_t& outFrameTime) {
    // Both outputs are cleared first, so a false return leaves zeros rather than old values.
    outFrames = outFrameTime = 0;
    const AnimRequest* entry = INSTANCE_GetAnimListEntry(instance, id);
    uint16_t first = 0;
    uint8_t events = 0;
    if (entry == nullptr || !entry->ListEntry(0, first, events)) return false;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectAnim == nullptr || hooks.instanceObject == nullptr) return false;
    const AnimationData* data = hooks.getObjectAnim(hooks.instanceObject(instance), first);
    if (data == nullptr) return false;
    outFrames = data->keyCount;
    outFrameTime = data->frameTime;
    return true;
}

void ENEMY_PlayAnimation(Instance* instance, const AnimRef& anim, int32_t slot, bool restart, Instance* target,
                         float blendTime, float speed, bool keepAlignment) {
    // An instance without enemy data is skipped silently; the caller gets no sign that nothing was
    // played.
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->animDriver.PlayAnimation(anim, slot, restart, target, blendTime, speed, keepAlignment);
}

void ENEMY_PlayAnimation(Instance* instance, const AnimRef& anim) {
    // The short form always plays in slot 0, the slot whose orientation ENEMY_StartTurn sets right
    // after calling it.
    ENEMY_PlayAnimation(instance, anim, 0, true, nullptr, -1.0f, 1.0f, false);
}

const AnimRef* ENEMY_ChooseWeightedAnim(uint8_t* outInterruptible, int32_t* outDuration, const Instance*,
                                        const EnemyWeightedAnimList* list) {
    // -1 means that no duration is given. It is written before the early returns so that it holds
    // there too, whereas outInterruptible is written only when an entry is chosen.
    if (outDuration != nullptr) *outDuration = -1;
    if (list == nullptr || list->count == 0) return nullptr;
    const EnemyWeightedAnimEntry* entries = list->Entries();
    // Summed in 64 bits so that large weights cannot wrap; a zero sum must be rejected before it
    // is used as the modulus.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < list->count; ++i) sum += entries[i].weight;
    if (sum == 0) return nullptr;
    // r starts between 0 and sum - 1 and loses each weight in turn; the entry that takes it below
    // zero wins. With weights 2, 0, 3 and r = 2, the first two leave 0 and the third gives -3, so
    // index 2 is chosen. An entry of weight 0 cannot win.
    int64_t r = static_cast<int64_t>(qel::GlobalRandomGenerator().Next() % sum);
    uint32_t chosen = list->count - 1;
    for (uint32_t i = 0; i < list->count; ++i) {
        r -= static_cast<int64_t>(entries[i].weight);
        if (r < 0) {
            chosen = i;
            break;
        }
    }
    const EnemyWeightedAnimEntry& entry = entries[chosen];
    if (outDuration != nullptr && entry.duration >= 0 && entry.durationValid > 0) *outDuration = entry.duration;
    if (outInterruptible != nullptr) *outInterruptible = entry.interruptible;
    return &entry.anim;
}

// ---- turning ----

const TurnAnimSet* ENEMY_GetTurnAnimSet(const Instance*, const EnemyIdleAnimRecord* record) {
    if (record == nullptr || !TurnAnimSet::IsUsable(&record->animatedSet)) return nullptr;
    return &record->animatedSet;
}

float ENEMY_YawTo(const Instance* instance, const qel::Vector3& direction) {
    if (instance == nullptr) return 0.0f;
    // The wrap picks the short way round: from heading 170 degrees to a direction at -170 the
    // plain difference is -340, which becomes +20, a left turn.
    return qel::AngleWrapPi(qel::Vector3ToYaw(direction) - instance->rotation.z);
}

const AnimRef* ENEMY_ChooseTurnAnim(const Instance*, const TurnAnimSet* set, float angle, float* outAngle) {
    if (set == nullptr) return nullptr;
    const float a = std::fabs(angle);
    const bool left = angle > 0.0f;   // exactly 0 turns right
    const AnimRef& s45 = left ? set->left45 : set->right45;
    const AnimRef& s90 = left ? set->left90 : set->right90;
    const AnimRef& s180 = left ? set->left180 : set->right180;
    const float sign = left ? 1.0f : -1.0f;
    const float q = sign * kPi / 4.0f, h = sign * kPi / 2.0f, f = sign * kPi;
    // The limits lie midway between the nominal angles: 135 degrees between 90 and 180, 67.5
    // between 45 and 90. An angle of -100 degrees thus tries right90 first, then right180, then
    // right45, and reports the nominal angle of the one found, with its sign.
    if (a > 3.0f * kPi / 4.0f) return FirstOf(s180, f, s90, h, s45, q, outAngle);
    if (a > 3.0f * kPi / 8.0f) return FirstOf(s90, h, s180, f, s45, q, outAngle);
    return FirstOf(s45, q, s90, h, s180, f, outAngle);
}

float ENEMY_StartTurn(Instance* instance, const TurnAnimSet* set, float angle) {
    float nominal = 0.0f;
    const AnimRef* anim = ENEMY_ChooseTurnAnim(instance, set, angle, &nominal);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 0 tells the caller that no turn was started, either for want of an animation or of enemy
    // data.
    if (anim == nullptr || block == nullptr) return 0.0f;
    ENEMY_PlayAnimation(instance, *anim);
    // The target heading uses the animation's nominal angle, not the angle asked for: a request
    // for 100 degrees that gets left90 aims at the current yaw plus 90, and the last 10 degrees
    // are left over.
    const qel::Vector3 after(instance->rotation.x, instance->rotation.y, instance->rotation.z + nominal, 0.0f);
    qel::Quat orientation;
    qel::QuatFromEuler(orientation, after);
    block->animDriver.SetSlotOrientation(0, orientation);
    return nominal;
}

void ENEMY_TurnTowards(Instance* instance, const qel::Vector3& direction, float degreesPerUnit, float yawOffset) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // A direction too short to normalize has no heading, so the rotation is left alone.
    if (block == nullptr || !qel::Vector3CanNormalize(direction)) return;
    qel::Vector3 unit;
    qel::Vector3GetNormalized(direction, unit);
    const float d = qel::Vector3Dot(Facing(instance), unit);
    // A difference under 0.00001 from a cosine of 1 is about a quarter of a degree, close enough
    // to stop. The negated comparison also returns when d is NaN, which would otherwise reach the
    // rotation.
    if (!(std::fabs(1.0f - d) >= 0.00001f)) return;
    float yaw = qel::AngleWrapPi(ENEMY_YawTo(instance, direction) - yawOffset);
    // The step is a rate times the state machine's update interval: 180 degrees per unit with an
    // interval of 0.05 allows 9 degrees, so a yaw of 30 is cut to 9 and the rest is left to later
    // calls.
    const float limit = degreesPerUnit * kDegrees * block->stateMachine.GetUpdateInterval();
    if (yaw > limit) yaw = limit;
    if (yaw < -limit) yaw = -limit;
    // Pitch and roll are kept; the new yaw is wrapped so that repeated turns cannot make it grow
    // without bound.
    const qel::Vector3 turned(instance->rotation.x, instance->rotation.y,
                              qel::AngleWrapPi(instance->rotation.z + yaw), 0.0f);
    INSTANCE_SetRotation(instance, &turned);
}

void ENEMY_SetAnimBlendParameter(Instance* instance, float value) {
    if (instance != nullptr && instance->anim != nullptr) instance->anim->blendParameter = value;
}

EnemyFaceResult ENEMY_FaceDirection(Instance* instance, const qel::Vector3& direction, const char* turnState,
                                    const EnemyState* followUp, float degreesPerUnit, float minAnimatedDegrees,
                                    float minTurnDegrees, const TurnAnimSet* animatedSet, const TurnAnimSet* turnSet,
                                    float forwardRoom, float sideRoom, bool pushFlag, float maxAnimatedDistance) {
    EnemyFaceResult result;
    if (instance == nullptr) return result;
    const float yaw = ENEMY_YawTo(instance, direction);
    const float a = std::fabs(yaw);
    // With limits of 45 and 5 degrees, a yaw of 60 takes a turn animation if a set is usable and
    // otherwise falls through to the stepwise turn; 20 goes straight to the stepwise turn, and 3
    // does nothing.
    if (a > minAnimatedDegrees * kDegrees) {
        // Too little room rules out only the animated set; turnSet may still be used and is not
        // checked for room.
        if (animatedSet != nullptr && !ENEMY_HasRoomToTurn(instance, a, forwardRoom, sideRoom)) animatedSet = nullptr;
        // A negative maximum switches the length check off.
        if (maxAnimatedDistance >= 0.0f && TurnAnimSet::IsUsable(animatedSet) &&
            ENEMY_AnimatedTurnDistance(instance, animatedSet, yaw) > maxAnimatedDistance)
            animatedSet = nullptr;
        const bool animated = TurnAnimSet::IsUsable(animatedSet);
        if (animated || TurnAnimSet::IsUsable(turnSet)) {
            if (turnState != nullptr) {
                EnemyAnimTurnSwitchData payload;
                // The payload carries both sets, with animatedSet already null if a check above
                // dropped it, so the turn state gets the outcome of those checks.
                payload.Init(animatedSet, turnSet, direction, 0, 0, pushFlag ? 1 : 0, followUp);
                result.requestAccepted = ENEMY_RequestAnimTurnByName(instance, turnState, payload,
                                                                pushFlag ? EnemyStateMachine::kPush
                                                                         : EnemyStateMachine::kReplace)
                                             ? 1
                                             : 0;
            } else if (animated) {
                ENEMY_StartTurn(instance, animatedSet, yaw);
                result.usedAnimatedSet = 1;
            } else {
                ENEMY_StartTurn(instance, turnSet, yaw);
            }
            // Set on every route above, a refused state request included; requestAccepted alone
            // tells whether the state machine took the request.
            result.turnAnimStarted = 1;
            result.turned = 1;
            return result;
        }
    }
    if (a >= minTurnDegrees * kDegrees) {
        ENEMY_TurnTowards(instance, direction, degreesPerUnit, 0.0f);
        result.turned = 1;
    }
    return result;
}

EnemyFaceResult ENEMY_FacePoint(Instance* instance, const qel::Vector3& point, const char* turnState,
                                const EnemyState* followUp, float degreesPerUnit, float minAnimatedDegrees,
                                float minTurnDegrees, const TurnAnimSet* animatedSet, const TurnAnimSet* turnSet,
                                float forwardRoom, float sideRoom, bool pushFlag, float maxAnimatedDistance) {
    // Needed here because the position is read before ENEMY_FaceDirection makes its own null
    // check.
    if (instance == nullptr) return EnemyFaceResult{};
    const qel::Vector3 direction(point.x - instance->position.x, point.y - instance->position.y,
                                 point.z - instance->position.z, 0.0f);
    return ENEMY_FaceDirection(instance, direction, turnState, followUp, degreesPerUnit, minAnimatedDegrees,
                               minTurnDegrees, animatedSet, turnSet, forwardRoom, sideRoom, pushFlag,
                               maxAnimatedDistance);
}

float ENEMY_AnimatedTurnDistance(const Instance* instance, const TurnAnimSet* set, float angle) {
    const AnimRef* anim = ENEMY_ChooseTurnAnim(instance, set, angle, nullptr);
    // Motion is looked up only for a list request; another kind, or no animation, counts as length
    // 0 and so passes the maximum in ENEMY_FaceDirection.
    if (anim == nullptr || anim->kind != kAnimPlayRequest) return 0.0f;
    qel::Vector3 motion;
    INSTANCE_GetAnimRootMotion(motion, instance, anim->id);
    return qel::Vector3Length(motion);
}

bool ENEMY_HasRoomToTurn(const Instance* instance, float angle, float forwardRoom, float sideRoom) {
    // Either room at zero or below switches off both sweeps, not just its own.
    if (forwardRoom <= 0.0f || sideRoom <= 0.0f) return true;
    const EnemyPhysicsProxyComponent* proxy = GetPhysicsProxyComponent(instance);
    const float radius = proxy != nullptr ? proxy->radius : 0.0f;
    // Without a radius there is no sphere to sweep, so the answer is that there is room.
    if (instance == nullptr || !(radius > 0.0f)) return true;
    const qel::GeomSphere sphere(qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f), radius);
    // The sphere rides a little above the ground it stands on.
    const qel::Vector3 base(instance->position.x, instance->position.y, instance->position.z + radius + 1.0f, 0.0f);
    const qel::Vector3 forward = Facing(instance);
    // The side the turn swings to: left for a positive angle.
    const float side = angle > 0.0f ? 1.0f : -1.0f;
    // Facing (1, 0) gives (0, 1) for a positive angle and (0, -1) otherwise.
    const qel::Vector3 across(-forward.y * side, forward.x * side, 0.0f, 0.0f);
    const struct {
        const qel::Vector3* axis;
        float room;
        int32_t steps;
    } sweeps[2] = {{&forward, forwardRoom, 3}, {&across, sideRoom, 2}};
    for (const auto& sweep : sweeps) {
        float from = 0.0f;
        // A step covers at most one radius and the step count caps the reach. With radius 40 and a
        // forward room of 100 the sweeps run 0 to 40, 40 to 80 and 80 to 100; with a room of 200
        // they end at 120.
        for (int32_t step = 0; step < sweep.steps && from < sweep.room; ++step) {
            const float to = std::fmin(from + radius, sweep.room);
            const qel::Vector3 start(base.x + sweep.axis->x * from, base.y + sweep.axis->y * from, base.z, 0.0f);
            const qel::Vector3 end(base.x + sweep.axis->x * to, base.y + sweep.axis->y * to, base.z, 0.0f);
            if (SweepBlocked(instance, sphere, start, end)) return false;
            from = to;
        }
    }
    return true;
}

bool ENEMY_RequestAnimTurnByName(Instance* instance, const char* stateName, const EnemyAnimTurnSwitchData& payload,
                            int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // The request only points at the caller's payload, which in ENEMY_FaceDirection is a local
    // variable, so the pointer must not be kept beyond that call.
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, stateName, &request, mode);
}

// ---- locomotion request ----

void ENEMY_SetLocomotionRequest(Instance* instance, const void* moveDef) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A non-zero speed mode means that a request already stands: the first one wins until the mode
    // returns to 0.
    if (block == nullptr || block->locomotion.speedMode != 0) return;
    // Under the lock the mode stays 0 here, yet the definition is still stored, so a further call
    // can replace it.
    if (block->locomotion.locked == 0) block->locomotion.speedMode = 1;
    block->locomotion.moveDef = moveDef;
}

void ENEMY_ClearLocomotionRequest(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->locomotion.moveDef = nullptr;
    // The lock guards only the mode. The definition is dropped either way, and a non-zero mode
    // that stays makes ENEMY_SetLocomotionRequest go on refusing.
    if (block->locomotion.locked == 0) block->locomotion.speedMode = 0;
}

// ---- predicates ----

bool IsCombatStepState(const EnemyState* state) {
    if (state == nullptr || state->name == nullptr) return false;
    // States are matched by the text of their registered name, so renaming one without changing
    // this list drops it from the test with no compile error.
    for (const char* name : {"CombatStep", "CombatStepBack", "CombatStepTurn", "Sidestep"})
        if (std::strcmp(state->name, name) == 0) return true;
    return false;
}

bool ENEMY_IsInMoveState(const Instance* instance, int32_t layer) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The layer must be range-checked before it indexes the array of current states.
    if (block == nullptr || layer < 0 || layer >= EnemyStateMachine::kLayers) return false;
    const EnemyState* state = block->stateMachine.current[layer];
    if (state == nullptr || state->name == nullptr) return false;
    for (const char* name : {"MoveIdle", "MoveToPosition", "StepToPosition", "MoveTurn", "MoveHalt"})
        if (std::strcmp(state->name, name) == 0) return true;
    // Combat steps count as moving too, so a name added to that test also changes the answer here.
    return IsCombatStepState(state);
}

bool ENEMY_IsRegenerateState(const EnemyState* state) {
    return state != nullptr && state->name != nullptr &&
           (std::strcmp(state->name, "Regenerate") == 0 || std::strcmp(state->name, "RegenerateDeath") == 0);
}

bool ENEMY_HasNoHealth(const Instance* instance) {
    // A missing instance or health component counts as having no health, so callers need no null
    // check.
    return instance == nullptr || instance->health == nullptr || instance->health->m_health <= 0;
}

bool ENEMY_IsAnimLooping(const Instance* instance, const AnimRef& anim) {
    // Other kinds are reported as not looping, because the play mode is read from the object's
    // animation list by id.
    if (anim.kind != kAnimPlayRequest || !anim.IsSet()) return false;
    const AnimRequest* request = INSTANCE_GetAnimListEntry(instance, anim.id);
    return request != nullptr && request->playMode == kAnimPlayLoop;
}

float ENEMY_AccelerationFor(float distance, float time) {
    // Solves distance = a * time * time / 2 for a: a distance of 9 in a time of 3 gives 18 / 9 =
    // 2. A zero time gives 0 instead of a division by zero.
    return time == 0.0f ? 0.0f : 2.0f * distance / (time * time);
}

bool ENEMY_IsTilted(const qel::Vector3& rotation, float pitchLimit, float rollLimit) {
    const float x = std::fabs(qel::AngleWrapPi(rotation.x));
    const float y = std::fabs(qel::AngleWrapPi(rotation.y));
    if (x < pitchLimit && y < rollLimit) return false;
    // Pitch and roll both near 180 degrees describe an upright body turned half round, so that
    // pair is not tilted. With limits of 30, (170, 175) leaves 10 and 5 and gives false, while
    // (170, 5) leaves 10 and 175 and gives true.
    if (std::fabs(kPi - x) >= pitchLimit) return true;
    return std::fabs(kPi - y) >= rollLimit;
}

const void* ENEMY_ChooseMoveAnimSet(const Instance* instance, const void* moveDef) {
    if (moveDef == nullptr || instance == nullptr) return nullptr;
    const auto* def = static_cast<const uint8_t*>(moveDef);
    float degrees;
    // The definition is handled as raw bytes, so its fields are copied out by offset; these
    // offsets must match the data's layout.
    std::memcpy(&degrees, def + 140, 4);
    const float a = degrees * kDegrees;
    const auto tilted = qel::Ref32<const uint8_t>::FromOffset(LoadU32(def + 144));
    // A limit above 180 degrees switches the tilted set off, and a limit of 0 counts any rotation
    // as tilted. A missing tilted set falls through to the normal one.
    if (a <= kPi && ENEMY_IsTilted(instance->rotation, a, a) && !tilted.IsNull()) return tilted.Get();
    const auto normal = qel::Ref32<const uint8_t>::FromOffset(LoadU32(def + 16));
    // The set begins 4 bytes into the normal block; null is tested first so that a missing block
    // does not come back as a small non-null pointer.
    return normal.IsNull() ? nullptr : normal.Get() + 4;
}

int32_t ENEMY_RouteAvoidFlags(const Instance*, const void* moveDef) {
    if (moveDef == nullptr) return 0;
    const auto* def = static_cast<const uint8_t*>(moveDef);
    auto inUse = [def](size_t filter) {
        int16_t word;
        std::memcpy(&word, def + filter + 10, sizeof word);
        // A filter block is unused when the 16-bit word 10 bytes into it is -1. The block at 152
        // adds 4 and the one at 220 adds 2, so both in use give 6.
        return word != -1;
    };
    return (inUse(152) ? 4 : 0) | (inUse(220) ? 2 : 0);
}
