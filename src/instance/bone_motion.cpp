/*
 * Adds secondary motion to an instance's bone matrices: chains of bones swing under gravity, and
 * single bones hang on damped springs. Creation allocates the two simulators where the definition
 * block has data for them, set-up fills them from that data and the rest pose, and each update
 * writes its result over the instance's matrices. Chains run before springs on the same array, so
 * a spring attached to a chain bone follows the swung bone. Both keep positions between updates,
 * so set-up must come before the first one.
 */
#include "instance/bone_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/instance_message.h"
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

// `child` in the frame of `frame` (both rigid): child = result x frame.
Matrix4 Relative(const Matrix4& child, const Matrix4& frame) {
    Matrix4 inverse, out;
    qel::Matrix4InvertRigid(inverse, frame);
    qel::Matrix4Multiply(out, inverse, child);
    return out;
}

// `local` carried by `frame`: local first, then frame.
Matrix4 Carry(const Matrix4& local, const Matrix4& frame) {
    Matrix4 out;
    qel::Matrix4Multiply(out, frame, local);
    return out;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// NaN fails the first test and becomes 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Frames of one step: longer frames would fling the masses.
constexpr float kMaxStep = 2.0f;
// Damping ratio of the bone springs: well under critical, so a spring visibly
// overshoots once or twice before it rests.
constexpr float kSpringDampingRatio = 0.3f;
// Substeps keep w x h at most this, where semi-implicit Euler stays stable.
constexpr float kSpringMaxPhase = 0.5f;
// At the longest step of 2 frames, 16 substeps keep the phase limit up to w = 16; a stiffer spring
// still gets 16.
constexpr int32_t kSpringMaxSubsteps = 16;

}  // namespace

// Takes the rest pose from the first source present: the model's segments, the object model's
// segment table, or the current matrices. Results are in model space, not relative to the parent,
// and both vectors end up with the returned count of entries.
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
            // A parent counts just when it precedes its bone, since its rest matrix must be
            // finished before it is used; any other index makes the bone a root.
            const int32_t parent = (s.parent >= 0 && s.parent < b) ? s.parent : -1;
            parents[static_cast<size_t>(b)] = parent;
            Matrix4& m = rest[static_cast<size_t>(b)];
            qel::Matrix4BuildTranslation(m, s.localTranslation);
            // The model's rest pose is unrotated: each bone sits at its offset
            // from its parent.
            if (parent >= 0) m = Carry(m, rest[static_cast<size_t>(parent)]);
        }
        return count;
    }
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    const ObjectModelHeader* objectModel =
        def != nullptr && !def->models.IsNull() && instance->modelIndex < def->modelCount
            ? def->models.Get()[instance->modelIndex].Get()
            : nullptr;
    if (const ObjectModelSegmentTable* table = ObjectModel_GetSegments(objectModel)) {
        const int32_t count = INSTANCE_GetBoneCount(instance);
        const ObjectModelSegment* segments = table->segments.Get();
        // If the bone count exceeds the table's segments, the bones beyond it keep the identity
        // and no parent.
        rest.assign(static_cast<size_t>(count), qel::kMatrix4Identity);
        parents.assign(static_cast<size_t>(count), -1);
        for (int32_t b = 0; b < count && static_cast<uint32_t>(b) < table->segmentCount && segments != nullptr; ++b) {
            const ObjectModelSegment& s = segments[b];
            const int32_t parent = (s.parent >= 0 && s.parent < b) ? s.parent : -1;
            parents[static_cast<size_t>(b)] = parent;
            Matrix4& m = rest[static_cast<size_t>(b)];
            qel::Matrix4BuildTranslation(m, Vector3(s.offset[0], s.offset[1], s.offset[2]));
            if (parent >= 0) m = Carry(m, rest[static_cast<size_t>(parent)]);
        }
        return count;
    }
    // Without segment data the current matrices stand in for the rest pose, seen from the matrix
    // stored just before bone 0. No parents are known here, so BoneChains::Setup skips a chain
    // unless it starts and ends at the same bone.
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

// Bone states are built even without chain data; chains, links and row are reset before that early
// return, so old values cannot drive Update.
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
        // Sums the offsets from the end bone up to the start. With start 2, end 4, bone 3 between
        // them and offsets 4 and 3 long, the length is 7; b ending at -1 means the start was never
        // met.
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

// Index -1 switches the chains off quietly, a bad index does so with a message; params keep their
// old values, but Update returns while the row is negative. Bone positions are untouched, so
// changing rows keeps the swing going.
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
    // The sets lie one after another in the row: counts of 3 and 2 would take values 0 to 2, then
    // 3 and 4.
    for (BoneChainParamSet& set : params) {
        std::memcpy(set.values, values.values + at, sizeof(float) * static_cast<size_t>(set.count));
        at += set.count;
    }
    row = index;
}

