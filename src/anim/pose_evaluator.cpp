#include "anim/pose_evaluator.h"

#include <cmath>

#include "anim/bone_controllers.h"
#include "physics/body.h"
#include "physics/ragdoll_physics.h"
#include "render/backend/model.h"

namespace {

constexpr float kPoseIdentityEpsilon = 1.0f / 16384.0f;   // 2^-14

thread_local AnimLocalPose t_poses[kPoseBufferBones + 1];
thread_local AnimLocalPose* t_working = nullptr;

bool NearZero(const qel::Vector3& v) {
    return std::fabs(v.x) <= kPoseIdentityEpsilon && std::fabs(v.y) <= kPoseIdentityEpsilon &&
           std::fabs(v.z) <= kPoseIdentityEpsilon;
}

bool IsIdentityPose(const AnimLocalPose& pose) {
    return NearZero(pose.rotation) && NearZero(pose.translation) && pose.scale.x == 1.0f && pose.scale.y == 1.0f &&
           pose.scale.z == 1.0f;
}

bool IsIdentity(const qel::Quat& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

qel::Vector3 RotationVectorFromQuat(const qel::Quat& q) {
    qel::Vector3 v;
    qel::QuatToRotationVector(v, q);
    return v;
}

qel::Quat QuatFromRotationVector(const qel::Vector3& v) {
    qel::Quat q;
    qel::QuatFromRotationVector(q, v);
    return q;
}

// A parent index that does not lie before the bone cannot have been built yet:
// such a bone hangs on the root slot.
int32_t ParentOf(const Model* model, int32_t bone) {
    const int32_t parent = model->segments[bone].parent;
    return (parent >= 0 && parent < bone) ? parent : -1;
}

bool MaskHas(const uint32_t* mask, int32_t bone) {
    return mask == nullptr || (mask[bone >> 5] >> (bone & 31)) & 1u;
}

qel::Matrix4 OwnerFrame(const qel::Vector3& position, const qel::Vector3& rotation) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, rotation);
    qel::Matrix4SetTranslation(m, position);
    return m;
}

}  // namespace

AnimLocalPose* PoseEvaluator_LocalPoses() { return t_poses; }

AnimLocalPose* WorkingPoseBuffer() { return t_working != nullptr ? t_working : t_poses + 1; }

AnimLocalPose* WorkingPoseBuffer_Set(AnimLocalPose* scratch) {
    AnimLocalPose* before = WorkingPoseBuffer();
    t_working = scratch;
    return before;
}

void BoneWorldMatrix(qel::Matrix4& world, qel::Matrix4& parent, bool rootTranslationExtracted,
                     bool rootRotationExtracted, const AnimLocalPose& pose) {
    if (IsIdentityPose(pose)) {
        world = parent;
    } else {
        qel::Matrix4 local;
        qel::Matrix4FromRotationVector(pose.rotation, local);
        for (int r = 0; r < 3; ++r) {
            local.m[r][0] *= pose.scale.x;
            local.m[r][1] *= pose.scale.y;
            local.m[r][2] *= pose.scale.z;
        }
        qel::Matrix4SetTranslation(local, pose.translation);
        qel::Matrix4Multiply(world, parent, local);
    }
    if (rootTranslationExtracted && rootRotationExtracted) {
        parent = world;
    } else if (rootTranslationExtracted) {
        for (int c = 0; c < 4; ++c) parent.m[3][c] = world.m[3][c];
    } else if (rootRotationExtracted) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) parent.m[r][c] = world.m[r][c];
    }
}

int32_t AnimProcessor::BoneCount() const {
    if (model == nullptr || model->segments == nullptr || model->segmentCount < 0) return 0;
    return model->segmentCount < kPoseBufferBones ? model->segmentCount : kPoseBufferBones;
}

void AnimProcessor::ComputeRestPose(AnimLocalPose* poses, int32_t count) const {
    const int32_t bones = BoneCount() < count ? BoneCount() : count;
    for (int32_t i = 0; i < bones; ++i) {
        poses[i] = AnimLocalPose{};
        poses[i].translation = model->segments[i].localTranslation;
        poses[i].translation.w = 0.0f;
    }
}

