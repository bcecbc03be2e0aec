// Blend weights of a processor's tracks and the pose they sample into.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/anim_snapshot.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "render/backend/model.h"

namespace {

// Bilinear weights of one cell of a grid with three columns: (row, column) is
// the cell's first corner, fc and fr the position inside it.
void GridCell(float* w, int32_t row, int32_t column, float fc, float fr) {
    // The four weights add up to 1. With fc 0.25 and fr 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125. Row and column must be 0 or 1, or the far corner falls outside the nine weights.
    w[row * 3 + column] = (1.0f - fc) * (1.0f - fr);
    w[row * 3 + column + 1] = fc * (1.0f - fr);
    w[(row + 1) * 3 + column] = (1.0f - fc) * fr;
    w[(row + 1) * 3 + column + 1] = fc * fr;
}

// Column of p in [-1, 1] over the columns -1, 0, 1 and the fraction inside it.
void GridColumn(float p, int32_t& column, float& f) {
    // A p of -0.25 gives column 0 and fraction 0.75. At p = 1 the result is column 1 with fraction
    // 1, never column 2, so the cell GridCell fills always has a column to its right.
    p = std::clamp(p, -1.0f, 1.0f);
    if (p < 0.0f) {
        column = 0;
        f = p + 1.0f;
    } else {
        column = 1;
        f = p;
    }
}

}  // namespace

// Turns the blend parameters into one weight per track, the layout chosen by type. The return
// value is how many leading tracks must run at matched rates, 0 for none, and is capped at count.
int32_t AnimBlendWeights(uint8_t type, float p, float q, float r, float* weights, int32_t count) {
    static_cast<void>(r);
    // The grids set up to nine weights; a processor with fewer tracks keeps
    // only those below its count.
    float w[9] = {};
    int32_t sync = 0;
    switch (type) {
        // Here and in types 3 and 4 the parameters are not clamped, so values outside 0 to 1 give
        // negative weights.
        case 2:
            w[0] = 1.0f - p;
            w[1] = p;
            sync = 2;
            break;
        // p blends tracks 0 and 1, and q fades both out in favour of track 2: p 0.5 and q 0.2 give
        // 0.4, 0.4 and 0.2.
        case 3:
            w[0] = (1.0f - q) * (1.0f - p);
            w[1] = (1.0f - q) * p;
            w[2] = q;
            sync = 3;
            break;
        case 4:
            w[0] = (1.0f - q) * (1.0f - p);
            w[1] = (1.0f - q) * p;
            w[2] = q * (1.0f - p);
            w[3] = p * q;
            sync = 4;
            break;
        // Two rows of three tracks: p picks the column, q blends from tracks 0-2 to tracks 3-5.
        case 5: {
            int32_t column;
            float f;
            GridColumn(p, column, f);
            const float row = std::clamp(q, 0.0f, 1.0f);
            GridCell(w, 0, column, f, row);
            break;
        }
        // Track 1 is the centre, track 0 the negative end and track 2 the positive one: p = -0.3
        // gives 0.3 and 0.7. Type 7 has the same shape with track 0 as the centre and track 1 as
        // the negative end.
        case 6:
            if (p < 0.0f) {
                w[0] = -p;
                w[1] = p + 1.0f;
            } else {
                w[1] = 1.0f - p;
                w[2] = p;
            }
            break;
        case 7:
            if (p < 0.0f) {
                w[1] = -p;
                w[0] = p + 1.0f;
            } else {
                w[0] = 1.0f - p;
                w[2] = p;
            }
            break;
        case 8:
            w[0] = 1.0f - p;
            w[1] = p;
            break;
        case 9: {
            float s = std::fabs(p) + std::fabs(q);
            // Scales a point outside the diamond |p| + |q| = 1 back onto its edge, so the weights
            // still add up to 1. With p 0.8 and q -0.8, s is 1.6 and both shrink to 0.5 in size:
            // tracks 2 and 3 get 0.5 each and the centre 0.
            if (s > 1.0f) {
                p /= s;
                q /= s;
                s = 1.0f;
            }
            w[0] = 1.0f - s;
            w[1] = std::max(-p, 0.0f);
            w[2] = std::max(p, 0.0f);
            w[3] = std::max(-q, 0.0f);
            w[4] = std::max(q, 0.0f);
            sync = 5;
            break;
        }
        case 10: {
            int32_t column;
            float f;
            GridColumn(p, column, f);
            // Spreads q from 0 to 1 over three rows. A q of 0.75 gives e = 1.5, halfway between
            // rows 1 and 2; q = 1 stays in row 1 with fraction 1, so the cell never runs past the
            // last row.
            const float e = std::clamp(2.0f * q, 0.0f, 2.0f);
            const int32_t row = e < 1.0f ? 0 : 1;
            GridCell(w, row, column, f, e - static_cast<float>(row));
            break;
        }
        // Tracks 0, 1 and 2 sit at p = 0, 0.5 and 1, and q fades all of them towards track 3. With
        // p 0.75 and q 0.2, tracks 1 and 2 get 0.4 each and track 3 gets 0.2.
        case 11:
            if (p < 0.0f) {
                w[0] = 1.0f - q;
            } else if (p < 0.5f) {
                const float f = 2.0f * p;
                w[0] = (1.0f - f) * (1.0f - q);
                w[1] = f * (1.0f - q);
            } else if (p < 1.0f) {
                const float g = 2.0f * (p - 0.5f);
                w[1] = (1.0f - g) * (1.0f - q);
                w[2] = g * (1.0f - q);
            } else {
                w[2] = 1.0f - q;
            }
            w[3] = q;
            break;
        default:   // 0, 1, 12-19
            w[0] = 1.0f;
            break;
    }
    for (int32_t i = 0; i < count; ++i) weights[i] = i < 9 ? w[i] : 0.0f;
    return std::min(sync, count);
}

