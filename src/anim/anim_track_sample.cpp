// Sampling a track's animation into a pose: the two keys' values of every bone
// come decoded from the track's cache (anim/anim_sample_cache.h), which reads
// the channel records only for keys it does not hold yet; the lerp, unwrap and
// blend then run bone by bone.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_sample_cache.h"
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

using LaneBits = int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes LoadLanes(const float* p) {
    Lanes r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// Lanes of `a` where `take` is set, of `b` elsewhere, bit for bit.
[[gnu::always_inline]] inline Lanes Select(Lanes a, Lanes b, LaneBits take) {
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(a) & take) | (reinterpret_cast<LaneBits>(b) & ~take));
}

// By a bone's three translation bits: the lanes its channels give (the others
// and lane 3 are the bind translation's).
constexpr LaneBits kTranslationLanes[8] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {-1, -1, 0, 0},
    {0, 0, -1, 0}, {-1, 0, -1, 0}, {0, -1, -1, 0}, {-1, -1, -1, 0},
};

[[gnu::always_inline]] inline Lanes Lerp(Lanes a, Lanes b, Lanes u) { return a + (b - a) * u; }

// Rotation keys whose lanes all differ by less than this (radians) lie well
// inside half a turn of each other (3 x 1.75^2 rad^2 is 0.233 turns squared, the
// unwrap needs 0.25), so the exact unwrap test cannot pass for them. A NaN or
// an infinity fails the comparison and goes to the exact test.
constexpr float kSurelyNoUnwrapLane = 1.75f;

[[gnu::always_inline]] inline bool SurelyNoUnwrap(Lanes r0, Lanes r1) {
    using Halves = int64_t __attribute__((vector_size(16)));
    const Lanes d = r1 - r0;
    const Lanes limit{kSurelyNoUnwrapLane, kSurelyNoUnwrapLane, kSurelyNoUnwrapLane, kSurelyNoUnwrapLane};
    const Halves near = reinterpret_cast<Halves>((d < limit) & (d > -limit));
    return (near[0] & near[1]) == -1;
}

}  // namespace

// ---- The decoded keys a track keeps (anim/anim_sample_cache.h) ----

namespace {

// Where a channel's value lands: float index bone x 24 + lane in the bones'
// array, plus 12 for the second slot.
constexpr uint32_t kFloatsPerBone = 24;
constexpr uint32_t kFloatsPerSlot = 12;

// A per-key channel of the span: its key-0 value's offset from the start of the
// animation and where its value lands.
struct PerKeyChannel {
    uint32_t offset;
    uint32_t target;
};
static_assert(sizeof(PerKeyChannel) == 8);

// A run-length channel: its runs and values (offsets from the start of the
// animation), n - 1, and the forward scan's state at the last key asked for:
// run j, the keys before it, the value where it starts and, while keys lie in
// it, its step and length. Keys in (low, high] keep the state.
struct RunLengthCached {
    uint32_t runs;
    uint32_t values;
    uint32_t target;
    uint16_t last;
    uint16_t run = 0;
    int32_t consumed = 0;
    int32_t low = INT32_MIN;   // run 0: every key from the start
    int32_t high = INT32_MIN;  // none yet: the first key scans
    float base = 0.0f;
    float step = 0.0f;
    float length = 0.0f;       // 0: past the runs (or an empty run), the value is base
};
static_assert(sizeof(RunLengthCached) == 40);

// A bone's raw values at the keys of the two slots: rotation, scale and
// translation lanes (translation lanes without a channel are filled from the
// bind translation at sampling).
struct alignas(16) CachedBone {
    float key[2][kFloatsPerSlot];
};
static_assert(sizeof(CachedBone) == 4 * kFloatsPerBone);

constexpr float kDefaultBoneLanes[12] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};

}  // namespace

struct AnimSampleCache::Block {
    const AnimationData* data = nullptr;   // null: nothing decoded
    int32_t firstBone = 0;
    int32_t spanEnd = 0;
    int32_t slotKey[2] = {-1, -1};         // the key each slot holds, -1 none
    std::vector<CachedBone> bones;
    std::vector<uint16_t> masks;           // each bone's channel mask
    std::vector<PerKeyChannel> perKey;
    std::vector<RunLengthCached> runLength;

    void Build(const AnimationData* animation, int32_t first, int32_t end);
    void Decode(int32_t key, int32_t slot);
    // The slots holding keys k0 and k1, decoding what neither holds.
    void Seek(int32_t k0, int32_t k1, int32_t& s0, int32_t& s1);
};

