// An enemy's combat process (list "Combat", phase 1, cost 0; it joins the list
// at birth, not at construction): the target-slot manager that hands out
// places around the enemy, its place in a player's melee queue and whether it
// may fight now, its own reservation of a place around its target and its
// entry in the target's slot tables, the guard nodes scripts give it, its
// combat meter and hold time, and the melee services the players' combat
// slots call over these records. Main thread only.
#pragma once
#include <cstdint>

#include "ai/attach_point.h"
#include "ai/enemy_process.h"
#include "ai/enemy_reaction_timers.h"
#include "ai/enemy_tactical_memory.h"
#include "ai/melee_position.h"
#include "ai/target_slot_manager.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct StreamUnit;

// Where an enemy may go: up to six circles (centre, radius and an outer
// radius never below it) or, exclusively, boundary half-planes given as
// pairs {a point on the boundary, its inward normal} in one vector list.
// The enemy's script natives write them.
struct EnemyGuardZones {
    static constexpr int32_t kCircles = 6;
    static constexpr int32_t kHalfPlaneVectors = 32;
    struct Circle {
        qel::Vector3 centre;
        int32_t radius = 0;
        int32_t outerRadius = 0;
    };
    Circle circles[kCircles];
    int32_t circleCount = 0;
    int32_t halfPlaneCount = 0;
    qel::Vector3 halfPlanes[kHalfPlaneVectors];
    // A circle, only while no half-planes exist and fewer than six circles
    // do; the outer radius is raised to the radius. False when refused.
    bool AddCircle(const qel::Vector3& centre, int32_t radius, int32_t outerRadius);
};

class TargetSlotManager;

class EnemyCombat : public EnemyProcess {
public:
    static constexpr int32_t kGuardNodes = EnemyGuardZones::kCircles;
    static constexpr int32_t kDefaultMeterMaximum = 2000;
    static constexpr int32_t kDefaultMeterThreshold = 1000;
    // The reservation held by the enemy, the stamps at the clock; not listed.
    explicit EnemyCombat(Instance* owner);
    // The slot manager destroyed and freed, the slot request released through
    // its target's manager, the reservation cancelled.
    ~EnemyCombat() override;
    // With a slot manager, its periodic work.
    void Update() override;
    // Joins "Combat" (phase 1); an enemy whose data offers target slots gets
    // its slot manager, bound to it.
    void Register();

    // The live enemy's record (its data block's); null for an instance without
    // one.
    static EnemyCombat* Of(const Instance* enemy);

    // The guard nodes are the guard zones' circles: a node is its position,
    // its value and max(value, limit). Ignored while locked or with six.
    void AddGuardNode(const qel::Vector3& position, int32_t value, int32_t limit);
    // No nodes, unlocked.
    void ClearGuardNodes();
    int32_t GuardNodeCount() const { return guardZones.circleCount; }

    // The meter: the data's maximum (2000 without meter data), threshold
    // (1000), and its gains on a type-2 sense event and an animation hit.
    int32_t GetMeterMaximum() const;
    void AddToMeter(int32_t amount);
    void SetMeterFull(bool on) { meter = on ? GetMeterMaximum() : 0; }
    // p limited to 0..100; the meter gains that share of its maximum.
    void AddMeterPercent(float percent);
    void OnSenseEventType2();
    void OnAnimHit();
    bool IsMeterAboveThreshold() const;

    // A type-2 sense event (a shot) was heard: the meter gains and its time
    // is kept for the combat turns.
    void NoticeSenseEvent(int32_t type) {
        (void)type;
        lastShotHeard = g_enemyTime;
        OnSenseEventType2();
    }

