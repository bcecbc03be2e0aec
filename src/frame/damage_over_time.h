// Damage paid over time: records that post a damage message to their target
// every 31 game-time units until they end, their target goes, or (mode 1) the
// target stops answering query 9 with any of the bits 0x780. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "instance/record/instance_handle.h"

constexpr int32_t kDamageOverTimeWhileState = 1;     // lasts while query 9 has a bit of 0x780
constexpr int32_t kDamageOverTimeStateQuery = 9;
constexpr uintptr_t kDamageOverTimeStateBits = 0x780;
constexpr float kDamageOverTimeTick = 31.0f;
constexpr int32_t kInstanceMessageDamage = 285;

struct DamageOverTime {
    qel::InstanceHandle target;
    qel::InstanceHandle source;
    float rate = 0.0f;        // damage per game-time unit
    GameTime endTime;         // with hasEnd
    GameTime nextTick;
    GameTime lastTick;
    int32_t damageType = 0;
    int32_t mode = 0;
    uint8_t hasEnd = 0;

    // Pays what is due at `now`; false when the record is over.
    bool Update(const GameTime& now);
};

class DamageOverTimeList {
public:
    DamageOverTimeList() = default;
    DamageOverTimeList(const DamageOverTimeList&) = delete;
    DamageOverTimeList& operator=(const DamageOverTimeList&) = delete;
    ~DamageOverTimeList();

    // Appends a record (the enemy state machine registers them).
    DamageOverTime* Add(const DamageOverTime& record);
    // Updates every record in list order at the current game time; the ones
    // that are over go back to the default allocator.
    void Update();
    int32_t Count() const { return m_count; }
    void Clear();

private:
    struct Node {
        Node* next;
        Node* prev;
        DamageOverTime record;
    };
    Node* m_head = nullptr;   // circular; null when empty
    int32_t m_count = 0;

    void Unlink(Node* node);
};

// The one list, made at game-data start-up (first use).
DamageOverTimeList& GetDamageOverTimeList();
