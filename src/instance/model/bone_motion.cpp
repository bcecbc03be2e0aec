/*
 * Adds secondary motion to an instance by overwriting its bone matrices in place after its pose is
 * there: limb IK first, then swinging bone chains, then bone spring links. Creation allocates the
 * parts that the object's definition block has data for, and setup then derives their per-bone
 * state from a rest pose rebuilt from the model. Chains and links carry positions, rotations and
 * speeds from one update to the next, so setup must come before the first update. A separate
 * family of springs moves points rather than bones and hands its offsets to the model set.
 */
#include "instance/model/bone_motion.h"
#include "instance/model/instance_model_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/limb_ik.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_matrices.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

// Component 30: {instance, 0, 0, 2, 0, 0}.
struct InstanceSixWordRecord {
    Instance* instance = nullptr;
    uint32_t words[5] = {0, 0, 2, 0, 0};
};

// The position is in row 3 of the matrix; w is set to 0 so that it adds nothing to later sums and
// lengths.
Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// `child` in the frame of `frame` (both rigid): child = result x frame.
Matrix4 Relative(const Matrix4& child, const Matrix4& frame) {
    // The rigid inverse holds for rotation and translation alone, so neither matrix may carry
    // scale. With pure translations, a child at x = 5 and a frame at x = 2 give x = 3.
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

// A NaN fails the first comparison and comes out as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Frames of one step: longer frames would fling the masses.
constexpr float kMaxStep = 2.0f;

}  // namespace

// Fills one matrix in the instance's frame and one parent index per bone, and returns the bone
// count. The sources are tried in order: the model's segments, the object model's segment table,
// then the instance's present matrices. Setup of chains, springs and limbs goes through here, so
// the three agree on what rest means.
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
            // A parent is accepted when it comes before its bone, so its matrix is already final
            // when the bone is carried by it. Bone 3 naming parent 5 becomes a root with parent
            // -1. Walks up the parents therefore always end.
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
        // The count comes from the instance, not from the table. Bones past the end of the table
        // keep the identity and no parent.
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
    // With no segment data, the pose held at this moment counts as the rest pose, taken relative
    // to the root slot at index -1. No hierarchy is known here, so each bone is a root and a chain
    // between two different bones cannot be set up.
    const int32_t count = instance->boneMatrices != nullptr ? INSTANCE_GetBoneCount(instance) : 0;
    rest.resize(static_cast<size_t>(count));
    parents.assign(static_cast<size_t>(count), -1);
    for (int32_t b = 0; b < count; ++b)
        rest[static_cast<size_t>(b)] = Relative(instance->boneMatrices[b], instance->boneMatrices[-1]);
    return count;
}

// The counts must be in place before a row is selected, because they decide how the row's flat
// values are split among the sets.
BoneChains::BoneChains(Instance* instance) : owner(instance) {
    for (int32_t s = 0; s < kBoneChainParamSets; ++s) params[s].count = kBoneChainParamCounts[s];
}

// Can be called again: it rebuilds the bone states and chains and drops the selected row. Without
// data the row stays -1, which makes the update return at once.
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
        // Orientation is kept in the instance's frame but the offset in the parent's, so the
        // length of the offset is the length of the link that the update must hold.
        state.offset = Translation(parent >= 0 ? Relative(rest[static_cast<size_t>(b)], rest[static_cast<size_t>(parent)])
                                               : rest[static_cast<size_t>(b)]);
        state.parent = parent;
    }
    // Positions are not set here. The first update of a chain puts its masses on the posed bones.
    previous = current;

    chains.clear();
    links.assign(static_cast<size_t>(bones), -1);
    row = -1;
    if (data == nullptr) return;
    const BoneChainDescriptor* descriptors = data->chains.Get();
    for (uint32_t c = 0; c < data->chainCount && descriptors != nullptr; ++c) {
        const BoneChainDescriptor& d = descriptors[c];
        // Both ends are checked before the walk below uses them as indices.
        if (d.startBone < 0 || d.startBone >= bones || d.endBone < 0 || d.endBone >= bones) {
            QEL_DPRINTF(g_dcInstance, "Bone chain %u names bones %d to %d of %d, skipped\n", c, d.startBone, d.endBone,
                        bones);
            continue;
        }
        // Parents always come before their bones, so the walk up ends.
        float length = 0.0f;
        int32_t b = d.endBone;
        // Sums the links from the end bone up to the start bone, whose own offset is left out. A
        // chain from bone 2 to bone 5 with offsets 4, 4 and 3 on bones 3, 4 and 5 has length 11.
        // Equal start and end give length 0 and are accepted; the update then writes nothing for
        // that chain.
        while (b != d.startBone && b >= 0) {
            length += qel::Vector3Length(current[static_cast<size_t>(b)].offset);
            b = current[static_cast<size_t>(b)].parent;
        }
        // The walk ran off the top at -1, so the start bone is not an ancestor of the end bone.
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
    // A default row of -1 leaves the chains idle until another row is selected.
    SelectRow(data->defaultRow);
}

