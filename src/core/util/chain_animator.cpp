/*
 * Keeps the registrations in one vector and searches it by item pointer. Duplicates are accepted:
 * Find returns the oldest, Unregister removes them all.
 */
#include "core/util/chain_animator.h"

#include <cstddef>
#include <vector>

namespace qel {

namespace {
std::vector<ChainAnimatorEntry>& Entries() {
    // Built on the first call, so registering during static initialisation works too.
    static std::vector<ChainAnimatorEntry> entries;
    return entries;
}
}  // namespace

void ChainAnimator_Register(int32_t code, void* chainBlock, void* item) {
    Entries().push_back({code, chainBlock, item});
}

void ChainAnimator_Unregister(const void* item) {
    auto& entries = Entries();
    for (std::size_t i = 0; i < entries.size();) {
        // Erasing moves the next entry into position i, so i advances only when nothing was
        // erased.
        if (entries[i].item == item)
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// The pointer refers into the vector; a later Register or Unregister can invalidate it.
const ChainAnimatorEntry* ChainAnimator_Find(const void* item) {
    for (const ChainAnimatorEntry& e : Entries())
        if (e.item == item) return &e;
    return nullptr;
}

int32_t ChainAnimator_Count() { return static_cast<int32_t>(Entries().size()); }

}  // namespace qel
