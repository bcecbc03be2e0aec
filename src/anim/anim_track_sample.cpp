// Sampling a track's animation into a pose: one forward pass over the channel
// records, bone by bone.
#include <algorithm>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "render/backend/model.h"

namespace {

struct BoneKeys {
    qel::Vector3 r0, r1;
    qel::Vector3 s0{1.0f, 1.0f, 1.0f, 0.0f}, s1{1.0f, 1.0f, 1.0f, 0.0f};
    qel::Vector3 t0, t1;
};

[[gnu::always_inline]] inline qel::Vector3 BindTranslation(const Model* model, int32_t bone) {
    if (model == nullptr || model->segments == nullptr || bone >= model->segmentCount) return qel::Vector3();
    return model->segments[bone].localTranslation;
}

[[gnu::always_inline]] inline AnimLocalPose DefaultPose(const qel::Vector3& bind) {
    AnimLocalPose p;
    p.rotation = qel::Vector3();
    p.scale = qel::Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    p.translation = bind;
    return p;
}

bool MaskHas(const uint32_t* mask, int32_t bone) { return mask == nullptr || ((mask[bone >> 5] >> (bone & 31)) & 1u); }

[[gnu::always_inline]] inline qel::Vector3 Lerp(const qel::Vector3& a, const qel::Vector3& b, float u) {
    return qel::Vector3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u, a.w + (b.w - a.w) * u);
}

[[gnu::always_inline]] inline qel::Vector3 Scaled(const qel::Vector3& v, float s) {
    return qel::Vector3(v.x * s, v.y * s, v.z * s, v.w * s);
}
[[gnu::always_inline]] inline qel::Vector3 Plus(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

// Values of a run-length record at keys k0 and k1 in one scan of its runs.
void RunLengthPair(const uint8_t* record, int32_t k0, int32_t k1, float& v0, float& v1) {
    if (k0 > k1) {
        RunLengthPair(record, k1, k0, v1, v0);
        return;
    }
    const int32_t n = AnimLoadS16(record + 2);
    const uint8_t* runs = record + 4;
    const uint8_t* values = record + 4 + 4 * ((n + 2) / 4);
    float base = AnimLoadF32(values);
    int32_t j = 0;
    int32_t consumed = 0;   // keys before run j
    auto at = [&](int32_t key) {
        while (j < n - 1 && key - consumed > runs[j]) {
            consumed += runs[j];
            base += AnimLoadF32(values + 4 * (j + 1));
            ++j;
        }
        if (j >= n - 1 || runs[j] == 0) return base;
        return base + static_cast<float>(key - consumed) * AnimLoadF32(values + 4 * (j + 1)) /
                          static_cast<float>(runs[j]);
    };
    v0 = at(k0 < 0 ? 0 : k0);
    v1 = at(k1 < 0 ? 0 : k1);
}

// Reads the records of one bone's mask; `evaluate` false skips run-length
// records without evaluating them (they read 0).
[[gnu::always_inline]] inline const uint8_t* ReadBone(const uint8_t* record, uint32_t mask, uint32_t keyCount,
                                                     int32_t k0, int32_t k1, bool evaluate, BoneKeys& keys) {
    float* lanes0[3] = {&keys.r0.x, &keys.s0.x, &keys.t0.x};
    float* lanes1[3] = {&keys.r1.x, &keys.s1.x, &keys.t1.x};
    while (mask != 0) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(mask));
        mask &= mask - 1;
        float v0 = 0.0f, v1 = 0.0f;
        uint32_t size;
        switch (AnimChannel::Kind(record)) {
            case kAnimChannelPerKey:
                v0 = AnimLoadF32(record + 4 + 4 * k0);
                v1 = AnimLoadF32(record + 4 + 4 * k1);
                size = 4 + 4 * keyCount;
                break;
            case kAnimChannelRunLength: {
                if (evaluate) RunLengthPair(record, k0, k1, v0, v1);
                const uint32_t n = static_cast<uint32_t>(AnimLoadS16(record + 2));
                size = 4 + 4 * ((n + 2) / 4) + 4 * n;
                break;
            }
            default:
                v0 = v1 = AnimLoadF32(record + 4);
                size = 8;
                break;
        }
        const uint32_t group = bit >> 2;
        const uint32_t lane = bit & 3u;
        lanes0[group][lane] = v0;
        lanes1[group][lane] = v1;
        record += size;
    }
    return record;
}

const uint8_t* SkipBone(const uint8_t* record, uint32_t mask, uint32_t keyCount) {
    for (uint32_t bit = 0; bit < 11; ++bit)
        if (mask & (1u << bit)) record += AnimChannel::Size(record, keyCount);
    return record;
}

}  // namespace

void AnimTrack::OpenChannelMaskStreams(ChannelMaskStream& a, ChannelMaskStream& b, ChannelMaskStream& c) const {
    if (animation == nullptr) {
        a = b = c = ChannelMaskStream{};
        return;
    }
    AnimationData_OpenMaskStreams(animation, firstBone, a, b, c);
}