bool AnimProcessor::ComputeBlendWeights(uint8_t type) {
    const int32_t n = m_trackCount;
    const int32_t sync = AnimBlendWeights(type, blendParams[0], blendParams[1], blendParams[2], weights, n);
    // Uses the weights just written, so it cannot come before them.
    if (sync > 0) SyncTrackRates(sync);
    return true;
}

bool AnimProcessor::ComputeWeights(bool partial, bool replace) {
    if (blendType < kAnimBlendTypeCallback) return ComputeBlendWeights(blendType);
    // Without a callback the weights keep their previous values.
    if (blendCallback == nullptr) return replace;
    const AnimBlendCallbackRecord record{this, 0, blendType, partial ? 1 : 0, replace ? 1 : 0, blendMode};
    return blendCallback(record, blendCallbackData);
}

void AnimProcessor::SyncTrackRates(int32_t n) {
    n = std::clamp(n, 0, m_trackCount);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const AnimationData* a = m_tracks[i].animation;
        // Adds up to the weighted mean key count. Two tracks of 20 and 40 keys at 0.5 each give
        // 30, hence rates of 0.667 and 1.333, at which both run through in the same time. A track
        // without an animation counts as 0 keys and gets rate 0.
        sum += weights[i] * static_cast<float>(a != nullptr ? a->keyCount : 0);
    }
    // Nothing weighted has a length to follow: the rates stay.
    if (!(sum > 0.0f)) return;
    for (int32_t i = 0; i < n; ++i) {
        const AnimationData* a = m_tracks[i].animation;
        m_tracks[i].rate = static_cast<float>(a != nullptr ? a->keyCount : 0) / sum;
    }
}

