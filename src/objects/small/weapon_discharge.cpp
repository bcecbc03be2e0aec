// One discharge of a weapon: the ammunition entry it fires, its pellets as
// hitscan rays, projectiles or shapes, and what a ray's hit does.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/objects/weapon_ammo_table.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_support.h"
#include "game/player/player_targeting.h"
#include "input/input_action_map.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_collision_shapes.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "objects/family/family_queries.h"
#include "objects/family/launch_aim.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_birth.h"
#include "objects/family/projectile_damage.h"
#include "objects/family/projectile_data.h"
#include "objects/small/weapon_fire.h"
#include "objects/small/weapon_object.h"
#include "objects/small/weapon_record.h"
#include "objects/small/weapon_shot.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "script/script_caller.h"
#include "script/script_hooks.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr int16_t kFamilyWater = 33;
// A weapon that answers this query with nonzero sends its ray on through water.
constexpr int32_t kQueryAlternate = 56;
constexpr int32_t kQueryProjectileData = 59;
constexpr int32_t kQueryScriptEventData = 249;
constexpr int32_t kShapeClass = 13;
constexpr uint8_t kShapeFlag = 1;
constexpr uint8_t kShapeLastFlag = 0;
constexpr uint8_t kShapeGroup = 9;
constexpr uint32_t kShotObjectWide = 0x800;
// An owner with this bit gets the same check as a player: whether something stands between its
// position and the muzzle.
constexpr uint32_t kOwnerCastsBlockedStart = 0x4;   // the owner's object word
constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr float kAimReach = 1000.0f;

Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The weapon's family data and how many bytes of it the object holds.
const uint8_t* WeaponData(const Instance* weapon, uint32_t* size) {
    // The size is written just when the result is not null, so callers start it at 0.
    const uint8_t* base = WEAPON_ObjectBytes(weapon, 0, 0);
    if (base == nullptr) return nullptr;
    // Counted from the family data to the end of the object's data: 1000 bytes with the family
    // data at 200 leave 800.
    const auto* begin = static_cast<const uint8_t*>(weapon->object->objectData);
    *size = weapon->object->dataSize - static_cast<uint32_t>(base - begin);
    return base;
}

// A network controller alone does not make an instance remote; one that also has a local
// controller is driven here.
bool HasRemoteController(const Instance* instance) {
    return instance != nullptr && instance->netController != nullptr && instance->localController == nullptr;
}

// The first row of the root bone's matrix, which is the weapon's own x axis in the world. Without
// bone matrices it is built from the rotation.
Vector3 FirstAxis(const Instance* weapon) {
    qel::Matrix4 m;
    if (weapon->boneMatrices != nullptr)
        m = weapon->boneMatrices[0];
    else
        qel::Matrix4BuildRotationZYX(m, weapon->rotation);
    return Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
}

// The offset counts bytes from the start of the definition and must leave four bytes before its
// end. Copying avoids reading a float through a pointer of another type.
float ReadFloat(const WeaponShotDefinition& shot, uint32_t at) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&shot) + at, 4);
    return v;
}

// Reads the definition's own bytes under a second layout, from the first byte on, so
// WeaponShotExtras must not grow larger than the definition.
WeaponShotExtras Extras(const WeaponShotDefinition& shot) {
    WeaponShotExtras e;
    std::memcpy(&e, &shot, sizeof e);
    return e;
}

uint16_t ImpactObject(const WeaponShotDefinition& shot) {
    uint16_t id;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(&shot) + kShotImpactObject, 2);
    return id;
}

// One frame of the target's motion: its body's velocity, else the way its
// root bone went over the last frame.
Vector3 TargetVelocity(const Instance* target) {
    if (const auto* body = static_cast<const Body*>(target->rigidBody)) return body->GetLinearVelocity();
    // The negated test also catches a NaN frame time, so a paused or broken frame gives zero
    // velocity and no division.
    if (target->boneMatrices == nullptr || target->prevBoneMatrices == nullptr || !(gGT.frameTime > 0.0f))
        return Vector3();
    const qel::Matrix4& now = target->boneMatrices[0];
    const qel::Matrix4& before = target->prevBoneMatrices[0];
    // The result is per second, because the caller multiplies by the frame time again: 0.5 units
    // in 0.02 s gives 25.
    const float k = 1.0f / gGT.frameTime;
    return Vector3((now.m[3][0] - before.m[3][0]) * k, (now.m[3][1] - before.m[3][1]) * k,
                   (now.m[3][2] - before.m[3][2]) * k);
}

