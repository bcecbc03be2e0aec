/*
 * Picks and requests an enemy's evasive moves: a dive from a threat, a sidestep, and a dodge when
 * an attack is announced, with a search for a clear direction away from a target. Candidate
 * headings become level rays, and a move is requested when such a ray hits nothing, through the
 * state machine in the enemy's data block. The warning handler decides by sight, chance and range,
 * hands over to the sidestep code, then tells attacker and enemy the outcome. Headings are world
 * yaws in radians. Random choices draw from the global generator, so adding or reordering draws
 * changes later results.
 */
#include "ai/enemy_operations.h"

#include <cmath>

#include "ai/enemy_attack_announcement.h"
#include "ai/enemy_components.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_anim.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "physics/collision_ray.h"

namespace {

using qel::Vector3;

constexpr uint32_t kLandingRayFlags = 0x42C11AB;
constexpr float kLandingRayRaise = 100.0f;
constexpr float kQuarterTurn = 1.5708f;
constexpr float kPi = 3.14159265f;
constexpr int32_t kMessageDodgeNotice = 233;

// The generator's low bits can stay fixed for a whole table (an additive
// generator seeded with even words), so choices take its high half.
uint32_t RandomWord() { return qel::GlobalRandomGenerator().Next() >> 16; }

// The way a heading faces (the instances' forward axis at yaw 0 is -y).
Vector3 HeadingVector(float yaw) { return Vector3(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f); }

// Nothing lies along `heading` for `distance` from the enemy's position
// raised 100.
bool RoomAlong(Instance* enemy, float heading, float distance) {
    // Both ends of the ray share one height: with the enemy at z 20 they lie at z 120. It tests
    // for obstacles at that height, not for floor to land on.
    const Vector3 start(enemy->position.x, enemy->position.y, enemy->position.z + kLandingRayRaise, 0.0f);
    const Vector3 end = start + HeadingVector(heading) * distance;
    CollisionHit hit;
    return !CollisionRayCast(kLandingRayFlags, start, end, hit, enemy);
}

// The request is a local, so the pointer handed to the state machine is good only until this
// returns. False without a data block, otherwise the state machine's own answer.
template <class T>
bool RequestMain(Instance* enemy, const char* state, const T& payload) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(enemy, block->behaviorContext, state, &request,
                                                  EnemyStateMachine::kReplace);
}

// `choice` points into the component's dive table and becomes null when the threat's course rules
// the dive out. `valid` starts false and is filled in by the room test.
struct DiveCandidate {
    const EnemyDiveChoice* choice;
    float heading;
    bool valid;
};

// A dive of kind 1 whose landing (its animation's travel plus the
// component's reach) has room; any other kind or a missing entry is no dive.
bool DiveHasRoom(Instance* enemy, const EnemyThreatReactionComponent& component, const DiveCandidate& dive) {
    if (dive.choice == nullptr || dive.choice->kind != 1 || dive.choice->entry < 0) return false;
    Vector3 travel;
    // The entry indexes an animation, so negative ones must be refused first. Travel counts in
    // full length, height included: a travel of 300 with a reach of 50 needs 350 clear.
    INSTANCE_GetAnimRootMotion(travel, enemy, dive.choice->entry);
    const float distance = qel::Vector3Length(travel) + static_cast<float>(component.diveReach);
    return RoomAlong(enemy, dive.heading, distance);
}

}  // namespace

// Buckets pair four apart, 1 with 5 and 3 with 7, so applying this twice returns the starting
// bucket. Anything outside 1 to 8 gives 0.
int32_t ENEMY_OppositeDiveBucket(int32_t bucket) {
    if (bucket >= 1 && bucket <= 4) return bucket + 4;
    if (bucket >= 5 && bucket <= 8) return bucket - 4;
    return 0;
}

