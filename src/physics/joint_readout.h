// The value readout of a joint for the physics debug display: a joint's id and
// range with a requested value, shown in degrees where the joint type and the
// mode call for an angle.
#pragma once
#include <cstdint>

// What the readout needs of a joint.
struct JointReadoutSource {
    int32_t id = 0;
    int32_t type = 0;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
};

struct JointReadoutRequest {
    float value = 0.0f;
    int32_t mode = 0;
};

struct JointReadout {
    int32_t jointId = 0;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
    float value = 0.0f;
    uint8_t valid = 0;   // set for types 1-5, 7-10, 16 and 17
};

inline constexpr float kRadiansToDegrees = 57.2957763671875f;

// Types 1, 5, 8 and 16 always read in degrees; type 2 with mode 1, type 4 with
// mode 2, type 9 with any mode but 0; the others as given. `out` keeps its valid
// byte for types without one.
void JointValueReadout(const JointReadoutSource& joint, const JointReadoutRequest& request, JointReadout* out);
