/*
 * Forwards bone-matrix and cloth reset requests to the code that does the work, counting each one.
 */
#include "instance/model/instance_pose.h"

#include "instance/model/cloth.h"
#include "instance/record/instance_matrices.h"

namespace {
// Shared by the whole process and raised before the work is forwarded; the totals grow until
// ClearAnimPoseCallCounts resets all three.
AnimPoseCallCounts s_counts;
}  // namespace

void INSTANCE_RebuildTransforms(Instance* instance) {
    ++s_counts.rebuildTransforms;
    INSTANCE_BuildBoneMatrices(instance);
}

void AnimCloth_PinPiecesToBones(Cloth* cloth) {
    ++s_counts.clothPin;
    Cloth::ResetFromBones(cloth);
}

void AnimCloth_BuildInitialPose(Cloth* cloth) {
    ++s_counts.clothInitialPose;
    Cloth::ResetAndSettle(cloth);
}

const AnimPoseCallCounts& GetAnimPoseCallCounts() { return s_counts; }

void ClearAnimPoseCallCounts() { s_counts = AnimPoseCallCounts{}; }
