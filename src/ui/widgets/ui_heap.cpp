/*
 * Routes UI memory through the default allocator under one tag and counts live list nodes per
 * pool, so a node must be freed to the pool it came from.
 */
#include "ui/widgets/ui_heap.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace qel {

namespace {
int64_t s_live[2] = {};
}  // namespace

// A request for zero bytes asks for one instead.
void* UIHeap_Alloc(size_t size) { return GetDefaultAllocator()->Alloc(size != 0 ? size : 1, kMemTagUI); }

void UIHeap_Free(void* block) {
    if (block != nullptr) GetDefaultAllocator()->Free(block);
}

char* UIHeap_CopyString(const char* text) {
    if (text == nullptr) text = "";
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(UIHeap_Alloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void* UIPool_Alloc(UINodePool pool, size_t size) {
    ++s_live[static_cast<int>(pool)];
    return UIHeap_Alloc(size);
}

void UIPool_Free(UINodePool pool, void* node) {
    // Null leaves before the count drops, keeping it equal to the nodes outstanding.
    if (node == nullptr) return;
    --s_live[static_cast<int>(pool)];
    UIHeap_Free(node);
}

int64_t UIPool_LiveNodes(UINodePool pool) { return s_live[static_cast<int>(pool)]; }

}  // namespace qel
