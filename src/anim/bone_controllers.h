// Bone controllers: procedural adjustments (aim, look-at, limits ...) that a
// processor applies to single bones while it builds the bone matrices. Every
// processor's controllers are nodes of one global pool, linked by 16-bit indices
// in bone order. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

class AnimProcessor;
struct AnimLocalPose;

// Mask bits a controller answers; the answers of a bone's controllers are and-ed
// starting from 15.
constexpr uint32_t kBoneControllerCombineParent = 0x1;    // rotation combined with the parent's
constexpr uint32_t kBoneControllerTransformOffset = 0x4;  // offset turned by the parent
constexpr uint32_t kBoneControllerKeepMatrix = 0x8;       // the controller wrote the matrix itself
constexpr uint32_t kBoneControllerAll = 15;

// Node flags.
constexpr uint16_t kBoneControllerEnabled = 0x1;
constexpr uint16_t kBoneControllerDone = 0x2000;      // completion reported
constexpr uint16_t kBoneControllerTimed = 0x4000;     // weight moves toward its target
constexpr uint16_t kBoneControllerRelease = 0x8000;   // given back once at its target

struct BoneControllerNode {
    uint16_t next = 0xFFFF;
    uint16_t prev = 0xFFFF;
    int16_t bone = 0;
    uint16_t flags = 0;
    uint8_t kind = 0;
    uint8_t byte2 = 0;
    uint8_t byte3 = 0;
    uint8_t inUse = 0;
    uint16_t word1 = 0;
    float weight = 0.0f;
    float target = 0.0f;
};

// What a completed timed controller reports.
struct BoneControllerCompletion {
    AnimProcessor* processor;
    void* context;
    int32_t zero;
    int32_t kindValue;
    int32_t four;
    uint8_t byte2;
    uint8_t byte3;
    uint16_t word1;
};

// A controller kind: how it adjusts a bone and whom it tells when done. `world`
// holds the bone's rotation on entry; the controller may rewrite it.
struct BoneControllerKind {
    uint32_t (*apply)(BoneControllerNode& node, qel::Matrix4& world, const qel::Matrix4& parent,
                      const AnimLocalPose& pose, uint32_t word) = nullptr;
    void (*completed)(const BoneControllerCompletion& completion) = nullptr;
    int32_t value = 0;
};

constexpr int32_t kBoneControllerPoolSize = 256;
constexpr int32_t kBoneControllerKindCount = 32;

// The pool's node at an index, or null for 0xFFFF and indices past the pool.
BoneControllerNode* BoneController_Get(uint16_t index);
// Takes a free node and links it into the processor's list after the last node
// of a bone not greater than `bone` (the list stays ordered by bone); 0xFFFF
// when the pool is full.
uint16_t BoneController_Add(AnimProcessor& processor, int16_t bone, uint8_t kind, uint16_t flags);
// Unlinks the node from the processor's list and gives it back.
void BoneController_Release(AnimProcessor& processor, uint16_t index);
// Frees every node (tests, shutdown).
void BoneController_ResetPool();
int32_t BoneController_UsedCount();
void BoneController_SetKind(uint8_t kind, const BoneControllerKind& entry);
const BoneControllerKind* BoneController_GetKind(uint8_t kind);

// Applies the bone's controllers from `first` on (those of the same bone) and
// writes the bone's world matrix; see the .cpp for the mask rules. `parent` is
// updated when the root translation was extracted.
void ApplyBoneControllers(qel::Matrix4& world, qel::Matrix4& parent, uint16_t first, bool rootTranslationExtracted,
                          uint32_t word, int32_t bone, const AnimLocalPose& pose);
