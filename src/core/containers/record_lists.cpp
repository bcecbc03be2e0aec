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
