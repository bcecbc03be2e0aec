#include "core/containers/record_lists.h"

#include <cstring>

bool KeyedNodeList_RemoveByKey(KeyedNodeList& list, int32_t key) {
    for (KeyedNode** link = &list.head; *link != nullptr; link = &(*link)->next) {
        KeyedNode* node = *link;
        if (node->key != key) continue;
        *link = node->next;
        node->next = list.freeList;
        list.freeList = node;
        if (list.count > 0) --list.count;
        return true;
    }
    return false;
}

void FixedRecordList_ReleaseAll(FixedRecordList& list) {
    int32_t live = list.count < list.capacity ? list.count : list.capacity;
    if (list.records == nullptr) live = 0;
    for (int32_t i = 0; i < live; ++i) {
        uint8_t* record = list.records + static_cast<size_t>(i) * list.recordSize;
        if (list.release != nullptr) list.release(record);
        std::memset(record, 0, list.recordSize);
    }
    list.count = 0;
    list.peak = 0;
}

LargeGlobalList& GetLargeGlobalList() {
    static LargeGlobalList list;
    return list;
}

void LargeGlobalList_ClearCount() { GetLargeGlobalList().count = 0; }

void NodeList::Append(ListNode* node) {
    if (node == nullptr) return;
    node->next = nullptr;
    node->prev = tail;
    if (tail != nullptr) tail->next = node;
    else head = node;
    tail = node;
    ++count;
}

void NodeList::AppendChain(ListNode* first, ListNode* last) {
    if (first == nullptr || last == nullptr) return;
    int32_t added = 1;
    for (ListNode* n = first; n != last && n != nullptr; n = n->next) ++added;
    first->prev = tail;
    if (tail != nullptr) tail->next = first;
    else head = first;
    last->next = nullptr;
    tail = last;
    count += added;
}

void PointerByteArray::RemoveAt(int32_t i) {
    if (i < 0 || i >= count || pointers == nullptr || bytes == nullptr) return;
    const size_t later = static_cast<size_t>(count - i - 1);
    std::memmove(pointers + i, pointers + i + 1, later * sizeof *pointers);
    std::memmove(bytes + i, bytes + i + 1, later);
    --count;
}

namespace {
const HashChainEntry* s_chain = nullptr;
uint32_t s_chainCount = 0;
}  // namespace

void HashChain_SetTable(const HashChainEntry* entries, uint32_t count) {
    s_chain = entries;
    s_chainCount = entries != nullptr ? count : 0;
}

const HashChainEntry* HashChain_Find(uint8_t key, uint8_t key2, const HashChainEntry** cursor) {
    const HashChainEntry* at = cursor != nullptr && *cursor != nullptr ? *cursor : s_chain;
    // A cursor outside the table (or no table) ends the walk.
    if (at == nullptr || s_chain == nullptr || at < s_chain || at >= s_chain + s_chainCount) {
        if (cursor != nullptr) *cursor = nullptr;
        return nullptr;
    }
    for (uint32_t steps = 0; steps < s_chainCount; ++steps) {
        const uint16_t next = at->next;
        if (next == 0 || next >= s_chainCount) break;
        const HashChainEntry* entry = &s_chain[next];
        if (entry->key == key && entry->key2 == key2) {
            if (cursor != nullptr) *cursor = at;
            return entry;
        }
        at = entry;
    }
    if (cursor != nullptr) *cursor = nullptr;
    return nullptr;
}

EventListEntry* EventList_Add(EventList& list, int32_t id, uintptr_t data, uint32_t flags) {
    if (list.entries == nullptr || list.count < 0 || list.count > list.capacity) return nullptr;
    if (flags & kEventListUniqueId)
        for (int32_t i = 0; i < list.count; ++i)
            if (list.entries[i].id == id && ((flags & kEventListUniqueData) == 0 || list.entries[i].data == data))
                return &list.entries[i];
    if (list.count >= list.capacity) return nullptr;
    EventListEntry& e = list.entries[list.count++];
    e.id = id;
    e.data = data;
    return &e;
}
