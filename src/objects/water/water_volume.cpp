/*
 * Simulates bodies of water: each volume has a trigger box, a surface height that moves toward a
 * target, a current between up to two markers, optional waves and optional damage. Per-instance
 * data sits in a registry keyed by instance pointer, and a separate linked list answers point
 * lookups in registration order. Messages change targets and currents; the per-frame step then
 * moves the level, updates waves and reflection heights, passes shader parameters on, and last
 * applies forces, damage and splashes to geometry in the box. Volumes share the claimed-geometry
 * set, the disturbance list and one reflection target, whose per-frame state is reset through
 * separate calls.
 */
#include "objects/water/water_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/model/joint_feedback.h"
#include "instance/markup/markup_manager.h"
#include "objects/family/object_state.h"
#include "objects/family/reaction_component.h"
#include "objects/family/state_object.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_family.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/pc_water_surface.h"
#include "render/layer/render_callbacks.h"
#include "render/layer/view_queries.h"
#include "render/layer/water_surface_registry.h"

namespace {

constexpr float kNoSurfaceBelow = 64.0f;        // a point this close under the surface takes a flat current
// Bodies in the box are kept awake while framesSinceChange is below this, so that sleeping ones
// react to a new level, current or damage setting.
constexpr int16_t kWakeFrames = 150;
// Stands in for an unset radius when flow disturbances are placed. WaterVolumeGetCurrent does not
// use it: there a radius of 0 or less means full strength at any distance.
constexpr float kFlowDefaultRadius = 1000.0f;
constexpr float kWaveCycle = 628.3185f;         // 200 pi as a float
// Start value for the frame's surface extremes; heights are expected to lie between minus and plus
// this number, or the max and min in step 9 would keep the start value.
constexpr float kReflectionReset = 65536.0f;
constexpr uint32_t kInstanceFrozenBit = 0x80000000u;
constexpr uint32_t kInstanceNoWaterMessages = 0x80000;
constexpr uint32_t kInstance2NoWaterInteraction = 0x200000;
constexpr int32_t kMessageReactionEvent = 51;
constexpr int32_t kMessageFire = 313;
constexpr uint32_t kReactionWaterEvent = 0x2000;
constexpr int32_t kDamageTypeWater = 6;
constexpr int32_t kVehicleModeNoFloat = 13;
constexpr int32_t kVehicleGeometryClass = 11;
constexpr uint32_t kReflectionTargetSize = 50;
constexpr uint32_t kReflectionTargetFlags = 91;

// Pairs an instance with its data without owning either. Erasing an entry frees nothing.
struct VolumeDataEntry {
    const Instance* instance;
    WaterVolumeData* data;
};
std::vector<VolumeDataEntry> s_volumeData;
// Owns its entries, which are made in WATER_RegisterVolume and deleted in WATER_UnregisterVolume.
// Unlike the vector above, its order matters, because lookups return the first match.
WaterVolumeListEntry* s_listHead = nullptr;

// One list for all volumes. Only the first s_disturbanceCount elements are valid.
WaterDisturbance s_disturbances[kMaxWaterDisturbances];
int32_t s_disturbanceCount = 0;

// The volume whose processing empties s_claimed. It holds the role until WATER_ClearCurrentVolume
// or its own tear-down.
Instance* s_currentVolume = nullptr;
// Filled from the front; the first null slot marks the end of the set.
const Geometry* s_claimed[kWaterClaimedGeometries] = {};

uint32_t s_seed = 0;
WaterLevelReachedHook s_levelReached = nullptr;

// Number of volumes with reflectionUser set. The shared target is released when the last one
// leaves.
int32_t s_reflectionUsers = 0;
qel::IRenderTarget* s_reflectionTarget = nullptr;
WaterReflectionFrame s_reflectionFrame;
bool s_reflectionRendered = false;
int32_t s_reflectionPasses = 0;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// The ObjState flags word (the record's own `flags` are the water's).
uint32_t& StateFlags(WaterVolumeData* data) { return static_cast<ObjState*>(data)->flags; }
uint32_t StateFlags(const WaterVolumeData* data) { return static_cast<const ObjState*>(data)->flags; }

qel::Vector3 Flat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, 0.0f); }
float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qel::Vector3 Scaled(const qel::Vector3& v, float s) { return qel::Vector3(v.x * s, v.y * s, v.z * s); }
qel::Vector3 Sum(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
qel::Vector3 Diff(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
qel::Vector3 V3(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

// A float truncated toward zero, as the integer queries answer it.
uintptr_t Truncated(float value) {
    // Tested before the clamp, since a NaN passes through std::clamp and converting it to an
    // integer is undefined.
    if (!std::isfinite(value)) return 0;
    // 2147483520 is the largest float below 2^31. INT32_MAX itself would round up to 2^31 as a
    // float, which does not fit in an int32_t.
    const float clamped = std::clamp(value, -2147483520.0f, 2147483520.0f);
    // Going through intptr_t extends the sign, so a caller that casts back gets the negative
    // number: -3.7 becomes -3 and reads back as -3.
    return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(clamped)));
}

// The unit marker of this number in the instance's unit; false (out untouched)
// when the unit, its markers or the number are missing.
bool FindUnitMarker(const Instance* instance, int32_t number, qel::Vector4& out) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return false;
    const SectionSpan span(unit->level, unit->levelSize);
    // Both checks come before the memory they cover is read: first the block header, then, with
    // the count taken from that header, the marker array. A bad offset or count ends in false
    // instead of a read past the level data.
    if (!span.Holds(unit->level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4)) return false;
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    if (!span.Holds(block.markers.Offset(), block.markerCount, sizeof(LevelMarker), 4)) return false;
    const LevelMarker* markers = block.markers.Get();
    for (uint32_t i = 0; i < block.markerCount; ++i) {
        if (markers[i].number != number) continue;
        out = qel::Vector4(markers[i].position[0], markers[i].position[1], markers[i].position[2], 0.0f);
        return true;
    }
    return false;
}

// The trigger's box in the world (centre +- half the edges).
void TriggerBox(const Geometry* trigger, qel::Vector3& min, qel::Vector3& max) {
    // The box is aligned to the world axes; only the trigger's size and position are used, not a
    // rotation.
    const qel::Vector3 half = Scaled(trigger->size, 0.5f);
    min = Diff(trigger->worldPosition, half);
    max = Sum(trigger->worldPosition, half);
}

// Uniform in (-1, 1) from the family's seed.
float SignedUnit() { return 2.0f * static_cast<float>(LcgRandomRange()) / 32767.0f - 1.0f; }

