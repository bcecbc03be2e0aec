// The engine's circular doubly linked list. An unused list costs one null
// pointer: the sentinel node is allocated with the first element and freed with
// the last one, so an empty-but-allocated list never exists. Nodes come from the
// default allocator; values are destroyed when their node goes (a list of lists
// clears its inner lists, a payload releases what it holds).
//
// One thread at a time; no locking.
#pragma once
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

#include "core/containers/container_memory.h"

namespace qel {

template <class T>
class LinkedList {
    struct NodeBase {
        NodeBase* next;
        NodeBase* prev;
    };
    struct Node : NodeBase {
        T value;
    };

public:
    // Walks from begin() to end(); end() is the sentinel (null while unallocated).
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        T& operator*() const { return static_cast<Node*>(m_node)->value; }
        T* operator->() const { return &static_cast<Node*>(m_node)->value; }
        Iterator& operator++() {
            m_node = m_node->next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            m_node = m_node->next;
            return old;
        }
        Iterator& operator--() {
            m_node = m_node->prev;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        friend class LinkedList;
        explicit Iterator(NodeBase* node) : m_node(node) {}
        NodeBase* m_node = nullptr;
    };

    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    LinkedList(LinkedList&& other) noexcept : m_sentinel(std::exchange(other.m_sentinel, nullptr)) {}
    LinkedList& operator=(LinkedList&& other) noexcept {
        if (this != &other) {
            Clear();
            m_sentinel = std::exchange(other.m_sentinel, nullptr);
        }
        return *this;
    }
    ~LinkedList() { Clear(); }

    bool IsEmpty() const { return m_sentinel == nullptr; }
    Iterator begin() const { return Iterator(m_sentinel ? m_sentinel->next : nullptr); }
    Iterator end() const { return Iterator(m_sentinel); }

    // Appends value (allocating the sentinel first when the list has none).
    // Returns the node that now precedes the new one: the sentinel (end()) when
    // the list was empty.
    template <class U>
    Iterator PushBack(U&& value) {
        Node* node = static_cast<Node*>(container_detail::AllocBlock(sizeof(Node), kMemTagMisc));
        ::new (static_cast<void*>(&node->value)) T(std::forward<U>(value));
        if (m_sentinel == nullptr) {
            m_sentinel = static_cast<NodeBase*>(container_detail::AllocBlock(sizeof(NodeBase), kMemTagMisc));
            m_sentinel->next = m_sentinel->prev = m_sentinel;
        }
        NodeBase* last = m_sentinel->prev;
        node->prev = last;
        last->next = node;
        node->next = m_sentinel;
        m_sentinel->prev = node;
        return Iterator(last);
    }

    // Appends a node holding the two words (a list of pairs: T is built from
    // them); returns what PushBack does.
    template <class A, class B>
    Iterator PushBackPair(A&& a, B&& b) {
        return PushBack(T{std::forward<A>(a), std::forward<B>(b)});
    }

    // Inserts value in front of position (end(): at the back, making the
    // sentinel when the list has none). Returns the new element.
    template <class U>
    Iterator InsertBefore(Iterator position, U&& value) {
        if (m_sentinel == nullptr || position.m_node == nullptr || position.m_node == m_sentinel) {
            PushBack(std::forward<U>(value));
            return Iterator(m_sentinel->prev);
        }
        Node* node = static_cast<Node*>(container_detail::AllocBlock(sizeof(Node), kMemTagMisc));
        ::new (static_cast<void*>(&node->value)) T(std::forward<U>(value));
        NodeBase* next = position.m_node;
        node->next = next;
        node->prev = next->prev;
        next->prev->next = node;
        next->prev = node;
        return Iterator(node);
    }

    // Removes one element. Returns its successor; end() (null) when it was the
    // only element, since the sentinel goes with it. Erasing end() does nothing.
    Iterator Erase(Iterator position) {
        NodeBase* node = position.m_node;
        if (node == nullptr || node == m_sentinel) return end();
        if (node->next == m_sentinel && node->prev == m_sentinel) {
            FreeNode(node);
            container_detail::FreeBlock(m_sentinel);
            m_sentinel = nullptr;
            return end();
        }
        NodeBase* next = node->next;
        node->prev->next = next;
        next->prev = node->prev;
        FreeNode(node);
        return Iterator(next);
    }

    // Erases the first element equal to value; false when there is none.
    bool Remove(const T& value) {
        for (Iterator it = begin(); it != end(); ++it) {
            if (*it == value) {
                Erase(it);
                return true;
            }
        }
        return false;
    }

    // Frees every node and the sentinel; the list returns to null.
    void Clear() {
        if (m_sentinel == nullptr) return;
        NodeBase* node = m_sentinel->next;
        while (node != m_sentinel) {
            NodeBase* next = node->next;
            FreeNode(node);
            node = next;
        }
        container_detail::FreeBlock(m_sentinel);
        m_sentinel = nullptr;
    }

private:
    static void FreeNode(NodeBase* base) {
        Node* node = static_cast<Node*>(base);
        node->value.~T();
        container_detail::FreeBlock(node);
    }

    NodeBase* m_sentinel = nullptr;
};

}  // namespace qel
