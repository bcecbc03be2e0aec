/*
 * Keeps one shared scratch record, built on first use. A reset reuses a block that exists and
 * leaves its bytes as they are.
 */
#include "objects/family/family_scratch.h"

#include "core/memory/allocator.h"

FamilyScratch& GetFamilyScratch() {
    static FamilyScratch s_scratch;
    return s_scratch;
}

namespace {
void EmptyHandles(FamilyScratch& s) {
    for (FamilyHandleRecord& r : s.handles) r = FamilyHandleRecord{};
}
}  // namespace

void ResetObjectFamilyScratch() {
    FamilyScratch& s = GetFamilyScratch();
    // A failed allocation leaves the block null and the size 0, so the next reset tries again.
    if (s.block == nullptr) {
        s.block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kFamilyScratchSize, qel::kMemTagMisc));
        s.size = s.block ? kFamilyScratchSize : 0;
    }
    s.cursor = nullptr;
    EmptyHandles(s);
}

void ReleaseObjectFamilyScratch() {
    FamilyScratch& s = GetFamilyScratch();
    if (s.block) qel::GetDefaultAllocator()->Free(s.block);
    s.block = nullptr;
    s.size = 0;
    s.cursor = nullptr;
    EmptyHandles(s);
}