// Step 7: one flow disturbance (or two with both markers) for the shader.
void AddFlowDisturbances(Instance* instance, WaterVolumeData* data) {
    // A tenth of the strength, with a floor: strength 5 gives 0.5, while 0 or a negative strength
    // gives 0.01.
    const float f = std::max(data->currentStrength * 0.1f, 0.01f);
    const float radius = data->currentRadius > 0.0f ? data->currentRadius : kFlowDefaultRadius;
    qel::Vector3 point;
    const MarkupRecord* region =
        (data->flags & kWaterFlagFlowMap) != 0 ? MarkupItem::GetShapeRecord(data->region) : nullptr;
    if (region != nullptr) {
        const qel::Vector3 origin = WATER_RegionOrigin(data->region);
        // Picks a point within 90 percent of the region's half extent on each axis. With offsets
        // -100 and 300 the half extent is 200 and the centre lies 100 past the record's centre, so
        // the point falls within 180 of that.
        for (int axis = 0; axis < 3; ++axis) {
            const float half = (region->maxOffset[axis] - region->minOffset[axis]) * 0.5f;
            const float centre = (&origin.x)[axis] + region->centre[axis] +
                                 (region->minOffset[axis] + region->maxOffset[axis]) * 0.5f;
            (&point.x)[axis] = centre + 0.9f * half * SignedUnit();
        }
    } else {
        // A marker number above 0 means the marker is set. The point is scattered around marker A,
        // else marker B, else the instance.
        const qel::Vector3 base = data->markerA > 0   ? V3(data->markerAPos)
                                  : data->markerB > 0 ? V3(data->markerBPos)
                                                      : instance->position;
        // Separate initialisers fix the order of the three draws. As arguments of one call their
        // order would be unspecified, and the same seed could give different points.
        const float dx = SignedUnit(), dy = SignedUnit(), dz = SignedUnit();
        point = qel::Vector3(base.x + radius * dx, base.y + radius * dy, base.z + radius * dz);
    }
    // Keeps the disturbance at or below the surface, as the random offset can lift it above.
    point.z = std::min(point.z, data->surfaceZ);
    if (data->markerA > 0) {
        // Inside the radius the full f applies; beyond it f falls with distance. With f 0.5,
        // radius 1000 and a point 2000 from marker A, fa is 0.25 and the entry gets -1.25.
        const float d = Length(Diff(point, V3(data->markerAPos)));
        const float fa = d > radius ? f * radius / d : f;
        WaterDisturbanceList_Add(point, -5.0f * fa);
    }
    if (data->markerA > 0 && data->markerB > 0) WaterDisturbanceList_Add(point, -5.0f * f);
}

// Stores this frame's amplitudes and phases in the data, where both WaterVolumeGetWaveHeight and
// the shader parameters read them. That keeps the height used for floating bodies in step with the
// drawn surface. It must run before either reader in a frame.
void UpdateWaves(WaterVolumeData* data) {
    const float t = std::fmod(static_cast<float>(gGT.gameTimeMs) / 1000.0f, kWaveCycle);
    data->waveAmplitudes = qel::Vector4(data->waveAmplitude * data->waveWeights.x, data->waveAmplitude * data->waveWeights.y,
                                        data->waveAmplitude * data->waveWeights.z, data->waveAmplitude * data->waveWeights.w);
    data->wavePhases =
        qel::Vector4(t * data->waveSpeeds.x, t * data->waveSpeeds.y, t * data->waveSpeeds.z, t * data->waveSpeeds.w);
}

qel::WaveSet WavesOf(const WaterVolumeData* data) {
    return qel::WaveSet{data->waveNumberX, data->waveNumberY, data->waveAmplitudes, data->wavePhases};
}

// A marker that is unset or can't be found keeps its earlier position, because FindUnitMarker
// leaves its output untouched on failure.
void ResolveMarkers(const Instance* instance, WaterVolumeData* data) {
    if (data->markerA > 0) FindUnitMarker(instance, data->markerA, data->markerAPos);
    if (data->markerB > 0) FindUnitMarker(instance, data->markerB, data->markerBPos);
}

// The restore block of query 23 and message 35 (28 bytes, little-endian).
struct WaterSaveBlock {
    uint32_t flags;
    float level;
    float target;
    float rate;
    int16_t markerA;
    int16_t markerB;
    float strength;
    float radius;
};
// Restore copies the block byte for byte, so the size and the field order are the save format.
static_assert(sizeof(WaterSaveBlock) == 28);

// Both parts come from the scratch ring and nothing here frees them, so the result is for
// immediate use. It is null when either allocation fails, and Restore accepts null.
InstanceScriptData* SaveBlock(const WaterVolumeData* data) {
    auto* block = static_cast<WaterSaveBlock*>(qel::ScratchRing_Alloc(sizeof(WaterSaveBlock)));
    auto* header = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (block == nullptr || header == nullptr) return nullptr;
    // Word 0 carries the flags word so that a restore from this block puts
    // back a valid one.
    *block = WaterSaveBlock{StateFlags(data), data->surfaceZ - data->baseZ, data->targetZ - data->baseZ,
                            data->levelRate, data->markerA, data->markerB, data->currentStrength,
                            data->currentRadius};
    header->size = sizeof(WaterSaveBlock);
    header->data = reinterpret_cast<const uint8_t*>(block);
    return header;
}

// Rejects a null or short block before changing anything, so a failed restore leaves the volume as
// it was. A longer block is accepted and its tail ignored.
void Restore(Instance* instance, WaterVolumeData* data, const InstanceScriptData* in) {
    if (in == nullptr || in->data == nullptr || in->size < static_cast<int32_t>(sizeof(WaterSaveBlock))) {
        QEL_DPRINTF(g_dcInstance, "Water volume %u: restore block too short, nothing restored\n",
                    instance->introUniqueID);
        return;
    }
    WaterSaveBlock block;
    // Copied instead of cast, because the data is a byte pointer with no promise of alignment.
    std::memcpy(&block, in->data, sizeof block);
    StateFlags(data) = block.flags;
    // The live baseZ is kept and the saved heights are added to it: level 50 on a base of 200 puts
    // the surface at 250.
    data->surfaceZ = data->baseZ + block.level;
    data->targetZ = data->baseZ + block.target;
    data->levelRate = block.rate;
    data->markerA = block.markerA;
    data->markerB = block.markerB;
    data->currentStrength = block.strength;
    data->currentRadius = block.radius;
    // Needs the new marker numbers, so it follows their assignment; the render update after it
    // likewise needs the new surfaceZ.
    ResolveMarkers(instance, data);
    WaterVolumeUpdateRenderSurface(instance, data);
    data->framesSinceChange = 0;
}

// These three structs are laid over message payloads, so their layout is shared with the code that
// posts them.
struct WaterDamageMessage {
    int16_t damage;
    int16_t seconds;
};
// A negative marker or strength means keep the present value. A marker of 0 replaces the old
// number and so unsets it.
struct WaterCurrentMessage {
    int16_t markerA;
    int16_t markerB;
    float strength;
};
struct WaterLevelMessage {
    int32_t kind;
    int32_t value;
    int32_t speed;
};

// Zero has no sign here: a zero on either side gives false. WATER_SetLevel and the crossing test
// both depend on that.
bool SameSign(float a, float b) { return (a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f); }

