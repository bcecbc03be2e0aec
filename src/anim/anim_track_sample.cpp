// Sampling a track's animation into a pose: one forward pass over the channel
// records, bone by bone.
#include <algorithm>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "render/backend/model.h"

namespace {

// Four lanes processed together. Every operation below is one IEEE operation
// per lane in the order the scalar form would do it (no contraction), so the
// results are those of lane-by-lane arithmetic.
using Lanes = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes Load(const qel::Vector3& v) {
    Lanes r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
[[gnu::always_inline]] inline void Store(qel::Vector3& v, Lanes r) { std::memcpy(static_cast<void*>(&v), &r, sizeof r); }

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

// A channel's value at a key written as base + part / run: a run-length record
// inside a run gives (key into the run x the run's step) / run length, every
// other value gives part -0.0 and run 1, which adds nothing (x + -0.0 is x for
// every x). Keeping the division apart lets a bone's three lanes share one.
struct KeyValue {
    float base;
    float part = -0.0f;
    float run = 1.0f;
};

// The forward scan of a run-length record: keys asked for in rising order
// continue where the last one stopped.
struct RunScan {
    const uint8_t* runs;
    const uint8_t* values;
    int32_t last;        // runs: n - 1
    int32_t j = 0;       // current run
    int32_t consumed = 0;   // keys before run j
    float base;

    [[gnu::always_inline]] explicit RunScan(const uint8_t* record) {
        // Checked data: n is at least 1, so the unsigned form is exact.
        const uint32_t n = static_cast<uint16_t>(AnimLoadS16(record + 2));
        runs = record + 4;
        values = record + 4 + 4 * ((n + 2) >> 2);
        last = static_cast<int32_t>(n) - 1;
        base = AnimLoadF32(values);
    }
    [[gnu::always_inline]] KeyValue At(int32_t key) {
        if (key < 0) key = 0;
        while (j < last && key - consumed > runs[j]) {
            consumed += runs[j];
            base += AnimLoadF32(values + 4 * (j + 1));
            ++j;
        }
        if (j >= last || runs[j] == 0) return KeyValue{base};
        return KeyValue{base, static_cast<float>(key - consumed) * AnimLoadF32(values + 4 * (j + 1)),
                        static_cast<float>(runs[j])};
    }
};

// One channel record at keys k0 and k1; returns the next record. `runLength`
// is set when the values need their division.
[[gnu::always_inline]] inline const uint8_t* ReadChannel(const uint8_t* record, uint32_t keyCount, int32_t k0,
                                                        int32_t k1, KeyValue& v0, KeyValue& v1, bool& runLength) {
    switch (AnimChannel::Kind(record)) {
        case kAnimChannelPerKey:
            v0 = KeyValue{AnimLoadF32(record + 4 + 4 * k0)};
            v1 = KeyValue{AnimLoadF32(record + 4 + 4 * k1)};
            return record + 4 + 4 * keyCount;
        case kAnimChannelRunLength: {
            RunScan scan(record);
            if (k0 <= k1) {
                v0 = scan.At(k0);
                v1 = scan.At(k1);
            } else {
                v1 = scan.At(k1);
                v0 = scan.At(k0);
            }
            runLength = true;
            return scan.values + 4 * static_cast<uint32_t>(scan.last + 1);
        }
        default:
            v0 = v1 = KeyValue{AnimLoadF32(record + 4)};
            return record + 8;
    }
}

// The two keys of one group of lanes (rotation, scale or translation).
struct GroupKeys {
    Lanes k0, k1;
};

// Reads the records of the three bits of one group (bits 0-2 of `bits`) over
// the defaults in `defaults` (lane 3 is kept from it).
[[gnu::always_inline]] inline const uint8_t* ReadGroup(const uint8_t* record, uint32_t bits, uint32_t keyCount,
                                                      int32_t k0, int32_t k1, Lanes defaults, GroupKeys& out) {
    if (bits == 0) {
        out.k0 = out.k1 = defaults;
        return record;
    }
    KeyValue a0[3], a1[3];
    bool runLength = false;
#pragma GCC unroll 3
    for (int l = 0; l < 3; ++l) {
        a0[l] = a1[l] = KeyValue{defaults[l]};
        if (bits & (1u << l)) record = ReadChannel(record, keyCount, k0, k1, a0[l], a1[l], runLength);
    }
    const float w = defaults[3];
    out.k0 = Lanes{a0[0].base, a0[1].base, a0[2].base, w};
    out.k1 = Lanes{a1[0].base, a1[1].base, a1[2].base, w};
    if (runLength) {
        out.k0 += Lanes{a0[0].part, a0[1].part, a0[2].part, -0.0f} / Lanes{a0[0].run, a0[1].run, a0[2].run, 1.0f};
        out.k1 += Lanes{a1[0].part, a1[1].part, a1[2].part, -0.0f} / Lanes{a1[0].run, a1[1].run, a1[2].run, 1.0f};
    }
    return record;
}

const uint8_t* SkipBone(const uint8_t* record, uint32_t mask, uint32_t keyCount) {
    for (uint32_t bit = 0; bit < 11; ++bit)
        if (mask & (1u << bit)) record += AnimChannel::Size(record, keyCount);
    return record;
}

[[gnu::always_inline]] inline Lanes Lerp(Lanes a, Lanes b, float u) { return a + (b - a) * u; }

// (2 pi)^2 x 0.24: rotation keys closer than this (squared, in radians) lie
// well inside half a turn of each other, so the exact unwrap test, which
// divides by 2 pi first, cannot pass for them.
constexpr float kSurelyNoUnwrap = 0.24f * 39.4784176f;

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
        const Lanes identityScale{1.0f, 1.0f, 1.0f, 0.0f};
        for (; bone <= last && bone < spanEnd; ++bone) {
            const uint32_t mask = ReadBoneMask(a, b, c);
            if (!MaskHas(boneMask, bone)) {
                record = SkipBone(record, mask, keyCount);
                continue;
            }
            const qel::Vector3 bind = BindTranslation(model, bone);
            const Lanes bindLanes = Load(bind);
            Lanes rotation{0.0f, 0.0f, 0.0f, 0.0f};
            Lanes scale = identityScale;
            Lanes translation = bindLanes;
            if (mask != 0) {
                GroupKeys r, sc, t;
                record = ReadGroup(record, mask & 7u, keyCount, kPrev, k, rotation, r);
                record = ReadGroup(record, (mask >> 4) & 7u, keyCount, kPrev, k, scale, sc);
                record = ReadGroup(record, (mask >> 8) & 7u, keyCount, kPrev, k, translation, t);
                if (bone == 0) {
                    translation = t.k0;
                    scale = sc.k0;
                } else {
                    translation = Lerp(t.k0, t.k1, u);
                    scale = Lerp(sc.k0, sc.k1, u);
                }
                const Lanes d = r.k1 - r.k0;
                if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < kSurelyNoUnwrap)) {
                    qel::Vector3 r0, r1;
                    Store(r0, r.k0);
                    Store(r1, r.k1);
                    AnimUnwrapRotation(r0, r1);
                    r.k0 = Load(r0);
                }
                rotation = Lerp(r.k0, r.k1, u);
            }
            if (additive) {
                translation = translation - bindLanes;
                scale = scale - Lanes{1.0f, 1.0f, 1.0f, 0.0f};
            }
            rotation = rotation * w;
            scale = scale * w;
            translation = translation * w;
            AnimLocalPose& out = pose[bone];
            if (replace) {
                // The default pose weighted by what the range keeps.
                rotation = Lanes{0.0f, 0.0f, 0.0f, 0.0f} * keep + rotation;
                scale = identityScale * keep + scale;
                translation = bindLanes * keep + translation;
            } else if (blendOver) {
                rotation = Load(out.rotation) * keep + rotation;
                scale = Load(out.scale) * keep + scale;
                translation = Load(out.translation) * keep + translation;
            } else {
                rotation = Load(out.rotation) + rotation;
                scale = Load(out.scale) + scale;
                translation = Load(out.translation) + translation;
            }
            Store(out.rotation, rotation);
            Store(out.scale, scale);
            Store(out.translation, translation);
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
