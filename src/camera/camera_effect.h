// A player camera's effect slots: a shake (or other camera effect) data item
// running over a duration; its layout is in camera/camera_settings.h.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"

inline constexpr int32_t kCameraEffectSlots = 8;

struct CameraEffectSlot {
    const void* definition = nullptr;   // null: free
    float elapsed = 0.0f;               // seconds
    float duration = 0.0f;              // seconds
    float inverseDuration = 0.0f;       // 0 for a duration of 0 or less
    float weight = 1.0f;
    qel::Matrix4 source;                // row 3: the source position
    qel::Vector4 translationOffset, rotationOffset;   // rotation in radians
    float fieldOfViewOffset = 0.0f;     // radians
    uint8_t autoStop = 0, positional = 0, distanceFalloff = 0, held = 0;

    bool InUse() const { return definition != nullptr && (duration > elapsed || held != 0); }
    // Starts `definition` afresh: elapsed 0, the duration and its reciprocal,
    // weight 1, identity source, zero offsets, every flag clear.
    void Start(const void* newDefinition, float newDuration) {
        *this = CameraEffectSlot{};
        definition = newDefinition;
        duration = newDuration;
        inverseDuration = newDuration > 0.0f ? 1.0f / newDuration : 0.0f;
        source = qel::kMatrix4Identity;
    }
};
