/*
 * Applies an attack in two passes: first the active instances are tested against the volumes and
 * hits go to their health components, then volumes with a positive radius run an area effect
 * whether or not they hit anything. ApplyAttackRecord is the data-driven way in: it turns an
 * object's record into temporary volumes and hands them on as an Attack. The kills counted in the
 * first pass decide the achievement at the end. Nothing is kept between calls.
 */
#include "game/combat/attack_hit_volumes.h"

#include <vector>

#include "core/containers/scratch.h"
#include "core/math/geometry.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_message.h"
#include "net/packets.h"
#include "objects/family/area_effect.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "objects/uber/uber_object.h"
#include "physics/body_range.h"
#include "physics/physics_model.h"

namespace {

constexpr uint32_t kInstancePlayer = 0x8;
// One bit with three effects here: volumes can choose to pass over targets that carry it, deaths
// of such targets count as kills, and they get no hit reaction message.
constexpr uint8_t kObjectDataCountsKills = 0x4;

bool HasDataFlag(const Instance* instance, uint8_t flag) {
    return instance->objectData != nullptr && (static_cast<const ObjectData*>(instance->objectData)->flags & flag) != 0;
}

bool IsPhysicsObject(const Instance* instance) {
    return instance != nullptr && (instance->flags2 & kInstanceFlag2PhysicsObject) != 0;
}

bool IsIgnored(const Attack& attack, const Instance* instance) {
    for (int32_t i = 0; i < attack.ignoredCount; ++i)
        if (attack.ignored[i].Get() == instance) return true;
    return false;
}

bool VolumeHits(const Instance* target, const qel::Vector3& centre, const AttackHitVolume& volume,
                qel::Vector3& direction) {
    const qel::RangeLimits range{volume.radius, 0.0f};
    // The test shape is picked in order: the physics model, then the physics proxy, then the bare
    // position. A physics object without a model falls through to the later tests.
    if (const PhysicsModel* model = IsPhysicsObject(target) ? PHYSICS_GetInstanceModel(target) : nullptr)
        return qel::PhysicsModelPointInRange(*model, centre, range, &direction);
    if (target->physicsProxy != nullptr) return qel::BodyPointInRange(*target->physicsProxy, centre, range, &direction);
    return qel::PointInRange(target->position, centre, range, &direction);
}

}  // namespace

