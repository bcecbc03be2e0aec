/*
 * Keeps an instance's joint watch requests in push order, duplicates included.
 */
#include "physics/instance_multibody.h"

#include <algorithm>

void InstanceMultibody::PushRequest(int32_t kind, int32_t joint, int32_t axis, float x, float y, int32_t tag,
                                    uintptr_t callback, uintptr_t user1, uintptr_t user2) {
    // The closing 0, 1, 0 are inRange, active and firstTime.
    m_requests.push_back(MultibodyRequest{kind, joint, axis, x, y, tag, callback, user1, user2, 0, 1, 0});
}

void InstanceMultibody::RemoveRequests(int32_t kind, int32_t joint, int32_t axis, int32_t tag) {
    // Erasing shifts later requests, so references into Requests() go stale.
    std::erase_if(m_requests, [&](const MultibodyRequest& r) {
        return r.kind == kind && r.joint == joint && r.axis == axis && (tag == -1 || r.tag == tag);
    });
}