// The buoyancy and flow percentages of the primitive that made the geometry;
// false when it has none.
bool PrimitivePercentages(const Geometry* geometry, const GeometryOwner* owner, int32_t& buoyancy, int32_t& flow) {
    if (owner == nullptr || owner->primitiveRecord == nullptr) return false;
    // The buoyancy percentage sits at an offset that depends on the shape, with the flow
    // percentage right after it. Other shapes give false, and such geometry gets no buoyancy.
    uint32_t at = 0;
    switch (geometry->GetType()) {
    case Geometry::kTypeBox: at = kObjectBoxBuoyancyOffset; break;
    case Geometry::kTypeSphere: at = kObjectSphereBuoyancyOffset; break;
    case Geometry::kTypeCapsule: at = kObjectCapsuleBuoyancyOffset; break;
    default: return false;
    }
    buoyancy = owner->primitiveRecord[at];
    flow = owner->primitiveRecord[at + 1];
    return true;
}

// A vehicle geometry whose player rider holds the vehicle in mode 13.
bool RiderKeepsOut(Instance* owner) {
    const Vehicle* vehicle = VEHICLE_GetVehicle(owner);
    return vehicle != nullptr && vehicle->rider != nullptr && VEHICLE_RiderPlayer(vehicle->rider) != nullptr &&
           vehicle->mode == kVehicleModeNoFloat;
}

// A vehicle's own factor takes the place of the primitive's flow percentage. Vehicle-class
// geometry whose owner is no vehicle falls back to the percentage, where 150 becomes 1.5.
float FloatFactor(Instance* owner, const Geometry* geometry, int32_t flowPercent) {
    if (geometry->GetCollisionClass() == kVehicleGeometryClass) {
        if (const Vehicle* vehicle = VEHICLE_GetVehicle(owner)) return vehicle->GetFloatFactor();
    }
    return static_cast<float>(flowPercent) * 0.01f;
}

void AddSplashContact(Instance* volume, Body* body, const qel::Vector3& c) {
    JointFeedbackRecord* record = GetJointFeedback().current.Add(body, nullptr, nullptr);
    // Without a record the splash contact is dropped for this frame.
    if (record == nullptr) return;
    const qel::Vector3 v = body->GetLinearVelocity();
    record->contactFlags = kBodyPairWaterContact;
    record->hasImpact = 1;
    record->impactPoint = c;
    record->impactSpeed = Length(v);
    record->impactWeight = 1.0f;
    // The body's own velocity is used; the water's current is not subtracted.
    record->relativeVelocity = v;
    record->otherInstance.Set(volume);
}

// Adds disturbances for one geometry with centre c, surface height s and velocity v. Sideways
// motion is handled first and ends the method; only a body with almost no sideways speed gets to
// the vertical test.
void AddSurfaceDisturbances(const Geometry* geometry, const qel::Vector3& c, float s, const qel::Vector3& v) {
    const float horizontal = Length(Flat(v));
    qel::Vector3 point, normal;
    if (horizontal > 0.02f) {
        // Asking for the closest point from 1000 below the surface picks the underside of the
        // shape, and from 1000 above picks its top. The two get opposite signs: at a horizontal
        // speed of 0.5 they are -500 and 500.
        geometry->ClosestPoint(point, normal, qel::Vector3(c.x, c.y, s - 1000.0f));
        WaterDisturbanceList_Add(point, -1000.0f * horizontal);
        geometry->ClosestPoint(point, normal, qel::Vector3(c.x, c.y, s + 1000.0f));
        // The top counts only while it is less than 12.5 above the surface; a shape that sticks
        // out further adds just the lower point.
        if (point.z - s < 12.5f) WaterDisturbanceList_Add(point, 1000.0f * horizontal);
        return;
    }
    const float dt = gGT.frameTime;
    // Compares the centre's side now with its side one frame ago, taken back along v.z. Now 1
    // below, falling at 60 with a frame of 1/30 s, it was 1 above, so it crossed. The second half
    // covers a centre exactly on the surface in just one of the two frames. Both use today's s, so
    // a surface rising past a resting body is no crossing.
    const bool crosses = SameSign(c.z - s, -(c.z - v.z * dt - s)) || (c.z - s == 0.0f) != (c.z - v.z * dt - s == 0.0f);
    // Without a crossing, a vertical speed above 2 still counts, provided the point found below
    // lies near the surface.
    if (!crosses && !(std::fabs(v.z) > 2.0f)) return;
    const float r = geometry->GetBoundingRadius();
    // The query point lies 500 * v.z from the surface, so a falling body is probed from below and
    // a rising one from above.
    geometry->ClosestPoint(point, normal, qel::Vector3(c.x, c.y, s + 0.5f * 1000.0f * v.z));
    if (std::fabs(point.z - s) <= r) WaterDisturbanceList_Add(point, 5.0f * r);
}

// Here depth is the centre's height above the surface, so it is negative under water. With radius
// 30, a centre 5 below sends the event with -1 and the fire message, a centre 10 above sends the
// event with 3, and a centre 40 above sends nothing.
void Submerge(Instance* owner, float depth, float radius) {
    if ((owner->flags & kInstanceNoWaterMessages) != 0) return;
    if (depth <= 0.0f) {
        auto* event = static_cast<ReactionEventMessage*>(qel::ScratchRing_Alloc(sizeof(ReactionEventMessage)));
        if (event != nullptr) {
            *event = ReactionEventMessage{kReactionWaterEvent, 0, 0, -1.0f};
            INSTANCE_PostMessage(owner, kMessageReactionEvent, reinterpret_cast<uintptr_t>(event));
        }
        // Sent even when the scratch ring had no room for the event above.
        INSTANCE_PostMessage(owner, kMessageFire, static_cast<uintptr_t>(-1));
    } else if (depth <= radius) {
        auto* event = static_cast<ReactionEventMessage*>(qel::ScratchRing_Alloc(sizeof(ReactionEventMessage)));
        if (event != nullptr) {
            *event = ReactionEventMessage{kReactionWaterEvent, 0, 0, 3.0f};
            INSTANCE_PostMessage(owner, kMessageReactionEvent, reinterpret_cast<uintptr_t>(event));
        }
    }
}

// Tells the owner by message first, then takes the health off directly. Owners without a health
// component get neither.
void Hurt(Instance* volume, Instance* owner, int16_t amount) {
    if (amount <= 0 || owner->health == nullptr) return;
    auto* message = static_cast<WaterDamageMessage*>(qel::ScratchRing_Alloc(sizeof(WaterDamageMessage)));
    if (message != nullptr) {
        *message = WaterDamageMessage{amount, 1};
        INSTANCE_PostMessage(owner, kWaterMessageDamage, reinterpret_cast<uintptr_t>(message));
    }
    // Read again after the post, in case handling the message took the component away.
    if (owner->health == nullptr) return;
    qel::DamageInfo damage;
    damage.amount = amount;
    damage.damageType = kDamageTypeWater;
    damage.source = volume;
    owner->health->TakeDamage(damage, nullptr);
}

void DestroyTrigger(WaterVolumeData* data) {
    if (data->trigger == nullptr) return;
    // The user data was allocated separately, so it is freed by hand. The pointer is cleared
    // before the geometry is destroyed, so that nothing can reach the freed block through it.
    if (data->trigger->userData != nullptr) qel::GetDefaultAllocator()->Free(data->trigger->userData);
    data->trigger->SetUserData(nullptr);
    GetMultibodySystem().DestroyGeometry(data->trigger);
    // A null trigger makes the volume dormant: processing, point lookups and interaction all stop
    // at it.
    data->trigger = nullptr;
}

