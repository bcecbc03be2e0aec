#include "instance/instance_pose.h"

#include "anim/pose_evaluator.h"
#include "core/tracker/game_tracker.h"
#include "instance/instance.h"
#include "instance/instance_model_set.h"
#include "physics/ragdoll_physics.h"

namespace {
AnimPoseCallCounts s_counts;
}  // namespace

void INSTANCE_RebuildTransforms(Instance* instance) {
    ++s_counts.rebuildTransforms;
    if (instance == nullptr || instance->anim == nullptr) return;
    PoseEvaluator evaluator;
    evaluator.component = instance->anim;
    evaluator.boneMatrices = instance->boneMatrices;
    evaluator.boneCount = INSTANCE_GetBoneCount(instance);
    evaluator.position = instance->position;
    evaluator.rotation = instance->rotation;
    evaluator.boneMask = InstanceModelSet::GetBoneMask(instance->modelSet);
    // The physics code that makes an instance's ragdoll stores a RagdollPhysics.
    evaluator.ragdoll = static_cast<const RagdollPhysics*>(instance->ragdoll);
    evaluator.frameTime = gGT.frameTime;
    evaluator.Evaluate();
}

void AnimCloth_PinPiecesToBones(Cloth*) { ++s_counts.clothPin; }

void AnimCloth_BuildInitialPose(Cloth*) { ++s_counts.clothInitialPose; }

const AnimPoseCallCounts& GetAnimPoseCallCounts() { return s_counts; }

void ClearAnimPoseCallCounts() { s_counts = AnimPoseCallCounts{}; }
