/*
 * Keeps a list of running fades and turns the game clock into ray intensities. Queueing stamps a
 * start and an end time; each update looks the ray up again, writes its intensity and drops
 * entries that have finished or lost their ray. No ray pointer is held between calls, and progress
 * follows gGT.gameTimeMs alone, so fades stand still while that value does.
 */
#include "frame/ray_ramps.h"

#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "game/markup/vq_game_notifier.h"

namespace {
std::vector<RayRamp>& Ramps() {
    static std::vector<RayRamp> ramps;
    return ramps;
}
}  // namespace

float RAY_GetClockSeconds() { return static_cast<float>(gGT.gameTimeMs) * 0.001f; }

UnderWaterRayItem* RAY_Find(int32_t unitId, int32_t key) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    if (unit == nullptr) return nullptr;
    for (UnderWaterRayItem* item : VQGameNotifier::RayItems())
        if (item != nullptr && item->unit == unit && item->index == key) return item;
    return nullptr;
}

void RAY_QueueRamp(int32_t unitId, int32_t key, float seconds, float direction) {
    if (RAY_Find(unitId, key) == nullptr) return;
    const float now = RAY_GetClockSeconds();
    Ramps().push_back(RayRamp{unitId, key, now, now + seconds, direction});
}

void RAY_UpdateRamps() {
    std::vector<RayRamp>& ramps = Ramps();
    const float now = RAY_GetClockSeconds();
    for (size_t i = 0; i < ramps.size();) {
        const RayRamp& ramp = ramps[i];
        UnderWaterRayItem* ray = RAY_Find(ramp.unitId, ramp.key);
        const float duration = ramp.end - ramp.start;
        // No time to ramp over (or NaN): straight to the end, never a division by 0.
        const float fraction = duration > 0.0f ? (now - ramp.start) / duration : 2.0f;
        const bool in = ramp.direction > 0.0f;
        // A 2 s ramp queued at 10 s has fraction 0.25 at 10.5 s: intensity 0.25 fading in, 0.75
        // fading out.
        if (ray != nullptr) ray->intensity = fraction > 1.0f ? (in ? 1.0f : 0.0f) : (in ? fraction : 1.0f - fraction);
        if (ray == nullptr || fraction > 1.0f) {
            // The last entry moves into place i, so i must not advance or that entry would miss
            // this update.
            ramps[i] = ramps.back();
            ramps.pop_back();
            continue;
        }
        ++i;
    }
}

const std::vector<RayRamp>& RAY_GetRamps() { return Ramps(); }
void RAY_ClearRamps() { Ramps().clear(); }
