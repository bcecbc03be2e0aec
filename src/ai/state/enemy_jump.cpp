/*
 * Turns a route link into a playable jump. The link's two ends select an entry of the move
 * definition, and that entry supplies the gravity, the take-off and landing animations and the
 * angle limits for the steps that follow. The animation choice and the landing rotation also read
 * the route around the link, so the index they get must be the link's start point on the enemy's
 * current route. Hits in flight take a separate path that picks a damage pair from the jump's
 * direction and the victim. Nothing is remembered here between calls.
 */
#include "ai/state/enemy_jump.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/route_points.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/matrix.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
const qel::Vector3 kUp(0.0f, 0.0f, 1.0f, 0.0f);
// Local forward is -Y, which is why the frames built below store the facing direction negated in
// their Y row.
const qel::Vector3 kForward(0.0f, -1.0f, 0.0f, 0.0f);
constexpr int32_t kQueryDamageClass = 215;
constexpr uint32_t kInstanceFlagTakesJumpHits = 0x8;
constexpr uint32_t kClassFlagJumpHitVictim = 0x4;

// `v` to unit length; false (v untouched) when it has none.
bool Normalised(qel::Vector3& v) {
    // The test comes first because a vector without length has no direction to scale; callers use
    // the false result to choose another direction.
    if (!qel::Vector3CanNormalize(v)) return false;
    qel::Vector3Normalize(v);
    v.w = 0.0f;
    return true;
}

// Removes the part of `v` along `axis`. The axis must have unit length, or the wrong amount is
// taken away.
qel::Vector3 Without(const qel::Vector3& v, const qel::Vector3& axis) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(axis, qel::Vector3Dot(v, axis)));
}

qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    qel::Vector3 out;
    qel::Vector3Cross(out, a, b);
    return out;
}

// The angle between two unit vectors.
float AngleBetween(const qel::Vector3& a, const qel::Vector3& b) {
    // Rounding can push the dot of two unit vectors slightly past 1, where acos gives NaN. A NaN
    // would compare false against every tolerance and let a bend pass, so the value is clamped.
    float c = qel::Vector3Dot(a, b);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    return std::acos(c);
}

// The rotation whose rows are the frame's axes.
qel::Quat FrameRotation(const qel::Vector3& x, const qel::Vector3& y, const qel::Vector3& z) {
    qel::Matrix4 m;
    const qel::Vector3* rows[3] = {&x, &y, &z};
    for (int32_t r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r]->x, m.m[r][1] = rows[r]->y, m.m[r][2] = rows[r]->z, m.m[r][3] = 0.0f;
    }
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    qel::QuatNormalize(q);
    return q;
}

qel::Quat InstanceRotation(const Instance* instance) {
    qel::Quat q;
    qel::QuatFromEuler(q, instance->rotation);
    return q;
}

const EnemyRouting* RoutingOf(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? &block->routing : nullptr;
}

// Without a routing the result is the zero vector, which Normalised rejects, so callers need no
// separate null test.
qel::Vector3 SegmentDirection(const Instance* instance, int32_t index) {
    const EnemyRouting* routing = RoutingOf(instance);
    return routing != nullptr ? routing->GetSegmentDirection(index) : qel::Vector3();
}

int32_t RouteCount(const Instance* instance) {
    const EnemyRouting* routing = RoutingOf(instance);
    return routing != nullptr ? routing->route.count : 0;
}

// A null record gives an unset reference, so a missing landing record is handled like a landing
// without an animation.
AnimRef AnimAt(const uint8_t* record, uint32_t offset) {
    AnimRef anim{0, kAnimRefNone};
    if (record != nullptr) std::memcpy(&anim, record + offset, sizeof anim);
    return anim;
}

// Mirrors the 8-byte pairs in the fall data. It is filled by memcpy and the pair index is scaled
// by 8, so its size and field order must not change.
struct DamagePair {
    float amount;
    int32_t type;
};

}  // namespace

bool ENEMY_FollowsSurface(const Instance* instance) {
    const auto* movement =
        ENEMY_FindComponentAs<EnemyMovementComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotMovement);
    return movement != nullptr && (movement->groundTilt != 0 || movement->surfaceAligned != 0);
}

