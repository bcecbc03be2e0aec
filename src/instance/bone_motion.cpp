#include "instance/bone_motion.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/instance_pool.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

// Component 30: {instance, 0, 0, 2, 0, 0}.
struct InstanceSixWordRecord {
    Instance* instance = nullptr;
    uint32_t words[5] = {0, 0, 2, 0, 0};
};

Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// `child` in the frame of `frame` (both rigid).
Matrix4 Relative(const Matrix4& child, const Matrix4& frame) {
    Matrix4 inverse, out;
    qel::Matrix4InvertRigid(inverse, frame);
    qel::Matrix4Multiply(out, child, inverse);
    return out;
}

}  // namespace

int32_t INSTANCE_GetBoneRestPose(const Instance* instance, std::vector<Matrix4>& rest, std::vector<int32_t>& parents) {
    rest.clear();
    parents.clear();
    if (instance == nullptr) return 0;
    const Model* model = instance->model;
    if (model != nullptr && model->segments != nullptr && model->segmentCount > 0) {
        const int32_t count = model->segmentCount;
        rest.resize(static_cast<size_t>(count));
        parents.resize(static_cast<size_t>(count));
        for (int32_t b = 0; b < count; ++b) {
            const ModelSegment& s = model->segments[b];
            const int32_t parent = (s.parent >= 0 && s.parent < b) ? s.parent : -1;
            parents[static_cast<size_t>(b)] = parent;
            Matrix4& m = rest[static_cast<size_t>(b)];
            qel::Matrix4BuildTranslation(m, s.localTranslation);
            // The model's rest pose is unrotated: each bone sits at its offset
            // from its parent.
            if (parent >= 0) qel::Matrix4Multiply(m, m, rest[static_cast<size_t>(parent)]);
        }
        return count;
    }
    const int32_t count = instance->boneMatrices != nullptr ? INSTANCE_GetBoneCount(instance) : 0;
    rest.resize(static_cast<size_t>(count));
    parents.assign(static_cast<size_t>(count), -1);
    for (int32_t b = 0; b < count; ++b)
        rest[static_cast<size_t>(b)] = Relative(instance->boneMatrices[b], instance->boneMatrices[-1]);
    return count;
}

BoneChains::BoneChains(Instance* instance) : owner(instance) {
    for (int32_t s = 0; s < kBoneChainParamSets; ++s) params[s].count = kBoneChainParamCounts[s];
}

void BoneChains::Setup() {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(owner);
    data = block != nullptr ? block->boneChains.Get() : nullptr;
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    const int32_t bones = INSTANCE_GetBoneRestPose(owner, rest, parents);
    current.assign(static_cast<size_t>(bones), BoneChainBoneState{});
    for (int32_t b = 0; b < bones; ++b) {
        BoneChainBoneState& state = current[static_cast<size_t>(b)];
        const int32_t parent = parents[static_cast<size_t>(b)];
        qel::QuatFromMatrix4(state.orientation, rest[static_cast<size_t>(b)]);
        state.offset = Translation(parent >= 0 ? Relative(rest[static_cast<size_t>(b)], rest[static_cast<size_t>(parent)])
                                               : rest[static_cast<size_t>(b)]);
        state.parent = parent;
    }
    previous = current;

    chains.clear();
    links.assign(static_cast<size_t>(bones), -1);
    row = -1;
    if (data == nullptr) return;
    const BoneChainDescriptor* descriptors = data->chains.Get();
    for (uint32_t c = 0; c < data->chainCount && descriptors != nullptr; ++c) {
        const BoneChainDescriptor& d = descriptors[c];
        if (d.startBone < 0 || d.startBone >= bones || d.endBone < 0 || d.endBone >= bones) {
            QEL_DPRINTF(g_dcInstance, "Bone chain %u names bones %d to %d of %d, skipped\n", c, d.startBone, d.endBone,
                        bones);
            continue;
        }
        // Parents always come before their bones, so the walk up ends.
        float length = 0.0f;
        int32_t b = d.endBone;
        while (b != d.startBone && b >= 0) {
            length += qel::Vector3Length(current[static_cast<size_t>(b)].offset);
            b = current[static_cast<size_t>(b)].parent;
        }
        if (b != d.startBone) {
            QEL_DPRINTF(g_dcInstance, "Bone chain %u: bone %d does not hang below bone %d, skipped\n", c, d.endBone,
                        d.startBone);
            continue;
        }
        BoneChainRecord record;
        record.startBone = d.startBone;
        record.endBone = d.endBone;
        record.reference = d.reference;
        record.length = length;
        chains.push_back(record);
    }
    const int16_t* table = data->links.Get();
    for (uint32_t b = 0; b < data->linkCount && b < static_cast<uint32_t>(bones) && table != nullptr; ++b)
        links[b] = table[b];
    defaults[0] = data->defaults[0];
    defaults[1] = data->defaults[1];
    SelectRow(data->defaultRow);
}

