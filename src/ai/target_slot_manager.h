// The places around a target that attackers reserve: a ring grid of 32
// sectors by up to 3 rings on each of 8 navigation layers, and the requests
// waiting for a place, nearest first. A player keeps one (built with the
// player); an enemy keeps one in its combat record when its data offers
// target slots. The slot choice is in ai/target_slot_grid.cpp; the periodic
// work is the player side's and does nothing yet. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "ai/attach_point.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct EnemyNavLayer;

// An attacker's entry in the slot tables of its target's manager.
struct EnemySlotRequest {
    void* pointer = nullptr;
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    float value = 0.0f;
    uint8_t flag = 0;
    int32_t words[2] = {0, 0};
    int32_t slotIndex = -1;   // -1: none
    // Words and flag cleared, no slot.
    void Reset() {
        flag = 0;
        words[0] = words[1] = 0;
        slotIndex = -1;
    }
};

// The occupancy of the target's combat slot classes. Least form: it keeps no
// counts yet; a release resets the request.
class CombatSlotManager {
public:
    void ReleaseSlot(EnemySlotRequest& request) {
        request.Reset();
        ++m_released;
    }
    int32_t Released() const { return m_released; }

private:
    int32_t m_released = 0;
};

class TargetSlotManager {
public:
    // One slot record per navigation layer: per ring and sector the kind
    // bits (1 << kind) of the holder that stands there, and the layer's
    // blocked byte.
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kRings = 3;
    struct SlotRecord {
        uint32_t kinds[kRings][kSlotSectors] = {};
        qel::InstanceHandle holders[kRings][kSlotSectors];
        uint8_t blocked = 0;
    };
    // Everything cleared, then bound to no owner.
    TargetSlotManager();
    // Bound to `owner` (a player's manager).
    explicit TargetSlotManager(Instance* owner) : TargetSlotManager() { SetOwner(owner); }
    ~TargetSlotManager() { Destroy(); }
    TargetSlotManager(const TargetSlotManager&) = delete;
    TargetSlotManager& operator=(const TargetSlotManager&) = delete;

    // A player's manager, built with the player: bound to it, with no held
    // object, no navigation areas, its periodic state, candidates, current
    // entry and engaged list cleared; it keeps the player's object data,
    // whose engagement tuning the periodic work reads.
    void InitForPlayer(Instance* player, const void* engagementTuning);
    const void* EngagementTuning() const { return m_engagementTuning; }

    // The periodic work: the waiting requests that have a place now are
    // granted, nearest first.
    void Update() { ServePending(); }
    Instance* Owner() const { return m_owner.Get(); }
    // Every holder's reservation cleared and the holder list freed; the owner
    // set, with an enemy owner's navigation layer; the reservation list
    // reset to this manager; timers and counters cleared.
    void SetOwner(Instance* owner);
    // Every holder that is a live enemy loses the target, state and point of
    // its reservation (its last byte cleared, its result 3); the slot
    // tables cleared; the holder list freed; the waiting requests dropped,
    // their reservations reset.
    void ClearHolderReservations();
    // The list's owner set and its counters cleared; every listed holder
    // still alive has its slot request reset; the list freed.
    void ResetReservations(Instance* owner);
    // SetOwner(null), the reservation list reset, both lists and the slots
    // freed.
    void Destroy();

    // Holders with a granted reservation through this manager, and the
    // holders whose slot requests it lists.
    void AddHolder(Instance* holder);
    void ListRequest(Instance* holder);
    int32_t HolderCount() const { return static_cast<int32_t>(m_holders.size()); }
    int32_t RequestCount() const { return static_cast<int32_t>(m_requests.size()); }

    // The slots around the owner the reservations are placed on.
    const AttachPoint& GetAttachPoint() const { return m_attachPoint; }
    // Whether the reservation's holder may attack from where it stands
    // (AttackTargetInRange on the owner's slots).
    bool IsAttackerInRange(const TargetSlotReservation& reservation, float reach) const {
        return AttackTargetInRange(m_attachPoint, reservation, reach);
    }
    // A granted reservation lets its slot go: its sectors cleared in every
    // ring of its range on every layer, the reservation reset as a pending
    // one is, its holder off the holder list.
    void Release(TargetSlotReservation& reservation);
    int32_t Releases() const { return m_releases; }

