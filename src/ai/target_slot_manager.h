// The places around a target that attackers reserve: a ring grid of 32
// sectors by up to 3 rings on each of 8 navigation layers, and the requests
// waiting for a place, nearest first. A player keeps one (built with the
// player); an enemy keeps one in its combat record when its data offers
// target slots. The slot choice is in ai/target_slot_grid.cpp. Its combat
// slots limit how many melee attackers of each class strike at once
// (ai/combat_slots.cpp). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "ai/attach_point.h"
#include "ai/game_time.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct EnemyNavLayer;

struct EnemyAttackDef;

// A request for a combat slot, built on the stack: the attack asking (its
// slot class at +324 is the request's class; without one, `value` is),
// the enemy asking and the instance it attacks.
struct CombatSlotRequest {
    const EnemyAttackDef* key = nullptr;
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    int32_t value = 0;
    // Both handles cleared first, then set from the instances.
    void Init(const EnemyAttackDef* attack, Instance* holderInstance, Instance* targetInstance, int32_t classValue);
    int32_t SlotClass() const;
};

// An enemy's hold on one of its target's combat slots (one per enemy, in its
// combat record): the request it was made from, how far it got, whether a
// melee attack or grab of the enemy is running, how long the slot is held
// and the class it was granted in.
class CombatSlotReservation {
public:
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kPending = 1;
    static constexpr int32_t kGranted = 2;

    // False unless the holder's data uses combat slots; then whether a target
    // is given and has a slot manager.
    bool CanUse(const Instance* targetInstance) const;
    // The holder uses combat slots and the reservation is granted.
    bool IsGranted() const;
    // Granted for `attack` on `targetInstance`.
    bool IsHeldFor(const EnemyAttackDef* attack, const Instance* targetInstance) const;
    // The slot for `attack` on the target: kept when already granted for the
    // same attack and target, switched within a granted reservation on the
    // same target when the manager allows it, else released and asked anew
    // (granted at once or queued). True when granted.
    bool Reserve(const EnemyAttackDef* attack, Instance* targetInstance, int32_t classValue);
    // A granted reservation on the same target changes its class through the
    // target's manager.
    bool TrySwitch(const EnemyAttackDef* attack, Instance* targetInstance, int32_t classValue);
    // Through the target's manager, the holder taken off its list.
    void Release();
    // The current slot released (holder off the list), the request taken,
    // pending.
    void SetPending(const CombatSlotRequest& request);
    // The request taken, granted in its class, held until now plus the
    // attack's hold time (whole units; -1.0 without an attack) or for ever
    // when that is negative.
    void Grant(const CombatSlotRequest& request);
    // State none, not attacking, no hold, class -1; the request kept.
    void Reset();

    const EnemyAttackDef* key = nullptr;
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    int32_t value = 0;
    int32_t state = kNone;
    uint8_t attacking = 0;
    GameTime holdUntil{};
    int32_t slotClass = -1;

private:
    void Take(const CombatSlotRequest& request);
};

// The reservation in the enemy's combat record; null for null or an
// instance without enemy data.
CombatSlotReservation* ENEMY_GetCombatSlotReservation(const Instance* instance);

// The melee attackers a target admits at once, per slot class: counts and
// next grant times per class, the holders, the requests waiting (one per
// holder; a new request replaces the holder's earlier one) and, when set, the
// one holder allowed to ask. Classes outside 0..kClasses-1 are never granted.
class CombatSlotManager {
public:
    static constexpr int32_t kClasses = 16;
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    void SetOwner(Instance* owner);
    Instance* Owner() const { return m_owner.Get(); }
    // Everything released: counts, times, holders and waiting requests.
    void Clear();

    // Granted at once when the class's next grant time is not after now
    // (whole units first, then the fraction: equal is granted) and its count
    // is below its limit (compared unsigned): counted, the reservation
    // granted, the holder listed, the class's next grant time = now plus its
    // cooldown (whole units).
    bool TryGrant(CombatSlotReservation& reservation, const CombatSlotRequest& request);
    // Refused when another holder is exclusive; granted at once when
    // TryGrant allows; otherwise queued and the reservation pending (false).
    bool Request(CombatSlotReservation& reservation, const CombatSlotRequest& request);
    // A granted reservation moves to the request's class when that is not
    // lower than its own and (for another class) one is free there.
    bool Transfer(CombatSlotReservation& reservation, const CombatSlotRequest& request);
    // Counts one more in the class when it is below the limit.
    bool TryOccupy(int32_t slotClass);
    // The class's limit in the current difficulty's slot table; kNoLimit
    // unless the owner is a player (flag 0x8) and the manager is enabled,
    // for a class the table does not list and for a negative limit.
    uint32_t Limit(int32_t slotClass) const;
    // The class's row in the current difficulty's slot table: its limit, or
    // -1 for a class the table does not list.
    static int32_t GetKindMaximum(int32_t slotClass);
    // Units between two grants in the class: 0.0 unless the owner is a
    // player and the manager is enabled; else the first row of the class
    // gives its cooldown when that is 0 or more, else 0.0.
    float GetKindCooldown(int32_t slotClass) const;
    // A granted reservation gives its slot back (class count down, the
    // reservation reset, with removeHolder its holder off the list); any
    // other is left alone.
    void ReleaseSlot(CombatSlotReservation& reservation, bool removeHolder);
    // The periodic pass: waiting requests whose holder still waits on this
    // manager are granted in order as TryGrant allows; the rest stay.
    void Update();
    // The holder list swept of what no longer engages the owner: a holder
    // gone, or without a reservation, is dropped; a dying one gives its slot
    // back and is dropped; one whose
    // reservation has fallen to state none has it reset and is dropped; a
    // pending one stays while it still aims at the owner; granted ones stay.
    void PurgeEngaged();
    // Each granted holder's hold is checked against the enemy clock: one
    // whose hold has run out, or whose class is below the first holder's,
    // gives its slot back and leaves the list; the rest stay. True when a
    // holder that stays has a class above the first holder's.
    bool PurgeReservations();

    uint32_t Count(int32_t slotClass) const;
    int32_t HolderCount() const { return static_cast<int32_t>(m_holders.size()); }
    int32_t PendingCount() const { return static_cast<int32_t>(m_pending.size()); }
    void SetExclusiveHolder(Instance* holder) { m_exclusive = qel::InstanceHandle{}; m_exclusive.Set(holder); }
    Instance* ExclusiveHolder() const { return m_exclusive.Get(); }
    // 0: no class has a limit.
    int32_t enabled = 1;

private:
    static bool ValidClass(int32_t slotClass) { return slotClass >= 0 && slotClass < kClasses; }
    void RemoveHolder(const Instance* holder);
    void RemovePending(const Instance* holder);

    qel::InstanceHandle m_owner;
    qel::InstanceHandle m_exclusive;
    std::vector<CombatSlotRequest> m_pending;
    std::vector<qel::InstanceHandle> m_holders;
    uint32_t m_counts[kClasses] = {};
    GameTime m_nextGrant[kClasses] = {};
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
    // granted, nearest first; the combat slots' holders purged, so that the
    // slots they gave back serve the combat slots' waiting requests.
    void Update() {
        ServePending();
        PurgeEngaged();
        PurgeReservations();
        m_combatSlots.Update();
    }
    // The combat slots' purges (CombatSlotManager::PurgeEngaged and
    // PurgeReservations).
    void PurgeEngaged() { m_combatSlots.PurgeEngaged(); }
    bool PurgeReservations() { return m_combatSlots.PurgeReservations(); }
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
TargetSlotManager* GetTargetSlotManager(const Instance* instance);
