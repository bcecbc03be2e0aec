// The effect values one pair of bodies gives in one frame (impacts, scraping,
// a moving or loaded joint), as their producers in the physics world write
// them. The game's body-pair records start with this; their consumers turn
// it into sounds and effects.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Joint;

struct EffectSampleValues {
    uint32_t key = 0;             // MakePairKey / MakeJointKey
    float impactSpeed = 0.0f;
    float impactWeight = 0.0f;
    qel::Vector3 impactPoint;
    uint8_t hasImpact = 0;
    float slideSpeed = 0.0f;
    float slideWeight = 0.0f;
    float turnSpeed = 0.0f;
    float turnWeight = 0.0f;
    qel::Vector3 slidePoint;
    uint8_t hasSlide = 0;
};

// What game objects register of a joint for its effects: where its sample is
// placed (0 body 1's anchor, 1 body 2's, 2 their midpoint) and, for a rope,
// the load that counts as none and the scale of the rest.
struct JointEffectRegistration {
    Joint* joint = nullptr;
    int32_t pointMode = 0;
    float ropeOffset = 0.0f;
    float ropeScale = 1.0f;
};

// A joint event's sample: the joint's key, the anchor point of the mode, and
// the event's rate as its slide value (weight 1).
struct EffectSample {
    static void FillFromJointEvent(EffectSampleValues& sample, const Joint* joint, float value, int32_t pointMode);
};
