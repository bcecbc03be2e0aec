// What an enemy's damage reaction reads of a damage: the hit record built
// from the damage the health component hands to the enemy's callbacks.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

namespace qel {
struct DamageCallbackData;
}

struct EnemyHitRecord {
    qel::Vector3 point;
    qel::Vector3 direction;        // the way the hit travels
    qel::Vector3 sourcePosition;
    qel::InstanceHandle source;
    float amount = 0.0f;
    float launchDistance = 0.0f;   // 0: the reaction entry's
    int32_t damageKind = 0;
    int8_t bone = 0;               // negative: the bone group -bone given directly
    uint8_t pointValid = 0;
    uint8_t directionValid = 0;
    uint8_t hasSource = 0;
    uint8_t forced = 0;

    // From the damage: a zero point or direction is not given; the source's
    // position is taken while it lives.
    static EnemyHitRecord From(const qel::DamageCallbackData& damage);
};

struct EnemyHitReactionEntry;
struct Instance;

// The hit as the hit states read it: where it came from and which way it
// pushes, the hit-filter key, a push that replaces the reaction entry's
// (0 or less: the entry's), the hit type that picks the reaction timers to
// restart, the reaction key of the sub-list choice, and the hit record the
// reaction entry is chosen by.
struct HitInfo {
    qel::Vector3 reference;        // used instead of the enemy's position with useOwnReference
    qel::Vector3 storedPoint;      // used instead of the source's position with useStoredPoint
    qel::Vector3 pushDirection;    // used with hasPushDirection
    qel::InstanceHandle source;
    uint8_t useStoredPoint = 0;
    uint8_t useOwnReference = 0;
    uint8_t hasPushDirection = 0;
    int32_t filterKey = 0;
    int32_t pushDistance = 0;
    int32_t pushTime = 0;
    int32_t hitType = 0;
    uint8_t reactionKey = 0;
    EnemyHitRecord record;

    // The source point less the reference point; (0, 0, 0.1) without a
    // living source.
    qel::Vector3 GetSourceOffset(const Instance* instance) const;
    // The stored push direction, else the negated source offset (w 0).
    qel::Vector3 GetPushDirection(const Instance* instance) const;
    // From a damage's hit record: the source's position as the stored
    // point, the hit's direction as the push, the damage kind as filter key
    // and hit type.
    static HitInfo From(const EnemyHitRecord& hit);
};

// What the enemy keeps of its hit reactions: when each damage kind (0 to 20)
// may next request a hit state, and the entry of the hit state requested
// last.
struct EnemyHitReactionState {
    static constexpr int32_t kKinds = 21;
    GameTime cooldownUntil[kKinds];
    const EnemyHitReactionEntry* lastEntry = nullptr;
};