// The surface resource and the render callback that reads the data.
void ReleaseSurface(WaterVolumeData* data) {
    if (data->surfaceResource != nullptr) {
        data->surfaceResource->Release();
        data->surfaceResource = nullptr;
    }
    // The callback has to go before the data it reads does. Clearing both pointers makes a
    // repeated call do nothing.
    if (data->renderCallback != nullptr) {
        qel::RENDER_RemoveCallback(data->renderCallback);
        data->renderCallback = nullptr;
    }
}

}  // namespace

// Drops the trigger, surface resource and render callback only. The registry entry, list entry,
// reflection use and the data block itself stay with the caller.
void WATER_ReleaseVolumeResources(WaterVolumeData* data) {
    if (data == nullptr) return;
    DestroyTrigger(data);
    ReleaseSurface(data);
}

// Region records hold offsets from the owning instance, and this is the point to add them to.
// Without a region or owner it is the zero vector.
qel::Vector3 WATER_RegionOrigin(const MarkupItem* region) {
    if (region == nullptr || region->owner == nullptr) return qel::Vector3();
    return qel::Vector3(region->owner->position.x, region->owner->position.y, region->owner->position.z);
}

bool WATER_FindUnitMarker(const Instance* instance, int32_t number, qel::Vector4& out) {
    return instance != nullptr && FindUnitMarker(instance, number, out);
}

uint32_t& WATER_RandomSeed() { return s_seed; }

// A linear congruential step that wraps modulo 2^32. The result comes from bits 16 to 30 because
// the low bits of such a generator repeat after few steps. A seed of 1 gives 16838.
int32_t LcgRandomRange() {
    s_seed = s_seed * 1103515245u + 12345u;
    return static_cast<int32_t>((s_seed >> 16) & 0x7FFF);
}

// Null turns the hook off. It is one hook for all volumes and replaces the last one set.
void WATER_SetLevelReachedHook(WaterLevelReachedHook hook) { s_levelReached = hook; }

// Leaves the buffer untouched when the instance has no water data or there is no room; a longer
// text is cut to fit and still terminated.
void WATER_TraceText(const Instance* instance, char* out, size_t size) {
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr || out == nullptr || size == 0) return;
    std::snprintf(out, size, " surface %.2f target %.2f rate %.2f frames %d", static_cast<double>(data->surfaceZ),
                  static_cast<double>(data->targetZ), static_cast<double>(data->levelRate), data->framesSinceChange);
}

// ---- the data registry and the list ----

void WATER_SetVolumeData(const Instance* instance, WaterVolumeData* data) {
    // A detached volume leaves the list too.
    if (data == nullptr) WATER_UnregisterVolume(const_cast<Instance*>(instance));
    // The unregister step has to come before the entry is erased, since it looks the data up here
    // to clear its listEntry.
    for (size_t i = 0; i < s_volumeData.size(); ++i) {
        if (s_volumeData[i].instance != instance) continue;
        if (data != nullptr) {
            s_volumeData[i].data = data;
        } else {
            // The last entry fills the gap. The order changes, which is harmless because lookups
            // go by instance and each instance has one entry.
            s_volumeData[i] = s_volumeData.back();
            s_volumeData.pop_back();
        }
        return;
    }
    if (instance != nullptr && data != nullptr) s_volumeData.push_back(VolumeDataEntry{instance, data});
}

// Null means the instance is not a water volume, or is one no longer attached. Callers use that as
// their test. The search is linear, so its cost grows with the number of volumes.
WaterVolumeData* WATER_GetVolumeData(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    for (const VolumeDataEntry& e : s_volumeData)
        if (e.instance == instance) return e.data;
    return nullptr;
}

// Needs the data to be set first, or the volume is not listed. Calling it again adds no second
// entry and only reconnects the data to the existing one.
void WATER_RegisterVolume(Instance* volume) {
    WaterVolumeData* data = WATER_GetVolumeData(volume);
    if (data == nullptr) return;
    for (WaterVolumeListEntry* e = s_listHead; e != nullptr; e = e->next) {
        if (e->volume != volume) continue;
        data->listEntry = e;   // listed already (its data was replaced)
        return;
    }
    auto* entry = new (std::nothrow) WaterVolumeListEntry{volume, nullptr};
    if (entry == nullptr) return;
    // Appended: the first listed volume answers a point first.
    WaterVolumeListEntry** at = &s_listHead;
    while (*at != nullptr) at = &(*at)->next;
    *at = entry;
    data->listEntry = entry;
}

// Walks the links themselves, so removing the head needs no special case. It works without data
// too, and then only the list changes.
void WATER_UnregisterVolume(Instance* volume) {
    WaterVolumeData* data = WATER_GetVolumeData(volume);
    for (WaterVolumeListEntry** at = &s_listHead; *at != nullptr;) {
        if ((*at)->volume != volume) {
            at = &(*at)->next;
            continue;
        }
        WaterVolumeListEntry* gone = *at;
        *at = gone->next;
        delete gone;
    }
    if (data != nullptr) data->listEntry = nullptr;
}

// Tests x and y only: a point far above or below the box still finds the volume. Edges count as
// inside, and the first registered volume wins an overlap.
Instance* MARKUP_FindWaterVolume(const qel::Vector3& p) {
    for (const WaterVolumeListEntry* e = s_listHead; e != nullptr; e = e->next) {
        const WaterVolumeData* data = WATER_GetVolumeData(e->volume);
        if (data == nullptr || data->trigger == nullptr) continue;
        qel::Vector3 min, max;
        TriggerBox(data->trigger, min, max);
        if (p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y) return e->volume;
    }
    return nullptr;
}

Instance* MARKUP_FindWaterVolumeNear(const qel::Vector3& p, float reach) {
    for (const WaterVolumeListEntry* e = s_listHead; e != nullptr; e = e->next) {
        const WaterVolumeData* data = WATER_GetVolumeData(e->volume);
        if (data == nullptr || data->trigger == nullptr) continue;
        qel::Vector3 min, max;
        TriggerBox(data->trigger, min, max);
        if (p.x < min.x || p.x > max.x || p.y < min.y || p.y > max.y) continue;
        // The box must overlap the span from p.z - reach to p.z + reach. For a box from 0 to 100
        // and p.z 130, a reach of 20 misses and a reach of 30 just touches.
        if (min.z <= p.z + reach && max.z >= p.z - reach) return e->volume;
    }
    return nullptr;
}

// ---- birth and tear-down ----

