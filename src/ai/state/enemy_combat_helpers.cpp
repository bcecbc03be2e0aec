/*
 * Carries out the work of the attack states: damage, attack volumes, cooldowns, follow-up attacks,
 * arc tests, aiming and short moves. Contact messages and timed arc hits both end in
 * ENEMY_ApplyAttackHit, which uses the flags and hit list in EnemyAttackData to limit repeat hits
 * within one attack, then has each damage entry dealt by ENEMY_DealDamage. The flags set there
 * later choose between normal and alternate cooldowns, so they must survive until the cooldowns
 * are applied. Arc and turn angles in the definitions are degrees and are converted to radians
 * here.
 */
#include "ai/state/enemy_combat_helpers.h"

#include <cmath>

#include "ai/behavior/enemy_behavior_attack.h"
#include "ai/enemy_aim.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/state/enemy_state_anim.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/collision_ray.h"
#include "physics/contact.h"
#include "physics/geometry.h"

namespace {

constexpr float kDegToRad = 0.01745329238474369f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHoldEpsilon = 1.1920928955078125e-07f;
// The kind of collision primitive that makes up an enemy's attack volumes.
constexpr uint8_t kAttackPrimitiveClass = 9;
constexpr int32_t kMessageHitNotice = 276;
constexpr int32_t kMessageFollowUp = 227;
constexpr int32_t kQueryPushesBack = 350;
constexpr int32_t kQueryAimBone = 221;
constexpr int32_t kMessageAimLineEnd = 443;
constexpr int32_t kWeaponLookQueries[] = {51, 55, 58};
constexpr uint32_t kAimLineRayFlags = 0xc72c1ba3u;
constexpr float kAimLineLength = 15000.0f;

qel::Vector3 Sub(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
qel::Vector3 Add(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
qel::Vector3 Mul(const qel::Vector3& a, float s) { return qel::Vector3(a.x * s, a.y * s, a.z * s); }

// The amount as an integer: truncated, inside the int32 range.
int32_t DamageAmount(float amount) {
    // The float 2147483647.0f rounds to 2^31, the first value an int32 cannot hold, so >= catches
    // every amount too large for the cast. 12.9 becomes 12.
    if (amount >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(amount);
}

int32_t HoldMilliseconds(float holdSeconds) {
    // Zero, negative and NaN all give -1; 1.5 seconds gives 1500.
    if (!(holdSeconds > 0.0f)) return -1;
    const float ms = holdSeconds * 1000.0f;
    return ms >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(ms);
}

Instance* HeldWeapon(const EnemyDataBlock& block) { return block.weapons[0].held.Get(); }

// Rodrigues' rotation of v about the unit axis by angle.
qel::Vector3 Rotate(const qel::Vector3& v, const qel::Vector3& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    qel::Vector3 cross;
    qel::Vector3Cross(cross, axis, v);
    const float d = qel::Vector3Dot(axis, v) * (1.0f - c);
    return qel::Vector3(v.x * c + cross.x * s + axis.x * d, v.y * c + cross.y * s + axis.y * d,
                        v.z * c + cross.z * s + axis.z * d);
}

// Visits the primitives of every model the definition counts, so modelState must hold at least
// that many records. The callback gets the primitive itself and may change it.
template <class F>
void ForEachPrimitive(Instance* instance, F&& f) {
    const ObjectDefinition* definition = INSTANCE_GetDefinition(instance);
    if (definition == nullptr || instance->modelState == nullptr) return;
    for (int32_t m = 0; m < definition->modelCount; ++m) {
        InstanceModelState& record = instance->modelState[m];
        for (int32_t p = 0; p < record.primitiveCount; ++p) f(record.primitives[p]);
    }
}

void SetGeometryVolumes(EnemyDataBlock& block, uint32_t count, const int32_t* identifiers, bool on) {
    if (identifiers == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        for (int32_t s = 0; s < block.attachedShapes.Count(); ++s) {
            EnemyAttachedShape& shape = block.attachedShapes[s];
            if (shape.index != identifiers[i]) continue;
            if (shape.geometry != nullptr) {
                const uint8_t flags = shape.geometry->GetFlags();
                shape.geometry->SetFlags(on ? static_cast<uint8_t>(flags | 1u) : static_cast<uint8_t>(flags & ~1u));
            }
            // The first shape with the wanted index ends the search, even if it has no geometry; a
            // second shape with that index is left unchanged.
            break;
        }
    }
}

}  // namespace

// ---- requests ----

bool ENEMY_RequestState(Instance* instance, const EnemyState* state, int32_t mode) {
    // The null argument means that no switch data goes along; ENEMY_RequestGetup is the variant
    // that sends a payload and picks the layer.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->stateMachine.RequestMainState(instance, block->behaviorContext, state, nullptr, mode);
}

bool ENEMY_RequestStateByName(Instance* instance, const char* name, int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr &&
           block->stateMachine.RequestStateByName(instance, block->behaviorContext, name, nullptr, mode);
}

bool ENEMY_RequestGetup(Instance* instance, int32_t layer, const char* state, const EnemyGetupSwitchData& payload,
                        int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestNamedState(instance, block->behaviorContext, layer, state, &request, mode);
}

void ENEMY_FinishStateLayer(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The layer is marked done before the end is announced, so whatever reacts to the notice comes
    // after the mark.
    ENEMY_MarkStateLayerDone(instance, layer);
    block->behaviorContext.NotifyStateEnded(instance, true);
}

// ---- damage ----

int32_t ENEMY_DealDamage(Instance* attacker, Instance* victim, float amount, int32_t damageType,
                         float headingOffsetDeg, const qel::Vector3& push, float holdSeconds, bool kill) {
    // Written as !(amount > 0) so that NaN is refused too. A positive amount below 1 passes and is
    // sent as 0.
    if (victim == nullptr || victim->health == nullptr || !(amount > 0.0f)) return 0;
    qel::DamageInfo damage;
    damage.kind = kill ? 2u : 0u;
    damage.amount = DamageAmount(amount);
    damage.damageType = damageType;
    damage.source = attacker;
    damage.second = attacker;
    const float yaw = attacker != nullptr ? attacker->rotation.z : 0.0f;
    // The impact angle is the attacker's yaw plus the offset: yaw 3.0 and 30 degrees give 3.524,
    // which wraps to about -2.760. With no attacker the yaw counts as 0.
    damage.impactAngle = qel::AngleWrapPi(headingOffsetDeg * kDegToRad + yaw);
    damage.force = qel::Vector3(push.x, push.y, push.z, 0.0f);
    damage.word = static_cast<uint32_t>(damageType);
    // The sign is ignored here, so a negative hold also selects the over-time mode, with -1 as its
    // delay. A hold of 0 leaves both fields at their defaults.
    if (std::fabs(holdSeconds) > kHoldEpsilon) {
        damage.mode = qel::kDamageModeOverTime;
        damage.repeatDelay = HoldMilliseconds(holdSeconds);
    }
    victim->health->TakeDamage(damage, nullptr);
    return 0;
}

void ENEMY_ApplyAttackDamage(Instance* attacker, Instance* victim, const EnemyAttackDef* definition, float scale) {
    if (definition == nullptr) return;
    const qel::Vector3 push(definition->pushVector[0], definition->pushVector[1], definition->pushVector[2]);
    const bool kill = (definition->flags & kAttackKills) != 0;
    // Each entry is dealt separately, while the push, heading offset and kill flag are shared. An
    // amount of 10 at scale 1.5 is dealt as 15, and an entry scaled to 0 is dropped by
    // ENEMY_DealDamage.
    for (const EnemyAttackDamage& entry : definition->damage)
        ENEMY_DealDamage(attacker, victim, entry.amount * scale, entry.damageType, definition->headingOffset, push,
                         entry.holdSeconds, kill);
}

// Returns the enemy's current target whether or not anything was dealt, so the result does not
// tell if the hit counted. A harmless definition leaves before any flag is set, and its contact is
// not recorded as a hit on the target.
Instance* ENEMY_ApplyAttackHit(Instance* attacker, Instance* victim, EnemyAttackData& data, float scale) {
    const EnemyDataBlock* block = ENEMY_GetData(attacker);
    Instance* target = block != nullptr ? block->targeting.CurrentTarget() : nullptr;
    const EnemyAttackDef* definition = data.definition;
    if (definition == nullptr || victim == nullptr || definition->kind == kAttackKindHarmless) return target;
    bool counted;
    if (victim == target) {
        // For the target the flag decides, not the list, so a full list cannot block its first
        // hit. It is still listed while there is room, which stops a second hit if the enemy
        // switches targets and touches this victim again.
        counted = (data.flags & EnemyAttackData::kFlagTargetHit) == 0;
        if (counted && !data.HasHit(victim)) data.AddHit(victim);
    } else {
        // A full hit list cannot remember another victim: it is not hit.
        counted = !data.HasHit(victim) && data.AddHit(victim);
    }
    if (counted) {
        ENEMY_ApplyAttackDamage(attacker, victim, definition, scale);
        if (definition->hitAnimEvent != kEnemyNoAnimEvent)
            INSTANCE_TriggerAnimEvent(attacker, definition->hitAnimEvent, 255, 0, nullptr);
        if (definition->flags & kAttackMessage276) INSTANCE_PostMessage(victim, kMessageHitNotice, 0);
    }
    // Set after the test above, since setting it earlier would make the first contact look like a
    // repeat. The second flag makes ENEMY_ApplyAttackDataCooldowns use the alternate cooldowns.
    if (victim == target) data.flags |= EnemyAttackData::kFlagTargetHit | EnemyAttackData::kFlagAlternateCooldowns;
    return target;
}

void ENEMY_HandleAttackContact(Instance* instance, EnemyAttackData& data, Instance* touched) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || touched == nullptr) return;
    ENEMY_ApplyAttackHit(instance, touched, data, block->targeting.current.GetDamageScale());
}

// ---- attack volumes ----

void ENEMY_SetModelPrimitiveEnabled(Instance* instance, int32_t identifier, bool on) {
    if (instance == nullptr) return;
    ForEachPrimitive(instance, [&](InstancePrimitive& primitive) {
        if (primitive.collisionClass != kAttackPrimitiveClass) return;
        // A negative identifier switches every attack primitive whatever its shape. Otherwise only
        // a sphere, box or capsule whose low sub-id byte equals the identifier is switched, so
        // values above 255 match nothing.
        if (identifier >= 0) {
            if (primitive.type != kPrimitiveSphere && primitive.type != kPrimitiveBox &&
                primitive.type != kPrimitiveCapsule)
                return;
            if ((GetPrimitiveSubId(&primitive) & 0xFFu) != static_cast<uint32_t>(identifier)) return;
        }
        primitive.bits = on ? static_cast<uint8_t>(primitive.bits | 1u) : static_cast<uint8_t>(primitive.bits & ~1u);
    });
}

void ENEMY_SetAttackVolumes(Instance* instance, const EnemyAttackDef* definition, bool on) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || definition == nullptr) return;
    // A null list skips only the model primitives; the attached shapes below are still switched.
    if (const int32_t* ids = definition->primitives.Get())
        for (uint32_t i = 0; i < definition->primitiveCount; ++i) ENEMY_SetModelPrimitiveEnabled(instance, ids[i], on);
    SetGeometryVolumes(*block, definition->geometryCount, definition->geometries.Get(), on);
}

