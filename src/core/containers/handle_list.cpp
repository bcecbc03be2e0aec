/*
 * Keeps weak handles in nodes that run from m_head through next, newest first, with null at both
 * ends. PushFront links a new node ahead of the head, SetItemValue pushes only once the handle's
 * object proves alive, and Clear destroys along the same links. PopFront instead serves chains
 * closed by a head link.
 */
#include "core/containers/handle_list.h"

#include <new>

#include "core/memory/allocator.h"

namespace qel {

void NodeChain::InsertBefore(NodeChainLink* node, NodeChainLink* at) {
    if (node == nullptr || at == nullptr || node == at) return;
    // Must precede the read of at->prev: if node already sits there, reading first would link node
    // to itself.
    Unlink(node);
    node->prev = at->prev;
    node->next = at;
    if (at->prev != nullptr) at->prev->next = node;
    at->prev = node;
}

void NodeChain::Unlink(NodeChainLink* node) {
    if (node == nullptr) return;
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
}

NodeChainLink* NodeChain::PopFront(NodeChainLink* head) {
    if (head == nullptr || IsEmpty(head)) return nullptr;
    NodeChainLink* node = head->prev;
    Unlink(node);
    return node;
}

HandleRecord* HandleList::PushFront(HandleList* list, const HandleRecord& handle) {
    if (list == nullptr || list->m_nodes == nullptr) return nullptr;
    void* block = list->m_nodes->Alloc(sizeof(Node), kMemTagMisc);
    if (block == nullptr) return nullptr;
    Node* node = ::new (block) Node{{}, handle};
    if (list->m_head != nullptr) NodeChain::InsertBefore(&node->link, &list->m_head->link);
    list->m_head = node;
    ++list->m_count;
    return &node->handle;
}

HandleRecord* HandleList::SetItemValue(HandleList* list, HandleRecord* handle, uint8_t value) {
    if (handle == nullptr) return nullptr;
    // Get() lets go of a reference whose object died.
    if (handle->ref.Get() == nullptr) {
        handle->ref = WeakRef();
        handle->index = 0;
        handle->flag = 0;
        return nullptr;
    }
    HandleRecord* item = PushFront(list, *handle);
    // Value 0x05 is stored as 0x105; the largest result, 0x1FF, just fits the 9-bit field.
    if (item != nullptr) item->index = static_cast<uint16_t>(value | 0x100u);
    return item;
}

void HandleList::Clear() {
    while (m_head != nullptr) {
        Node* node = m_head;
        // Advance before Unlink, which nulls the node's next.
        m_head = Next(node);
        NodeChain::Unlink(&node->link);
        node->~Node();
        m_nodes->Free(node);
    }
    m_count = 0;
}

}  // namespace qel
