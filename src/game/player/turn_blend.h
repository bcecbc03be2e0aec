// The turn blend: a driven instance eased from a start to an end position
// and rotation while a turn animation plays, by how far the animation has
// come (through up to four windows of it, or from the start of its root
// motion). The record lives in the agent's motion block.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;
class AnimProcessor;

struct TurnBlend {
    static constexpr int32_t kWindows = 4;
    // A span of one animation: where it starts and ends (animation time) and
    // how much of the blend's total time the windows before it covered.
    struct Window {
        int32_t animation = -1;
        float marks[3] = {};   // start, end, progress before it
        uint8_t active = 0;
    };
    Window windows[kWindows];
    qel::Vector3 startPosition, endPosition;
    qel::Quat startRotation = qel::kQuatIdentity, endRotation = qel::kQuatIdentity;
    Instance* target = nullptr;   // whose position and rotation the blend writes
    AnimProcessor* processor = nullptr;
    float totalTime = 0.0f;
    uint8_t active = 0;
    uint8_t targetBound = 0;   // cleared with the windows when the blend ends
    int32_t positionMode = 0;
    int32_t rotationMode = 0;
};

inline constexpr int32_t kTurnBlendByRootMotion = 0;
inline constexpr int32_t kTurnBlendByWindows = 1;

// How far the blend has come (0..1) by `mode`: 1 through the active windows
// of the processor's current animation over the total time, 0 from the
// root motion's start over the animation's duration, anything else 1. A
// total time, duration or missing window that would leave nothing to divide
// by gives 1: the blend is done rather than infinite.
float TurnBlend_Rate(const TurnBlend& record, int32_t mode);
// The target moved along the blend (all the way when `final`); reaching the
// end without `final` starts the record afresh.
void TurnBlend_Update(TurnBlend& record, bool final);
// An active blend finishes first; then it is inactive with no windows.
void TurnBlend_Start(TurnBlend& record);