// Copies one row of tuning values into the parameter sets. An index of -1 switches the chains off
// quietly; another index outside the data is logged and also leaves none selected.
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
    // The row is one flat run of floats shared out in set order. With counts of, say, 3 and 2, the
    // first set takes values 0 to 2 and the second takes 3 and 4.
    int32_t at = 0;
    for (BoneChainParamSet& set : params) {
        std::memcpy(set.values, values.values + at, sizeof(float) * static_cast<size_t>(set.count));
        at += set.count;
    }
    row = index;
}

// Swings the chains as point masses: each mass keeps part of its last displacement, falls, is
// pulled toward its posed place and is put back at link length. The matrices are then turned to
// follow the masses. The test on dt is written so that a NaN is turned away too.
void BoneChains::Update(float dt) {
    if (row < 0 || owner == nullptr || owner->boneMatrices == nullptr || !(dt > 0.0f)) return;
    // The states were sized at setup, while the matrices follow the instance's present bone count.
    // A chain reaching past the smaller of the two is skipped below.
    const int32_t bones = std::min(static_cast<int32_t>(current.size()), INSTANCE_GetBoneCount(owner));
    dt = std::min(dt, kMaxStep);
    const float* set = params[0].values;
    const float damping = Clamp01(set[kBoneChainDamping]);
    // Gravity is a distance for this step. A dt of 5 is first cut to 2, so a gravity of 0.1 drops
    // a mass by 0.4.
    const float fall = set[kBoneChainGravity] * dt * dt;
    const float stiffness = Clamp01(set[kBoneChainStiffness]);
    Matrix4* matrices = owner->boneMatrices;
    std::vector<int32_t> path;
    for (BoneChainRecord& chain : chains) {
        if (chain.startBone >= bones || chain.endBone >= bones) continue;
        path.clear();
        // Collected from the end upward, then reversed, so that path[k - 1] is the parent of
        // path[k]. The solve needs that order because each bone starts from its parent's finished
        // frame.
        for (int32_t b = chain.endBone; b != chain.startBone && b >= 0; b = current[static_cast<size_t>(b)].parent)
            path.push_back(b);
        path.push_back(chain.startBone);
        std::reverse(path.begin(), path.end());
        // Each bone's frame: its parent's (already swung) frame carrying its
        // rest transform, then aimed at where its child swung to.
        Matrix4 frame = matrices[chain.startBone];
        // The start bone's matrix is both input and output. If its bytes still match what the last
        // update wrote, the pose was not evaluated again, and the saved animated frame is used
        // instead. Otherwise the swing would be added on top of itself at each update.
        if (chain.primed && std::memcmp(&frame, &chain.startWritten, sizeof frame) == 0) frame = chain.startAnimated;
        chain.startAnimated = frame;
        for (size_t k = 1; k < path.size(); ++k) {
            const int32_t b = path[k];
            BoneChainBoneState& now = current[static_cast<size_t>(b)];
            BoneChainBoneState& before = previous[static_cast<size_t>(b)];
            const BoneChainBoneState& parent = current[static_cast<size_t>(path[k - 1])];
            qel::Quat relative, parentInverse;
            qel::QuatConjugate(parentInverse, parent.orientation);
            // The stored orientations stay at rest throughout, so this is the bone's rest rotation
            // in its parent's frame. Together with the offset it gives the rest transform that the
            // swung parent carries.
            qel::QuatMultiply(relative, parentInverse, now.orientation);
            Matrix4 local;
            qel::Matrix4FromQuatAndPosition(local, relative, now.offset);
            const Vector3 rest = Translation(Carry(local, frame));
            const Vector3 anchor = Translation(frame);
            // An unprimed chain starts with both positions on the posed bone, so its first step
            // has no speed.
            if (!chain.primed) now.position = before.position = rest;
            // The speed is implied by the last two positions. Moving from x = 1.0 to 1.2 with
            // damping 0.25 carries 0.15 on, which reaches 1.35 before gravity and stiffness act.
            const Vector3 motion = (now.position - before.position) * (1.0f - damping);
            before.position = now.position;
            Vector3 at = now.position + motion;
            at.z -= fall;
            // Stiffness 0 leaves the mass free, and 1 puts it on its posed place whatever it did
            // before.
            at = at + (rest - at) * stiffness;
            // The link keeps its rest length from the bone above.
            const Vector3 link = at - anchor;
            const float length = qel::Vector3Length(now.offset);
            const float reach = qel::Vector3Length(link);
            // A link of (0, 0, -12) with rest length 10 is scaled to (0, 0, -10). At zero reach
            // there is no direction to scale, so the mass goes to its posed place.
            at = reach > 0.0f ? anchor + link * (length / reach) : rest;
            // Resetting both positions also removes the implied speed, so a bad value does not
            // return in the next step.
            if (!Finite(at)) at = before.position = rest;
            at.w = before.position.w = 0.0f;
            now.position = at;
            qel::Quat turn;
            // The shortest turn from the posed link direction to the swung one. It is applied
            // after the frame's own rotation and about the anchor, so the parent bone keeps its
            // place and points at its child.
            qel::QuatFromTwoVectors(turn, rest - anchor, at - anchor);
            Matrix4 rotation, aimed;
            qel::Matrix4FromQuat(rotation, turn);
            qel::Matrix4Multiply3x3(aimed, rotation, frame);
            qel::Matrix4SetTranslation(aimed, anchor);
            matrices[path[k - 1]] = aimed;
            // Kept for the byte comparison at the next update, so it must be exactly the matrix
            // stored for the start bone.
            if (k == 1) chain.startWritten = aimed;
            frame = Carry(local, aimed);
        }
        // The loop writes the parent of each link, which leaves the end bone. It takes the last
        // carried frame, since it has no child to aim at.
        if (path.size() > 1) matrices[chain.endBone] = frame;
        chain.primed = 1;
    }
}

