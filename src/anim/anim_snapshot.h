// The pose snapshots cross-fades blend from: chains of blocks of four bone
// records from one fixed pool shared by every processor, so a fade costs no
// heap allocation.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// One bone of a snapshot: the pose the fade leaves and the one it reaches
// (scale and translation of the new pose as differences from the old).
struct AnimSnapshotBone {
    qel::Vector4 oldRotation;
    qel::Vector4 newRotation;
    qel::Vector4 oldScale;
    qel::Vector4 scaleDelta;
    qel::Vector4 oldTranslation;
    qel::Vector4 translationDelta;
};
static_assert(sizeof(AnimSnapshotBone) == 96);

struct alignas(16) AnimSnapshotBlock {
    static constexpr int32_t kBones = 4;
    AnimSnapshotBlock* next;
    uint32_t index;      // the block's place in the pool
    uint32_t mode;       // the first block of a chain: the fade's root mode
    AnimSnapshotBone bones[kBones];
};
static_assert(sizeof(AnimSnapshotBlock) == 400);

inline constexpr int32_t kAnimSnapshotPoolBlocks = 256;

// A chain of `blocks` zeroed blocks, or null when the pool has fewer free
// (nothing is taken then).
AnimSnapshotBlock* FixedPoolAllocChain(int32_t blocks);
// Returns every block of the chain to the pool; a link outside the pool ends
// the walk.
void FixedPoolFreeChain(AnimSnapshotBlock* block);
int32_t FixedPoolFreeCount();
// Bone record i of a chain (blocks of four), or null past its end.
AnimSnapshotBone* AnimSnapshotBoneAt(AnimSnapshotBlock* chain, int32_t i);