void TraceShot(const Instance* weapon, int32_t type, int32_t pellet, float angle, const HitscanQuery* query) {
    if (!qel::TraceEnabled("shot")) return;
    char hit[64] = "-";
    char material[16] = "-";
    if (query != nullptr && query->hit) {
        std::snprintf(hit, sizeof hit, "%.1f %.1f %.1f", query->hitPoint.x, query->hitPoint.y, query->hitPoint.z);
        if (query->surfaceIndex >= 0) std::snprintf(material, sizeof material, "%d", query->surfaceIndex);
    }
    qel::TracePrint("shot", "pass %u weapon %u type %d pellet %d angle %.1f hit %s material %s", gMainLoopPass,
                    weapon->introUniqueID, type, pellet, angle, hit, material);
}

// Runs the probe of a query and copies what it found back.
bool Probe(HitscanQuery& q, Instance* ignore, float maxLength) {
    // The probe may move the end of the ray, and the moved end is copied back. A caller that needs
    // the end it asked for has to save it first.
    ShotProbe probe;
    probe.start = q.start;
    probe.end = q.end;
    probe.mask = q.flags;
    probe.maxLength = maxLength;
    probe.ignore = ignore;
    q.hit = SHOT_Probe(probe);
    q.end = probe.end;
    q.hitPoint = probe.hitPoint;
    q.hitNormal = probe.hitNormal;
    q.direction = probe.direction;
    // A miss clears the instance and the surface, while the point, normal and direction are still
    // taken from the probe.
    q.hitInstance = q.hit ? probe.hitInstance : nullptr;
    q.surfaceIndex = q.hit ? probe.materialB : -1;
    return q.hit;
}

// A player the ray strikes may turn it aside (its projectile reaction): the
// ray's way mirrored in the surface normal the reaction gives.
void OfferDeflection(HitscanQuery& q, Instance* shooter) {
    // A part attached to something stands for its parent, so a hit on an object a player carries
    // reaches that player.
    Instance* hit = q.hitInstance;
    if (hit != nullptr && (hit->flags & kInstanceFlagAttachedPart) && hit->attachment.parentInstance != nullptr)
        hit = hit->attachment.parentInstance;
    Player* player = hit != nullptr ? INSTANCE_GetPlayer(hit) : nullptr;
    if (player == nullptr) return;
    ProjectileReaction reaction;
    reaction.Init();
    reaction.shooter = shooter;
    reaction.vectors[0] = Vector4(q.hitPoint);
    Vector4 n(0.0f, 0.0f, 0.0f, 0.0f);
    if (!player->ReactToProjectile(reaction, n)) return;
    const Vector3& d = q.direction;
    // Mirrors the way in the surface: direction (1, 0, -1) and normal (0, 0, 1) give k = -2 and
    // the deflection (1, 0, 1). This holds for a normal of length one. Without a reaction the
    // function has returned above and the deflection keeps its earlier value.
    const float k = 2.0f * (d.x * n.x + d.y * n.y + d.z * n.z);
    q.deflection = Vector3(d.x - k * n.x, d.y - k * n.y, d.z - k * n.z);
}

// Both sides need a script, or neither is told. The hit one's script is called first, and both get
// the same arguments in the same order, so a script has to compare itself with them to know its
// side.
void CallScriptEvents(Instance* shooter, Instance* hit) {
    qel::ScriptObject* hitScript = hit->scriptObject;
    qel::ScriptObject* shooterScript = shooter->scriptObject;
    if (hitScript == nullptr || shooterScript == nullptr) return;
    const auto hitData = static_cast<int32_t>(INSTANCE_Query(hit, kQueryScriptEventData));
    const auto shooterData = static_cast<uint32_t>(INSTANCE_Query(shooter, kQueryScriptEventData));
    const auto buffer = qel::Ref32<void>::FromOffset(shooterData);
    qel::ScriptCaller(hitScript).CallInstanceEvent(hitScript, shooterScript, hitData, buffer);
    qel::ScriptCaller(shooterScript).CallInstanceEvent(hitScript, shooterScript, hitData, buffer);
}

