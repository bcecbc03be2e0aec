/*
 * Turns an instance's placement, its pose source and its attachment into world bone matrices.
 * INSTANCE_UpdateMatrices asks INSTANCE_NeedsRebuild, flips the buffers, has
 * INSTANCE_BuildBoneMatrices write the root, the bones and then the placement back, and passes the
 * result on to the geometries, the physics proxy and the attached children. The shared state is
 * boneMatrices, with its optional root slot at index -1, and the instance's position, which a
 * build leaves equal to the root's translation because the next change test compares the two.
 * Parents have to be finished before their children, which read the parent's matrices.
 */
#include "instance/record/instance_matrices.h"

#include "instance/model/anim_graph_holder.h"

#include "anim/anim_component.h"
#include "anim/pose_evaluator.h"
#include "core/math/euler.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_geometries.h"
#include "instance/model/instance_model_set.h"
#include "instance/record/instance_pool.h"
#include "physics/ragdoll_physics.h"

namespace {

InstancePoseHooks s_hooks;
InstanceMatrixCounts s_counts;

constexpr const char* kRebuildReason = "rebuildTransforms";

// An instance without a definition block reads as flags 0: it writes its placement directly, and
// its proxy follows bone 1 when it has one.
uint32_t ObjectFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags : 0;
}

// Without a block this word is 0 too, so the instance counts as having a root slot and
// boneMatrices[-1] is used.
uint32_t ObjectFlags2(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags2 : 0;
}

bool HasRootSlot(const Instance* instance) { return INSTANCE_HasRootSlot(instance); }

// m[3][3] goes into w, so a position written back from a root takes over the root's w as well.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]); }

// Rotation rows and w are left out; INSTANCE_NeedsRebuild compares the rotation through the
// instance's angles instead.
bool TranslationDiffers(const qel::Matrix4& a, const qel::Matrix4& b) {
    return a.m[3][0] != b.m[3][0] || a.m[3][1] != b.m[3][1] || a.m[3][2] != b.m[3][2];
}

// a x b (a first, then b) in the row-vector convention.
qel::Matrix4 Then(const qel::Matrix4& a, const qel::Matrix4& b) {
    qel::Matrix4 out;
    // The operands are swapped on purpose: the matrix applied last goes in first. Passing a before
    // b would hang parents on their children.
    qel::Matrix4Multiply(out, b, a);
    return out;
}

// The matrix one side of an attachment hangs from: the marker with that first
// id (mode 1) or the bone; segment -1 (or a bone the buffer lacks) is the
// instance's root.
qel::Matrix4 SegmentMatrix(const Instance* instance, int32_t segment, uint8_t mode) {
    const bool rootSlot = HasRootSlot(instance);
    const qel::Matrix4& root = rootSlot ? instance->boneMatrices[-1] : instance->boneMatrices[0];
    // Tested before the mode, so -1 means the root for a linked attachment too and is never looked
    // up as a marker id.
    if (segment == -1) return root;
    if (mode == kAttachModeLinked) {
        qel::Matrix4 m;
        INSTANCE_GetMarkerMatrixByFirstId(instance, segment, m, false);
        return m;
    }
    if (segment < 0 || segment >= INSTANCE_GetBoneCount(instance)) return root;
    return instance->boneMatrices[segment];
}

// Bones carried onto the parent: M = inverse(own) x parent, scaled by the
// parent's scale; a bone whose change stays under the threshold in every row
// keeps its matrix, so resting attachments do not drift.
void Rebase(Instance* instance, qel::Matrix4& root, bool rootSlot) {
    const Instance* parent = instance->attachment.parentInstance;
    if (parent->boneMatrices == nullptr) return;
    // The record names no own segment: the instance hangs by its root. A
    // linked child's offset is already in the parent's keyed-slot marker.
    const qel::Matrix4 own = SegmentMatrix(instance, -1, 0);
    const qel::Matrix4 p = SegmentMatrix(parent, instance->attachment.segment, instance->attachment.mode);
    qel::Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, own);
    // Without a root slot, own is bone 0 itself, so a rigid bone 0 ends up exactly on the parent's
    // segment (bone x inverse(bone) x parent) before the scaling, and the other bones keep their
    // offsets to it.
    qel::Matrix4 m = Then(inverse, p);
    qel::Matrix4ScaleRows(m, parent->scale);
    const int32_t count = INSTANCE_GetBoneCount(instance);
    for (int32_t i = 0; i < count; ++i) {
        qel::Matrix4& bone = instance->boneMatrices[i];
        const qel::Matrix4 t = Then(bone, m);
        qel::Matrix4 d;
        qel::Matrix4Subtract(d, t, bone);
        bool moved = false;
        // The threshold is a squared length: a row that changed by 0.0008 gives 6.4e-7 and moves
        // the bone, one that changed by 0.0007 gives 4.9e-7 and does not. One row over it is
        // enough to replace the whole matrix.
        for (const auto& row : d.m)
            if (row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3] > kRebaseThreshold) moved = true;
        if (moved) bone = t;
    }
    // The root slot is not part of the loop above, so it takes over bone 0's carried matrix. The
    // flag on processor 0 tells INSTANCE_BuildBoneMatrices that the stored angles no longer
    // describe the root; without a processor 0 that signal is not given.
    if (rootSlot) {
        root = instance->boneMatrices[0];
        if (AnimProcessor* p0 = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr)
            p0->flags |= kAnimProcessorRootRebased;
    }
}

