/*
 * Returns a head node and the nodes before it to the small-record pool, keeping the links of what
 * remains intact.
 */
#include "instance/record/node_chain.h"

#include "core/memory/fixed_allocator.h"
#include "instance/model/joint_feedback.h"

static_assert(sizeof(PoolChainNode) <= kSmallRecordBlockSize);

namespace {
void Unlink(PoolChainNode* node) {
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}
}  // namespace

void ReleaseNodeChainToPool(PoolChainNode*& head) {
    PoolChainNode* h = head;
    if (h == nullptr) return;
    // Unlinking moves h->prev one node back, which drives the loop. With A, B, h, C in order, B
    // goes first, then A, then h, and head becomes C.
    while (PoolChainNode* previous = h->prev) {
        Unlink(previous);
        SmallRecordPool().Free(previous);
    }
    head = h->next;
    Unlink(h);
    SmallRecordPool().Free(h);
}