namespace {

qel::Quat RotationOf(const Matrix4& m) {
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    qel::QuatNormalize(q);
    return q;
}

const char* ObjectName(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "?";
}

}  // namespace

// Treats each link as a damped torsion spring: bone A turns about its own position relative to its
// parent, and bone B follows it rigidly. Links are solved in list order on the live matrices, so a
// link whose parent was moved by an earlier link starts from the moved parent.
void BoneSpringSet::Update(float frameTime) {
    if (!enabled || activeGroup < 0 || activeGroup >= static_cast<int32_t>(groups.size())) return;
    if (owner == nullptr || owner->boneMatrices == nullptr) return;
    const int32_t bones = INSTANCE_GetBoneCount(owner);
    // Thirty frame units make one unit of dt, so a frame time of 1 gives about 0.033.
    const float dt = frameTime * (1.0f / 30.0f);
    Matrix4* matrices = owner->boneMatrices;   // [-1] is the root slot
    for (int32_t c : groups[static_cast<size_t>(activeGroup)]) {
        for (BoneSpringLinkState& link : chains[static_cast<size_t>(c)].links) {
            // A parent of -1 passes this test on purpose and reads the root slot.
            if (link.boneA >= bones || link.boneB >= bones || link.parent >= bones) continue;
            const BoneSpringLink& d = *link.definition;
            const Matrix4& P = matrices[link.parent];
            const Vector3 pA = Translation(matrices[link.boneA]);
            const Vector3 pB = Translation(matrices[link.boneB]);
            const Vector3 arm = pB - pA;

            // The displacement from rest, as a rotation vector.
            qel::Quat r = qel::QuatProduct(qel::QuatConjugated(link.rest), link.previous);
            const float norm = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
            if (std::isfinite(norm) && norm > 1e-12f) qel::QuatNormalize(r);
            Vector3 e;
            qel::QuatToRotationVector(e, r);

            Vector3 gravity, drag;
            // Torque is arm cross force. An arm of (2, 0, 0) with gravity g gives (0, -2g, 0),
            // while an arm along z gives none.
            qel::Vector3Cross(gravity, arm, Vector3(0.0f, 0.0f, d.gravity));
            // Bone B's old position minus its new one points against its motion, so this torque
            // makes the link lag. The position stored for the next frame is the one read before
            // this link moves the bone.
            qel::Vector3Cross(drag, arm, link.previousB - pB);
            drag = drag * d.drag;
            link.previousB = pB;

            const float w = d.frequency;
            const Vector3 v = link.velocity;
            const Vector3 torque = gravity + drag;
            // Damping opposes the speed, the spring term opposes the displacement, and the torque
            // is scaled by the factor from setup. With w = 4, no speed or torque, a displacement
            // of 0.1 and dt = 1/30, the speed changes by -16 * 0.1 / 30, about -0.053.
            Vector3 next = v + (v * (-2.0f * d.damping * w) - e * (w * w) + torque * link.inertia) * dt;
            next.w = 0.0f;

            // Integrate: q' = r + (dt / 2) r (v', 0).
            const qel::Quat spin = qel::QuatProduct(qel::Quat(r.x * dt * 0.5f, r.y * dt * 0.5f, r.z * dt * 0.5f,
                                                              r.w * dt * 0.5f),
                                                    qel::Quat(next.x, next.y, next.z, 0.0f));
            qel::Quat q(r.x + spin.x, r.y + spin.y, r.z + spin.z, r.w + spin.w);
            // The sum above is not of unit length, and the angle read from w below needs a unit
            // quaternion.
            qel::QuatNormalize(q);
            // Without the flip, w = -0.99 would read as a turn of about 344 degrees and hit the
            // angle limit, although it is a turn of about 16 degrees.
            if (q.w < 0.0f) q = qel::Quat(-q.x, -q.y, -q.z, -q.w);   // the same turn, the short way
            const float angle = 2.0f * qel::SafeAcos(q.w);
            const Vector3 axis(q.x, q.y, q.z);
            // The limit keeps the axis and shortens the turn to maxAngle, in radians. A turn
            // without a usable axis is left as it is.
            if (angle > d.maxAngle && qel::Vector3CanNormalize(axis)) qel::QuatFromAxisAngle(q, axis, d.maxAngle);

            link.current = qel::QuatProduct(link.rest, q);
            Matrix4 turn, M;
            qel::Matrix4FromQuat(turn, link.current);
            qel::Matrix4Multiply3x3(M, P, turn);   // the turn first, then the parent's frame
            // Bone A keeps the position it had before the solve; the spring changes its rotation
            // alone.
            qel::Matrix4SetTranslation(M, pA);
            matrices[link.boneA] = M;
            matrices[link.boneB] = Carry(link.restOffset, M);
            link.previous = link.current;

            const float most = d.maxSpeed;
            // The limit holds per component and bounds the speed carried into the next frame. The
            // clamp needs a limit that is not negative, which setup ensures by skipping other
            // links.
            next = Vector3(std::clamp(next.x, -most, most), std::clamp(next.y, -most, most),
                           std::clamp(next.z, -most, most), 0.0f);
            // One bad frame must not poison the chain.
            if (!Finite(next) || !std::isfinite(next.w)) next = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
            link.velocity = next;
        }
    }
}

