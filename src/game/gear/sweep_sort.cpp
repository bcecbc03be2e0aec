/*
 * Compares points by squared distance to one shared reference, which must be set before a sort and
 * stay unchanged until the sort ends.
 */
#include "game/gear/sweep_sort.h"

namespace {

qel::Vector3 s_reference;

float DistanceSquared(const qel::Vector3& p) {
    const float dx = p.x - s_reference.x, dy = p.y - s_reference.y, dz = p.z - s_reference.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void SweepSort_SetReference(const qel::Vector3& reference) { s_reference = reference; }

bool SweepSort_CloserToReference(const qel::Vector3& a, const qel::Vector3& b) {
    return DistanceSquared(a) < DistanceSquared(b);
}
