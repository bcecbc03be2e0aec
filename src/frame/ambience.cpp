/*
 * Picks the ambience record in force, turns it into a light on an instance, and holds the mode
 * levels and flash interval that scripts set. AddAmbienceLight reads the record
 * AMBIENCE_GetCurrent chooses and leaves the placed light in gAmbienceLight for readers elsewhere.
 * The three mode setters share their globals: turning one mode on zeroes the other two, and global
 * byte variable 2 is 1 only on behalf of mode B. The flash interval setter also resets flash state
 * in gWeather. AMBIENCE_InstallEffectHooks hands the A, B and flash functions to the global effect
 * natives, so it has to run before scripts use them.
 */
#include "frame/ambience.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camera/camera_view.h"
#include "core/util/global_byte_vars.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "frame/weather.h"
#include "instance/values/effect_value_types.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"
#include "render/layer/dynamic_light.h"

int32_t gAmbienceModeA = 0;
int32_t gAmbienceModeB = 0;
int32_t gAmbienceModeC = 0;
int32_t gAmbienceLightSwitch = 1;
int32_t gAmbienceLightFlag = 0;
int32_t gAmbienceSecondFlag = 0;
AmbienceLightMemory gAmbienceLight;

namespace {
constexpr int32_t kDefaultAmbienceRow = 1;   // "rainfx" in the well-known object table
// Held as a bare pointer and not copied, so an installed record must stay valid until it is
// replaced.
const AmbienceRecord* s_default = nullptr;
AmbienceLightItemFn s_lightItem = &LightItem_GetDefinition;
// One-entry cache of the last ambience object looked up.
uint16_t s_cachedId = 0;
const ObjectTrackerEntry* s_cachedEntry = nullptr;
}  // namespace

void AMBIENCE_SetDefault(const AmbienceRecord* record) { s_default = record; }

uint16_t AMBIENCE_GetLevelAmbienceId() {
    const auto* level = static_cast<const LevelRecord*>(STREAM_GetLevelWithID(gGT.currentUnitId));
    return level ? level->ambienceObjectId : 0;
}

void AMBIENCE_SetLightItemSource(AmbienceLightItemFn source) {
    s_lightItem = source ? source : &LightItem_GetDefinition;
}

// Tries three sources in turn: the level's ambience object, the override, then the well-known
// object. An ambience object that is still loading, or that holds no ambience settings, falls
// through to the defaults, so the answer can change from one call to the next while the level id
// stays the same.
const AmbienceRecord* AMBIENCE_GetCurrent() {
    const uint16_t id = AMBIENCE_GetLevelAmbienceId();
    if (id != 0) {
        // A cached entry freed and taken by another object no longer counts.
        if (id != s_cachedId || !s_cachedEntry || static_cast<uint16_t>(s_cachedEntry->objectId) != id) {
            s_cachedEntry = STREAM_GetObjectEntry(id);
            // A failed lookup stores id 0, which no caller gets this far with, so the next call
            // searches again instead of remembering the miss.
            s_cachedId = s_cachedEntry ? id : 0;
        }
        // The cache keeps the entry, not the data, which goes when the object
        // is dumped: the state is checked each time.
        if (s_cachedEntry && s_cachedEntry->state == kObjectStateLoaded && s_cachedEntry->objectData) {
            const auto* def = static_cast<const ObjectDefinition*>(s_cachedEntry->objectData);
            if (const AmbienceRecord* record = ObjectDefinition_GetAmbience(def)) return record;
        }
    }
    if (s_default) return s_default;
    return ObjectDefinition_GetAmbience(static_cast<const ObjectDefinition*>(WellKnownObjectData(kDefaultAmbienceRow)));
}

InstanceDynamicLight* AddAmbienceLight(Instance* instance) {
    const AmbienceRecord* record = AMBIENCE_GetCurrent();
    if (!instance || !record) return nullptr;
    // The record's own flag, its light item and the global switch must all agree; any one of them
    // at zero means no light is added.
    if (!(record->flags & kAmbienceLightEnabled) || record->lightItemId == 0 || gAmbienceLightSwitch == 0)
        return nullptr;
    const LightDefinition* light = s_lightItem ? s_lightItem(record->lightItemId) : nullptr;
    if (!light) return nullptr;   // still pending, or not a light
    const int32_t mode = (record->placement & 1) ? 7 : 3;
    // Endless, at the instance (placed below), its masks as the resource has them.
    InstanceDynamicLight* slot = INSTANCE_AddDynamicLight(
        instance, kLightSourceInstance, static_cast<uint8_t>(record->colour), static_cast<uint8_t>(record->colour >> 8),
        static_cast<uint8_t>(record->colour >> 16), record->radius, mode, -1,
        kDynamicLightKeepMaskBit0 | kDynamicLightKeepMaskBits4, light);
    if (!slot) return nullptr;
    // Out from the instance toward the viewer, in the horizontal plane.
    const ViewerData viewer = GetViewerPosition(instance);
    float dx = viewer.position.x - instance->position.x;
    float dy = viewer.position.y - instance->position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // With the viewer 3 and 4 units away in x and y the length is 5 and the direction (0.6, 0.8),
    // so a distance of 10 moves the light by (6, 8). A zero or non-finite length gives no
    // direction, and the light then sits at the instance, shifted only by the height.
    if (length > 0.0f && std::isfinite(length)) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.0f;
        dy = 0.0f;
    }
    slot->position = qel::Vector3(instance->position.x + dx * record->distance,
                                  instance->position.y + dy * record->distance,
                                  instance->position.z + record->height, 0.0f);
    gAmbienceLight.light = slot;
    gAmbienceLight.lightId = slot->lightId;
    gAmbienceLight.colour = record->colour;
    gAmbienceLight.position = slot->position;
    gAmbienceLight.extra = record->extra;
    gAmbienceLightFlag = (record->flags & kAmbienceLightEnabled) ? 1 : 0;
    gAmbienceSecondFlag = (record->flags & kAmbienceSecondFlag) ? 1 : 0;
    // Runs after the slot is positioned, because event 48 receives the address of that position.
    INSTANCE_RunEventInstructions(instance, instance->object, 48, 0, &slot->position, nullptr);
    return slot;
}

