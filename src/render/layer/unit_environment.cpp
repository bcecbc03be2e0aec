/*
 * Works out fog, clip distances, ambient colour and area lights for an instance's position and
 * stores them for the views. BlendEnvironment sums the home unit at weight 1 with the units behind
 * the portals in reach, divides by the total, runs the callback and then writes the view state. On
 * the way it calls BlendAreaLights, which turns the area slots into weighted requests in a static
 * queue of fixed size. FlushWeightedRenderQueue submits and empties that queue; unless it is
 * flushed or cleared between blends, requests pile up until new ones are dropped.
 */
#include "render/layer/unit_environment.h"

#include <algorithm>
#include <cmath>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/post_effect_set.h"
#include "render/layer/area_blend.h"
#include "render/layer/render_view.h"
#include "render/layer/screen_colour.h"

namespace {

EnvironmentCallback s_callback = nullptr;
WeightedRenderRequest s_queue[kWeightedRenderQueueSize];
int32_t s_queueCount = 0;

// Stands in for units without a record. All other fields are zero, so UnitFogValues takes the far
// clip as the fog end: such a unit without script fog gets a fog from 0 to 12000.
LevelUnitEnvironment MakeDefaultEnvironment() {
    LevelUnitEnvironment e{};
    e.farClip = 12000.0f;
    e.nearClip = 16.0f;
    return e;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(Dot(d, d));
}

float SegmentDistance(const float p[3], const float a[3], const float b[3]) {
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float len2 = Dot(ab, ab);
    // Clamping keeps the nearest point on the segment. A segment of no length would divide by
    // zero, so it uses point a.
    const float s = len2 > 0.0f ? std::clamp(Dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const float q[3] = {a[0] + ab[0] * s, a[1] + ab[1] * s, a[2] + ab[2] * s};
    return Distance(p, q);
}

// The two coordinates kept when the normal's largest axis is dropped (z on a
// tie with z, y on a tie between x and y).
void DropAxis(const float normal[3], int& u, int& v) {
    const float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    if (az >= ax && az >= ay) {
        u = 0;
        v = 1;
    } else if (ay >= ax) {
        u = 0;
        v = 2;
    } else {
        u = 1;
        v = 2;
    }
}

// Inside or on the boundary of the triangle, in the kept plane.
bool InTriangle(const float p[3], const float a[3], const float b[3], const float c[3], int u, int v) {
    auto cross = [&](const float* e0, const float* e1) {
        return (e1[u] - e0[u]) * (p[v] - e0[v]) - (e1[v] - e0[v]) * (p[u] - e0[u]);
    };
    // Each value tells on which side of an edge the point lies. Either all are non-negative or all
    // non-positive, so both windings are accepted and a point on an edge counts as inside.
    const float c0 = cross(a, b), c1 = cross(b, c), c2 = cross(c, a);
    return (c0 >= 0.0f && c1 >= 0.0f && c2 >= 0.0f) || (c0 <= 0.0f && c1 <= 0.0f && c2 <= 0.0f);
}

// How far the position reaches into the portal's blend zone (0 or less: not).
float PortalReach(const LevelPortal& portal, const float pos[3]) {
    // The box test uses position as the lower corner and direction as the upper one, both widened
    // by the blend distance. It rejects most far positions before the costlier work.
    const float b = portal.blendDistance;
    for (int k = 0; k < 3; ++k)
        if (!(portal.position[k] - b < pos[k] && pos[k] < portal.direction[k] + b)) return 0.0f;
    const float* n = portal.normal;
    const float d = Dot(n, portal.corners[0]);
    const float off = Dot(n, pos) - d;
    // The position dropped onto the portal's plane; this takes a normal of length 1. With b = 4
    // and a position 1 away from the plane, e becomes 3.
    const float k[3] = {pos[0] - off * n[0], pos[1] - off * n[1], pos[2] - off * n[2]};
    float e = b - Distance(pos, k);
    // Written as a negated comparison so that a NaN is turned away as well.
    if (!(e > 0.0f)) return 0.0f;
    int u = 0, v = 1;
    DropAxis(n, u, v);
    const auto& c = portal.corners;
    // The four corners are split along the diagonal from 1 to 3. Outside both triangles the
    // distance to the nearest edge counts instead of the distance to the plane.
    if (!InTriangle(k, c[0], c[1], c[3], u, v) && !InTriangle(k, c[1], c[2], c[3], u, v)) {
        // Starts beyond the blend distance, so that without a nearer edge e ends up negative and
        // the reach is 0.
        float nearest = b + 1.0f;
        for (int i = 0; i < 4; ++i) nearest = std::min(nearest, SegmentDistance(pos, c[i], c[(i + 1) % 4]));
        e = b - nearest;
    }
    return e > 0.0f ? e : 0.0f;
}

// The sums of a blend.
struct BlendSums {
    UnitFog fog;
    float ambientColour[3] = {};
    float ambientScalar = 0.0f;

    // Adds one unit's values times its weight. The sums mean nothing until Scale has divided them
    // by the total weight. The ambient colour is multiplied by the unit's own intensity first, so
    // a bright unit pulls the blend harder.
    void Add(const StreamUnit& unit, float w) {
        const UnitFog f = UnitFogValues(unit);
        for (int k = 0; k < 3; ++k) fog.colour[k] += f.colour[k] * w;
        fog.start += f.start * w;
        fog.end += f.end * w;
        fog.nearClip += f.nearClip * w;
        fog.farClip += f.farClip * w;
        const LevelUnitEnvironment& e = UnitEnvironmentOf(unit);
        for (int k = 0; k < 3; ++k) ambientColour[k] += static_cast<float>(e.ambientColour[k]) * e.ambientIntensity * w;
        ambientScalar += e.ambientScalar * w;
    }
    void Scale(float s) {
        for (float& c : fog.colour) c *= s;
        fog.start *= s;
        fog.end *= s;
        fog.nearClip *= s;
        fog.farClip *= s;
        for (float& c : ambientColour) c *= s;
        ambientScalar *= s;
    }
};

// The loaded unit a portal leads to, when it may blend (loaded and set up).
StreamUnit* PortalTarget(const LevelPortal& portal) {
    // Links count from 1 so that 0 can mean no link: link 3 is slot 2.
    if (portal.link == 0) return nullptr;
    StreamUnit* unit = STREAM_GetUnitSlot(static_cast<int32_t>(portal.link) - 1);
    if (unit == nullptr || unit->level == nullptr || unit->loadState != kStreamUnitLoaded ||
        (unit->flags & kStreamUnitSetUp) == 0)
        return nullptr;
    return unit;
}

}  // namespace

const LevelUnitEnvironment& DefaultUnitEnvironment() {
    static const LevelUnitEnvironment e = MakeDefaultEnvironment();
    return e;
}

const LevelUnitEnvironment& UnitEnvironmentOf(const StreamUnit& unit) {
    const LevelUnitEnvironment* e = unit.level != nullptr ? unit.level->environmentRecord.Get() : nullptr;
    return e != nullptr ? *e : DefaultUnitEnvironment();
}

UnitFog UnitFogValues(const StreamUnit& unit) {
    const LevelUnitEnvironment& e = UnitEnvironmentOf(unit);
    UnitFog f;
    f.nearClip = e.nearClip;
    if (unit.fogOn != 0) {
        // The unit's script fog gives colour, start and end, and its far
        // distance is the unit's far clip too: the view ends where the fog
        // closes. A far distance not above 0 clips nothing, so the record's
        // clip stays then.
        for (int k = 0; k < 3; ++k) f.colour[k] = unit.fogColour[k];
        f.start = unit.fogNear;
        f.farClip = unit.fogFar > 0.0f ? unit.fogFar : e.farClip;
        // A script distance of exactly 0 ends the fog at the far clip chosen above, while a
        // negative one is kept as the end.
        f.end = unit.fogFar != 0.0f ? unit.fogFar : f.farClip;
    } else {
        for (int k = 0; k < 3; ++k) f.colour[k] = e.fogColour[k];
        f.start = e.fogStart;
        f.farClip = e.farClip;
        f.end = e.fogEnd != 0.0f ? e.fogEnd : e.farClip;
    }
    // Keeps the start below the end: 500 and 500 become 499 and 500. Blending with positive
    // weights preserves that order.
    if (f.end <= f.start) f.start = f.end - 1.0f;
    return f;
}

void SetEnvironmentCallback(EnvironmentCallback callback) { s_callback = callback; }
EnvironmentCallback GetEnvironmentCallback() { return s_callback; }

// Picks the unit by precedence: a cinematic unit that can be found, the tracker's current unit
// under the debug camera, then the unit of the chosen instance with the current one as fallback.
// The hook at the end may override that last choice. The result can be null.
StreamUnit* ChooseEnvironmentUnit(const GameTracker* tracker, const Instance* instance) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    if (hooks.cinematicUnitId != nullptr) {
        if (StreamUnit* unit = STREAM_GetStreamUnitWithID(hooks.cinematicUnitId())) return unit;
    }
    const int32_t current = tracker != nullptr ? tracker->currentUnitId : -1;
    if (RENDER_IsDebugCamera()) return STREAM_GetStreamUnitWithID(current);
    // The first player's instance chooses for every view; the view's own
    // stands in when there are no players.
    if (const Instance* first = RENDER_PlayerInstance(RENDER_GetPlayer(0))) instance = first;
    StreamUnit* unit = instance != nullptr ? STREAM_GetStreamUnitWithID(instance->streamUnitID) : nullptr;
    if (unit == nullptr) unit = STREAM_GetStreamUnitWithID(current);
    if (instance != nullptr && hooks.unitTowardsInstance != nullptr) {
        if (StreamUnit* towards = hooks.unitTowardsInstance(instance)) unit = towards;
    }
    return unit;
}