void AnimTrack::SamplePose(AnimLocalPose* pose, const Model* model, int32_t key, float fraction, float weight,
                           float complement, bool replace, bool blendOver, bool additive,
                           const AnimBoneRange* ranges, bool partial) const {
    const AnimationData* data = animation;
    if (data == nullptr || pose == nullptr) return;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    Instance* owner = processor != nullptr ? processor->instance : nullptr;
    const uint32_t* boneMask = (owner != nullptr && hooks.getBoneMask != nullptr) ? hooks.getBoneMask(owner) : nullptr;

    const uint32_t keyCount = data->keyCount;
    const int32_t k = std::clamp<int32_t>(key, 0, static_cast<int32_t>(keyCount) - 1);
    float u = fraction;
    int32_t kPrev = k - 1;
    if (kPrev < 0) {
        if (flags & kAnimTrackLoop) {
            kPrev = static_cast<int32_t>(keyCount) - 1;
        } else {
            kPrev = 0;
            u = 1.0f;
        }
    }

    ChannelMaskStream a, b, c;
    OpenChannelMaskStreams(a, b, c);
    const uint8_t* record = data->Channels();
    const int32_t trackEnd = std::min<int32_t>(firstBone + boneCount, kPoseBufferBones);
    const int32_t spanEnd = std::min<int32_t>(trackEnd, data->boneCount);
    int32_t bone = firstBone;
    for (const AnimBoneRange* range = ranges != nullptr ? ranges : kAnimDefaultBoneRanges;
         range->firstBone != kAnimBoneRangeEnd && bone < spanEnd; ++range) {
        const int32_t last = range->lastBone;
        const float s = range->weight;
        if (s == 0.0f && partial) {
            for (; bone <= last && bone < spanEnd; ++bone) record = SkipBone(record, ReadBoneMask(a, b, c), keyCount);
            continue;
        }
        const float keep = 1.0f - s * (1.0f - complement);
        const float w = s * weight;
        for (; bone <= last && bone < spanEnd; ++bone) {
            const bool enabled = MaskHas(boneMask, bone);
            const qel::Vector3 bind = BindTranslation(model, bone);
            BoneKeys keys;
            keys.t0 = keys.t1 = bind;
            const uint32_t mask = ReadBoneMask(a, b, c);
            record = ReadBone(record, mask, keyCount, kPrev, k, enabled, keys);
            if (!enabled) continue;
            AnimLocalPose sample = DefaultPose(bind);
            if (mask != 0) {
                if (bone == 0) {
                    sample.translation = keys.t0;
                    sample.scale = keys.s0;
                } else {
                    sample.translation = Lerp(keys.t0, keys.t1, u);
                    sample.scale = Lerp(keys.s0, keys.s1, u);
                }
                AnimUnwrapRotation(keys.r0, keys.r1);
                sample.rotation = Lerp(keys.r0, keys.r1, u);
            }
            if (additive) {
                sample.translation = qel::Vector3(sample.translation.x - bind.x, sample.translation.y - bind.y,
                                                  sample.translation.z - bind.z, sample.translation.w - bind.w);
                sample.scale = qel::Vector3(sample.scale.x - 1.0f, sample.scale.y - 1.0f, sample.scale.z - 1.0f,
                                            sample.scale.w);
            }
            sample.rotation = Scaled(sample.rotation, w);
            sample.scale = Scaled(sample.scale, w);
            sample.translation = Scaled(sample.translation, w);
            AnimLocalPose& out = pose[bone];
            if (replace) {
                const AnimLocalPose def = DefaultPose(bind);
                out.rotation = Plus(Scaled(def.rotation, keep), sample.rotation);
                out.scale = Plus(Scaled(def.scale, keep), sample.scale);
                out.translation = Plus(Scaled(def.translation, keep), sample.translation);
            } else if (blendOver) {
                out.rotation = Plus(Scaled(out.rotation, keep), sample.rotation);
                out.scale = Plus(Scaled(out.scale, keep), sample.scale);
                out.translation = Plus(Scaled(out.translation, keep), sample.translation);
            } else {
                out.rotation = Plus(out.rotation, sample.rotation);
                out.scale = Plus(out.scale, sample.scale);
                out.translation = Plus(out.translation, sample.translation);
            }
        }
    }
    if (replace && !partial)
        for (; bone < trackEnd; ++bone) pose[bone] = DefaultPose(BindTranslation(model, bone));

    if (data->extraCount == 0) return;
    qel::Vector4 boneVectors[kPoseBufferBones] = {};
    qel::Vector4 params[kAnimMaxExtraMaterialTarget] = {};
    const int32_t vectorCount = std::min<int32_t>(boneCount, kPoseBufferBones);
    const uint8_t* entry = data->Extras();
    for (uint32_t e = 0; e < data->extraCount; ++e) {
        const int16_t target = AnimLoadS16(entry);
        const int16_t component = AnimLoadS16(entry + 2);
        const uint8_t* channel = entry + 4;
        const float value = AnimChannel::Value(channel, kPrev) * (1.0f - u) + AnimChannel::Value(channel, k) * u;
        entry = channel + AnimChannel::Size(channel, keyCount);
        if (component < 0 || component > 4) continue;
        const int32_t lane = component == 0 ? 0 : component - 1;
        if (target > 0) {
            if (target > kAnimMaxExtraMaterialTarget) continue;
            qel::Vector4& v = params[target - 1];
            (&v.x)[lane] = value;
            if (owner != nullptr && hooks.setModelParam != nullptr)
                hooks.setModelParam(owner, static_cast<uint32_t>(target - 1), &v.x);
        } else if (-target < vectorCount) {
            (&boneVectors[-target].x)[lane] = value;
        }
    }
    const bool suppressed = processor != nullptr && processor->boneVectorSuppression;
    if (!suppressed && owner != nullptr && hooks.setBoneVectors != nullptr)
        hooks.setBoneVectors(owner, boneVectors, vectorCount, 15);
}