void AnimProcessor::ComputeLocalPose(AnimLocalPose* poses, int32_t count) const {
    ComputeRestPose(poses, count);
    const int32_t bones = BoneCount() < count ? BoneCount() : count;
    for (int32_t i = 0; i < bones && i < poseOverrideCount && poseOverride != nullptr; ++i) poses[i] = poseOverride[i];
}

void AnimProcessor::BuildBoneMatrices(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t limit,
                                      const uint32_t* mask) {
    const int32_t count = BoneCount() < limit ? BoneCount() : limit;
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        if (!MaskHas(mask, i)) continue;
        const bool t = first && ExtractsRootTranslation();
        const bool r = first && ExtractsRootRotation();
        first = false;
        BoneWorldMatrix(bones[i], bones[ParentOf(model, i)], t, r, poses[i]);
    }
}

void AnimProcessor::BuildBoneMatricesWithControllers(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t limit,
                                                     const uint32_t* mask, float frameTime) {
    const int32_t count = BoneCount() < limit ? BoneCount() : limit;
    bool first = true;
    uint16_t node = activeControllers;
    int32_t steps = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Skip the controllers of bones before this one.
        const BoneController* n = BoneController_FromIndex(node);
        while (n != nullptr && n->bone < i && steps < kBoneControllerPoolSize) {
            node = n->next;
            n = BoneController_FromIndex(node);
            ++steps;
        }
        if (!MaskHas(mask, i)) continue;
        const bool t = first && ExtractsRootTranslation();
        const bool r = first && ExtractsRootRotation();
        first = false;
        if (n != nullptr && n->bone == i && n->kind != 0)
            BuildBoneMatrixWithControllers(bones[i], bones[ParentOf(model, i)], node, t, i, poses[i], frameTime);
        else
            BoneWorldMatrix(bones[i], bones[ParentOf(model, i)], t, r, poses[i]);
    }
    UpdateBoneControllers(frameTime);
}

void PoseEvaluator::UpdateProcessors(AnimLocalPose* bones, int32_t count) {
    // The rest pose under everything, then each processor's result as a layer
    // over what the ones before it left; a pose given from outside wins.
    component->processors[0].ComputeRestPose(bones, count);
    AnimProcessor& first = component->processors[0];
    const bool extracting = first.ExtractsRootTranslation();
    qel::Vector3 advanced;
    for (int32_t p = 0; p < component->processorCount; ++p) {
        AnimProcessor& processor = component->processors[p];
        processor.Evaluate(bones);
        // An extracting model's root bone holds how far its tracks advanced
        // since the pose was last built (the sampled root key is where the
        // root stands inside the animation, not how far it went), as the bone
        // pose query reads it. The delta is taken once, so a second build in
        // the same frame moves nothing.
        if (p == 0 && extracting) {
            bones[0].translation = processor.rootTranslationDelta;
            bones[0].translation.w = 0.0f;
            processor.rootTranslationDelta = qel::Vector3();
        }
        if (processor.poseOverride != nullptr) processor.ComputeLocalPose(bones, count);
        if (p == 0) advanced = bones[0].translation;
    }
    // The layers above the first sample their own root key into the root
    // bone: where their root stands in their animation, which would move the
    // instance by that whole offset every build. Root motion is what the
    // first processor left there alone.
    if (extracting && count > 0) bones[0].translation = advanced;
}

