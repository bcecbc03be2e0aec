// The stored animation the sampling and blending benchmarks play: 60 bones,
// 30 keys, per-key rotations and run-length translations on every bone.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/animation_data.h"
#include "core/math/vector.h"
#include "datagen/animation_writer.h"

namespace bench_support {

inline constexpr int32_t kAnimBones = 60;
inline constexpr uint16_t kAnimKeys = 30;
inline constexpr float kAnimSampleTime = 1234.0f;   // between keys 11 and 12

// Rotation lane l of bone b at key k: shift + 0.01 (k (l + 1) + b); translation
// lanes run from b through steps 2, -1, 0.5 over runs of 10, 10 and 9 keys.
inline datagen::AnimationSpec SixtyBoneAnimationSpec(float shift = 0.0f) {
    datagen::AnimationSpec spec;
    spec.keyCount = kAnimKeys;
    spec.frameTime = 100;
    spec.bones.resize(kAnimBones);
    for (int32_t b = 0; b < kAnimBones; ++b) {
        for (int lane = 0; lane < 3; ++lane) {
            datagen::AnimChannelSpec rotation{kAnimChannelPerKey, {}, {}};
            for (int k = 0; k < kAnimKeys; ++k)
                rotation.values.push_back(shift + 0.01f * static_cast<float>(k * (lane + 1) + b));
            spec.bones[b].channels[lane] = rotation;
            spec.bones[b].channels[6 + lane] =
                datagen::AnimChannelSpec{kAnimChannelRunLength, {1.0f * b, 2.0f, -1.0f, 0.5f}, {10, 10, 9}};
        }
    }
    return spec;
}

// The built bytes of one animation, 16-byte aligned as the sampler reads them.
struct BuiltAnimation {
    explicit BuiltAnimation(const datagen::AnimationSpec& spec) {
        const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    std::vector<qel::Vector4> storage;
};

}  // namespace bench_support