void ENEMY_SetMoveAttackVolumes(Instance* instance, const EnemyMoveAttackDef* definition, bool on) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || definition == nullptr) return;
    if (const int32_t* ids = definition->primitives.Get())
        for (uint32_t i = 0; i < definition->primitiveCount; ++i) ENEMY_SetModelPrimitiveEnabled(instance, ids[i], on);
    SetGeometryVolumes(*block, definition->geometryCount, definition->geometries.Get(), on);
}

// ---- cooldowns, follow-ups and the end ----

void ENEMY_ApplyAttackCooldowns(Instance* instance, int32_t attackSlot, bool useAlternate, int32_t first,
                                int32_t firstAlt, int32_t shared, int32_t sharedAlt, int32_t second, int32_t secondAlt) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // An alternate of -1 means there is none: with shared 300, a sharedAlt of 900 gives 900 and a
    // sharedAlt of -1 leaves 300. An alternate of 0 is a real value and replaces the normal one.
    if (useAlternate) {
        if (firstAlt != -1) first = firstAlt;
        if (sharedAlt != -1) shared = sharedAlt;
        if (secondAlt != -1) second = secondAlt;
    }
    // One reading of the time serves both the slot's cooldown and the shared wait, so they count
    // from the same moment.
    const GameTime now = g_enemyTime;
    block->combat.SetAttackCooldown(attackSlot, now, static_cast<float>(first), static_cast<float>(second));
    block->combat.nextAttackTime = now;
    block->combat.nextAttackTime.Add(static_cast<float>(shared));
}

