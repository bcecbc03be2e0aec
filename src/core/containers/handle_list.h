// Doubly linked node chains and the handle list built on them: a list of
// counted weak handles whose nodes come from a fixed-size allocator the owner
// supplies. Main thread only; nothing is locked.
#pragma once
#include <cstdint>

#include "core/containers/weak_ref.h"

namespace qel {

class Allocator;

// The links of a node of a chain. A node not in any chain links to nothing.
struct NodeChainLink {
    NodeChainLink* next = nullptr;
    NodeChainLink* prev = nullptr;
};

struct NodeChain {
    // Links `node` (taken out of any chain first) just before `at`.
    static void InsertBefore(NodeChainLink* node, NodeChainLink* at);
    // Takes `node` out of its chain; its neighbours link to each other.
    static void Unlink(NodeChainLink* node);
    // A chain head links to itself while its chain is empty; nodes inserted
    // before it sit on its prev side, so a chain walked from the head through
    // the prev links runs newest first.
    static void InitHead(NodeChainLink* head) { head->next = head->prev = head; }
    static bool IsEmpty(const NodeChainLink* head) { return head->prev == head || head->prev == nullptr; }
    // Takes the node on the head's prev side (the newest) out of the chain, or
    // null when the chain is empty.
    static NodeChainLink* PopFront(NodeChainLink* head);
};

// A weak handle with two small fields of its holder. Copying adds a reference
// to the handle's slot and copies both fields.
struct HandleRecord {
    WeakRef ref;
    uint16_t index : 9 = 0;
    uint16_t flag : 1 = 0;
};

class HandleList {
public:
    struct Node {
        NodeChainLink link;   // first: a link is its node
        HandleRecord handle;
    };

    // Nodes come from `nodes` (blocks of at least sizeof(Node)).
    explicit HandleList(Allocator* nodes) : m_nodes(nodes) {}
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() { Clear(); }

    // A node holding a copy of `handle` at the head of the list; its handle,
    // or null when no node could be allocated (the list is unchanged).
    static HandleRecord* PushFront(HandleList* list, const HandleRecord& handle);
    // While `handle`'s object lives, a node for it at the head of the list
    // whose index field holds `value` in its low byte and bit 0x100; that
    // node's handle, or null. When the object is gone the handle lets go of
    // its reference and is cleared, and nothing is added. The caller's
    // handle keeps its own reference either way.
    static HandleRecord* SetItemValue(HandleList* list, HandleRecord* handle, uint8_t value);
    // Releases every node and its reference.
    void Clear();

    Node* Head() const { return m_head; }
    static Node* Next(const Node* node) { return reinterpret_cast<Node*>(node->link.next); }
    int32_t Count() const { return m_count; }

private:
    Allocator* m_nodes;
    Node* m_head = nullptr;
    int32_t m_count = 0;
};

}  // namespace qel
