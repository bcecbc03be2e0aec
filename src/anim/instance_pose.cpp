/*
 * Each pass adds one to its own counter in a shared record and ignores its argument; clearing sets
 * that record afresh.
 */
#include "anim/instance_pose.h"

namespace {
AnimPoseCallCounts s_counts;
}  // namespace

void INSTANCE_RebuildTransforms(Instance*) { ++s_counts.rebuildTransforms; }

void AnimCloth_PinPiecesToBones(Cloth*) { ++s_counts.clothPin; }

void AnimCloth_BuildInitialPose(Cloth*) { ++s_counts.clothInitialPose; }

const AnimPoseCallCounts& GetAnimPoseCallCounts() { return s_counts; }

void ClearAnimPoseCallCounts() { s_counts = AnimPoseCallCounts{}; }
