// Pose evaluation: local poses of an instance's animation processors become
// world bone matrices, with root motion taken out, a ragdoll's physical pose
// laid over the animation and bone controllers applied.
#pragma once
#include <cstdint>

#include "anim/anim_component.h"
#include "core/math/matrix.h"

struct RagdollRecord;

// Bones a pose buffer holds (the most bones stored animations carry); models
// with more bones are posed up to this many.
constexpr int32_t kPoseBufferBones = 250;

// world := local pose carried into `parent` (row vectors). A local pose within
// 2^-14 of the identity copies the parent exactly. For the first bone of an
// extracted root the parent takes the result: whole, its translation row, or
// its three rotation rows.
void BoneWorldMatrix(qel::Matrix4& world, qel::Matrix4& parent, bool rootTranslationExtracted,
                     bool rootRotationExtracted, const AnimLocalPose& pose);

// The calling thread's pose buffer (kPoseBufferBones + 1 entries; entry 0 is the
// root-motion record, bone i is entry i + 1). Each worker has its own.
AnimLocalPose* PoseEvaluator_LocalPoses();

// The working pose buffer the sampler writes: kPoseBufferBones bone transforms,
// by default bone 0 onwards of the calling thread's pose buffer. An enemy
// advancing its processors points it at a scratch block of the same size and
// sets it back afterwards (null: the default); returns the one set before.
AnimLocalPose* WorkingPoseBuffer();
AnimLocalPose* WorkingPoseBuffer_Set(AnimLocalPose* scratch);

class PoseEvaluator {
public:
    AnimComponent* component = nullptr;
    // What the pose is written into: the owner's bone matrices (entry -1 is the
    // root slot; null: nothing is evaluated), how many they hold, and the
    // owner's frame (position and Euler angles, rotated Z, Y, X).
    qel::Matrix4* boneMatrices = nullptr;
    int32_t boneCount = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;
    float rootMotionScale = 1.0f;
    const uint32_t* boneMask = nullptr;      // null: every bone
    // While the owner is a ragdoll: each bone body's orientation turns the
    // segment its record names, relative to its parent bone's body, and the
    // first bone's body places its segment.
    const RagdollRecord* ragdoll = nullptr;
    float frameTime = 0.0f;

    // Rebuilds the owner's bone matrices from the processors' poses.
    void Evaluate();
    void UpdateProcessors(AnimLocalPose* bones, int32_t count);
    void ApplyRagdoll(AnimLocalPose* bones, int32_t count);
    // The root-motion record of the last evaluation on this thread.
    static const AnimLocalPose& RootPose() { return PoseEvaluator_LocalPoses()[0]; }
};
