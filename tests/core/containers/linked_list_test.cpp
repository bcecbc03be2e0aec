/*
 * Exercises the doubly linked list, whose nodes hang from a heap-allocated sentinel that the first
 * insertion makes and the last erasure frees. end() stands for the sentinel, or for nothing in an
 * unused list, and both states must count as empty. Live-block counts are therefore one higher
 * than the number of elements while a list holds any.
 */
#include "core/containers/linked_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/containers/allocation_recorder.h"
#include "script/gc_handle.h"

namespace qel {
namespace {

std::vector<int> Items(const LinkedList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

TEST(LinkedList, UnusedListHoldsNoMemoryAndIteratesNothing) {
    LinkedList<int> list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.begin(), list.end());
    list.Clear();  // a null list is left alone
    EXPECT_TRUE(list.IsEmpty());
}

TEST(LinkedList, FirstPushBackAllocatesSentinelAndNode) {
    test::AllocationRecorder spy;
    LinkedList<int> list;
    // PushBack returns the position in front of the new node, which is the sentinel here and the
    // element 5 on the second call.
    auto before = list.PushBack(5);
    EXPECT_EQ(spy.live, 2);
    EXPECT_EQ(before, list.end()) << "the new node follows the sentinel";
    EXPECT_EQ(Items(list), std::vector<int>{5});
    auto prev = list.PushBack(6);
    EXPECT_EQ(*prev, 5);
    EXPECT_EQ(spy.live, 3);
}

TEST(LinkedList, ValuesComeBackInInsertionOrder) {
    LinkedList<int> list;
    for (int v : {3, 1, 4, 1, 5}) list.PushBack(v);
    EXPECT_EQ(Items(list), (std::vector<int>{3, 1, 4, 1, 5}));
    auto last = list.end();
    --last;
    EXPECT_EQ(*last, 5);
}

TEST(LinkedList, EraseReturnsSuccessorAndTheLastEraseFreesTheSentinel) {
    test::AllocationRecorder spy;
    LinkedList<int> list;
    list.PushBack(1);
    list.PushBack(2);
    auto next = list.Erase(list.begin());
    EXPECT_EQ(*next, 2);
    EXPECT_EQ(spy.live, 2);
    auto end = list.Erase(list.begin());
    // The sentinel is gone by now, so the returned position must equal end() of a list without
    // one.
    EXPECT_EQ(end, list.end());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(spy.live, 0) << "node and sentinel freed";
    EXPECT_EQ(list.Erase(list.end()), list.end()) << "erasing end is harmless";

    // Erasing the last of several returns the sentinel, which is end().
    list.PushBack(1);
    list.PushBack(2);
    auto second = std::next(list.begin());
    EXPECT_EQ(list.Erase(second), list.end());
    EXPECT_EQ(Items(list), std::vector<int>{1});
}

TEST(LinkedList, ClearFreesEverythingAndTheListCanBeUsedAgain) {
    test::AllocationRecorder spy;
    LinkedList<int> list;
    for (int i = 0; i < 4; ++i) list.PushBack(i);
    list.Clear();
    EXPECT_EQ(spy.live, 0);
    EXPECT_TRUE(list.IsEmpty());
    list.PushBack(9);
    EXPECT_EQ(spy.live, 2) << "a new sentinel";
    // Remove takes a value; dropping the one element frees the sentinel too, and the second call
    // has nothing left to search.
    EXPECT_TRUE(list.Remove(9));
    EXPECT_FALSE(list.Remove(9));
    EXPECT_EQ(spy.live, 0);
}

TEST(LinkedList, ListOfListsClearsItsInnerLists) {
    test::AllocationRecorder spy;
    {
        LinkedList<LinkedList<int>> outer;
        for (int i = 0; i < 3; ++i) {
            LinkedList<int> inner;
            inner.PushBack(i);
            inner.PushBack(i + 1);
            // The inner list is moved, so its destructor at the end of the pass must not free the
            // moved nodes. Before Clear there are 13 blocks: 4 for the outer list and 3 for each
            // inner one.
            outer.PushBack(std::move(inner));
        }
        EXPECT_EQ(Items(*std::next(outer.begin())), (std::vector<int>{1, 2}));
        outer.Clear();
        EXPECT_EQ(spy.live, 0);
    }
}

// A node payload holding a heap buffer and a strong script root: clearing the
// list releases the root and deletes the buffer.
struct RootedBuffer {
    GCRoot root;
    char* buffer = nullptr;
    RootedBuffer(GCObject* object, size_t size) : root(object), buffer(new char[size]) {}
    // The copy adds its root before the source gives up its own, so the object keeps a root
    // throughout the move. Nulling the source buffer keeps its destructor from freeing the block a
    // second time.
    RootedBuffer(RootedBuffer&& o) noexcept : root(o.root), buffer(o.buffer) {
        o.root.Release();
        o.buffer = nullptr;
    }
    ~RootedBuffer() { delete[] buffer; }
};

TEST(LinkedList, ClearWithPayloadReleasesRootsAndBuffers) {
    GCObject object;
    const GCNode* node = GC_GetNode(object.GetGCNode());
    LinkedList<RootedBuffer> list;
    list.PushBack(RootedBuffer(&object, 32));
    list.PushBack(RootedBuffer(&object, 16));
    // Dividing by the step leaves the number of roots: one per stored payload, since the
    // moved-from temporaries have released theirs.
    EXPECT_EQ(node->flags / kGCRootStep, 2u);
    GC_SetPhase(kGCPhaseMarking);
    // Cleared just before the call, so a set flag can come from this Clear alone.
    GC_ClearRootDropped();
    list.Clear();
    GC_SetPhase(kGCPhaseIdle);
    EXPECT_EQ(node->flags / kGCRootStep, 0u);
    EXPECT_TRUE(GC_RootDropped()) << "the last root went while a collection ran";
    GC_ClearRootDropped();
}

}  // namespace
TEST(LinkedList, InsertBeforePlacesInFrontOfAnElementOrAtTheBack) {
    LinkedList<int> list;
    list.InsertBefore(list.end(), 3);  // an empty list: at the back, with its sentinel
    auto three = list.begin();
    list.InsertBefore(three, 1);
    // The iterator still points at its node after the first insertion, so 2 lands between 1 and 3.
    list.InsertBefore(three, 2);
    list.InsertBefore(list.end(), 4);
    const std::vector<int> got(list.begin(), list.end());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace qel
