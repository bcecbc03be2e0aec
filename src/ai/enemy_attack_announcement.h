// The payloads of the attack messages (memory only). Message 325: an attack
// announced at an enemy (an attacker's animation or a projectile or vehicle
// heading for it).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Flags: bit 0 the attack may be evaded, bit 1 it tests the enemy's guard.
inline constexpr uint32_t kAttackEvadable = 0x1;
inline constexpr uint32_t kAttackGuardBreak = 0x2;

struct EnemyAttackAnnouncement {
    Instance* attacker = nullptr;
    float value = 0.0f;
    qel::Vector3 course;         // the attack's heading; zero: the attacker's facing
    uint32_t flags = 0;
    int32_t attackKind = 0;      // 1, 2 and 6 have reaction chances
};

// The payload of message 354: the enemy was caught by a grapple.
struct EnemyGrappleNotice {
    Instance* grappler = nullptr;
    uintptr_t value = 0;
};

// The payload of message 232: an attack about to strike the enemy, of
// `attackKind` by `attacker`.
struct EnemyAttackWarning {
    Instance* attacker = nullptr;
    int32_t attackKind = 0;
};

// The payload of message 233, to the attacker and to the enemy: whether the
// enemy dodged the warned attack.
struct EnemyDodgeNotice {
    Instance* attacker = nullptr;
    Instance* enemy = nullptr;
    int32_t dodged = 0;
};