void BoneChains::SelectRow(int32_t index) {
    if (index == -1) {
        row = -1;
        return;
    }
    if (data == nullptr || index < 0 || static_cast<uint32_t>(index) >= data->rowCount || data->rows.IsNull()) {
        QEL_DPRINTF(g_dcInstance, "Bone chain row %d is not in the data: none selected\n", index);
        row = -1;
        return;
    }
    const BoneChainRow& values = data->rows.Get()[index];
    int32_t at = 0;
    for (BoneChainParamSet& set : params) {
        std::memcpy(set.values, values.values + at, sizeof(float) * static_cast<size_t>(set.count));
        at += set.count;
    }
    row = index;
}

void BoneSprings::Setup() {
    springs.clear();
    scratch.clear();
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(owner);
    const BoneSpringData* data = block != nullptr ? block->boneSprings.Get() : nullptr;
    if (data == nullptr) return;
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    const int32_t bones = INSTANCE_GetBoneRestPose(owner, rest, parents);
    const BoneSpringGroup* groups = data->groups.Get();
    for (uint32_t g = 0; g < data->groupCount && groups != nullptr; ++g) {
        const BoneSpringPair* pairs = groups[g].pairs.Get();
        for (uint32_t p = 0; p < groups[g].pairCount && pairs != nullptr; ++p) {
            const BoneSpringPair& pair = pairs[p];
            if (pair.boneA < 0 || pair.boneA >= bones || pair.boneB < 0 || pair.boneB >= bones) {
                QEL_DPRINTF(g_dcInstance, "Bone spring %u of group %u names bones %d and %d of %d, skipped\n", p, g,
                            pair.boneA, pair.boneB, bones);
                continue;
            }
            const Matrix4& a = rest[static_cast<size_t>(pair.boneA)];
            const Matrix4& b = rest[static_cast<size_t>(pair.boneB)];
            const float length = qel::Vector3Length(Translation(b) - Translation(a));
            const float factor = 1.0f / (length * pair.stiffness * length);
            // Coincident bones or a stiffness that is not positive would give
            // an infinite or negative pull.
            if (!(pair.stiffness > 0.0f) || !std::isfinite(factor)) {
                QEL_DPRINTF(g_dcInstance, "Bone spring %u of group %u: length %f, stiffness %f, skipped\n", p, g,
                            static_cast<double>(length), static_cast<double>(pair.stiffness));
                continue;
            }
            BoneSpring spring;
            spring.boneA = pair.boneA;
            spring.boneB = pair.boneB;
            spring.rest = Relative(b, a);
            spring.current = Translation(spring.rest);
            spring.previous = spring.current;
            spring.target = spring.current;
            spring.factor = factor;
            springs.push_back(spring);
        }
    }
    scratch.assign(data->scratchSize <= kBoneSpringMaxScratch ? data->scratchSize : 0, 0);
}

void INSTANCE_CreateBoneMotion(Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr) return;
    const bool chains = !block->boneChains.IsNull();
    const bool springs = !block->boneSprings.IsNull();
    if (chains) instance->boneChains = new BoneChains(instance);
    if (springs) instance->boneSprings = new BoneSprings(instance);
    if (chains || springs) {
        auto* record = new InstanceSixWordRecord;
        record->instance = instance;
        INSTANCE_StoreComponentInMap(instance, kComponentSixWords, record);
    }
}

void INSTANCE_SetupBoneMotion(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown)) return;
    if (auto* chains = static_cast<BoneChains*>(instance->boneChains)) chains->Setup();
    if (auto* springs = static_cast<BoneSprings*>(instance->boneSprings)) springs->Setup();
}

void INSTANCE_DestroyBoneMotion(Instance* instance) {
    if (instance == nullptr) return;
    delete static_cast<BoneChains*>(instance->boneChains);
    delete static_cast<BoneSprings*>(instance->boneSprings);
    instance->boneChains = nullptr;
    instance->boneSprings = nullptr;
    delete static_cast<InstanceSixWordRecord*>(INSTANCE_RemoveComponentFromMap(instance, kComponentSixWords));
}
