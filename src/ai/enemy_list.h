// The enemy code's tracked-instance list (the game notifier's tracked
// instances and the enemies the position tracker registers), with its active
// mask and broadcast, and its global state record. Least form: the calls the
// game notifier makes, over a fixed table of 128 entries; the position
// tracker grows it (broad phase).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
class SweepAndPrune;

class EnemyList {
public:
    // Its broad phase (128 boxes, 1,280 pairs), made and destroyed with it by
    // the gameplay services.
    SweepAndPrune* broadPhase = nullptr;

    static constexpr int32_t kCapacity = 128;
    struct Entry {
        qel::InstanceHandle handle;
        qel::Vector3 position;
        float radius = -1.0f;
    };

    // The game's list (null before it is created).
    static EnemyList* Get();
    static void Set(EnemyList* list);

    // False when the table is full or the instance is already in it.
    bool Add(Instance* instance, const qel::Vector3& position);
    void Remove(const Instance* instance);
    // Moves the instance's entry (its index, position and radius).
    void Update(Instance* instance, const qel::Vector3& position, float radius);
    // Moves every entry by the offset.
    void ShiftOrigin(const qel::Vector3& offset);
    int32_t Find(const Instance* instance) const;
    int32_t Count() const { return m_count; }
    const Entry& At(int32_t i) const { return m_entries[i]; }

    // An entry's active bit: set when it was added for an instance of an enemy
    // object, which broadcasts reach.
    bool IsActive(int32_t i) const {
        return i >= 0 && i < kCapacity && ((m_activeMask[i >> 5] >> (i & 31)) & 1u) != 0;
    }
    void SetActive(int32_t i, bool on);
    // The message to every listed enemy but the sender whose active bit is set
    // (ENEMY_HandleMessage).
    void BroadcastMessage(Instance* sender, int32_t id, uintptr_t data);

private:
    Entry m_entries[kCapacity];
    int32_t m_count = 0;
    uint32_t m_activeMask[kCapacity / 32] = {};
};

// The enemy code's global state record: saved and restored with the game.
struct EnemyGlobalState {
    qel::InstanceHandle handle{nullptr, -1};
    uint8_t byte0 = 0;
    int32_t wordA = 0;
    uint8_t byteB = 0;
    int32_t wordC = 0;
    uint8_t byteD = 0;
};
EnemyGlobalState& ENEMY_GetGlobalState();

// The game notifier's unit relocation: when `unitId` is the current stream
// unit and the game's list exists, its entries and its broad phase move by the
// offset.
void ShiftPositionTrackerOrigin(int32_t unitId, const qel::Vector3& offset);