// The result is an offset from the instance's position, written only on success. The side is
// written as soon as the inputs pass, even when no heading turns out clear.
bool ENEMY_FindClearDirection(Vector3& outOffset, float& outSide, const Vector3& direction, Instance* instance,
                              const Instance* target, float sideAngle, int32_t distance, int32_t spread,
                              int32_t tries) {
    if (instance == nullptr || target == nullptr || tries <= 0) return false;
    const Vector3 away = qel::Vector3DiffXYZ(instance->position, target->position);
    float side;
    if (qel::Vector3Length(direction) > 1.0f) {
        Vector3 d = direction;
        qel::Vector3Normalize(d);
        // The sign of this cross product turns the search against the direction. With direction
        // (0, -1) and away (1, 0) it is +1, so a side angle of 30 degrees moves the base from 90
        // to 120 degrees, toward +y. Zero counts as +1.
        const float up = d.x * away.y - d.y * away.x;
        side = up < 0.0f ? -1.0f : 1.0f;
    } else {
        side = (RandomWord() & 1u) != 0 ? 1.0f : -1.0f;
    }
    outSide = side;
    // The yaw whose heading vector points from the target to the enemy.
    const float base = std::atan2(away.x, -away.y) + side * sideAngle;
    // The length is drawn once, before the fan, so every heading is tested at the same length and
    // the returned offset is exactly as long as the stretch found clear.
    float length = static_cast<float>(distance);
    if (spread > 0) length += static_cast<float>(qel::GlobalRandomGenerator().NextInt(0, spread));
    // The fan widens from the base, so the first clear heading is the nearest to it. With 8 tries
    // the step is 45 degrees and the order is 0, +45, -45, +90, -90 and so on to half a turn.
    const float step = 2.0f * kPi / static_cast<float>(tries);
    for (int32_t i = 0; i <= tries / 2; ++i) {
        for (const float sign : {1.0f, -1.0f}) {
            if (i == 0 && sign < 0.0f) continue;
            const float yaw = base + sign * static_cast<float>(i) * step;
            if (!RoomAlong(instance, yaw, length)) continue;
            outOffset = HeadingVector(yaw) * length;
            return true;
        }
    }
    return false;
}

bool ENEMY_RequestPanicDive(Instance* enemy, const EnemyPanicSwitchData& payload) {
    return RequestMain(enemy, "PanicDive", payload);
}

bool ENEMY_RequestSidestep(Instance* enemy, const EnemySidestepSwitchData& payload) {
    return RequestMain(enemy, "Sidestep", payload);
}

