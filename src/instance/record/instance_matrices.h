// The instance transform pipeline: placement, animation and the other pose
// sources become the instance's world bone matrices, double-buffered so the
// previous frame's pose stays readable. An instance that neither moved nor
// animates is not rebuilt: its buffers stay as they are. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;

// First flag word bits the pipeline reads (others belong elsewhere).
inline constexpr uint32_t kInstanceFlagTransformOverride = 0x1;   // root from Instance::transformOverride
inline constexpr uint32_t kInstanceFlagDirectPosition = 0x8;      // write-back without the store calls
inline constexpr uint32_t kInstanceFlagMatricesBuilt = 0x800;
inline constexpr uint32_t kInstanceFlagRebuildMaySkip = 0x20000;  // may skip when nothing changed
inline constexpr uint32_t kInstanceFlagCinematicDriven = 0x40000;
inline constexpr uint32_t kInstanceFlagTransformsFrozen = 0x20000000;
// Second flag word.
inline constexpr uint32_t kInstanceFlag2Teleported = 0x800000;   // rebuild, then previous = current
inline constexpr uint32_t kInstanceFlag2AlwaysRebuild = 0x20000000;
inline constexpr uint32_t kInstanceFlag2TransformsFrozen = 0x80000000;
// Object flag words.
inline constexpr uint32_t kObjectFlagStorePlacement = 0x4;        // first word: write-back through the store calls
inline constexpr uint32_t kObjectFlagCameraFollow = 0x200;        // first word
inline constexpr uint32_t kObjectFlag2NoRootSlot = 0x800;         // second word
inline constexpr uint32_t kObjectFlag2AnimationNotAReason = 0x1800;
inline constexpr uint32_t kObjectFlag2PosedWhilePaused = 0x800000;
// Squared row length under which a re-based bone keeps its matrix.
inline constexpr float kRebaseThreshold = 5.0e-7f;

// Pose sources and follow-ups that live above the instance model; installed
// at start-up, a null entry is absent.
struct InstancePoseHooks {
    // True when the cinematic drives the instance and has written its pose.
    bool (*cinematicPose)(Instance* instance) = nullptr;
    // After the pose pass: one global function pointer of the game.
    void (*postPose)(Instance* instance) = nullptr;
};
void INSTANCE_SetPoseHooks(const InstancePoseHooks& hooks);
// The rebuild builds the root in the slot before bone 0 (boneMatrices[-1])
// unless the object says it has none.
bool INSTANCE_HasRootSlot(const Instance* instance);
const InstancePoseHooks& INSTANCE_GetPoseHooks();

// Brings the instance and its attached children (first child, then
// siblings, recursively) up to date: rebuilt when INSTANCE_NeedsRebuild says
// so, the physics proxy synced always.
void INSTANCE_UpdateMatrices(Instance* instance);
// The change test: null arrays, a teleport or the cinematic say yes; frozen
// transforms or the frozen frame say no; then bone 0 or the placement moved,
// a processor advanced, or the instance is attached, may not skip, always
// rebuilds, is a ragdoll or has a graph player.
bool INSTANCE_NeedsRebuild(const Instance* instance);
// The flip (previous = current, the other buffer current) is
// INSTANCE_FlipBoneBuffers (instance_pool.h); both buffers keep the root slot's
// room, so the offset is always 1.
// The rebuild into the current buffer: root, pose source, re-basing on the
// parent, position and rotation write-back.
void INSTANCE_BuildBoneMatrices(Instance* instance);
// Places the instance's physics proxy at its pose (nothing without one):
// the instance position when its object stores its placement, else bone 1.
// Least form: the proxy keeps no orientation.
void INSTANCE_SyncPhysicsProxyToPose(Instance* instance);
// Where that places the proxy: the instance position when its object stores
// its placement or it has fewer than two bones, else bone 1's translation.
qel::Vector3 INSTANCE_GetProxyPosePoint(const Instance* instance);
// That point's offset from the world matrix's translation when it is bone 1;
// zero when it is the instance position.
qel::Vector3 INSTANCE_GetProxyPoseOffset(const Instance* instance);
// The instance's placement as a matrix: its rotation (Rz x Ry x Rx of its
// Euler angles) in the axis rows, its position in the translation row.
qel::Matrix4 INSTANCE_PlacementMatrix(const Instance* instance);

// The placement write-back of the rebuild and of other movers: stores the
// position (rotation) and says why; least form: the reason is not recorded.
void INSTANCE_StorePosition(Instance* instance, const qel::Vector3& position, const char* reason);
// INSTANCE_StorePosition of position + offset, with the same reason.
void INSTANCE_OffsetPosition(Instance* instance, const qel::Vector3& offset, const char* reason);
void INSTANCE_StoreRotation(Instance* instance, const qel::Vector3& rotation, const char* reason);

struct InstanceMatrixCounts {
    int32_t updates = 0;    // INSTANCE_UpdateMatrices calls (children included)
    int32_t rebuilds = 0;   // INSTANCE_BuildBoneMatrices calls that built
};
const InstanceMatrixCounts& INSTANCE_GetMatrixCounts();
void INSTANCE_ClearMatrixCounts();