// What a hit does: damage (not to the shooter), the push, both scripts told,
// the impact object, and the script hooks for a shot that is not a spear.
void ApplyHit(const WeaponShotDefinition& shot, FireRequest& r, HitscanQuery& q, float range, bool spear) {
    Instance* shooter = r.shooter.Get();
    Instance* weapon = r.weapon.Get();
    // Measured from the start of this ray. A continued ray starts at the earlier hit, so its
    // distance for the damage begins again at zero there.
    const Vector3 way = q.hitPoint - q.start;
    q.damage = WEAPON_HitscanDamage(shot, r, range, way.x * way.x + way.y * way.y + way.z * way.z, q.continuation);
    // The change to the parent stays in this local; the query keeps the part that was struck, and
    // the hit log later names that part.
    Instance* hit = q.hitInstance;
    if (hit != nullptr && (hit->flags & kInstanceFlagAttachedPart) && hit->attachment.parentInstance != nullptr)
        hit = hit->attachment.parentInstance;
    const float push = ReadFloat(shot, kShotPush);
    if (hit != nullptr) {
        if (q.damage > 0.0f && hit->health != nullptr && hit != shooter) {
            qel::DamageInfo damage;
            // Damage is cut to whole points, so 12.9 arrives as 12.
            damage.amount = static_cast<int32_t>(q.damage);
            damage.hit = q.hitPoint;
            damage.force = q.direction * push;
            damage.source = shooter;
            damage.second = weapon;
            hit->health->TakeDamage(damage, nullptr);
        }
        // The push does not depend on damage: a shot that hurts nothing, or strikes its own
        // shooter, still moves the body.
        if (auto* body = static_cast<Body*>(hit->rigidBody); body != nullptr && push != 0.0f)
            body->ApplyImpulseAtPoint(q.direction * push, q.hitPoint);
        if (shooter != nullptr) CallScriptEvents(shooter, hit);
    }
    // Outside the instance test, so a hit on bare world geometry also leaves its impact object. An
    // id of 0 means the shot has none.
    if (const uint16_t impact = ImpactObject(shot); impact != 0 && weapon != nullptr) {
        ShotProbe placed;
        placed.hitPoint = q.hitPoint;
        placed.hitNormal = q.hitNormal;
        // An unknown surface of -1 becomes 0 here; cast straight to a byte it would read 255.
        placed.materialB = static_cast<uint8_t>(q.surfaceIndex > 0 ? q.surfaceIndex : 0);
        SHOT_SpawnImpact(weapon, placed, impact);
    }
    if (q.surfaceIndex >= 0 && !spear)
        SCRIPTHOOK_BroadcastHit(static_cast<uint32_t>(q.surfaceIndex), q.zone, SCRIPTHOOK_FloatWord(q.damage), 0);
}

// The new ray runs from the hit to the end first asked for, with the same mask and zone. The
// continuation mark selects the second pair of damage values, and a deflection is not carried
// over.
HitscanQuery Continue(const HitscanQuery& from, const Vector3& end) {
    HitscanQuery next;
    next.start = from.hitPoint;
    next.end = end;
    next.flags = from.flags;
    next.zone = from.zone;
    next.continuation = true;
    return next;
}

void FireHitscanPellet(Instance* w, FireRequest& r, const WeaponShotDefinition& shot, const uint8_t* descriptor,
                       const Vector3& muzzle, int32_t pellet, int32_t pellets) {
    HitscanQuery q;
    q.start = muzzle;
    // The aim is stored as an offset from the origin, so their sum is the point in the world.
    Vector3 aim = V3(r.origin) + V3(r.aimOffset);
    // The first pellet of a spread shot flies true; the others scatter.
    if (!(pellets > 1 && pellet == 0)) SHOT_SpreadAim(q.start, aim, r.spread);
    q.end = aim;
    Instance* owner = w->attachment.parentInstance;
    if (owner != nullptr &&
        (INSTANCE_GetPlayer(owner) != nullptr || (INSTANCE_ObjectWord(owner) & kOwnerCastsBlockedStart) != 0)) {
        CollisionHit blocked;
        // A muzzle pushed through a wall would otherwise fire from its far side. The ray then
        // starts at the owner's position and keeps its end, so the wall can stop it.
        if (CollisionRayCast(kHitscanBlockedStartMask, owner->position, q.start, blocked, owner)) q.start = owner->position;
    }
    WEAPON_FireHitscan(shot, descriptor, &r, &q);
    // Read after the call, because WEAPON_FireHitscan writes the result back into the query.
    if (Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr) player->lastShotHit = q.hitPoint;
    TraceShot(w, kShotFireHitscan, pellet, 0.0f, &q);
}

