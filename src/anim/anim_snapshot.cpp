/*
 * Hands out chains of fixed-size blocks from one static pool by way of a stack of free indices.
 * Allocation pops indices and links the blocks; freeing walks the links and pushes the indices
 * back. A block's index field doubles as its mark of being in use, and the free path checks it.
 * Nothing here locks, so two threads must not use the pool at once.
 */
#include "anim/anim_snapshot.h"

#include <cstring>

namespace {

struct SnapshotPool {
    AnimSnapshotBlock blocks[kAnimSnapshotPoolBlocks];
    uint16_t freeIndices[kAnimSnapshotPoolBlocks];
    int32_t freeCount = 0;
    bool ready = false;

    void Prepare() {
        if (ready) return;
        // Filled in descending order, because pops come from the end: a fresh pool hands out
        // blocks 0, 1, 2 and so on.
        for (int32_t i = 0; i < kAnimSnapshotPoolBlocks; ++i)
            freeIndices[i] = static_cast<uint16_t>(kAnimSnapshotPoolBlocks - 1 - i);
        freeCount = kAnimSnapshotPoolBlocks;
        ready = true;
    }
    bool Owns(const AnimSnapshotBlock* b) const {
        return b >= blocks && b < blocks + kAnimSnapshotPoolBlocks &&
               static_cast<uint32_t>(b - blocks) == b->index;
    }
};

SnapshotPool& Pool() {
    static SnapshotPool pool;
    pool.Prepare();
    return pool;
}

}  // namespace

AnimSnapshotBlock* FixedPoolAllocChain(int32_t blocks) {
    SnapshotPool& pool = Pool();
    if (blocks <= 0 || blocks > pool.freeCount) return nullptr;
    AnimSnapshotBlock* head = nullptr;
    for (int32_t i = 0; i < blocks; ++i) {
        const uint16_t index = pool.freeIndices[--pool.freeCount];
        AnimSnapshotBlock* b = &pool.blocks[index];
        // Zeroing wipes index and next as well, so both are set afterwards.
        std::memset(static_cast<void*>(b), 0, sizeof(*b));
        b->index = index;
        // Each block goes in front: three blocks from a fresh pool chain as 2, 1, 0.
        b->next = head;
        head = b;
    }
    return head;
}

void FixedPoolFreeChain(AnimSnapshotBlock* block) {
    SnapshotPool& pool = Pool();
    // A chain never holds more blocks than the pool; the bound also stops a
    // corrupted link from looping.
    for (int32_t n = 0; block != nullptr && n < kAnimSnapshotPoolBlocks; ++n) {
        if (!pool.Owns(block) || pool.freeCount >= kAnimSnapshotPoolBlocks) return;
        AnimSnapshotBlock* next = block->next;
        block->next = nullptr;
        block->index = ~0u;   // a second free of the same block is refused by Owns
        pool.freeIndices[pool.freeCount++] = static_cast<uint16_t>(block - pool.blocks);
        block = next;
    }
}

int32_t FixedPoolFreeCount() { return Pool().freeCount; }

AnimSnapshotBone* AnimSnapshotBoneAt(AnimSnapshotBlock* chain, int32_t i) {
    if (i < 0) return nullptr;
    for (; chain != nullptr; chain = chain->next) {
        if (i < AnimSnapshotBlock::kBones) return &chain->bones[i];
        // Record 9 goes 9, 5, 1 and ends as bones[1] of the third block.
        i -= AnimSnapshotBlock::kBones;
    }
    return nullptr;
}