void ENEMY_ApplyAttackDataCooldowns(Instance* instance, const EnemyAttackData& data) {
    const EnemyAttackDef* d = data.definition;
    if (d == nullptr) return;
    ENEMY_ApplyAttackCooldowns(instance, data.attackSlot, (data.flags & EnemyAttackData::kFlagAlternateCooldowns) != 0,
                               d->cooldowns[0], d->alternateCooldowns[0], d->cooldowns[1], d->alternateCooldowns[1],
                               d->cooldowns[2], d->alternateCooldowns[2]);
}

void ENEMY_ApplyMoveAttackDataCooldowns(Instance* instance, const EnemyMoveAttackData& data) {
    const EnemyMoveAttackDef* d = data.definition;
    if (d == nullptr) return;
    ENEMY_ApplyAttackCooldowns(instance, data.attackSlot, data.alternateCooldowns != 0, d->cooldowns[0],
                               d->alternateCooldowns[0], d->cooldowns[1], d->alternateCooldowns[1], d->cooldowns[2],
                               d->alternateCooldowns[2]);
}

// Requests the attack that follows this one and returns false if there is none to start. The first
// ranged entry that is set wins, and the melee follow-up is considered only when no ranged one
// exists. Nothing is requested without a valid current target.
bool ENEMY_ChainFollowUpAttack(Instance* instance, const EnemyAttackData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyAttackDef* definition = data.definition;
    if (block == nullptr || definition == nullptr) return false;
    const EnemyAttackDef* followUp = nullptr;
    const char* state = nullptr;
    for (const qel::Ref32<const EnemyAttackDef>& ranged : definition->rangedFollowUps) {
        if (ranged.IsNull()) continue;
        followUp = ranged.Get();
        state = "Attack";
        break;
    }
    if (followUp == nullptr && !definition->meleeFollowUp.IsNull()) {
        followUp = definition->meleeFollowUp.Get();
        state = "MeleeAttack";
        if (Instance* target = block->targeting.current.GetInstance()) {
            CombatSlotReservation& slot = block->combat.slotRequest;
            // If the reservation can be used on this target but fails, the chain is given up
            // before any request, and ENEMY_EndAttack goes on to FinishAttack.
            if (slot.CanUse(target) && !slot.Reserve(followUp, target, -1)) return false;
        }
    }
    if (followUp == nullptr || !block->targeting.current.IsValid()) return false;
    EnemyAttackSwitchData payload;
    payload.definition = followUp;
    payload.attackSlot = data.attackSlot;
    ENEMY_RequestAttackByName(instance, state, payload, EnemyStateMachine::kReplace);
    block->behaviorContext.SendMessageToBehaviors(instance, nullptr, kMessageFollowUp,
                                                  reinterpret_cast<uintptr_t>(followUp),
                                                  EnemyBehavior_Attack::s_typeId);
    return true;
}

