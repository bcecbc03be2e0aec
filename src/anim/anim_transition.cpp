// Cross-fades of a processor's first track: the pose shown when a new
// animation starts goes into pooled snapshot blocks, and the fade blends from
// it while the root moves by one of four root modes.
#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/anim_snapshot.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

namespace {

float Length(const qel::Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

qel::Vector4 FromQuat(const qel::Quat& q) { return qel::Vector4(q.x, q.y, q.z, q.w); }
qel::Quat ToQuat(const qel::Vector4& v) { return qel::Quat(v.x, v.y, v.z, v.w); }
qel::Vector4 FromVector(const qel::Vector3& v) { return qel::Vector4(v.x, v.y, v.z, 0.0f); }
qel::Vector3 ToVector(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

qel::Quat FromRotationVector(const qel::Vector3& v) {
    qel::Quat q;
    qel::QuatFromRotationVector(q, v);
    return q;
}
qel::Vector3 ToRotationVector(const qel::Quat& q) {
    qel::Vector3 v;
    qel::QuatToRotationVector(v, q);
    return v;
}

// The fade's curve value at track time t.
float FadeCurve(const AnimTransition& r, float t) {
    // The fade runs from endTime - duration to endTime. With endTime 10 and duration 4, track time
    // 6 gives 0, 9 gives 0.75 and 10 gives 1. A zero duration counts as a finished fade instead of
    // dividing by zero.
    const float x = r.duration > 0.0f ? 1.0f - (r.endTime - t) / r.duration : 1.0f;
    return BlendCurve::Evaluate(r.curve, x);
}

}  // namespace

// Rounds the block count up and takes at least one block, because record 0 carries the root's fade
// data even for a track with 0 bones. When the pool yields nothing, transition.chain keeps its
// value and the caller gets null.
AnimSnapshotBlock* AnimTrack::AllocSnapshotChain() {
    const int32_t blocks = (static_cast<int32_t>(boneCount) + AnimSnapshotBlock::kBones - 1) / AnimSnapshotBlock::kBones;
    AnimSnapshotBlock* chain = FixedPoolAllocChain(std::max(blocks, 1));
    if (chain != nullptr && processor != nullptr) processor->transition.chain = chain;
    return chain;
}

// Gives the root's movement between track times t0 and t1 of the fade, from the endpoints
// StartWithTransition left in record 0. What those endpoints mean depends on chain->mode: whole
// transforms for 0 and 3, movement per time unit for 1 and 2. Without a chain the result is no
// movement.
void AnimTrack::TransitionRootMotion(float t0, float t1, qel::Vector3& translation, qel::Quat& rotation) const {
    translation = qel::Vector3();
    rotation = qel::kQuatIdentity;
    const AnimProcessor* p = processor;
    const auto* chain = p != nullptr ? static_cast<const AnimSnapshotBlock*>(p->transition.chain) : nullptr;
    if (chain == nullptr) return;
    const AnimSnapshotBone& root = chain->bones[0];
    const qel::Quat aRot = ToQuat(root.oldRotation);
    const qel::Quat bRot = ToQuat(root.newRotation);
    const qel::Vector3 aTrans = ToVector(root.oldTranslation);
    const qel::Vector3 bTrans = ToVector(root.translationDelta);
    const AnimTransition& r = p->transition;
    switch (chain->mode) {
        case 0: {
            // The step is the curve's gain between the two times, so the steps of a whole fade add
            // up to the full difference: a curve going from 0.25 to 0.5 yields a quarter of it.
            // Translation is expressed in the frame of the starting root rotation.
            const float d = FadeCurve(r, t1) - FadeCurve(r, t0);
            const qel::Vector3 v = ToRotationVector(qel::QuatProduct(qel::QuatConjugated(aRot), bRot));
            rotation = FromRotationVector(qel::Vector3ScaledXYZ(v, d));
            translation = qel::Vector3ScaledXYZ(
                qel::QuatRotated(qel::QuatConjugated(aRot), qel::Vector3DiffXYZ(bTrans, aTrans)), d);
            break;
        }
        case 3: {
            const float b0 = FadeCurve(r, t0);
            const float d = FadeCurve(r, t1) - b0;
            const qel::Vector3 v = ToRotationVector(bRot);
            // q0 is the turn already made by t0. Undoing it puts this step's translation in the
            // root's current frame, so the composed steps follow a straight line although the root
            // turns on the way.
            const qel::Quat q0 = FromRotationVector(qel::Vector3ScaledXYZ(v, b0));
            rotation = FromRotationVector(qel::Vector3ScaledXYZ(v, d));
            translation = qel::QuatRotated(qel::QuatConjugated(q0),
                                           qel::Vector3ScaledXYZ(qel::Vector3DiffXYZ(bTrans, aTrans), d));
            break;
        }
        case 1:
        case 2: {
            // Both endpoints are movement per time unit here, so they are mixed at the interval's
            // midpoint and multiplied by its length. Old 2, new 6 and u 0.25 give 3 per unit, or 6
            // over a span of 2. Rotation stays identity.
            const float u = FadeCurve(r, (t0 + t1) * 0.5f);
            const float span = t1 - t0;
            const qel::Vector3 s((u * bTrans.x + (1.0f - u) * aTrans.x) * span,
                                 (u * bTrans.y + (1.0f - u) * aTrans.y) * span,
                                 (u * bTrans.z + (1.0f - u) * aTrans.z) * span, 0.0f);
            // Mode 1 keeps a bare speed in x, which needs an axis to become a movement; mode 2
            // already has a direction.
            translation = chain->mode == 2 ? s : qel::Vector3ScaledXYZ(ANIM_GetSpeedBlendAxis(), s.x);
            break;
        }
        default:
            break;
    }
}

// Here a is the track time at which the fade ends and b is its length, so the new animation starts
// playing at a - b. The old pose must be saved before SetAnimation, since the same pose buffer is
// then evaluated again for the new one.
void AnimTrack::StartWithTransition(const AnimationData* data, uint16_t listEntry, float a, float b,
                                    const void* object, const AnimEventList& events) {
    if (!FitsSkeleton(data)) return;   // refused, with its line; nothing fades
    AnimProcessor* p = processor;
    if (p == nullptr) {
        SetAnimationAndAdvance(data, listEntry, a, object, events);
        return;
    }
    // Other tracks don't fade, but still start where the fade would have: a 10 and b 4 become a
    // plain start at 6.
    if (trackIndex != 0) {
        a -= b;
        b = 0.0f;
    }
    AnimLocalPose* pose = WorkingPoseBuffer();
    if (b == 0.0f || (flags & kAnimTrackHoldsSnapshot) == 0) {
        p->RecomputeMirrorFlags();
        SetAnimation(data, listEntry, a, object, events);
        AdvanceTime();
        p->EvaluatePose(pose, false, true);
        return;
    }

    AnimTransition& r = p->transition;
    const AnimationData* old = animation;
    qel::Vector3 velocity;
    // A chain that is still set is reused, with its old half overwritten by the blended pose, so
    // restarting during a fade allocates nothing. The velocity window reaches one time unit back,
    // but not past the running fade's start.
    if (r.chain != nullptr) {
        // A fade runs: the new one starts from what it shows now.
        const float w = std::max(time - 1.0f, r.endTime - r.duration);
        qel::Quat unused;
        ComputeRootMotion(w, 1.0f, velocity, unused);
        p->BlendTransitionPose(pose);
        p->SaveSnapshot(pose, 0);
    } else {
        // With no block to hold the old pose, the animation starts directly at a, the time at
        // which the fade would have ended.
        if (AllocSnapshotChain() == nullptr) {
            SetAnimationAndAdvance(data, listEntry, a, object, events);
            return;
        }
        // The pose as it was last shown: the previous blend, full layer, all
        // bones.
        flags &= static_cast<uint16_t>(~kAnimTrackHoldsSnapshot);
        // EvaluatePose takes these settings from the processor, so they are swapped for the
        // evaluation and put back straight after. Leaving between the two would keep the old
        // parameters, full weight and null range list in force for later poses.
        float params[3];
        std::copy(p->blendParams, p->blendParams + 3, params);
        std::copy(p->previousBlendParams, p->previousBlendParams + 3, p->blendParams);
        const float layer = p->layerWeight;
        const AnimBoneRange* ranges = p->rangeList;
        p->layerWeight = 1.0f;
        p->rangeList = nullptr;
        p->EvaluatePose(pose, false, true);
        std::copy(params, params + 3, p->blendParams);
        p->layerWeight = layer;
        p->rangeList = ranges;
        flags |= kAnimTrackHoldsSnapshot;
        p->SaveSnapshot(pose, 0);
        if (old != nullptr) {
            // Velocity is the root's movement over the last time unit, with t held to the
            // animation's end: time 31 in an animation of length 30 measures from 29 to 30. Only
            // modes 1 and 2 use it.
            const float t = std::min(time, old->Duration());
            if (transitionRootMode == 2) {
                qel::Quat q;
                qel::Vector3 at;
                SampleRootTrack(old, t, q, at);
                // The conjugate is the inverse only for a unit quaternion, and it turns the
                // velocity into the root's own frame. Mode 1 skips this because it needs just the
                // length.
                qel::QuatNormalize(q);
                velocity = qel::QuatRotated(qel::QuatConjugated(q),
                                            qel::Vector3DiffXYZ(at, SampleRootTranslation(old, t - 1.0f)));
            } else if (transitionRootMode == 1) {
                velocity = qel::Vector3DiffXYZ(SampleRootTranslation(old, t), SampleRootTranslation(old, t - 1.0f));
            }
        }
    }

    const float speed = Length(velocity);
    flags &= static_cast<uint16_t>(~kAnimTrackHoldsSnapshot);
    // SetAnimation frees a chain of the snapshot track; it is not that yet.
    SetAnimation(data, listEntry, a, object, events);
    p->RecomputeMirrorFlags();
    // Unlike for the old half, the current blend parameters and range list stay in place; only the
    // layer weight is raised.
    const float layer = p->layerWeight;
    p->layerWeight = 1.0f;
    p->EvaluatePose(pose, false, true);
    p->layerWeight = layer;
    flags |= kAnimTrackHoldsSnapshot;
    p->SaveSnapshot(pose, 1);

    auto* chain = static_cast<AnimSnapshotBlock*>(r.chain);
    if (chain != nullptr) {
        // Record 0 is overwritten after both halves are saved, so it holds the root's movement
        // endpoints instead of its pose. The mode is stored beside them, and later changes to
        // transitionRootMode don't affect this fade.
        AnimSnapshotBone& root = chain->bones[0];
        chain->mode = transitionRootMode;
        qel::Quat aRot = qel::kQuatIdentity, bRot = qel::kQuatIdentity;
        qel::Vector3 aTrans, bTrans;
        switch (transitionRootMode) {
            case 0:
                SampleRootTrack(data, a - b, aRot, aTrans);
                SampleRootTrack(data, a, bRot, bTrans);
                break;
            case 1:
                aTrans = qel::Vector3(speed, 0.0f, 0.0f, 0.0f);
                bTrans = qel::Vector3(
                    Length(qel::Vector3DiffXYZ(SampleRootTranslation(data, a), SampleRootTranslation(data, a - 1.0f))),
                    0.0f, 0.0f, 0.0f);
                break;
            case 2:
                aTrans = velocity;
                bTrans = qel::Vector3DiffXYZ(SampleRootTranslation(data, a), SampleRootTranslation(data, a - 1.0f));
                break;
            case 3: {
                ANIM_TakeNextTrackAlignment(bRot, bTrans);
                const bool marker = (p->flags & kAnimProcessorUseMarkerB) != 0;
                const bool requested = (p->flags & kAnimProcessorRequestMirror) != 0;
                // When exactly one of the two flags is set, the alignment is mirrored across the
                // plane x = 0: x of the translation changes sign, and so do y and z of the
                // quaternion.
                if (marker != requested) {
                    bTrans.x = -bTrans.x;
                    bRot.y = -bRot.y;
                    bRot.z = -bRot.z;
                }
                break;
            }
            default:
                break;
        }
        root.oldRotation = FromQuat(aRot);
        root.newRotation = FromQuat(bRot);
        root.oldTranslation = FromVector(aTrans);
        root.translationDelta = FromVector(bTrans);
        // The new half as differences from the old one.
        const int32_t bones = boneCount;
        for (int32_t i = 0; i < bones; ++i) {
            AnimSnapshotBone* record = AnimSnapshotBoneAt(chain, i);
            if (record == nullptr) break;
            // Until here the delta fields hold the new pose's full values: old scale 1 and new
            // scale 1.5 leave 0.5. Rotations stay as two endpoints.
            record->scaleDelta = qel::Vector4(record->scaleDelta.x - record->oldScale.x,
                                              record->scaleDelta.y - record->oldScale.y,
                                              record->scaleDelta.z - record->oldScale.z,
                                              record->scaleDelta.w - record->oldScale.w);
            // The root's endpoint stays whole, because TransitionRootMotion subtracts or mixes the
            // old one itself; a difference stored here would count it twice.
            if (i == 0 && firstBone == 0) continue;
            record->translationDelta = qel::Vector4(record->translationDelta.x - record->oldTranslation.x,
                                                    record->translationDelta.y - record->oldTranslation.y,
                                                    record->translationDelta.z - record->oldTranslation.z,
                                                    record->translationDelta.w - record->oldTranslation.w);
        }
    }

    // SetAnimation was given a, so the clock is now moved back to the fade's start. previousTime
    // gets the same value, so that the coming AdvanceTime doesn't measure from a stale time.
    r.endTime = a;
    r.duration = b;
    time = a - b;
    previousTime = a - b;
    if ((flags & kAnimTrackLoop) && data != nullptr) {
        rangeStart = 0.0f;
        rangeEnd = data->Duration();
    }
    stateFlags &= ~(kAnimTrackStopped | kAnimTrackStateBit2);
    flags &= static_cast<uint16_t>(~(kAnimTrackHold | kAnimTrackEvaluated));
    timedCallbacks = nullptr;
    p->flags |= kAnimProcessorTrackAdvanced;
    AdvanceTime();
}
