// Small instance operations the player code calls: the animation of a named
// slot, the move message, the primitives' collision bits and the velocity a
// carrier's bone gives what it carries. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The animation-list entry named slot `slot` of the instance's object plays
// (the named slots of its processors' block); 0 when the object names none
// for that slot.
int32_t INSTANCE_GetSlotAnim(const Instance* instance, int32_t slot);

// Message 43's payload: who sends it, the move's kind and its five values.
struct InstanceMoveMessage {
    Instance* sender = nullptr;
    int32_t kind = 0;
    float values[5] = {};
};
inline constexpr int32_t kInstanceMessageMove = 43;
// Posts message 43 to the instance, or, for a mini instance, to the instance
// that owns it with the mini instance as the sender; nothing without a
// target. The payload comes from a ring and stays valid for the frame.
void INSTANCE_PostMoveMessage(int32_t kind, Instance* instance, float a, float b, float c, float d, float e);

// Every sphere primitive of the instance's collision set collides as a
// plain solid again: its bits keep 0xB5 and gain 0x20. Nothing without a set.
void INSTANCE_ResetPrimitiveFlags(Instance* instance);

// The velocity the carrier's bone gives the instance's previous root
// position over `frameTime`.
qel::Vector3 INSTANCE_GetCarriedVelocity(qel::Vector3& out, const Instance* instance, const Instance* carrier,
                                         int32_t bone, float frameTime);