// Bones at their rest offsets chained onto their parents; a parent at or past
// its bone (or none) hangs the bone on `root` (null: identity).
void RestChain(Instance* instance, const qel::Matrix4* root) {
    const Model* model = instance->model;
    if (model == nullptr || model->segments == nullptr) return;
    int32_t count = INSTANCE_GetBoneCount(instance);
    // The smaller count wins, so neither the segment table nor the matrix buffer is overrun; bones
    // past the model's segments keep what the buffer held.
    if (model->segmentCount < count) count = model->segmentCount;
    for (int32_t i = 0; i < count; ++i) {
        qel::Matrix4 bone;
        qel::Matrix4SetTranslation(bone, model->segments[i].localTranslation);
        const int32_t parent = model->segments[i].parent;
        // Only an earlier bone has its matrix written in this pass; a later one would still hold
        // old data. With unrotated offsets z 1 and z 2 and a root at z 10, bone 0 lands at 11 and
        // bone 1, its child, at 13.
        if (parent >= 0 && parent < i)
            bone = Then(bone, instance->boneMatrices[parent]);
        else if (root != nullptr)
            bone = Then(bone, *root);
        instance->boneMatrices[i] = bone;
    }
}

// Needs a component with at least one processor, since processors[0] is read unchecked;
// INSTANCE_BuildBoneMatrices tests that first. The evaluator gets the current buffer and has to be
// filled completely before Evaluate runs.
void PoseFromComponent(Instance* instance) {
    PoseEvaluator evaluator;
    evaluator.component = instance->anim;
    evaluator.boneMatrices = instance->boneMatrices;
    evaluator.boneCount = INSTANCE_GetBoneCount(instance);
    evaluator.position = instance->position;
    evaluator.rotation = instance->rotation;
    evaluator.boneMask = InstanceModelSet::GetBoneMask(instance->modelSet);
    evaluator.ragdoll = static_cast<const RagdollRecord*>(instance->ragdoll);
    evaluator.frameTime = gGT.frameTime;
    if (const AnimTrack* track = instance->anim->processors[0].GetTrack(0)) instance->anim->poseTime = track->time;
    evaluator.Evaluate();
}

// Both conditions must hold: the instance's direct-position flag overrides the object's wish to
// store through the calls.
bool StoresThroughCalls(const Instance* instance) {
    return !(instance->flags & kInstanceFlagDirectPosition) && (ObjectFlags(instance) & kObjectFlagStorePlacement);
}

}  // namespace

// Replaces the whole set, so an entry left null in the argument removes a hook installed earlier.
void INSTANCE_SetPoseHooks(const InstancePoseHooks& hooks) { s_hooks = hooks; }

bool INSTANCE_HasRootSlot(const Instance* instance) { return !(ObjectFlags2(instance) & kObjectFlag2NoRootSlot); }
const InstancePoseHooks& INSTANCE_GetPoseHooks() { return s_hooks; }
const InstanceMatrixCounts& INSTANCE_GetMatrixCounts() { return s_counts; }
void INSTANCE_ClearMatrixCounts() { s_counts = InstanceMatrixCounts{}; }

void INSTANCE_StorePosition(Instance* instance, const qel::Vector3& position, const char*) {
    if (instance != nullptr) instance->position = position;
}

void INSTANCE_OffsetPosition(Instance* instance, const qel::Vector3& offset, const char* reason) {
    if (instance != nullptr) INSTANCE_StorePosition(instance, instance->position + offset, reason);
}

void INSTANCE_StoreRotation(Instance* instance, const qel::Vector3& rotation, const char*) {
    if (instance != nullptr) instance->rotation = rotation;
}

