// Small list records several subsystems keep: a keyed node chain with a free
// chain, a list of fixed-size records released in one step, and the count of
// the game's large global list. Main thread only.
#pragma once
#include <cstdint>

// A node on a keyed chain; the same node sits on the free chain once removed.
struct KeyedNode {
    int32_t key = 0;
    KeyedNode* next = nullptr;
};

// Nodes in use chained from head; removed nodes wait on freeList for reuse.
struct KeyedNodeList {
    KeyedNode* head = nullptr;
    KeyedNode* freeList = nullptr;
    int32_t count = 0;   // nodes on the head chain
};

// Unlinks the first node with the key and puts it at the front of the free
// chain. False, nothing changed, when no node has the key.
bool KeyedNodeList_RemoveByKey(KeyedNodeList& list, int32_t key);

// Records of recordSize bytes in a caller's buffer; the first count are live.
struct FixedRecordList {
    uint8_t* records = nullptr;   // capacity records
    uint32_t recordSize = 0;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t peak = 0;                          // most records live at once
    void (*release)(void* record) = nullptr;   // run on each live record, may be null
};

// Releases every live record (never more than the buffer holds), zero-fills
// it, and clears the count and the peak.
void FixedRecordList_ReleaseAll(FixedRecordList& list);

// The game's large global list: only its count is kept here.
struct LargeGlobalList {
    int32_t count = 0;
};
LargeGlobalList& GetLargeGlobalList();
void LargeGlobalList_ClearCount();

// A doubly linked node chain {head, tail, count} whose nodes carry their own
// links; the list owns none of them.
struct ListNode {
    ListNode* prev = nullptr;
    ListNode* next = nullptr;
};
struct NodeList {
    ListNode* head = nullptr;
    ListNode* tail = nullptr;
    int32_t count = 0;

    // The node goes behind the tail.
    void Append(ListNode* node);
    // The chain first..last (linked by next) goes behind the tail, counted
    // node by node; nothing when either end is null.
    void AppendChain(ListNode* first, ListNode* last);
};

// An array of pointers with one byte per entry beside it, the count kept
// after both arrays.
struct PointerByteArray {
    void** pointers = nullptr;
    uint8_t* bytes = nullptr;
    int32_t count = 0;

    // Entry i goes and the later ones move down; an i outside the count
    // changes nothing.
    void RemoveAt(int32_t i);
};

// A record's flag word shares a bit with the mask.
struct FlagWord {
    uint32_t flags = 0;
    bool TestAny(uint32_t mask) const { return (flags & mask) != 0; }
};

// Clears the two consecutive words at `record` (a pair its owner keeps).
inline void RecordPair_Clear(uint32_t* record) {
    if (record == nullptr) return;
    record[0] = record[1] = 0;
}

// The global chain table: entries linked by 16-bit next indices (index 0
// ends a chain; entry 0 itself is where chains start), found by two key
// bytes. The table comes from loaded data: an index at or past the count
// ends the chain, and a walk never takes more steps than there are entries.
struct HashChainEntry {
    uint16_t next;
    uint8_t key2;   // the third byte
    uint8_t key;    // the fourth byte
};
static_assert(sizeof(HashChainEntry) == 4);
void HashChain_SetTable(const HashChainEntry* entries, uint32_t count);
// From the cursor's entry (null: entry 0) along the next indices: the first
// entry whose key and key2 match, the cursor left on the entry before it;
// at the chain's end null and the cursor null.
const HashChainEntry* HashChain_Find(uint8_t key, uint8_t key2, const HashChainEntry** cursor);

// A list of {id, data} pairs in a caller's buffer.
struct EventListEntry {
    int32_t id = 0;
    uintptr_t data = 0;
};
struct EventList {
    EventListEntry* entries = nullptr;   // capacity entries
    int32_t capacity = 0;
    int32_t count = 0;
};
inline constexpr uint32_t kEventListUniqueId = 0x100;     // an entry of the same id is returned instead
inline constexpr uint32_t kEventListUniqueData = 0x200;   // with 0x100: only one of the same data too
// Appends {id, data} and returns it; with kEventListUniqueId an entry of the
// same id (and with kEventListUniqueData the same data) is returned instead.
// Null when the list is full.
EventListEntry* EventList_Add(EventList& list, int32_t id, uintptr_t data, uint32_t flags);