// Brings the active group to rest without touching the matrices. Bone B's present position becomes
// the old one, so a jump of the instance before the reset does not show up as drag.
void BoneSpringSet::Reset() {
    if (activeGroup < 0 || activeGroup >= static_cast<int32_t>(groups.size())) return;
    if (owner == nullptr || owner->boneMatrices == nullptr) return;
    const int32_t bones = INSTANCE_GetBoneCount(owner);
    for (int32_t c : groups[static_cast<size_t>(activeGroup)]) {
        for (BoneSpringLinkState& link : chains[static_cast<size_t>(c)].links) {
            if (link.boneB < bones) link.previousB = Translation(owner->boneMatrices[link.boneB]);
            link.velocity = Vector3();
            link.previous = link.rest;
        }
    }
}

// Builds the link states from the definition data and starts with group 0. The set stays disabled
// when there is no data or no group. The links keep pointers into that data, so it must outlive
// them.
void BoneSpringSet::Setup() {
    chains.clear();
    groups.clear();
    scratch.clear();
    activeGroup = -1;
    enabled = 0;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(owner);
    const BoneSpringData* data = block != nullptr ? block->boneSprings.Get() : nullptr;
    if (data == nullptr) return;
    const char* name = ObjectName(owner);
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    const int32_t bones = INSTANCE_GetBoneRestPose(owner, rest, parents);
    const BoneSpringChain* table = data->chains.Get();
    const uint32_t chainCount = table != nullptr ? data->chainCount : 0;
    // Sized to the full table even if links are skipped later, so the chain numbers used by the
    // groups stay valid.
    chains.resize(chainCount);
    Matrix4 identity;
    qel::Matrix4SetIdentity(identity);
    for (uint32_t c = 0; c < chainCount; ++c) {
        const BoneSpringLink* links = table[c].links.Get();
        for (uint32_t k = 0; links != nullptr && k < table[c].linkCount; ++k) {
            const BoneSpringLink& d = links[k];
            if (d.boneA < 0 || d.boneA >= bones || d.boneB < 0 || d.boneB >= bones || d.boneA == d.boneB) {
                QEL_DPRINTF(g_dcInstance, "%s: bone spring link %u of chain %u names bones %d and %d of %d, skipped\n",
                            name, k, c, d.boneA, d.boneB, bones);
                continue;
            }
            const Matrix4& a = rest[static_cast<size_t>(d.boneA)];
            const Matrix4& b = rest[static_cast<size_t>(d.boneB)];
            const int32_t parent = parents[static_cast<size_t>(d.boneA)];
            // A bone without a parent is measured against the identity, which matches the root
            // slot used for it in the update.
            const Matrix4& p = parent >= 0 ? rest[static_cast<size_t>(parent)] : identity;
            const float length = qel::Vector3Length(Translation(b) - Translation(a));
            // A length of 2 and a frequency of 5 give 1 / 20 = 0.05.
            const float inertia = 1.0f / (length * d.frequency * length);
            // Coincident bones or a frequency that is not positive would give
            // an infinite or negative pull.
            if (!(d.frequency > 0.0f) || !std::isfinite(inertia) || !std::isfinite(d.damping) ||
                !std::isfinite(d.gravity) || !std::isfinite(d.drag) || !(d.maxSpeed >= 0.0f) ||
                !(d.maxAngle >= 0.0f)) {
                QEL_DPRINTF(g_dcInstance, "%s: bone spring link %u of chain %u: length %f, frequency %f, skipped\n",
                            name, k, c, static_cast<double>(length), static_cast<double>(d.frequency));
                continue;
            }
            BoneSpringLinkState link;
            link.definition = &d;
            link.boneA = d.boneA;
            link.boneB = d.boneB;
            link.parent = parent;
            link.restOffset = Relative(b, a);
            // Bone A's rest rotation in its parent's frame, the same form that the update builds
            // before applying the parent's matrix.
            link.rest = qel::QuatProduct(qel::QuatConjugated(RotationOf(p)), RotationOf(a));
            qel::QuatNormalize(link.rest);
            link.current = link.previous = link.rest;
            // Starting from the live position where there is one keeps the first drag term from
            // seeing a jump from the rest pose.
            link.previousB = owner->boneMatrices != nullptr ? Translation(owner->boneMatrices[d.boneB]) : Translation(b);
            link.inertia = inertia;
            chains[c].links.push_back(link);
        }
    }
    const BoneSpringGroup* groupTable = data->groups.Get();
    for (uint32_t g = 0; groupTable != nullptr && g < data->groupCount; ++g) {
        // A group is added even if its members are all skipped, so group numbers match the data.
        std::vector<int32_t>& group = groups.emplace_back();
        const int32_t* members = groupTable[g].chains.Get();
        for (uint32_t k = 0; members != nullptr && k < groupTable[g].chainCount; ++k) {
            if (members[k] < 0 || static_cast<uint32_t>(members[k]) >= chainCount) {
                QEL_DPRINTF(g_dcInstance, "%s: bone spring group %u names chain %d of %u, skipped\n", name, g,
                            members[k], chainCount);
                continue;
            }
            group.push_back(members[k]);
        }
    }
    if (!groups.empty()) {
        activeGroup = 0;
        enabled = 1;
    }
    // A size above the cap gives an empty scratch buffer, not one cut to the cap.
    scratch.assign(data->scratchSize <= kBoneSpringMaxScratch ? data->scratchSize : 0, 0);
}

