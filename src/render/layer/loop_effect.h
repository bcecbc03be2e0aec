// A looping effect that a moving joint keeps running: made from an effect
// source, placed while the motion lasts, with an intensity and two values, and
// stopped when the motion ends. The handle names one effect record of the
// active effect list (kind FX_KIND_LOOP): stopping the handle ends its effect,
// and an effect that ends any other way (a kill, the reset of every effect)
// takes its handle with it, so weak references to it go dead either way. An
// effect no reference names any more ends when the next one is made. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/containers/weak_ref.h"

class FXInstance;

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

    // Null for a null source, or when no effect record is left.
    static LoopEffect* Create(const void* source);
    void Place(const float where[4]);
    // The effect's stop operation: the effect ends and the handle is freed.
    void Stop(int32_t argument);
    // Its effect record (linked in the active list, kind FX_KIND_LOOP).
    FXInstance* Effect() const { return m_effect; }
    // The handle of an effect record, or null.
    static LoopEffect* OfEffect(const FXInstance* effect);
    // The effect record is being freed: its handle goes with it.
    static void EffectFreed(const FXInstance* effect);

    // Effects made and stopped since start-up (tests and the debug listing).
    static int32_t CreatedCount();
    static int32_t StoppedCount();
    static int32_t LastStopArgument();
    static int32_t LiveCount();

private:
    FXInstance* m_effect = nullptr;
};
