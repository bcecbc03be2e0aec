// A looping effect that a moving joint keeps running: made from an effect
// source, placed while the motion lasts, with an intensity and two values, and
// stopped when the motion ends. Least form of the render layer's effect
// operations: stopping ends the effect at once, so weak references to it go
// dead, and an effect no reference names any more ends when the next one is
// made. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/weak_ref.h"

// Set while the effect follows a rotation (cleared by a linear loop).
constexpr uint32_t kLoopEffectMarked = 0x800000;

class LoopEffect : public qel::WeakRefTarget {
public:
    const void* source = nullptr;
    uint32_t flags = 0;
    float intensity = 0.0f;
    float values[2] = {0.0f, 0.0f};
    float placement[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t placedCount = 0;

    // Null for a null source.
    static LoopEffect* Create(const void* source);
    void Place(const float where[4]);
    // The effect's stop operation: the effect ends (is freed).
    void Stop(int32_t argument);

    // Effects made and stopped since start-up (tests and the debug listing).
    static int32_t CreatedCount();
    static int32_t StoppedCount();
    static int32_t LastStopArgument();
    static int32_t LiveCount();
};