// Writes a unit direction in the horizontal plane. Draws that give x = 0.3 and y = -0.4 have
// length 0.5 and become (0.6, -0.8). A length too small to divide by gives (1, 0).
void BoneSpring_RandomGustDirection(float out[2]) {
    float x = static_cast<float>(qel::Rand()) / 32767.0f - 0.5f;
    float y = static_cast<float>(qel::Rand()) / 32767.0f - 0.5f;
    const float length = std::sqrt(x * x + y * y);
    if (length > 1.1754944e-38f) {
        x /= length;
        y /= length;
    } else {
        x = 1.0f;
        y = 0.0f;
    }
    out[0] = x;
    out[1] = y;
}

// Allocates the parts that have data in the definition block and stores them in the instance,
// replacing the pointers there, so it is meant to run once per instance. Chains and springs are
// still empty until setup runs; the limbs are built complete here.
void INSTANCE_CreateBoneMotion(Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr) return;
    const bool chains = !block->boneChains.IsNull();
    const bool springs = !block->boneSprings.IsNull();
    if (chains) instance->boneChains = new BoneChains(instance);
    if (springs) instance->boneSprings = new BoneSpringSet(instance);
    if (const LimbIKData* ik = block->ikData.Get()) {
        // The limbs' rest segments are the rest pose, in the instance's frame.
        std::vector<Matrix4> rest;
        std::vector<int32_t> parents;
        const int32_t bones = INSTANCE_GetBoneRestPose(instance, rest, parents);
        Matrix4 root;
        // The rest matrices are already relative to the instance, so the root that goes with them
        // is the identity.
        qel::Matrix4SetIdentity(root);
        auto* limbs = new LimbLockData(ik, bones, parents.data(), rest.data(), root, ObjectName(instance));
        QEL_DPRINTF(g_dcIKSystem, "%s: limb IK of %d limbs on %d bones\n", ObjectName(instance), limbs->LimbCount(),
                    bones);
        instance->limbLockData = limbs;
    }
    // An instance with limbs alone gets no such record.
    if (chains || springs) {
        auto* record = new InstanceSixWordRecord;
        record->instance = instance;
        INSTANCE_StoreComponentInMap(instance, kComponentSixWords, record);
    }
}