// `componentData` must be a threat reaction component, and `value` passes through unchanged as the
// flee yaw. True means a dive was chosen and requested; the request's own answer is not passed on.
bool ENEMY_TryPanicDive(float value, Instance* enemy, Instance* threat, const void* componentData,
                        const qel::Vector3* path, float) {
    const auto* component = static_cast<const EnemyThreatReactionComponent*>(componentData);
    if (component == nullptr || enemy == nullptr || threat == nullptr) return false;
    // 1. The threat's heading in the enemy's own frame, flattened.
    qel::Matrix4 rotation, inverse;
    qel::Matrix4BuildRotationZYX(rotation, enemy->rotation);
    // The transpose of a pure rotation is its inverse, so this takes world offsets into the
    // enemy's frame, where yaw 0 is straight ahead.
    qel::Matrix4TransposeRotation(inverse, rotation);
    Vector3 offset = threat->position - enemy->position;
    offset.w = 0.0f;
    Vector3 local;
    qel::Matrix4TransformVector(local, inverse, offset);
    local.z = 0.0f;
    // A threat on the same spot has no heading. The negated comparison also refuses a NaN length.
    if (!(qel::Vector3LengthSquared(local) > 1e-12f)) return false;
    const float yaw = qel::AngleWrapPi(std::atan2(local.x, -local.y));
    const float facing = enemy->rotation.z;
    // 2. The bucket and its two candidate dives.
    int32_t bucket;
    DiveCandidate a{}, b{};
    const EnemyDiveChoice* dives = component->dives;
    // The cuts are 45 and 135 degrees: ahead, behind, then the two flanks by the sign of yaw. In
    // each case `a` belongs to `bucket` and `b` to its opposite, which the final choice relies on.
    if (std::fabs(yaw) < 0.785398f) {
        bucket = 7;
        a = {&dives[kEnemyDiveBucket7], facing - kQuarterTurn, false};
        b = {&dives[kEnemyDiveBucket3], facing + kQuarterTurn, false};
    } else if (std::fabs(yaw) > 2.35619f) {
        bucket = 3;
        a = {&dives[kEnemyDiveBucket3], facing + kQuarterTurn, false};
        b = {&dives[kEnemyDiveBucket7], facing - kQuarterTurn, false};
    } else if (yaw > 0.0f) {
        bucket = 1;
        a = {&dives[kEnemyDiveBucket1], facing, false};
        b = {&dives[kEnemyDiveBucket5], facing, false};
    } else {
        bucket = 5;
        a = {&dives[kEnemyDiveBucket5], facing, false};
        b = {&dives[kEnemyDiveBucket1], facing, false};
    }
    // Reads through `choice`, so callers must rule out null first.
    auto missing = [](const DiveCandidate& c) { return c.choice->entry < 0; };
    // 3. The threat's course keeps the dive on the side it does not pass.
    if (path != nullptr) {
        const Vector3 up(0.0f, 0.0f, 1.0f, 0.0f);
        Vector3 across;
        // For an enemy at the origin facing -y, a threat at (1, -5) moving along (0, 1) gives
        // across (-1, 0) and side -1. That keeps `a`, the dive toward -x, while the threat passes
        // at x = 1.
        qel::Vector3Cross(across, up, *path);
        const float side = across.x * offset.x + across.y * offset.y + across.z * offset.z;
        if (side > 0.0f) a.choice = nullptr;
        else b.choice = nullptr;
        const DiveCandidate& kept = side > 0.0f ? b : a;
        if (missing(kept)) return false;
    } else if ((a.choice == nullptr || missing(a)) && (b.choice == nullptr || missing(b))) {
        return false;
    }
    // 4. Room to land.
    a.valid = DiveHasRoom(enemy, *component, a);
    b.valid = DiveHasRoom(enemy, *component, b);
    const uint32_t count = (a.valid ? 1u : 0u) + (b.valid ? 1u : 0u);
    if (count == 0) return false;
    // 5. Either valid dive at even odds; only one: that one.
    const uint32_t roll = RandomWord() % count;
    const int32_t chosen = roll < (a.valid ? 1u : 0u) ? bucket : ENEMY_OppositeDiveBucket(bucket);
    EnemyPanicSwitchData payload;
    payload.record = component;
    payload.fleeYaw = value;
    payload.bucket = chosen;
    ENEMY_RequestPanicDive(enemy, payload);
    return true;
}

bool ENEMY_TrySidestep(Instance* enemy, uint8_t callerFlag, const void* componentData) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    // A component given by the caller wins over the one found through the current set; either is
    // read as a sidestep component.
    const void* component =
        componentData != nullptr ? componentData
                                 : ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotSidestep);
    Instance* target = block->targeting.CurrentTarget();
    if (component == nullptr || target == nullptr) return false;
    // 1. The side: against the target's motion when it moves, else either.
    float side;
    const Vector3 velocity = INSTANCE_GetStoredVelocity(target);
    const Vector3 away = enemy->position - target->position;
    if (qel::Vector3Length(velocity) > 1.0f) {
        Vector3 v = velocity;
        qel::Vector3Normalize(v);
        Vector3 turn;
        qel::Vector3Cross(turn, v, away);
        side = turn.z < 0.0f ? -1.0f : 1.0f;
    } else {
        side = (RandomWord() & 1u) != 0 ? 1.0f : -1.0f;
    }
    // 2. The distance: the component's first word.
    const float distance = static_cast<float>(static_cast<const EnemySidestepComponent*>(component)->distance);
    // 3. The first heading, then the one half a turn from it (a step either
    // way round reaches the same heading, so it is tested once).
    const float first = std::atan2(away.x, -away.y) + side * kPi;
    float heading = first;
    bool room = RoomAlong(enemy, heading, distance);
    if (!room) {
        heading = first + kPi;
        room = RoomAlong(enemy, heading, distance);
    }
    if (!room) return false;
    // 4.
    EnemySidestepSwitchData payload;
    payload.moveDef = component;
    payload.facingTarget.Set(target);
    payload.firstSide = side < 0.0f ? 1 : 0;
    payload.counterAfter = callerFlag;
    payload.protectedStep = 1;
    return ENEMY_RequestSidestep(enemy, payload);
}