void FireProjectilePellet(Instance* w, FireRequest& r, const WeaponShotDefinition& shot, int32_t pellet) {
    const WeaponShotExtras extras = Extras(shot);
    Vector4 launch;
    INSTANCE_GetLaunchPoint(&launch, w, extras.launchBone);
    float angle = 0.0f;
    if (r.originFromMuzzle) {
        const Vector4 aim(r.origin.x + r.aimOffset.x, r.origin.y + r.aimOffset.y, r.origin.z + r.aimOffset.z, 0.0f);
        // Spread needs an origin taken from the muzzle. Mode 0 scatters each pellet at random; the
        // other modes turn the pellet by its number and return the angle for the trace.
        if (shot.spreadMode == 0 && r.spread > 0.0f) {
            Vector3 jittered = V3(aim);
            SHOT_SpreadAim(V3(r.origin), jittered, r.spread);
            // The scattered point goes back to an offset from the origin, the form in which the
            // launch reads it. WEAPON_Fire restores the offset before the next pellet.
            r.aimOffset = Vector4(jittered.x - r.origin.x, jittered.y - r.origin.y, jittered.z - r.origin.z, 0.0f);
        } else if (shot.spreadMode != 0) {
            angle = WEAPON_ApplySpread(w, &r, shot, &launch, &aim, pellet);
        }
    }
    const float speed = WEAPON_ShotSpeed(shot);
    // One draw fills the three speeds, so a random speed is the same in each of them.
    r.speed[0] = r.speed[1] = r.speed[2] = speed;
    TraceShot(w, kShotFireProjectile, pellet, angle, nullptr);
    PROJECTILE_LaunchFromWeapon(w, &r, shot.objectId, extras.launchBone, launch, nullptr, nullptr);
}

void FireShapes(Instance* w, WeaponRecord* record, const uint8_t* descriptor, int32_t pellet) {
    TraceShot(w, kShotFireShapes, pellet, 0.0f, nullptr);
    // A weapon holds one shape at a time: the second pellet finds the list filled and adds nothing
    // until the list is emptied elsewhere.
    if (!record->shapes.IsEmpty() || descriptor == nullptr) return;
    // This works because the descriptor points into the shot object's data. With the descriptor at
    // byte 60, a block of 40 bytes needs at least 100 bytes of data.
    const uint32_t at = static_cast<uint32_t>(descriptor - record->shotObject);
    if (record->shotObjectSize < at + sizeof(WeaponShotShapeBlock)) return;
    WeaponShotShapeBlock block;
    std::memcpy(&block, descriptor, sizeof block);
    const ShapeDef def{block.shapeKind, block.shapeSize[0], block.shapeSize[1], block.shapeSize[2]};
    Vector4 offset(block.offset[0], block.offset[1], block.offset[2], 0.0f);
    // The offset names the shape's end; its centre lies one radius (half the
    // capsule's length) below.
    if (def.kind == 1) offset.y -= def.a;
    // With b = 2, an offset height of 5 puts the centre at 4.
    if (def.kind == 2) offset.y -= 0.5f * def.b;
    qel::Quat rotation;
    qel::QuatFromEuler(rotation, Vector3(block.euler[0] * kDegrees, block.euler[1] * kDegrees, block.euler[2] * kDegrees));
    // Rounded down, so -0.5 gives bone -1, where a plain cast would give bone 0.
    const auto bone = static_cast<int16_t>(std::floor(block.bone));
    Geometry* g = INSTANCE_CreateCollisionShape(static_cast<uint8_t>(block.word), &def, &offset, &rotation, w, kShapeFlag,
                                                kShapeClass, kShapeLastFlag, kShapeGroup, 1.0f, bone);
    // A shape that could not be made leaves the list empty, so the next pellet tries again.
    if (g != nullptr) record->shapes.Append(g);
}

}  // namespace

// Walks the object tracker and lets the first loaded entry with this id decide. If that entry's
// family data lies outside its bytes, the answer is null and the search does not go on.
const uint8_t* WEAPON_LoadedObjectFamilyData(int32_t objectId, uint32_t* size) {
    for (int32_t i = 0; i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry* e = ObjectTracker_GetEntry(i);
        if (e == nullptr || e->state != kObjectStateLoaded || e->objectId != objectId || e->objectData == nullptr) continue;
        const auto* def = static_cast<const ObjectDefinition*>(e->objectData);
        const auto* begin = static_cast<const uint8_t*>(e->objectData);
        const auto* family = reinterpret_cast<const uint8_t*>(def->familyData.Get());
        // Family data right at the end of the object passes this test with a size of 0, so callers
        // must check the size before they read.
        if (family == nullptr || family < begin || static_cast<uint64_t>(family - begin) > e->dataSize) return nullptr;
        if (size != nullptr) *size = e->dataSize - static_cast<uint32_t>(family - begin);
        return family;
    }
    return nullptr;
}