    // The slot choice (ai/target_slot_grid.cpp).
    // Places the request: a free range for its kind (or, with its fallback
    // byte, for kind 1) whose position is clear is marked and granted to
    // `reservation`, whose result says why when it is not (1 no free range,
    // 2 the position is cut off).
    bool TryAssignSlot(TargetSlotReservation& reservation, const TargetSlotRequest& request);
    // The range `holder` would take for `kind` on `layer`: false when every
    // one of the 17 tries meets another holder.
    bool ComputeSectorRange(SlotSectorRange& out, const Instance* holder, const TargetSlotRequest& request,
                            int32_t kind, int32_t layer) const;
    // Every sector of the range in every ring of it gets the kind bits and
    // the holder; false (nothing written) for a layer or ring outside the
    // grid or a sector another holder has.
    bool MarkSectors(const SlotSectorRange& range, int32_t layer, int32_t kind, const Instance* holder);
    // Whether the sectors of the range are free of other holders in every
    // ring of it on the layer.
    bool RangeIsFree(const SlotSectorRange& range, int32_t layer, const Instance* holder) const;
    // The slot position of the range is not cut off from the owner: no
    // recorded obstacle segment crosses the line between them.
    bool SlotPositionIsClear(const SlotSectorRange& range, const Instance* holder) const;
    // The request waits: one entry per holder (a holder's new request
    // replaces its old one), kept in CompareSlotRequests order.
    void QueueRequest(const TargetSlotRequest& request);
    // Grants waiting requests, nearest first, while places are free.
    void ServePending();
    const std::vector<TargetSlotRequest>& Pending() const { return m_pending; }
    // An obstacle segment the slot positions must not be cut off by (the
    // owner's side records them; none are recorded yet).
    void AddObstacleSegment(const qel::Vector3& a, const qel::Vector3& b) { m_obstacles.push_back({a, b}); }
    // The slot record of a layer (layers outside 0..7 read layer 0).
    const SlotRecord& Layer(int32_t layer) const { return m_slots[layer >= 0 && layer < kSlots ? layer : 0]; }
    void SetLayerBlocked(int32_t layer, uint8_t blocked) {
        if (layer >= 0 && layer < kSlots) m_slots[layer].blocked = blocked;
    }
    CombatSlotManager& CombatSlots() { return m_combatSlots; }
    const EnemyNavLayer* NavLayer() const { return m_navLayer; }

private:
    qel::InstanceHandle m_owner;
    AttachPoint m_attachPoint;
    SlotRecord m_slots[kSlots];
    uint8_t m_timers[32] = {};
    int32_t m_counters[2] = {0, 0};
    std::vector<qel::InstanceHandle> m_holders;
    std::vector<qel::InstanceHandle> m_requests;
    qel::InstanceHandle m_requestOwner;
    int32_t m_requestCounters[9] = {};
    const EnemyNavLayer* m_navLayer = nullptr;
    CombatSlotManager m_combatSlots;
    int32_t m_releases = 0;
    std::vector<TargetSlotRequest> m_pending;
    // A player's: what it holds, the two candidates of its engagement and
    // the current one, and its object data.
    qel::InstanceHandle m_heldObject;
    Instance* m_candidates[2] = {nullptr, nullptr};
    int32_t m_candidateCount = 0;
    const void* m_current = nullptr;
    const void* m_engagementTuning = nullptr;
    struct Segment {
        qel::Vector3 a, b;
    };
    std::vector<Segment> m_obstacles;
};

// The ring a holder of this size takes up to: 0 below 948.15, 1 below
// 1896.3 (world units), else 3, all rings.
int32_t RingForDistance(float size);
// The 32-bit mask of the range's sectors, wrapping past 31.
uint32_t RingSectorMask(const SlotSectorRange& range);
// Whether request a is served before b: nearer (squared distance between
// holder and target, times 0.8 for kinds 2 and 3, divided by the holder's
// slot priority, 0.5 by default) first; a request whose holder or target is
// gone last.
bool CompareSlotRequests(const TargetSlotRequest& a, const TargetSlotRequest& b);
// The blocked byte of the holder's navigation layer (the first layer's when
// the holder is gone); 0 when the target has no manager.
uint8_t TargetSlotLayerBlocked(const TargetSlotReservation& reservation, const Instance* target);
// The combat slots inside the instance's slot manager, null without one.
CombatSlotManager* GetCombatSlotManager(const Instance* instance);
// The enemy's reservation cancelled and its combat slot given back through
// its target's combat slots.
void ReleaseCombatSlots(Instance* enemy);
// The attack timing of the enemy's data (null for none, or no enemy).
struct EnemyAttackTiming;
const EnemyAttackTiming* ENEMY_GetAttackTiming(const Instance* enemy);

// Which manager keeps the slots around an instance: an enemy's in its combat
// record; otherwise through the installed lookup (players keep their own
// manager); without one no other instance has a manager.
using TargetSlotManagerLookup = TargetSlotManager* (*)(const Instance* instance);
void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup);
TargetSlotManager* TargetSlotManager_Of(const Instance* instance);