void WaterVolumeInit(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // The same function handles birth and tear-down, told apart by the instance flag.
    if (TearingDown(instance)) {
        WaterVolumeData* data = WATER_GetVolumeData(instance);
        // Done before the data check. A pointer left behind would keep other volumes from emptying
        // the claimed set until the next WATER_ClearCurrentVolume.
        if (s_currentVolume == instance) s_currentVolume = nullptr;
        if (data == nullptr) return;
        // The region is the instance's own markup item: the markup manager
        // drops it with the instance's markup; the volume only forgets it.
        data->region = nullptr;
        qel::RENDER_WaterSurfaces().Remove(WATER_SurfaceKey(instance->streamUnitID), instance->introUniqueID);
        // The steps from here need the data still registered, so detaching it comes last. The
        // block itself is not freed here; familyData keeps pointing to it.
        DestroyTrigger(data);
        WATER_UnregisterVolume(instance);
        WaterReflection_RemoveUser(data);
        ReleaseSurface(data);
        WATER_SetVolumeData(instance, nullptr);
        return;
    }
    // An instance that already has family data is left alone, so a second birth call can't replace
    // it.
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(WaterVolumeData), qel::kMemTagMisc);
    if (block == nullptr) return;
    std::memset(block, 0, sizeof(WaterVolumeData));
    auto* data = ::new (block) WaterVolumeData{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = data;
    // Marks the block as state data that belongs to the instance.
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    StateFlags(data) = kObjStateFlagsAtBirth;
    ObjState::ChangeState(instance, &WaterVolumeState, 0);
    data->baseZ = instance->position.z;
    data->topZ = instance->position.z + 1.0f;
    // Surface and target start equal, so no level movement begins, and 1 below the base, so a new
    // volume reports a level of -1.
    data->surfaceZ = data->targetZ = instance->position.z - 1.0f;
    data->configId = -1;
    // The first processed frame with a trigger raises this to 0, which is the value step 5 needs
    // to look up or move the linked surface.
    data->framesSinceChange = -1;
    WATER_SetVolumeData(instance, data);
}

// ---- queries and messages ----

float WATER_QuerySurfaceHeight(Instance* volume) {
    if (WATER_GetVolumeData(volume) == nullptr) return 0.0f;
    // The query passes an integer, so the fraction is lost: a surface at 12.75 reads as 12. The
    // int32_t cast brings the sign back.
    return static_cast<float>(static_cast<int32_t>(WaterVolumeQuery(volume, kWaterQuerySurfaceHeight)));
}

// Answers the water queries itself and leaves the others, and instances without water data, to
// STATEOBJ_Query.
uintptr_t WaterVolumeQuery(Instance* instance, int32_t query) {
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return instance != nullptr ? STATEOBJ_Query(instance, query) : 0;
    switch (query) {
    case 1: return 0x80;
    case 23: return reinterpret_cast<uintptr_t>(SaveBlock(data));
    // Answered with 0 here so that they do not reach the general handler.
    case 95:
    case 217: return 0;
    case kWaterQuerySurfaceHeight: return Truncated(data->surfaceZ);
    // Height above the base, while the case before it gives the world height.
    case kWaterQueryLevel: return Truncated(data->surfaceZ - data->baseZ);
    case kWaterQueryLevelRate: return Truncated(data->levelRate);
    case kWaterQueryDamage: return static_cast<uintptr_t>(static_cast<intptr_t>(data->damagePerFrame));
    default: return STATEOBJ_Query(instance, query);
    }
}

// Sets a new target and picks a rate that leads there. Kind 1 is a world height, 2 is relative to
// the base, 3 is a marker's height and 4 is relative to the present target; another kind changes
// nothing.
void WATER_SetLevel(Instance* instance, WaterVolumeData* data, int32_t kind, int32_t value, int32_t speed) {
    float target = data->targetZ;
    switch (kind) {
    case 1: target = static_cast<float>(value); break;
    case 2: target = data->baseZ + static_cast<float>(value); break;
    case 3: {
        qel::Vector4 marker;
        if (!FindUnitMarker(instance, value, marker))
            FatalError("Can't find marker %d for water volume %d\n", value, static_cast<int32_t>(instance->introUniqueID));
        target = marker.z;
        break;
    }
    // Added to the target, not to the surface, so requests made while the water still moves add
    // up: two of 10 raise the target by 20.
    case 4: target = data->targetZ + static_cast<float>(value); break;
    default: return;
    }
    data->targetZ = target;
    const float diff = target - data->surfaceZ;
    const float s = static_cast<float>(speed);
    const float r = data->levelRate;
    // The branches below keep the rate's sign equal to that of diff. Step 4 needs this, as a rate
    // of the other sign would carry the surface away from its target.
    if (speed == 0) {
        // Speed 0 means at once: for a diff of 50 the rate is 5000, and a frame of 1/30 s steps
        // about 167, so step 4 lands on the target. Frames shorter than 0.01 s need more than one
        // step.
        data->levelRate = diff * 100.0f;
    } else if (SameSign(r + s, diff)) {
        // Speed adds to a rate that is already running: 10 and 5 give 15 for a target above.
        data->levelRate = r + s;
    } else if (SameSign(s, diff)) {
        // The old rate pointed the wrong way and outweighed the speed: with -20, 5 and a target
        // above, the sum is -15, so the new rate is 5.
        data->levelRate = s;
    } else if (SameSign(r, diff) || diff == 0.0f) {
        // The surface already moves the right way (or is there).
    } else {
        // A positive speed with a lower target is turned around: a resting surface, speed 5 and a
        // diff of -50 give -5.
        data->levelRate = -s;
    }
    data->framesSinceChange = 0;
}

