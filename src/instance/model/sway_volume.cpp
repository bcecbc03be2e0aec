/*
 * Turns one instance's contact with a sway volume into pushes on the volume's items and, at times,
 * a rustle message. The family that owns the volumes installs a lookup with SWAYVOLUME_SetLookup;
 * SWAYVOLUME_Of goes through it from owner to handler, and OnContact then works on that handler's
 * description and item states.
 */
#include "instance/model/sway_volume.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/collision_classes.h"

namespace {

SwayVolumeLookup s_lookup = nullptr;

// How far inside an item's inner size still counts as reach.
constexpr float kInnerReach = 3.1f;

float LengthXY(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

void SWAYVOLUME_SetLookup(SwayVolumeLookup lookup) { s_lookup = lookup; }
SwayVolume* SWAYVOLUME_Of(const Instance* owner) { return owner != nullptr && s_lookup != nullptr ? s_lookup(owner) : nullptr; }

void SwayVolume::OnContact(SwayVolume* handler, Instance* instance, float energy) {
    if (handler == nullptr || instance == nullptr || handler->description == nullptr || handler->states == nullptr) return;
    const SwayVolumeDescription& desc = *handler->description;
    if (desc.items == nullptr) return;
    for (int32_t i = 0; i < desc.itemCount; ++i) {
        const SwayVolumeItemParams& item = desc.items[i];
        SwayVolumeItemState& state = handler->states[i];
        const qel::Vector3 toCentre(state.centre.x - instance->position.x, state.centre.y - instance->position.y, 0.0f,
                                    0.0f);
        const float m = LengthXY(toCentre);
        // The inner size shortens the distance, so d can fall below zero and f with it, which
        // makes the push stronger still. With m = 10, innerSize = 10 and radius = 42, d is 10 - 31
        // = -21, f is -0.5 and the factor 1 - f is 1.5.
        const float d = std::min(m, m - kInnerReach * item.innerSize);
        if (d < item.radius && item.radius > 0.0f) {
            const float f = d / item.radius;
            // An item already swayed far takes no more: at f = 0.25 it is pushed only while its
            // offset is shorter than 0.75.
            if (LengthXY(state.accumulatedOffset) < 1.0f - f) {
                const qel::Vector3 unit = m > 0.0f ? qel::Vector3(toCentre.x / m, toCentre.y / m, 0.0f, 0.0f)
                                                   : qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
                const float scale = state.pushDirection * item.strength * (1.0f - f) * energy;
                const float c = std::cos(state.rotation), s = std::sin(state.rotation);
                const float px = unit.x * scale, py = unit.y * scale;
                state.accumulatedSway.x += c * px - s * py;
                state.accumulatedSway.y += s * px + c * py;
            }
            if (instance->flags & kInstanceFlagPlayer) handler->active = true;
        }
        if (!handler->active || !handler->soundsOn || !(d < desc.audibleDistance)) continue;
        const uint32_t frame = gGT.renderedFrameCounter;
        // The unsigned difference stays right when the frame counter wraps; rustled lets the first
        // rustle through whatever lastRustleFrame holds.
        if (handler->rustled && frame - handler->lastRustleFrame < kRustleSpacingFrames) continue;
        const qel::Vector3 moved = instance->position - instance->previousPosition;
        if (qel::Vector3LengthSquared(moved) <= desc.distanceThreshold * desc.distanceThreshold) continue;
        if (desc.soundCount <= 0 || desc.sounds == nullptr) continue;
        const int32_t pick = qel::GlobalRandomGenerator().NextInt(0, desc.soundCount - 1);
        handler->rustled = true;
        handler->lastRustleFrame = frame;
        COLLISION_PostMessage(instance, kMessageSwayRustle, static_cast<uintptr_t>(desc.sounds[pick]));
    }
}
