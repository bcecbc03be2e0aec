/*
 * Accumulates weighted bone poses and root motion: the first blend into an unwritten pose replaces
 * what is there, and later ones set, add or subtract by mode. The capturing pose node relies on
 * this by clearing only the written flag and root motion before it evaluates its input, then
 * blending its pose into the caller's.
 */
#include "anim/anim_pose.h"

#include <algorithm>
#include <cstring>

#include "anim/animation_data.h"
#include "render/backend/model.h"

namespace {

using qel::Vector3;

// Four-lane arithmetic: the weight scales every lane.
Vector3 Scaled(const Vector3& v, float w) { return Vector3(v.x * w, v.y * w, v.z * w, v.w * w); }
void AddScaled(Vector3& d, const Vector3& v, float w) {
    d.x += v.x * w;
    d.y += v.y * w;
    d.z += v.z * w;
    d.w += v.w * w;
}
Vector3 Lanes(const Vector3& v, float x, float y, float z, float w) {
    return Vector3(v.x * x, v.y * y, v.z * z, v.w * w);
}

// Set, subtract or add `v * w` into `d` by the blend rule of one vector.
void Accumulate(Vector3& d, const Vector3& v, float w, bool set, bool subtract) {
    if (set)
        d = Scaled(v, w);
    else
        AddScaled(d, v, subtract ? -w : w);
}

}  // namespace

int32_t AnimPose_BoneCount(const Model* model) {
    if (model == nullptr) return 0;
    // The clamp keeps bone loops inside the fixed buffer: 300 segments give 250 and a negative
    // count gives 0.
    return std::clamp(model->segmentCount, 0, kAnimPoseBones);
}

void AnimPose::AllocateBones() {
    if (bones == nullptr) bones = new AnimLocalPose[kAnimPoseBones];
}

void AnimPose::FreeBones() {
    delete[] bones;
    bones = nullptr;
}

void AnimPose::Reset(float w) {
    if (bones != nullptr) {
        std::memset(static_cast<void*>(bones), 0, kAnimPoseBytes);
        for (int32_t i = 0; i < kAnimPoseBones; ++i) bones[i].scale = Vector3(w, w, w, 0.0f);
    }
    rootTranslation = Vector3();
    rootRotation = Vector3();
    written = 0;
}

void AnimPose::CopyFrom(const AnimPose& source) {
    if (&source == this) return;
    rootTranslation = source.rootTranslation;
    rootRotation = source.rootRotation;
    written = source.written;
    if (source.bones == nullptr) return;
    AllocateBones();
    std::memcpy(static_cast<void*>(bones), source.bones, kAnimPoseBytes);
}

void AnimPose::Blend(const AnimPose& source, const Model* model, uint32_t mode, const AnimBoneRange* ranges,
                     float weight) {
    const int32_t n = AnimPose_BoneCount(model);
    // An unwritten pose takes any mode as a set, so weights 0.25 and 0.75 added in turn give 0.25
    // * a + 0.75 * b whatever the buffer held before.
    const bool set = written == 0 || mode == kAnimBlendSet;
    const bool subtract = !set && mode == kAnimBlendSubtract;
    const bool keepScale = !set && (mode == kAnimBlendSubtract || mode == kAnimBlendAddNoScale);
    bool rootTouched = false;
    // A pose without a buffer has no bones to give or take; its root motion
    // still counts.
    const bool haveBones = bones != nullptr && source.bones != nullptr;
    // Ranges must be in ascending order of first bone, as the walk ends at the first one starting
    // at or past n. When adding, a bone in two ranges is counted twice.
    for (const AnimBoneRange* r = ranges != nullptr ? ranges : kAnimDefaultBoneRanges;
         r->firstBone != kAnimBoneRangeEnd && static_cast<int32_t>(r->firstBone) < n; ++r) {
        if (!(r->weight > 0.0f)) continue;
        const int32_t last = std::min<int32_t>(r->lastBone, n - 1);
        for (int32_t i = r->firstBone; i <= last; ++i) {
            if (i == 0) rootTouched = true;
            if (!haveBones) continue;
            AnimLocalPose& d = bones[i];
            const AnimLocalPose& s = source.bones[i];
            Accumulate(d.rotation, s.rotation, weight, set, subtract);
            if (!keepScale) Accumulate(d.scale, s.scale, weight, set, false);
            Accumulate(d.translation, s.translation, weight, set, subtract);
        }
    }
    // Root motion goes with bone 0 and is blended once, even when two ranges cover that bone.
    if (rootTouched) {
        Accumulate(rootTranslation, source.rootTranslation, weight, set, subtract);
        Accumulate(rootRotation, source.rootRotation, weight, set, subtract);
    }
    // The flag covers the whole pose, so bones outside these ranges are no longer set by a later
    // add, but added to.
    written = 1;
}