void INSTANCE_SetupBoneMotion(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown)) return;
    auto* chains = static_cast<BoneChains*>(instance->boneChains);
    auto* springs = static_cast<BoneSpringSet*>(instance->boneSprings);
    if (chains != nullptr) chains->Setup();
    if (springs != nullptr) springs->Setup();
    if (chains != nullptr || springs != nullptr)
        QEL_DPRINTF(g_dcInstance, "Bone motion: %d chains, %d springs on %d bones\n",
                    chains != nullptr ? static_cast<int32_t>(chains->chains.size()) : 0,
                    springs != nullptr ? springs->LinkCount() : 0,
                    INSTANCE_GetBoneCount(instance));
}

namespace {

// A limb's target instance while its record still holds the serial the limb
// took; its matrices are brought up to date first (its first processor
// evaluates its pose again unless it updates on its own).
Instance* LiveTarget(void* target, int32_t serial) {
    auto* instance = static_cast<Instance*>(target);
    // A serial of 0 means that no target was taken. A differing serial means that the record no
    // longer holds the instance the limb chose.
    if (instance == nullptr || serial == 0 || static_cast<int32_t>(instance->serial) != serial) return nullptr;
    if (instance->anim != nullptr && instance->anim->GetProcessor(0) != nullptr)
        instance->anim->GetProcessor(0)->flags &= ~kAnimProcessorPoseEvaluated;
    if (!(instance->flags & kInstanceFlagOwnMatrixUpdate)) INSTANCE_UpdateMatrices(instance);
    return instance;
}

bool LimbTargetMarker(void* target, int32_t serial, int32_t marker, Matrix4& out) {
    Instance* instance = LiveTarget(target, serial);
    if (instance == nullptr) return false;
    // A live target without the marker still counts as found and gives the identity; false is kept
    // for a target that is gone.
    if (!INSTANCE_GetMarkerMatrix(instance, marker, out, false)) qel::Matrix4SetIdentity(out);
    return true;
}

bool LimbTargetBone(void* target, int32_t serial, int32_t bone, Matrix4& out) {
    Instance* instance = LiveTarget(target, serial);
    // The bone is checked after the target's refresh, against the matrices it has then.
    if (instance == nullptr || instance->boneMatrices == nullptr || bone < 0 ||
        bone >= INSTANCE_GetBoneCount(instance))
        return false;
    out = instance->boneMatrices[bone];
    return true;
}

// After the limbs moved the owner's bones, the children hanging from them are
// posed again in place: the flip here and the one of the rebuild cancel, so
// the rebuild lands on this frame's array and the previous array stays.
void ReposeAttachedChildren(Instance* instance) {
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling) {
        if (c->anim != nullptr && c->anim->GetProcessor(0) != nullptr)
            c->anim->GetProcessor(0)->flags &= ~kAnimProcessorPoseEvaluated;
        if (!INSTANCE_NeedsRebuild(c)) continue;
        if (c->boneBufferA != nullptr && c->boneBufferB != nullptr) INSTANCE_FlipBoneBuffers(c, 1);
        INSTANCE_UpdateMatrices(c);
    }
}

}  // namespace