AnimSampleCache::~AnimSampleCache() { delete m_block; }

void AnimSampleCache::Forget() {
    if (m_block != nullptr) m_block->data = nullptr;
}

AnimSampleCache::Block& AnimSampleCache::For(const AnimationData* data, int32_t firstBone, int32_t spanEnd) {
    if (m_block == nullptr) m_block = new Block;
    Block& b = *m_block;
    if (b.data != data || b.firstBone != firstBone || b.spanEnd != spanEnd) b.Build(data, firstBone, spanEnd);
    return b;
}

void AnimSampleCache::Block::Build(const AnimationData* animation, int32_t first, int32_t end) {
    data = animation;
    firstBone = first;
    spanEnd = end;
    slotKey[0] = slotKey[1] = -1;
    const size_t count = static_cast<size_t>(end - first);
    CachedBone defaults;
    for (float* key : {defaults.key[0], defaults.key[1]}) std::memcpy(key, kDefaultBoneLanes, sizeof kDefaultBoneLanes);
    bones.assign(count, defaults);
    masks.assign(count, 0);
    perKey.clear();
    runLength.clear();
    ChannelMaskStream a, b, c;
    AnimationData_OpenMaskStreams(animation, first, a, b, c);
    const uint8_t* start = animation->Bytes();
    const uint8_t* record = animation->Channels();
    const uint32_t keyCount = animation->keyCount;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t mask = ReadBoneMask(a, b, c);
        masks[i] = static_cast<uint16_t>(mask);
        for (uint32_t bit = 0; bit < 11; ++bit) {
            if ((mask & (1u << bit)) == 0) continue;
            const uint32_t target = static_cast<uint32_t>(i) * kFloatsPerBone + bit;
            const uint32_t at = static_cast<uint32_t>(record - start);
            switch (AnimChannel::Kind(record)) {
                case kAnimChannelPerKey:
                    perKey.push_back(PerKeyChannel{at + 4, target});
                    break;
                case kAnimChannelRunLength: {
                    // Checked data: n is at least 1, so the unsigned form is exact.
                    const uint32_t n = static_cast<uint16_t>(AnimLoadS16(record + 2));
                    const uint32_t values = at + 4 + 4 * ((n + 2) >> 2);
                    runLength.push_back(RunLengthCached{at + 4, values, target, static_cast<uint16_t>(n - 1)});
                    break;
                }
                default:
                    bones[i].key[0][bit] = bones[i].key[1][bit] = AnimLoadF32(record + 4);
            }
            record += AnimChannel::Size(record, keyCount);
        }
    }
}

namespace {

// Moves a run-length channel's scan to `key`: on from where it stopped when the
// key lies past the start of its run (the scan for an earlier key went through
// the same runs), from the first run otherwise.
void ScanTo(RunLengthCached& ch, const uint8_t* start, int32_t key) {
    const uint8_t* runs = start + ch.runs;
    const uint8_t* values = start + ch.values;
    const int32_t last = ch.last;
    int32_t j = ch.run;
    int32_t consumed = ch.consumed;
    float base = ch.base;
    if (!(key > ch.low) || ch.high == INT32_MIN) {
        j = 0;
        consumed = 0;
        base = AnimLoadF32(values);
    }
    while (j < last && key - consumed > runs[j]) {
        consumed += runs[j];
        base += AnimLoadF32(values + 4 * (j + 1));
        ++j;
    }
    ch.run = static_cast<uint16_t>(j);
    ch.consumed = consumed;
    ch.base = base;
    ch.low = j == 0 ? INT32_MIN : consumed;
    ch.high = j < last ? consumed + runs[j] : INT32_MAX;
    const bool inRun = j < last && runs[j] != 0;
    ch.step = inRun ? AnimLoadF32(values + 4 * (j + 1)) : 0.0f;
    ch.length = inRun ? static_cast<float>(runs[j]) : 0.0f;
}

}  // namespace

void AnimSampleCache::Block::Decode(int32_t key, int32_t slot) {
    const uint8_t* start = data->Bytes();
    float* out = bones.data()->key[0] + static_cast<uint32_t>(slot) * kFloatsPerSlot;
    for (const PerKeyChannel& ch : perKey) out[ch.target] = AnimLoadF32(start + ch.offset + 4u * static_cast<uint32_t>(key));
    for (RunLengthCached& ch : runLength) {
        if (!(key > ch.low && key <= ch.high)) ScanTo(ch, start, key);
        out[ch.target] =
            ch.length == 0.0f ? ch.base : ch.base + static_cast<float>(key - ch.consumed) * ch.step / ch.length;
    }
    slotKey[slot] = key;
}

