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
// random angle in that range, other modes none; (1, 0, 0) turned about the
// vertical by it, then aimOffset = launch + turned - aim. The angle in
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
