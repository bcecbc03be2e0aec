/*
 * Copies the current matrix of one model bone out of an instance; a failed lookup returns false
 * and leaves the caller's matrix as it was.
 */
#include "objects/family/reference_matrix.h"

namespace {

bool BoneMatrix(const Instance& instance, int32_t index, qel::Matrix4& out) {
    // boneCountOverride bounds the array, so an index equal to it already fails.
    if (instance.boneMatrices == nullptr || index < 0 || index >= instance.boneCountOverride) return false;
    out = instance.boneMatrices[index];
    return true;
}

}  // namespace

bool INSTANCE_GetReferenceMatrix(const Instance* instance, const InstanceReference* reference, qel::Matrix4& out) {
    if (instance == nullptr || reference == nullptr) return false;
    // Markers (kinds 0 and 2) wait for the model's marker data.
    if (reference->kind == 1) return BoneMatrix(*instance, reference->index, out);
    return false;
}
