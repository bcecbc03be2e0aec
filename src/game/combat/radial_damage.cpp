/*
 * Deals area damage around a source by walking the active instances and measuring each one's
 * distance. Damage falls off linearly from the maximum at the inner radius to the minimum at the
 * outer one, and is handed to the health component of each instance hit. After the walk an
 * optional impulse is sent out, using the last damage worked out on the way.
 */
#include "game/combat/radial_damage.h"

#include <algorithm>
#include <cmath>

#include "core/math/vector.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/radial_blast.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

namespace {

using qel::Vector3;

// Where an instance is measured from: the closest point of its proxy
// geometry, else its position; the one the source hangs on at the source.
Vector3 ReferencePoint(const Instance* instance, const Instance* source) {
    // Puts the carrier at distance 0. With an inner radius of 0 it takes the full damage; with a
    // larger one it falls inside the spared core unless it is the direct hit.
    if (source->attachment.parentInstance == instance) return source->position;
    if (instance->physicsProxy != nullptr && instance->physicsProxy->geometry != nullptr) {
        Vector3 point, normal;
        instance->physicsProxy->geometry->ClosestPoint(point, normal, source->position);
        return point;
    }
    return instance->position;
}

float DistanceSquared(const Vector3& delta, int16_t verticalLimit) {
    // A positive limit turns the sphere into an upright cylinder: height is left out here and
    // tested on its own. A delta of (3, 4, 12) gives 25 with a limit and 169 without.
    return verticalLimit > 0 ? delta.x * delta.x + delta.y * delta.y : qel::Vector3LengthSquared(delta);
}

bool IsPlayer(const Instance* instance) { return INSTANCE_GetPlayer(instance) != nullptr || (instance->flags & kInstanceFlagPlayer); }

// A carryable this player holds does not hurt it.
bool HeldBy(const Instance* source, const Instance* player) {
    // An id of 0 is ruled out first, or it would match a player whose heldID is 0.
    return INSTANCE_HasFamily(source, kFamilyCarryable) && source->introUniqueID != 0 &&
           player->attachment.heldID == source->introUniqueID;
}

}  // namespace

void ApplyRadialDamageAndImpulse(Instance* source, float maxDamage, float outerRadius, int16_t verticalLimit,
                                 int16_t impulse, Instance* directHit, Instance* damageSource, int32_t damageType,
                                 float minDamage, float innerRadius, Instance* excluded) {
    // Written as a negated comparison so that a NaN damage is refused too.
    if (source == nullptr || !(maxDamage > 0.0f)) return;
    float lastDamage = 0.0f;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i == source || i == excluded) continue;
        Vector3 delta = source->position - ReferencePoint(i, source);
        delta.w = 0.0f;
        float d2 = DistanceSquared(delta, verticalLimit);
        // Squares are compared, which saves a root for instances out of range. The inner edge
        // counts as inside, the outer one does not.
        bool inside = innerRadius * innerRadius <= d2 && d2 < outerRadius * outerRadius &&
                      (verticalLimit <= 0 || std::fabs(delta.z) < static_cast<float>(verticalLimit));
        if (i == directHit) {
            // A direct hit counts whatever its distance or height, but the source and the excluded
            // instance were already skipped above.
            inside = true;
            delta = Vector3(-source->motion[kInstanceMotionVelocity], -source->motion[kInstanceMotionVelocity + 1],
                            -source->motion[kInstanceMotionVelocity + 2], 0.0f);
            d2 = DistanceSquared(delta, verticalLimit);
        }
        if (!inside) continue;
        // No fall-off band (outer not beyond inner): the full damage.
        const float span = outerRadius - innerRadius;
        // With radii 2 and 10 and a distance of 4, u is 1 - 2/8 = 0.75; damage from 20 to 100 then
        // comes to 20 + 80 x 0.75 = 80.
        const float u = span > 0.0f ? 1.0f - (std::sqrt(d2) - innerRadius) / span : 1.0f;
        float damage = minDamage + (maxDamage - minDamage) * u;
        // Below 0 it would heal.
        if (!(damage > 0.0f)) damage = 0.0f;
        // Recorded before the health test, so an instance that cannot be hurt also sets the value
        // the impulse uses.
        lastDamage = damage;
        if (i->health == nullptr) continue;
        if (IsPlayer(i) && HeldBy(source, i)) continue;
        qel::DamageInfo info;
        // The fraction is cut off, so 80.9 deals 80.
        info.amount = static_cast<int32_t>(damage);
        info.damageType = damageType;
        // A player is told the source itself and where it was; for others damageSource, when
        // given, takes the blame.
        if (IsPlayer(i)) {
            info.hit = source->position;
            info.source = source;
        } else {
            info.source = damageSource != nullptr ? damageSource : source;
        }
        i->health->TakeDamage(info, nullptr);
    }
    if (impulse > 0)
        RadialBlast(source, source->position, outerRadius, static_cast<float>(impulse), lastDamage, 0, 1);
}
