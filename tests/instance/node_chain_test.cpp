// Giving a player's node chain back to the small-record pool.
#include "instance/record/node_chain.h"

#include <gtest/gtest.h>

#include <new>

#include "core/memory/fixed_allocator.h"
#include "instance/model/joint_feedback.h"

namespace {

// Builds the node in a block of the small-record pool, because the release gives its blocks back
// there and the tests count them.
PoolChainNode* Take() { return new (SmallRecordPool().Alloc(sizeof(PoolChainNode), qel::kMemTagMisc)) PoolChainNode; }

// a <-> b <-> c, in that order.
void Link(PoolChainNode* a, PoolChainNode* b, PoolChainNode* c) {
    a->next = b;
    b->prev = a;
    b->next = c;
    c->prev = b;
}

}  // namespace

TEST(NodeChain, AChainOfThreeGivesThreeBlocksBack) {
    PoolChainNode* a = Take();
    PoolChainNode* b = Take();
    PoolChainNode* c = Take();
    Link(a, b, c);
    // Read after the three nodes were taken, so the difference counts released blocks alone.
    const uint32_t free = SmallRecordPool().GetFreeCount();
    // The release walks backwards through prev, so the whole chain goes when the head is its last
    // node.
    PoolChainNode* head = c;
    ReleaseNodeChainToPool(head);
    EXPECT_EQ(SmallRecordPool().GetFreeCount(), free + 3);
    EXPECT_EQ(head, nullptr);
    ReleaseNodeChainToPool(head);
    EXPECT_EQ(SmallRecordPool().GetFreeCount(), free + 3) << "an empty chain gives nothing";
}

TEST(NodeChain, NodesAfterTheHeadStayWithTheOwner) {
    PoolChainNode* a = Take();
    PoolChainNode* b = Take();
    PoolChainNode* c = Take();
    Link(a, b, c);
    const uint32_t free = SmallRecordPool().GetFreeCount();
    PoolChainNode* head = b;
    ReleaseNodeChainToPool(head);
    EXPECT_EQ(SmallRecordPool().GetFreeCount(), free + 2) << "the head and the node before it";
    ASSERT_EQ(head, c);
    // Node b is back in the pool, so c must not keep pointing at it; the next release would walk
    // into it.
    EXPECT_EQ(c->prev, nullptr);
    ReleaseNodeChainToPool(head);
    EXPECT_EQ(SmallRecordPool().GetFreeCount(), free + 3);
}
