// The contact block of a launched object's query-59 component: how its body
// reacts when it touches the world. It sits at byte 24 of every component a
// family answers query 59 with (the launch tuning, the projectile section),
// so the contact callbacks read it without knowing the family. Stored in
// object data and written by tools/datagen: fixed little-endian fields.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kContactReactionOffset = 24;

// Reaction kinds.
inline constexpr uint8_t kContactReactPlain = 0;      // every contact stands
inline constexpr uint8_t kContactReactStandard = 2;   // the body takes the standard collide handler
inline constexpr uint8_t kContactReactLimited = 3;    // contacts stand by direction and count
inline constexpr uint8_t kContactReactSilent = 4;     // touches raise no hit sound

struct ContactReaction {
    uint8_t kind;               // 0: kContactReact...
    uint8_t pad1;
    // 2: kind 3: how many contacts stand over the body's flight; 0 no limit.
    uint16_t countLimit;
    float strength;             // 4: the hit sound's strength, times the body's hit scale
    // 8: kind 3: a contact stands only when its normal lies within this many
    // degrees of straight up (a floor the body may rest on).
    float angleLimit;
    // 12: non-zero: a touch of a character or enemy reaches the solver.
    uint32_t collisionEnable;
};
static_assert(sizeof(ContactReaction) == 16);
static_assert(offsetof(ContactReaction, countLimit) == 2 && offsetof(ContactReaction, strength) == 4 &&
              offsetof(ContactReaction, angleLimit) == 8 && offsetof(ContactReaction, collisionEnable) == 12);