// The order of the tests decides: the first group wins over the frozen flags, so a teleported or
// cinematic instance is rebuilt even while frozen, whereas a frozen one ignores movement,
// animation and attachment.
bool INSTANCE_NeedsRebuild(const Instance* instance) {
    if (instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr) return true;
    if ((instance->flags2 & kInstanceFlag2Teleported) || (instance->flags & kInstanceFlagCinematicDriven)) return true;
    if ((instance->flags2 & kInstanceFlag2TransformsFrozen) || (instance->flags & kInstanceFlagTransformsFrozen) ||
        (gGT.levelFlags & kLevelFlagFrameFreeze))
        return false;
    // A place changed after the last build (a body's sync runs after this
    // pass, and the next frame's start makes it the previous position) leaves
    // the root elsewhere: without this a body-moved instance never rebuilds.
    const qel::Matrix4& root = HasRootSlot(instance) ? instance->boneMatrices[-1] : instance->boneMatrices[0];
    if (root.m[3][0] != instance->position.x || root.m[3][1] != instance->position.y ||
        root.m[3][2] != instance->position.z)
        return true;
    // Keeps an instance rebuilding for one pass after it stops. If bone 0 goes from x 1 to x 2,
    // the buffers hold 1 and 2; the next pass flips and builds 2 again, and only then do both
    // agree.
    if (TranslationDiffers(instance->boneMatrices[0], instance->prevBoneMatrices[0]) ||
        qel::Vector3Differs(instance->position, instance->prevPosition) ||
        qel::Vector3Differs(instance->rotation, instance->prevRotation))
        return true;
    if (!(ObjectFlags2(instance) & kObjectFlag2AnimationNotAReason) && instance->anim != nullptr) {
        for (int32_t p = 0; p < instance->anim->processorCount; ++p)
            if (instance->anim->processors[p].flags & 0x3u) return true;
    }
    // Skipping is opt-in: without kInstanceFlagRebuildMaySkip the instance is rebuilt on every
    // pass that gets this far.
    return instance->attachment.parentInstance != nullptr || !(instance->flags & kInstanceFlagRebuildMaySkip) ||
           (instance->flags2 & kInstanceFlag2AlwaysRebuild) || instance->ragdoll != nullptr ||
           instance->animGraph != nullptr;
}

void INSTANCE_BuildBoneMatrices(Instance* instance) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    // Counted after the null test, so calls that built nothing do not show up.
    ++s_counts.rebuilds;
    const bool rootSlot = HasRootSlot(instance);
    qel::Matrix4& root = rootSlot ? instance->boneMatrices[-1] : instance->boneMatrices[0];
    const bool attached = instance->attachment.parentInstance != nullptr;

    // Saved because the rotation build below may overwrite the corner element; only that branch
    // puts it back.
    const float rootW = root.m[3][3];
    // The override supplies only the axes in effect: the scale is still applied to it, and its
    // translation is replaced by the instance's position.
    if ((instance->flags & kInstanceFlagTransformOverride) && instance->transformOverride != nullptr) {
        root = *instance->transformOverride;
    } else if (attached && rootSlot) {
        // An attached instance is posed around the origin first; Rebase then carries the bones to
        // the parent, and the write-back below gives the position its world value again.
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        qel::Matrix4SetIdentity(root);
    } else {
        qel::Matrix4BuildRotationZYX(root, instance->rotation);
        root.m[3][3] = rootW;
    }
    const qel::Vector3& scale = instance->scale;
    if (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f) qel::Matrix4ScaleRows(root, scale);
    root.m[3][0] = instance->position.x;
    root.m[3][1] = instance->position.y;
    root.m[3][2] = instance->position.z;

    bool graphRotation = false;
    // The sources are tried in a fixed order, and the first that applies poses the bones:
    // cinematic, graph player, then animation component or rest pose. The root is already built,
    // as the later ones hang their bones on it.
    if (s_hooks.cinematicPose != nullptr && s_hooks.cinematicPose(instance)) {
        // The cinematic's pose is final.
    } else if (instance->animGraph != nullptr) {
        // The graph player writes the matrices itself.
        graphRotation = static_cast<AnimGraphHolder*>(instance->animGraph)
                            ->EvaluatePose(instance->boneMatrices, INSTANCE_GetBoneCount(instance), &root);
    } else if (rootSlot) {
        if (instance->anim != nullptr && instance->anim->processorCount > 0)
            PoseFromComponent(instance);
        else
            RestChain(instance, &root);
    } else if (instance->model != nullptr && instance->model->segmentCount > 1) {
        RestChain(instance, nullptr);
    }

    instance->matrixFlags |= kMatrixFlagDoubleBuffered;
    instance->flags |= kInstanceFlagMatricesBuilt;
    if (attached) Rebase(instance, root, rootSlot);

    const bool throughCalls = StoresThroughCalls(instance);
    // Has to follow Rebase, which may have moved the root. The components are copied unchanged, so
    // the exact float comparison of root and position in INSTANCE_NeedsRebuild finds them equal
    // until something else moves the instance.
    const qel::Vector3 position = Translation(root);
    if (throughCalls)
        INSTANCE_StorePosition(instance, position, kRebuildReason);
    else
        instance->position = position;

    AnimProcessor* p0 = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    const bool rebased = p0 != nullptr && (p0->flags & kAnimProcessorRootRebased);
    // The angles are rewritten only when something other than them turned the root: the parent, a
    // ragdoll or the graph player. The ZYX order matches Matrix4BuildRotationZYX, which reads
    // these angles in the next build.
    if (rootSlot && (rebased || instance->ragdoll != nullptr || graphRotation)) {
        qel::Vector3 rotation;
        qel::EulerFromMatrix4(rotation, root, qel::kEulerCodeZYX);
        rotation.w = 0.0f;
        if (throughCalls)
            INSTANCE_StoreRotation(instance, rotation, kRebuildReason);
        else
            instance->rotation = rotation;
        if (p0 != nullptr) p0->flags &= ~kAnimProcessorRootRebased;
    }
}