void AnimProcessor::EvaluatePose(AnimLocalPose* pose, bool partial, bool replaceFirst) {
    const int32_t n = m_trackCount;
    if (n == 0 || pose == nullptr) return;
    // The result is ignored: the tracks are sampled with whatever the weights hold afterwards.
    ComputeWeights(partial, replaceFirst);
    for (int32_t i = 0; i < 3; ++i) previousBlendParams[i] = blendParams[i];
    previousBlendType = blendType;

    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) total += weights[i];
    // Keeps the division below finite when all weights are zero; the shares then come out as 0.
    total = std::max(total, FLT_MIN);
    const float inv = 1.0f / total;

    const bool mirrored = IsMirrored();
    // Modes that build on the incoming pose take it into mirrored space first, so that the
    // mirroring at the end turns back what was there and mirrors only what the tracks add.
    if (blendMode != 0 && mirrored) MirrorPose(pose);

    bool first = true;
    for (int32_t i = 0; i < n; ++i) {
        AnimTrack& track = m_tracks[i];
        track.processor = this;
        // Tracks of weight 0 are skipped, but if none has been sampled by the last track, that one
        // is sampled anyway, provided it has an animation, so that the pose is still written.
        const bool sampled = track.animation != nullptr && (weights[i] != 0.0f || (first && i == n - 1));
        if (sampled) {
            bool replace = false;
            bool blendOver = false;
            bool additive = false;
            // Mode 0 lets the first sampled track replace the pose, mode 1 lets it blend over the
            // pose, and other modes add every track. Later tracks in modes 0 and 1 accumulate onto
            // the first.
            if (blendMode == 0) {
                replace = first;
            } else if (blendMode == 1) {
                blendOver = first;
            } else {
                additive = true;
            }
            if (replaceFirst && first) replace = true;
            int32_t key;
            float fraction;
            AnimKeyAtTime(track.animation, track.time, key, fraction);
            // Each track gets its normalised share of the layer weight. Weights 0.5 and 1.5 at
            // layer weight 0.8 become 0.2 and 0.6, which with the 0.2 passed as the remainder add
            // up to 1.
            track.SamplePose(pose, model, key, fraction, inv * weights[i] * layerWeight, 1.0f - layerWeight, replace,
                             blendOver, additive, rangeList, partial);
            first = false;
        }
        track.flags |= kAnimTrackEvaluated;
        // Done for skipped tracks too, so a track that gains weight later does not start from an
        // old previous time.
        track.previousTime = track.time;
    }

    if (mirrored) MirrorPose(pose);
}

// Reflects the pose in x: translations flip x, rotations keep x and flip y and z, then the bones
// paired in the model's table trade places. The first track's bone span stands for the whole
// processor.
void AnimProcessor::MirrorPose(AnimLocalPose* pose) const {
    if (pose == nullptr) return;
    const AnimTrack& span = m_tracks[0];
    const int32_t first = span.firstBone;
    const int32_t end = std::min(first + static_cast<int32_t>(span.boneCount), kPoseBufferBones);
    for (int32_t b = first; b < end; ++b) {
        qel::Vector3& r = pose[b].rotation;
        r = qel::Vector3(r.x, -r.y, -r.z, 0.0f);
        qel::Vector3& t = pose[b].translation;
        t = qel::Vector3(-t.x, t.y, t.z, 0.0f);
    }
    if (model == nullptr) return;
    // An entry with count 0 ends the table.
    for (const ModelMirrorEntry* e = model->mirrorTable; e != nullptr && e->count != 0; ++e) {
        // Pairs that reach outside the span (or below it) swap only what lies
        // inside it.
        if (e->a < first || e->b < first) continue;
        // With the span ending at 50, a at 45, b at 48 and a count of 4, only 2 pairs are swapped.
        // An entry starting beyond the end gives a negative count and swaps nothing.
        const int32_t count = std::min({static_cast<int32_t>(e->count), end - e->a, end - e->b});
        for (int32_t i = 0; i < count; ++i) std::swap(pose[e->a + i], pose[e->b + i]);
    }
}

