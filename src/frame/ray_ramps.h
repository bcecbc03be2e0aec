// The ray-ramp queue: fades of under-water rays' intensities that scripts
// start, advanced by the gameplay frame on the game clock. An entry names its
// ray by unit and key and finds it again at every update, so a ray whose unit
// was dumped meanwhile ends its ramp instead of being written. Game thread.
#pragma once
#include <cstdint>
#include <vector>

struct UnderWaterRayItem;

// The first ray of the global list whose unit is the loaded unit of that id
// and whose key (its index in the unit's ray list) matches; null otherwise.
UnderWaterRayItem* RAY_Find(int32_t unitId, int32_t key);

struct RayRamp {
    int32_t unitId;
    int32_t key;
    float start;       // game-clock seconds
    float end;
    float direction;   // > 0 fades in (0 to 1), otherwise out (1 to 0)
};

// Queues a ramp of the ray over `seconds` from now; nothing when the ray is
// not found. A ramp of 0, negative or NaN seconds takes its final value at
// the next update.
void RAY_QueueRamp(int32_t unitId, int32_t key, float seconds, float direction);
// Sets each queued ray's intensity to the elapsed fraction (or one minus it);
// past its end a ray takes its final value (1.0 or 0.0) and its entry is
// replaced by the last one. Entries whose ray is gone are dropped.
void RAY_UpdateRamps();
const std::vector<RayRamp>& RAY_GetRamps();
void RAY_ClearRamps();
// The game clock in seconds, as the ramps read it.
float RAY_GetClockSeconds();