void ApplyAttackHitVolumes(const Attack& attack) {
    Instance* attacker = attack.attacker.Get();
    Instance* source = attack.second.Get() != nullptr ? attack.second.Get() : attacker;
    int32_t kills = 0;
    for (Instance* target = INSTANCE_FirstActive(); target != nullptr; target = INSTANCE_NextActive(target)) {
        if (target == attacker || IsIgnored(attack, target)) continue;
        for (int32_t v = 0; v < attack.volumeCount; ++v) {
            const AttackHitVolume& volume = attack.volumes[v];
            if ((volume.flags & kHitVolumeSkipPlayers) != 0 && (target->flags & kInstancePlayer) != 0) continue;
            if ((volume.flags & kHitVolumeSkipFlaggedData) != 0 && HasDataFlag(target, kObjectDataCountsKills)) continue;
            qel::Vector3 centre, direction;
            AttackVolumeCenter(centre, attack.attacker, volume);
            if (!VolumeHits(target, centre, volume, direction)) continue;
            // One physics object striking another credits the struck section
            // with the attacker.
            if (IsPhysicsObject(attacker) && IsPhysicsObject(target)) {
                if (UberObjectSection* section = GetUberObjectSection(target)) section->dibs.Set(attacker);
            }

            // Only a volume with a non-zero offset pushes: without one, force, angle and impact
            // keep their defaults and no reaction message is posted below.
            const bool withForce = !qel::Vector3IsZero(volume.offset);
            // A fresh record per volume, so one target may be hit by several volumes of the same
            // attack. Once the first has landed, others equal in amount and type are dropped by
            // TakeDamage's repeat check.
            qel::DamageInfo damage;
            damage.amount = volume.amount;
            damage.damageType = volume.damageType;
            damage.source = source;
            if (withForce) {
                damage.force = qel::Vector3(-direction.x, -direction.y, -direction.z, 0.0f);
                damage.impactAngle = qel::Vector3ToYaw(damage.force);
                damage.impact = attacker;
                damage.hit = volume.offset;
            }
            if (qel::HealthComponent* health = target->health) {
                // A target already dead before this hit is no new kill.
                const bool wasAlive = health->m_health > 0;
                // TakeDamage can return without writing result, for example on a repeated hit, and
                // the default 0 would then pass for a kill. Starting from the current health, a
                // dropped hit on a target with 50 left reads 50.
                damage.result = health->m_health;
                health->TakeDamage(damage, nullptr);
                if (wasAlive && HasDataFlag(target, kObjectDataCountsKills) && damage.result <= 0) ++kills;
            }
            // Posted even when the target has no health component or refused the damage, since the
            // test looks only at the volume and the target's flags.
            if (withForce && !HasDataFlag(target, kObjectDataCountsKills) && (target->flags & kInstancePlayer) == 0) {
                auto* data = static_cast<HitReactionData*>(qel::ScratchRing_Alloc((sizeof(HitReactionData) + 15) & ~size_t{15}));
                *data = HitReactionData{source, volume.offset, damage.impactAngle, damage.damageType};
                INSTANCE_PostMessage(target, kMessageHitReaction, reinterpret_cast<uintptr_t>(data));
            }
        }
    }
    for (int32_t v = 0; v < attack.volumeCount; ++v) {
        const AttackHitVolume& volume = attack.volumes[v];
        // Written as a negated comparison so a NaN radius is skipped along with zero and negative
        // ones.
        if (!(volume.radius > 0.0f)) continue;
        qel::Vector3 centre;
        AttackVolumeCenter(centre, attack.attacker, volume);
        ApplyAreaEffect(attacker, centre, volume.extent, volume.radius, volume.amount, 0,
                        (volume.flags & kHitVolumeAreaKind1) != 0 ? 1 : 9);
    }
    if (kills > 2) ACHIEVEMENT_GiveAchievement(attacker, kAchievementMultiKill);
}

void ApplyAttackRecord(Instance* attacker, const ObjectAttackRecord* record) {
    ApplyAttackRecord(attacker, record, nullptr);
}

void ApplyAttackRecord(Instance* attacker, const ObjectAttackRecord* record, Instance* instigator) {
    if (attacker == nullptr || record == nullptr) return;
    const ObjectAttackVolumeRecord* volumes = record->volumes.Get();
    // A record without volumes gives an empty vector, and both passes then do nothing. The vector
    // owns what attack.volumes points to, so it must outlive the call below.
    std::vector<AttackHitVolume> hit(volumes != nullptr ? record->volumeCount : 0);
    for (size_t i = 0; i < hit.size(); ++i) {
        const ObjectAttackVolumeRecord& v = volumes[i];
        AttackHitVolume& h = hit[i];
        h.amount = v.amount;
        h.extent = v.extent;
        h.damageType = v.damageType;
        h.offset = qel::Vector3(v.offset[0], v.offset[1], v.offset[2]);
        h.radius = v.radius;
        h.flags = v.flags;
        h.reference.kind = v.referenceKind;
        h.reference.index = v.referenceIndex;
        h.localOffset = qel::Vector3(v.localOffset[0], v.localOffset[1], v.localOffset[2]);
        h.worldOffset = qel::Vector3(v.worldOffset[0], v.worldOffset[1], v.worldOffset[2]);
    }
    Attack attack;
    attack.attacker.Set(attacker);
    attack.second.Set(instigator);
    attack.volumes = hit.data();
    attack.volumeCount = static_cast<int32_t>(hit.size());
    ApplyAttackHitVolumes(attack);
}
