// An object's fuel-timed area effect (a fire that burns its fuel): its states,
// the damage pulses around it while it burns and the periodic notice that
// tells nearby instances it is there. The family that owns the record calls
// the update once per frame. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct FXInstance;

// Message 51 codes the effect sends its own instance.
inline constexpr uint32_t kTimedEffectStartCode = 0x40000;
inline constexpr uint32_t kTimedEffectLowCode = 0x400000;
inline constexpr uint32_t kTimedEffectOutCode = 0x200000;
inline constexpr uint32_t kTimedEffectSpentCode = 0x100000;
inline constexpr int32_t kTimedEffectNoticeMessage = 51;
// Broadcast to instances of class mask 64 with a TimedEffectNotice.
inline constexpr int32_t kTimedEffectNearbyMessage = 351;
inline constexpr uint32_t kTimedEffectNearbyMask = 64;
// The shortest interval between two nearby notices, in seconds.
inline constexpr float kTimedEffectMinNoticeInterval = 0.25f;

struct TimedAreaEffect {
    // 0 idle, 1 igniting, 2 burning, 3 burning low, 4 going out, 5 out,
    // 6 spent, 7 and 8 the family's.
    int32_t state = 0;
    float rate = 0.0f;             // fuel per second
    float noticeInterval = 0.0f;   // seconds
    float lowThreshold = 0.0f;
    float damagePerSecond = 0.0f;
    float radius = 0.0f;           // its integer part is the damage radius
    float totalTime = 0.0f;        // seconds burnt
    float noticeTimer = 0.0f;
    float fuel = 0.0f;
    float damage = 0.0f;           // accumulated since the last pulse
    FXInstance* effect = nullptr;  // released when the effect goes out

    // Burns `seconds` worth of fuel (never below 0) while there is fuel to
    // burn, and always accumulates the damage of that time. Returns the fuel.
    float Consume(float seconds);
    bool IsLow() const { return lowThreshold >= fuel; }
    // True once the notice timer passes the interval, which it then takes off;
    // the interval is raised to the shortest allowed.
    bool NoticeDue();
};

// What nearby instances are told: where, by whom and how far it reaches.
struct TimedEffectNotice {
    qel::Vector4 position;   // w 0; zero without a position
    Instance* instance;
    float value;
};

// A notice in the next block of the scratch ring.
TimedEffectNotice* MakeNoticePayload(Instance* instance, const qel::Vector3* position, float value);

// One frame of `elapsedMs` milliseconds (unsigned) of the effect the instance
// carries.
void TimedAreaEffectUpdate(Instance* instance, TimedAreaEffect& effect, uint32_t elapsedMs);

// Let go of an effect the object started; the effect list frees the record
// once it has ended.
void ReleaseEffectHandle(FXInstance*& effect);