void AnimProcessor::Evaluate(AnimLocalPose* pose) {
    if (m_trackCount <= 0 || layerWeight == 0.0f || pose == nullptr) return;
    const float h = layerWeight;
    const uint8_t m = blendMode;
    // The fade needs both the flag and a chain, since ResetSnapshot leaves the flag set with the
    // transition cleared. Mode 2 below full weight skips the fade and samples the tracks directly.
    if ((m_tracks[0].flags & kAnimTrackHoldsSnapshot) && transition.chain != nullptr && (m != 2 || h == 1.0f)) {
        if (m == 0 && h == 1.0f) {
            BlendTransitionPose(pose);
        } else {
            // Blend through the snapshot on a copy, then merge the copy at the
            // layer weight over the range list.
            static thread_local AnimLocalPose temporary[kPoseBufferBones];
            const int32_t bones = std::min(BoneCount() > 0 ? BoneCount() : kPoseBufferBones, kPoseBufferBones);
            // The copy starts from the incoming pose because the fade overwrites its buffer, while
            // the merge below still needs the original.
            std::copy(pose, pose + bones, temporary);
            BlendTransitionPose(temporary);
            static const AnimBoneRange kAllBones[] = {{1.0f, 0, 0x7FFF}, {0.0f, kAnimBoneRangeEnd, 0}};
            const AnimBoneRange* ranges = rangeList != nullptr ? rangeList : kAllBones;
            auto mix = [](qel::Vector3& out, float keep, float a, const qel::Vector3& in) {
                out = qel::Vector3(keep * out.x + a * in.x, keep * out.y + a * in.y, keep * out.z + a * in.z,
                                   keep * out.w + a * in.w);
            };
            for (const AnimBoneRange* r = ranges; r->firstBone != kAnimBoneRangeEnd; ++r) {
                const float t = r->weight;
                // Mode 1 at range weight 0.5 and layer weight 0.8 keeps 0.6 of the pose and adds
                // 0.4 of the copy. Mode 2 keeps the whole pose and adds the copy by range weight
                // alone, as it gets here only at layer weight 1.
                const float a = m == 2 ? t : t * h;
                const float keep = m == 0 ? 0.0f : (m == 1 ? 1.0f - t * h : 1.0f);
                // Range ends are inclusive; the cap lets the open-ended default range stop at the
                // last copied bone.
                const int32_t last = std::min(static_cast<int32_t>(r->lastBone), bones - 1);
                for (int32_t b = r->firstBone; b <= last; ++b) {
                    mix(pose[b].rotation, keep, a, temporary[b].rotation);
                    mix(pose[b].scale, keep, a, temporary[b].scale);
                    mix(pose[b].translation, keep, a, temporary[b].translation);
                }
            }
        }
    } else {
        EvaluatePose(pose, false, false);
    }
    flags |= kAnimProcessorPoseEvaluated;
}

void AnimProcessor::FreeTransitionChain() {
    FixedPoolFreeChain(static_cast<AnimSnapshotBlock*>(transition.chain));
    // A non-null chain means a running fade to the other methods, so a pointer left here would be
    // blended from or freed again.
    transition.chain = nullptr;
}

void AnimProcessor::ResetSnapshot(int32_t index) {
    AnimTrack* track = GetTrack(index);
    if (track == nullptr) return;
    // Only track 0 fades through a snapshot; other tracks just lose the flag.
    if (index != 0) {
        track->flags &= static_cast<uint16_t>(~kAnimTrackHoldsSnapshot);
        return;
    }
    if ((track->flags & kAnimTrackHoldsSnapshot) && transition.chain != nullptr) {
        // The fade runs: the track goes to where it would have ended.
        if (track->time < transition.endTime) track->SetTime(transition.endTime);
        FreeTransitionChain();
    }
    track->flags |= kAnimTrackHoldsSnapshot;
    // Comes last because it wipes the end time and the chain pointer, both needed by the steps
    // above.
    transition = AnimTransition{};
}