void SetAmbienceModeC(int32_t percent) {
    gAmbienceModeC = percent * 1024 / 100;
    if (percent != 0) {
        if (gAmbienceModeB != 0) SetGlobalByteVar(2, 0);
        gAmbienceModeA = 0;
        gAmbienceModeB = 0;
    }
}

qel::Vector3 gAmbienceReferencePosition;

namespace {
int32_t s_flashMinFrames = 0;
int32_t s_flashMaxFrames = 0;

int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
// Multiplies in 64 bits so that a large percent saturates instead of overflowing: 50 gives 512,
// 100 gives 1024, and 33 gives 337 with the fraction dropped.
int32_t LevelOf(int32_t percent) { return Saturated(static_cast<int64_t>(percent) * 1024 / 100); }
}  // namespace

std::vector<qel::InstanceHandle>& AMBIENCE_GetFlashListeners() {
    // Built on first use, so it can be called during static initialisation; callers get the list
    // itself, not a copy.
    static std::vector<qel::InstanceHandle> listeners;
    return listeners;
}

void SetAmbienceModeA(int32_t percent) {
    gAmbienceModeA = LevelOf(percent);
    if (percent == 0) return;
    if (gAmbienceModeB != 0) SetGlobalByteVar(2, 0);
    gAmbienceModeB = 0;
    gAmbienceModeC = 0;
}

void SetAmbienceModeB(int32_t percent) {
    if (percent == 0) {
        SetGlobalByteVar(2, 0);
    } else if (gAmbienceModeB == 0) {
        const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
        gAmbienceReferencePosition = qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
        SetGlobalByteVar(2, 1);
        // A listener's event may change the list: walk a copy.
        const std::vector<qel::InstanceHandle> listeners = AMBIENCE_GetFlashListeners();
        for (const qel::InstanceHandle& handle : listeners)
            if (Instance* instance = handle.Get())
                INSTANCE_RunEventInstructions(instance, instance->object, 46, 0, nullptr, nullptr);
    }
    // Stored after the events, so a listener reading the level during event 46 still finds 0,
    // while the reference position and byte variable 2 are already set.
    gAmbienceModeB = LevelOf(percent);
    if (gAmbienceModeB == 0) gWeather.fadeIn = 0.0f;
    if (percent != 0) {
        gAmbienceModeA = 0;
        gAmbienceModeC = 0;
    }
}

void AMBIENCE_SetFlashInterval(int32_t minSeconds, int32_t maxSeconds) {
    // The light id is used only while the active flag is set; the flag is cleared afterwards so
    // the same light is not removed twice.
    if (gWeather.flashLightActive) INSTANCE_RemoveDynamicLightByID(gWeather.flashLightId);
    gWeather.flashLightActive = 0;
    if (minSeconds != 0) {
        gWeather.flashCountdown = 0;
        gWeather.flashPosition = 0;
        gWeather.flashCount = 0;
    }
    // 5 seconds become 150 frames; 100000000 seconds would exceed 32 bits and are held at
    // 2147483647.
    s_flashMinFrames = Saturated(static_cast<int64_t>(minSeconds) * 30);
    s_flashMaxFrames = Saturated(static_cast<int64_t>(maxSeconds) * 30);
}

int32_t AMBIENCE_GetFlashIntervalMin() { return s_flashMinFrames; }
int32_t AMBIENCE_GetFlashIntervalMax() { return s_flashMaxFrames; }

void Vector3Copy(float* destination, const float* source) {
    if (!destination || !source) return;
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

void AMBIENCE_InstallEffectHooks() {
    GlobalEffectAmbienceHooks hooks;
    hooks.setModeA = &SetAmbienceModeA;
    hooks.setModeB = &SetAmbienceModeB;
    hooks.setFlashInterval = &AMBIENCE_SetFlashInterval;
    hooks.flashIntervalMin = &AMBIENCE_GetFlashIntervalMin;
    hooks.flashIntervalMax = &AMBIENCE_GetFlashIntervalMax;
    // Zeroes the countdown alone; the flash position and count stay, unlike in
    // AMBIENCE_SetFlashInterval.
    hooks.restartFlash = [] { gWeather.flashCountdown = 0; };
    GLOBALEFFECT_SetAmbienceHooks(hooks);
}