// ---- entries ----

const JumpEntry* ENEMY_SelectJumpEntry(const qel::Vector3& takeOff, const qel::Vector3& landing, const void* moveDef,
                                       const Instance*) {
    const EnemyMoveDef* def = EnemyMoveDef::From(moveDef);
    if (def == nullptr) return nullptr;
    const qel::Vector3 d = qel::Vector3DiffXYZ(landing, takeOff);
    const float height = qel::Vector3Dot(d, kUp);
    const float horizontal = qel::Vector3Length(Without(d, kUp));
    // A straight-up jump has an infinite slope (NaN for no jump at all: no
    // level entry either way).
    const float slope = height / horizontal;
    // A climb of 2 over 8 has slope 0.25 and takes the level entry; a climb of 6 over 8 has 0.75
    // and goes on to the table.
    if (def->jumpLevel.InUse() && slope > -0.5f && slope < 0.5f) return &def->jumpLevel;
    // The default for when no table entry fits. Slope 0 with the level entry out of use, and NaN,
    // both land on the down entry. It is returned without an in-use test, so its animations still
    // have to be checked.
    const JumpEntry* chosen = slope > 0.0f ? &def->jumpUp : &def->jumpDown;
    const JumpEntry* table = def->JumpEntries();
    for (int32_t i = 0; i < def->jumpEntryCount; ++i) {
        const JumpEntry& e = table[i];
        if (e.heightMin < height && height < e.heightMax && e.InUse()) return &e;
    }
    return chosen;
}

float ENEMY_JumpGravity(const JumpEntry* entry) {
    if (entry == nullptr || !std::isfinite(entry->gravity) || !(entry->gravity < 0.0f)) return kEnemyJumpDefaultGravity;
    return entry->gravity;
}

float ENEMY_PlanJumpLaunch(qel::Vector3& outVelocity, const qel::Vector3& delta, float apex, float gravity) {
    outVelocity = qel::Vector3();
    // Entries store gravity as a negative number, while the formulas need its magnitude.
    const float g = std::fabs(gravity);
    if (!(g > 0.0f) || !std::isfinite(g)) return 0.0f;
    const float h = apex > 0.0f ? apex : 0.0f;
    // Time over the taller leg plus time over the apex leg; the sum is the same whichever comes
    // first. With g 2, apex 1 and dz 3 it is 2 + 1 = 3.
    const float t = std::sqrt(2.0f * (std::fabs(delta.z) + h) / g) + std::sqrt(2.0f * h / g);
    if (!(t > 0.0f) || !std::isfinite(t)) return 0.0f;
    // Only a climb adds to the launch speed. With g 2 and apex 1, dz 3 gives sqrt(2*2*4) = 4 and
    // dz -3 gives 2; after 3 time units these reach +3 and -3.
    const float rise = delta.z > 0.0f ? delta.z : 0.0f;
    outVelocity = qel::Vector3(delta.x / t, delta.y / t, std::sqrt(2.0f * g * (h + rise)), 0.0f);
    return t;
}

// ---- take-off and landing animations ----

void ENEMY_AlignJumpAnim(EnemyJumpAnimRequest& request, const Instance* instance, const qel::Vector3& target,
                         const qel::Vector3& normal, const qel::Vector3& reference) {
    qel::Vector3 m = reference;
    // A reference that points straight up or down has no flat part and is kept as it is.
    if (!ENEMY_FollowsSurface(instance)) {
        qel::Vector3 flat = Without(m, kUp);
        if (Normalised(flat)) m = flat;
    }
    // With normal +Z and reference -Y this gives X = +X, Y = +Y and Z = +Z, the identity. Z is
    // rebuilt from the other two, so the frame stays square even when the normal is not
    // perpendicular to the reference.
    qel::Vector3 x = Cross(normal, m);
    qel::Vector3 y = qel::Vector3ScaledXYZ(m, -1.0f);
    Normalised(x);
    Normalised(y);
    qel::Vector3 z = Cross(m, x);
    Normalised(z);
    request.alignment.mode = 3;
    request.alignment.position = qel::Vector3(target.x, target.y, target.z, 0.0f);
    request.alignment.orientation = FrameRotation(x, y, z);
    request.alignment.active = 1;
}

