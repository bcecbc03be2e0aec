// The animation side's services to secondary motion: rebuilding an instance's
// bone matrices in place and the two first-update steps of a cloth component
// (Cloth::ResetFromBones and Cloth::ResetAndSettle). Every call is counted.
#pragma once
#include <cstdint>

struct Instance;
class Cloth;

// Rebuilds the instance's bone matrices into the current buffer without a
// flip (INSTANCE_BuildBoneMatrices).
void INSTANCE_RebuildTransforms(Instance* instance);

// First update of a cloth component: places every enabled piece where its bones
// are, then settles it with one whole-frame step and takes its bones from it.
void AnimCloth_PinPiecesToBones(Cloth* cloth);
void AnimCloth_BuildInitialPose(Cloth* cloth);

struct AnimPoseCallCounts {
    int32_t rebuildTransforms = 0;
    int32_t clothPin = 0;
    int32_t clothInitialPose = 0;
};
const AnimPoseCallCounts& GetAnimPoseCallCounts();
void ClearAnimPoseCallCounts();
