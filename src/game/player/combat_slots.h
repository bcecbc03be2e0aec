// A player's melee combat slots: the space around the player is cut into 32
// angular sectors per ring; sectors other players or walls make unusable are
// marked, and attacking enemies queue for the rest. Enemies ask with
// RequestPosition; the player's targeting step runs Update once a frame.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "ai/melee_position.h"
#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct CombatSlotRequest;
class CombatSlotReservation;

// One row of the slot tuning: a ring's distance and free margin (the rows
// come from the player's object data).
using CombatSlotTuning = PlayerSlotRingTuning;

class CombatSlots {
public:
    static constexpr int32_t kSectors = 32;
    static constexpr int32_t kRings = 4;
    static constexpr int32_t kProbeDirections = 8;
    static constexpr float kSectorAngle = 3.14159265358979f / 16.0f;
    // Squared distance below which another player blocks sectors (948.15^2).
    static constexpr float kBlockDistanceSq = 898988.5f;
    // Time units between request rebuilds and between slot-map refreshes.
    static constexpr float kRebuildInterval = 15.0f;
    static constexpr float kRefreshInterval = 15.0f;
    // Ring distances and the free margin where the tuning has no row.
    static constexpr float kDefaultRingDistance = 632.1f;
    static constexpr float kDefaultRingStep = 316.05f;
    static constexpr float kDefaultMargin = 31.605f;

    struct Request {
        qel::InstanceHandle attacker;
        qel::InstanceHandle target;
        int32_t ring = 0;
        int32_t slot = -1;
        int32_t state = kMeleePositionNew;
        uint8_t flags[2] = {0, 0};
    };
    static constexpr uint8_t kRequestDelay = 0x1;   // flags[0]: waits out the cooldown

    struct Attacker {
        qel::InstanceHandle handle;
        const void* key = nullptr;   // the instance it was asked for
    };

    struct Direction {
        uint8_t marked = 0;
        uint8_t free = 0;
        qel::Vector3 nearestPoint;
        float distance = 0.0f;
    };

    explicit CombatSlots(Instance* owner = nullptr);

    // The per-frame step.
    void Update();
    void RebuildRequests();
    void UpdateBlockedSectors();
    void RefreshSlotMap();
    void ProcessQueue();
    // Writes the attacker into sectors [first, first + count) of the ring
    // (wrapping) and sets their bits; false for a ring out of range, a count
    // outside 1-32, or when a sector is held by another attacker (nothing
    // is written then).
    bool MarkSectors(int32_t first, int32_t count, const Instance* attacker, int32_t ring);
    // Sectors an instance of this radius (plus extra) covers seen from the
    // ring's default distance: at least 1, at most 32.
    int32_t SectorsForRadius(const Instance* instance, float extra) const;
    // How far an attacker can reach from `from` toward `to` (the reached point
    // in out); 0 when the two coincide.
    float EvaluateSlot(const CombatSlotTuning* slot, const void* pathData, const qel::Vector3& from,
                       const qel::Vector3& to, qel::Vector3& out, int32_t ring) const;
    const CombatSlotTuning* FindRingTuning(int32_t ring) const;
    const Attacker* FindOwner(const void* key) const;

    // An enemy asks for a place; it is queued at the next rebuild.
    void RequestPosition(Instance* enemy);
    // The first free sector of the request's ring, not blocked, marked for the
    // enemy (the slot choice when the enemy code has none of its own).
    bool TakeFreeSector(Instance* enemy, MeleePositionRecord& record);

    // Sector of a direction angle (radians), 0-31 for any finite angle,
    // negative ones included.
    static int32_t SectorOfAngle(float angle);
    // Sets the w sectors centred on sector in mask, wrapping round 32.
    static void BlockSectors(uint32_t& mask, int32_t sector, int32_t width);

    void SetTuning(const CombatSlotTuning* rows, int32_t count) {
        m_tuning = rows;
        m_tuningCount = rows != nullptr && count > 0 ? count : 0;
    }
    float RingDistance(int32_t ring) const;
    // The player's slot classes are counted by its target slot manager:
    // these ask it (CombatSlotManager::TryGrant and GetKindCooldown); false
    // and 0.0 when the owner has none.
    bool TryGrant(CombatSlotReservation& out, const CombatSlotRequest& request) const;
    float GetKindCooldown(int32_t kind) const;
    // The object data's cooldown and ring rows (null: no cooldown, no rows).
    void ApplyTuning(const PlayerCombatSlotTuning* tuning);

    qel::InstanceHandle owner;
    uint32_t ringMasks[kRings] = {};
    uint32_t blocked = 0;
    const void* sectorOwners[kRings][kSectors] = {};
    Direction directions[kProbeDirections];
    int32_t nearestDirection = -1;
    float nearestDistance = 0.0f;
    GameTime rebuildTimer;
    GameTime refreshTimer;
    GameTime cooldownTimer;
    // Time units a newly queued attacker waits after the last one.
    float cooldown = 0.0f;
    qel::DynArray<Request> queue;
    qel::DynArray<Attacker> attackers;
    // Served requests and rebuilds, for the exit line's counts.
    int32_t rebuilds = 0;
    int32_t granted = 0;
    // The last diagnostic the queue service formatted.
    char lastDiagnostic[64] = {};
    // Frames that ended with requests still waiting.
    int32_t WaitingFrames() const { return m_waitingFrames; }

private:
    // The end check: true while nothing waits in the queue.
    bool IsComplete() const { return queue.IsEmpty(); }
    void Finish();
    float OwnerRadius() const;

    const CombatSlotTuning* m_tuning = nullptr;
    int32_t m_tuningCount = 0;
    int32_t m_waitingFrames = 0;
};
