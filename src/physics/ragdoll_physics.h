// The ragdoll of an instance: one rigid body per simulated bone. Least form:
// the bodies' world poses and the links the pose evaluation reads to lay the
// physical pose over the animation; the simulation owns them.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

struct RagdollBody {
    qel::Quat orientation;       // world
    qel::Vector3 position;       // world
    int32_t parent = -1;         // body index; -1 for the first body
    int32_t bone = 0;            // the model bone it drives
};

struct RagdollPhysics {
    static constexpr int32_t kMaxBodies = 32;
    static constexpr uint32_t kFlagRederivePoses = 0x1;   // poses through the parents' world transforms

    int32_t bodyCount = 0;
    RagdollBody bodies[kMaxBodies];
    uint32_t flags = 0;
    void (*completed)(void* userData) = nullptr;
    void* userData = nullptr;
};