    MeleePositionRecord position;
    GameTime lastShotHeard{};
    uint8_t mayFight = 1;   // 0: the enemy's combat keeps it out of close combat
    int32_t guardNodesLocked = 0;   // while set no guard node is added
    // Its reservation of a place around its target, and the byte set when the
    // player's side cancelled it.
    TargetSlotReservation reservation;
    uint8_t slotCancelled = 0;
    // Its hold on one of its target's combat slots.
    CombatSlotReservation slotRequest;
    // Damage from `immuneTo` is ignored until `immuneUntil`.
    Instance* immuneTo = nullptr;
    GameTime immuneUntil{};
    TargetSlotManager* slotManager = nullptr;   // owned
    uint8_t fleeAllowed = 0;
    qel::InstanceHandle lastAttacker;
    qel::InstanceHandle registeredHandle;   // cleared at registration
    GameTime startStamp{};     // when the combat process starts
    GameTime holdTime{};       // while later than the clock, the two held words stay
    int32_t heldWords[2] = {0, 0};
    int32_t meter = 0;         // the combat meter, never below 0
    // What a sidestep leaves: the attack word a counter attack starts with
    // (its state byte cleared then), and until when a protected sidestep
    // refuses every other request.
    int32_t attackWord = 0;
    uint8_t attackState = 0;
    GameTime sidestepLockTime{};
    EnemyGuardZones guardZones;
    // The reaction timers.
    RecentThreats recentThreats;
    GuardState guard;
    DamageByKind damageByKind;
    DamageHistory damageHistory;
    AmbushWindow ambush;
    // The stun: from when, until when and who caused it.
    struct StunRecord {
        GameTime start{};
        GameTime end{};
        qel::InstanceHandle source;
    };
    StunRecord stun;
    // stun = {start, start + duration, source}.
    void SetStun(Instance* source, const GameTime& start, float duration) {
        stun.start = start;
        stun.end = start;
        if (duration > 0.0f) stun.end.Add(duration);
        stun.source = qel::InstanceHandle{};
        if (source != nullptr) stun.source.Set(source);
    }
    // The combat start stamp: base + duration.
    void SetStartStamp(const GameTime& base, float duration) {
        startStamp = base;
        startStamp.Add(duration);
    }

    // ---- attack timing ----
    // The cooldown table's room; a slot past it keeps no entry of its own.
    static constexpr int32_t kAttackSlots = 128;
    static constexpr int32_t kAttackKinds = 3;
    // The recovery time without a data component that gives one.
    static constexpr int32_t kDefaultRecovery = 2000;
    struct AttackCooldown {
        GameTime start{};
        GameTime firstReady{};    // the first stance's
        GameTime secondReady{};   // the second stance's
    };
    // Slots 0..127 only: {now, now + first, now + second (the first ready
    // time when second is negative)}.
    void SetAttackCooldown(int32_t slot, const GameTime& now, float first, float second);
    // The recovery value: the data's recovery time when on, 0 when off.
    void StartRecovery(bool on);
    // The later of the shared next-attack time and the kind's stamp (kinds
    // 0-2) of the stamp table the enemy's stance selects.
    GameTime AttackTimingStamp(int32_t kind) const;

    GameTime nextAttackTime{};    // shared by all the enemy's attacks
    AttackCooldown cooldowns[kAttackSlots];
    // Per attack kind, the time before which that kind may not start: two
    // tables, the second while the enemy's second-stance flag is set.
    GameTime kindStamps[2][kAttackKinds];
    int32_t recovery = 0;

    // The tactical points it used and failed at, and its cover.
    EnemyTacticalMemory tactical;
    // The place a mode-2 melee lunge heads for: a point and the navigation
    // slot record it belongs to (-1: none stored).
    struct ApproachSlot {
        qel::Vector3 point;
        int32_t slotIndex = -1;
    };
    ApproachSlot approachSlot;
};

// The enemy's reservation of a place around its combat target; null for an
// instance that is no live enemy.
TargetSlot* ENEMY_GetTargetSlot(const Instance* enemy);

// The time before which the attack of `slot` may not start: the later of
// the shared next-attack time and the slot's ready time for the current
// stance; the shared time alone for a slot past the table. A zero stamp
// without combat data.
GameTime EnemyCombat_GetAttackCooldown(const Instance* instance, int32_t slot);

// The world position of marker `markerIndex` of the unit: its local position
// plus the unit's offset. False (out untouched) when the unit or the marker
// is missing.
bool GuardNodePosition(const StreamUnit* unit, int32_t markerIndex, qel::Vector3& out);
// The enemy script's GuardNode(unit, marker, value, limit): the marker of the
// loaded unit becomes a guard node unless the enemy is being torn down; a unit
// that is not loaded adds nothing and says so ("script %s%s.GuardNode(%s,...):
// unit is not loaded"). True when a node was offered.
bool ENEMY_ScriptGuardNode(Instance* enemy, const char* unitName, int32_t markerIndex, int32_t value, int32_t limit);

// Installs the melee services over the records: an enemy's position record
// and whether it may fight; the target test passes a live, not killed
// instance. The slot choice, the navigation radius and reach stay the slots'
// own defaults.
void EnemyCombat_InstallMeleeServices();