// Moves each chain by one Verlet step: speed is not stored but follows from a bone's current and
// previous position. The negated dt test also turns NaN away.
void BoneChains::Update(float dt) {
    if (row < 0 || owner == nullptr || owner->boneMatrices == nullptr || !(dt > 0.0f)) return;
    const int32_t bones = std::min(static_cast<int32_t>(current.size()), INSTANCE_GetBoneCount(owner));
    dt = std::min(dt, kMaxStep);
    const float* set = params[0].values;
    const float damping = Clamp01(set[kBoneChainDamping]);
    const float fall = set[kBoneChainGravity] * dt * dt;
    const float stiffness = Clamp01(set[kBoneChainStiffness]);
    Matrix4* matrices = owner->boneMatrices;
    std::vector<int32_t> path;
    for (BoneChainRecord& chain : chains) {
        // Setup made sure that the end hangs below the start, and parents have lower indices than
        // their children, so these two tests cover the bones between.
        if (chain.startBone >= bones || chain.endBone >= bones) continue;
        path.clear();
        for (int32_t b = chain.endBone; b != chain.startBone && b >= 0; b = current[static_cast<size_t>(b)].parent)
            path.push_back(b);
        path.push_back(chain.startBone);
        std::reverse(path.begin(), path.end());
        // Each bone's frame: its parent's (already swung) frame carrying its
        // rest transform, then aimed at where its child swung to.
        Matrix4 frame = matrices[chain.startBone];
        // If the start bone still holds exactly what the last update wrote, no new pose has
        // replaced it. Going back to the saved one keeps the swing from being added on top of
        // itself at each update.
        if (chain.primed && std::memcmp(&frame, &chain.startWritten, sizeof frame) == 0) frame = chain.startAnimated;
        chain.startAnimated = frame;
        for (size_t k = 1; k < path.size(); ++k) {
            const int32_t b = path[k];
            BoneChainBoneState& now = current[static_cast<size_t>(b)];
            BoneChainBoneState& before = previous[static_cast<size_t>(b)];
            const BoneChainBoneState& parent = current[static_cast<size_t>(path[k - 1])];
            qel::Quat relative, parentInverse;
            qel::QuatConjugate(parentInverse, parent.orientation);
            qel::QuatMultiply(relative, parentInverse, now.orientation);
            Matrix4 local;
            qel::Matrix4FromQuatAndPosition(local, relative, now.offset);
            const Vector3 rest = Translation(Carry(local, frame));
            const Vector3 anchor = Translation(frame);
            // The first run starts both positions at rest; otherwise the distance from their
            // initial values would count as speed.
            if (!chain.primed) now.position = before.position = rest;
            // With z at 10 now, 8 before and damping 0.25, the bone moves on by 1.5 to 11.5; a
            // fall of 0.5 makes it 11, and stiffness 0.5 with rest at 9 pulls it halfway, to 10.
            const Vector3 motion = (now.position - before.position) * (1.0f - damping);
            before.position = now.position;
            Vector3 at = now.position + motion;
            at.z -= fall;
            at = at + (rest - at) * stiffness;
            // The link keeps its rest length from the bone above.
            const Vector3 link = at - anchor;
            const float length = qel::Vector3Length(now.offset);
            const float reach = qel::Vector3Length(link);
            // A link of length 5 stretched to 10 is halved; one of zero reach has no direction, so
            // the bone returns to rest.
            at = reach > 0.0f ? anchor + link * (length / reach) : rest;
            // Resetting both positions also removes the speed, so a broken value does not live on
            // in the next update.
            if (!Finite(at)) at = before.position = rest;
            at.w = before.position.w = 0.0f;
            now.position = at;
            qel::Quat turn;
            // The bone above turns by the angle between its rest link and its swung link. Just the
            // 3x3 part is turned, then the anchor is put back, so it pivots on its own origin.
            qel::QuatFromTwoVectors(turn, rest - anchor, at - anchor);
            Matrix4 rotation, aimed;
            qel::Matrix4FromQuat(rotation, turn);
            qel::Matrix4Multiply3x3(aimed, rotation, frame);
            qel::Matrix4SetTranslation(aimed, anchor);
            matrices[path[k - 1]] = aimed;
            if (k == 1) chain.startWritten = aimed;
            frame = Carry(local, aimed);
        }
        // The end bone has no child to aim at, so it keeps the frame carried down to it.
        if (path.size() > 1) matrices[chain.endBone] = frame;
        chain.primed = 1;
    }
}