void PoseEvaluator::ApplyRagdoll(AnimLocalPose* bones, int32_t count) {
    if (ragdoll == nullptr) return;
    const AnimProcessor& p0 = component->processors[0];
    const int32_t modelBones = p0.BoneCount() < count ? p0.BoneCount() : count;
    for (int32_t i = 0; i < modelBones; ++i) {
        bones[i] = AnimLocalPose{};
        bones[i].translation = p0.model->segments[i].localTranslation;
        bones[i].translation.w = 0.0f;
    }
    const RagdollPhysics* set = ragdoll->physics;
    if (set == nullptr) return;
    // A bone drives the segment the record keeps for it; bones past the
    // record's list drive nothing.
    const int32_t ragdollBones = set->BoneCount() < ragdoll->boneCount ? set->BoneCount() : ragdoll->boneCount;
    if (ragdollBones <= 0) return;
    const qel::Matrix4 frame = OwnerFrame(position, rotation);
    qel::Quat frameRotation;
    qel::QuatFromMatrix4(frameRotation, frame);
    auto segmentOf = [&](int32_t b) { return ragdoll->bones[b].segment; };
    for (int32_t b = 0; b < ragdollBones; ++b) {
        const RagdollBone* bone = set->GetBone(b);
        const int32_t segment = segmentOf(b);
        if (bone->body == nullptr || segment < 0 || segment >= modelBones) continue;
        const RagdollBone* parent = bone->parent >= 0 && bone->parent < b ? set->GetBone(bone->parent) : nullptr;
        const qel::Quat parentOrientation =
            parent != nullptr && parent->body != nullptr ? parent->body->GetOrientation() : frameRotation;
        qel::Quat conj, relative;
        qel::QuatConjugate(conj, parentOrientation);
        qel::QuatMultiply(relative, conj, bone->body->GetOrientation());
        bones[segment].rotation = RotationVectorFromQuat(relative);
    }
    // The root bone sits where the first body is, in the instance's frame.
    const RagdollBone* root = set->GetBone(0);
    const int32_t rootSegment = segmentOf(0);
    if (root->body != nullptr && rootSegment >= 0 && rootSegment < modelBones) {
        qel::Matrix4 inverse;
        qel::Matrix4InvertRigid(inverse, frame);
        qel::Matrix4TransformPoint(bones[rootSegment].translation, inverse, root->body->GetPosition());
        bones[rootSegment].translation.w = 0.0f;
    }
}

void PoseEvaluator::Evaluate() {
    if (component == nullptr || component->processorCount <= 0 || boneMatrices == nullptr) return;
    AnimLocalPose* all = PoseEvaluator_LocalPoses();
    AnimLocalPose& rootPose = all[0];
    AnimLocalPose* bones = all + 1;
    AnimProcessor& p0 = component->processors[0];
    // Bone matrices are written only as far as the owner's buffers reach.
    int32_t count = p0.BoneCount();
    if (count > boneCount) count = boneCount;
    if (count <= 0) return;
    UpdateProcessors(bones, count);

    // Root motion out of the pose.
    if (p0.ExtractsRootTranslation()) {
        p0.extractedTranslation = bones[0].translation;
        p0.extractedTranslation.w = 0.0f;
        bones[0].translation = qel::Vector3();
    } else {
        p0.extractedTranslation = qel::Vector3();
    }
    AnimSection& section = *p0.GetSection(0);
    if (p0.ExtractsRootRotation()) {
        p0.extractedRotation = QuatFromRotationVector(bones[0].rotation);
        bones[0].rotation = qel::Vector3();
        section.rootRotation = qel::kQuatIdentity;
    } else {
        p0.extractedRotation = qel::kQuatIdentity;
    }
    // The zero-translation flag describes this evaluation; the re-based flag
    // stays until the rebuild's rotation write-back takes it.
    p0.flags &= ~kAnimProcessorRootTranslationZero;
    if (qel::Vector3IsZero(p0.extractedTranslation)) p0.flags |= kAnimProcessorRootTranslationZero;
    rootPose = AnimLocalPose{};
    rootPose.translation = p0.extractedTranslation * rootMotionScale;
    rootPose.translation.w = 0.0f;
    if (!IsIdentity(p0.extractedRotation)) {
        rootPose.rotation = RotationVectorFromQuat(p0.extractedRotation);
        p0.flags |= kAnimProcessorRootRebased;
    }

    // The root bone carries the root-motion record's translation, so the
    // first bone of the walk hands it to the root slot and the rebuild's
    // position write-back moves the instance by it. Its rotation stays out:
    // the tracks keep no per-advance turn, only the whole one.
    if (p0.ExtractsRootTranslation()) bones[0].translation = rootPose.translation;

    ApplyRagdoll(bones, count);
    if (p0.activeControllers != 0)
        p0.BuildBoneMatricesWithControllers(bones, boneMatrices, count, boneMask, frameTime);
    else
        p0.BuildBoneMatrices(bones, boneMatrices, count, boneMask);

    section.rootRotation = p0.extractedRotation;
    for (int32_t p = 0; p < component->processorCount; ++p) {
        AnimSection& s = *component->processors[p].GetSection(0);
        s.flags &= ~kAnimSectionRootTouched;
        s.changed = static_cast<uint8_t>((s.changed & 1u) << 1);
    }
}