void AnimSampleCache::Block::Seek(int32_t k0, int32_t k1, int32_t& s0, int32_t& s1) {
    s0 = slotKey[0] == k0 ? 0 : (slotKey[1] == k0 ? 1 : -1);
    s1 = slotKey[0] == k1 ? 0 : (slotKey[1] == k1 ? 1 : -1);
    if (s0 >= 0 && s1 >= 0) return;
    if (s0 >= 0) {
        s1 = 1 - s0;
        Decode(k1, s1);
    } else if (s1 >= 0) {
        s0 = 1 - s1;
        Decode(k0, s0);
    } else if (k0 == k1) {
        s0 = s1 = 0;
        Decode(k0, 0);
    } else {
        // The lower key first: the run-length scans then carry on to the other.
        s0 = 0;
        s1 = 1;
        if (k0 < k1) {
            Decode(k0, 0);
            Decode(k1, 1);
        } else {
            Decode(k1, 1);
            Decode(k0, 0);
        }
    }
}

void AnimTrack::OpenChannelMaskStreams(ChannelMaskStream& a, ChannelMaskStream& b, ChannelMaskStream& c) const {
    if (animation == nullptr) {
        a = b = c = ChannelMaskStream{};
        return;
    }
    AnimationData_OpenMaskStreams(animation, firstBone, a, b, c);
}

