#include "anim/anim_pools.h"

#include "core/containers/container_memory.h"
#include "core/jobs/job_chain.h"
#include "core/memory/allocator.h"

namespace {

AnimationPools s_pools;
AnimJobRecord* s_jobRecord = nullptr;

void FreeAndClear(void** block) {
    if (*block) qel::GetDefaultAllocator()->Free(*block);
    *block = nullptr;
}

}  // namespace

AnimationPools& GetAnimationPools() { return s_pools; }

void ReleaseAnimationPools() {
    for (void*& storage : s_pools.recordStorage) FreeAndClear(&storage);
    qel::IndexPool& pool = s_pools.indexPool;
    // The index pool's blocks came through the container allocation path.
    qel::container_detail::FreeBlock(pool.freeIndices);
    pool.freeIndices = nullptr;
    qel::container_detail::FreeBlock(pool.items);
    pool.items = nullptr;
    pool.inUse = 0;
    pool.capacity = 0;
}

AnimJobRecord* GetAnimJobRecord() { return s_jobRecord; }

void SetAnimJobRecord(AnimJobRecord* record) {
    if (s_jobRecord != record) ReleaseAnimJobRecord();
    s_jobRecord = record;
}

void ReleaseAnimJobRecord() {
    AnimJobRecord* record = s_jobRecord;
    if (!record) return;
    s_jobRecord = nullptr;
    if (record->chain) {
        // Waits for the chain's jobs before it frees them.
        record->chain->Destroy();
        delete record->chain;
        record->chain = nullptr;
    }
    delete record;  // the array gives its storage back when it owns it
}
