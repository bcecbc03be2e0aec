// Bone controllers: gameplay code takes over or offsets one bone of a processor
// on top of its animation (a rotation in model or local space, a scale or a
// translation set or added, or a callback), blending in and out over time.
// Every controller is a record of one global pool of 2048, linked by 16-bit
// index into its processor's active or inactive list; records are taken once
// and never given back. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class AnimProcessor;
struct AnimLocalPose;
struct BlendCurve;

// Kinds. Rotation kinds are those with (kind & 0x38) == 8; local kinds have
// bit 0x2 set.
inline constexpr uint8_t kBoneControllerModelRotation = 8;
inline constexpr uint8_t kBoneControllerLocalRotation = 10;
inline constexpr uint8_t kBoneControllerAddedRotation = 14;
inline constexpr uint8_t kBoneControllerScale = 16;
inline constexpr uint8_t kBoneControllerLocalScale = 18;
inline constexpr uint8_t kBoneControllerAddedScale = 22;
inline constexpr uint8_t kBoneControllerModelPosition = 32;
inline constexpr uint8_t kBoneControllerLocalPosition = 34;
inline constexpr uint8_t kBoneControllerAddedPosition = 38;
inline constexpr uint8_t kBoneControllerParentRotation = 76;
inline constexpr uint8_t kBoneControllerRootScale = 84;       // bone 0 only
inline constexpr uint8_t kBoneControllerRootOffset = 100;     // bone 0 only
inline constexpr uint8_t kBoneControllerCallback = 128;

inline bool BoneControllerIsRotationKind(uint8_t kind) { return (kind & 0x38) == 8; }
inline bool BoneControllerIsLocalKind(uint8_t kind) { return (kind & 0x2) != 0; }

// Result mask bits; the bone-matrix build ands a bone's results from 15.
constexpr uint32_t kBoneControllerCombineParent = 0x1;    // rotation composed with the parent's
constexpr uint32_t kBoneControllerTransformOffset = 0x4;  // translation turned into the parent frame
constexpr uint32_t kBoneControllerKeepMatrix = 0x8;       // the callback wrote the whole matrix
constexpr uint32_t kBoneControllerAll = 15;

// Flag word: the low byte is the Euler order code (1: x-y-z, 21: z-y-x).
inline constexpr uint16_t kBoneControllerOrderMask = 0x00FF;
inline constexpr uint16_t kBoneControllerKeepZ = 0x0400;
inline constexpr uint16_t kBoneControllerKeepY = 0x0800;
inline constexpr uint16_t kBoneControllerKeepX = 0x1000;
inline constexpr uint16_t kBoneControllerDone = 0x2000;       // the blend has arrived
inline constexpr uint16_t kBoneControllerBlending = 0x4000;
inline constexpr uint16_t kBoneControllerFadingOut = 0x8000;  // parked when the blend arrives
inline constexpr uint16_t kBoneControllerOrderXYZ = 1;
inline constexpr uint16_t kBoneControllerOrderZYX = 21;

struct BoneController;
// Kind 128: writes the bone itself and answers the result mask.
using BoneControllerCallback = uint32_t (*)(BoneController* controller, AnimLocalPose& poseBone,
                                            qel::Matrix4& parentMatrix, qel::Matrix4& boneMatrix, uintptr_t data);

struct BoneController {
    uint16_t next = 0;            // pool index of the next record of its list (0: the end)
    uint8_t kind = 0;
    uint8_t bone = 0;
    uint32_t ownerWord = 0;       // handed to the blend-finished callback
    uint16_t flags = kBoneControllerOrderZYX;
    float blendDuration = 0.0f;   // track time units
    float blendElapsed = 0.0f;
    const BlendCurve* curve = nullptr;   // null: linear
    BoneControllerCallback callback = nullptr;
    uintptr_t callbackData = 0;
    qel::Vector3 value;           // Euler angles (rotation kinds) or the vector / the blend's start
    qel::Vector3 velocity;        // (target - start) x 4096 / (duration + 1)
    qel::Quat startRotation;
    qel::Quat targetRotation;