bool ENEMY_PrepareJumpAnim(EnemyJumpAnimRequest& request, const Instance* instance, const EnemyJumpData& data,
                           bool takeOff, bool continueRoute, bool allowFallback) {
    const EnemyMoveSpecialMoveSwitchData& jump = data.jump;
    const JumpEntry* entry = ENEMY_SelectJumpEntry(jump.linkStart, jump.linkEnd, jump.moveDef, instance);
    const int32_t start = jump.pointIndex;
    qel::Vector3 target, normal, d;
    int32_t i;
    if (takeOff) {
        target = jump.linkStart;
        normal = jump.startNormal;
        i = start;
        // The jump's direction within the starting surface, so height differences do not count as
        // a bend.
        d = Without(qel::Vector3DiffXYZ(jump.linkEnd, jump.linkStart), jump.startNormal);
    } else {
        // The point after the landing; one past the last point would be a
        // stale slot, so the last point stands in for it.
        const int32_t count = RouteCount(instance);
        // With 5 points, a link starting at 2 aims at point 4, and one starting at 3 would aim at
        // 5 and is held at 4. An empty route gives -1, and the link's end is used instead.
        int32_t index = start + 2 < count ? start + 2 : count - 1;
        const EnemyRouting* routing = RoutingOf(instance);
        target = routing != nullptr && index >= 0 ? routing->route.points[index] : jump.linkEnd;
        normal = jump.endNormal;
        i = start + 2;
        d = SegmentDirection(instance, start + 1);
    }
    // The segment leading into point i. The first point has none before it, so the enemy's own
    // facing serves.
    qel::Vector3 m = i < 1 ? ENEMY_LocalToWorld(instance, kForward) : SegmentDirection(instance, i - 1);
    const uint8_t* landing = entry != nullptr && !entry->landing.IsNull() ? entry->landing.Get() : nullptr;
    const AnimRef candidate = entry == nullptr ? AnimRef{0, kAnimRefNone} : takeOff ? entry->takeOff : AnimAt(landing, 0);
    const AnimRef fallback = entry == nullptr ? AnimRef{0, kAnimRefNone}
                             : takeOff       ? entry->takeOffAlternate
                                             : AnimAt(landing, kJumpLandingAlternate);
    // Each refusal ends here. The fallback animation wins if set; without it and without
    // `allowFallback` the request's animation stays as the caller left it.
    auto fail = [&]() {
        if (fallback.IsSet()) request.anim = fallback;
        else if (allowFallback) request.anim = candidate;
        return false;
    };
    if (!candidate.IsSet()) return fail();
    if (qel::Vector3Dot(m, qel::Vector3DiffXYZ(target, instance->position)) < 0.0f) return fail();
    if (continueRoute) {
        if (!Normalised(d)) return fail();
        // Without a usable approach direction there is nothing to compare, so the outgoing
        // direction is adopted and the angle limits are skipped.
        if (!Normalised(m)) {
            m = d;
        } else {
            const float tolerance = (takeOff ? entry->takeOffToleranceDegrees : entry->landingToleranceDegrees) * kDegrees;
            if (AngleBetween(d, m) >= tolerance) return fail();
            if (!takeOff) {
                // A landing must also flow out of the jump itself, so the link's segment is
                // compared with the segment after it.
                qel::Vector3 link = SegmentDirection(instance, start);
                if (Normalised(link) && AngleBetween(link, d) >= entry->bendToleranceDegrees * kDegrees) return fail();
            }
        }
    }
    request.anim = candidate.IsSet() ? candidate : (allowFallback ? fallback : candidate);
    if (!takeOff) {
        if (!request.anim.IsSet()) return true;
        qel::Vector3 root;
        INSTANCE_GetAnimRootMotion(root, instance, request.anim.id);
        // Alignment happens only if the animation's own root motion can cover the distance to the
        // target; otherwise it plays unaligned and still counts as success. Both sides are
        // squared, which saves the roots.
        const float reach = qel::Vector3LengthSquared(root);
        if (qel::Vector3LengthSquared(qel::Vector3DiffXYZ(target, instance->position)) > reach) return true;
    }
    ENEMY_AlignJumpAnim(request, instance, target, normal, m);
    return true;
}