// Returns 0 for the messages handled here; others go to INSTANCE_HandleFlagMessages. Payload
// pointers are checked for null before use, and a null one leaves the data unchanged.
uintptr_t WaterVolumeState(Instance* instance, ObjStateMessage* message) {
    WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return INSTANCE_HandleFlagMessages(instance, message);
    const uintptr_t payload = message->data;
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case kWaterMessageTranslate: {
        const auto* offset = reinterpret_cast<const qel::Vector4*>(payload);
        if (offset == nullptr) return 0;
        data->markerAPos = qel::Vector4(data->markerAPos.x + offset->x, data->markerAPos.y + offset->y,
                                        data->markerAPos.z + offset->z, data->markerAPos.w + offset->w);
        data->markerBPos = qel::Vector4(data->markerBPos.x + offset->x, data->markerBPos.y + offset->y,
                                        data->markerBPos.z + offset->z, data->markerBPos.w + offset->w);
        // All stored world heights shift together, so the level above the base and the distance
        // still to go stay the same.
        data->baseZ += offset->z;
        data->topZ += offset->z;
        data->surfaceZ += offset->z;
        data->targetZ += offset->z;
        return 0;
    }
    case kWaterMessageRestore: Restore(instance, data, reinterpret_cast<const InstanceScriptData*>(payload)); return 0;
    case 47:
        // The frozen state is held both in the state flags and in the instance flags, so the two
        // messages set and clear the pair together.
        StateFlags(data) |= kObjStateFrozen;
        instance->flags |= kInstanceFrozenBit;
        return 0;
    case 49:
        StateFlags(data) &= ~kObjStateFrozen;
        instance->flags &= ~kInstanceFrozenBit;
        return 0;
    case kWaterMessageDamage: {
        const auto* damage = reinterpret_cast<const WaterDamageMessage*>(payload);
        if (damage == nullptr) return 0;
        data->damagePerFrame = damage->damage;
        // A time of 0 never counts down, because step 6 runs only for a timer above 0. That damage
        // lasts until the next damage message.
        data->damageTimer = static_cast<float>(damage->seconds);
        data->framesSinceChange = 0;
        return 0;
    }
    case kWaterMessageSetCurrent: {
        const auto* current = reinterpret_cast<const WaterCurrentMessage*>(payload);
        if (current == nullptr) return 0;
        if (current->markerA >= 0) data->markerA = current->markerA;
        if (current->markerB >= 0) data->markerB = current->markerB;
        if (current->strength >= 0.0f) data->currentStrength = current->strength;
        // Markers are looked up after the numbers change. The radius is not part of this message
        // and keeps its value.
        ResolveMarkers(instance, data);
        data->framesSinceChange = 0;
        return 0;
    }
    case kWaterMessageSetLevel: {
        const auto* level = reinterpret_cast<const WaterLevelMessage*>(payload);
        if (level != nullptr) WATER_SetLevel(instance, data, level->kind, level->value, level->speed);
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

// ---- the frame ----

Instance* WATER_CurrentVolume() { return s_currentVolume; }
void WATER_ClearCurrentVolume() { s_currentVolume = nullptr; }

// Returns true when the geometry was claimed earlier this frame, and otherwise records it. Where
// two volumes overlap, the first one processed floats the geometry and the second skips it.
bool WaterVolumeClaimGeometry(const Geometry* geometry) {
    for (const Geometry*& slot : s_claimed) {
        if (slot == geometry) return true;
        if (slot == nullptr) {
            slot = geometry;
            return false;
        }
    }
    return false;   // the set is full: applied unrecorded
}

// Unit 5 gives 82. Unit 0 has its own value with the top bit set. Whoever adds, finds or removes a
// surface entry must use this same key.
uint32_t WATER_SurfaceKey(int32_t unitId) {
    return unitId == 0 ? 0x80000002u : static_cast<uint32_t>(unitId) * 16u + 2u;
}

// Only the top of the registered box changes. It follows the surface but stops at topZ: with topZ
// 100 and the surface at 130 the top is 100. A volume without a registered surface is skipped.
void WaterVolumeUpdateRenderSurface(Instance* instance, WaterVolumeData* data) {
    qel::WaterSurfaceEntry* entry =
        qel::RENDER_WaterSurfaces().Find(WATER_SurfaceKey(instance->streamUnitID), instance->introUniqueID);
    if (entry == nullptr) return;
    qel::Vector3 max = entry->boxMax;
    max.z = std::min(data->topZ, data->surfaceZ);
    qel::RENDER_WaterSurfaces().SetBox(*entry, entry->boxMin, max);
}

// Runs one frame of a volume. The order matters: the level and waves settle first, then the render
// values are taken from them, and the bodies come last so that they see the same surface.
void WaterVolumeProcess(Instance* instance) {
    WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return;
    // 1. The first volume of the frame owns the claimed set.
    if (s_currentVolume == nullptr || s_currentVolume == instance) {
        s_currentVolume = instance;
        std::fill(std::begin(s_claimed), std::end(s_claimed), nullptr);
    }
    // 2. Dormant until configured.
    if (data->trigger == nullptr) return;
    // 3.
    if (data->framesSinceChange < kWaterFramesSinceChangeMax) ++data->framesSinceChange;
    // 4. The level.
    if (data->surfaceZ != data->targetZ) {
        const float step = gGT.frameTime * data->levelRate;
        const float diff = data->targetZ - data->surfaceZ;
        // Moves while the step is shorter than the rest, otherwise lands exactly on the target.
        // From 10 to 12 at rate 30 and 1/30 s per frame, the surface goes to 11 and then to 12.
        if ((diff > 0.0f && diff > step) || (diff < 0.0f && diff < step)) {
            data->surfaceZ += step;
        } else {
            data->surfaceZ = data->targetZ;
            data->levelRate = 0.0f;
            WaterVolumeUpdateRenderSurface(instance, data);
            // Called after the surface and rate are final, so the hook may set a new level.
            if (s_levelReached != nullptr) s_levelReached(instance);
        }
        data->framesSinceChange = 0;
    }
    // 5. The linked surface follows.
    if (data->framesSinceChange == 0) {
        if (data->linkedSurface != nullptr) {
            data->linkedSurface->position =
                qel::Vector3(data->linkedSurface->position.x, data->linkedSurface->position.y, data->surfaceZ, 0.0f);
        } else if (data->linkedSurfaceIntroId > 0) {
            // The frame that finds the surface does not move it; the move comes on a later frame
            // with the counter at 0.
            data->linkedSurface = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(data->linkedSurfaceIntroId));
        }
    }
    // 6. Damage timeout.
    if (data->damageTimer > 0.0f) {
        data->damageTimer -= gGT.frameTime;
        // Ending the timer also ends the damage, which is otherwise kept between frames.
        if (data->damageTimer <= 0.0f) {
            data->damageTimer = 0.0f;
            data->damagePerFrame = 0;
        }
    }
    // 7.
    AddFlowDisturbances(instance, data);
    // 8.
    const bool waves = (data->flags & kWaterFlagWaves) != 0;
    if (waves) UpdateWaves(data);
    // 9.
    if (data->reflectionUser != 0) {
        // The first reflecting volume of a frame resets the extremes and the others widen them.
        // WaterReflection_EndFrame allows the next reset.
        if (!s_reflectionFrame.reset) {
            s_reflectionFrame.highestSurface = -kReflectionReset;
            s_reflectionFrame.lowestTrough = kReflectionReset;
            s_reflectionFrame.reset = true;
        }
        s_reflectionFrame.highestSurface = std::max(s_reflectionFrame.highestSurface, data->surfaceZ);
        // With waves the lowest point is taken as twice the amplitude under the surface: 100 with
        // amplitude 3 gives 94.
        const float trough = waves ? data->surfaceZ - 2.0f * data->waveAmplitude : data->surfaceZ;
        s_reflectionFrame.lowestTrough = std::min(s_reflectionFrame.lowestTrough, trough);
    }
    // 10.
    if (data->linkedSurface != nullptr && (data->flags & (kWaterFlagWaves | kWaterFlagFlowMap | kWaterFlagReflection)))
        WaterVolumeUpdateSurfaceParams(data->linkedSurface, data);
    // 11.
    WaterVolumeInteract(instance);
}

// ---- what the others ask ----

qel::Vector3& WaterVolumeGetCurrent(qel::Vector3& out, const Instance* instance, const qel::Vector3& p) {
    // Cleared first, so the early returns below mean no current.
    out = qel::Vector3();
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) return out;
    const float S = data->currentStrength;
    const float R = data->currentRadius;
    // Equal marker numbers give no current, which covers the case of both being 0.
    if (S == 0.0f || data->markerA == data->markerB || (data->markerA <= 0 && data->markerB <= 0)) return out;
    const bool nearSurface = p.z > data->surfaceZ - kNoSurfaceBelow;
    const qel::Vector3 A = V3(data->markerAPos);
    const qel::Vector3 B = V3(data->markerBPos);
    if (data->markerA <= 0 || data->markerB <= 0) {
        // Marker A alone pushes away from itself, and marker B alone pulls toward itself.
        qel::Vector3 v = data->markerA > 0 ? Diff(p, A) : Diff(B, p);
        if (nearSurface) v.z = 0.0f;
        const float d = Length(v);
        if (!(d > 0.0f)) return out;   // at the marker itself: no direction
        const qel::Vector3 unit = Scaled(v, 1.0f / d);
        // Full strength inside the radius, then falling with the square of the distance: strength
        // 10 and radius 100 give 2.5 at distance 200.
        out = (R <= 0.0f || R >= d) ? Scaled(unit, S) : Scaled(unit, S * (R / d) * (R / d));
    } else {
        const qel::Vector3 axis = Diff(B, A);
        const float L = Length(axis);
        const qel::Vector3 u = L > 0.0f ? Scaled(axis, 1.0f / L) : qel::Vector3();
        qel::Vector3 e = Diff(p, A);
        qel::Vector3 g = Diff(B, p);
        // h is how far the point lies along the line from A to B, and rho is its distance from
        // that line. The max guards the root against a slightly negative value from rounding.
        const float h = Dot(e, u);
        const float eLength = Length(e);
        const float rho = h >= eLength ? 0.0f : std::sqrt(std::max(eLength * eLength - h * h, 0.0f));
        if (R <= 0.0f || R >= rho) {
            // Inside the tube of radius R the flow runs straight from A to B, also past either
            // end. Markers at the same place give a zero axis and so no current.
            out = Scaled(u, S);
        } else if (L > 0.0f) {
            const float t = (R / rho) * (R / rho);
            // Like h, this is taken before z is dropped, so the two weights below still add up to
            // 1. For L 400 and h 100 they are 0.75 for A and 0.25 for B.
            const float gu = Dot(g, u);
            if (nearSurface) {
                e.z = 0.0f;
                g.z = 0.0f;
            }
            // One marker's pull: fraction f of S x t along the unit of w.
            auto term = [&](float f, const qel::Vector3& w) {
                const float n = Length(w);
                if (!(n > 0.0f) || f < 0.0f) return qel::Vector3();
                // A weight above 1 means the point lies beyond that marker's end, and the sign
                // flips. Behind A the water is drawn back to A, and past B it is driven away from
                // B; the other marker's weight is then negative and adds nothing.
                const float k = f > 1.0f ? -S * t : f * S * t;
                return Scaled(w, k / n);
            };
            out = Sum(term(1.0f - h / L, e), term(1.0f - gu / L, g));
        }
    }
    // Applied last, so it flattens each of the cases above.
    if ((data->flags & kWaterFlagHorizontalCurrent) != 0) out.z = 0.0f;
    return out;
}

