// The player's small operations that the frame, the state control, the
// cameras and the HUD call: foot water disturbances, the animation blend
// curves, hit messages, the repeat timer and the sensor zones. The Player
// members of the same group are declared in player_manager.h. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Player;
struct Instance;
struct HitReactionData;

// Least form of the foot's water disturbance until the water surfaces take
// ripples from feet: a foot contact within kFootWaterReach of the surface
// becomes the instance's water point (where its rings start).
inline constexpr float kFootWaterReach = 32.0f;
void INSTANCE_DisturbWater(Instance* instance, float surfaceHeight);

// The six animation blend curves (index 1-6) the animation requests' curve
// byte selects, handed to the animation code's table; returns 4.
int32_t AnimBlendCurves_Init();

// A hit message (message 148's payload) from a rotating ring: valid until
// the ring comes round (kHitMessageRing later).
inline constexpr int32_t kHitMessageRing = 16;
HitReactionData* HitMessage_Make(Instance* source, float yaw, const qel::Vector3& location, int32_t damageType);

// A timer that repeats animation event 150 (key 255): a trigger starts it
// at once with count 1; else the time runs down by the source's frame time
// and each time it passes 0 one more count is used up (1.0 added back).
struct RepeatTimer {
    int32_t count = 0;
    float time = 0.0f;
    uint8_t trigger = 0;
    const float* frameTime = nullptr;   // null: no time passes
    void Update(Player* player);
};

// A sensor zone of the player's sensor scan. With a shape the point must lie
// in front of the zone's frame (its -y) within the range, inside the cone
// (degrees, full width) and, for kind 1, above the frame and at most the
// upper limit over it, else between -lower pitch and the upper limit
// (degrees); all the shape's lengths are data units (x 3.1605). Without a
// shape the squared distance from the instance counts.
struct SensorZoneShape {
    float range = 0.0f;
    float coneWidth = 0.0f;
    int32_t kind = 0;
    float upperLimit = 0.0f;
    float lowerPitch = 0.0f;
};
struct SensorZone {
    uint8_t enabled = 0;
    const SensorZoneShape* shape = nullptr;
    qel::Matrix4 frame;   // rigid
    float rangeSquared = 0.0f;
};
inline constexpr float kSensorZoneUnit = 3.1605f;
bool SensorZone_Contains(const SensorZone& zone, const Instance* instance, const Instance* other,
                         const qel::Vector3& point);

// Releases the first shape of the instance's proxy owned by `ownerRecord`
// (at most one a call); false when none is. The records are their callers':
// `free` is kept for the callers' signature and the caller frees its record.
bool INSTANCE_ReleaseGeometryOwnedBy(Instance* instance, const void* ownerRecord, bool free);

// The player's warp (the instance game hook a script's WarpTo calls): the
// player of the instance is placed (Player::SetPosition); an instance
// without a player is only moved.
void PLAYER_PlaceByWarp(Instance* instance, const qel::Vector3& position);
