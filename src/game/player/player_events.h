// The player's event queues: {id, data} events oldest first. The input queue
// takes the frame's button events, the event queue everything the frame
// dispatches (moved input, the stick, queued messages). Main thread only.
#pragma once
#include <cstdint>

// Event ids: 1-146 game actions (plus these bits), the stick event with its
// direction codes, message ids otherwise.
inline constexpr int32_t kPlayerEventActionFirst = 1;
inline constexpr int32_t kPlayerEventActionLast = 146;
inline constexpr int32_t kPlayerEventPressedBit = 0x2000000;
inline constexpr int32_t kPlayerEventReleasedBit = 0x8000000;
inline constexpr int32_t kPlayerEventStick = 0x1000000;
inline constexpr int32_t kPlayerEventStickAhead = 0x1000001;
inline constexpr int32_t kPlayerEventStickBehind = 0x1000002;
inline constexpr int32_t kPlayerEventStickTurnPositive = 0x1000003;   // from pi/4 up to below 3pi/4
inline constexpr int32_t kPlayerEventStickTurnNegative = 0x1000004;
// Ids with any of these bits survive `Clear` and the unflagged `RemoveMatching`.
inline constexpr int32_t kPlayerEventKeptBits = 0x0f000000;
// Push and RemoveMatching flags.
inline constexpr uint32_t kPlayerEventUniqueId = 0x100;
inline constexpr uint32_t kPlayerEventUniqueData = 0x200;
inline constexpr uint32_t kPlayerEventRemoveAll = 0x1;

struct PlayerEvent {
    int32_t id = 0;
    intptr_t data = 0;
};

class PlayerEventQueue {
public:
    PlayerEventQueue();
    ~PlayerEventQueue();
    PlayerEventQueue(const PlayerEventQueue&) = delete;
    PlayerEventQueue& operator=(const PlayerEventQueue&) = delete;

    // Appends; null when no node could be had.
    PlayerEvent* Append(int32_t id, intptr_t data);
    // The first queued event with the id (with 0x200 also the data) when
    // there is one, else a new one appended.
    PlayerEvent* AppendUnique(int32_t id, intptr_t data, uint32_t flags);
    // AppendUnique with 0x100, else Append: the one way events are added.
    PlayerEvent* Push(int32_t id, intptr_t data, uint32_t flags = 0);
    // The oldest event, unlinked; the pointer is a copy valid until the next
    // Pop. Null when empty.
    const PlayerEvent* Pop();
    // Without 0x1 ids with a kept bit stay; with 0x100 only the id (and with
    // 0x200 the data) is removed. Returns how many went.
    int32_t RemoveMatching(uint32_t flags, int32_t id, intptr_t data);
    // Removes every event whose id has no kept bit.
    void Clear();
    bool Empty() const { return m_head.next == &m_end; }
    int32_t Count() const;

private:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        PlayerEvent event;
    };
    void Unlink(Node* node);
    Node m_head;   // its event is the copy of the last popped event
    Node m_end;
};
