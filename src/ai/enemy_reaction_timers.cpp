/*
 * Keeps the enemy's timed records by stamping them against the enemy clock. Nothing here ticks: a
 * call writes its record, and an expiry only takes effect when a reader compares it with the
 * clock. A start call on a busy guard record is dropped without a sign to the caller.
 */
#include "ai/enemy_reaction_timers.h"

#include "ai/enemy_targeting.h"

namespace {

GameTime After(float duration) {
    GameTime stamp = EnemyGameTime();
    stamp.Add(duration);
    return stamp;
}

}  // namespace

void RecentThreats::Add(Instance* attacker, float duration) {
    if (attacker == nullptr) return;
    Entry& entry = entries[next];
    entry.expiry = After(duration);
    entry.attacker = qel::InstanceHandle{};
    entry.attacker.Set(attacker);
    next = (next + 1) % kEntries;
}

void GuardState::StartGuardResponse(Instance* guardTarget, float duration) {
    if (state != 0) return;
    state = 2;
    expiry = After(duration);
    target = qel::InstanceHandle{};
    if (guardTarget != nullptr) target.Set(guardTarget);
}

void GuardState::StartMove(const qel::Vector3& from, int32_t fromUnitId, const qel::Vector3& to, int32_t toUnitId,
                           float value, Instance* a, Instance* b, float duration) {
    if (state != 0) return;
    state = 1;
    expiry = After(duration);
    fromPosition = from;
    fromUnit = fromUnitId;
    toPosition = to;
    toUnit = toUnitId;
    moveValue = value;
    target = qel::InstanceHandle{};
    if (a != nullptr) target.Set(a);
    second = qel::InstanceHandle{};
    if (b != nullptr) second.Set(b);
}

// The window slides, being measured from the kind's last hit: with a window of 10, hits of 5 at
// frames 100, 108 and 116 return 5, 10 and 15.
int32_t DamageByKind::Accumulate(int32_t kind, int32_t amount, float window) {
    if (kind < 1 || kind > kKinds) return 0;
    Entry& entry = kinds[kind];
    if (EnemyGameTime().Subtract(entry.last) > window) entry.amount = amount;
    else entry.amount += amount;
    entry.last = EnemyGameTime();
    return entry.amount;
}

void DamageHistory::Record(const GameTime& now, const EnemyDamageHit& hit, EnemyTargeting* targeting) {
    lastAttacker = hit.source;
    lastHit = hit;
    // Taken before lastDamage moves on. A gap of 12 frames gives 2.4 steps, so k is 2 and stamps 2
    // to 11 take now; a gap of 60 or more changes none.
    const float steps = now.SubtractScaled(lastDamage, 5.0f);
    const int32_t k = static_cast<int32_t>(steps);   // toward zero
    // The clock went back. This tests steps because -0.4 would truncate to a k of 0.
    if (steps < 0.0f) {
        for (GameTime& stamp : stamps) stamp = now;
    } else if (k >= 0 && k < kStamps) {
        for (int32_t i = k; i < kStamps; ++i) stamps[i] = now;
    }
    lastDamage = now;
    if (hit.kind != 1) lastOtherKind = now;
    Instance* source = hit.source.Get();
    if (targeting != nullptr && source != nullptr && targeting->current.GetInstance() == source)
        targeting->current.lastDamagedTime = now;
}

void AmbushWindow::Start(const GameTime& from, float duration) {
    start = from;
    end = from;
    end.Add(duration);
}