// Keeps each spring's point in the space of boneA and pulls it toward its rest place there.
// Springs run in list order, so one whose boneA is an earlier spring's boneB sees that bone
// already moved.
void BoneSprings::Update(float dt) {
    if (owner == nullptr || owner->boneMatrices == nullptr || !(dt > 0.0f)) return;
    const int32_t bones = INSTANCE_GetBoneCount(owner);
    dt = std::min(dt, kMaxStep);
    Matrix4* matrices = owner->boneMatrices;
    // Without previous matrices the current ones serve as both, so the carry below returns the
    // same point and movement of boneA causes no lag.
    const Matrix4* old = owner->prevBoneMatrices != nullptr ? owner->prevBoneMatrices : matrices;
    for (BoneSpring& s : springs) {
        if (s.boneA >= bones || s.boneB >= bones) continue;
        const Matrix4& a = matrices[s.boneA];
        if (state != 0) {
            // Where b was in the world a frame ago, seen from where a is now.
            Vector3 world, inA;
            Matrix4 inverse;
            qel::Matrix4TransformPoint(world, old[s.boneA], s.current);
            qel::Matrix4InvertRigid(inverse, a);
            qel::Matrix4TransformPoint(inA, inverse, world);
            s.current = inA;
        }
        const float length = qel::Vector3Length(s.target);
        // Setup's factor cancels the squared length, so w comes out as the pair's stiffness.
        // Length 2 and stiffness 0.25 give factor 1 and w = 0.25; damping is then 2 x 0.3 x 0.5 =
        // 0.3, and a step of 2 frames is split into 2 x 0.5 / 0.5 = 2 substeps.
        const float w = 1.0f / (s.factor * length * length);
        const float damping = 2.0f * kSpringDampingRatio * std::sqrt(w);
        const int32_t substeps =
            std::clamp(static_cast<int32_t>(std::ceil(dt * std::sqrt(w) / kSpringMaxPhase)), 1, kSpringMaxSubsteps);
        const float h = dt / static_cast<float>(substeps);
        s.previous = s.current;
        for (int32_t k = 0; k < substeps; ++k) {
            const Vector3 pull = (s.target - s.current) * w - s.velocity * damping;
            // Velocity first, then position with the new velocity: this order is what makes the
            // step semi-implicit and keeps it stable at the phase limit.
            s.velocity = s.velocity + pull * h;
            s.current = s.current + s.velocity * h;
        }
        if (!Finite(s.current) || !Finite(s.velocity)) {
            s.current = s.previous = s.target;
            s.velocity = Vector3();
        }
        s.current.w = s.velocity.w = 0.0f;
        // The rest rotation is kept and the offset alone replaced, so the spring shifts boneB
        // without turning it against boneA.
        Matrix4 local = s.rest;
        qel::Matrix4SetTranslation(local, s.current);
        matrices[s.boneB] = Carry(local, a);
    }
    state = 1;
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
    // A size above the limit gives an empty buffer instead of a large allocation.
    scratch.assign(data->scratchSize <= kBoneSpringMaxScratch ? data->scratchSize : 0, 0);
}

// Both simulators stay empty until set-up. Existing pointers are overwritten without being
// deleted, so call it once, or again after INSTANCE_DestroyBoneMotion.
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
    auto* chains = static_cast<BoneChains*>(instance->boneChains);
    auto* springs = static_cast<BoneSprings*>(instance->boneSprings);
    if (chains != nullptr) chains->Setup();
    if (springs != nullptr) springs->Setup();
    if (chains != nullptr || springs != nullptr)
        QEL_DPRINTF(g_dcInstance, "Bone motion: %d chains, %d springs on %d bones\n",
                    chains != nullptr ? static_cast<int32_t>(chains->chains.size()) : 0,
                    springs != nullptr ? static_cast<int32_t>(springs->springs.size()) : 0,
                    INSTANCE_GetBoneCount(instance));
}

void INSTANCE_UpdateBoneMotion(Instance* instance, float dt) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown) ||
        !(instance->flags2 & kInstanceFlag2ClassSetupRun))
        return;
    if (auto* chains = static_cast<BoneChains*>(instance->boneChains)) chains->Update(dt);
    if (auto* springs = static_cast<BoneSprings*>(instance->boneSprings)) springs->Update(dt);
}

// Casting the pointers back to their own types runs the right destructors, and deleting null is
// harmless when one was never created. Clearing them makes a later update skip both.
void INSTANCE_DestroyBoneMotion(Instance* instance) {
    if (instance == nullptr) return;
    delete static_cast<BoneChains*>(instance->boneChains);
    delete static_cast<BoneSprings*>(instance->boneSprings);
    instance->boneChains = nullptr;
    instance->boneSprings = nullptr;
    delete static_cast<InstanceSixWordRecord*>(INSTANCE_RemoveComponentFromMap(instance, kComponentSixWords));
}
