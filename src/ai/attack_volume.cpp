/*
 * Builds one world point from the instance, the volume's reference frame and its two offsets.
 */
#include "ai/attack_volume.h"

#include "core/math/matrix.h"

void AttackVolumeCenter(qel::Vector3& out, const qel::InstanceHandle& handle, const AttackHitVolume& volume) {
    const Instance* instance = handle.Get();
    out = instance != nullptr ? instance->position : qel::Vector3();
    qel::Matrix4 m;
    if (instance != nullptr && INSTANCE_GetReferenceMatrix(instance, &volume.reference, m)) {
        qel::Vector3 turned;
        qel::Matrix4TransformVector(turned, m, volume.localOffset);
        // Row 3 is the matrix's translation, so this replaces the instance position; adding to it
        // would count the placement twice.
        out = turned + qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
    }
    out.x += volume.worldOffset.x;
    out.y += volume.worldOffset.y;
    out.z += volume.worldOffset.z;
}