// Picks which ammunition entry the weapon fires now and gives its shots as an address inside the
// weapon's object data. False means there is nothing to fire, and the outputs are not to be used.
bool WEAPON_SelectAmmoEntry(Instance* weapon, int32_t* count, const uint8_t** shots) {
    const WeaponRecord* record = WEAPON_GetRecord(weapon);
    uint32_t size = 0;
    // A table that WEAPON_CheckAmmunition has refused is not read at all.
    const uint8_t* data = record != nullptr && !record->ammoRefused ? WeaponData(weapon, &size) : nullptr;
    if (data == nullptr) return false;
    WeaponAmmoRow rows[kWeaponAmmoMaxRows];
    const int32_t n = WEAPON_AmmoRows(data, size, rows, kWeaponAmmoMaxRows);
    // A weapon without requirement rows fires entry 0.
    int32_t entry = 0;
    if (n > 0) {
        AmmoRequirementRow native[kWeaponAmmoMaxRows];
        for (int32_t i = 0; i < n; ++i) {
            native[i].result = rows[i].entry;
            native[i].score = rows[i].score;
            native[i].requirementCount = rows[i].requirementCount;
            for (int32_t k = 0; k < kWeaponAmmoMaxRequirements; ++k)
                native[i].requirements[k] = AmmoRequirement{rows[i].requirements[k][0], rows[i].requirements[k][1]};
        }
        // The table points at rows on this stack, so it is good for this one call.
        const AmmoRequirementTable table{n, native};
        entry = AmmoRequirementTable::Select(weapon, &table);
    }
    return WEAPON_AmmoEntryShots(data, size, entry, count, shots);
}

// Must run before the weapon's first shot to have effect: it sets the mark that
// WEAPON_SelectAmmoEntry looks at. Nothing here clears the mark again.
void WEAPON_CheckAmmunition(Instance* weapon) {
    WeaponRecord* record = WEAPON_GetRecord(weapon);
    uint32_t size = 0;
    const uint8_t* data = record != nullptr ? WeaponData(weapon, &size) : nullptr;
    if (data == nullptr) return;
    if (const char* reason = WEAPON_CheckAmmoTable(data, size)) {
        record->ammoRefused = 1;
        QEL_DPRINTF(g_dcInstance, "weapon %s: %s, it fires nothing\n",
                    weapon->object->name != nullptr ? weapon->object->name : "?", reason);
    }
}

// With speedB at 20 and speedA at 30 each call draws a new speed between them. A speedB of zero or
// less means a fixed speed, speedA.
float WEAPON_ShotSpeed(const WeaponShotDefinition& shot) {
    if (shot.speedB <= 0.0f) return shot.speedA;
    return qel::GlobalRandomGenerator().NextFloat(shot.speedB, shot.speedA);
}

float WEAPON_HitscanDamage(const WeaponShotDefinition& shot, const FireRequest& r, float range, float distanceSquared,
                           bool continuation) {
    // An override ignores distance and continuation: 40 with a scale of 1.5 gives 60.
    if (r.damageOverride[0] > 0.0f) return r.damageOverride[0] * r.damageScale;
    const WeaponShotExtras extras = Extras(shot);
    const float nearValue = continuation ? ReadFloat(shot, kShotSecondNearDamage) : extras.nearDamage;
    const float farValue = continuation ? ReadFloat(shot, kShotSecondFarDamage) : extras.farDamage;
    float damage = farValue;
    // Squares are compared, so the root is taken just for the falloff. With near 50, far 10 and
    // range 100, a hit at 25 gives 40 with falloff and 50 without; at 100 or beyond it gives 10. A
    // range of 0 gives the far value.
    if (distanceSquared < range * range) {
        damage = nearValue;
        if (extras.falloff && range > 0.0f) damage = nearValue + (farValue - nearValue) * (std::sqrt(distanceSquared) / range);
    }
    return damage * r.damageScale;
}