qel::Vector3 WaterVolumeGetCurrent(const Instance* instance, const qel::Vector3& point) {
    qel::Vector3 out;
    return WaterVolumeGetCurrent(out, instance, point);
}

// An offset to add to surfaceZ, not a world height. It uses the phases stored by the last
// UpdateWaves, so it does not move between frames.
float WaterVolumeGetWaveHeight(const Instance* instance, const qel::Vector3& point) {
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr || (data->flags & kWaterFlagWaves) == 0) return 0.0f;
    return qel::WaveSet_GetHeight(WavesOf(data), point);
}

// ---- the geometries in the water ----

void WaterVolumeInteract(Instance* instance) {
    WaterVolumeData* data = WATER_GetVolumeData(instance);
    // The flag switches off forces, splashes and damage for this volume; its level, waves and
    // rendering go on.
    if (data == nullptr || data->trigger == nullptr || (instance->flags2 & kInstance2NoWaterInteraction) != 0) return;
    qel::Vector3 min, max;
    TriggerBox(data->trigger, min, max);
    uintptr_t found[kWaterQueryGeometries];
    const int32_t count = GetMultibodySystem().QueryBox(min, max, found, kWaterQueryGeometries);
    for (int32_t i = 0; i < count; ++i) {
        Geometry* geometry = reinterpret_cast<Geometry*>(found[i]);
        // The query covers the trigger's own box, so it can report the trigger itself.
        if (geometry == nullptr || geometry == data->trigger) continue;
        const int32_t cls = geometry->GetCollisionClass();
        if (cls != 1 && cls != 5 && cls != 7 && cls != kVehicleGeometryClass) continue;
        const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
        Body* body = geometry->GetBody();
        if (owner == nullptr || owner->owner == nullptr || geometry->GetFlags() == 0 || body == nullptr ||
            (body->flags & kBodyDisabled) != 0 || owner->owner->serial == 0)
            continue;
        Instance* who = owner->owner;
        const qel::Vector3 c = geometry->GetWorldPosition();
        const qel::Vector3 j = WaterVolumeGetCurrent(instance, c);
        const float wave = WaterVolumeGetWaveHeight(instance, c);
        const float s = data->surfaceZ + wave;
        int32_t buoyancy = 0, flowPercent = 0;
        const bool hasPrimitive = PrimitivePercentages(geometry, owner, buoyancy, flowPercent);
        const bool still = j.x == 0.0f && j.y == 0.0f && j.z == 0.0f;
        // Forces have no effect on a sleeping body, so it is woken when waves alone would move
        // buoyant geometry, or shortly after the volume changed.
        if ((still && wave != 0.0f && hasPrimitive && buoyancy > 0) || data->framesSinceChange < kWakeFrames)
            body->Wake();
        const qel::Vector3 velocity = body->GetLinearVelocity();
        if (data->pushMode != 0) {
            const qel::Vector3 rel = Diff(j, velocity);
            // Positive only while the body lags behind the current, so the push never brakes a
            // body that outruns it. With a current of 30, a body at rest and mass 2, k is 900 and
            // the force is 2 * 900 / 15 = 120 along the current.
            const float k = Dot(rel, j);
            const float n = Length(rel);
            if (k > 0.0f && n > 0.0f) body->AddForceAtPoint(Scaled(rel, body->mass * k / 15.0f / n), body->position);
        } else if (hasPrimitive) {
            // The percentage scales the lift here and both drags below: density 2 with buoyancy 50
            // acts as 1.
            const float density = data->density * static_cast<float>(buoyancy) * 0.01f;
            // The order of the tests matters. Geometry without lift claims no slot, while a
            // vehicle kept out by its rider is still claimed, so no later volume floats it either.
            if (density > 0.0f && !WaterVolumeClaimGeometry(geometry) &&
                !(cls == kVehicleGeometryClass && RiderKeepsOut(who))) {
                const float factor = FloatFactor(who, geometry, flowPercent);
                geometry->ApplyBuoyancy(qel::Vector3(0.0f, 0.0f, 1.0f), s, density, Scaled(j, factor),
                                        data->linearDrag * static_cast<float>(buoyancy) * 0.01f,
                                        data->angularDrag * static_cast<float>(buoyancy) * 0.01f);
            }
        }
        const float radius = geometry->GetBoundingRadius();
        // A contact is added once the bottom of the bounding sphere touches the surface, waves
        // included.
        if (c.z - radius <= s) AddSplashContact(instance, body, c);
        AddSurfaceDisturbances(geometry, c, s, velocity);
        const float depth = c.z - s;
        // Geometry wholly above the surface stops here. The disturbances before this have their
        // own distance tests.
        if (depth > radius) continue;
        Submerge(who, depth, radius);
        if (data->damagePerFrame > 0) Hurt(instance, who, data->damagePerFrame);
    }
}