bool ENEMY_EndAttack(Instance* instance, const EnemyAttackData& data) {
    // Only a definition with finishDuration below 1 may chain here. A longer finish, a null
    // definition or a failed chain goes to FinishAttack, and the result is false.
    if (data.definition != nullptr && data.definition->finishDuration < 1 && ENEMY_ChainFollowUpAttack(instance, data))
        return true;
    ENEMY_RequestStateByName(instance, "FinishAttack", EnemyStateMachine::kReplace);
    return false;
}

// ---- arcs and turning ----

bool ArcRangeTest(const AttackArc& arc, float d, float h, float heading) {
    if (!(d > arc.minDistance && d < arc.maxDistance)) return false;
    if (!(h > arc.minHeight && h < arc.maxHeight)) return false;
    const float lo = arc.minAngle * kDegToRad;
    const float hi = arc.maxAngle * kDegToRad;
    if (arc.minAngle < arc.maxAngle) return heading > lo && heading < hi;
    // minAngle above maxAngle marks an arc across the jump from pi to -pi: with 150 and -150,
    // headings of 170 and -170 degrees pass and 0 does not. Equal angles match nothing. The
    // heading must be in radians, already wrapped to that range.
    if (arc.minAngle > arc.maxAngle) return heading > lo || heading < hi;
    return false;
}