// Traces the ray, applies what it hits, and leaves in the query the hit that the caller and the
// hit log see. The steps share that query, so their order matters: the end is corrected, the mask
// chosen, the ray probed, a deflection offered, and then the damage done.
void WEAPON_FireHitscan(const WeaponShotDefinition& shot, const uint8_t* descriptor, FireRequest* request,
                        HitscanQuery* query) {
    if (request == nullptr || query == nullptr) return;
    FireRequest& r = *request;
    HitscanQuery& q = *query;
    Instance* shooter = r.shooter.Get();
    Instance* weapon = r.weapon.Get();
    Instance* target = r.target.Get();
    if (shooter != nullptr && INSTANCE_GetPlayer(shooter) != nullptr && target != nullptr)
        q.end = q.end - TargetVelocity(target) * gGT.frameTime;
    const WeaponRecord* record = WEAPON_GetRecord(weapon);
    // Stays 0 when the shot's object is not loaded or is shorter than the word, which selects the
    // ordinary mask.
    uint32_t objectWord = 0;
    if (record != nullptr && record->shotObject != nullptr && record->shotObjectSize >= 4)
        std::memcpy(&objectWord, record->shotObject, 4);
    q.flags = (objectWord & kShotObjectWide) ? kHitscanMaskWide : kHitscanMask;
    const bool secondPart = weapon != nullptr && INSTANCE_Query(weapon, kQueryAlternate) != 0;
    float range = r.maxRange;
    float reach = 0.0f;
    // The descriptor's falloff distance replaces the request's range for the damage, while its
    // range limits the length of the ray.
    if (const WeaponDescriptor* d = weapon != nullptr ? WEAPON_Descriptor(weapon) : nullptr) {
        range = d->falloff;
        reach = d->range;
    }
    (void)descriptor;
    // Saved before the probe, which overwrites the end; both continued rays need the one asked
    // for.
    const Vector3 end = q.end;
    const bool spear = record != nullptr && PROJECTILE_IsSpearObject(shot.objectId);
    // The deflection is just noted here. The hit is still applied below, and the target hears of
    // the deflection at the end.
    if (Probe(q, shooter, reach)) OfferDeflection(q, shooter);
    // Copied after the offer, so the deflection is still there when this copy is written back.
    HitscanQuery kept = q;
    // Water takes no damage, push or impact object. The zone is set on both copies, because the
    // continued ray inherits it from the query.
    if (q.hit && q.hitInstance != nullptr && INSTANCE_HasFamily(q.hitInstance, kFamilyWater)) {
        q.zone = 3;
        kept.zone = 3;
        if (secondPart) {
            // The ray beyond the water replaces the water hit as the result, even when it finds
            // nothing.
            kept = Continue(q, end);
            Probe(kept, q.hitInstance, 0.0f);
            if (kept.hit) ApplyHit(shot, r, kept, range, spear);
        }
    } else if (q.hit) {
        ApplyHit(shot, r, kept, range, spear);
        if (Extras(shot).continues) {
            // The thing just struck is ignored, or the new ray would meet it at its own start.
            // What the second ray hits is damaged but not reported: the result stays the first
            // hit.
            HitscanQuery next = Continue(q, end);
            if (Probe(next, q.hitInstance, 0.0f)) ApplyHit(shot, r, next, range, spear);
        }
    }
    q = kept;
    const Vector4 at(q.hitPoint);
    // Weapon and shooter each get a log entry of their own. These messages are posted for a miss
    // too, then with no instance.
    if (weapon != nullptr) INSTANCE_PostMessage(weapon, kWeaponMessageHit, reinterpret_cast<uintptr_t>(HITLOG_Add(q.hitInstance, &at)));
    if (shooter != nullptr) INSTANCE_PostMessage(shooter, kWeaponMessageHit, reinterpret_cast<uintptr_t>(HITLOG_Add(q.hitInstance, &at)));
    // A zero vector stands for no deflection.
    if (target != nullptr && INSTANCE_GetPlayer(target) != nullptr && !qel::Vector3IsZero(q.deflection)) {
        const Vector4 deflection(q.deflection);
        INSTANCE_PostMessage(target, kWeaponMessageDeflected, reinterpret_cast<uintptr_t>(HITLOG_Add(weapon, &deflection)));
    }
}

