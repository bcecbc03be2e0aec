// The animation system's shared storage: the two record pools' storage blocks
// and its index pool, and the global record that holds an animation job chain.
// Released when the instance model goes.
#pragma once
#include <cstdint>

#include "core/containers/array_helpers.h"
#include "core/containers/dyn_array.h"

namespace qel {
class JobChain;
}

struct AnimationPools {
    void* recordStorage[2] = {nullptr, nullptr};   // default-allocator blocks
    qel::IndexPool indexPool;
};
AnimationPools& GetAnimationPools();
// Frees both record-pool storage blocks, then the index pool's free-index array
// and its item storage; every pointer is left null.
void ReleaseAnimationPools();

struct AnimJobRecord {
    qel::JobChain* chain = nullptr;
    qel::DynArray<uint32_t> entries;
};
AnimJobRecord* GetAnimJobRecord();
// Hands the record over (a record already held is released first).
void SetAnimJobRecord(AnimJobRecord* record);
// Destroys and deletes the job chain, frees the record's array storage when it
// owns some, deletes the record and clears the global.
void ReleaseAnimJobRecord();