bool IsTargetInArc(const qel::Vector3& position, const qel::Matrix4& orientation, const qel::Vector3& target,
                   const AttackArc& arc) {
    const qel::Vector3 d = Sub(target, position);
    // The dot products with the matrix's first three rows undo the placement's rotation and give
    // the offset in the enemy's own axes. This holds only while the rows are perpendicular and of
    // unit length; a scaled matrix would scale the tested distances too.
    const qel::Vector3 local(d.x * orientation.m[0][0] + d.y * orientation.m[0][1] + d.z * orientation.m[0][2],
                             d.x * orientation.m[1][0] + d.y * orientation.m[1][1] + d.z * orientation.m[1][2],
                             d.x * orientation.m[2][0] + d.y * orientation.m[2][1] + d.z * orientation.m[2][2]);
    const float horizontal = std::sqrt(local.x * local.x + local.y * local.y);
    const float heading = qel::AngleWrapPi(qel::Vector3ToYaw(local));
    return ArcRangeTest(arc, horizontal, local.z, heading);
}

void ENEMY_HitTargetIfInArc(Instance* instance, EnemyAttackData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || data.definition == nullptr) return;
    EnemyAimInfo info;
    block->targeting.GetAimInfo(info, data.aimMode, data.definition->aimParameter, data.aimHeight,
                                data.definition->aimHeightTolerance, 0.0f, 0.0f);
    Instance* target = block->targeting.CurrentTarget();
    if (target == nullptr) return;
    // Tests the target's position, not its shape. A hit then takes the same path as a contact, so
    // an attack that produces both damages the target once.
    if (!IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), target->position, data.definition->arc))
        return;
    ENEMY_ApplyAttackHit(instance, target, data, block->targeting.current.GetDamageScale());
}

bool ENEMY_TargetPushesBack(Instance* instance, const EnemyContactReport& report) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || report.reporter == nullptr || report.reporter != block->targeting.CurrentTarget())
        return false;
    if (INSTANCE_Query(report.reporter, kQueryPushesBack) == 0 || report.contacts == nullptr) return false;
    for (int32_t i = 0; i < report.count; ++i) {
        const ContactPoint& contact = report.contacts[i];
        if (contact.firstGeometry == nullptr || contact.secondGeometry == nullptr || contact.firstBody == nullptr ||
            contact.secondBody == nullptr)
            continue;
        float speed = qel::Vector3Dot(contact.relativeVelocity, contact.normal);
        const auto* owner = static_cast<const GeometryOwner*>(contact.firstGeometry->GetOwnerData());
        // The sign is flipped when the first geometry is this enemy's, so the test means the same
        // whichever way round the pair is listed. A dot product of 2 becomes -2 and counts as a
        // push.
        if (owner != nullptr && owner->owner == instance) speed = -speed;
        if (speed < 0.0f) return true;
    }
    return false;
}

void ENEMY_TurnTowardPoint(Instance* instance, const qel::Vector3& point, float degreesPerUnit, float yawOffset) {
    if (instance == nullptr) return;
    ENEMY_TurnTowards(instance, Sub(point, instance->position), degreesPerUnit, yawOffset);
}

