// The small timed records the enemy's reactions keep: the attackers that
// threatened it lately, its guard response or evade move, the damage it
// took by kind within a window, the history of its damage, an ambush window
// and the combat start stamp. Every stamp is the enemy clock plus a duration
// in clock frames. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
class EnemyTargeting;

// Four {expiry, attacker} records, the oldest overwritten first.
struct RecentThreats {
    static constexpr int32_t kEntries = 4;
    struct Entry {
        GameTime expiry{};
        qel::InstanceHandle attacker;
    };
    Entry entries[kEntries];
    int32_t next = 0;
    // Nothing without an attacker.
    void Add(Instance* attacker, float duration);
};

// Idle (0), an evade move to a spot (1) or a guard response (2), until its
// expiry; only an idle record takes either.
struct GuardState {
    int32_t state = 0;
    GameTime expiry{};
    qel::Vector3 fromPosition;
    int32_t fromUnit = 0;
    qel::Vector3 toPosition;
    int32_t toUnit = 0;
    float moveValue = 0.0f;
    float secondValue = 0.0f;
    qel::InstanceHandle target;
    qel::InstanceHandle second;
    void StartGuardResponse(Instance* guardTarget, float duration);
    void StartMove(const qel::Vector3& from, int32_t fromUnitId, const qel::Vector3& to, int32_t toUnitId, float value,
                   Instance* a, Instance* b, float duration);
};

// Damage of kinds 1 to 20, each summed while the next comes within a window.
struct DamageByKind {
    static constexpr int32_t kKinds = 20;
    struct Entry {
        int32_t amount = 0;
        GameTime last{};
    };
    Entry kinds[kKinds + 1];   // [1..20]; 0 unused
    // The kind's amount after this damage; 0 (nothing changed) for kinds
    // outside 1..20.
    int32_t Accumulate(int32_t kind, int32_t amount, float window);
};

// What a damage reaction records of a hit: its source and its hit kind.
struct EnemyDamageHit {
    qel::InstanceHandle source;
    int32_t kind = 0;
    int32_t amount = 0;
    int32_t damageType = 0;
};

// The last attacker and hit, when damage last came (of any kind, and of a
// kind other than 1), and twelve stamps: stamp i holds the time of the last
// damage that followed the one before it by less than 5 x (i + 1) frames.
struct DamageHistory {
    static constexpr int32_t kStamps = 12;
    qel::InstanceHandle lastAttacker;
    EnemyDamageHit lastHit;
    GameTime lastDamage{};
    GameTime lastOtherKind{};
    GameTime stamps[kStamps];
    // `targeting` (may be null): its current target's last-damaged stamp
    // follows when the hit's source is that target.
    void Record(const GameTime& now, const EnemyDamageHit& hit, EnemyTargeting* targeting);
};

struct AmbushWindow {
    GameTime start{};
    GameTime end{};
    qel::InstanceHandle player;
    const void* reactionEntry = nullptr;
    void Start(const GameTime& from, float duration);
};
