// The helpers of a weapon's discharge: the request a discharge is made with,
// the fan and random spread of its pellets, the launch point on a bone or
// marker, the ring of hit records its hit messages carry, and the sound sense
// event every pellet raises. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "data/objects/weapon_object_data.h"
#include "instance/record/instance_handle.h"

struct Instance;

struct FireRequest {
    qel::InstanceHandle weapon;
    qel::InstanceHandle shooter;
    float damageScale = 1.0f;
    qel::InstanceHandle target;
    qel::Vector4 origin;
    float speed[3] = {0.0f, 0.0f, 0.0f};
    float maxRange = 0.0f;
    float spread = 0.0f;
    qel::Vector4 aimOffset;
    float damageOverride[2] = {0.0f, 0.0f};
    uint8_t originFromMuzzle = 0;
    uint8_t launched = 0;
    qel::Vector4 launchPoint;
};

// The pellet's turn: mode 1 with n >= 2 pellets fans them evenly over
// -half .. +half degrees (pellet j at 2 half / (n - 1) j - half), mode 2 a
// random angle in that range, other modes none. The way from the launch to
// the aim ((1, 0, 0) when they coincide) is turned about the vertical by it,
// and the aim offset becomes launch + turned way - the request's origin, so
// the aim point (origin + offset) lies on the turned way. The angle in
// degrees is returned.
float WEAPON_ApplySpread(Instance* weapon, FireRequest* request, const WeaponShotDefinition& shot,
                         const qel::Vector4* launch, const qel::Vector4* aim, int32_t pelletIndex);
// The translation of the bone (>= 0) or marker (negated key) when the
// instance has the matrix, else the instance's position.
qel::Vector4* INSTANCE_GetLaunchPoint(qel::Vector4* out, Instance* instance, int32_t boneOrMarker);
// The sense event 193 {shooter, weapon, their positions, zone} to the
// enemies, when the shooter is a player and the weapon exists.
void WEAPON_BroadcastShotEvent(const FireRequest* request, int32_t zone);

// One hit record: what a hit message's data points at.
struct HitLogRecord {
    Instance* instance = nullptr;
    qel::Vector4 point;
};
inline constexpr int32_t kHitLogRecords = 2048;
// Writes {instance, point} into the next slot of the ring (wrapping to the
// first) and returns it; a null point reads as zeros.
HitLogRecord* HITLOG_Add(Instance* instance, const qel::Vector4* point);
// The ring's record when `data` is one of its slots, else null: message 431
// comes as a deflection report (a hit record) from a discharge and as a
// contact sound's own record from elsewhere, and the two are read apart.
const HitLogRecord* HITLOG_Find(const void* data);

class Geometry;
struct CollisionHit;

// One pellet's ray: filled by the discharge (start, end, flags), completed
// by the shot probe it runs. The deflection is the way a player struck by
// the ray turned it aside (its projectile reaction took it): the ray's
// direction mirrored in the surface normal it gave; zero when not turned.
struct HitscanQuery {
    qel::Vector3 start;
    qel::Vector3 end;
    uint32_t flags = 0;
    qel::Vector3 hitPoint;
    qel::Vector3 hitNormal;
    Instance* hitInstance = nullptr;
    int32_t surfaceIndex = -1;    // the hit surface's material; -1 none
    uint8_t zone = 0;             // 3: the ray met water first
    bool hit = false;
    bool continuation = false;    // the ray went on from an earlier hit
    qel::Vector3 direction;       // normalised start to hit
    qel::Vector3 deflection;
    float damage = 0.0f;          // what the hit dealt (after the scale)
};
inline constexpr uint32_t kHitscanMask = 0xC72C19A3;
inline constexpr uint32_t kHitscanMaskWide = 0xC72C1BA3;    // the ammunition object's flag 0x800
inline constexpr uint32_t kHitscanBlockedStartMask = 0x42C13AB;
inline constexpr int32_t kWeaponMessageHit = 312;
inline constexpr int32_t kWeaponMessageDeflected = 431;

// One discharge of the weapon's selected ammunition entry: one round spent,
// then every pellet of every shot definition fired (hitscan, projectile or
// shapes by the shot object's fire type). 0 when nothing was fired (no
// entry, the delay not elapsed), else the pellets fired.
int32_t WEAPON_Fire(Instance* weapon, FireRequest* request);
// One pellet's ray and what its hit does: damage with falloff, the hit
// messages, the script hooks. `descriptor` is the shot object's descriptor
// block (null: none).
void WEAPON_FireHitscan(const WeaponShotDefinition& shot, const uint8_t* descriptor, FireRequest* request,
                        HitscanQuery* query);
// The damage of a hit at squared distance `distanceSquared`: the override
// when positive, else near below the range and far from it (linear between
// them with the falloff switch), times the request's scale.
float WEAPON_HitscanDamage(const WeaponShotDefinition& shot, const FireRequest& request, float range,
                           float distanceSquared, bool continuation);
// The entry the weapon fires now (by its ammunition rows and its holder):
// its shots and their count; false without one.
bool WEAPON_SelectAmmoEntry(Instance* weapon, int32_t* count, const uint8_t** shots);
// The projectile speed of a shot: A when B <= 0, else uniform between B and
// A from 23 bits of the shared generator.
float WEAPON_ShotSpeed(const WeaponShotDefinition& shot);
// The family data of a loaded object and its size; null when it is not
// loaded.
const uint8_t* WEAPON_LoadedObjectFamilyData(int32_t objectId, uint32_t* size);
// Refuses (with a diagnostic naming the object) an ammunition table that
// runs past the weapon's data; the weapons' set-up calls it.
void WEAPON_CheckAmmunition(Instance* weapon);
// The least fire step of a held weapon: one discharge from the holder's aim
// origin toward its aim point when its fire action went down this frame.
void WEAPON_UpdateFire(Instance* weapon);

class NetworkPlayer;
class SpearPacket;
// A loaded object of the projectile family whose projectile kind is 4.
bool PROJECTILE_IsSpearObject(int32_t objectId);
// A projectile of object `objectId` launched from the weapon with the
// request: born (with the birth parameter) unless the weapon's delay has not
// passed, placed at `launch` and sent off, the request marked launched. A
// spear of this machine's player gets a local controller and tells the
// partner (SpearPacket); a spear whose owner the partner drives is the
// partner's to throw (null) unless it comes with the partner's packet, whose
// direction it flies along under a remote controller with the packet's id.
// Null when nothing was launched.
Instance* PROJECTILE_LaunchFromWeapon(Instance* weapon, FireRequest* request, int32_t objectId, int32_t birthParameter,
                                      const qel::Vector4& launch, const SpearPacket* packet, NetworkPlayer* sender);
// The spear packets' receive handlers.
void PROJECTILE_InstallSpearPacketHandlers();