// The limb code knows its targets as plain pointers with serials. These two functions turn them
// into matrices, which keeps knowledge of instances on this side.
void INSTANCE_InstallLimbTargetHooks() {
    LimbIKTargetHooks hooks;
    hooks.markerMatrix = &LimbTargetMarker;
    hooks.boneMatrix = &LimbTargetBone;
    LimbLockData_SetTargetHooks(hooks);
}

void INSTANCE_UpdateBoneMotion(Instance* instance, float dt) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown) ||
        !(instance->flags2 & kInstanceFlag2ClassSetupRun))
        return;
    // The limbs bend first; chains and springs swing behind the bent pose.
    if (auto* limbs = static_cast<LimbLockData*>(instance->limbLockData); limbs != nullptr && instance->boneMatrices) {
        // The limbs hold copies of the owner's placement, so these must be refreshed before the
        // solve.
        limbs->ownerPosition = instance->position;
        limbs->ownerRotation = instance->rotation;
        // The limbs were built for a fixed number of segments. With fewer bones now, the solve
        // would run past the matrices, so it is skipped.
        if (INSTANCE_GetBoneCount(instance) >= limbs->SegmentCount() &&
            limbs->Update(instance->boneMatrices, instance->boneMatrices[-1], dt)) {
            // The solved bones are not the evaluated pose any more.
            if (instance->anim != nullptr)
                for (int32_t p = 0; p < instance->anim->processorCount; ++p)
                    instance->anim->processors[p].flags &= ~kAnimProcessorPoseEvaluated;
            // Done when the solve reports a change, and before chains and springs run, so the
            // children follow the bent limbs.
            ReposeAttachedChildren(instance);
        }
    }
    if (auto* chains = static_cast<BoneChains*>(instance->boneChains)) chains->Update(dt);
    if (auto* springs = static_cast<BoneSpringSet*>(instance->boneSprings)) springs->Update(dt);
}

void INSTANCE_DestroyBoneMotion(Instance* instance) {
    if (instance == nullptr) return;
    // Each pointer is cast back to the type that creation stored, so that the matching destructor
    // runs. The fields are then cleared, and a later update finds nothing to move.
    delete static_cast<BoneChains*>(instance->boneChains);
    delete static_cast<BoneSpringSet*>(instance->boneSprings);
    delete static_cast<LimbLockData*>(instance->limbLockData);
    instance->limbLockData = nullptr;
    instance->boneChains = nullptr;
    instance->boneSprings = nullptr;
    delete static_cast<InstanceSixWordRecord*>(INSTANCE_RemoveComponentFromMap(instance, kComponentSixWords));
}

namespace {
constexpr float kSpringGustTurn = 3.14159274f;   // a gust keeps its direction for this much phase
}  // namespace

