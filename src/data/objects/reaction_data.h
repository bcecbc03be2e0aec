// The reaction records inside an object's data: states, the transitions that
// leave them and the blast a transition may set off. Resource layouts shared
// by the reader (src/objects/reaction_component.*) and the demo-data builder;
// every reference is an arena offset that the reader checks against the
// object's data before following it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

inline constexpr uint16_t kReactionStateKind = 10004;
inline constexpr uint16_t kReactionTransitionKind = 10102;
inline constexpr uint8_t kReactionNoAnim = 255;

struct ReactionTransition;

// State flags.
inline constexpr uint16_t kReactionConsumed = 0x0001;
inline constexpr uint16_t kReactionPlayOnce = 0x0002;
inline constexpr uint16_t kReactionRemoveMarkup = 0x0004;
inline constexpr uint16_t kReactionMarkupOn = 0x0008;
inline constexpr uint16_t kReactionDisableSpheres = 0x0010;
inline constexpr uint16_t kReactionSetFlag25 = 0x0020;
inline constexpr uint16_t kReactionAnswer239 = 0x0040;
inline constexpr uint16_t kReactionFireMinus1 = 0x0080;
inline constexpr uint16_t kReactionFire0 = 0x0100;
inline constexpr uint16_t kReactionFire5 = 0x0200;
inline constexpr uint16_t kReactionFire3 = 0x0400;
inline constexpr uint16_t kReactionFire1 = 0x0800;
inline constexpr uint16_t kReactionRemove = 0x1000;
inline constexpr uint16_t kReactionClearFlag15 = 0x2000;
inline constexpr uint16_t kReactionHoldOff = 0x4000;
inline constexpr uint16_t kReactionHoldOn = 0x8000;

struct ReactionState {
    uint16_t kind;                      // 0: kReactionStateKind
    int16_t id;                         // 2: negative = numbered at creation
    uint16_t flags;                     // 4
    uint8_t model;                      // 6
    uint8_t anim;                       // 7: kReactionNoAnim = none
    qel::Ref32<void> engagement;        // 8: passed with message 492
    uint32_t materialCount;             // 12
    qel::Ref32<uint8_t> materials;      // 16: [materialCount]
    uint32_t transitionCount;           // 20
    qel::Ref32<qel::Ref32<ReactionTransition>> transitions;   // 24: [transitionCount]
    uint8_t reserved28[8];
    int16_t frameMarker;                // 36: engagement frame marker; negative = own matrix
    uint16_t pad38;
};
static_assert(sizeof(ReactionState) == 40);
static_assert(offsetof(ReactionState, engagement) == 8 && offsetof(ReactionState, materials) == 16);
static_assert(offsetof(ReactionState, transitions) == 24 && offsetof(ReactionState, frameMarker) == 36);

// Transition event-mask bits with a meaning of their own.
inline constexpr uint32_t kReactionEventDamage = 0x800;
inline constexpr uint32_t kReactionEventSetFlag25 = 0x800000;

struct ReactionBlast {
    uint8_t reserved0[4];
    int16_t maxDamage;                  // 4
    uint16_t minDamage;                 // 6
    int16_t carried8[2];                // 8, 10: not used
    int16_t outerRadius;                // 12
    int16_t impulse;                    // 14
    int16_t carried16[2];               // 16, 18: not used
};
static_assert(sizeof(ReactionBlast) == 20);
static_assert(offsetof(ReactionBlast, maxDamage) == 4 && offsetof(ReactionBlast, impulse) == 14);

struct ReactionTransition {
    uint16_t kind;                      // 0: kReactionTransitionKind
    int16_t id;                         // 2
    uint32_t mask;                      // 4: reaction events that can fire it
    uint8_t nearMissAnim;               // 8
    uint8_t fireAnim;                   // 9: kReactionNoAnim = none
    uint16_t pad10;
    float threshold;                    // 12
    float accumulation;                 // 16: 0 = none
    qel::Ref32<ReactionState> next;     // 20: 0 = stay
    qel::Ref32<ReactionBlast> blast;    // 24
    uint32_t damageTypeCount;           // 28
    qel::Ref32<int32_t> damageTypes;    // 32: [damageTypeCount]
    uint8_t reserved36[12];
    uint8_t grantReward;                // 48
    uint8_t pad49[3];
};
static_assert(sizeof(ReactionTransition) == 52);
static_assert(offsetof(ReactionTransition, threshold) == 12 && offsetof(ReactionTransition, next) == 20);
static_assert(offsetof(ReactionTransition, damageTypes) == 32 && offsetof(ReactionTransition, grantReward) == 48);

// The intro overrides kind whose first payload word names the reward bit an
// object with a reaction grants.
inline constexpr int32_t kIntroOverrideReward = 1027;
