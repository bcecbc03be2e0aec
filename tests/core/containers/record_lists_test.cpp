/*
 * Exercises several small list types that work on storage supplied by the caller: linked nodes,
 * fixed-size records, a pointer array with parallel bytes, a chain of table indices and a capped
 * event list. The storage sits in local arrays, so the checks read it directly to see what moved,
 * what was cleared and what stayed. The large list and the chain table are global, so their state
 * outlasts a single call.
 */
#include "core/containers/record_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Keys(const KeyedNode* node) {
    std::vector<int32_t> keys;
    for (; node != nullptr; node = node->next) keys.push_back(node->key);
    return keys;
}

TEST(KeyedNodeList, RemoveByKeyMovesTheFirstMatchToTheFreeChain) {
    struct Case {
        int32_t key;
        bool removed;
        std::vector<int32_t> left;
    } cases[] = {
        {1, true, {2, 3, 2}},   // head
        {2, true, {1, 3, 2}},   // first of two with the key only
        {3, true, {1, 2, 2}},
        {9, false, {1, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        KeyedNode nodes[4] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {2, nullptr}};
        // Links 1, 2, 3, 2 in order; the nodes are rebuilt per case because a removal rewrites
        // links.
        for (int i = 0; i < 3; ++i) nodes[i].next = &nodes[i + 1];
        // A node already in the free chain shows that the removed one goes in front of it:
        // removing 3 leaves 3, 7.
        KeyedNode spare{7, nullptr};
        KeyedNodeList list{&nodes[0], &spare, 4};
        EXPECT_EQ(KeyedNodeList_RemoveByKey(list, c.key), c.removed) << c.key;
        EXPECT_EQ(Keys(list.head), c.left) << c.key;
        EXPECT_EQ(list.count, c.removed ? 3 : 4) << c.key;
        const std::vector<int32_t> freeKeys = c.removed ? std::vector<int32_t>{c.key, 7} : std::vector<int32_t>{7};
        EXPECT_EQ(Keys(list.freeList), freeKeys) << c.key;
    }
    KeyedNodeList empty;
    EXPECT_FALSE(KeyedNodeList_RemoveByKey(empty, 0));
}

int g_released = 0;
void CountRelease(void* record) {
    // Counts a record while its first word is still non-zero, so the total also shows that release
    // runs before the record is cleared.
    if (*static_cast<uint32_t*>(record) != 0) ++g_released;
}

TEST(FixedRecordList, ReleaseAllReleasesLiveRecordsWithinTheBufferAndClearsCounters) {
    uint32_t records[4][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    FixedRecordList list{reinterpret_cast<uint8_t*>(records), sizeof records[0], 4, 3, 4, CountRelease};
    g_released = 0;
    FixedRecordList_ReleaseAll(list);
    EXPECT_EQ(g_released, 3);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.peak, 0);
    EXPECT_EQ(records[2][1], 0u);
    EXPECT_EQ(records[3][0], 4u);   // not live: untouched

    list.count = 1000;   // a count past the buffer releases only what exists
    g_released = 0;
    records[3][0] = 4;
    FixedRecordList_ReleaseAll(list);
    // The first three records are zero from the first pass, so of the four in the buffer just the
    // last one counts.
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(list.count, 0);

    GetLargeGlobalList().count = 12;
    LargeGlobalList_ClearCount();
    EXPECT_EQ(GetLargeGlobalList().count, 0);
}

}  // namespace

TEST(NodeListTest, AppendAndAppendChainLinkBehindTheTailAndCountEveryNode) {
    ListNode a, b, c, d;
    NodeList list;
    list.Append(&a);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(list.tail, &a);
    b.next = &c;
    c.prev = &b;
    c.next = &d;
    d.prev = &c;
    // The chain is linked up beforehand, and its length has to be found by following it: a plus b,
    // c and d makes 4.
    list.AppendChain(&b, &d);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.tail, &d);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.prev, &a);
    list.AppendChain(nullptr, &d);
    list.AppendChain(&b, nullptr);
    EXPECT_EQ(list.count, 4) << "a chain with a missing end adds nothing";

    NodeList empty;
    empty.AppendChain(&c, &d);
    EXPECT_EQ(empty.head, &c);
    EXPECT_EQ(empty.count, 2);
}