    // The kind table on one bone: `poseBone` is the bone's local pose (vector
    // kinds write its scale or translation), `boneMatrix` its matrix under
    // construction, `parentMatrix` the one handed in for its parent (bone 0:
    // the root frame, which the model-space kinds act on). `frameTime` in frame
    // units. Returns the result mask.
    uint32_t Apply(AnimLocalPose& poseBone, qel::Matrix4& boneMatrix, qel::Matrix4& parentMatrix,
                   float frameTime = 0.0f);
    // Bone 0's model-space kinds on the root frame; always 7. The frame's
    // translation survives the rotation kinds.
    uint32_t ApplyToRoot(qel::Matrix4& parentMatrix);
    void GetRotation(AnimProcessor& processor, qel::Quat& out);
    // A pure rotation; an order code other than 1 or 21 leaves `out` alone
    // when not blending.
    void BuildRotationMatrix(qel::Matrix4& out) const;
    // The value, plus velocity x elapsed / 4096 while blending.
    void GetVector(qel::Vector3& out) const;
    void GetParentRotation(AnimProcessor& processor, qel::Quat& out) const;
    bool IsBlending() const { return (flags & kBoneControllerBlending) != 0; }
};

inline constexpr int32_t kBoneControllerPoolSize = 2048;

struct BoneControllerPool {
    uint16_t recordSize = sizeof(BoneController);
    uint16_t used = 0;
    uint16_t capacity = kBoneControllerPoolSize;
    uint16_t freeIndices[kBoneControllerPoolSize] = {};   // a stack: freeIndices[used..capacity) are free
    BoneController* base = nullptr;
};
// Sets the pool up empty and takes record 0 as every list's end marker
// (next 0, kind 0, bone 0). Run by the instance model at start; tests run it
// for a fresh pool.
void BoneControllerPool_Setup();
const BoneControllerPool& GetBoneControllerPool();
// The record at a pool index; null for 0 (the end marker) and past the pool.
BoneController* BoneController_FromIndex(uint16_t index);
uint16_t BoneController_IndexOf(const BoneController* controller);

// A fresh record (next 0, the kind and bone, flag word 21, the rest zero);
// 0 with a line when the pool is exhausted.
uint16_t BoneControllerAlloc(uint8_t bone, uint8_t kind);
// Inserts the record and the records chained behind it at its place: lists
// are sorted by bone, then kind, a record going after every one it does not
// precede.
void BoneControllerInsertSorted(uint16_t record, uint16_t& head);
// Unlinks the controller with the kind-0 records behind it and ends that chain;
// null when absent.
BoneController* BoneControllerPoolTake(uint8_t bone, uint8_t kind, uint16_t& head);
BoneController* FindBoneController(uint8_t bone, uint8_t kind, uint16_t head);
// Gives a record unlinked from its list (and the kind-0 records chained
// behind it) back to the pool; 0 and records outside the pool are ignored.
void BoneControllerFree(uint16_t record);
// Every record of a list back to the pool; the head becomes 0.
void BoneControllerFreeList(uint16_t& head);

// Helpers of the controllers' rotations.
void EulerAnglesSet(const qel::Vector3& angles, qel::Vector3& out, int32_t orderCode);
void QuatFromEulerAngles(qel::Quat& out, const qel::Vector3& record);

// The bone-matrix build of one bone with controllers, from `first` on (the
// controllers of the same bone): the rotation of the local pose, each
// controller's Apply (results and-ed from 15), then unless a callback kept
// the matrix the pose scale, the parent's rotation (bit 0), the translation
// turned into the parent frame (bit 2; bone 0 by its own matrix) and the
// parent's translation. `parent` takes the translation when the root
// translation is extracted.
void BuildBoneMatrixWithControllers(qel::Matrix4& world, qel::Matrix4& parent, uint16_t first,
                                    bool rootTranslationExtracted, int32_t bone, const AnimLocalPose& pose,
                                    float frameTime);
