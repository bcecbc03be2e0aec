// The camera script value types: handles on a player's cameras, references
// to a stream unit's camera splines, anchors and focus points, spline events,
// data ids (shakes, settings, camera paths) and the two plain values
// ("camera", "rotationtarget"). Their layouts are the contract with compiled
// member offsets. Main thread only.
//
// A level reference names its record by {unit id, index}, never by address:
// a reference whose unit is not loaded, or whose index (negative included)
// lies outside the unit's table, names no record and its natives answer
// false, 0 or nothing.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/script_values.h"

// anchoredcamera, combatcamera, explorationcamera, transitioncamera,
// autosplinecamera: the second word is the camera's handle (0 none), which
// the game-base factory natives fill.
struct NtCameraHandleValue {
    uint32_t word0 = 0;
    uint32_t handle = 0;
};
static_assert(sizeof(NtCameraHandleValue) == 8 && alignof(NtCameraHandleValue) == 4);

// cameraanchor, cameraspline, focuspoint: the compiled data (its first word
// the record index), the owning script's unit id and the record index.
struct NtCameraLevelRef {
    qel::Ref32<const void> data;
    int16_t unitId = -1;
    int16_t index = -1;
};
static_assert(sizeof(NtCameraLevelRef) == 8 && alignof(NtCameraLevelRef) == 4);

// camerasplineevent: as a spline reference, with the event's value. Its
// compiled data is {int32 spline index, int32 event value}.
struct NtCameraSplineEventValue {
    qel::Ref32<const void> data;
    int16_t unitId = -1;
    int16_t index = -1;
    int32_t value = -1;
};
static_assert(sizeof(NtCameraSplineEventValue) == 12);

// What the spline cameras hand to scripts and what native 0 of
// camerasplineevent compares with: {spline reference, event value}.
struct CameraSplineEventArg {
    uint32_t reference;
    int32_t value;
};

// cameraref, camerashake, camerapathspline, camerasettings: a data id.
struct NtCameraIdValue {
    int32_t id = -1;
};

// camera: usable while the first word is not 0.
struct NtCameraValue {
    uint32_t words[2] = {0, 0};
};

// rotationtarget: six words and two bytes (28 bytes) in a 32-byte slot.
struct NtRotationTargetValue {
    uint32_t words[6];
    uint8_t bytes[2];
    uint8_t pad[2];
    uint32_t slotTail;
};
static_assert(sizeof(NtRotationTargetValue) == 32);
inline constexpr uint32_t kRotationTargetBytes = 28;

// The record a level reference names (112-byte spline, 96-byte anchor,
// 256-byte focus point), or null.
const struct CameraSplineRecord* CAMERA_ResolveSplineRef(const NtCameraLevelRef& ref);
const struct CameraAnchorRecord* CAMERA_ResolveAnchorRef(const NtCameraLevelRef& ref);
struct CameraFocusPointRecord* CAMERA_ResolveFocusRef(const NtCameraLevelRef& ref);
// The 32-bit {unit low 16, index high 16} reference of a level reference.
uint32_t CAMERA_LevelRefWord(const NtCameraLevelRef& ref);

// The (row, registered native) pairs a camera value class binds; null for a
// class without natives or not of this file.
const qel::NativeRows* CAMERA_ScriptTypeRows(const char* className);

// Adds the camera value types' classes to the native class registry; call
// before the native types are registered.
void CAMERA_RegisterScriptTypes();