namespace {

// What one walk over a span of bones needs: the decoded keys, where they lie,
// the model and the mask of bones written.
struct SpanWalk {
    const AnimSampleCache::Block* cache;
    int32_t slot0, slot1;
    float u;
    const Model* model;
    const uint32_t* boneMask;
    int32_t first;      // the cache's first bone
    int32_t spanEnd;
};

// Samples bones from `bone` over the ranges and returns where the walk stopped.
// A track's walk (kFragment false) holds bone 0's scale and translation at the
// earlier key and writes by its replace, blend-over, additive or plain-add
// rule; a graph fragment's walk interpolates every bone and either sets
// (`set`) or adds the weighted sample.
template <bool kFragment>
int32_t WalkSpan(const SpanWalk& s, AnimLocalPose* pose, int32_t bone, float weight, float complement, bool replace,
                 bool blendOver, bool additive, bool set, const AnimBoneRange* ranges, bool partial) {
    const Lanes identityScale{1.0f, 1.0f, 1.0f, 0.0f};
    // Read once into locals: the pose stores below could otherwise alias them.
    const int32_t first = s.first;
    const int32_t spanEnd = s.spanEnd;
    const int32_t s0 = s.slot0, s1 = s.slot1;
    const Lanes uLanes{s.u, s.u, s.u, s.u};
    const uint32_t* boneMask = s.boneMask;
    const uint16_t* masks = s.cache->masks.data();
    const CachedBone* cached = s.cache->bones.data();
    const ModelSegment* segments = s.model != nullptr ? s.model->segments : nullptr;
    const int32_t segmentCount = segments != nullptr ? s.model->segmentCount : 0;
    for (const AnimBoneRange* range = ranges != nullptr ? ranges : kAnimDefaultBoneRanges;
         range->firstBone != kAnimBoneRangeEnd && bone < spanEnd; ++range) {
        const int32_t last = range->lastBone;
        const float rs = range->weight;
        if (rs == 0.0f && partial) {
            if (bone <= last) bone = std::min(last + 1, spanEnd);
            continue;
        }
        const float keepValue = 1.0f - rs * (1.0f - complement);
        const float wValue = rs * weight;
        const Lanes keep{keepValue, keepValue, keepValue, keepValue};
        const Lanes w{wValue, wValue, wValue, wValue};
        const int32_t end = std::min(last + 1, spanEnd);
        for (; bone < end; ++bone) {
            if (!MaskHas(boneMask, bone)) continue;
            const int32_t i = bone - first;
            const uint32_t mask = masks[i];
            const Lanes bindLanes =
                bone < segmentCount ? Load(segments[bone].localTranslation) : Lanes{0.0f, 0.0f, 0.0f, 0.0f};
            Lanes rotation{0.0f, 0.0f, 0.0f, 0.0f};
            Lanes scale = identityScale;
            Lanes translation = bindLanes;
            if (mask != 0) {
                const CachedBone& keys = cached[i];
                const float* v0 = keys.key[s0];
                const float* v1 = keys.key[s1];
                const LaneBits fromChannels = kTranslationLanes[(mask >> 8) & 7u];
                Lanes r0 = LoadLanes(v0);
                const Lanes r1 = LoadLanes(v1);
                const Lanes t0 = Select(LoadLanes(v0 + 8), bindLanes, fromChannels);
                if (!kFragment && bone == 0) {
                    translation = t0;
                    scale = LoadLanes(v0 + 4);
                } else {
                    translation = Lerp(t0, Select(LoadLanes(v1 + 8), bindLanes, fromChannels), uLanes);
                    scale = Lerp(LoadLanes(v0 + 4), LoadLanes(v1 + 4), uLanes);
                }
                if (!SurelyNoUnwrap(r0, r1)) {
                    qel::Vector3 a0, a1;
                    Store(a0, r0);
                    Store(a1, r1);
                    AnimUnwrapRotation(a0, a1);
                    r0 = Load(a0);
                }
                rotation = Lerp(r0, r1, uLanes);
            }
            if (!kFragment && additive) {
                translation = translation - bindLanes;
                scale = scale - Lanes{1.0f, 1.0f, 1.0f, 0.0f};
            }
            rotation = rotation * w;
            scale = scale * w;
            translation = translation * w;
            AnimLocalPose& out = pose[bone];
            if (kFragment) {
                if (!set) {
                    rotation = Load(out.rotation) + rotation;
                    scale = Load(out.scale) + scale;
                    translation = Load(out.translation) + translation;
                }
            } else if (replace) {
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
    return bone;
}

}  // namespace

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
    int32_t kPrev;
    AnimEarlierKey(k, static_cast<int32_t>(keyCount), (flags & kAnimTrackLoop) != 0, kPrev, u);

    const int32_t trackEnd = std::min<int32_t>(firstBone + boneCount, kPoseBufferBones);
    const int32_t spanEnd = std::min<int32_t>(trackEnd, data->boneCount);
    int32_t bone = firstBone;
    if (bone < spanEnd) {
        AnimSampleCache::Block& cache = sampleCache.For(data, firstBone, spanEnd);
        SpanWalk walk{&cache, 0, 0, u, model, boneMask, firstBone, spanEnd};
        cache.Seek(kPrev, k, walk.slot0, walk.slot1);
        bone = WalkSpan<false>(walk, pose, bone, weight, complement, replace, blendOver, additive, false, ranges,
                               partial);
    }
    if (replace && !partial)
        for (; bone < trackEnd; ++bone) pose[bone] = DefaultPose(BindTranslation(model, bone));

    if (data->extraCount == 0) return;
    qel::Vector4 boneVectors[kPoseBufferBones] = {};
    qel::Vector4 params[kAnimMaxExtraMaterialTarget] = {};
    const int32_t vectorCount = std::min<int32_t>(boneCount, kPoseBufferBones);
    const uint8_t* entry = data->Extras();
    for (uint32_t e = 0; e < data->extraCount; ++e) {
        int16_t target, component;
        const float value = AnimReadExtraChannel(entry, keyCount, kPrev, k, u, target, component);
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

int32_t AnimSampleCache_SampleFragment(AnimSampleCache& cache, const AnimationData* data, AnimLocalPose* pose,
                                       const Model* model, const uint32_t* boneMask, int32_t spanEnd, int32_t key,
                                       float fraction, bool looping, float weight, const AnimBoneRange* ranges,
                                       bool set) {
    if (data == nullptr || pose == nullptr) return 0;
    const int32_t keyCount = data->keyCount;
    const int32_t k = std::clamp<int32_t>(key, 0, keyCount - 1);
    float u = fraction;
    int32_t kPrev;
    AnimEarlierKey(k, keyCount, looping, kPrev, u);
    const int32_t end = std::min<int32_t>({spanEnd, data->boneCount, kPoseBufferBones});
    if (end <= 0) return 0;
    AnimSampleCache::Block& block = cache.For(data, 0, end);
    SpanWalk walk{&block, 0, 0, u, model, boneMask, 0, end};
    block.Seek(kPrev, k, walk.slot0, walk.slot1);
    return WalkSpan<true>(walk, pose, 0, weight, 0.0f, false, false, false, set, ranges, false);
}
