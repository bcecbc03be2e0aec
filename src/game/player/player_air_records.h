// What the player keeps while it is in the air or on a ladder: the falling flags, the in-air
// and held-object bytes, the fatal-fall latch, the in-air blend record and
// the landing blend records, and what a jump-target record keeps for the
// flight toward its target. Plain records: the state-control activities of
// sc_in_air.cpp and sc_jump_motion.cpp fill them.
#pragma once
#include <cstdint>
#include <memory>

#include "anim/anim_target.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class AnimProcessor;

// The in-air blend: three targets for blend parameters 0-2 of its processor
// and the most each moves per time unit.
struct InAirBlendRecord {
    AnimProcessor* processor = nullptr;
    float targets[3] = {};
    float rate = 0.0f;
};

// A landing blend record: its four values and its weight.
struct LandingBlendRecord {
    float values[4] = {};
    float weight = 1.0f;
    // Back to (a, b, c, d) with weight w.
    void Reset(float a, float b, float c, float d, float w) {
        values[0] = a;
        values[1] = b;
        values[2] = c;
        values[3] = d;
        weight = w;
    }
};

// The player's airborne state.
struct PlayerAirState {
    // Falling flags: 201 on a take-off that does not rise, else 129; bits
    // 0x48 are set while the vertical velocity is not positive.
    static constexpr uint32_t kFallingStill = 201;
    static constexpr uint32_t kFallingRising = 129;
    static constexpr uint32_t kFallingDown = 0x48;
    uint32_t fallingFlags = 0;
    uint8_t inAir = 0;              // set when no approach to a surface runs
    uint8_t heldObjectLinked = 0;   // the held object's first handle is this player
    // Set once a fatal fall has killed the player and told the partner; the
    // in-air start clears it, so each fall kills at most once.
    uint8_t fatalFallDone = 0;
    uint8_t worldVelocity = 0;      // the velocity frame switch of a jump holds world axes
    InAirBlendRecord blend;
    LandingBlendRecord landing[2];
    float jumpStartHeight = 0.0f;   // the instance's height when the jump's velocity went local again
    int32_t fatalFalls = 0;         // falls that killed the player
};

// The animation a jump plays toward its target: its request, the float and
// the word the launch hands on.
struct JumpAnimReference {
    uint16_t mode = 0xFFFF;
    uint16_t id = 0xFFFF;
    float value = 0.0f;
    int32_t word = 0;
};

// What a jump-target record keeps for the flight: the launch velocity in the
// player's axes and in the world, the launch yaw, the offset the target
// point keeps from the item's attach point, the instance the jump follows
// without a target item and how far it has moved with it, and the animation.
struct JumpFlightRecord {
    qel::Vector4 localVelocity;
    qel::Vector4 velocity;
    float launchYaw = 0.0f;
    qel::Vector4 startOffset;
    qel::InstanceHandle linked;
    int32_t linkedValue = 0;
    qel::Vector4 linkedOffset;
    JumpAnimReference animation;
};