// Fires every pellet of each shot in the chosen entry and returns how many were of a known type.
// It returns 0 without changing the record when nothing can be selected or the delay since the
// last shot has not passed.
int32_t WEAPON_Fire(Instance* w, FireRequest* request) {
    WeaponRecord* record = WEAPON_GetRecord(w);
    if (record == nullptr || request == nullptr) return 0;
    FireRequest& r = *request;
    int32_t shotCount = 0;
    const uint8_t* shots = nullptr;
    if (!WEAPON_SelectAmmoEntry(w, &shotCount, &shots)) return 0;
    if (!INSTANCE_DelayElapsedSince(w, record->lastFireTime)) return 0;
    // Counts discharges, not pellets, and rests at 0.
    if (record->shotCounter != 0) --record->shotCounter;
    record->lastFireTime = gGT.gameTimeMs;
    const WeaponDescriptor* descriptor = WEAPON_Descriptor(w);
    float setBack = 0.0f;
    if (const uint8_t* p = WEAPON_ObjectBytes(w, weapon_data::kMuzzleSetBack, 4)) std::memcpy(&setBack, p, 4);
    int32_t fired = 0;
    // Every pellet starts from the caller's aim: a fan's or a jitter's turn
    // of one pellet never turns the next again.
    const Vector4 aimOffset = r.aimOffset;
    for (int32_t i = 0; i < shotCount; ++i) {
        const WeaponShotDefinition shot = WEAPON_ShotAt(shots, i);
        uint32_t size = 0;
        // Has to be set before the descriptor is asked for: FireShapes measures the descriptor as
        // an offset from this address, and the hitscan mask is read from it.
        record->shotObject = WEAPON_LoadedObjectFamilyData(shot.objectId, &size);
        record->shotObjectSize = record->shotObject != nullptr ? size : 0;
        const uint8_t* d = WEAPON_GetShotDescriptor(w);
        int32_t type = 0;
        if (d != nullptr) std::memcpy(&type, d, 4);
        const int32_t pellets = shot.pelletCount;   // negative: none
        for (int32_t j = 0; j < pellets; ++j) {
            r.aimOffset = aimOffset;
            Vector3 muzzle = w->position;
            if (descriptor != nullptr && (descriptor->flags & kWeaponFireFromMuzzle)) {
                Vector4 point;
                INSTANCE_GetLaunchPoint(&point, w, Extras(shot).launchBone);
                muzzle = V3(point);
                const Vector3 back = FirstAxis(w) * setBack;
                // The origin is drawn back from the muzzle along the weapon's x axis. The aim is
                // an offset from the origin, so the aim point moves along with it.
                r.origin = Vector4(muzzle.x - back.x, muzzle.y - back.y, muzzle.z - back.z, 0.0f);
                r.originFromMuzzle = 1;
            }
            // Sent before the type is looked at, so a pellet of an unknown type is announced too.
            WEAPON_BroadcastShotEvent(&r, 0);
            switch (type) {
            case kShotFireHitscan: FireHitscanPellet(w, r, shot, d, muzzle, j, pellets); break;
            case kShotFireProjectile: FireProjectilePellet(w, r, shot, j); break;
            case kShotFireShapes: FireShapes(w, record, d, j); break;
            // Goes on to the next pellet and skips the count below.
            default: continue;
            }
            ++fired;
        }
    }
    return fired;
}

// The player's way into WEAPON_Fire, called while the weapon is held. It does not look at the
// firing delay itself; WEAPON_Fire refuses a shot that comes too soon.
void WEAPON_UpdateFire(Instance* weapon) {
    WeaponRecord* record = WEAPON_GetRecord(weapon);
    Instance* holder = record != nullptr ? record->holder.Get() : nullptr;
    Player* player = holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr;
    if (player == nullptr || !WEAPON_PlayerActionState(player, kWeaponFireAction, kActionPressed)) return;
    FireRequest r;
    r.weapon.Set(weapon);
    r.shooter.Set(holder);
    const PlayerTargeting* targeting = player->m_targeting;
    // Without targeting the ray starts at the holder's position, and the aim point on the player
    // is not used either.
    const Vector3 origin = targeting != nullptr ? targeting->GetAimOrigin() : holder->position;
    Vector3 aim = player->aimPoint;
    if (targeting == nullptr || !targeting->hasAimPoint) {
        // Not aimed yet: straight ahead of the holder.
        Vector3 ahead;
        qel::Vector3FromHeading(ahead, holder->rotation.z);
        aim = origin + ahead * kAimReach;
    }
    if (targeting != nullptr) r.target = targeting->currentTarget;
    r.origin = Vector4(origin.x, origin.y, origin.z, 0.0f);
    // The request holds the aim relative to the origin, so an aim at (10, 5, 2) from (10, 0, 2) is
    // stored as (0, 5, 0).
    r.aimOffset = Vector4(aim.x - origin.x, aim.y - origin.y, aim.z - origin.z, 0.0f);
    if (const WeaponDescriptor* d = WEAPON_Descriptor(weapon)) r.maxRange = d->range;
    WEAPON_Fire(weapon, &r);
}

// Reads the loaded object's data, so the answer for an object that is not loaded is false, even if
// it is a spear.
bool PROJECTILE_IsSpearObject(int32_t objectId) {
    uint32_t size = 0;
    const uint8_t* data = WEAPON_LoadedObjectFamilyData(objectId, &size);
    if (data == nullptr || size < sizeof(ProjectileFamilyHeader)) return false;
    ProjectileFamilyHeader header;
    std::memcpy(&header, data, sizeof header);
    if (header.familyId != static_cast<uint16_t>(kFamilyProjectile)) return false;
    // A header flag tells where the projectile section starts, and the size must reach past the
    // kind field before it is read.
    const uint32_t at = (header.flags & kProjectileHeaderLongSection) ? kProjectileSectionLong : kProjectileSectionShort;
    if (size < at + offsetof(ProjectileData, kind) + 4) return false;
    int32_t kind = 0;
    std::memcpy(&kind, data + at + offsetof(ProjectileData, kind), 4);
    return kind == kProjectileKindSpear;
}

