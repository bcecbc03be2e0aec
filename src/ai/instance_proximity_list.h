// The instances enemies find near them: up to 128 slots, each an instance
// with its position, a half-size and a box in the list's broad phase (its
// owner value the slot index), and a bit for instances of enemy objects. The
// game notifier lists its tracked instances (the players among them), the
// position tracker every enemy and the burning objects themselves; the
// senses query it and sense events are broadcast over its enemies. Adding
// always takes slot `Count()`: a removed instance leaves its slot empty, and
// slot indices stay valid for as long as the list lives. One list, made with
// its broad phase by the gameplay services. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class SweepAndPrune;
struct SweepAndPruneBox;
struct SweepAndPrunePairNode;

class InstanceProximityList {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr float kDefaultHalfSize = 2000.0f;
    static constexpr uint32_t kFlagEmptied = 0x1;      // a slot has been emptied
    static constexpr uint32_t kFlagProxyQuery = 0x2;   // a running query walks a proxy's overlaps
    // The broad phase's size the gameplay services make it with.
    static constexpr int32_t kBroadPhaseBoxes = 128;
    static constexpr int32_t kBroadPhasePairs = 1280;

    // The game's list (null before the gameplay services make it).
    static InstanceProximityList* Get();
    static void Set(InstanceProximityList* list);

    // An instance already listed is updated at the default half-size;
    // otherwise, with every slot used, false; else it takes the next slot at
    // the default half-size, with a box of the broad phase (when there is
    // one) and its enemy bit from its object. Null is refused.
    bool Add(Instance* instance, const qel::Vector3& position);
    // Slot -1 (or one out of range) or an unchanged position does nothing;
    // otherwise the position is stored, the half-size when positive, and the
    // box moved to position +- half-size.
    void Update(int32_t slot, const qel::Vector3& position, float halfSize);
    // The instance's slot is emptied (its box goes, its enemy bit clears);
    // the count stays.
    void Remove(const Instance* instance);
    // The listed slot of the instance, or -1.
    int32_t Find(const Instance* instance) const;
    int32_t Count() const { return m_count; }
    uint32_t Flags() const { return m_flags; }
    // Slot contents; null, zero or false for an empty slot or one out of range.
    Instance* InstanceAt(int32_t slot) const;
    qel::Vector3 PositionAt(int32_t slot) const;
    float HalfSizeAt(int32_t slot) const;
    bool IsEnemy(int32_t slot) const;
    bool HasProxy(int32_t slot) const;

    // The instances near the querier: with a radius of 0 to 2000 those whose
    // boxes overlap the querier's own (when it is listed with one); with a
    // negative radius every listed instance; otherwise those within the
    // radius of the querier's position. Never the querier itself. A query
    // ends when NextInQuery answers null.
    void BeginQuery(const Instance* querier, float radius);
    Instance* NextInQuery();

    // The message to every listed enemy but the sender (ENEMY_HandleMessage).
    void BroadcastMessage(Instance* sender, int32_t id, uintptr_t data);
    // Every slot and the broad phase moved by the offset.
    void ShiftOrigin(const qel::Vector3& offset);

    // Its broad phase (owned by the gameplay services; null: slots without boxes).
    SweepAndPrune* broadPhase = nullptr;

private:
    bool Live(int32_t slot) const { return slot >= 0 && slot < m_count && m_items[slot] != nullptr; }

    int32_t m_count = 0;
    uint32_t m_flags = 0;
    Instance* m_items[kCapacity] = {};
    uint32_t m_enemyBits[kCapacity / 32] = {};
    qel::Vector3 m_positions[kCapacity];
    float m_halfSizes[kCapacity] = {};
    SweepAndPruneBox* m_proxies[kCapacity] = {};
    // The running query.
    const Instance* m_querier = nullptr;
    int32_t m_cursor = 0;
    SweepAndPrunePairNode* m_node = nullptr;
    qel::Vector3 m_queryPosition;
    float m_queryRadius = 0.0f;
};

// The game notifier's unit relocation: when `unitId` is the current stream
// unit and the game's list exists, its slots and its broad phase move by the
// offset.
void ShiftPositionTrackerOrigin(int32_t unitId, const qel::Vector3& offset);

// Makes the game's list (and the navigation adapter's obstacle release) the
// physical objects' proximity hooks.
void AI_InstallProximityHooks();
