/*
 * Scans the current bone matrices once, comparing squared distances so that no square root is
 * needed.
 */
#include "instance/record/instance_bone_search.h"

#include "instance/record/instance.h"

int32_t INSTANCE_FindClosestBone(const Instance* instance, const qel::Vector3& point) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return -1;
    const int32_t bones = INSTANCE_GetBoneCount(instance);
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < bones; ++i) {
        const float* t = instance->boneMatrices[i].m[3];
        const float dx = t[0] - point.x, dy = t[1] - point.y, dz = t[2] - point.z;
        const float d = dx * dx + dy * dy + dz * dz;
        // The best < 0 test admits bone 0 at any distance; squared distances 4, 1, 1 then give
        // bone 1.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
