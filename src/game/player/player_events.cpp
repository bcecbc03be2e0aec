/*
 * Keeps events in a doubly linked list between two end nodes stored in the queue itself, so
 * linking and unlinking need no special case for an empty list. New events go in before the end
 * node and are taken from behind the head. The queue owns its nodes: Unlink both detaches and
 * deletes, and the destructor repeats it until the list is empty.
 */
#include "game/player/player_events.h"

#include <new>

PlayerEventQueue::PlayerEventQueue() {
    m_head.next = &m_end;
    m_end.prev = &m_head;
}

PlayerEventQueue::~PlayerEventQueue() {
    while (m_head.next != &m_end) Unlink(m_head.next);
}

void PlayerEventQueue::Unlink(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
}

PlayerEvent* PlayerEventQueue::Append(int32_t id, intptr_t data) {
    Node* node = new (std::nothrow) Node;
    if (node == nullptr) return nullptr;
    node->event = PlayerEvent{id, data};
    node->prev = m_end.prev;
    node->next = &m_end;
    m_end.prev->next = node;
    m_end.prev = node;
    return &node->event;
}

PlayerEvent* PlayerEventQueue::AppendUnique(int32_t id, intptr_t data, uint32_t flags) {
    // On a match the queued event keeps its place and its data.
    for (Node* n = m_head.next; n != &m_end; n = n->next)
        if (n->event.id == id && ((flags & kPlayerEventUniqueData) == 0 || n->event.data == data)) return &n->event;
    return Append(id, data);
}

PlayerEvent* PlayerEventQueue::Push(int32_t id, intptr_t data, uint32_t flags) {
    return (flags & kPlayerEventUniqueId) != 0 ? AppendUnique(id, data, flags) : Append(id, data);
}

const PlayerEvent* PlayerEventQueue::Pop() {
    if (Empty()) return nullptr;
    // Copied out first, because Unlink deletes the node.
    m_head.event = m_head.next->event;
    Unlink(m_head.next);
    return &m_head.event;
}

int32_t PlayerEventQueue::RemoveMatching(uint32_t flags, int32_t id, intptr_t data) {
    int32_t removed = 0;
    for (Node* n = m_head.next; n != &m_end;) {
        // Fetched before a possible Unlink frees n.
        Node* next = n->next;
        // Flag 0x100 can only narrow this choice, never widen it.
        bool remove = (flags & kPlayerEventRemoveAll) != 0 || (n->event.id & kPlayerEventKeptBits) == 0;
        if (remove && (flags & kPlayerEventUniqueId) != 0)
            remove = n->event.id == id && ((flags & kPlayerEventUniqueData) == 0 || n->event.data == data);
        if (remove) {
            Unlink(n);
            ++removed;
        }
        n = next;
    }
    return removed;
}

void PlayerEventQueue::Clear() { RemoveMatching(0, 0, 0); }

int32_t PlayerEventQueue::Count() const {
    int32_t n = 0;
    for (const Node* node = m_head.next; node != &m_end; node = node->next) ++n;
    return n;
}
