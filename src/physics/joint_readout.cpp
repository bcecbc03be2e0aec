/*
 * Copies a joint's id and range into a readout beside the requested value, which alone is
 * converted from radians to degrees; the range is passed on as stored. The valid byte depends on
 * the type and not on the mode.
 */
#include "physics/joint_readout.h"

namespace {

bool InDegrees(int32_t type, int32_t mode) {
    switch (type) {
        case 1: case 5: case 8: case 16: return true;
        case 2: return mode == 1;
        case 4: return mode == 2;
        case 9: return mode != 0;
        default: return false;
    }
}

bool HasValid(int32_t type) { return (type >= 1 && type <= 5) || (type >= 7 && type <= 10) || type == 16 || type == 17; }

}  // namespace

void JointValueReadout(const JointReadoutSource& joint, const JointReadoutRequest& request, JointReadout* out) {
    if (!out) return;
    out->jointId = joint.id;
    out->rangeLow = joint.rangeLow;
    out->rangeHigh = joint.rangeHigh;
    out->value = InDegrees(joint.type, request.mode) ? request.value * kRadiansToDegrees : request.value;
    if (HasValid(joint.type)) out->valid = 1;
}
