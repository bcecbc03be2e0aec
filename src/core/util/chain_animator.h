// The engine's chain animator: moves linked segment chains (ropes, hanging
// chains) that markup items ride on. Least form: keeps the registrations so
// their owners can find and drop them; the simulation comes with the animator.
#pragma once
#include <cstdint>

namespace qel {

struct ChainAnimatorEntry {
    int32_t code;       // what rides on the chain (3, 4, 5: markup types 1, 2, 3)
    void* chainBlock;
    void* item;
};

// Registers a chain with what rides on it.
void ChainAnimator_Register(int32_t code, void* chainBlock, void* item);
// Drops every registration of the item.
void ChainAnimator_Unregister(const void* item);
// The registration of the item, or null.
const ChainAnimatorEntry* ChainAnimator_Find(const void* item);
int32_t ChainAnimator_Count();

}  // namespace qel