float ArcMiddleAngle(const EnemyAttackDef* definition) {
    if (definition == nullptr) return 0.0f;
    float middle = (definition->turnAngleMin + definition->turnAngleMax) / 2.0f * kDegToRad;
    // When the arc crosses 180 degrees the plain mean points the opposite way, so half a turn is
    // added. From 150 to -90 the mean is 30, which becomes 210 and wraps to -150; from 30 to 90 it
    // stays 60.
    if (definition->turnAngleMax < definition->turnAngleMin) middle += static_cast<float>(qel::kPi);
    return qel::AngleWrapPi(middle);
}

// ---- looking and aiming ----

void ENEMY_SetLookTarget(Instance* instance, const qel::Vector3& point, bool secondary) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    if (Instance* weapon = HeldWeapon(*block))
        for (int32_t query : kWeaponLookQueries) INSTANCE_Query(weapon, query);
    (secondary ? block->animDriver.headLook.targetB : block->animDriver.headLook.targetA) = point;
}

void ENEMY_LookAtAttackTarget(Instance* instance, const EnemyAttackData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->targeting.current.type == EnemyTarget::kNone) return;
    EnemyAimInfo info;
    // A null definition does not stop the look: parameter 0 and tolerance -1 are used instead. If
    // no aim point is found, the head looks at the target's position.
    const float parameter = data.definition != nullptr ? data.definition->aimParameter : 0.0f;
    const float tolerance = data.definition != nullptr ? data.definition->aimHeightTolerance : -1.0f;
    if (block->targeting.GetAimInfo(info, data.aimMode, parameter, data.aimHeight, tolerance, 0.0f, 0.0f))
        block->animDriver.headLook.targetA = info.aimPoint;
    else
        block->animDriver.headLook.targetA = block->targeting.current.GetPosition();
}

// Turns the direction by a random angle of at most angleDeg and keeps its length. A perpendicular
// axis is first rolled around the direction by a random amount, then the direction is tilted about
// that axis. A zero-length direction comes back unchanged.
qel::Vector3 RandomDirectionInCone(const qel::Vector3& direction, float angleDeg) {
    qel::RandomGenerator& random = qel::GlobalRandomGenerator();
    const float roll = static_cast<float>(random.Next() & 0x7FFFFFu) / 8388607.0f * kTwoPi;
    const float draw = static_cast<float>(random.Next() & 0x7FFFFFu) / 8388607.0f;
    // Maps the draw from 0..1 to -1..1: with angleDeg 10, a draw of 0.75 tilts by 5 degrees.
    const float tilt = (draw * 2.0f - 1.0f) * angleDeg * kDegToRad;
    qel::Vector3 axis;
    qel::Vector3Cross(axis, direction, qel::kWorldUp);
    // A vertical direction is parallel to world up and gives a zero cross product, so the X axis
    // is used instead.
    if (!qel::Vector3CanNormalize(axis)) qel::Vector3Cross(axis, direction, qel::kWorldAxisX);
    if (!qel::Vector3CanNormalize(axis)) return direction;
    qel::Vector3Normalize(axis);
    // Rotate needs a unit axis, so a normalised copy serves for the roll while the original keeps
    // its length for the final tilt.
    qel::Vector3 unit = direction;
    if (!qel::Vector3CanNormalize(unit)) return direction;
    qel::Vector3Normalize(unit);
    axis = Rotate(axis, unit, roll);
    return Rotate(direction, axis, tilt);
}

