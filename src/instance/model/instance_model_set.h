// The instance's model set: what the renderer and skinning read of the
// instance's models. Least form: the current model, the per-bone vector cache
// that sway bones and cinematics write, and the variant word a cinematic sets.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Model;

class InstanceModelSet {
public:
    InstanceModelSet() = default;
    ~InstanceModelSet();
    InstanceModelSet(const InstanceModelSet&) = delete;
    InstanceModelSet& operator=(const InstanceModelSet&) = delete;

    // Stores one vector per bone of the current model from `vectors` (count
    // entries; bones past them keep their cached values). Mask 15 copies whole
    // vectors; any other mask copies only the lanes whose bits are set (1 x, 2 y,
    // 4 z, 8 w) and keeps the others. The cache is resized (and its old values
    // cleared) whenever the model's bone count changes.
    static void SetBoneVectorsMasked(InstanceModelSet* set, const qel::Vector4* vectors, int32_t count,
                                     uint32_t mask);

    // One bit per bone of the current model: the bones the pose evaluation
    // rebuilds; null (or no set) means every bone.
    static const uint32_t* GetBoneMask(const InstanceModelSet* set) { return set != nullptr ? set->boneMask : nullptr; }

    // Hands a four-float value to parameter `slot` of the current model's
    // render instance (what its shader constants read). False for no set or
    // a slot outside the parameters.
    static bool SetParameter(InstanceModelSet* set, int32_t slot, const qel::Vector4& value);

    static constexpr int32_t kParameterSlots = 4;

    const Model* model = nullptr;
    const uint32_t* boneMask = nullptr;
    qel::Vector4* boneVectors = nullptr;
    int32_t boneVectorCount = 0;
    int32_t variantWord = 0;
    qel::Vector4 parameters[kParameterSlots] = {};
};
