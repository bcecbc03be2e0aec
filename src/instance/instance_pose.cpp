/*
 * Keeps one file-wide tally of pose calls, which callers read by reference and reset. Rebuilding
 * transforms also has the instance's bone matrices built.
 */
#include "instance/instance_pose.h"

#include "instance/instance_matrices.h"

namespace {
AnimPoseCallCounts s_counts;
}  // namespace

void INSTANCE_RebuildTransforms(Instance* instance) {
    ++s_counts.rebuildTransforms;
    INSTANCE_BuildBoneMatrices(instance);
}

void AnimCloth_PinPiecesToBones(Cloth*) { ++s_counts.clothPin; }

void AnimCloth_BuildInitialPose(Cloth*) { ++s_counts.clothInitialPose; }

const AnimPoseCallCounts& GetAnimPoseCallCounts() { return s_counts; }

// A reference handed out earlier stays valid and shows the reset counts.
void ClearAnimPoseCallCounts() { s_counts = AnimPoseCallCounts{}; }