bool ENEMY_TraceAimLine(Instance* instance, const qel::Vector3& aimPoint, const Instance* targetInstance,
                        float spreadDeg, float pitchOffset) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* weapon = HeldWeapon(*block);
    // The line starts at the held weapon, else at the bone point the instance reports, moved into
    // world space, else at the instance's own position.
    qel::Vector3 start = instance->position;
    if (weapon != nullptr) {
        start = weapon->position;
    } else if (const auto* bone = reinterpret_cast<const qel::Vector3*>(INSTANCE_Query(instance, kQueryAimBone))) {
        qel::Matrix4TransformPoint(start, INSTANCE_PlacementMatrix(instance), *bone);
    }
    const qel::Vector3 toAim = Sub(aimPoint, start);
    const float yaw = instance->rotation.z;
    // Only the distance and height come from the aim point; the heading is the enemy's yaw, so an
    // enemy not yet turned aims past it. With yaw 0 and an offset of (3, 4, 2) the direction
    // before normalising is (0, -5, 2).
    const qel::Vector3 facing(std::sin(yaw), -std::cos(yaw), 0.0f);
    qel::Vector3 direction = Add(Mul(facing, std::sqrt(toAim.x * toAim.x + toAim.y * toAim.y)),
                                 qel::Vector3(0.0f, 0.0f, toAim.z));
    if (qel::Vector3CanNormalize(direction)) qel::Vector3Normalize(direction);
    direction = RandomDirectionInCone(direction, spreadDeg);
    qel::Vector3 end = Add(start, Mul(direction, kAimLineLength));
    // The offset acts as a slope, not an angle: 0.01 raises the far end by 150 units.
    end.z += pitchOffset * kAimLineLength;
    CollisionHit hit;
    bool onTarget = false;
    if (CollisionRayCast(kAimLineRayFlags, start, end, hit, instance)) {
        // A hit cuts the line short, so the end sent to the weapon is the hit point; after a miss
        // it is the far end.
        end = hit.position;
        const auto* owner =
            hit.geometry != nullptr ? static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData()) : nullptr;
        onTarget = owner != nullptr && targetInstance != nullptr && owner->owner == targetInstance;
    }
    if (weapon != nullptr) INSTANCE_PostMessage(weapon, kMessageAimLineEnd, reinterpret_cast<uintptr_t>(&end));
    return onTarget;
}

// ---- melee movement ----

void ENEMY_ScootTowardPoint(Instance* instance, const qel::Vector3& point, float speed, float stopDistance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const float dt = block->stateMachine.GetUpdateInterval();
    if (!(dt > 0.0f)) return;
    qel::Vector3 step = Sub(point, instance->position);
    const float d = qel::Vector3Length(step);
    if (!(d > stopDistance)) return;
    float remaining = d;
    if (stopDistance > 0.0f) {
        remaining = d - stopDistance;
        // Shortens the step to end stopDistance away from the point: at distance 100 with
        // stopDistance 20, remaining is 80 and the step is scaled by 0.8.
        step = Mul(step, remaining / d);
    }
    if (speed * dt < remaining / dt) step = Mul(step, speed * dt / qel::Vector3Length(step));
    INSTANCE_StorePosition(instance, Add(instance->position, step), "scoot");
}

// ---- the attack data ----

bool EnemyAttackData::HasHit(const Instance* instance) const {
    if (instance == nullptr) return false;
    for (int32_t i = 0; i < hitCount && i < kHitListCapacity; ++i)
        if (hitList[i].Get() == instance) return true;
    return false;
}

bool EnemyAttackData::AddHit(Instance* instance) {
    // Does not look for duplicates, so callers ask HasHit first. False means a null instance or a
    // full list, and the list is left as it was.
    if (instance == nullptr || hitCount < 0 || hitCount >= kHitListCapacity) return false;
    hitList[hitCount] = qel::InstanceHandle{};
    hitList[hitCount].Set(instance);
    ++hitCount;
    return true;
}

bool EnemyAttackData::ScootActive(const Instance* enemy) const {
    if (definition == nullptr || definition->movementMode != 1) return false;
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    // alwaysScoot in the data block overrides the deadline but not the movement mode, which must
    // still be 1.
    return (block != nullptr && block->alwaysScoot != 0) || lungeDeadline.IsAfterNow();
}

bool EnemyAttackData::LungeActive() const {
    // Uses the same deadline as scooting, but movement mode 2 has no override from the data block.
    return definition != nullptr && definition->movementMode == 2 && lungeDeadline.IsAfterNow();
}
