// Firearm shots resolved by ray probes: the probe and its classification of
// the hit surface, the impact object placed on the hit, and the random spread
// of an aim. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Filled by the caller (start, end, maxLength, mask, ignore) and completed by
// SHOT_Probe.
struct ShotProbe {
    qel::Vector3 start;
    qel::Vector3 end;
    float maxLength = 0.0f;        // 0 or less: no limit
    uint32_t mask = 0;             // the first cast's query mask
    qel::Vector3 hitPoint;         // where the ray stopped
    qel::Vector3 direction;        // hitPoint - start, normalised when not zero
    qel::Vector3 stopPoint;        // the end point when the second query was made
    qel::Vector3 hitNormal;
    const void* hitObject = nullptr;   // sphere and box: the geometry's owner record; capsule: the hit instance
    const void* terrain = nullptr;     // a level face: its mesh
    int32_t terrainWord = -1;          // a level face: its mesh group
    int8_t materialA = -1;
    uint8_t materialB = 0;
    Instance* ignore = nullptr;
    Instance* hitInstance = nullptr;   // out: the hit geometry's owner instance; null for a level face
};

// The mask of the second, point query a miss at the full length makes.
inline constexpr uint32_t kShotPointMask = 0xC72C1BA3;
// The surface materials of a capsule hit without a surface record on an
// instance with a physics proxy: a player's, and the default.
inline constexpr uint8_t kShotMaterialPlayer = 24;
inline constexpr uint8_t kShotMaterialDefault = 23;

// True when something was hit.
bool SHOT_Probe(ShotProbe& probe);
// The impact object `objectId` born at `instance`, placed on the probe's hit
// and turned to its normal; its family data, or null when the object is not
// loaded or the birth fails.
void* SHOT_SpawnImpact(Instance* instance, const ShotProbe& probe, int32_t objectId);
// The rotation an impact object takes for a surface normal.
qel::Vector3 SHOT_ImpactRotation(const qel::Vector3& normal);
// Turns the aim target about two axes across the aim by up to +- spread / 2
// degrees each (two draws of the shared generator); nothing for a spread of
// 0. An aim straight up or down (or of no length) has no axes: the target is
// left where it is.
void SHOT_SpreadAim(const qel::Vector3& origin, qel::Vector3& target, float spreadDegrees);