void AnimPose::Mirror(const Model* model) {
    if (bones == nullptr) return;
    const int32_t n = AnimPose_BoneCount(model);
    for (int32_t i = 0; i < n; ++i) {
        // A rotation vector keeps its component along the mirror axis and flips the others, while
        // a translation does the opposite: (2, 3, 4) becomes (2, -3, -4) as a rotation and (-2, 3,
        // 4) as a translation.
        bones[i].rotation = Lanes(bones[i].rotation, 1.0f, -1.0f, -1.0f, 0.0f);
        bones[i].translation = Lanes(bones[i].translation, -1.0f, 1.0f, 1.0f, 0.0f);
    }
    thread_local AnimLocalPose scratch[kAnimPoseBones];
    for (const ModelMirrorEntry* e = model->mirrorTable; e != nullptr && e->count != 0; ++e) {
        if (e->a < 0 || e->b < 0) continue;
        // Neither run may leave the model's bones.
        const int32_t count = std::min({static_cast<int32_t>(e->count), n - e->b, n - e->a});
        // With 60 bones, a run of 8 starting at 55 is cut to 5 on both sides; a run starting past
        // the end leaves nothing to swap.
        if (count <= 0) continue;
        const size_t bytes = static_cast<size_t>(count) * sizeof(AnimLocalPose);
        std::memcpy(static_cast<void*>(scratch), &bones[e->a], bytes);
        std::memmove(static_cast<void*>(&bones[e->a]), &bones[e->b], bytes);
        std::memcpy(static_cast<void*>(&bones[e->b]), scratch, bytes);
    }
}

namespace qel {

void AnimPoseNode::Evaluate(const AnimEvalContext& context) {
    if (context.weight < 1e-5f) return;
    AnimSocketValue value;
    value.type = kAnimValuePose;
    if (capture != 0) {
        // The bones are left alone so that an input which writes nothing leaves the last capture
        // in place; Reset would zero them.
        pose.written = 0;
        pose.rootTranslation = Vector3();
        pose.rootRotation = Vector3();
        AnimEvalContext own = context;
        // The weight is applied once, in the final blend; a capture at 0.25 blended again at 0.25
        // would count for 0.0625.
        own.weight = 1.0f;
        own.pose = &pose;
        AnimPipelineNode::Evaluate(own);
        value.pose = &pose;
    } else {
        AnimPipelineNode::Evaluate(context);
    }
    GetOutputSocket(0)->SetValue(value);
    if (context.pose != nullptr)
        context.pose->Blend(pose, context.model, kAnimBlendAdd, context.boneRanges, context.weight);
}

}  // namespace qel

qel::AnimPoseNode* CreateAnimPoseNode(AnimGraphPlayer* player, bool capture) {
    auto* node = new qel::AnimPoseNode(player, capture);
    // Both sockets are required: the node uses input 0 and output 0 without checking that they
    // exist.
    node->AddInputSocket(new qel::AnimInputSocket(node, kAnimValuePose));
    node->AddOutputSocket(new qel::AnimOutputSocket(node, kAnimValuePose));
    return node;
}
