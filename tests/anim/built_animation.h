// A stored animation built from a spec by the data builder, 16-byte aligned
// as the sampler reads it, and checked.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/animation_data.h"
#include "core/math/vector.h"
#include "datagen/animation_writer.h"

struct BuiltAnimation {
    explicit BuiltAnimation(const datagen::AnimationSpec& spec) {
        const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        std::string why;
        EXPECT_TRUE(AnimationData_Check(storage.data(), bytes.size(), &why)) << why;
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    std::vector<qel::Vector4> storage;
};