void BlendEnvironment(const Instance* instance) {
    if (instance == nullptr) return;
    // Weights of the previous blend are wiped in every slot, also when no home unit is found
    // below. Units out of reach therefore read 0.
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i)
        if (StreamUnit* unit = STREAM_GetUnitSlot(i)) unit->blendWeight = 0.0f;
    StreamUnit* home = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (home == nullptr) home = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (home == nullptr) return;
    home->blendWeight = 1.0f;
    float total = 1.0f;
    BlendSums sums;
    sums.Add(*home, 1.0f);

    const float pos[3] = {instance->position.x, instance->position.y, instance->position.z};
    const LevelRecord* level = home->level;
    const uint32_t portals = level != nullptr ? level->portals.count : 0;
    const LevelPortal* portal = portals != 0 ? level->portals.first.Get() : nullptr;
    // The weight a portal gives its target unit, 0 when it gives none.
    auto portalWeight = [&](const LevelPortal& p, StreamUnit*& target) {
        target = PortalTarget(p);
        if (target == nullptr || !(p.blendDistance > 0.0f)) return 0.0f;
        // Runs from 0 at the rim of the blend zone to 1 on the portal itself: a reach of 3 with a
        // blend distance of 4 gives 0.75.
        return PortalReach(p, pos) / p.blendDistance;
    };
    for (uint32_t i = 0; i < portals; ++i) {
        StreamUnit* target = nullptr;
        const float w = portalWeight(portal[i], target);
        if (!(w > 0.0f)) continue;
        total += w;
        sums.Add(*target, w);
        target->blendWeight = w;
    }
    // The total is at least 1, as the home unit counts fully. One portal at 0.75 makes it 1.75,
    // which leaves about 0.57 for the home unit and 0.43 for the target.
    const float inverse = 1.0f / total;
    sums.Scale(inverse);
    home->blendWeight *= inverse;
    // Every target is scaled once per portal that reached it.
    for (uint32_t i = 0; i < portals; ++i) {
        StreamUnit* target = nullptr;
        if (portalWeight(portal[i], target) > 0.0f) target->blendWeight *= inverse;
    }

    BlendAreaLights(instance);

    EnvironmentBlendResult result;
    for (int k = 0; k < 3; ++k) {
        result.ambientScalar[k] = sums.ambientScalar;
        result.ambientColour[k] = sums.ambientColour[k];
        result.environmentFogColour[k] = sums.fog.colour[k];
        result.deviceFogColour[k] = sums.fog.colour[k];
    }
    result.fogStart = sums.fog.start;
    result.fogEnd = sums.fog.end;
    result.farClip = sums.fog.farClip;
    result.nearClip = sums.fog.nearClip;
    result.flags = kEnvironmentApplyFog | kEnvironmentApplyColour | kEnvironmentApplyAmbient;
    // Runs before the flags are tested and the values are stored.
    if (s_callback != nullptr) s_callback(result);

    RenderViewState& views = RENDER_GetViewState();
    if ((result.flags & kEnvironmentApplyAmbient) != 0) {
        for (int k = 0; k < 3; ++k) views.ambientColour[k] = result.ambientColour[k];
        // Taken from the home unit alone; this value is not blended across portals.
        views.deviceFloat = UnitEnvironmentOf(*home).deviceValue;
    }
    // The view state holds this colour from 0 to 1, hence the division; the fog call below gets
    // the unscaled one.
    if ((result.flags & kEnvironmentApplyColour) != 0)
        for (int k = 0; k < 3; ++k) views.environmentColour[k] = result.environmentFogColour[k] / 255.0f;
    if ((result.flags & kEnvironmentApplyFog) != 0)
        RENDER_SetFogValues(result.deviceFogColour, result.fogStart, result.fogEnd);
    // The clip distances are written whatever the flags say.
    views.nearDistance = result.nearClip;
    views.farDistance = result.farClip;
}