// Stores the pose as one side of the fade: half 0 fills the old values, any other half the new
// ones. Does nothing until a chain has been attached to the transition.
void AnimProcessor::SaveSnapshot(const AnimLocalPose* pose, int32_t half) {
    auto* chain = static_cast<AnimSnapshotBlock*>(transition.chain);
    if (chain == nullptr || pose == nullptr) return;
    const AnimTrack& span = m_tracks[0];
    const int32_t end = std::min(span.firstBone + static_cast<int32_t>(span.boneCount), kPoseBufferBones);
    for (int32_t b = span.firstBone, i = 0; b < end; ++b, ++i) {
        AnimSnapshotBone* record = AnimSnapshotBoneAt(chain, i);
        // A chain shorter than the span saves only the bones it has room for; BlendTransitionPose
        // stops at the same point.
        if (record == nullptr) break;
        const AnimLocalPose& p = pose[b];
        if (half == 0) {
            record->oldRotation = qel::Vector4(p.rotation);
            record->oldScale = qel::Vector4(p.scale);
            record->oldTranslation = qel::Vector4(p.translation);
        } else {
            record->newRotation = qel::Vector4(p.rotation);
            // The pose's own scale and translation go in here, not differences from the old
            // values.
            record->scaleDelta = qel::Vector4(p.scale);
            record->translationDelta = qel::Vector4(p.translation);
        }
    }
    // Replaces the old rotation saved for the span's first bone, so that bone does not fade from
    // the rotation it had in the pose.
    if (half == 0) chain->bones[0].oldRotation = qel::Vector4();
}

void AnimProcessor::BlendTransitionPose(AnimLocalPose* pose) {
    AnimTrack& track = m_tracks[0];
    // Samples the current tracks first, the first one replacing the pose in any blend mode, to
    // give the values the fade moves towards.
    EvaluatePose(pose, false, true);
    auto* chain = static_cast<AnimSnapshotBlock*>(transition.chain);
    if (chain != nullptr && pose != nullptr) {
        // Progress through the fade: end time 10, duration 4 and track time 7 give 0.25. A
        // duration of 0 counts as finished.
        const float x = transition.duration > 0.0f ? 1.0f - (transition.endTime - track.time) / transition.duration : 1.0f;
        const float c = BlendCurve::Evaluate(transition.curve, x);
        const int32_t end = std::min(track.firstBone + static_cast<int32_t>(track.boneCount), kPoseBufferBones);
        auto lerp = [c](const qel::Vector4& from, const qel::Vector3& to) {
            return qel::Vector3((1.0f - c) * from.x + c * to.x, (1.0f - c) * from.y + c * to.y,
                                (1.0f - c) * from.z + c * to.z, (1.0f - c) * from.w + c * to.w);
        };
        // Records are numbered from the start of the span, not by bone index, matching the order
        // SaveSnapshot writes them in.
        for (int32_t b = track.firstBone, i = 0; b < end; ++b, ++i) {
            const AnimSnapshotBone* record = AnimSnapshotBoneAt(chain, i);
            if (record == nullptr) break;
            AnimLocalPose& p = pose[b];
            qel::Vector4 oldRotation = record->oldRotation;
            if (b == end - 1) {
                qel::Vector3 r(oldRotation.x, oldRotation.y, oldRotation.z, oldRotation.w);
                AnimUnwrapRotation(r, p.rotation);
                oldRotation = qel::Vector4(r);
            }
            p.rotation = lerp(oldRotation, p.rotation);
            // The lerp also mixes w, which a rotation must hold as 0, as MirrorPose writes it too.
            p.rotation.w = 0.0f;
            p.scale = lerp(record->oldScale, p.scale);
            p.translation = lerp(record->oldTranslation, p.translation);
        }
    }
    track.flags |= kAnimTrackEvaluated;
    track.previousTime = track.time;
}