// The return value is the enemy's answer to the dodge notice, not whether it dodged.
bool ENEMY_HandleAttackWarning(Instance* enemy, uintptr_t warningData) {
    const auto* warning = reinterpret_cast<const EnemyAttackWarning*>(warningData);
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (warning == nullptr || block == nullptr) return false;
    Instance* attacker = warning->attacker;
    const auto* threat = ENEMY_FindComponentAs<EnemyThreatReactionComponent>(ENEMY_GetCurrentComponentSet(enemy),
                                                                            kEnemySlotThreatReaction);
    // 1. The chances and the immunity of the attack kind.
    int32_t chance = 0;
    int32_t immunity = 0;
    const EnemySidestepComponent* sidestep = nullptr;
    if (threat != nullptr) {
        chance = threat->dodgeChances[0];
        immunity = threat->dodgeImmunity;
        sidestep = threat->sidestep.Get();
        const EnemyAttackKindReaction* kinds = threat->attackKinds.Get();
        // The first entry with the attack's kind replaces both defaults, even with zeros; without
        // a match the component's general values stand.
        for (uint32_t i = 0; kinds != nullptr && i < threat->attackKindCount; ++i) {
            if (kinds[i].key != warning->attackKind) continue;
            chance = kinds[i].chances[0];
            immunity = kinds[i].immunity;
            break;
        }
    }
    // 2. A dodge, by sight of the attacker and the chance.
    const uint32_t roll = RandomWord();
    bool dodged = false;
    EnemySense* sense = attacker != nullptr ? block->senses.FindSenseTracking(attacker) : nullptr;
    if (sense != nullptr && (sense->flags & kSenseZoneVisible) && static_cast<int32_t>(roll % 100u) < chance &&
        sidestep != nullptr) {
        const Vector3 apart = attacker->position - enemy->position;
        const bool near = qel::Vector3Length(apart) <= sidestep->range;
        // The request comes last because it has an effect, and immunity to this attacker is
        // granted only once it is accepted.
        if (near && ENEMY_TrySidestep(enemy, 0, sidestep)) {
            dodged = true;
            if (immunity > 0) {
                block->combat.immuneTo = attacker;
                block->combat.immuneUntil = g_enemyTime.Plus(static_cast<uint32_t>(immunity));
            }
        }
    }
    // 3. Both sides hear whether it was dodged.
    static EnemyDodgeNotice s_notice;
    // The notice travels by address and must outlive this call, hence the static. The next warning
    // overwrites it, so a receiver that needs the values longer has to copy them.
    s_notice = EnemyDodgeNotice{attacker, enemy, dodged ? 1 : 0};
    const uintptr_t data = reinterpret_cast<uintptr_t>(&s_notice);
    // Without an attacker there is no sense to find and so no dodge, but the enemy still handles
    // the notice.
    if (attacker != nullptr) INSTANCE_PostMessage(attacker, kMessageDodgeNotice, data);
    return ENEMY_HandleMessage(enemy, EnemyMessage{attacker, kMessageDodgeNotice, data});
}