void BlendAreaLights(const Instance* instance) {
    if (instance == nullptr) return;
    AreaBlendSlot* slots = AreaBlend_GetSlots();
    const float pos[3] = {instance->position.x, instance->position.y, instance->position.z};
    // Global slots share what the last positional slot leaves. With no
    // positional slot that is the whole weight: the streaming code makes
    // global slots only, so starting from nothing would leave every area
    // light set unlit.
    float remaining = 1.0f;
    float globalSum = 0.0f;
    bool expired = false;
    for (int32_t i = 0; i < kAreaBlendSlotCount; ++i) {
        AreaBlendSlot& slot = slots[i];
        // The radius tells the kinds of slot apart: above 0 is positional, -1 is a positional slot
        // already left behind, and 0 is global if it has a key.
        if (slot.radius != 0.0f) {
            const float d = Distance(slot.position, pos);
            if (d < slot.radius) {
                // Grows from startWeight at the centre to 1 at the rim. With a start of 0.2, a
                // radius of 10 and a distance of 5 it is 0.2 + 5 * 0.8 / 10 = 0.6, which leaves
                // 0.4 for the global slots.
                slot.weight = slot.startWeight + d * (1.0f - slot.startWeight) / slot.radius;
                remaining = 1.0f - slot.weight;
            } else {
                // The first time outside, the slot is fixed at full weight and marked with -1. No
                // distance is below that, so it keeps landing here, and expired is set just once
                // for it.
                if (slot.radius != -1.0f) {
                    slot.radius = -1.0f;
                    slot.weight = 1.0f;
                    expired = true;
                }
                remaining = 0.0f;
            }
        } else if (slot.key != 0) {
            globalSum += slot.weight;
        }
    }
    const StreamUnit* home = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (home == nullptr) home = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    const LevelUnitEnvironment* own = home != nullptr ? &UnitEnvironmentOf(*home) : nullptr;
    for (int32_t i = 0; i < kAreaBlendSlotCount; ++i) {
        AreaBlendSlot& slot = slots[i];
        if (slot.key == 0) continue;
        slot.effectiveWeight = slot.weight;
        if (slot.radius == 0.0f && globalSum != 0.0f) {
            // Global slots divide what remains in proportion to their weights: 1 and 3 with 0.4
            // left get 0.1 and 0.3.
            slot.effectiveWeight = slot.weight / globalSum * remaining;
            // A positional slot has just taken over completely, so the global slots are emptied
            // and queue nothing.
            if (expired) {
                slot = AreaBlendSlot{};
                continue;
            }
        }
        // Sets named in the home unit's own record are not queued here, though their effective
        // weight has been updated.
        if (own != nullptr && (slot.key == own->areaLightSets[0] || slot.key == own->areaLightSets[1])) continue;
        AddWeightedRenderRequest(qel::EnvironmentItemRecord(static_cast<uint32_t>(slot.key)), slot.effectiveWeight);
    }
}

