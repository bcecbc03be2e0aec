// The UI's small list of pointers: a null-terminated singly linked list of
// nodes {next, value} from one of the UI node pools, newest first. The list
// owns its nodes, never the values. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/widgets/ui_heap.h"

namespace qel {

template <class T>
class PointerList {
public:
    struct Node {
        Node* next;
        T* value;
    };

    class Iterator {
    public:
        explicit Iterator(Node* node) : m_node(node) {}
        T* operator*() const { return m_node->value; }
        Iterator& operator++() {
            m_node = m_node->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        Node* m_node;
    };

    // The pool the nodes come from: the pointer-node pool, or the timeline
    // pool for the timelines' lists.
    explicit PointerList(UINodePool pool = UINodePool::kPointerNodes) : m_pool(pool) {}
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    ~PointerList() { Clear(); }

    bool IsEmpty() const { return m_head == nullptr; }
    Node* Head() const { return m_head; }
    // The value of the first node, or null.
    T* First() const { return m_head != nullptr ? m_head->value : nullptr; }
    // Walking while values are added or removed: keep the next node before
    // using the current one.
    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(nullptr); }

    Node* Find(const T* value) const {
        for (Node* n = m_head; n != nullptr; n = n->next)
            if (n->value == value) return n;
        return nullptr;
    }
    bool Contains(const T* value) const { return Find(value) != nullptr; }
    int32_t Count() const {
        int32_t n = 0;
        for (Node* node = m_head; node != nullptr; node = node->next) ++n;
        return n;
    }

    // The node holding value; a new one pushed at the head when there is none.
    Node* FindOrAdd(T* value) {
        if (Node* n = Find(value)) return n;
        auto* node = static_cast<Node*>(UIPool_Alloc(m_pool, sizeof(Node)));
        node->next = m_head;
        node->value = value;
        m_head = node;
        return node;
    }
    // Unlinks and frees every node holding value.
    void Remove(const T* value) {
        Node** link = &m_head;
        while (Node* n = *link) {
            if (n->value == value) {
                *link = n->next;
                UIPool_Free(m_pool, n);
            } else {
                link = &n->next;
            }
        }
    }
    // Frees every node; the list is empty.
    void Clear() {
        while (Node* n = m_head) {
            m_head = n->next;
            UIPool_Free(m_pool, n);
        }
    }

private:
    Node* m_head = nullptr;
    UINodePool m_pool;
};

}  // namespace qel