// ---- landing rotation ----

qel::Quat ENEMY_ComputeLandingRotation(const Instance* instance, const JumpEntry* entry, const qel::Vector3& takeOff,
                                       const qel::Vector3& landing, const qel::Vector3& landingNormal,
                                       int32_t startIndex) {
    qel::Vector3 up = kUp;
    if (ENEMY_FollowsSurface(instance)) {
        up = landingNormal;
        if (!Normalised(up)) up = kUp;
    }
    const qel::Vector3 d = qel::Vector3DiffXYZ(landing, takeOff);
    const float length = qel::Vector3Length(d);
    const qel::Quat current = InstanceRotation(instance);
    // A cosine of 0.99 is about 8 degrees. A zero-length jump passes as well (0 >= 0), so it never
    // reaches the cross product below. A drop straight down does not pass.
    if (qel::Vector3Dot(d, up) >= 0.99f * length) {
        qel::Quat turn;
        qel::QuatFromTwoVectors(turn, qel::QuatRotated(current, kUp), up);
        return qel::QuatProduct(turn, current);
    }
    qel::Vector3 w = d;
    qel::Vector3 after = SegmentDirection(instance, startIndex + 1);
    qel::Vector3 along = d;
    // The null test must stay first because the tolerance is read from the entry. If any part
    // fails, the jump's own direction is kept.
    if (entry != nullptr && Normalised(after) && Normalised(along) &&
        AngleBetween(after, along) <= entry->bendToleranceDegrees * kDegrees)
        w = after;
    qel::Vector3 x = Cross(up, w);
    // A direction parallel to up, such as a vertical drop, leaves no facing to build, so the enemy
    // keeps its rotation.
    if (!Normalised(x)) return current;
    const qel::Vector3 y = Cross(up, x);
    return FrameRotation(x, y, up);
}

// ---- hits ----

void ENEMY_JumpHitDamageWith(Instance* instance, const uint8_t* fallData, const uint8_t* exceptions,
                             uint32_t exceptionCount, Instance* victim, const qel::Vector3& takeOff,
                             const qel::Vector3& landing) {
    if (fallData == nullptr || victim == nullptr) return;
    const bool rising = qel::Vector3Dot(qel::Vector3DiffXYZ(landing, takeOff), kUp) > 0.0f;
    // A rising jump that uses the third pair reads at 24 + 8 * 2 = 40 bytes into the fall data.
    const uint8_t* block = fallData + (rising ? 24 : 48);
    int32_t pair;
    if (victim->flags & kInstanceFlagTakesJumpHits) {
        pair = 0;
    } else if (INSTANCE_GetObjectClassFlags(victim) & kClassFlagJumpHitVictim) {
        const auto id = static_cast<uint32_t>(INSTANCE_Query(victim, kQueryDamageClass));
        // Assume the third pair until the victim's id turns up in the list; a null list leaves it
        // so.
        pair = 2;
        for (uint32_t k = 0; exceptions != nullptr && k < exceptionCount; ++k) {
            uint32_t word;
            std::memcpy(&word, exceptions + 12 * k + 4, sizeof word);
            if (word == id) {
                pair = 1;
                break;
            }
        }
    } else {
        return;
    }
    DamagePair damage;
    std::memcpy(&damage, block + 8 * pair, sizeof damage);
    // Written as a negated comparison so that NaN is refused along with negative amounts. Zero
    // still goes through as a hit.
    if (!(damage.amount >= 0.0f)) return;
    ENEMY_DealDamage(instance, victim, damage.amount, damage.type, 0.0f, qel::Vector3(), 0.0f, false);
}

void ENEMY_JumpHitDamage(Instance* instance, const EnemyContactMessage& hit, const qel::Vector3& takeOff,
                         const qel::Vector3& landing) {
    // The fall data's damage-exception list has no place in its record yet:
    // every victim of the class that takes jump hits gets the third pair.
    const auto* fall =
        ENEMY_FindComponentAs<EnemyFallComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotFall);
    ENEMY_JumpHitDamageWith(instance, fall != nullptr ? fall->stateData : nullptr, nullptr, 0, hit.instance, takeOff,
                            landing);
}