void AddWeightedRenderRequest(const qel::EnvironmentRecord* lightSet, float weight) {
    // A null set, a zero weight or a full queue drops the request without notice. The queue keeps
    // only the pointer, so the record has to stay valid until the flush.
    if (lightSet == nullptr || weight == 0.0f || s_queueCount >= kWeightedRenderQueueSize) return;
    s_queue[s_queueCount++] = WeightedRenderRequest{lightSet, weight};
}

void ClearWeightedRenderQueue() { s_queueCount = 0; }
int32_t WeightedRenderQueueCount() { return s_queueCount; }
const WeightedRenderRequest* WeightedRenderQueueEntries() { return s_queue; }

// Submits the queue through the given function, or through the render device when that is null,
// and then empties it. Without a device the requests are discarded.
void FlushWeightedRenderQueue(void (*submit)(const qel::EnvironmentRecord& lightSet, float weight)) {
    float scale = 1.0f;
    for (int32_t i = 0; i < s_queueCount; ++i) {
        if (s_queue[i].weight < 0.0f) {
            // A negative weight claims its share first and scales the positive ones down. Weights
            // of 0.5 and -0.25 give a scale of 0.75, so 0.375 and 0.25 are submitted. Only the
            // first negative weight sets the scale.
            scale = 1.0f + s_queue[i].weight;
            break;
        }
    }
    qel::PCRenderDevice* device = submit == nullptr ? qel::GetPCRenderDevice() : nullptr;
    for (int32_t i = 0; i < s_queueCount; ++i) {
        const float w = s_queue[i].weight;
        const float value = w < 0.0f ? -w : w * scale;
        if (value == 0.0f) continue;
        if (submit != nullptr)
            submit(*s_queue[i].lightSet, value);
        else if (device != nullptr)
            device->SubmitLight(*s_queue[i].lightSet, value);
    }
    s_queueCount = 0;
}
