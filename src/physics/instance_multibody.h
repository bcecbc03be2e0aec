// An instance's multibody data as the scripts and physical objects reach it:
// the centre-of-mass offset a script mass change keeps, and the joint watch
// requests its physics update evaluates (the physical-object update owns the
// evaluation).
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"

struct MultibodyRequest {
    int32_t kind = 0;
    int32_t joint = 0;   // the joint argument of query 254
    int32_t axis = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t tag = 0;
    uintptr_t callback = 0;
    uintptr_t user1 = 0;
    uintptr_t user2 = 0;
    uint8_t inRange = 0;     // the state byte: the watch last found the value inside
    uint8_t active = 1;      // set when pushed
    uint8_t firstTime = 0;   // set: the next evaluation first counts it inside
};

class InstanceMultibody {
public:
    // Appends a request.
    void PushRequest(int32_t kind, int32_t joint, int32_t axis, float x, float y, int32_t tag, uintptr_t callback,
                     uintptr_t user1, uintptr_t user2);
    // Removes, keeping the order of the rest, every request of that kind,
    // joint and axis whose tag equals `tag`, or whatever its tag for -1.
    void RemoveRequests(int32_t kind, int32_t joint, int32_t axis, int32_t tag);
    const std::vector<MultibodyRequest>& Requests() const { return m_requests; }
    std::vector<MultibodyRequest>& Requests() { return m_requests; }

    // From the instance origin to the centre of mass its body is built around.
    qel::Vector4 centreOfMass;

private:
    std::vector<MultibodyRequest> m_requests;
};