// Serves a throw made here, with no packet, and one received from the partner, with packet and
// sender. The request is marked as launched and the fire time set once the projectile exists, so a
// failed birth costs the weapon no delay.
Instance* PROJECTILE_LaunchFromWeapon(Instance* w, FireRequest* r, int32_t objectId, int32_t birthParameter,
                                      const Vector4& launch, const SpearPacket* packet, NetworkPlayer* sender) {
    WeaponRecord* record = WEAPON_GetRecord(w);
    if (record == nullptr || r == nullptr || !INSTANCE_DelayElapsedSince(w, record->lastFireTime)) return nullptr;
    Instance* owner = w->attachment.parentInstance;
    const bool spear = PROJECTILE_IsSpearObject(objectId);
    // The partner throws its own spear; its packet builds the copy here.
    if (spear && packet == nullptr && HasRemoteController(owner)) return nullptr;
    Instance* projectile = PROJECTILE_BirthFromObject(w, objectId, birthParameter);
    if (projectile == nullptr) return nullptr;
    record->lastFireTime = gGT.gameTimeMs;
    r->launchPoint = launch;
    r->launched = 1;
    projectile->ownerIntroID = owner != nullptr ? owner->introUniqueID : 0;
    INSTANCE_Detach(&projectile->attachment);
    projectile->position = V3(launch);
    // Both positions are set alike, so the way from the birthplace to the launch point does not
    // count as motion.
    projectile->lastPosition = V3(launch);
    // The partner's spear flies as it left the thrower's hand there: its
    // direction carries the speed too, so both copies fly alike.
    Vector3 velocity;
    Vector3 aim;
    if (spear && packet != nullptr) {
        const Vector4 d = packet->Direction();
        velocity = Vector3(d.x, d.y, d.z);
        // A point one second of flight ahead, since the packet carries a velocity and no aim
        // point.
        aim = V3(launch) + velocity;
    } else {
        aim = ComputeAttackAimPoint(*r, V3(launch));
        velocity = aim - V3(launch);
        const float length = Length(velocity);
        // The aim gives the way and the request the speed: an aim (3, 4, 0) away at speed 50 gives
        // (30, 40, 0). An aim on the launch point itself gives zero velocity and no division by
        // zero.
        velocity = length > 0.0f ? velocity * (r->speed[0] / length) : Vector3();
    }
    velocity.w = 0.0f;
    NetworkManagerPC* network = GetNetworkManager();
    if (spear && packet != nullptr && network != nullptr) {
        // The copy takes the id from the packet, by which later reports about this spear find it.
        InstanceNetworkController* remote =
            network->CreateRemoteController(projectile, packet->SpearId(), NetworkControllerKind::kPlain);
        if (remote != nullptr && sender != nullptr) remote->owner = sender;
        INSTANCE_SetRemoteController(projectile, remote);
    } else if (spear && owner != nullptr && owner->localController != nullptr && network != nullptr) {
        // No announcement of the controller: the spear packet is its
        // creation, and the partner has no intro to attach an announcement to.
        if (InstanceNetworkController* own = network->CreateLocalControllerForInstance(projectile, false)) {
            INSTANCE_SetLocalController(projectile, own);
            if (INSTANCE_Query(projectile, kQueryProjectileData) != 0) {
                // Sent after the velocity is worked out, because the direction in the packet is
                // the full velocity.
                const Vector4 direction(velocity.x, velocity.y, velocity.z, 0.0f);
                network->BroadcastPacket(SpearPacket(own->networkId, owner->localController->networkId, objectId,
                                                     birthParameter, r->origin, launch, direction, r->damageScale));
            }
        }
    }
    LaunchData data;
    data.holder.Set(w);
    // Without an owner the weapon itself stands as the thrower.
    data.thrower.Set(owner != nullptr ? owner : w);
    data.factor = r->damageScale;
    data.target = r->target;
    data.targetPoint = aim;
    data.hasTargetPoint = 1;
    // Taken from the velocity, since a spear built from a packet does not use the request's speed.
    data.speed = Length(velocity);
    // Comes last, when position, owner and network controller are in place.
    PHYSOBJ_Launch(projectile, &data, velocity);
    return projectile;
}

