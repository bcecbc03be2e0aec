// Stored animations: the record checks, the channel helpers and sampling a
// track's animation into a pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "datagen/animation_writer.h"
#include "render/backend/model.h"

using datagen::AnimBoneSpec;
using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {

constexpr float kPi = 3.14159265358979f;

// One value and no runs: the channel reads the same at any key.
AnimChannelSpec Constant(float v) { return AnimChannelSpec{kAnimChannelConstant, {v}, {}}; }
// One value per key and no runs, so v must hold as many values as the spec's keyCount.
AnimChannelSpec PerKey(std::vector<float> v) { return AnimChannelSpec{kAnimChannelPerKey, std::move(v), {}}; }

// Owns 16-byte aligned bytes of one animation.
struct Anim {
    // Rounds the byte count up to whole 16-byte vectors: a record of 100 bytes gets (100 + 15) /
    // 16 = 7 vectors, 112 bytes. The copy is needed because a plain byte buffer does not promise
    // the alignment that the vectors give.
    explicit Anim(const AnimationSpec& spec) : bytes(datagen::BuildAnimationData(spec)) {
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    // Points into storage, so the result is valid only while this Anim lives and storage is not
    // resized.
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    // Writing here changes the record under the address Data() returns; bytes keeps the record as
    // first built.
    uint8_t* Raw() { return reinterpret_cast<uint8_t*>(storage.data()); }
    // Passes the record's own size, not the rounded size of storage, so the padding does not count
    // as part of the record.
    bool Check(std::string* why = nullptr) const { return AnimationData_Check(storage.data(), bytes.size(), why); }
    datagen::Bytes bytes;
    std::vector<qel::Vector4> storage;
};

// bone is an index, not a count: 1 gives a spec of two bones, with bone 0 left without channels.
AnimationSpec OneBone(uint16_t keys, int bone, AnimBoneSpec channels) {
    AnimationSpec spec;
    spec.keyCount = keys;
    spec.bones.resize(static_cast<size_t>(bone) + 1);
    spec.bones[static_cast<size_t>(bone)] = std::move(channels);
    return spec;
}

// Samples `data` at `time` on a fresh track (span: every bone of the data).
struct Sampler {
    // data must not be null, as its bone count is read. The loop flag goes in before SetAnimation,
    // so the animation starts on a track that already loops; boneCount is written after it, so
    // this span is the one At samples.
    explicit Sampler(const AnimationData* data, bool loop = false) {
        track = processor.GetTrack(0);
        if (loop) track->flags |= kAnimTrackLoop;
        track->SetAnimation(data, 0, 0.0f, nullptr, AnimEventList{});
        track->boneCount = data->boneCount;
        for (AnimLocalPose& p : pose) p = AnimLocalPose{};
    }
    // AnimKeyAtTime turns the time into the key being approached and the fraction u of the way
    // there from the key before: 150 at a frame time of 100 gives key 1 and u 0.5. It reads
    // track->animation, so an animation set on the track later is followed. With replace false the
    // sample is added to what pose holds.
    void At(float time, const Model* model = nullptr, const AnimBoneRange* ranges = nullptr, float weight = 1.0f,
            bool replace = true) {
        int32_t key;
        float u;
        AnimKeyAtTime(track->animation, time, key, u);
        track->SamplePose(pose, model, key, u, weight, 0.0f, replace, false, false, ranges, false);
    }
    AnimProcessor processor;
    // Comes from processor, so a copied Sampler would still sample through the first one's track.
    AnimTrack* track;
    AnimLocalPose pose[kPoseBufferBones];
};

// At time 0 the key is 0 and u is 0. Playing once, there is no key before the first, so both ends
// of the blend are key 0 and z is 1.0. A looping track takes the last key as the one before, and u
// 0 shows it unblended: 3.0.
TEST(AnimSampling, TimeZeroShowsTheFirstKeyPlayingOnceAndTheLastKeyLooping) {
    AnimBoneSpec bone;
    bone.channels[2] = PerKey({1.0f, 2.0f, 3.0f});
    const Anim anim(OneBone(3, 1, bone));
    ASSERT_TRUE(anim.Check());
    Sampler once(anim.Data());
    once.At(0.0f);
    EXPECT_FLOAT_EQ(once.pose[1].rotation.z, 1.0f);
    Sampler looping(anim.Data(), true);
    looping.At(0.0f);
    EXPECT_FLOAT_EQ(looping.pose[1].rotation.z, 3.0f);
    // Key i is reached at (i + 1) x frame time; halfway between keys 0 and 1.
    once.At(150.0f);
    EXPECT_FLOAT_EQ(once.pose[1].rotation.z, 1.5f);
}

// A plain blend of 3.0 and -3.0 would give 0 halfway. The keys are 6.0 apart, more than pi, so the
// earlier one is first moved by a full turn to 3.0 - 2 pi = -3.283; halfway from there to -3.0 is
// -3.1416.
TEST(AnimSampling, RotationKeysMoreThanHalfATurnApartPassThroughPi) {
    AnimBoneSpec bone;
    bone.channels[2] = PerKey({3.0f, -3.0f});
    const Anim anim(OneBone(2, 1, bone));
    Sampler s(anim.Data());
    s.At(150.0f);   // key 0 into key 1, halfway
    // pi and -pi are the same angle, so the sign is dropped before comparing.
    EXPECT_NEAR(std::fabs(s.pose[1].rotation.z), kPi, 2e-3f) << "through pi, not through 0";
    qel::Vector3 r0(0.0f, 0.0f, 3.0f);
    // The first argument is changed in place; the second is the rotation it is brought near to.
    AnimUnwrapRotation(r0, qel::Vector3(0.0f, 0.0f, -3.0f));
    EXPECT_NEAR(r0.z, 3.0f - 2.0f * kPi, 1e-5f);
}

// Bone 1 has no channels and takes the default: rotation 0, scale 1 and the local translation of
// its model segment.
TEST(AnimSampling, ABoneWithoutChannelsTakesTheDefaultScaledByItsWeight) {
    AnimationSpec spec;
    spec.keyCount = 2;
    spec.bones.resize(2);
    spec.bones[0].channels[2] = PerKey({0.5f, 0.5f});
    const Anim anim(spec);
    ModelSegment segments[2];
    segments[1].localTranslation = qel::Vector3(0.0f, 4.0f, 0.0f);
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    Sampler s(anim.Data());
    s.pose[1].rotation = qel::Vector3(9.0f, 9.0f, 9.0f);
    s.At(100.0f, &model, nullptr, 0.5f, false);   // added onto what the pose held
    EXPECT_FLOAT_EQ(s.pose[1].rotation.x, 9.0f);
    // The pose starts with scale 1.0 and the default adds 1 * 0.5. The translation likewise
    // becomes 0 + 4.0 * 0.5 = 2.0.
    EXPECT_FLOAT_EQ(s.pose[1].scale.x, 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(s.pose[1].translation.y, 2.0f);
}

TEST(AnimSampling, RunLengthChannelIsLinearWithinEachRun) {
    const AnimChannelSpec channel{kAnimChannelRunLength, {1.0f, 2.0f, 3.0f}, {2, 3}};
    AnimBoneSpec bone;
    bone.channels[6] = channel;
    const Anim anim(OneBone(6, 0, bone));
    ASSERT_TRUE(anim.Check());
    // This is the only channel of the only bone, so the first channel record is the one wanted.
    const uint8_t* record = anim.Data()->Channels();
    for (int32_t key = 0; key < 6; ++key) EXPECT_FLOAT_EQ(RunLengthChannel::Evaluate(key, record), key + 1.0f) << key;
    EXPECT_EQ(RunLengthChannel::Evaluate(3, nullptr), 0.0f);
}

TEST(AnimSampling, RangeListWeighsItsBonesAndReplaceFillsTheRestWithTheDefault) {
    AnimationSpec spec;
    spec.keyCount = 1;
    spec.bones.resize(12);
    for (AnimBoneSpec& bone : spec.bones) bone.channels[0] = Constant(1.0f);
    const Anim anim(spec);
    // A range is weight, first bone, last bone, with both ends included. The last may lie far past
    // the bones that exist, and kAnimBoneRangeEnd closes the list.
    const AnimBoneRange ranges[] = {{0.5f, 0, 10}, {1.0f, 11, 10000}, {0.0f, kAnimBoneRangeEnd, 0}};
    Sampler s(anim.Data());
    s.track->boneCount = 14;   // two bones past the data's
    for (AnimLocalPose& p : s.pose) p.rotation = qel::Vector3(7.0f, 7.0f, 7.0f);
    s.At(0.0f, nullptr, ranges);
    for (int b = 0; b <= 10; ++b) {
        EXPECT_FLOAT_EQ(s.pose[b].rotation.x, 0.5f) << "half the default (0) plus half the sample, bone " << b;
        // The scale shows the default's share: 1 * 0.5 from the default plus 1 * 0.5 from the
        // sample. Without the default's half it would be 0.5.
        EXPECT_FLOAT_EQ(s.pose[b].scale.x, 1.0f) << b;
    }
    EXPECT_FLOAT_EQ(s.pose[11].rotation.x, 1.0f);
    EXPECT_FLOAT_EQ(s.pose[12].rotation.x, 0.0f) << "past the data: the default";
    EXPECT_FLOAT_EQ(s.pose[14].rotation.x, 7.0f) << "past the track's span: untouched";
}

// The members are static because a hook is handed an Instance and the values, but no pointer to a
// log.
struct ExtraLog {
    static inline std::vector<std::pair<uint32_t, qel::Vector4>> params;
    static inline std::vector<qel::Vector4> boneVectors;
    // Copies the four floats, so the log does not depend on how long v stays valid.
    static void Param(Instance*, uint32_t index, const float v[4]) {
        params.push_back({index, qel::Vector4(v[0], v[1], v[2], v[3])});
    }
    static void Vectors(Instance*, const qel::Vector4* v, int32_t count, uint32_t mask) {
        EXPECT_EQ(mask, 15u);
        // Replaces the vectors of the previous call, while params gains an entry with each call.
        boneVectors.assign(v, v + count);
    }
};

TEST(AnimSampling, ExtraChannelsSetAMaterialParameterAndABoneVector) {
    AnimationSpec spec;
    spec.keyCount = 2;
    spec.bones.resize(3);
    // An extra is target, component, channel. A positive target is a material parameter counted
    // from 1, so 1 sets parameter 0; a negative one is a bone, so -2 sets the vector of bone 2.
    // Components count from 1 too: 2 is y and 4 is w.
    spec.extras = {{1, 2, PerKey({2.0f, 4.0f})}, {-2, 4, Constant(7.0f)}};
    const Anim anim(spec);
    std::string why;
    ASSERT_TRUE(anim.Check(&why)) << why;
    AnimInstanceHooks hooks;
    hooks.setModelParam = &ExtraLog::Param;
    hooks.setBoneVectors = &ExtraLog::Vectors;
    // The hooks are global, so the test puts an empty set back at its end; later tests would
    // otherwise log here.
    ANIM_SetInstanceHooks(hooks);
    // Gives processor.instance a non-null address; the hooks set here never read through it.
    alignas(16) unsigned char owner[64] = {};
    Sampler s(anim.Data());
    s.processor.instance = reinterpret_cast<Instance*>(owner);
    s.At(150.0f);
    ASSERT_EQ(ExtraLog::params.size(), 1u);
    EXPECT_EQ(ExtraLog::params[0].first, 0u);
    EXPECT_FLOAT_EQ(ExtraLog::params[0].second.y, 3.0f);
    ASSERT_EQ(ExtraLog::boneVectors.size(), 3u);
    EXPECT_FLOAT_EQ(ExtraLog::boneVectors[2].w, 7.0f);
    EXPECT_FLOAT_EQ(ExtraLog::boneVectors[0].w, 0.0f);
    ANIM_SetInstanceHooks(AnimInstanceHooks{});
}

TEST(AnimSampling, BonesOutsideTheUpdateMaskKeepTheirPose) {
    AnimationSpec spec;
    spec.keyCount = 1;
    spec.bones.resize(2);
    spec.bones[0].channels[0] = Constant(1.0f);
    spec.bones[1].channels[0] = Constant(1.0f);
    const Anim anim(spec);
    // Bit b stands for bone b, so 0x2 lets bone 1 alone be updated. The hook's lambda captures
    // nothing, so it can return the address of this variable only because the variable is static.
    static const uint32_t kOnlyBone1 = 0x2;
    AnimInstanceHooks hooks;
    hooks.getBoneMask = [](const Instance*) { return &kOnlyBone1; };
    ANIM_SetInstanceHooks(hooks);
    alignas(16) unsigned char owner[64] = {};
    Sampler s(anim.Data());
    s.processor.instance = reinterpret_cast<Instance*>(owner);
    // Bone 0 has a channel of its own, so sampling without the mask would overwrite this 5.0 with
    // 1.0.
    s.pose[0].rotation.x = 5.0f;
    s.At(0.0f);
    EXPECT_FLOAT_EQ(s.pose[0].rotation.x, 5.0f);
    EXPECT_FLOAT_EQ(s.pose[1].rotation.x, 1.0f);
    ANIM_SetInstanceHooks(AnimInstanceHooks{});
}

// These readers start from zero at time 0, unlike SamplePose on a track that plays once, which
// shows key 0 there. With keys 10, 20, 30 reached at 100, 200, 300, time 50 gives 5 and time 150
// gives 15.
TEST(AnimSampling, RootReadersSeeBoneZeroOnly) {
    AnimBoneSpec root;
    root.channels[0] = Constant(0.0f);
    // The temporary Anim lives until the whole expression has been evaluated, so Data() stays
    // valid during the call.
    EXPECT_FALSE(AnimationData::IsRootAnimated(Anim(OneBone(3, 0, root)).Data())) << "a constant 0 is not animated";
    root.channels[6] = PerKey({10.0f, 20.0f, 30.0f});
    const Anim moving(OneBone(3, 0, root));
    EXPECT_TRUE(AnimationData::IsRootAnimated(moving.Data()));
    EXPECT_FLOAT_EQ(SampleRootTranslation(moving.Data(), 0.0f).x, 0.0f);
    EXPECT_FLOAT_EQ(SampleRootTranslation(moving.Data(), 50.0f).x, 5.0f) << "half of key 0 from zero";
    EXPECT_FLOAT_EQ(SampleRootTranslation(moving.Data(), 150.0f).x, 15.0f);
    EXPECT_FLOAT_EQ(SampleRootTranslation(moving.Data(), 99999.0f).x, 30.0f) << "past the end: the last key";
    qel::Quat q;
    qel::Vector3 t;
    // Gives the rotation as well; the root's only rotation channel is a constant 0, so q is the
    // identity and its w is 1.
    SampleRootTrack(moving.Data(), 250.0f, q, t);
    EXPECT_FLOAT_EQ(t.x, 25.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(AnimSampling, BlendCurveInterpolatesItsSamples) {
    // Laid out as BlendCurve is read: the sample count, then the samples. Three samples span two
    // steps, so 0.25 lands at 0.5, halfway from 0 to 1, and 0.75 at 1.5, halfway from 1 to 4.
    struct {
        int32_t count;
        float samples[3];
    } curve{3, {0.0f, 1.0f, 4.0f}};
    const auto* c = reinterpret_cast<const BlendCurve*>(&curve);
    EXPECT_FLOAT_EQ(BlendCurve::Evaluate(c, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(BlendCurve::Evaluate(c, 0.75f), 2.5f);
    EXPECT_FLOAT_EQ(BlendCurve::Evaluate(c, 1.0f), 4.0f) << "the last sample, nothing read past it";
    EXPECT_FLOAT_EQ(BlendCurve::Evaluate(c, 3.0f), 4.0f);
    // Without a curve the input comes back unchanged.
    EXPECT_FLOAT_EQ(BlendCurve::Evaluate(nullptr, 0.3f), 0.3f);
}

// ---- Damaged records -----------------------------------------------------

struct Damage {
    const char* what;
    // A plain function pointer, so the lambdas in the table below cannot capture. Damage at an
    // offset worked out at run time goes into the Field table instead.
    void (*apply)(datagen::Bytes& bytes);
};

TEST(AnimDataCheck, RefusesRecordsTheSamplerCouldNotReadSafely) {
    AnimationSpec spec;
    spec.keyCount = 4;
    spec.bones.resize(2);
    spec.bones[1].channels[2] = PerKey({1, 2, 3, 4});
    // Runs of 2 and 1 lead from key 0 to key 3, the last of four, and need three values: one at
    // the start and one at the end of each run.
    spec.bones[1].channels[8] = AnimChannelSpec{kAnimChannelRunLength, {0.0f, 1.0f, 2.0f}, {2, 1}};
    spec.extras = {{-1, 1, Constant(1.0f)}};
    const datagen::Bytes good = datagen::BuildAnimationData(spec);
    // The undamaged record must pass first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(AnimationData_Check(good.data(), good.size(), nullptr));
    auto put16 = [](datagen::Bytes& b, size_t at, int16_t v) { std::memcpy(b.data() + at, &v, 2); };
    auto put32 = [](datagen::Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // The 32-bit offset stored at 0x44 counts from its own position, so the first channel record
    // is at 0x44 plus the value read.
    const uint32_t channels = 0x44 + [&] { int32_t v; std::memcpy(&v, good.data() + 0x44, 4); return v; }();
    // Steps over bone 1's per-key record: 4 bytes, then four values of 4 bytes. Bone 0 has no
    // channels, so that record is the first.
    const uint32_t runRecord = channels + 4 + 16;
    // The values are little-endian: 0x10 at 0x46 adds 0x100000 to the offset at 0x44, and four
    // 0xFF bytes make it -1. A count of 250 does not trip the limit that 251 breaks, but the
    // record is too small for the masks of so many bones.
    const Damage cases[] = {
        {"truncated", [](datagen::Bytes& b) { b.resize(b.size() - 4); }},
        {"header only", [](datagen::Bytes& b) { b.resize(0x40); }},
        {"key count 0", [](datagen::Bytes& b) { b[0x32] = 0; b[0x33] = 0; }},
        {"frame time 0", [](datagen::Bytes& b) { b[0x34] = 0; b[0x35] = 0; }},
        {"251 bones", [](datagen::Bytes& b) { b[0x36] = 251; }},
        {"mask not at 0x48", [](datagen::Bytes& b) { b[0x37] = 2; }},
        {"channel offset negative", [](datagen::Bytes& b) { std::memset(b.data() + 0x44, 0xFF, 4); }},
        {"channel offset past the end", [](datagen::Bytes& b) { b[0x46] = 0x10; }},
        {"extra offset past the end", [](datagen::Bytes& b) { b[0x3E] = 0x10; }},
        {"position offset past the end", [](datagen::Bytes& b) { b[0x42] = 0x10; }},
        {"streams past the end", [](datagen::Bytes& b) { b[0x36] = 250; }},
    };
    for (const Damage& d : cases) {
        // A fresh copy, so the damage of one case does not reach the next.
        datagen::Bytes bytes = good;
        d.apply(bytes);
        std::string why;
        EXPECT_FALSE(AnimationData_Check(bytes.data(), bytes.size(), &why)) << d.what;
        EXPECT_FALSE(why.empty()) << d.what;
    }
    struct Field {
        const char* what;
        size_t at;
        int width;
        int32_t value;
    };
    // A run-length record has its value count at +2 and its runs from +4, one byte each. Turning
    // the first run into 1 covers 1 + 1 = 2 steps where four keys need 3. The extra is the last 12
    // bytes and opens with its target; -2 names bone 2, and the bones end at 1.
    const Field fields[] = {
        {"kind 3", channels, 2, 3},
        {"run-length with one value", runRecord + 2, 2, 1},
        {"a run of 0", runRecord + 5, 1, 0},
        {"runs ending before the last key", runRecord + 4, 1, 1},
        {"extra target 9", good.size() - 12, 2, 9},
        {"extra bone target at the bone count", good.size() - 12, 2, -2},
    };
    for (const Field& f : fields) {
        datagen::Bytes bytes = good;
        if (f.width == 1) bytes[f.at] = static_cast<uint8_t>(f.value);
        if (f.width == 2) put16(bytes, f.at, static_cast<int16_t>(f.value));
        if (f.width == 4) put32(bytes, f.at, f.value);
        // Passes no string for the reason, so the check has to cope without one when it refuses.
        EXPECT_FALSE(AnimationData_Check(bytes.data(), bytes.size(), nullptr)) << f.what;
    }
}

}  // namespace

namespace {

// The pose the sampler must give, computed lane by lane from the per-channel
// readers: every value at both keys, the unwrap, the lerp, the weight and the
// replace/blend-over/add step.
void ReferencePose(const AnimationData* data, bool loop, int32_t key, float u, float weight, float complement,
                   int mode, AnimLocalPose* pose) {
    const int32_t keyCount = data->keyCount;
    const int32_t k = std::clamp(key, 0, keyCount - 1);
    int32_t kPrev = k - 1;
    if (kPrev < 0) {
        // With no key before key 0, a looping track blends from the last key. Playing once, k and
        // kPrev are both 0, so the blend returns the value of key 0.
        kPrev = loop ? keyCount - 1 : 0;
        if (!loop) u = 1.0f;
    }
    // The streams yield the channel mask one bone at a time, so ReadBoneMask must be called once
    // per bone in order, also for bones without channels.
    ChannelMaskStream a, b, c;
    AnimationData_OpenMaskStreams(data, 0, a, b, c);
    const uint8_t* record = data->Channels();
    // In float, 1 - (1 - x) can round to something other than x, which matters in a byte
    // comparison; for the 0.25 passed below it is exact.
    const float keep = 1.0f - (1.0f - complement);
    for (int32_t bone = 0; bone < data->boneCount; ++bone) {
        const uint32_t mask = ReadBoneMask(a, b, c);
        // Lanes 0-3 are rotation, 4-7 scale and 8-11 translation, and a mask bit has the number of
        // its lane. AnimBoneSpec numbers its channels 0-8 without the gaps, so its channel 6 is
        // lane 8 here.
        float v0[12] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0}, v1[12];
        std::memcpy(v1, v0, sizeof v0);
        for (uint32_t bit = 0; bit < 11; ++bit) {
            // An absent channel has no record at all, so record moves on only for set bits.
            // Missing a step, or visiting bones or bits in another order, would make later reads
            // start at the wrong place.
            if (!(mask & (1u << bit))) continue;
            v0[bit] = AnimChannel::Value(record, kPrev);
            v1[bit] = AnimChannel::Value(record, k);
            record += AnimChannel::Size(record, keyCount);
        }
        qel::Vector3 r0(v0[0], v0[1], v0[2], 0.0f), r1(v1[0], v1[1], v1[2], 0.0f);
        float out[12] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
        if (mask != 0) {
            // Must come before the blend, as it moves r0 by a full turn where needed to lie near
            // r1. r1 stays as it was, so only v0 is updated.
            AnimUnwrapRotation(r0, r1);
            v0[0] = r0.x, v0[1] = r0.y, v0[2] = r0.z;
            // Bone 0 takes its scale and translation from the earlier key without blending. With
            // translation keys 10 and 20 and u 0.5, bone 0 gets 10 where another bone gets 15.
            for (int l = 0; l < 12; ++l)
                out[l] = (bone == 0 && l >= 4) ? v0[l] : v0[l] + (v1[l] - v0[l]) * u;
        }
        const float defaults[12] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
        // The lane index reaches 3, so the w behind x, y and z is written as well; the byte
        // comparison covers it.
        float* lanes[3] = {&pose[bone].rotation.x, &pose[bone].scale.x, &pose[bone].translation.x};
        for (int l = 0; l < 12; ++l) {
            float& o = lanes[l / 4][l % 4];
            const float sample = out[l] * weight;
            // With weight 0.75, complement 0.25, a sampled scale of 2 and a pose that holds 4,
            // replace gives 1 * 0.25 + 1.5 = 1.75, blend-over 4 * 0.25 + 1.5 = 2.5 and add 4 + 1.5
            // = 5.5.
            o = mode == 0 ? defaults[l] * keep + sample : (mode == 1 ? o * keep + sample : o + sample);
        }
    }
}

// Twelve bones, each of the nine channels absent, constant, per-key or
// run-length (runs of 1 to 6) at random, values in (-4, 4).
AnimationSpec RandomAnimationSpec(std::mt19937& rng, uint16_t keyCount) {
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    std::uniform_int_distribution<int> pick(0, 3), run(1, 6);
    AnimationSpec spec;
    spec.keyCount = keyCount;
    spec.frameTime = 100;
    spec.bones.resize(12);
    for (AnimBoneSpec& bone : spec.bones) {
        for (int slot = 0; slot < 9; ++slot) {
            switch (pick(rng)) {
                case 0:
                    break;   // absent
                case 1:
                    bone.channels[slot] = Constant(value(rng));
                    break;
                case 2: {
                    std::vector<float> keys;
                    for (int i = 0; i < spec.keyCount; ++i) keys.push_back(value(rng));
                    bone.channels[slot] = PerKey(keys);
                    break;
                }
                default: {
                    AnimChannelSpec rl{kAnimChannelRunLength, {value(rng)}, {}};
                    // Adds runs until they reach the last key; the final one may go past it. For 5
                    // keys, runs of 3 and 2 cover 5 steps where 4 are needed, with three values.
                    // keyCount must be at least 2, or no run is added and a single value remains,
                    // which AnimationData_Check refuses.
                    for (int covered = 0; covered < spec.keyCount - 1;) {
                        const int r = run(rng);
                        rl.runs.push_back(static_cast<uint8_t>(r));
                        rl.values.push_back(value(rng));
                        covered += r;
                    }
                    bone.channels[slot] = rl;
                }
            }
        }
    }
    return spec;
}

}  // namespace

// memcmp allows no tolerance; even 0.0 against -0.0 fails. Key counts run from 2 to 10, and as the
// cycles of 9 and 2 rounds share no factor, 40 rounds try each count both looping and playing
// once.
TEST(AnimSampling, EveryLaneEqualsTheChannelReadersExactly) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const AnimationSpec spec = RandomAnimationSpec(rng, static_cast<uint16_t>(2 + round % 9));
        const Anim anim(spec);
        std::string why;
        ASSERT_TRUE(anim.Check(&why)) << why;
        const bool loop = round % 2 == 1;
        Sampler s(anim.Data(), loop);
        for (int32_t key = 0; key < spec.keyCount; ++key) {
            for (int mode = 0; mode < 3; ++mode) {
                const float u = 0.125f * static_cast<float>(key % 8) + 0.01f;
                AnimLocalPose want[kPoseBufferBones];
                // Blend-over and add read the pose they write, so both poses are reset to the same
                // start before the calls. Bone 3 gets a rotation other than the default, so losing
                // what the pose held shows up.
                for (int32_t i = 0; i < 12; ++i) s.pose[i] = want[i] = AnimLocalPose{};
                s.pose[3].rotation = want[3].rotation = qel::Vector3(0.5f, -1.0f, 2.0f, 0.0f);
                // Passes key and u directly, without AnimKeyAtTime, so key 0 gets a u above 0 and
                // the blend from the last key to the first is exercised.
                s.track->SamplePose(s.pose, nullptr, key, u, 0.75f, 0.25f, mode == 0, mode == 1, false, nullptr,
                                    false);
                ReferencePose(anim.Data(), loop, key, u, 0.75f, 0.25f, mode, want);
                for (int32_t i = 0; i < 12; ++i)
                    ASSERT_EQ(std::memcmp(&s.pose[i], &want[i], sizeof(AnimLocalPose)), 0)
                        << "round " << round << " key " << key << " mode " << mode << " bone " << i;
            }
        }
    }
}

// A track keeps the keys it decoded last; a copy of it starts without them and
// decodes from the records. Both must give the same bytes whatever way time
// moves: a key at a time forward and backward, through the loop's wrap, long
// seeks, the same key again, and a changed bone span.
TEST(AnimSampling, DecodedKeysKeptByATrackGiveWhatAFreshDecodeGives) {
    std::mt19937 rng(11);
    ModelSegment segments[12];
    for (int32_t i = 0; i < 12; ++i)
        segments[i].localTranslation = qel::Vector3(0.5f * i, -1.0f, 2.0f + i, 0.25f * i);
    Model model;
    model.segmentCount = 12;
    model.segments = segments;
    // Bones 4-5 weigh 0: skipped when partial, sampled at weight 0 otherwise.
    const AnimBoneRange ranges[] = {{1.0f, 0, 3}, {0.0f, 4, 5}, {0.5f, 6, 10000}, {0.0f, kAnimBoneRangeEnd, 0}};
    for (int round = 0; round < 12; ++round) {
        const uint16_t keyCount = static_cast<uint16_t>(3 + round * 3);
        const Anim anim(RandomAnimationSpec(rng, keyCount));
        ASSERT_TRUE(anim.Check());
        const bool loop = round % 2 == 0;
        Sampler s(anim.Data(), loop);
        std::vector<int32_t> keys;
        for (int32_t k = 0; k < 2 * keyCount; ++k) keys.push_back(k % keyCount);   // forward through the wrap
        for (int32_t k = keyCount - 1; k >= 0; --k) keys.push_back(k);             // backward
        std::uniform_int_distribution<int32_t> anyKey(0, keyCount - 1);
        for (int i = 0; i < 20; ++i) {
            const int32_t k = anyKey(rng);
            keys.push_back(k);
            if (i % 3 == 0) keys.push_back(k);   // the same key again
        }
        for (size_t step = 0; step < keys.size(); ++step) {
            // A changed span half way, and back.
            if (step == keys.size() / 2) {
                // With 3 keys there are 9 + 20 + 7 = 36 steps, so the span changes at step 18 and
                // is restored at step 27, both with decoded keys already kept.
                s.track->firstBone = 2;
                s.track->boneCount = 7;
            } else if (step == keys.size() * 3 / 4) {
                s.track->firstBone = 0;
                s.track->boneCount = 12;
            }
            // Takes 0.1, 0.3, 0.5, 0.7 and 0.9 in turn. The cycles of 5, 3 and 2 steps share no
            // factor, so their combinations all come up within 30 steps.
            const float u = 0.1f + 0.8f * static_cast<float>(step % 5) / 4.0f;
            const int mode = static_cast<int>(step % 3);
            const bool partial = step % 2 == 1;
            AnimLocalPose kept[kPoseBufferBones], fresh[kPoseBufferBones];
            for (int32_t i = 0; i < 12; ++i) {
                kept[i] = fresh[i] = AnimLocalPose{};
                kept[i].rotation = fresh[i].rotation = qel::Vector3(0.5f, -1.0f, 2.0f * i, 0.0f);
            }
            // Copied inside the loop, so the copy has the track's present span but no decoded
            // keys. A single copy used throughout could gather keys of its own and stop being a
            // fresh decode.
            const AnimTrack copy = *s.track;
            s.track->SamplePose(kept, &model, keys[step], u, 0.75f, 0.25f, mode == 0, mode == 1, mode == 2, ranges,
                                partial);
            copy.SamplePose(fresh, &model, keys[step], u, 0.75f, 0.25f, mode == 0, mode == 1, mode == 2, ranges,
                            partial);
            for (int32_t i = 0; i < 12; ++i)
                ASSERT_EQ(std::memcmp(&kept[i], &fresh[i], sizeof(AnimLocalPose)), 0)
                    << "round " << round << " step " << step << " key " << keys[step] << " bone " << i;
        }
    }
}

// An animation slot freed and filled again can hand out the same address with
// other bytes: starting the animation again reads them.
TEST(AnimSampling, SettingTheAnimationAgainReadsItsBytesAfresh) {
    AnimBoneSpec bone;
    bone.channels[2] = PerKey({1.0f, 2.0f, 3.0f});
    Anim anim(OneBone(3, 1, bone));
    Sampler s(anim.Data());
    s.At(250.0f);   // keys 1 and 2, halfway
    EXPECT_FLOAT_EQ(s.pose[1].rotation.z, 2.5f);
    AnimBoneSpec other;
    other.channels[2] = PerKey({1.0f, 3.0f, 5.0f});
    const datagen::Bytes bytes = datagen::BuildAnimationData(OneBone(3, 1, other));
    // Equal sizes keep the overwrite within storage and the address unchanged.
    ASSERT_EQ(bytes.size(), anim.bytes.size());
    std::memcpy(anim.Raw(), bytes.data(), bytes.size());
    // The address is the same, so it cannot tell the track that the bytes differ; starting again
    // is what drops the decoded keys. The old keys 2.0 and 3.0 would give 2.5 again, the new 3.0
    // and 5.0 give 4.0.
    s.track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, AnimEventList{});
    s.At(250.0f);
    EXPECT_FLOAT_EQ(s.pose[1].rotation.z, 4.0f);
}
