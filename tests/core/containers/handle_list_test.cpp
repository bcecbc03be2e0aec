#include "core/containers/handle_list.h"

#include <gtest/gtest.h>

#include "core/memory/fixed_allocator.h"

namespace qel {
namespace {

struct Thing : WeakRefTarget {};

int32_t CountOf(const WeakRefTarget& object) { return WeakRef::GetSlot(object.GetWeakRefSlotIndex())->count; }

TEST(NodeChain, InsertBeforeAndUnlinkKeepBothDirectionsConsistent) {
    NodeChainLink a, b, c;
    NodeChain::InsertBefore(&b, &c);   // b c
    NodeChain::InsertBefore(&a, &b);   // a b c
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.prev, &b);
    EXPECT_EQ(b.prev, &a);
    // Moving a node that is already linked takes it out of its old place.
    NodeChain::InsertBefore(&c, &a);   // c a b
    EXPECT_EQ(c.prev, nullptr);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.prev, &c);
    EXPECT_EQ(b.next, nullptr);
    NodeChain::Unlink(&a);             // c b
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.prev, &c);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(a.prev, nullptr);
    NodeChain::InsertBefore(&b, &b);   // onto itself: nothing
    NodeChain::InsertBefore(nullptr, &b);
    NodeChain::Unlink(nullptr);
    EXPECT_EQ(c.next, &b);
}

TEST(HandleList, PushFrontCopiesTheHandleWithAReferenceAndLinksItFirst) {
    FixedAllocator nodes(sizeof(HandleList::Node), 2, 0, 0);   // room for two nodes only
    Thing first, second;
    HandleRecord h1;
    h1.ref.Assign(&first);
    h1.index = 300;
    h1.flag = 1;
    HandleRecord h2;
    h2.ref.Assign(&second);
    h2.index = 511;
    {
        HandleList list(&nodes);
        const int32_t before = CountOf(first);
        HandleRecord* a = HandleList::PushFront(&list, h1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(CountOf(first), before + 1);
        EXPECT_EQ(a->index, 300);
        EXPECT_EQ(a->flag, 1);
        EXPECT_EQ(a->ref.Get(), &first);
        HandleRecord* b = HandleList::PushFront(&list, h2);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(&list.Head()->handle, b);
        EXPECT_EQ(&HandleList::Next(list.Head())->handle, a);
        EXPECT_EQ(list.Count(), 2);
        // The allocator is full: nothing is linked and the list stays whole.
        EXPECT_EQ(HandleList::PushFront(&list, h1), nullptr);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(CountOf(first), before + 1);
        EXPECT_EQ(HandleList::PushFront(nullptr, h1), nullptr);
    }
    // The list's end gives back each node's reference and the nodes.
    EXPECT_EQ(CountOf(first), 2);
    EXPECT_EQ(nodes.GetFreeCount(), 2u);
}

TEST(HandleList, SetItemValueListsALiveObjectWithItsValueAndClearsTheHandleOfADeadOne) {
    FixedAllocator nodes(sizeof(HandleList::Node), 2, 0, 0);
    HandleList list(&nodes);
    HandleRecord live;
    auto* object = new Thing;
    live.ref.Assign(object);
    const int32_t before = CountOf(*object);
    HandleRecord* item = HandleList::SetItemValue(&list, &live, 0x2A);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->index, 0x12A) << "the value in the low byte and bit 0x100";
    EXPECT_EQ(item->ref.Get(), object);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(CountOf(*object), before + 1) << "the node holds its own reference";
    EXPECT_EQ(live.ref.Get(), object) << "the caller's handle keeps its own";

    // The object dies: the next call lets the handle's reference go.
    const uint16_t slot = object->GetWeakRefSlotIndex();
    delete object;
    HandleRecord dead = live;
    dead.index = 7;
    EXPECT_EQ(HandleList::SetItemValue(&list, &dead, 1), nullptr);
    EXPECT_FALSE(dead.ref.IsValid());
    EXPECT_EQ(dead.index, 0);
    EXPECT_EQ(list.Count(), 1) << "nothing is added for a dead object";
    list.Clear();
    live.ref.Assign(nullptr);
    EXPECT_EQ(WeakRef::GetSlot(slot)->count, 0) << "the last reference gone, the slot is free";
    EXPECT_EQ(HandleList::SetItemValue(&list, nullptr, 1), nullptr);
}

}  // namespace
}  // namespace qel

// A chain under a self-linked head is a stack: the node inserted last comes
// off first, an unlinked node leaves its neighbours joined, and an empty
// chain gives nothing.
TEST(NodeChainHead, PopsTheNewestFirstAndEmptiesCleanly) {
    qel::NodeChainLink head, a, b, c;
    qel::NodeChain::InitHead(&head);
    EXPECT_TRUE(qel::NodeChain::IsEmpty(&head));
    EXPECT_EQ(qel::NodeChain::PopFront(&head), nullptr);
    qel::NodeChain::InsertBefore(&a, &head);
    qel::NodeChain::InsertBefore(&b, &head);
    qel::NodeChain::InsertBefore(&c, &head);
    qel::NodeChain::Unlink(&b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(qel::NodeChain::PopFront(&head), &c);
    EXPECT_EQ(qel::NodeChain::PopFront(&head), &a);
    EXPECT_EQ(qel::NodeChain::PopFront(&head), nullptr);
    EXPECT_TRUE(qel::NodeChain::IsEmpty(&head));
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(a.prev, nullptr);
}
