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

// What the enemy keeps of its hit reactions: when each damage kind (0 to 20)
// may next request a hit state, and the entry of the hit state requested
// last.
struct EnemyHitReactionState {
    static constexpr int32_t kKinds = 21;
    GameTime cooldownUntil[kKinds];
    const EnemyHitReactionEntry* lastEntry = nullptr;
};
