/*
 * Owns two indexed buffers and one co-op block, and gives a replaced block back to the default
 * allocator.
 */
#include "net/net_blocks.h"

#include "core/memory/allocator.h"

namespace {

void* s_networkBuffers[kNetworkBufferCount] = {};
void* s_coopMiscBlock = nullptr;

void FreeAndClear(void** slot) {
    if (*slot) qel::GetDefaultAllocator()->Free(*slot);
    *slot = nullptr;
}

}  // namespace

void* GetNetworkBuffer(int32_t index) {
    return index >= 0 && index < kNetworkBufferCount ? s_networkBuffers[index] : nullptr;
}

void SetNetworkBuffer(int32_t index, void* block) {
    if (index < 0 || index >= kNetworkBufferCount) {
        // The caller has already given the block up, so dropping it here would leak it.
        if (block) qel::GetDefaultAllocator()->Free(block);
        return;
    }
    // Handing in the block already held must not free it, or the slot would keep a dangling
    // pointer.
    if (s_networkBuffers[index] != block) FreeAndClear(&s_networkBuffers[index]);
    s_networkBuffers[index] = block;
}

void DestroyNetworkBuffers() {
    for (void*& buffer : s_networkBuffers) FreeAndClear(&buffer);
}

void* GetCoopMiscBlock() { return s_coopMiscBlock; }

void SetCoopMiscBlock(void* block) {
    if (s_coopMiscBlock != block) FreeAndClear(&s_coopMiscBlock);
    s_coopMiscBlock = block;
}

void FreeMiscBlock() { FreeAndClear(&s_coopMiscBlock); }