namespace {
bool ProxyFollowsBone1(const Instance* instance) {
    return !(ObjectFlags(instance) & kObjectFlagStorePlacement) && instance->boneMatrices != nullptr &&
           INSTANCE_GetBoneCount(instance) > 1;
}
}  // namespace

qel::Vector3 INSTANCE_GetProxyPosePoint(const Instance* instance) {
    return ProxyFollowsBone1(instance) ? Translation(instance->boneMatrices[1]) : instance->position;
}

// Unlike the root of a build, this leaves out the scale and any override, and its corner element
// is always 1.
qel::Matrix4 INSTANCE_PlacementMatrix(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    m.m[3][3] = 1.0f;
    return m;
}

// With bone 0 at z 100 and bone 1 at z 190 the offset is z 90.
qel::Vector3 INSTANCE_GetProxyPoseOffset(const Instance* instance) {
    if (!ProxyFollowsBone1(instance)) return qel::Vector3(0.0f, 0.0f, 0.0f);
    return Translation(instance->boneMatrices[1]) - Translation(instance->boneMatrices[0]);
}

void INSTANCE_SyncPhysicsProxyToPose(Instance* instance) {
    const InstancePhysicsHooks& physics = INSTANCE_GetPhysicsHooks();
    if (instance->physicsProxy == nullptr) return;
    // The reference placement takes precedence; the plain position setter is used only when that
    // hook is absent, and with neither the proxy stays where it is.
    if (physics.placeProxyReference != nullptr)
        physics.placeProxyReference(instance->physicsProxy, INSTANCE_GetProxyPosePoint(instance));
    else if (physics.setProxyPosition != nullptr)
        physics.setProxyPosition(instance->physicsProxy, INSTANCE_GetProxyPosePoint(instance));
}

void INSTANCE_UpdateMatrices(Instance* instance) {
    if (instance == nullptr) return;
    ++s_counts.updates;
    const uint32_t f2 = instance->flags2;
    // Returns before the proxy sync and the child loop, so everything attached below this instance
    // is left alone too.
    if ((f2 & 0x100000) && ((f2 & 0x40000) || ((f2 & 0x200000) && (instance->flags & kInstanceFlagHidden)))) return;
    if (INSTANCE_NeedsRebuild(instance)) {
        // The flip has to precede the build, which writes into the current buffer; otherwise last
        // frame's pose would be overwritten instead of becoming the previous one.
        if (instance->boneBufferA != nullptr && instance->boneBufferB != nullptr) INSTANCE_FlipBoneBuffers(instance, 1);
        INSTANCE_BuildBoneMatrices(instance);
        instance->flags |= kInstanceFlagMatricesBuilt;
        // Copying the new bones over the previous ones keeps the jump from reading as movement,
        // for instance in INSTANCE_GetBonePointVelocity. The flag is cleared only here, once the
        // copy is done.
        if ((instance->flags2 & kInstanceFlag2Teleported) && instance->boneMatrices != nullptr &&
            instance->prevBoneMatrices != nullptr) {
            const int32_t count = INSTANCE_GetBoneCount(instance);
            for (int32_t i = 0; i < count; ++i) instance->prevBoneMatrices[i] = instance->boneMatrices[i];
            instance->flags2 &= ~kInstanceFlag2Teleported;
        }
        if (instance->geometryTable != nullptr) UpdateInstanceGeometries(instance->geometryTable, instance);
    }
    INSTANCE_SyncPhysicsProxyToPose(instance);
    // Children come last because Rebase reads this instance's finished matrices. They are visited
    // even when this instance itself was not rebuilt.
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        INSTANCE_UpdateMatrices(c);
}