// Runs damped springs that displace a point from its rest place, with gusts as the driving force.
// The resulting offsets are stored per bone and sent to the model set together at the end.
void BoneSpringSet::UpdateFamily(float frameTime) {
    if (familyDisabled || familySprings.empty() || owner == nullptr) return;
    const float dt = frameTime * (1.0f / 30.0f);
    const int32_t bones = INSTANCE_GetBoneCount(owner);
    for (FamilySpring& spring : familySprings) {
        const bool onModel = spring.bone >= 0 && spring.bone < bones;
        // The rest point moves with its bone; the tip stays where it was.
        if (onModel && owner->boneMatrices != nullptr && spring.source != nullptr) {
            Vector3 placed;
            qel::Matrix4TransformPoint(placed, owner->boneMatrices[spring.bone], spring.restOffset);
            const Vector3 rest(placed.x + spring.restBase.x, placed.y + spring.restBase.y, placed.z + spring.restBase.z);
            if (std::isfinite(rest.x) && std::isfinite(rest.y) && std::isfinite(rest.z)) {
                // Taking the rest point's movement out of the offset keeps the tip still in space.
                // If rest goes from x = 10 to 12 with an offset of 1, the offset becomes -1 and
                // the tip stays at 11. A rest point that is not finite is ignored and the old one
                // stays.
                spring.offset = spring.offset - (rest - spring.rest);
                spring.rest = rest;
            }
        }
        // Gusts along the phase direction, a new direction each half turn.
        Vector3 force;
        if (spring.gustStrength != 0.0f) {
            // The phase restarts with the new direction. At a gust rate of 0.1 and frame times of
            // 1, a direction lasts about 32 updates.
            if (spring.timers[0] >= kSpringGustTurn) {
                BoneSpring_RandomGustDirection(spring.phase);
                spring.timers[0] = 0.0f;
            }
            const float c = std::cos(2.0f * spring.timers[0]);
            // The push fades out by a quarter of pi, is absent through the middle of the phase and
            // returns after three quarters of pi. Negative values are dropped, so a gust does not
            // pull backward.
            if (c > 0.0f) force = Vector3(spring.phase[0], spring.phase[1], 0.0f) * (c * spring.gustStrength);
            spring.timers[0] += spring.gustRate * frameTime;
        }
        // A damped spring: the force over the entry's mass (its horizontal
        // and vertical terms hold 1 / (2 m)), pulled back to rest.
        const float w = spring.frequency;
        // For a mass of 2 the stored term is 0.25, so a force of 8 gives 8 * 2 * 0.25 = 4.
        const Vector3 perMass(force.x * 2.0f * spring.inverseMass[0], force.y * 2.0f * spring.inverseMass[0],
                              force.z * 2.0f * spring.inverseMass[1]);
        const Vector3 a = perMass - spring.offset * (w * w) - spring.velocity * (2.0f * spring.damping * w);
        spring.velocity = spring.velocity + a * dt;
        spring.offset = spring.offset + spring.velocity * dt + a * (0.5f * dt * dt);
        // A spring that stands on the ground cannot swing below its rest.
        if (spring.grounded && spring.offset.z < 0.0f) {
            spring.offset.z = 0.0f;
            // Downward speed is removed with the offset; otherwise it would build up while the
            // spring rests and delay its rise.
            spring.velocity.z = std::max(spring.velocity.z, 0.0f);
        }
        const Vector3 tip = spring.rest + spring.offset;
        // The bounds only widen here, so they cover the tips reached so far.
        spring.boundsMin = Vector3(std::min(spring.boundsMin.x, tip.x), std::min(spring.boundsMin.y, tip.y),
                                   std::min(spring.boundsMin.z, tip.z));
        spring.boundsMax = Vector3(std::max(spring.boundsMax.x, tip.x), std::max(spring.boundsMax.y, tip.y),
                                   std::max(spring.boundsMax.z, tip.z));
        // If two springs name the same bone, the later one in the list sets its vector.
        if (spring.bone >= 0 && spring.bone < static_cast<int32_t>(boneVectors.size()))
            boneVectors[static_cast<size_t>(spring.bone)] =
                qel::Vector4(spring.offset.x, spring.offset.y, spring.offset.z, 0.0f);
    }
    InstanceModelSet::SetBoneVectorsMasked(owner->modelSet, boneVectors.data(), static_cast<int32_t>(boneVectors.size()),
                                           15);
}