void WaterVolumeUpdateSurfaceParams(Instance* surface, WaterVolumeData* data) {
    qel::WaterSurfaceParams params;
    if ((data->flags & kWaterFlagWaves) != 0) {
        params.Set(3, data->waveNumberX);
        params.Set(4, data->waveNumberY);
        params.Set(5, data->wavePhases);
        params.Set(6, data->waveAmplitudes);
    }
    if ((data->flags & kWaterFlagFlowMap) != 0) {
        // The ripple grid is centred on the region (the trigger's centre
        // without one).
        float centre[2] = {data->trigger ? data->trigger->worldPosition.x : 0.0f,
                           data->trigger ? data->trigger->worldPosition.y : 0.0f};
        if (const MarkupRecord* box = MarkupItem::GetShapeRecord(data->region)) {
            // The four values scale and shift world x and y so that the region's edges become 0
            // and 1. For width 200 and centre 1000 they are 1/200 and 0.5 - 5, so x 900 gives 0
            // and x 1100 gives 1.
            const float w = box->maxOffset[0] - box->minOffset[0];
            const float h = box->maxOffset[1] - box->minOffset[1];
            const qel::Vector3 origin = WATER_RegionOrigin(data->region);
            const float cx = origin.x + box->centre[0] + (box->minOffset[0] + box->maxOffset[0]) * 0.5f;
            const float cy = origin.y + box->centre[1] + (box->minOffset[1] + box->maxOffset[1]) * 0.5f;
            centre[0] = cx;
            centre[1] = cy;
            // A flat region maps nothing.
            if (w != 0.0f && h != 0.0f) params.Set(4, qel::Vector4(1.0f / w, 1.0f / h, 0.5f - cx / w, 0.5f - cy / h));
        }
        if (data->surfaceResource != nullptr) {
            if (qel::PCTexture* ripples = data->surfaceResource->GetRippleTexture()) params.SetTexture(0, ripples);
            // This frame's disturbances, as the ripple map takes them.
            const WaterDisturbance* list = nullptr;
            // The list is shared, so it also holds disturbances of volumes processed earlier. The
            // local array is as large as the list, and WaterDisturbanceList_Add caps the count, so
            // the copy fits.
            const int32_t count = WaterDisturbanceList_Get(&list);
            qel::WaterDisturbance touches[kMaxWaterDisturbances];
            for (int32_t i = 0; i < count; ++i)
                touches[i] = qel::WaterDisturbance{list[i].position.x, list[i].position.y, list[i].position.z,
                                                   list[i].radius};
            const float origin[4] = {centre[0], centre[1], data->surfaceZ, 0.0f};
            if (count > 0) data->surfaceResource->AddDisturbances(touches, count, origin);
        }
    }
    if ((data->flags & kWaterFlagReflection) != 0) {
        // Each reflecting surface asks for the pass, but only the first request in a frame
        // renders; the others pick up the same target.
        WaterReflection_Render(IsViewUnderWater(surface));
        // The shared target's colour and depth, on stages 1 and 2.
        if (qel::IRenderTarget* target = WaterReflection_Target()) {
            if (qel::PCBaseTexture* colour = target->GetColorTexture()) params.SetTexture(1, colour);
            if (qel::PCBaseTexture* depth = target->GetDepthTexture()) params.SetTexture(2, depth);
        }
    }
    qel::RENDER_ApplyWaterSurfaceParams(surface, params);
}

// ---- reflection ----

int32_t WaterReflection_UserCount() { return s_reflectionUsers; }

// The mark in the data keeps a volume from being counted twice, and lets
// WaterReflection_RemoveUser ignore one that was never added.
void WaterReflection_AddUser(WaterVolumeData* data) {
    if (data == nullptr || data->reflectionUser != 0) return;
    data->reflectionUser = 1;
    ++s_reflectionUsers;
}

void WaterReflection_RemoveUser(WaterVolumeData* data) {
    if (data == nullptr || data->reflectionUser == 0) return;
    data->reflectionUser = 0;
    if (--s_reflectionUsers > 0) return;
    // The count can drop below 0 when WaterReflection_ResetUsers ran while a volume still had its
    // mark, so it is set back to 0.
    s_reflectionUsers = 0;
    if (s_reflectionTarget != nullptr) {
        s_reflectionTarget->Release();
        s_reflectionTarget = nullptr;
    }
}

void WaterReflection_ResetUsers() {
    s_reflectionUsers = 0;
    s_reflectionTarget = nullptr;
}

qel::IRenderTarget* WaterReflection_Target() { return s_reflectionTarget; }
WaterReflectionFrame& WaterReflection_Frame() { return s_reflectionFrame; }
int32_t WaterReflection_Passes() { return s_reflectionPasses; }

// Belongs after the frame's last volume. It lets the next frame gather new surface extremes and
// render one new pass.
void WaterReflection_EndFrame() {
    s_reflectionFrame.reset = false;
    s_reflectionRendered = false;
}

// Returns whether there is a target to sample. The first call that gets through fixes the height
// and side for the whole frame.
bool WaterReflection_Render(bool underWater) {
    if (s_reflectionRendered) return s_reflectionTarget != nullptr;
    qel::PCRenderDevice& device = qel::GetRenderDevice();
    // Returns before the frame is marked as rendered, so a later call in the same frame can try
    // again.
    if (!device.IsReady() || s_reflectionUsers <= 0) return false;
    // Set before the target is created, so a failed creation is not tried again until the next
    // frame.
    s_reflectionRendered = true;
    if (s_reflectionTarget == nullptr)
        s_reflectionTarget = device.CreateRenderTarget(kReflectionTargetSize, kReflectionTargetSize, kReflectionTargetFlags);
    if (s_reflectionTarget == nullptr) return false;
    // Seen from below, the plane lies at the lowest trough; from above, at the highest surface.
    const float height = underWater ? s_reflectionFrame.lowestTrough : s_reflectionFrame.highestSurface;
    // Counts only passes that succeed. The result is true either way, because the target exists.
    if (qel::RENDER_WaterReflectionPass(s_reflectionTarget, height, underWater)) ++s_reflectionPasses;
    return true;
}

// ---- the disturbance list ----

void WaterDisturbanceList_Add(const qel::Vector3& position, float radius) {
    // When the list is full, further entries are dropped, so the earliest ones of a frame win. The
    // radius may be negative, and its sign is stored as given.
    if (s_disturbanceCount >= kMaxWaterDisturbances) return;
    s_disturbances[s_disturbanceCount++] = WaterDisturbance{position, radius};
}

int32_t WaterDisturbanceList_Count() { return s_disturbanceCount; }
const WaterDisturbance* WaterDisturbanceList_Get() { return s_disturbances; }
int32_t WaterDisturbanceList_Get(const WaterDisturbance** out) {
    if (out != nullptr) *out = s_disturbances;
    return s_disturbanceCount;
}
// Only the count is reset. Pointers from WaterDisturbanceList_Get stay valid but then refer to old
// entries.
void WaterDisturbanceList_Clear() { s_disturbanceCount = 0; }