TEST(PointerByteArrayTest, RemoveAtMovesLaterEntriesDownAndIgnoresAnIndexOutsideTheCount) {
    int values[4] = {};
    void* pointers[4] = {&values[0], &values[1], &values[2], &values[3]};
    uint8_t bytes[4] = {10, 11, 12, 13};
    PointerByteArray array{pointers, bytes, 4};
    for (int32_t outside : {-1, 4, 100}) {
        array.RemoveAt(outside);
        EXPECT_EQ(array.count, 4) << outside;
        EXPECT_EQ(bytes[3], 13) << outside;
    }
    // Pointers and bytes move together, leaving bytes 10, 12, 13. Index 2 is then the last entry,
    // so removing it moves nothing.
    array.RemoveAt(1);
    EXPECT_EQ(array.count, 3);
    EXPECT_EQ(pointers[1], &values[2]);
    EXPECT_EQ(pointers[2], &values[3]);
    EXPECT_EQ(bytes[1], 12);
    EXPECT_EQ(bytes[2], 13);
    array.RemoveAt(2);
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(bytes[1], 12);
}

// A chain of the global table followed from a cursor: the first entry with
// both keys, the cursor on the one before; index 0, an index past the
// table or a loop ends the walk with null and the cursor null.
TEST(HashChain, FindFollowsTheNextIndicesToTheFirstEntryWithBothKeys) {
    //                          0: start   1          2          3: loops to 1
    const HashChainEntry table[] = {{1, 0, 0}, {2, 5, 9}, {3, 6, 9}, {1, 7, 9}};
    HashChain_SetTable(table, 4);
    const HashChainEntry* cursor = nullptr;
    // The fields are the next index, then the key passed second, then the key passed first. A null
    // cursor starts from entry 0: entry 1 holds 5 and is passed over, entry 2 holds 6 and matches.
    EXPECT_EQ(HashChain_Find(9, 6, &cursor), &table[2]);
    EXPECT_EQ(cursor, &table[1]);
    // The cursor is on entry 1 now, so the search goes 2, 3, 1 and leaves the cursor on 3.
    EXPECT_EQ(HashChain_Find(9, 5, &cursor), &table[1]) << "from entry 1 on, entry 1 comes round by the loop";
    EXPECT_EQ(cursor, &table[3]);
    cursor = nullptr;
    EXPECT_EQ(HashChain_Find(9, 8, &cursor), nullptr) << "a loop ends after as many steps as entries";
    EXPECT_EQ(cursor, nullptr);
    // Entry 0 holds the keys 0, 0 itself but is not a candidate, since the walk begins at its next
    // index, 40, in a table of one.
    const HashChainEntry broken[] = {{40, 0, 0}};
    HashChain_SetTable(broken, 1);
    cursor = nullptr;
    EXPECT_EQ(HashChain_Find(0, 0, &cursor), nullptr) << "an index past the table ends it";
    // Also drops the global pointer to the local arrays before they go out of scope.
    HashChain_SetTable(nullptr, 0);
    EXPECT_EQ(HashChain_Find(0, 0, nullptr), nullptr);
}

// Appends, or with the unique flags the entry already there; a full list
// adds nothing.
TEST(EventList, AddAppendsOrReturnsTheEntryTheUniqueFlagsMatch) {
    EventListEntry storage[3];
    EventList list{storage, 3, 0};
    EventListEntry* first = EventList_Add(list, 4, 100, 0);
    ASSERT_NE(first, nullptr);
    // The data 200 is not stored: the next call, which compares data as well, finds no match and
    // adds an entry.
    EXPECT_EQ(EventList_Add(list, 4, 200, kEventListUniqueId), first) << "the same id";
    EventListEntry* second = EventList_Add(list, 4, 200, kEventListUniqueId | kEventListUniqueData);
    EXPECT_NE(second, first) << "the same id with other data is added";
    EXPECT_EQ(EventList_Add(list, 4, 200, kEventListUniqueId | kEventListUniqueData), second);
    EXPECT_NE(EventList_Add(list, 4, 100, 0), nullptr) << "without flags a duplicate is added";
    EXPECT_EQ(EventList_Add(list, 5, 1, 0), nullptr) << "full";
    EXPECT_EQ(list.count, 3);
}
